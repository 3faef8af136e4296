#pragma once

#include "features/downloads/domain/entities/download_config.h"
#include "features/downloads/domain/usecases/start_download_request.h"

namespace tarvo {

// Lays a per-download choice over a start request built from the settings: every option the
// configuration sets replaces the request's, every unset one leaves the setting in place. The
// quality, the folder and the process containment stay the caller's.
void applyDownloadConfig(StartDownloadRequest& request, const DownloadConfig& config);

} // namespace tarvo
