#pragma once

#include "features/source_analysis/domain/entities/source_browse_submission.h"
#include "features/source_execution/domain/entities/source_execution_acceptance.h"

#include <QString>

#include <optional>

namespace tarvo {

// One execution of the picked media, in the order they were picked; refused picks throw. A
// single media the header starts in one click is a single request: its ids begin with "hero-".
// With a folder of its own (`createFolder`) it is filed under `libraryDestination` (the Library
// Root or the chosen collection's folder) when given; a folder or player playlist asked for
// without a name takes the source's title.
SourceExecutionAcceptance sourceBrowseAcceptanceOf(const SourceBrowseDownloadSubmission& submission,
                                                   const QString& downloadPath, bool heroRequest,
                                                   std::optional<QString> libraryDestination = std::nullopt);

} // namespace tarvo
