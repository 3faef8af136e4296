#pragma once

#include "core/utils/enum_names.h"

namespace tarvo {

// The kind of a captured link; stored by name.
enum class UrlType { video, playlist, channel, live, search, notUrl, unknown };

inline constexpr std::array<EnumName<UrlType>, 7> kUrlTypeNames{{
    {UrlType::video, "video"},
    {UrlType::playlist, "playlist"},
    {UrlType::channel, "channel"},
    {UrlType::live, "live"},
    {UrlType::search, "search"},
    {UrlType::notUrl, "notUrl"},
    {UrlType::unknown, "unknown"},
}};

inline QString toDbString(UrlType type) { return enumName(kUrlTypeNames, type); }
inline std::optional<UrlType> urlTypeFromDbString(QStringView text) { return enumFromName(kUrlTypeNames, text); }
inline QString toString(UrlType type) { return QStringLiteral("UrlType.") + toDbString(type); }
// A link of a known kind: one that names something to analyse.
inline constexpr bool isKnownKind(UrlType type)
{
    return type == UrlType::video || type == UrlType::playlist || type == UrlType::channel
        || type == UrlType::live || type == UrlType::search;
}

} // namespace tarvo
