#pragma once

#include "features/downloads/presentation/providers/extraction_history_notifier.h"
#include "features/home/presentation/screens/home_screen.h"

#include <memory>

namespace tarvo {

// The home screen's view of the extraction history holder.
HomeExtractionHistory extractionHistoryFor(std::shared_ptr<ExtractionHistoryNotifier> history);

} // namespace tarvo
