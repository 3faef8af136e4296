#pragma once

#include "core/config/brand_config.h"

#include <QFont>
#include <QRgb>

#include <optional>

namespace tarvo {

// What each brand changes in a screen: a size, a flag, a text key, a colour role. A screen reads its
// switch here rather than comparing the brand's name, so that every difference between the brands
// is seen in one table (brand_look.cpp) and a new brand is one more row of it. A field's default is
// the value most brands share; a brand's row names only where it differs.
struct HomeLook {
    // The download manager: its toolbar, tabs and filter controls.
    // The history is paged from the database (and read again before a hand-off to another screen)
    // instead of filtered from the queue's list in memory.
    bool pagesDownloadHistory = false;
    // A playlist tab chosen in the last session is chosen again at start.
    bool restoresPlaylistTab = true;
    // Height of the toolbar's search, buttons and filter toggle.
    int toolbarControlHeight = 38;
    int searchExpandedWidth = 320;
    QString searchHintKey = QStringLiteral("home.searchPlaceholder");
    // The filter toggle carries its title (and the count of active filters) beside its icon.
    bool filterToggleShowsTitle = true;
    // A tab names its count: a pill beside the label and a part of its accessible name.
    bool tabShowsCount = true;
    // The selected tab's label takes the primary colour rather than the text colour.
    bool selectedTabInPrimary = false;
    // Home and End on a tab reach the row's first and last tab; otherwise the first and last
    // focus stop of the window around the manager.
    bool tabRowIsFocusScope = true;
    int tabLabelSize = 15;
    int tabCountSize = 13;
    int tabPillGap = 6;
    int tabPillHeight = 18;
    int tabMinHeight = 38;

    // The command bar: the URL field, the download button and the batch button.
    int commandBarHeight = 64;
    int commandBarCtaWide = 280;
    int commandBarCtaNarrow = 220;
    int commandBarGap = 8;
    int commandBarMinFieldWidth = 240;
    int commandBarMinFieldWidthLargeText = 240;
    bool batchButtonOutlined = false;
    // A title row stands above the bar.
    bool commandBarTitleRow = true;
    // An empty field makes the download button open the browser; else it reads "start download".
    bool emptyInputOpensBrowser = true;
    int urlLeadingIconSize = 22;
    int pastePillSize = 32;
    int pasteIconSize = 16;
    int ctaFontSize = 16;
    QFont::Weight ctaFontWeight = QFont::Bold;
    // The automation row under the bar names each inline option, explains automatic download while
    // it is off, draws its icons a size larger and stands without a rule above it or a divider
    // inside it.
    bool automationRowLabelsOptions = false;
    QString autoDownloadLabelKey = QStringLiteral("home.automaticDownload");
    // The advanced defaults dialog keeps its scroll bar shown and draws its bands compact in a low
    // window.
    bool advancedDefaultsCompactBands = false;
    // An update offer that waits for the user shows the program's logo rather than a status icon.
    bool updateBannerShowsLogo = false;

    // The download list.
    // The sizes of a row, and of a row in the compact list, which keeps the regular row's sizes
    // where a brand gives it none.
    struct RowMetrics {
        int rowMinHeight, thumbW, thumbH, button, icon, lane, inset, gapThumb, gapText, titleGap, titleSize;
    };
    RowMetrics listRow{72, 96, 54, 38, 18, 250, 8, 16, 16, 4, 16};
    std::optional<RowMetrics> compactListRow;
    // The list stands in a bordered table rather than as separate cards.
    bool listUsesTableFrame = false;
    double listCornerRadius = 4;
    double cardCornerRadius = 12;
    int rowTitleSize = 16;
    QFont::Weight rowTitleWeight = QFont::DemiBold;
    QFont::Weight groupTitleWeight = QFont::DemiBold;
    // A group's primary action is a bare icon rather than an outlined button with its label.
    bool groupPrimaryActionIconOnly = false;
    int openFolderIconSize = 18;
    double sourceBadgeRadius = 12;
    int platformChipRadius = 12;
    int playlistPlayButtonRadius = 10;

    // Downloading and its preferences.
    // A download goes into a subfolder of its platform when the user asks for one; else files keep
    // to their collection's folder.
    bool usesPlatformSubfolders = true;
    int preferencesPanelRadius = 10;

    // The corner radius of the download manager's filter frame and of a row's item menu.
    int menuRadius = 12;
    // A toolbar button that is on fills with the primary container and takes the accent border;
    // without, it keeps the toolbar's face.
    bool activeToolbarButtonFilled = false;
    // The pixel size of the download manager toolbar's text labels.
    int toolbarTextLabelSize = 14;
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
    // The corner radius cut into the brand's logo on the strip.
    int stripLogoRadius = 12;

    // Settings.
    // A hovered sidebar entry takes the brand colours' list hover, where they have one.
    bool settingsHoverFromListHover = false;
    // The sidebar entries take the keyboard focus.
    bool settingsSidebarTakesFocus = true;
    // A pressed or focused sidebar entry shows the accent border, a pressed one the hover fill.
    bool settingsSidebarPressHighlight = false;
    // The sidebar entries answer as plain ink: the hover fill at once, no fade, and a press fill.
    bool settingsSidebarInkResponse = false;
    // A pressed search result takes the ink's surface3 fill; without, its ink stays transparent.
    bool settingsSearchPressFill = true;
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
    // The sidebar's tools stand on tiles of their colour; without, a selected row carries a bar.
    bool studioToolTiles = true;
    // The mode tabs: the label alone over a line under the chosen one, in a bar of fixed height,
    // rather than a mark and the label in a pill.
    bool studioModeTabsUnderlined = false;
    // The corner radius of the studio's panel cards.
    int studioPanelRadius = 16;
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
