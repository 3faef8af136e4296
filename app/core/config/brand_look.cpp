#include "core/config/brand_look.h"

namespace tarvo {

namespace {

const BrandLook tarvoLook{
    .home = {},
    .screens = {
        .cardRadius = 3,
        .dialogRadius = 3,
        .inputRadius = 3,
        .buttonRadius = 3,
        .chipRadius = 3,
        .accentFromScheme = true,
        .hasLogoMark = true,
        .railItemRadius = 3,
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

const BrandLook corvantaLook{
    .home = {},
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

const BrandLook norpeqxLook{
    .home = {},
    .screens = {
        .railHasBrandHeader = false,
        .stripOverRail = true,
        .stripBrandLogo = true,
        .aboutTermsPath = "/terms-of-use",
        .aboutPrivacyPath = "/privacy-policy",
    },
};

const BrandLook pelkinLook{
    .home = {},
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
        .aboutTileHeader = true,
        .aboutTermsPath = "/legal/terms-of-use/",
        .aboutPrivacyPath = "/legal/privacy-policy/",
        .aboutContactPath = "/contact/",
        .aboutCopyrightPath = "/legal/copyright-policy/",
        .supportCompactLook = true,
        .supportTileRadius = 7,
        .studioShowsGuide = false,
        .studioColumnMaxWidth = 980,
        .newTabHero = false,
    },
};

} // namespace

const BrandLook& brandLook(Brand brand)
{
    switch (brand) {
    case Brand::tarvo: return tarvoLook;
    case Brand::corvanta: return corvantaLook;
    case Brand::norpeqx: return norpeqxLook;
    case Brand::pelkin: return pelkinLook;
    }
    return pelkinLook;
}

} // namespace tarvo
