#pragma once

#include <QRgb>
#include <QString>

#include <optional>

namespace tarvo {

// How a media platform is shown everywhere: colour, display name, fallback icon and logo asset.
// Names are compared after full lower-casing and nothing else; an unknown name keeps itself as its
// display name and gets the grey globe.
class PlatformStyleHelper {
public:
    PlatformStyleHelper() = delete;
    static QRgb getColorForPlatform(const QString& name);
    static QString getNameForPlatform(const QString& name);
    static QString getIconForPlatform(const QString& name);
    static std::optional<QString> getSvgPathForPlatform(const QString& name);
    static bool hasSvgIcon(const QString& name) { return getSvgPathForPlatform(name).has_value(); }
};

} // namespace tarvo
