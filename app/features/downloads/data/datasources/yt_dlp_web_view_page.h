#pragma once

#include "core/process/contained_process_runner.h"
#include "core/services/youtube_web_view_snapshot_service.h"

#include <QByteArray>
#include <QString>

namespace tarvo {

class YtDlpAuthFiles;
class LazyYtDlpAuthFiles;

// Hands yt-dlp the YouTube page the built-in browser already loaded, so that a download of that
// video does not fetch its watch page again. yt-dlp has no option for a page of our own; it loads
// extractor plugins from its configuration folder, so a plugin of ours, in a configuration folder
// inside the run's private folder, answers yt-dlp's fetch of that one video's watch page with the
// saved page. Every other request goes out as before, and a yt-dlp that cannot load the plugin
// simply fetches the page.
class YtDlpWebViewPage {
public:
    static constexpr const char* kPageVariable = "TARVO_YOUTUBE_WEBVIEW_PAGE";
    static constexpr const char* kVideoIdVariable = "TARVO_YOUTUBE_WEBVIEW_VIDEO_ID";
    static constexpr const char* kPluginFile = "tarvo_webview_page.py";

    // Writes the page and the plugin into the run's private folder; the variables to add to
    // yt-dlp's environment. Throws FileSystemException when a file cannot be written.
    static ContainedProcessRunner::Environment write(YtDlpAuthFiles& files, const YouTubeWebViewSnapshot& snapshot);

    // The same for a download run: nothing without a snapshot, and nothing (with a warning) when
    // the files cannot be written, so that yt-dlp then fetches the page as it would anyway.
    static ContainedProcessRunner::Environment forDownload(LazyYtDlpAuthFiles& files,
                                                           const std::optional<YouTubeWebViewSnapshot>& snapshot,
                                                           qint64 downloadId);

    static QByteArray pluginSource();
};

} // namespace tarvo
