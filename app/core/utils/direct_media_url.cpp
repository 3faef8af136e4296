#include "core/utils/direct_media_url.h"

#include <QUrl>

#include <algorithm>
#include <iterator>

namespace tarvo {

bool looksLikeDirectMediaUrl(const QString& url)
{
    const QString path = QUrl(url, QUrl::TolerantMode).path().toLower();
    static const char* const extensions[] = {".m3u8", ".mpd", ".f4m", ".mp4", ".m4v", ".webm", ".mov",
                                             ".mkv",  ".mp3", ".m4a", ".aac", ".ogg", ".opus"};
    return std::any_of(std::begin(extensions), std::end(extensions),
                       [&](const char* e) { return path.endsWith(QLatin1String(e)); });
}

} // namespace tarvo
