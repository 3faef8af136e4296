/*
 * Turns platform values into stored names and back through a single switch, so the reverse lookup
 * and the display key follow whatever names it returns.
 */
#include "core/utils/video_platform.h"

namespace tarvo {

QString videoPlatformName(VideoPlatform platform)
{
    switch (platform) {
    case VideoPlatform::youtube: return QStringLiteral("youtube");
    case VideoPlatform::tiktok: return QStringLiteral("tiktok");
    case VideoPlatform::instagram: return QStringLiteral("instagram");
    case VideoPlatform::facebook: return QStringLiteral("facebook");
    case VideoPlatform::twitter: return QStringLiteral("twitter");
    case VideoPlatform::reddit: return QStringLiteral("reddit");
    case VideoPlatform::pinterest: return QStringLiteral("pinterest");
    case VideoPlatform::vimeo: return QStringLiteral("vimeo");
    case VideoPlatform::dailymotion: return QStringLiteral("dailymotion");
    case VideoPlatform::soundcloud: return QStringLiteral("soundcloud");
    case VideoPlatform::bilibili: return QStringLiteral("bilibili");
    case VideoPlatform::linkedin: return QStringLiteral("linkedin");
    case VideoPlatform::douyin: return QStringLiteral("douyin");
    case VideoPlatform::threads: return QStringLiteral("threads");
    // Without a default label, a compiler with switch warnings on can report an enumerator that
    // has no name.
    case VideoPlatform::unknown: break;
    }
    return QStringLiteral("unknown");
}

VideoPlatform videoPlatformFromDbString(const QString& text)
{
    // Searches the array, not the enum, so a platform left out of it could be written but not read
    // back. The comparison is case-sensitive: "YouTube" gives unknown.
    for (VideoPlatform platform : kAllVideoPlatforms)
        if (videoPlatformName(platform) == text)
            return platform;
    return VideoPlatform::unknown;
}

QString videoPlatformDisplayNameKey(VideoPlatform platform)
{
    return QStringLiteral("platforms.") + videoPlatformName(platform);
}

} // namespace tarvo
