#pragma once

#include "core/config/brand_config.h"

#include <QRgb>

#include <optional>

namespace tarvo {

// The brand whose colours, radii and assets the UI uses: the build's brand, unless a test or the
// component gallery chose another one.
Brand themeBrand();
void setThemeBrandOverride(std::optional<Brand> brand);

// One brand's fixed palette, 0xAARRGGBB. Entries from lightShellBg on are set for pelkin only;
// readers test them and use their own fallback when empty.
struct BrandColors {
    QRgb brand;
    QRgb brandDark;
    QRgb downloadAction;
    QRgb brandGlow;
    QRgb lightMetaText;
    QRgb lightBase;
    QRgb lightElevated;
    QRgb darkLightText;
    QRgb darkMetaText;
    QRgb darkBase;
    QRgb darkElevated;
    QRgb darkSurfaceLowest;
    QRgb lightSurfaceLowest;
    QRgb darkBg;
    QRgb homeDarkCardBg;
    QRgb homeDarkCardHover;
    QRgb homeDarkCardSelected;
    QRgb homeDarkBorderSubtle;
    QRgb homeDarkBorderStrong;
    QRgb homeDarkTextSecondary;
    QRgb homeDarkTextMuted;
    QRgb homeDarkInputBorder;
    QRgb homeDarkAccentSoft;
    QRgb homeDarkControlBg;
    QRgb homeDarkControlBorder;
    QRgb homeDarkControlText;
    QRgb homeDarkControlTextMuted;
    QRgb ctaBg;
    QRgb ctaBgDeep;
    QRgb lightCtaHoverOverlay;
    QRgb darkCtaHoverOverlay;
    std::optional<QRgb> lightShellBg;
    std::optional<QRgb> darkShellBg;
    std::optional<QRgb> homeDarkHoverBg;
    std::optional<QRgb> homeDarkFieldBg;
    std::optional<QRgb> homeDarkMenuBg;
    std::optional<QRgb> homeDarkFieldBorder;
    std::optional<QRgb> ctaHighlight;
    std::optional<QRgb> lightInputHint;
    std::optional<QRgb> homeDarkCommandIcon;
    std::optional<QRgb> lightInputBg;
    std::optional<QRgb> lightInputBorder;
    std::optional<QRgb> navRailBg;
    std::optional<QRgb> switchOn;
    std::optional<QRgb> listHoverBg;

    // The constant set of a brand; tarvo, corvanta and norpeqx have their own, every other brand
    // takes pelkin's.
    static const BrandColors& forBrand(Brand brand);
};

} // namespace tarvo
