// Brand colour sets, schemes, semantic roles, the four themes and their state resolvers, radii,
// assets and platform styling, against the values the brands are specified with.
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/date_picker_calendar.h"
#include "core/theme/app_typography.h"
#include "core/theme/desktop_appearance.h"
#include "core/theme/platform_style_helper.h"

#include <vector>
#include <QApplication>
#include <QFile>
#include <QCalendarWidget>
#include <QTableView>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QFrame>
#include <QDir>
#include <QFontInfo>
#include <QPushButton>
#include <QSlider>
#include <QDialog>
#include <QTabBar>
#include <QLabel>
#include <QToolTip>
#include <QTest>
#include <QVBoxLayout>
#include <QTextCharFormat>
#include <QStyle>

#include <gtest/gtest.h>

#include "core/l10n/localization.h"
#include "support/test_paths.h"

using namespace tarvo;

namespace {

// Keeps the theme tests apart from each other. The brand override, the installed theme and the
// animation override are process-wide, so a test sets what it needs and TearDown takes it back.
// The tests go from values to pixels: first colours, roles and theme data are compared with
// tables, then a theme is installed on the running QApplication and real widgets are grabbed and
// sampled. In both kinds the brand has to be picked before a theme is built, and the theme
// installed before the widget under test is polished.
class ThemeTest : public ::testing::Test {
protected:
    // Googletest runs this after a failed ASSERT as well, so a test that stops halfway still
    // leaves no brand, theme or animation setting to the next one.
    void TearDown() override
    {
        // An empty optional lifts the override itself instead of choosing a brand, so a test that
        // never calls use() runs without any.
        setThemeBrandOverride(std::nullopt);
        AppTheme::resetInstalled();
        DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
    }
    // Affects only what is read or built afterwards: roles and themes already held as values keep
    // the colours of the brand they were made under.
    static void use(Brand brand) { setThemeBrandOverride(brand); }
};

// The loops over brands run through this list, so a brand not entered here escapes them. Tests
// that loop over it end with pelkin still selected.
const Brand kBrands[] = {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin};

// Checks which of two inks, white or 0x07111F, is put on a fill, and the contrast figures behind
// that choice.
TEST_F(ThemeTest, ReadableForeground)
{
    // The two greys stand on either side of the change. By the WCAG ratio 0x767676 has about 4.54
    // against white and 4.17 against the dark ink, so white wins; 0x808080 has about 3.95 and
    // 4.79, so the dark ink does.
    const std::vector<std::pair<QRgb, QRgb>> cases{
        {0xFFD73555, 0xFFFFFFFF}, {0xFF03BEFE, 0xFF07111F}, {0xFF4EA1FF, 0xFF07111F}, {0xFF0865F2, 0xFFFFFFFF},
        {0xFFFFFFFF, 0xFF07111F}, {0xFF000000, 0xFFFFFFFF}, {0xFF767676, 0xFFFFFFFF}, {0xFF808080, 0xFF07111F}};
    for (const auto& [background, expected] : cases)
        EXPECT_EQ(AppColors::readableForeground(background), expected) << std::hex << background;
    // These two figures explain the first row of the table: on 0xD73555 white reaches 4.64 and the
    // dark ink 4.08, so white is expected. The tolerance absorbs the rounding to two decimals.
    EXPECT_NEAR(AppColors::contrastRatio(0xFFFFFFFF, 0xFFD73555), 4.64, 0.01);
    EXPECT_NEAR(AppColors::contrastRatio(0xFF07111F, 0xFFD73555), 4.08, 0.01);
}

// Checks the colours each brand brings itself and those derived from them. Literal values come
// from the table; getters that must agree are compared with each other.
TEST_F(ThemeTest, BrandSetsAndDerivedColours)
{
    // hasOptionalEntries stands for two optional colours at once, navRailBg and listHoverBg: a
    // brand here has both or neither.
    struct Case {
        Brand brand;
        QRgb brandColor, downloadAction, onDownloadAction, onCtaBg, controlBorder;
        bool hasOptionalEntries;
    };
    // The download action and the call-to-action fill are separate entries. For pelkin the first
    // takes the dark ink and the second white, while norpeqx, with the same brand and download
    // colours, takes the dark ink on both. The shared control border is white at alpha 0x24, 36 of
    // 255 or about 14 percent; pelkin's is opaque.
    const std::vector<Case> cases{
        {Brand::tarvo, 0xFF8D021F, 0xFFD73555, 0xFFFFFFFF, 0xFFFFFFFF, 0x24FFFFFF, false},
        {Brand::corvanta, 0xFF0066CC, 0xFF03BEFE, 0xFF07111F, 0xFF07111F, 0x24FFFFFF, false},
        {Brand::norpeqx, 0xFF0055B9, 0xFF4EA1FF, 0xFF07111F, 0xFF07111F, 0x24FFFFFF, false},
        {Brand::pelkin, 0xFF0055B9, 0xFF4EA1FF, 0xFF07111F, 0xFFFFFFFF, 0xFF243A56, true},
    };
    for (const Case& c : cases) {
        use(c.brand);
        // Fetched inside the loop and after use(), because the set returned is that of the brand
        // selected at the time of the call.
        const BrandColors& set = AppColors::set();
        EXPECT_EQ(AppColors::brand(), c.brandColor);
        EXPECT_EQ(set.downloadAction, c.downloadAction);
        EXPECT_EQ(AppColors::onDownloadAction(), c.onDownloadAction);
        EXPECT_EQ(AppColors::rolesFor(Brightness::light).onCtaBg, c.onCtaBg);
        EXPECT_EQ(AppColors::homeDarkControlBorder(), c.controlBorder);
        EXPECT_EQ(set.navRailBg.has_value(), c.hasOptionalEntries);
        EXPECT_EQ(set.listHoverBg.has_value(), c.hasOptionalEntries);
        EXPECT_EQ(AppColors::lightElevated(), 0xFFFFFFFFu);
        EXPECT_EQ(AppColors::elevated(Brightness::light), 0xFFFFFFFFu);
        // From here to the end of the loop no literals are used: each pair must give the same
        // colour for whichever brand is selected, so changing one side alone fails for the brands
        // where the two then part.
        EXPECT_EQ(AppColors::darkMuted(), AppColors::homeDarkTextMuted());
        EXPECT_EQ(AppColors::homeDarkTextSecondary(), AppColors::homeDarkTextMuted());
        EXPECT_EQ(AppColors::lightSurface1(), AppColors::lightColorScheme().surfaceContainerLowest);
        EXPECT_EQ(AppColors::darkSurface3(), AppColors::darkColorScheme().surfaceContainerHighest);
        EXPECT_EQ(AppColors::border(Brightness::dark), AppColors::darkColorScheme().outlineVariant);
    }
    // The loop already ends on pelkin; selecting it again keeps these two checks right if the
    // table is reordered.
    use(Brand::pelkin);
    EXPECT_EQ(AppColors::set().ctaHighlight, std::optional<QRgb>(0x38FFFFFF));
    EXPECT_EQ(AppColors::set().lightCtaHoverOverlay, 0x0FFFFFFFu);
}

// The semantic roles of every brand in light, dark and high contrast.
TEST_F(ThemeTest, SemanticRolesTable)
{
    // One row gives the brand, the brightness and the contrast to ask for, then the expected
    // roles. Roles that follow from others have no column and are checked by their relation in the
    // loop.
    struct Case {
        Brand brand;
        Brightness brightness;
        bool highContrast;
        QRgb background, surface1, textPrimary, textSecondary, accent, onAccent, actionBg, selectionBg,
            onSelectionBg, brandStrong, ctaBg, danger;
    };
    // Read once, before any brand is selected, and then used for the rows of several brands. Those
    // rows therefore also require the high-contrast schemes to be independent of the brand.
    const AppColorScheme& hcLight = AppColorScheme::highContrast(Brightness::light);
    const AppColorScheme& hcDark = AppColorScheme::highContrast(Brightness::dark);
    // In the high-contrast rows two columns keep literals. ctaBg stays the brand's own fill in
    // both brightnesses, while brandStrong stays the brand's in light, such as 0x5E0115 for tarvo,
    // but becomes the scheme's primary in dark. Note also that actionBg is not always the accent:
    // corvanta in dark has 0x93C5FD as accent and 0x1A73E8 as action fill.
    const std::vector<Case> cases{
        {Brand::tarvo, Brightness::light, false, 0xFFF7F8FA, 0xFFFFFFFF, 0xFF1B1C1F, 0xFF4B5159, 0xFF8D021F,
         0xFFFFFFFF, 0xFF8D021F, 0xFFFCDDE3, 0xFF3B0010, 0xFF5E0115, 0xFFD73555, 0xFFB91C1C},
        {Brand::tarvo, Brightness::dark, false, 0xFF07080A, 0xFF202127, 0xFFF7F4F5, 0xFFC0BBC0, 0xFFF08EA0,
         0xFF3F0010, 0xFFF08EA0, 0xFF7A071F, 0xFFFFD9DF, 0xFFF08EA0, 0xFFD73555, 0xFFFF8A8C},
        {Brand::corvanta, Brightness::light, false, 0xFFF5F6F8, 0xFFFFFFFF, 0xFF181C1E, 0xFF2F3640, 0xFF1D4ED8,
         0xFFFFFFFF, 0xFF1D4ED8, 0xFFE8F0FE, 0xFF1D2128, 0xFF0041CC, 0xFF03BEFE, 0xFFB91C1C},
        {Brand::corvanta, Brightness::dark, false, 0xFF0D0F11, 0xFF282A2E, 0xFFF2F4F7, 0xFFBCC8D1, 0xFF93C5FD,
         0xFF07111F, 0xFF1A73E8, 0xFF17345A, 0xFFF2F4F7, 0xFF8DD6FF, 0xFF03BEFE, 0xFFFF8A8C},
        {Brand::norpeqx, Brightness::light, false, 0xFFF6F6F6, 0xFFFFFFFF, 0xFF002438, 0xFF385261, 0xFF1D4ED8,
         0xFFFFFFFF, 0xFF1D4ED8, 0xFFE8F0FE, 0xFF1D2128, 0xFF004199, 0xFF4EA1FF, 0xFFB91C1C},
        {Brand::pelkin, Brightness::dark, false, 0xFF06111F, 0xFF1B1B1C, 0xFFF4F6F8, 0xFF93A4BC, 0xFF93C5FD,
         0xFF07111F, 0xFF1A73E8, 0xFF17345A, 0xFFF2F4F7, 0xFF4EA1FF, 0xFF0865F2, 0xFFFF8A8C},
        {Brand::tarvo, Brightness::light, true, hcLight.surface, hcLight.surfaceContainerLowest, hcLight.onSurface,
         hcLight.onSurfaceVariant, hcLight.primary, hcLight.onPrimary, hcLight.primary, hcLight.primaryContainer,
         hcLight.onPrimaryContainer, 0xFF5E0115, 0xFFD73555, hcLight.error},
        {Brand::pelkin, Brightness::light, true, hcLight.surface, hcLight.surfaceContainerLowest, hcLight.onSurface,
         hcLight.onSurfaceVariant, hcLight.primary, hcLight.onPrimary, hcLight.primary, hcLight.primaryContainer,
         hcLight.onPrimaryContainer, 0xFF004199, 0xFF0865F2, hcLight.error},
        {Brand::corvanta, Brightness::dark, true, hcDark.surface, hcDark.surfaceContainerLowest, hcDark.onSurface,
         hcDark.onSurfaceVariant, hcDark.primary, hcDark.onPrimary, hcDark.primary, hcDark.primaryContainer,
         hcDark.onPrimaryContainer, hcDark.primary, 0xFF03BEFE, hcDark.error},
    };
    for (const Case& c : cases) {
        use(c.brand);
        const AppSemanticColors r = AppColors::rolesFor(c.brightness, c.highContrast);
        // Names the row in a failure message, for example the brand's name followed by " dark hc",
        // since the assertions below are the same for each row.
        const std::string at = brandName(c.brand).toStdString() + (c.brightness == Brightness::light ? " light" : " dark")
                               + (c.highContrast ? " hc" : "");
        EXPECT_EQ(r.background, c.background) << at;
        EXPECT_EQ(r.surface1, c.surface1) << at;
        EXPECT_EQ(r.textPrimary, c.textPrimary) << at;
        EXPECT_EQ(r.textSecondary, c.textSecondary) << at;
        // Muted text has no colour of its own in any of these themes; it must equal the secondary
        // text, just as the focus colour two lines below must equal the accent.
        EXPECT_EQ(r.textMuted, r.textSecondary) << at;
        EXPECT_EQ(r.accent, c.accent) << at;
        EXPECT_EQ(r.focus, r.accent) << at;
        EXPECT_EQ(r.onAccent, c.onAccent) << at;
        EXPECT_EQ(r.actionBg, c.actionBg) << at;
        EXPECT_EQ(r.selectionBg, c.selectionBg) << at;
        EXPECT_EQ(r.onSelectionBg, c.onSelectionBg) << at;
        EXPECT_EQ(r.brandStrong, c.brandStrong) << at;
        EXPECT_EQ(r.ctaBg, c.ctaBg) << at;
        // Worked out from the row's ctaBg instead of being listed: 0xD73555 gives white, 0x03BEFE
        // gives the dark ink 0x07111F.
        EXPECT_EQ(r.onCtaBg, AppColors::readableForeground(c.ctaBg)) << at;
        // The brand's action colour is its download action's fill, in every theme.
        EXPECT_EQ(r.brandAction, BrandColors::forBrand(c.brand).downloadAction) << at;
        // The readable ink is passed through onFill together with the fill before it is compared,
        // so the expected value follows whatever onFill makes of the pair.
        EXPECT_EQ(r.onBrandAction, AppColors::onFill(r.brandAction, AppColors::readableForeground(r.brandAction))) << at;
        EXPECT_EQ(r.danger, c.danger) << at;
        // Success depends on the brightness alone. Neither the brand nor high contrast changes it,
        // so one expression serves the whole table.
        EXPECT_EQ(r.success, c.brightness == Brightness::light ? 0xFF166534u : 0xFF4ADE80u) << at;
    }
    // Pins the default of the second argument: leaving it out means normal contrast.
    EXPECT_EQ(AppColors::rolesFor(Brightness::light), AppColors::rolesFor(Brightness::light, false));
}

// Compares whole role structs, so that a role which starts to vary by brand in high contrast is
// noticed without having a check of its own.
TEST_F(ThemeTest, HighContrastRolesDifferBetweenBrandsOnlyInBrandColours)
{
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        use(Brand::tarvo);
        // The reference for both halves of the comparison. tarvo is also in kBrands, so its own
        // turn compares it with itself.
        AppSemanticColors first = AppColors::rolesFor(b, true);
        for (Brand brand : kBrands) {
            use(brand);
            AppSemanticColors other = AppColors::rolesFor(b, true);
            // The roles that may differ are overwritten with the reference's values, after which
            // the structs must be equal. A further brand-dependent role would have to be added to
            // these lines, or the comparison fails.
            other.brand = first.brand;
            // Levelled out in light only. In dark every brand must already have the same
            // brandStrong, so its own value is left in place and compared.
            other.brandStrong = b == Brightness::light ? first.brandStrong : other.brandStrong;
            other.ctaBg = first.ctaBg;
            other.onCtaBg = first.onCtaBg;
            other.brandAction = first.brandAction;
            other.onBrandAction = first.onBrandAction;
            EXPECT_EQ(other, first) << brandName(brand).toStdString();
        }
    }
    // High-contrast text must read: at least 7:1 on its surfaces.
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        // The brand is whatever the loop above left selected. That does not matter here, because
        // none of the roles measured below is among those that may differ between brands.
        const AppSemanticColors r = AppColors::rolesFor(b, true);
        EXPECT_GE(AppColors::contrastRatio(r.textPrimary, r.background), 7.0);
        EXPECT_GE(AppColors::contrastRatio(r.textSecondary, r.surface1), 7.0);
        EXPECT_GE(AppColors::contrastRatio(r.onAccent, r.accent), 7.0);
        EXPECT_GE(AppColors::contrastRatio(r.onSelectionBg, r.selectionBg), 7.0);
        // A border carries no text and is held to 4.5 instead of 7.
        EXPECT_GE(AppColors::contrastRatio(r.borderStrong, r.surface1), 4.5);
    }
}

// Builds the four themes under each brand and checks which of their values follow the brand, which
// follow the brightness and which change with high contrast.
TEST_F(ThemeTest, ThemesByBrandAndMode)
{
    // Expected corner radii for the brand, then its card's elevation in normal contrast and
    // whether the card has an outline there.
    struct Case {
        Brand brand;
        double card, dialog, input, button, chip, cardElevation;
        bool cardBorder;
    };
    // A card here is set off in one of two ways. corvanta raises it by 2 and gives it no outline;
    // the other three leave it flat at 0 and outline it.
    for (const Case& c : std::vector<Case>{{Brand::tarvo, 3, 3, 3, 3, 3, 0, true},
                                           {Brand::corvanta, 12, 12, 8, 999, 999, 2, false},
                                           {Brand::norpeqx, 12, 14, 10, 10, 8, 0, true},
                                           {Brand::pelkin, 12, 14, 10, 10, 8, 0, true}}) {
        use(c.brand);
        const std::string at = brandName(c.brand).toStdString();
        EXPECT_EQ(AppRadius::card(), c.card) << at;
        EXPECT_EQ(AppRadius::dialog(), c.dialog) << at;
        EXPECT_EQ(AppRadius::input(), c.input) << at;
        EXPECT_EQ(AppRadius::button(), c.button) << at;
        EXPECT_EQ(AppRadius::chip(), c.chip) << at;
        // The checks in this loop hold for light and dark alike; those that depend on the
        // brightness follow after it. The themes are built after use(), which is what gives them
        // this brand's radii.
        for (const AppThemeData& t : {AppTheme::lightTheme(), AppTheme::darkTheme()}) {
            EXPECT_FALSE(t.highContrast);
            EXPECT_EQ(t.buttonRadius, c.button) << at;
            EXPECT_EQ(t.cardElevation, c.cardElevation) << at;
            EXPECT_EQ(t.cardBorder.has_value(), c.cardBorder) << at;
            // For corvanta the optional is empty, and dereferencing it would be undefined
            // behaviour.
            if (t.cardBorder) {
                EXPECT_EQ(t.cardBorder->color, AppColors::withOpacity(t.roles.border, 0.5));
            }
            // Focus and slider overlays are the role's colour at 0.12 here and at 0.5 in high
            // contrast.
            EXPECT_EQ(t.focusColor, AppColors::withOpacity(t.roles.focus, 0.12));
            EXPECT_EQ(t.scrollbarThickness, 6);
            // The inner parentheses are required: without them the preprocessor would split the
            // macro's arguments at the comma inside the braces.
            EXPECT_EQ(t.inputFocusedBorder, (BorderSide{1.5, t.roles.focus}));
            EXPECT_FALSE(t.inputErrorBorder.has_value());
            EXPECT_EQ(t.fabElevation, 2);
            EXPECT_EQ(t.badgeBackground, t.roles.surface3);
            EXPECT_EQ(t.sliderOverlay, AppColors::withOpacity(t.roles.accent, 0.12));
            EXPECT_EQ(t.tooltipBackground, t.scheme.inverseSurface);
        }
        const AppThemeData light = AppTheme::lightTheme();
        const AppThemeData dark = AppTheme::darkTheme();
        // Fields and menus lie on surface1 in light but one step up, on surface2, in dark. The
        // dialog's shadow is likewise heavier in dark, black at 0.5 against 0.25.
        EXPECT_EQ(light.inputFill, light.roles.surface1);
        EXPECT_EQ(dark.inputFill, dark.roles.surface2);
        EXPECT_EQ(light.menuBackground, light.roles.surface1);
        EXPECT_EQ(dark.menuBackground, dark.roles.surface2);
        EXPECT_EQ(light.dialogShadow, AppColors::withOpacity(0xFF000000, 0.25));
        EXPECT_EQ(dark.dialogShadow, AppColors::withOpacity(0xFF000000, 0.5));

        for (const AppThemeData& t : {AppTheme::highContrastLightTheme(), AppTheme::highContrastDarkTheme()}) {
            // One border serves the card, the dialog, the tooltip and the snack bar, so a change
            // to it shows on all four.
            const BorderSide strong{1, t.roles.borderStrong};
            EXPECT_TRUE(t.highContrast);
            // This holds for corvanta too, whose cards stand at 2 in normal contrast: in high
            // contrast the outline replaces the elevation.
            EXPECT_EQ(t.cardElevation, 0) << at;
            // An optional compared with a plain value is equal only if it holds one, so this also
            // requires the outline to exist, which corvanta lacks in the normal themes.
            EXPECT_EQ(t.cardBorder, strong) << at;
            EXPECT_EQ(t.dialogBorder, strong);
            EXPECT_EQ(t.tooltipBorder, strong);
            EXPECT_EQ(t.snackBarBorder, strong);
            EXPECT_EQ(t.dialogShadow, 0xFF000000u);
            EXPECT_EQ(t.focusColor, AppColors::withOpacity(t.roles.focus, 0.5));
            EXPECT_EQ(t.sliderOverlay, AppColors::withOpacity(t.roles.accent, 0.5));
            EXPECT_EQ(t.scrollbarThickness, 8);
            EXPECT_EQ(t.inputFocusedBorder, (BorderSide{2, t.roles.focus}));
            // Only the high-contrast themes carry an error border of their own; the normal ones
            // leave this field empty.
            EXPECT_EQ(t.inputErrorBorder, (BorderSide{2, t.roles.danger}));
            EXPECT_EQ(t.fabElevation, 0);
            EXPECT_EQ(t.badgeBackground, t.roles.selectionBg);
            EXPECT_EQ(t.textThemeColor, std::optional<QRgb>(t.roles.textPrimary));
            EXPECT_FALSE(t.sliderDisabledThumb.has_value());
            // High contrast replaces colours and borders but leaves the shape to the brand.
            EXPECT_EQ(t.buttonRadius, c.button) << at;
        }
    }
    // The same high-contrast colours for every brand; only the radii differ.
    use(Brand::tarvo);
    // Held as a value, so the switch to norpeqx on the next line does not alter it and the two can
    // be compared side by side.
    const AppThemeData tarvo = AppTheme::highContrastDarkTheme();
    use(Brand::norpeqx);
    const AppThemeData norpeqx = AppTheme::highContrastDarkTheme();
    EXPECT_EQ(tarvo.scheme, norpeqx.scheme);
    EXPECT_EQ(tarvo.cardBorder, norpeqx.cardBorder);
    // With the table's figures this is 3 for tarvo against 12 for norpeqx.
    EXPECT_NE(tarvo.cardRadius, norpeqx.cardRadius);
}

// Follows a theme from the choice made out of user setting and desktop state to its effect on the
// application's palette, style sheet and style.
TEST_F(ThemeTest, ThemeSelectionAndInstallation)
{
    use(Brand::tarvo);
    // The first three fields are what select() is given, the last two what the chosen theme must
    // report.
    struct Case {
        ThemeMode mode;
        bool desktopDark, desktopHighContrast;
        Brightness brightness;
        bool highContrast;
    };
    // An explicit light or dark mode wins over the desktop's darkness, and only the system mode
    // follows it. High contrast has no such setting: it comes from the desktop in either case, so
    // light mode on a high-contrast desktop gives the high-contrast light theme.
    for (const Case& c : std::vector<Case>{{ThemeMode::system, false, false, Brightness::light, false},
                                           {ThemeMode::system, true, false, Brightness::dark, false},
                                           {ThemeMode::light, true, false, Brightness::light, false},
                                           {ThemeMode::dark, false, false, Brightness::dark, false},
                                           {ThemeMode::system, true, true, Brightness::dark, true},
                                           {ThemeMode::light, false, true, Brightness::light, true}}) {
        const AppThemeData t = AppTheme::select(c.mode, c.desktopDark, c.desktopHighContrast);
        EXPECT_EQ(t.brightness, c.brightness);
        EXPECT_EQ(t.highContrast, c.highContrast);
    }
    const AppThemeData dark = AppTheme::darkTheme();
    AppTheme::install(*qApp, dark);
    EXPECT_EQ(AppTheme::installed().brightness, Brightness::dark);
    // Widgets that no style sheet rule reaches take their colours from the palette, so it has to
    // carry the theme's roles as well.
    EXPECT_EQ(qApp->palette().color(QPalette::Window).rgba(), dark.roles.background);
    EXPECT_EQ(qApp->palette().color(QPalette::Text).rgba(), dark.roles.textPrimary);
    EXPECT_EQ(qApp->palette().color(QPalette::Highlight).rgba(), dark.roles.selectionBg);
    // The sheet tells button kinds apart by the dynamic property "variant", the one the button
    // test below sets on its buttons.
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("QPushButton[variant=\"filled\"]")));
    // The tooltip delay in milliseconds cannot be given in a palette or a style sheet; it is asked
    // of the style, so this shows that installing reaches the style too.
    EXPECT_EQ(qApp->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 500);
    // Called without arguments, roles() answers for the installed theme, so it has to be read
    // after install().
    EXPECT_EQ(AppColors::roles(), dark.roles);
    // The QApplication is shared with the tests that follow, and an empty sheet takes this theme's
    // rules off it.
    qApp->setStyleSheet(QString());
}

// Checks the functions that turn a set of widget states into a colour, above all which state wins
// when several are set at once.
TEST_F(ThemeTest, StateResolvers)
{
    use(Brand::corvanta);
    const AppSemanticColors r = AppColors::rolesFor(Brightness::light);
    using S = WidgetState;
    // Disabled wins over selected for background and foreground alike, so a disabled choice does
    // not take the selection colours.
    EXPECT_EQ(AppTheme::selectionBackground(r, S::selected | S::disabled), r.surface3);
    EXPECT_EQ(AppTheme::selectionForeground(r, S::selected | S::disabled), r.textMuted);
    // No state at all gives a fully transparent background, alpha 0, where other resolvers below
    // return an empty optional for "nothing to add".
    EXPECT_EQ(AppTheme::selectionBackground(r, {}), 0x00000000u);
    EXPECT_EQ(AppTheme::selectionBackground(r, S::selected), r.selectionBg);
    EXPECT_EQ(AppTheme::whenEnabledAndSelected(r.accent, S::selected | S::disabled), std::nullopt);
    EXPECT_EQ(AppTheme::whenEnabledAndSelected(r.accent, S::selected), std::optional<QRgb>(r.accent));
    // An empty optional means the resolver has no colour for this state, which differs from
    // returning a transparent one.
    EXPECT_EQ(AppTheme::selectedIconBackground(r, S::pressed), std::nullopt);
    // A press weighs more than the pointer over the control: 0.12 of the accent against 0.08.
    EXPECT_EQ(AppTheme::utilityOverlay(r, S::pressed), AppColors::withOpacity(r.accent, 0.12));
    EXPECT_EQ(AppTheme::utilityOverlay(r, S::hovered), AppColors::withOpacity(r.accent, 0.08));
    EXPECT_EQ(AppTheme::utilityOverlay(r, {}), std::nullopt);
    // The error colour is handed in by the caller, since it is not read from the roles. It must
    // win even while the field has focus.
    const QRgb error = 0xFFB91C1C;
    EXPECT_EQ(AppTheme::floatingLabelColor(r, error, S::error | S::focused), error);
    EXPECT_EQ(AppTheme::floatingLabelColor(r, error, S::disabled), r.textMuted);
    EXPECT_EQ(AppTheme::floatingLabelColor(r, error, S::focused), r.focus);
    EXPECT_EQ(AppTheme::floatingLabelColor(r, error, {}), r.textSecondary);
    EXPECT_EQ(AppTheme::dialTextForeground(r, S::selected), r.onAccent);
    // The same order as for selections: disabled is looked at before selected.
    EXPECT_EQ(AppTheme::timeSelectorBackground(r, S::disabled | S::selected), r.surface2);
    // Segments show an overlay for focus but none for a press, unlike the utility overlay above.
    EXPECT_EQ(AppTheme::segmentOverlay(r, S::focused), AppColors::withOpacity(r.focus, 0.12));
    EXPECT_EQ(AppTheme::segmentOverlay(r, S::pressed), std::nullopt);
    // Selecting a segment changes only the colour of its outline. The width stays 1, so its
    // neighbours do not shift.
    EXPECT_EQ(AppTheme::segmentSide(r, S::selected), (BorderSide{1, r.borderStrong}));
    EXPECT_EQ(AppTheme::segmentSide(r, {}), (BorderSide{1, r.border}));
    EXPECT_EQ(AppTheme::todayForeground(r, {}), r.accent);
    // Today is written in the accent only while it is unselected; on the selection's fill it takes
    // the colour meant for that fill.
    EXPECT_EQ(AppTheme::todayForeground(r, S::selected), r.onSelectionBg);
}

// Checks the text styles and how they become a QFont, the durations of transitions with and
// without animations, and that the asset paths of each brand lead to real files.
TEST_F(ThemeTest, TypographyTransitionsAndAssets)
{
    EXPECT_EQ(AppTypography::fontFamily(), QStringLiteral("Inter"));
    // The generic family closes the list, so a lookup that finds none of the named faces still
    // ends in a sans-serif one.
    EXPECT_EQ(AppTypography::fontFamilies().last(), QStringLiteral("sans-serif"));
    // The last field is the letter spacing. metadata sets it to 0, whereas platformName on the
    // next line leaves it unset, and the two behave differently when applied to a font that is
    // already spaced.
    EXPECT_EQ(AppTypography::metadata(), (AppTextStyle{500, 14, 1.5, 0}));
    EXPECT_EQ(AppTypography::platformName(), (AppTextStyle{500, 14, 1.5, std::nullopt}));
    EXPECT_EQ(AppTypography::textTheme().titleLarge, (AppTextStyle{600, 20, 1.2, std::nullopt}));
    EXPECT_EQ(AppTypography::textTheme().bodySmall, (AppTextStyle{400, 14, 1.5, 0}));
    // An unset letter spacing keeps the surrounding one; 0 resets it.
    QFont spaced;
    // The base font starts with 2 pixels of spacing, so "kept" and "reset" can be told apart
    // below: 2 for platformName, 0 for metadata.
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    EXPECT_EQ(AppTypography::platformName().font(spaced).letterSpacing(), 2);
    EXPECT_EQ(AppTypography::metadata().font(spaced).letterSpacing(), 0);
    EXPECT_EQ(AppTypography::buttonPrimary().font().weight(), QFont::DemiBold);
    EXPECT_EQ(AppTypography::buttonPrimary().font().pixelSize(), 16);

    EXPECT_EQ(AppTransitions::durationMs(), 200);
    // With animations off the general duration drops to 0, so callers need no separate check.
    // TearDown lifts the override again.
    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    EXPECT_EQ(AppTransitions::durationMs(), 0);
    // Read while animations are still overridden to off: the page transition's constant does not
    // react to that setting.
    EXPECT_EQ(AppTransitions::pageForwardMs, 250);

    for (Brand brand : kBrands) {
        use(brand);
        const QString word = brandName(brand);
        EXPECT_EQ(AppAssets::logo(), QStringLiteral("assets/brands/") + word + QStringLiteral("/logo.png"));
        // tarvo and corvanta have a mark separate from their logo; for norpeqx and pelkin the mark
        // must be the logo itself.
        const bool ownMark = brand == Brand::tarvo || brand == Brand::corvanta;
        EXPECT_EQ(AppAssets::logoMark() == AppAssets::logo(), !ownMark);
        // The getters return plain relative paths, which resource() turns into the form a file can
        // be opened under. A brand whose image was not built in fails here.
        for (const QString& asset : {AppAssets::logo(), AppAssets::logoMark(), AppAssets::trayIcon()})
            EXPECT_TRUE(QFile::exists(AppAssets::resource(asset))) << asset.toStdString();
    }
}

// Changes neither brand nor theme and so does without the fixture. Scripts such as Arabic and
// Syriac join their letters, which a fixed-pitch face can break up, so such text is not given the
// monospace family.
TEST(AppTypographyTest, OnlyTextWithJoiningLettersKeepsItsFaceOutOfMonospace)
{
    // One joining word is enough: the mixed row with a Latin number counts as joining. Being
    // non-Latin is not, as the Japanese and Greek rows show, and an empty string has nothing to
    // join.
    const std::vector<std::pair<QString, bool>> cases = {
        {QString::fromUtf8("غير محدود"), true},      {QString::fromUtf8("1200 كيلوبايت"), true},
        {QString::fromUtf8("ܫܠܡܐ"), true},           {QStringLiteral("1200 kbps"), false},
        {QStringLiteral("12:30"), false},            {QString::fromUtf8("日本語"), false},
        {QString::fromUtf8("Ελληνικά"), false},     {QString(), false}};
    const QFont base = AppTypography::textTheme().labelMedium.font();
    for (const auto& [text, joins] : cases) {
        EXPECT_EQ(AppTypography::hasJoiningLetters(text), joins) << text.toStdString();
        const QFont face = AppTypography::monospace(base, text);
        // Both outcomes are covered by one comparison: text without joining letters must get
        // exactly the one family "monospace", and joining text must get anything else.
        EXPECT_EQ(face.families() == QStringList{QStringLiteral("monospace")}, !joins) << text.toStdString();
        // Whichever family is chosen, size and weight come from the base font, so a column mixing
        // both kinds of text stays even.
        EXPECT_EQ(face.pixelSize(), base.pixelSize());
        EXPECT_EQ(face.weight(), base.weight());
    }
}

// The typeface the text styles ask for is there: the set-up installs it, and every style
// resolves to it rather than to a fallback, in each weight the styles use.
TEST_F(ThemeTest, TheTextStylesDrawInInter)
{
    // QFont would repeat the family it was asked for even if that were missing. QFontInfo reports
    // the face that was actually matched, so a fallback shows up as another name.
    for (const AppTextStyle& style : {AppTypography::textTheme().bodyMedium, AppTypography::textTheme().titleLarge,
                                      AppTypography::buttonPrimary(), AppTypography::metadata()})
        EXPECT_EQ(QFontInfo(style.font()).family(), QStringLiteral("Inter")) << style.weight;
}

// Every button variant, in every theme, is at least 80 by 40 with a short label.
TEST_F(ThemeTest, ButtonsOfEveryVariantAreAtLeastEightyByForty)
{
    // Four brands, four themes and four variants make 64 buttons. The brand is selected before the
    // inner list is evaluated, because the themes in it take their radii from the brand.
    for (Brand brand : kBrands) {
        use(brand);
        for (const AppThemeData& theme : {AppTheme::lightTheme(), AppTheme::darkTheme(), AppTheme::highContrastLightTheme(),
                                          AppTheme::highContrastDarkTheme()}) {
            AppTheme::install(*qApp, theme);
            // The empty string stands for a button with no variant property at all, which the
            // sheet must size through its general button rule.
            for (const char* variant : {"", "filled", "text", "outlined"}) {
                QPushButton button(QStringLiteral("OK"));
                if (*variant)
                    button.setProperty("variant", QString::fromLatin1(variant));
                // A widget that is never shown has not been polished, and without that its size
                // hint would not reflect the style sheet. The property must already be set here,
                // since the sheet's selectors are matched during polishing.
                button.ensurePolished();
                const QSize size = button.sizeHint();
                EXPECT_GE(size.width(), 80) << variant;
                EXPECT_GE(size.height(), 40) << variant;
            }
        }
    }
}

// A row built as a button keeps the height it sets itself, lower or higher than a button's 40, through
// the first polish and a live switch of theme; a button that sets none is still at least 40 high.
TEST_F(ThemeTest, AButtonRowKeepsTheHeightItSetsItselfAcrossAThemeSwitch)
{
    // Installed before the buttons exist, so their first polish takes place under a theme and not
    // under the bare style.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* tall = new QPushButton(QStringLiteral("Tall row"), &window);
    // Sets the lower bound only, and above 40: the theme may not pull it down to its own minimum.
    tall->setMinimumHeight(52);
    auto* low = new QPushButton(QStringLiteral("Low row"), &window);
    // Sets minimum and maximum to 32, below the theme's 40. If the theme raised only the minimum,
    // the two bounds would contradict each other, which is why both are checked below.
    low->setFixedHeight(32);
    auto* plain = new QPushButton(QStringLiteral("OK"), &window);
    for (QWidget* w : {static_cast<QWidget*>(tall), static_cast<QWidget*>(low), static_cast<QWidget*>(plain)})
        column->addWidget(w);
    // Showing the window polishes the three buttons for the first time, after their heights were
    // set.
    window.show();
    for (const AppThemeData& theme : {AppTheme::lightTheme(), AppTheme::darkTheme(), AppTheme::highContrastLightTheme()}) {
        // The first turn installs the light theme once more, so repeating a theme is covered as
        // well as changing it.
        AppTheme::install(*qApp, theme);
        // Lets the style changes and the layout requests they post be carried out before the
        // heights are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(tall->minimumHeight(), 52);
        EXPECT_EQ(low->minimumHeight(), 32);
        EXPECT_EQ(low->maximumHeight(), 32);
        EXPECT_GE(plain->minimumHeight(), 40);
        EXPECT_GE(plain->sizeHint().height(), 40);
    }
}

// High contrast draws a divider in the strong border colour under the tabs; the other themes none.
TEST_F(ThemeTest, OnlyHighContrastDrawsTheTabBarsDividerInTheStrongBorderColour)
{
    // Has to come before the array, whose themes are built under the brand selected at that
    // moment.
    use(Brand::tarvo);
    const struct {
        AppThemeData theme;
        bool divider;
    } cases[] = {{AppTheme::lightTheme(), false}, {AppTheme::darkTheme(), false},
                 {AppTheme::highContrastLightTheme(), true}, {AppTheme::highContrastDarkTheme(), true}};
    for (const auto& c : cases) {
        AppTheme::install(*qApp, c.theme);
        QTabBar bar;
        bar.addTab(QStringLiteral("One"));
        bar.addTab(QStringLiteral("Two"));
        // At 400 pixels the bar is much wider than its two short tabs, which leaves an empty
        // stretch at the right. The sample is taken there, 20 pixels from the end in the lowest
        // row.
        bar.resize(400, bar.sizeHint().height());
        bar.show();
        QCoreApplication::processEvents();
        const QImage picture = bar.grab().toImage();
        // Past the tabs, where only the bar's base can draw.
        const QColor bottom = picture.pixelColor(picture.width() - 20, picture.height() - 1);
        // Comparing the match with the flag tests both directions: the divider must be present in
        // high contrast and absent otherwise.
        EXPECT_EQ(bottom == QColor::fromRgba(c.theme.roles.borderStrong), c.divider)
            << c.theme.highContrast << " " << int(c.theme.brightness) << " " << bottom.name().toStdString();
    }
}

// The selected tab's indicator lies under its label only: the tab's bottom edge is in the accent
// below the label and clear beside it, in every theme; a bar that opts out shows none.
TEST_F(ThemeTest, TheSelectedTabsIndicatorIsAsWideAsItsLabel)
{
    use(Brand::tarvo);
    for (const AppThemeData& theme : {AppTheme::lightTheme(), AppTheme::darkTheme(), AppTheme::highContrastLightTheme(),
                                      AppTheme::highContrastDarkTheme()}) {
        AppTheme::install(*qApp, theme);
        // Each theme is tried with the indicator and with the property that turns it off; the
        // property is set before the bar is shown and polished.
        for (const bool optedOut : {false, true}) {
            QTabBar bar;
            if (optedOut)
                bar.setProperty("tabIndicator", QStringLiteral("none"));
            // The ampersand marks a shortcut letter and is not drawn as such, so the indicator has
            // to be measured against the label as shown, "Video".
            bar.addTab(QStringLiteral("Vi&deo"));
            bar.addTab(QStringLiteral("Audio"));
            bar.resize(bar.sizeHint());
            bar.show();
            QCoreApplication::processEvents();
            const QImage picture = bar.grab().toImage();
            const QRect tab = bar.tabRect(0);
            const QColor accent = QColor::fromRgba(theme.roles.accent);
            // QRect::bottom() is the last row inside the tab, so this reads the last but one: a
            // tab from 0 with a height of 40 has its bottom at 39 and is sampled at 38. The match
            // is exact, so a blended pixel does not count as the indicator.
            const auto accentAt = [&](int x) { return picture.pixelColor(x, tab.bottom() - 1) == accent; };
            // The first tab added to a QTabBar becomes the current one, so tab 0 must show the
            // indicator at its centre. Four pixels in from either side, beside the label, there
            // must be none.
            EXPECT_EQ(accentAt(tab.center().x()), !optedOut) << theme.highContrast << " " << int(theme.brightness);
            EXPECT_FALSE(accentAt(tab.left() + 4)) << theme.highContrast << " " << int(theme.brightness);
            EXPECT_FALSE(accentAt(tab.right() - 4)) << theme.highContrast << " " << int(theme.brightness);
            // The other tab is not selected and shows none.
            EXPECT_FALSE(accentAt(bar.tabRect(1).center().x()));
        }
    }
}

// Tab labels stand at the navigation size even where the bar's surroundings are set smaller; a bar
// that draws its own look keeps the size it inherits.
TEST_F(ThemeTest, TabLabelsTakeTheNavigationSizeUnlessTheBarDrawsItsOwnLook)
{
    use(Brand::tarvo);
    for (const AppThemeData& theme : {AppTheme::lightTheme(), AppTheme::highContrastDarkTheme()}) {
        AppTheme::install(*qApp, theme);
        // Builds a bar inside a widget whose font has the given pixel size and returns the first
        // tab's width. With the same label and family, the width tells which font size the tab was
        // laid out with.
        const auto labelWidth = [](int surroundingPx, bool optOut) {
            QWidget holder;
            QFont font = holder.font();
            font.setPixelSize(surroundingPx);
            holder.setFont(font);
            auto* bar = new QTabBar(&holder);
            if (optOut)
                bar->setProperty("tabIndicator", QStringLiteral("none"));
            // The long label makes a difference in font size add up to a clear difference in
            // width.
            bar->addTab(QStringLiteral("Downloads and more"));
            holder.show();
            QCoreApplication::processEvents();
            return bar->tabRect(0).width();
        };
        // The reference: surroundings already at the navigation size. Surroundings of 11 pixels
        // must give the same width, unless the bar opts out, in which case it inherits the 11 and
        // comes out narrower.
        const int atNavigationSize = labelWidth(int(AppTypography::navItem().size), false);
        EXPECT_EQ(labelWidth(11, false), atNavigationSize) << theme.highContrast;
        EXPECT_LT(labelWidth(11, true), atNavigationSize) << theme.highContrast;
    }
}

// A tab held down takes the accent at 0.12 over the bar, a step past the hover's 0.08.
TEST_F(ThemeTest, APressedTabIsFilledWithTheAccentAtTwelvePercent)
{
    use(Brand::tarvo);
    for (const AppThemeData& theme : {AppTheme::lightTheme(), AppTheme::highContrastDarkTheme()}) {
        AppTheme::install(*qApp, theme);
        QTabBar bar;
        bar.addTab(QStringLiteral("Video"));
        bar.addTab(QStringLiteral("Audio"));
        bar.resize(bar.sizeHint());
        bar.show();
        QCoreApplication::processEvents();
        // The second tab is used because the first is current from the start.
        const QRect tab = bar.tabRect(1);
        QTest::mousePress(&bar, Qt::LeftButton, {}, tab.center());
        QCoreApplication::processEvents();
        // Grabbed between press and release, as the pressed look lasts only while the button is
        // down.
        const QImage picture = bar.grab().toImage();
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, tab.center());
        // The accent is translucent at 0.12, so the colour on screen is its blend with what lies
        // beneath, here the theme's scaffold background.
        const QColor expected = QColor::fromRgba(AppColors::blend(AppColors::withOpacity(theme.roles.accent, 0.12),
                                                                  theme.scaffoldBackground));
        // Three pixels in from the corner lies clear of the label's text.
        const QColor shown = picture.pixelColor(tab.left() + 3, tab.top() + 3);
        // The sum of the three channel differences may reach 6, enough for rounding but not for a
        // wrong strength. With tarvo's light accent 0x8D021F over its background 0xF7F8FA, the
        // hover's 0.08 would miss the 0.12 by about 23.
        EXPECT_LE(std::abs(shown.red() - expected.red()) + std::abs(shown.green() - expected.green())
                      + std::abs(shown.blue() - expected.blue()), 6)
            << shown.name().toStdString() << " " << expected.name().toStdString() << " " << theme.highContrast;
    }
}

// A tab bar reached from the keyboard fills its current tab with the accent at 0.12, also under the
// pointer; without focus the tab is clear.
TEST_F(ThemeTest, AKeyboardFocusedTabIsFilledWithTheAccentAtTwelvePercent)
{
    use(Brand::tarvo);
    // Sum of the absolute differences in red, green and blue, so one limit bounds all three
    // channels together.
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    for (const AppThemeData& theme : {AppTheme::lightTheme(), AppTheme::darkTheme(), AppTheme::highContrastLightTheme()}) {
        AppTheme::install(*qApp, theme);
        QWidget window;
        // Created before the bar, which puts it earlier in the tab order, so that one press of Tab
        // leads from it to the bar.
        auto* before = new QPushButton(QStringLiteral("Before"), &window);
        auto* bar = new QTabBar(&window);
        bar->addTab(QStringLiteral("Video"));
        bar->addTab(QStringLiteral("Audio"));
        window.resize(400, 200);
        window.show();
        window.activateWindow();
        // Keyboard focus is only given in an active window. Without it the steps below would say
        // nothing about the focused look, so the test stops here.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        bar->setGeometry(0, 60, 400, bar->sizeHint().height());
        before->setFocus(Qt::OtherFocusReason);
        // Taken while the other button has the focus: the look of a tab that is current but not
        // focused, used below as the base of the blend and as the reference for the tab left
        // behind.
        const QColor clear = bar->grab().toImage().pixelColor(bar->tabRect(0).left() + 3, bar->tabRect(0).top() + 3);
        // A real key press, so that the bar gets its focus with the keyboard as the reason;
        // setFocus() with another reason would not stand for this case.
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->hasFocus(); }));
        // Moves the current tab from 0 to 1, so the fill has to follow it and leave tab 0.
        QTest::keyClick(bar, Qt::Key_Right);
        ASSERT_EQ(bar->currentIndex(), 1);
        // Puts the pointer on the focused tab, where the weaker hover fill could otherwise replace
        // the focus fill.
        QTest::mouseMove(bar, bar->tabRect(1).center());
        QCoreApplication::processEvents();
        const QImage picture = bar->grab().toImage();
        const QColor expected = QColor::fromRgba(AppColors::blend(AppColors::withOpacity(theme.roles.accent, 0.12),
                                                                  clear.rgba()));
        const QColor focused = picture.pixelColor(bar->tabRect(1).left() + 3, bar->tabRect(1).top() + 3);
        EXPECT_LE(distance(focused, expected), 6)
            << focused.name().toStdString() << " " << expected.name().toStdString() << " " << theme.highContrast;
        // Tab 0 is no longer current and must be back at its unfocused colour, within the narrower
        // limit of 3.
        const QColor other = picture.pixelColor(bar->tabRect(0).left() + 3, bar->tabRect(0).top() + 3);
        EXPECT_LE(distance(other, clear), 3) << other.name().toStdString();
    }
}

// A tooltip's text is in the metadata style in every theme.
TEST_F(ThemeTest, TooltipsShowTheirTextInTheMetadataStyle)
{
    use(Brand::tarvo);
    for (const AppThemeData& theme : {AppTheme::darkTheme(), AppTheme::highContrastLightTheme()}) {
        AppTheme::install(*qApp, theme);
        QWidget anchor;
        anchor.resize(100, 40);
        anchor.show();
        QToolTip::showText(anchor.mapToGlobal(QPoint(10, 10)), QStringLiteral("Paste a link"), &anchor);
        QLabel* tip = nullptr;
        // Qt gives no access to the tip's widget, a private label among the top-level windows, so
        // it is found by its class name. Tips that are hidden but still alive are passed over.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->inherits("QTipLabel") && top->isVisible())
                tip = qobject_cast<QLabel*>(top);
        // Stops the test if no tip is showing, as the pointer is dereferenced next.
        ASSERT_NE(tip, nullptr);
        tip->ensurePolished();
        EXPECT_EQ(tip->font().pixelSize(), int(AppTypography::metadata().size)) << theme.highContrast;
        // QFont::Medium is weight 500, the weight of the metadata style.
        EXPECT_EQ(tip->font().weight(), QFont::Medium) << theme.highContrast;
        // Asks for the tip to go before the anchor it belongs to is destroyed at the end of this
        // turn.
        QToolTip::hideText();
    }
}

// High contrast frames a dialog with the strong border colour; the other themes draw no frame.
TEST_F(ThemeTest, OnlyHighContrastFramesDialogsInTheStrongBorderColour)
{
    use(Brand::corvanta);
    const struct {
        AppThemeData theme;
        bool frame;
    } cases[] = {{AppTheme::lightTheme(), false}, {AppTheme::darkTheme(), false},
                 {AppTheme::highContrastLightTheme(), true}, {AppTheme::highContrastDarkTheme(), true}};
    for (const auto& c : cases) {
        AppTheme::install(*qApp, c.theme);
        QDialog dialog;
        dialog.resize(200, 120);
        // The dialog is never shown; polishing and grabbing it are enough to have it drawn with
        // the theme.
        dialog.ensurePolished();
        const QImage picture = dialog.grab().toImage();
        const QColor strong = QColor::fromRgba(c.theme.roles.borderStrong);
        // The middle of each side of a dialog of 200 by 120, whose last column is 199 and last row
        // 119. Corners are left out, because corvanta's dialogs have a radius of 12 and the frame
        // need not reach them.
        for (const QPoint edge : {QPoint(0, 60), QPoint(199, 60), QPoint(100, 0), QPoint(100, 119)})
            EXPECT_EQ(picture.pixelColor(edge) == strong, c.frame)
                << c.theme.highContrast << " " << int(c.theme.brightness) << " " << picture.pixelColor(edge).name().toStdString();
        EXPECT_EQ(picture.pixelColor(100, 60), QColor::fromRgba(c.theme.roles.surface1));
    }
}

// The date picker's month header sits on the accent with its texts in the on-accent colour, and
// today is written in the accent; the high-contrast themes keep the toolkit's picker.
TEST_F(ThemeTest, TheDatePickerHeadsItsMonthInTheAccentAndMarksToday)
{
    // The grabbed pictures are also saved in the build directory, so that the look can be
    // inspected by eye. The assertions do not depend on the saved files.
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/theme");
    ASSERT_TRUE(QDir().mkpath(folder));
    use(Brand::tarvo);
    // name doubles as trace text and as part of the picture's file name. The Arabic case repeats
    // the light theme with the layout mirrored.
    const struct {
        const char* name;
        AppThemeData theme;
        const char* language;
    } cases[] = {{"light", AppTheme::lightTheme(), "en"}, {"dark", AppTheme::darkTheme(), "en"},
                 {"ar-light", AppTheme::lightTheme(), "ar"}, {"high-contrast-light", AppTheme::highContrastLightTheme(), "en"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The language is loaded before the calendar is constructed, so that it is built with that
        // language's texts.
        Localization::instance().load(QString::fromLatin1(c.language));
        AppTheme::install(*qApp, c.theme);
        DatePickerCalendar calendar;
        if (QLatin1String(c.language) == QLatin1String("ar"))
            calendar.setLayoutDirection(Qt::RightToLeft);
        // Another day of this month is selected, so today shows its ring.
        const QDate today = QDate::currentDate();
        // Moves three days back in the second half of the month and three forward in the first,
        // which never leaves the month: the 31st gives the 28th, the 15th gives the 18th. The
        // calendar therefore still shows the page that holds today.
        calendar.setSelectedDate(today.addDays(today.day() > 15 ? -3 : 3));
        calendar.resize(440, 300);
        calendar.show();
        QCoreApplication::processEvents();
        const QImage picture = calendar.grab().toImage();
        picture.save(QStringLiteral("%1/date-picker-%2.png").arg(folder, QLatin1String(c.name)));
        // The header and the grid are internal children of QCalendarWidget without accessors, so
        // both are found by the object names Qt gives them.
        auto* header = calendar.findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
        ASSERT_TRUE(header);
        // One pixel below the header's top edge, above its texts, so that only the fill is read.
        const QColor headerFill = picture.pixelColor(header->geometry().center().x(), header->geometry().top() + 1);
        EXPECT_EQ(headerFill == QColor::fromRgba(c.theme.roles.accent), !c.theme.highContrast) << headerFill.name().toStdString() << " accent " << QColor::fromRgba(c.theme.roles.accent).name().toStdString();
        const QTextCharFormat todayText = calendar.dateTextFormat(today);
        EXPECT_EQ(todayText.foreground().color() == QColor::fromRgba(c.theme.roles.accent), !c.theme.highContrast);

        // Today's cell (of this month, not a neighbour's day with the same number) has its ring
        // on its edge; once selected, it has none.
        auto* grid = calendar.findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
        ASSERT_TRUE(grid);
        // Finds today by its number, which can occur twice on a page. Row 0 is skipped, as it
        // holds the weekday names. Up to the 15th the first match is kept: a second 3 further down
        // belongs to the next month. After the 15th the last match wins: a 30 in the first week
        // belongs to the previous month.
        QModelIndex cell;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            for (int column = 0; column < grid->model()->columnCount(); ++column) {
                const QModelIndex index = grid->model()->index(row, column);
                if (index.data().toString() == QString::number(today.day()) && row > 0
                    && (!cell.isValid() || today.day() > 15))
                    cell = index;
            }
        ASSERT_TRUE(cell.isValid());
        // visualRect() is relative to the table's viewport, while the picture is of the whole
        // calendar, so the cell has to be moved by the viewport's position in it.
        const QRect box = grid->visualRect(cell).translated(grid->viewport()->mapTo(&calendar, QPoint(0, 0)));
        // On a scaled screen the grabbed image has more pixels than the widget has units, so each
        // sampled position is multiplied by this ratio.
        const qreal ratio = picture.devicePixelRatio();
        // Reads halfway down the cell, 1.5 units in from its left edge, where a ring would run and
        // the number does not reach.
        const auto edge = [&](const QImage& image) {
            return image.pixelColor(QPoint(int((box.left() + 1.5) * ratio), int(box.center().y() * ratio)));
        };
        // A thin ring is smoothed into its surroundings, so each channel may be up to 59 off the
        // pure accent.
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) < 60 && std::abs(a.green() - b.green()) < 60 && std::abs(a.blue() - b.blue()) < 60;
        };
        const QColor accent = QColor::fromRgba(c.theme.roles.accent);
        EXPECT_EQ(near(edge(picture), accent), !c.theme.highContrast) << edge(picture).name().toStdString();
        // What the calendar reports about the ring must agree with what was just found in the
        // picture.
        EXPECT_EQ(calendar.ringsDay(today), !c.theme.highContrast);
        calendar.setSelectedDate(today);
        QCoreApplication::processEvents();
        // Selecting today removes the ring in every theme, because the selection already marks the
        // cell.
        EXPECT_FALSE(calendar.ringsDay(today));
        // The selected day is filled in the buttons' shape, not as the whole square cell.
        if (!c.theme.highContrast) {
            // A second grab is needed, as the first picture was taken with another day selected.
            const QImage selected = calendar.grab().toImage();
            selected.save(QStringLiteral("%1/date-picker-%2-selected.png").arg(folder, QLatin1String(c.name)));
            const QColor fill = QColor::fromRgba(c.theme.roles.selectionBg);
            // Two points tell the shape: in the middle, 3 units below the top, the fill must be
            // there; 1 unit in from the corner it must not, as it would be if the whole cell were
            // painted.
            EXPECT_EQ(selected.pixelColor(QPoint(int(box.center().x() * ratio), int((box.top() + 3) * ratio))), fill);
            EXPECT_NE(selected.pixelColor(QPoint(int((box.left() + 1) * ratio), int((box.top() + 1) * ratio))), fill);
        }
    }
    // The language is process-wide and not part of TearDown, so it is set back to English here.
    Localization::instance().load(QStringLiteral("en"));
}

// A themed card is raised by a shadow only where the brand's cards are (corvanta), never in high
// contrast, and not inside another effect, where a second one would not draw.
TEST_F(ThemeTest, OnlyTheBrandWhoseCardsAreRaisedGivesThemedCardsAShadow)
{
    // insideEffect puts the card in a page that already has a graphics effect; shadow is the
    // expected outcome.
    const struct {
        const char* name;
        Brand brand;
        bool highContrast;
        bool insideEffect;
        bool shadow;
    } cases[] = {{"corvanta", Brand::corvanta, false, false, true},
                 {"corvanta high contrast", Brand::corvanta, true, false, false},
                 {"corvanta inside an effect", Brand::corvanta, false, true, false},
                 {"tarvo", Brand::tarvo, false, false, false},
                 {"pelkin", Brand::pelkin, false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.brand);
        AppTheme::install(*qApp, c.highContrast ? AppTheme::highContrastLightTheme() : AppTheme::lightTheme());
        QWidget page;
        if (c.insideEffect)
            page.setGraphicsEffect(new QGraphicsOpacityEffect(&page));
        // A child of the page, so the style can find the page's effect by going up through the
        // parents.
        auto* card = new QFrame(&page);
        // Marks the frame as a themed card. It has to be set before the polish below, which is
        // when the style decides about the shadow.
        card->setProperty("card", true);
        card->ensurePolished();
        // qobject_cast gives null both for no effect and for one of another class, so only a real
        // drop shadow counts.
        EXPECT_EQ(qobject_cast<QGraphicsDropShadowEffect*>(card->graphicsEffect()) != nullptr, c.shadow);
        // The shadow goes when the theme no longer raises cards.
        if (c.shadow) {
            // Covers a card that already has its shadow when the theme changes.
            AppTheme::install(*qApp, AppTheme::highContrastLightTheme());
            // Runs by hand the two steps of a restyle: the card is first released from the style
            // and then prepared again under the theme now installed, which must leave it without
            // an effect.
            card->style()->unpolish(card);
            card->style()->polish(card);
            EXPECT_EQ(card->graphicsEffect(), nullptr);
        }
    }
    use(Brand::tarvo);
    AppTheme::install(*qApp, AppTheme::lightTheme());
}

// The accent track runs from the slider's minimum to its handle: at the left in a left-to-right
// line, at the right in a right-to-left one, also after the direction turns while it is shown.
TEST_F(ThemeTest, ASlidersAccentTrackRunsFromItsMinimumInEitherReadingDirection)
{
    use(Brand::tarvo);
    const AppThemeData theme = AppTheme::lightTheme();
    AppTheme::install(*qApp, theme);
    const QColor accent = QColor::fromRgba(theme.roles.accent);
    // Allows each channel to be up to 23 off, for smoothing at the track's edges.
    const auto isAccent = [&](QColor c) {
        return std::abs(c.red() - accent.red()) < 24 && std::abs(c.green() - accent.green()) < 24
               && std::abs(c.blue() - accent.blue()) < 24;
    };
    // The direction is given twice, as set before the slider is shown and as set afterwards; the
    // middle rows turn it in between. Inversion mirrors once more, so an inverted slider in a
    // right-to-left line fills from the left again.
    const struct {
        Qt::LayoutDirection built;
        Qt::LayoutDirection shown;
        bool inverted;
        bool filledAtLeft;
    } cases[] = {{Qt::LeftToRight, Qt::LeftToRight, false, true},  {Qt::RightToLeft, Qt::RightToLeft, false, false},
                 {Qt::LeftToRight, Qt::RightToLeft, false, false}, {Qt::RightToLeft, Qt::LeftToRight, false, true},
                 {Qt::RightToLeft, Qt::RightToLeft, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "built " << c.built << ", shown " << c.shown << ", inverted " << c.inverted);
        QSlider slider(Qt::Horizontal);
        slider.setLayoutDirection(c.built);
        slider.setInvertedAppearance(c.inverted);
        slider.setRange(0, 100);
        // Half of the range puts the handle in the middle, so one side of the track is wholly
        // filled and the other wholly empty.
        slider.setValue(50);
        slider.resize(400, 24);
        slider.show();
        // Set after show(), so the slider is already polished and the sheet has to follow the new
        // direction.
        slider.setLayoutDirection(c.shown);
        QCoreApplication::processEvents();
        const QImage picture = slider.grab().toImage();
        const int y = picture.height() / 2;
        // A quarter in from each end, away from the handle in the middle.
        EXPECT_EQ(isAccent(picture.pixelColor(picture.width() / 4, y)), c.filledAtLeft);
        // At a width of 400 the samples lie at 100 and 300, with the handle near 200. Exactly one
        // of them may be in the accent.
        EXPECT_EQ(isAccent(picture.pixelColor(picture.width() * 3 / 4, y)), !c.filledAtLeft);
    }
}

// Checks the name, colour, icon and logo found for a platform name, including names that are not
// known.
TEST_F(ThemeTest, PlatformStyling)
{
    struct Case {
        QString name;
        QString display;
        QRgb color;
        QString icon;
        bool logo;
    };
    // The lookup ignores upper and lower case but not spaces: "YOUTUBE" is found, " youtube" is
    // not. An unknown name is returned as it was given, with the grey 0x757575, the icon "public"
    // and no logo. Being known does not imply a logo, as the Dailymotion and LinkedIn rows show.
    const std::vector<Case> cases{
        {"YouTube", "YouTube", 0xFFFF0000, "play_circle_fill", true},
        {"YOUTUBE", "YouTube", 0xFFFF0000, "play_circle_fill", true},
        {" youtube", " youtube", 0xFF757575, "public", false},
        {"twitter", "Twitter", 0xFF000000, "comment", true},
        {"x", "X", 0xFF000000, "comment", true},
        {"generic", "generic", 0xFF757575, "public", false},
        {"dailymotion", "Dailymotion", 0xFF0066DC, "movie", false},
        {"LinkedIn", "LinkedIn", 0xFF0077B5, "work", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlatformStyleHelper::getNameForPlatform(c.name), c.display) << c.name.toStdString();
        EXPECT_EQ(PlatformStyleHelper::getColorForPlatform(c.name), c.color) << c.name.toStdString();
        EXPECT_EQ(PlatformStyleHelper::getIconForPlatform(c.name), c.icon) << c.name.toStdString();
        EXPECT_EQ(PlatformStyleHelper::hasSvgIcon(c.name), c.logo) << c.name.toStdString();
    }
    // Both names stand for one platform and share a logo, although each keeps its own display name
    // in the table above.
    EXPECT_EQ(PlatformStyleHelper::getSvgPathForPlatform(QStringLiteral("twitter")),
              PlatformStyleHelper::getSvgPathForPlatform(QStringLiteral("x")));
    // The path is an optional, dereferenced without a test, so this list may only hold platforms
    // that have a logo. The prefix ":/" looks the file up among the resources built into the
    // program.
    for (const char* platform : {"youtube", "facebook", "instagram", "tiktok", "x", "reddit", "pinterest"})
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/") + *PlatformStyleHelper::getSvgPathForPlatform(QString::fromLatin1(platform))))
            << platform;
    // Pinterest's red is just above the tint threshold, TikTok's black far below it.
    EXPECT_GT(AppColors::relativeLuminance(0xFFE60023), 0.15);
    // By the WCAG formula black has a luminance of 0, while 0xE60023 comes to about 0.17, so the
    // two fall on different sides of 0.15.
    EXPECT_LT(AppColors::relativeLuminance(0xFF000000), 0.15);
}

} // namespace
