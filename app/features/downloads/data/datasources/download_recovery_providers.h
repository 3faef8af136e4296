#pragma once

#include "core/providers/provider_container.h"
#include "features/downloads/domain/engines/file_integrity_service.h"
#include "features/downloads/domain/recovery/media_output_retention.h"
#include "features/downloads/domain/recovery/youtube_http_recovery.h"

namespace tarvo {

class DownloadLocalDataSource;

// Finished-output checks with ffprobe beside the tool manager's FFmpeg.
extern const Provider<FileIntegrityService> fileIntegrityServiceProvider;
// Keeps the retained workspaces of downloads under 10 GB; started at creation, stopped with the
// provider.
extern const Provider<MediaOutputRetention> mediaOutputRetentionProvider;
// The downloads in a YouTube locator refresh now, for the cards.
extern const Provider<YouTubeHttpRecovery> youTubeHttpRecoveryProvider;

// The retention's parts over the download store, apart so that they can be tested on a real file.
struct MediaOutputRetentionJobs {
    // Downloads with a temporary folder, not vaulted; active ones protected.
    static QCoro::Task<QList<RetainedWorkspace>> list(std::shared_ptr<DownloadLocalDataSource> local);
    // The download still exists, is not vaulted, is not active and has neither a new folder nor a
    // newer change than when it was listed.
    static QCoro::Task<bool> eligible(std::shared_ptr<DownloadLocalDataSource> local, RetainedWorkspace job);
    // Deletes the workspace when it is the download's own (a yt-dlp workspace or a direct one in
    // its save folder); anything else is left alone.
    static QCoro::Task<bool> discard(std::shared_ptr<DownloadLocalDataSource> local, RetainedWorkspace job);
    // The log line of a pass, or none when nothing is worth saying.
    static std::optional<QString> reportLine(const RetentionReport& report);
};

} // namespace tarvo
