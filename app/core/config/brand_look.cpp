#include "core/config/brand_look.h"

namespace tarvo {

namespace {

const BrandLook tarvoLook{
    .home = {
        .updateBannerShowsLogo = true,
        .listCornerRadius = 6,
        .cardCornerRadius = 3,
        .sourceBadgeRadius = 3,
        .platformChipRadius = 3,
        .playlistPlayButtonRadius = 3,
        .preferencesPanelRadius = 3,
    },
    .screens = {},
};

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
    },
    .screens = {},
};

const BrandLook norpeqxLook{
    .home = {
        .tabLabelSize = 14,
        .tabCountSize = 11,
        .tabPillGap = 4,
        .tabPillHeight = 20,
        .tabMinHeight = 32,
    },
    .screens = {},
};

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
    },
    .screens = {},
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
