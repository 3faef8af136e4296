#include "features/downloads/domain/recovery/youtube_url.h"

namespace tarvo {

bool YouTubeUrl::isYouTube(const QString& url)
{
    const QString lower = url.toLower();
    return lower.contains(QLatin1String("youtube.com")) || lower.contains(QLatin1String("youtu.be"));
}

} // namespace tarvo
