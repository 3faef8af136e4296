#pragma once

#include "features/downloads/domain/entities/download_call_context.h"
#include "features/downloads/domain/entities/download_config.h"
#include "features/downloads/domain/rules/language_and_container_policy.h"
#include "features/downloads/domain/entities/start_download_request.h"
#include "features/settings/domain/entities/settings_state.h"

namespace tarvo {

// How one start runs, as the road that starts it decided: the folder it saves into, whether it
// waits paused, its bandwidth limit (none: unlimited) and the segments it downloads in.
struct StartRequestRun {
    QString savePath;
    bool startPaused = false;
    std::optional<qint64> speedLimitBytes;
    int numSegments = 1;
};

// A start request from the settings alone, before any per-download choice; every start runs
// inside its process tree.
StartDownloadRequest startRequestFromSettings(const VideoInfo& info, const Quality& quality, const SettingsState& settings,
                                              const StartRequestRun& run);

// The whole start request of one quality as every start road sends it: the settings, the chosen
// options laid over them, the archive kept for this kind of output in the save folder, and
// key-frame cuts for a section. A context given carries the link as the start classified it.
StartDownloadRequest buildStartDownloadRequest(const VideoInfo& info, const Quality& quality,
                                               const std::optional<DownloadConfig>& config,
                                               const SettingsState& settings, const StartRequestRun& run,
                                               const DownloadCallContext& context = {});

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
