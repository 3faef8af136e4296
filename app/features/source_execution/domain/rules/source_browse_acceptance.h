#pragma once

#include "features/source_analysis/domain/entities/source_browse_submission.h"
#include "features/source_execution/domain/entities/source_execution_acceptance.h"

#include <QString>

namespace tarvo {

// One execution of the picked media, in the order they were picked; refused picks throw. A
// single media the header starts in one click is a single request: its ids begin with "hero-".
SourceExecutionAcceptance sourceBrowseAcceptanceOf(const SourceBrowseDownloadSubmission& submission,
                                                   const QString& downloadPath, bool heroRequest);

} // namespace tarvo
