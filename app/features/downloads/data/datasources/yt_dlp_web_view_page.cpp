#include "features/downloads/data/datasources/yt_dlp_web_view_page.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/utils/file_system_exception.h"
#include "features/downloads/data/datasources/yt_dlp_auth_files.h"

#include <QDir>

namespace tarvo {

QByteArray YtDlpWebViewPage::pluginSource()
{
    // Matched on the video id and the watch path only: yt-dlp adds its own query to the address
    // and may send it as a request object. A yt-dlp whose YouTube extractor lives elsewhere gets
    // no override and reads the page itself.
    return QByteArrayLiteral(R"PY(import os

try:
    from yt_dlp.extractor.youtube import YoutubeIE
except Exception:
    YoutubeIE = None

if YoutubeIE is not None:
    class TarvoWebViewPageYoutubeIE(YoutubeIE, plugin_name='tarvo_webview_page'):
        def _download_webpage(self, url_or_request, video_id=None, *args, **kwargs):
            page = os.environ.get('TARVO_YOUTUBE_WEBVIEW_PAGE')
            wanted = os.environ.get('TARVO_YOUTUBE_WEBVIEW_VIDEO_ID')
            url = getattr(url_or_request, 'full_url', None) or getattr(url_or_request, 'url', None) or str(url_or_request)
            if page and wanted and video_id == wanted and '/watch' in url:
                try:
                    with open(page, encoding='utf-8') as f:
                        text = f.read()
                    self.to_screen('%s: Using the page loaded in the built-in browser' % video_id)
                    return text
                except OSError:
                    pass
            return super()._download_webpage(url_or_request, video_id, *args, **kwargs)
)PY");
}

ContainedProcessRunner::Environment YtDlpWebViewPage::write(YtDlpAuthFiles& files, const YouTubeWebViewSnapshot& snapshot)
{
    const QDir folder(files.folder());
    const QString page = folder.filePath(QStringLiteral("webview-page.html"));
    YtDlpAuthFiles::writePrivateFile(page, snapshot.html.toUtf8());
    const QString config = folder.filePath(QStringLiteral("config"));
    const QString extractors = QDir(config).filePath(QStringLiteral("yt-dlp/plugins/tarvo/yt_dlp_plugins/extractor"));
    if (!QDir().mkpath(extractors))
        throw FileSystemException(QStringLiteral("Cannot create the yt-dlp plugin folder"), extractors);
    YtDlpAuthFiles::writePrivateFile(QDir(extractors).filePath(QLatin1String(kPluginFile)), pluginSource());
    return {{QStringLiteral("XDG_CONFIG_HOME"), config},
            {QLatin1String(kPageVariable), page},
            {QLatin1String(kVideoIdVariable), snapshot.videoId}};
}

ContainedProcessRunner::Environment YtDlpWebViewPage::forDownload(LazyYtDlpAuthFiles& files,
                                                                  const std::optional<YouTubeWebViewSnapshot>& snapshot,
                                                                  qint64 downloadId)
{
    if (!snapshot)
        return {};
    try {
        ContainedProcessRunner::Environment environment = write(files.get(), *snapshot);
        appLogger().info(QStringLiteral("[yt-dlp] Handing the page loaded in the built-in browser to download ") +
                         QString::number(downloadId));
        return environment;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("[yt-dlp] The page loaded in the built-in browser could not be handed over; "
                                           "yt-dlp reads it again: ") +
                            readableMessage(e));
        return {};
    }
}

} // namespace tarvo
