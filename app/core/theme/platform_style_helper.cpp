#include "core/theme/platform_style_helper.h"

#include <array>

namespace tarvo {

namespace {

struct PlatformRow {
    const char* key;
    const char* displayName;
    QRgb color;
    const char* icon;
    const char* logo;
};

constexpr std::array<PlatformRow, 13> kPlatforms{{
    {"youtube", "YouTube", 0xFFFF0000, "play_circle_fill", "assets/icons/platforms/youtube.svg"},
    {"facebook", "Facebook", 0xFF1877F2, "facebook", "assets/icons/platforms/facebook.svg"},
    {"instagram", "Instagram", 0xFFE4405F, "camera_alt", "assets/icons/platforms/instagram.svg"},
    {"tiktok", "TikTok", 0xFF000000, "music_note", "assets/icons/platforms/tiktok.svg"},
    {"x", "X", 0xFF000000, "comment", "assets/icons/platforms/x.svg"},
    {"twitter", "Twitter", 0xFF000000, "comment", "assets/icons/platforms/x.svg"},
    {"reddit", "Reddit", 0xFFFF4500, "forum", "assets/icons/platforms/reddit.svg"},
    {"pinterest", "Pinterest", 0xFFE60023, "push_pin", "assets/icons/platforms/pinterest.svg"},
    {"vimeo", "Vimeo", 0xFF1AB7EA, "videocam", nullptr},
    {"dailymotion", "Dailymotion", 0xFF0066DC, "movie", nullptr},
    {"soundcloud", "SoundCloud", 0xFFFF5500, "audiotrack", nullptr},
    {"bilibili", "Bilibili", 0xFF00A1D6, "tv", nullptr},
    {"linkedin", "LinkedIn", 0xFF0077B5, "work", nullptr},
}};

const PlatformRow* find(const QString& name)
{
    const QString lower = name.toLower();
    for (const PlatformRow& row : kPlatforms)
        if (lower == QLatin1String(row.key))
            return &row;
    return nullptr;
}

} // namespace

QRgb PlatformStyleHelper::getColorForPlatform(const QString& name)
{
    const PlatformRow* row = find(name);
    return row ? row->color : 0xFF757575;
}

QString PlatformStyleHelper::getNameForPlatform(const QString& name)
{
    const PlatformRow* row = find(name);
    return row ? QString::fromLatin1(row->displayName) : name;
}

QString PlatformStyleHelper::getIconForPlatform(const QString& name)
{
    const PlatformRow* row = find(name);
    return QString::fromLatin1(row ? row->icon : "public");
}

std::optional<QString> PlatformStyleHelper::getSvgPathForPlatform(const QString& name)
{
    const PlatformRow* row = find(name);
    if (!row || !row->logo)
        return std::nullopt;
    return QString::fromLatin1(row->logo);
}

} // namespace tarvo
