#pragma once

#include "features/downloads/domain/entities/download_config.h"
#include "features/downloads/domain/services/language_and_container_policy.h"
#include "features/downloads/domain/usecases/start_download_request.h"

namespace tarvo {

// Lays a per-download choice over a start request built from the settings: every option the
// configuration sets replaces the request's, every unset one leaves the setting in place; whether
// only automatic subtitles are fetched and whether they are required come from the configuration
// alone. The quality, the folder and the process containment stay the caller's.
void applyDownloadConfig(StartDownloadRequest& request, const DownloadConfig& config);

// Whether the request carries a language or container rule for the start to apply.
bool hasLanguageAndContainerRules(const StartDownloadRequest& request);

// Fits the request's audio language, subtitles and container to what its analysed media offers,
// by the rules it carries; gives the reason when the start must not go on (the request is then
// adjusted up to the rule that refused). `ffmpegAvailable` none: not known.
std::optional<LanguageAndContainerBlock> applyLanguageAndContainerRules(StartDownloadRequest& request,
                                                                        std::optional<bool> ffmpegAvailable);

} // namespace tarvo
