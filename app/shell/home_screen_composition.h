#pragma once

#include "features/downloads/presentation/providers/downloads_notifier.h"
#include "features/downloads/presentation/providers/extraction_history_notifier.h"
#include "features/home/presentation/screens/home_screen.h"

#include <memory>

namespace tarvo {

// The home screen's view of the extraction history holder.
HomeExtractionHistory extractionHistoryFor(std::shared_ptr<ExtractionHistoryNotifier> history);
// The home screen's view of the queue's tracked batch.
HomeBatchSessions batchSessionsFor(std::shared_ptr<DownloadsNotifier> queue);

} // namespace tarvo
