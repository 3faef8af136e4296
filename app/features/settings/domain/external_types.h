#pragma once

// What the settings and presets need of features that have not landed on this branch: the
// toolkit's theme choice and the localised texts (UI foundation) and the height of a quality
// label (download use cases). They live in settings_ext so that they never collide with their
// owners' definitions; when an owner lands, its part here becomes a using-declaration.
// The shared types that have landed are included from their owners.

#include "core/utils/proxy_arguments.h"
#include "core/utils/video_platform.h"
#include "features/downloads/domain/entities/download_selection.h"
#include "features/downloads/domain/entities/enum_names.h"
#include "features/downloads/domain/entities/media_type.h"
#include "features/downloads/domain/entities/portable_quality_target.h"
#include "features/downloads/domain/entities/post_download_action.h"
#include "features/downloads/domain/entities/quality.h"
#include "features/downloads/domain/services/quality_resolution_parser.h"
#include "core/theme/app_theme.h"
#include "features/settings/domain/settings_enums.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tarvo::settings_ext {

// Height in pixels of a video quality's label; none for other kinds and unreadable labels.
inline std::optional<int> heightForQuality(const Quality& quality)
{
    return QualityResolutionParser::heightForQuality(quality);
}
inline std::optional<int> parseHeight(const QString& label) { return QualityResolutionParser::parseHeight(label); }

// The translated text of a key in the current language (English when it has none).
QString translate(const QString& key);

} // namespace tarvo::settings_ext

namespace tarvo {

inline constexpr std::array<EnumName<ThemeMode>, 3> kThemeModeNames{{
    {ThemeMode::system, "system"},
    {ThemeMode::light, "light"},
    {ThemeMode::dark, "dark"},
}};
inline QString toDbString(ThemeMode mode) { return enumName(kThemeModeNames, mode); }

inline QString settingsTranslate(const QString& key) { return settings_ext::translate(key); }
inline QString platformDisplayName(VideoPlatform platform)
{
    return settingsTranslate(videoPlatformDisplayNameKey(platform));
}

// A video target of the given height, as the default selection derives from an older choice.
inline PortableQualityTarget videoQualityTarget(int height)
{
    PortableQualityTarget target;
    target.targetHeight = height;
    return target;
}

// Proxy entries as the user typed them: each trimmed, blank ones skipped, the others normalised;
// none when any entry is not a valid proxy.
std::optional<QStringList> normalizeProxyEntries(const QStringList& entries);
// The URL without its user name and password, for log lines.
QString redactProxyCredentials(const QString& url);

} // namespace tarvo
