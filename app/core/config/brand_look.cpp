/*
 * Keeps one constant table of screen sizes, flags, text keys and colours for each brand and hands
 * out the table for a given brand by reference. Each table states only its differences, and a
 * field left out takes the default written in the struct. The designated initialisers have to
 * follow the order in which the structs declare their fields, or the table does not compile.
 */
#include "core/config/brand_look.h"

namespace tarvo {

namespace {

// The colours are QRgb values, read as alpha, red, green, blue: 0xFF12171F is opaque with red
// 0x12, green 0x17 and blue 0x1F. An alpha of 00 would make the colour fully transparent. With no
// aboutContactPath here, the about section links the support mail.
const BrandLook tarvoLook{
    .home = {
        .updateBannerShowsLogo = true,
        .listCornerRadius = 6,
        .cardCornerRadius = 3,
        .sourceBadgeRadius = 3,
        .platformChipRadius = 3,
        .playlistPlayButtonRadius = 3,
        .preferencesPanelRadius = 3,
        .menuRadius = 3,
    },
    .screens = {
        .cardRadius = 3,
        .dialogRadius = 3,
        .inputRadius = 3,
        .buttonRadius = 3,
        .chipRadius = 3,
        .accentFromScheme = true,
        .hasLogoMark = true,
        .railItemRadius = 3,
        .stripLogoRadius = 3,
        .settingsSidebarPressHighlight = true,
        .supportBadgeRadius = 3,
        .supportTileRadius = 3,
        .supportSegmentFrameRadius = 3,
        .supportSegmentRadius = 3,
        .binarySetupCardRadius = 11,
        .binarySetupBadgeRadius = 3,
        .captureWindowBackground = 0xFF12171F,
        .captureLowerBar = 0xFF181F2A,
        .captureRaised = 0xFF222B38,
        .captureBorder = 0xFF2F3A4A,
    },
};

// The listRow values are positional and follow RowMetrics: minimum height 80, thumbnail 104 by 62,
// button 36, icon 18, lane 250, and so on to title size 14. Swapping two of them still compiles,
// as all are int. That title size is a separate field from rowTitleSize, so a change to one does
// not reach the other.
const BrandLook corvantaLook{
    .home = {
        .toolbarControlHeight = 36,
        .searchExpandedWidth = 210,
        .filterToggleShowsTitle = false,
        .commandBarHeight = 74,
        .commandBarCtaWide = 260,
        .commandBarCtaNarrow = 204,
        .commandBarGap = 4,
        .commandBarMinFieldWidth = 320,
        .commandBarMinFieldWidthLargeText = 220,
        .commandBarTitleRow = false,
        .listRow = {80, 104, 62, 36, 18, 250, 8, 16, 16, 4, 14},
        .rowTitleSize = 14,
        .rowTitleWeight = QFont::Normal,
        .groupTitleWeight = QFont::Normal,
        .playlistPlayButtonRadius = 19,
        .preferencesPanelRadius = 8,
        .toolbarTextLabelSize = 13,
    },
    .screens = {
        .dialogRadius = 12,
        .inputRadius = 8,
        .buttonRadius = 999,
        .chipRadius = 999,
        .cardsRaised = true,
        .hasLogoMark = true,
        .railItemRadius = 999,
        .settingsSidebarPressHighlight = true,
        .aboutTermsPath = "/termService/",
        .aboutPrivacyPath = "/privacyPolicy/",
        .aboutContactPath = "/contactUs/",
        .supportBadgeRadius = 17,
        .supportSegmentFrameRadius = 8,
        .supportSegmentRadius = 14,
        .captureWindowBackground = 0xFF16141F,
        .captureLowerBar = 0xFF1D1A29,
        .captureRaised = 0xFF272336,
        .captureBorder = 0xFF36314A,
    },
};

// NorpeqxBrand derives from TarvoBrand, but the tables do not inherit from each other:
// dialogRadius is the struct's 14 here, not Tarvo's 3. The rail gives up its brand header and the
// strip shows the logo and name instead, so those two flags belong together.
const BrandLook norpeqxLook{
    .home = {
        .tabLabelSize = 14,
        .tabCountSize = 11,
        .tabPillGap = 4,
        .tabPillHeight = 20,
        .tabMinHeight = 32,
    },
    .screens = {
        .railHasBrandHeader = false,
        .stripOverRail = true,
        .stripBrandLogo = true,
        .settingsSidebarInkResponse = true,
        .aboutTermsPath = "/terms-of-use",
        .aboutPrivacyPath = "/privacy-policy",
    },
};

// Settings shared with the norpeqx table, such as stripOverRail, are repeated because nothing
// carries over between tables. The compact row needs its type spelled out, since a std::optional
// cannot be filled from a bare list of eleven numbers; it lowers the row from 90 to 60 and the
// thumbnail from 128 by 72 to 88 by 50. The two strip fills are separate optionals, so dropping
// one leaves the strip without a fill in that brightness only.
const BrandLook pelkinLook{
    .home = {
        .pagesDownloadHistory = true,
        .restoresPlaylistTab = false,
        .toolbarControlHeight = 40,
        .searchExpandedWidth = 210,
        .searchHintKey = QStringLiteral("common.search"),
        .filterToggleShowsTitle = false,
        .tabShowsCount = false,
        .selectedTabInPrimary = true,
        .tabRowIsFocusScope = false,
        .tabLabelSize = 16,
        .tabMinHeight = 32,
        .commandBarHeight = 60,
        .commandBarCtaWide = 252,
        .batchButtonOutlined = true,
        .commandBarTitleRow = false,
        .emptyInputOpensBrowser = false,
        .urlLeadingIconSize = 26,
        .pastePillSize = 40,
        .pasteIconSize = 20,
        .ctaFontSize = 20,
        .ctaFontWeight = QFont::DemiBold,
        .automationRowLabelsOptions = true,
        .autoDownloadLabelKey = QStringLiteral("home.commandBar.autoStart"),
        .advancedDefaultsCompactBands = true,
        .listRow = {90, 128, 72, 48, 20, 160, 8, 16, 16, 4, 16},
        .compactListRow = HomeLook::RowMetrics{60, 88, 50, 48, 20, 160, 4, 12, 8, 2, 14},
        .listUsesTableFrame = true,
        .listCornerRadius = 0,
        .groupTitleWeight = QFont::Medium,
        .groupPrimaryActionIconOnly = true,
        .openFolderIconSize = 20,
        .usesPlatformSubfolders = false,
        .activeToolbarButtonFilled = true,
        .toolbarTextLabelSize = 16,
    },
    .screens = {
        .railItemHeight = 48,
        .railItemCompactHeight = 40,
        .railIconSize = 24,
        .railIndicatorHeight = 26,
        .railBottomGap = 48,
        .railTurnsCompact = true,
        .railNavyPalette = true,
        .railHeaderHeight = 96,
        .railHeaderLogoSize = 36,
        .railHeaderShowsMark = false,
        .railHeaderNameSize = 24,
        .railHelpItemsPrimary = false,
        .stripOverRail = true,
        .stripBrandSlotFilled = true,
        .stripHomeFillLight = 0xFFFBFCFE,
        .stripHomeFillDark = 0xFF06111F,
        .settingsHoverFromListHover = true,
        .settingsSidebarTakesFocus = false,
        .settingsSearchPressFill = false,
        .aboutTileHeader = true,
        .aboutTermsPath = "/legal/terms-of-use/",
        .aboutPrivacyPath = "/legal/privacy-policy/",
        .aboutContactPath = "/contact/",
        .aboutCopyrightPath = "/legal/copyright-policy/",
        .supportCompactLook = true,
        .supportTileRadius = 7,
        .studioShowsGuide = false,
        .studioToolTiles = false,
        .studioModeTabsUnderlined = true,
        .studioPanelRadius = 8,
        .studioColumnMaxWidth = 980,
        .newTabHero = false,
    },
};

} // namespace

// The tables are namespace-scope objects holding QStrings, so call this once main has begun: a
// static initialiser in another source file could run before they are built. The reference stays
// valid until the program shuts down.
const BrandLook& brandLook(Brand brand)
{
    switch (brand) {
    case Brand::tarvo: return tarvoLook;
    case Brand::corvanta: return corvantaLook;
    case Brand::norpeqx: return norpeqxLook;
    case Brand::pelkin: return pelkinLook;
    }
    // Reached only by a value outside the enumerators, and it gives the same fallback brand as
    // BrandConfig::forBrand. Without a default case, compilers can warn when a new brand has no
    // case above.
    return pelkinLook;
}

} // namespace tarvo
