#pragma once

#include "core/config/brand_config.h"

#include <QRgb>

#include <optional>

namespace tarvo {

// What each brand changes in a screen: a size, a flag, a text key, a colour role. A screen reads its
// switch here rather than comparing the brand's name, so that every difference between the brands
// is seen in one table (brand_look.cpp) and a new brand is one more row of it. A field's default is
// the value most brands share; a brand's row names only where it differs.
struct HomeLook {
};

struct ScreensLook {
    // The theme's corner radii (a card is also what the assistant, support and picture-in-picture
    // draw for themselves); 999 rounds the ends fully.
    int cardRadius = 12;
    int dialogRadius = 14;
    int inputRadius = 10;
    int buttonRadius = 10;
    int chipRadius = 8;
    // Cards stand on a shadow instead of a border.
    bool cardsRaised = false;
    // The accent roles come from the colour scheme rather than the brand's own colour set.
    bool accentFromScheme = false;
    // The brand ships a separate logo mark beside its full logo.
    bool hasLogoMark = false;

    // The left rail.
    int railItemHeight = 44;
    int railItemCompactHeight = 44;
    int railItemRadius = 10;
    int railIconSize = 22;
    int railIndicatorHeight = 22;
    // The space under the last row, in a tall and in a short window.
    int railBottomGap = 8;
    int railBottomCompactGap = 8;
    // The rail turns compact in a short window.
    bool railTurnsCompact = false;
    // One dark navy palette in either brightness, its brand name drawn in its light text.
    bool railNavyPalette = false;
    // The brand's name and mark head the rail (elsewhere the strip carries them).
    bool railHasBrandHeader = true;
    // A fixed header height and logo size; none: they follow whether the rail is expanded.
    std::optional<int> railHeaderHeight;
    std::optional<int> railHeaderLogoSize;
    // The header shows the brand's logo mark; without it, the download icon.
    bool railHeaderShowsMark = true;
    int railHeaderNameSize = 20;
    // Support, assistant and about sit among the destinations rather than below the divider.
    bool railHelpItemsPrimary = true;

    // The window's top strip.
    // The strip spans the rail too.
    bool stripOverRail = false;
    // The strip's brand slot shows the brand's logo and name.
    bool stripBrandLogo = false;
    // The brand slot takes the rail's background.
    bool stripBrandSlotFilled = false;
    // The strip's fill beside the home-like destinations; none: the strip has no fill.
    std::optional<QRgb> stripHomeFillLight;
    std::optional<QRgb> stripHomeFillDark;

    // Settings.
    // A hovered sidebar entry takes the brand colours' list hover, where they have one.
    bool settingsHoverFromListHover = false;
    // The sidebar entries take the keyboard focus.
    bool settingsSidebarTakesFocus = true;
    // A pressed or focused sidebar entry shows the accent border, a pressed one the hover fill.
    bool settingsSidebarPressHighlight = false;
    // The about section: the brand's tile over the name and version, instead of the intro text.
    bool aboutTileHeader = false;
    // Paths on the brand's web site; without a contact page the about section links the support mail.
    const char* aboutTermsPath = "/terms";
    const char* aboutPrivacyPath = "/privacy";
    std::optional<const char*> aboutContactPath;
    std::optional<const char*> aboutCopyrightPath;

    // Support.
    // Quick help, problems and the segments in the compact row style.
    bool supportCompactLook = false;
    int supportBadgeRadius = 8;
    int supportTileRadius = 12;
    int supportSegmentFrameRadius = 10;
    int supportSegmentRadius = 10;

    // The studio.
    bool studioShowsGuide = true;
    int studioColumnMaxWidth = 660;

    // The card and the badges of the start-up screen's binary setup picture.
    int binarySetupCardRadius = 20;
    int binarySetupBadgeRadius = 8;

    // The browser's new tab page opens with the hero (without it, wide tiles).
    bool newTabHero = true;

    // The floating capture window.
    QRgb captureWindowBackground = 0xFF141414;
    QRgb captureLowerBar = 0xFF1B1B1B;
    QRgb captureRaised = 0xFF262626;
    QRgb captureBorder = 0xFF333333;
};

struct BrandLook {
    // The home screen, its header, list and download manager, and the downloads feature's widgets.
    HomeLook home;
    // The shell (rail, top strip, scaffold), start-up, settings, support, the studio, capture and
    // the other screens.
    ScreensLook screens;
};

const BrandLook& brandLook(Brand brand);
inline const BrandLook& currentBrandLook() { return brandLook(BrandConfig::current().brand()); }

} // namespace tarvo
