// Every text drawn on a filled control reads against its fill (4.5:1) in each brand's four
// themes, and the colour that decides it comes from the fill, not from a hand-picked constant.
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"

#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <sstream>

using namespace tarvo;

namespace {

class FilledControlContrast : public ::testing::Test {
protected:
    void TearDown() override
    {
        setThemeBrandOverride(std::nullopt);
        AppTheme::resetInstalled();
    }
};

QRgb over(QRgb top, QRgb bottom) { return AppColors::blend(top, bottom); }

// A control kind: its text and the fill under the text, as the theme draws them.
struct ControlKind {
    const char* name;
    std::function<std::pair<QRgb, QRgb>(const AppThemeData&)> textAndFill;
};

const std::vector<ControlKind>& controlKinds()
{
    static const std::vector<ControlKind> kinds{
        {"primary button", [](const AppThemeData& t) { return std::pair{t.roles.onActionBg, t.roles.actionBg}; }},
        {"primary button hovered",
         [](const AppThemeData& t) {
             // The hover lightens the fill by the text colour: the text must still read on it.
             EXPECT_EQ(t.filledHoverFill(), over(AppColors::withOpacity(t.roles.onActionBg, 0.08), t.roles.actionBg));
             return std::pair{t.onFilledHover(), t.filledHoverFill()};
         }},
        {"selected tab or chip", [](const AppThemeData& t) { return std::pair{t.roles.onAccent, t.roles.accent}; }},
        {"selected row or menu item", [](const AppThemeData& t) { return std::pair{t.roles.onSelectionBg, t.roles.selectionBg}; }},
        {"call to action", [](const AppThemeData& t) { return std::pair{t.roles.onCtaBg, t.roles.ctaBg}; }},
        {"destructive button", [](const AppThemeData& t) { return std::pair{t.scheme.onError, t.scheme.error}; }},
        {"error container", [](const AppThemeData& t) { return std::pair{t.scheme.onErrorContainer, t.scheme.errorContainer}; }},
        {"scheme primary", [](const AppThemeData& t) { return std::pair{t.scheme.onPrimary, t.scheme.primary}; }},
        {"scheme primary container",
         [](const AppThemeData& t) { return std::pair{t.scheme.onPrimaryContainer, t.scheme.primaryContainer}; }},
        {"scheme secondary", [](const AppThemeData& t) { return std::pair{t.scheme.onSecondary, t.scheme.secondary}; }},
        {"scheme tertiary", [](const AppThemeData& t) { return std::pair{t.scheme.onTertiary, t.scheme.tertiary}; }},
        {"elevated button", [](const AppThemeData& t) { return std::pair{t.roles.accent, t.roles.surface1}; }},
        {"tooltip", [](const AppThemeData& t) { return std::pair{t.tooltipText, t.tooltipBackground}; }},
        {"badge", [](const AppThemeData& t) { return std::pair{t.badgeText, t.badgeBackground}; }},
    };
    return kinds;
}

TEST_F(FilledControlContrast, EveryTextOnAFilledControlReadsInEveryBrandAndTheme)
{
    struct Theme {
        const char* name;
        AppThemeData (*make)();
    };
    const Theme themes[] = {{"light", &AppTheme::lightTheme},
                            {"dark", &AppTheme::darkTheme},
                            {"high-contrast light", &AppTheme::highContrastLightTheme},
                            {"high-contrast dark", &AppTheme::highContrastDarkTheme}};
    for (Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        setThemeBrandOverride(brand);
        for (const Theme& theme : themes) {
            const AppThemeData t = theme.make();
            for (const ControlKind& kind : controlKinds()) {
                const auto [text, fill] = kind.textAndFill(t);
                const double ratio = AppColors::contrastRatio(text, fill);
                std::ostringstream at;
                at << brandName(brand).toStdString() << ' ' << theme.name << ' ' << kind.name << ": " << std::hex
                   << text << " on " << fill << std::dec << std::setprecision(3) << " = " << ratio;
                EXPECT_GE(ratio, AppColors::kReadableContrast) << at.str();
            }
        }
    }
}

// The chooser keeps a colour that reads, replaces one that does not with the one of white and
// near-black that does, and reaches the ratio on the mid tones where both come close.
TEST_F(FilledControlContrast, TheOnColourIsChosenByTheFillsLuminance)
{
    struct Case {
        QRgb fill, preferred, expected;
    };
    const Case cases[] = {
        {0xFF8D021F, 0xFFFFFFFF, 0xFFFFFFFF}, // dark brand red keeps white
        {0xFFF08EA0, 0xFFFFFFFF, 0xFF07111F}, // light pink turns white to near-black
        {0xFFF08EA0, 0xFF3F0010, 0xFF3F0010}, // a dark tone that reads is kept
        {0xFFFF8A8C, 0xFFFFFFFF, 0xFF07111F}, // the dark theme's error fill
        {0xFF0055B9, 0xFF07111F, 0xFFFFFFFF}, // a dark blue turns near-black to white
        {0xFFFFFFFF, 0xFFF7F4F5, 0xFF07111F},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppColors::onFill(c.fill, c.preferred), c.expected) << std::hex << c.fill << " " << c.preferred;
    // Every grey from black to white gets a text that reaches the ratio.
    for (int v = 0; v <= 255; ++v) {
        const QRgb grey = qRgb(v, v, v);
        EXPECT_GE(AppColors::contrastRatio(AppColors::onFill(grey, grey), grey), AppColors::kReadableContrast) << v;
    }
}

} // namespace
