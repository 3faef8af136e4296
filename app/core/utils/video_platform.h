#pragma once

#include <QString>

#include <array>

namespace tarvo {

// The platforms a link can belong to, stored by name wherever persisted.
enum class VideoPlatform {
    youtube,
    tiktok,
    instagram,
    facebook,
    twitter,
    reddit,
    pinterest,
    vimeo,
    dailymotion,
    soundcloud,
    bilibili,
    linkedin,
    douyin,
    threads,
    unknown,
};

inline constexpr std::array<VideoPlatform, 15> kAllVideoPlatforms{
    VideoPlatform::youtube,  VideoPlatform::tiktok,   VideoPlatform::instagram,   VideoPlatform::facebook,
    VideoPlatform::twitter,  VideoPlatform::reddit,   VideoPlatform::pinterest,   VideoPlatform::vimeo,
    VideoPlatform::dailymotion, VideoPlatform::soundcloud, VideoPlatform::bilibili, VideoPlatform::linkedin,
    VideoPlatform::douyin,   VideoPlatform::threads,  VideoPlatform::unknown,
};

// The stored name ("youtube", ...).
QString videoPlatformName(VideoPlatform platform);
// The value whose name equals text exactly; unknown for any other text.
VideoPlatform videoPlatformFromDbString(const QString& text);
// Key of the localized display name ("platforms.youtube").
QString videoPlatformDisplayNameKey(VideoPlatform platform);

enum class FacebookMediaType { video, image, unknown };

} // namespace tarvo
