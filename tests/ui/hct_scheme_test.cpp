// The hue, chroma and tone colour space and the high-contrast schemes generated in it: sRGB comes
// back from it unchanged, out-of-gamut requests give way in chroma only, and the generated schemes
// take the tones the largest contrast level asks, hold every on-colour at 7:1 and keep their
// surfaces in order.
#include "core/theme/app_colors.h"
#include "core/theme/hct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tarvo;

namespace {

std::string hex(QRgb c)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", unsigned(c));
    return text;
}

double hueDistance(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

TEST(HctColour, SrgbComesBackFromHueChromaAndTone)
{
    const std::vector<QRgb> colours{0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xFF101010, 0xFFF0F0F0, 0xFFFF0000,
                                    0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFF1D4ED8,
                                    0xFF93C5FD, 0xFF8D021F, 0xFFD73555, 0xFF03BEFE, 0xFFB91C1C, 0xFF4C1D95,
                                    0xFF166534, 0xFFFCD34D, 0xFF07111F, 0xFF0A0B0C, 0xFF7F7F00, 0xFF336699};
    for (QRgb c : colours) {
        const Hct hct = Hct::fromArgb(c);
        const QRgb back = hct.toArgb();
        const int apart = std::max({std::abs(qRed(back) - qRed(c)), std::abs(qGreen(back) - qGreen(c)),
                                    std::abs(qBlue(back) - qBlue(c))});
        EXPECT_LE(apart, 1)
                << hex(c) << " came back as " << hex(back) << " (hue " << hct.hue << ", chroma " << hct.chroma << ")";
        EXPECT_NEAR(tone_contrast::luminanceOf(hct.tone), AppColors::relativeLuminance(c) * 100.0, 0.05) << hex(c);
    }
}

// Asked for more chroma than sRGB holds, a colour keeps its hue and tone and stands at the edge of
// the gamut (a channel at its end).
TEST(HctColour, ChromaBeyondSrgbGivesWayAloneAndStopsAtTheEdge)
{
    for (double hue : {20.0, 90.0, 140.0, 200.0, 265.0, 320.0}) {
        for (double tone : {20.0, 40.0, 60.0, 85.0}) {
            const QRgb c = Hct{hue, 150.0, tone}.toArgb();
            const Hct got = Hct::fromArgb(c);
            const std::string at = "hue " + std::to_string(hue) + " tone " + std::to_string(tone) + ": " + hex(c);
            EXPECT_LT(got.chroma, 150.0) << at;
            EXPECT_LT(hueDistance(got.hue, hue), 2.0) << at << " hue " << got.hue;
            EXPECT_NEAR(got.tone, tone, 0.5) << at;
            const bool atEdge = std::min({qRed(c), qGreen(c), qBlue(c)}) <= 1 || std::max({qRed(c), qGreen(c), qBlue(c)}) >= 254;
            EXPECT_TRUE(atEdge) << at;
        }
    }
}

// Tones reached for a ratio reach it, and no nearer tone would.
TEST(HctColour, TheToneReachingARatioIsTheNearestThatDoes)
{
    struct Case {
        double from, ratio;
        bool lighter;
        bool reachable;
    };
    const std::vector<Case> cases{{0, 7, true, true},     {100, 7, false, true}, {90, 7, false, true},
                                  {22, 7, true, true},    {50, 4.5, true, false}, {40, 4.5, true, true}, {50, 4.5, false, true},
                                  {50, 7, true, false},   {50, 7, false, false}, {20, 3, true, true}};
    for (const Case& c : cases) {
        const auto tone = c.lighter ? tone_contrast::lighterReaching(c.from, c.ratio)
                                    : tone_contrast::darkerReaching(c.from, c.ratio);
        ASSERT_EQ(tone.has_value(), c.reachable) << c.from << " " << c.ratio << " " << c.lighter;
        if (!tone)
            continue;
        EXPECT_NEAR(tone_contrast::ratio(*tone, c.from), c.ratio, 1e-6) << c.from;
        const double nearer = *tone + (c.lighter ? -0.5 : 0.5);
        EXPECT_LT(tone_contrast::ratio(nearer, c.from), c.ratio) << c.from;
    }
}

struct Pair {
    const char* what;
    QRgb AppColorScheme::*on;
    QRgb AppColorScheme::*fill;
};

TEST(HighContrastScheme, EveryOnColourReachesSevenToOne)
{
    using S = AppColorScheme;
    const std::vector<Pair> pairs{
        {"onPrimary", &S::onPrimary, &S::primary},
        {"onPrimaryContainer", &S::onPrimaryContainer, &S::primaryContainer},
        {"onSecondary", &S::onSecondary, &S::secondary},
        {"onSecondaryContainer", &S::onSecondaryContainer, &S::secondaryContainer},
        {"onTertiary", &S::onTertiary, &S::tertiary},
        {"onTertiaryContainer", &S::onTertiaryContainer, &S::tertiaryContainer},
        {"onError", &S::onError, &S::error},
        {"onErrorContainer", &S::onErrorContainer, &S::errorContainer},
        {"onInverseSurface", &S::onInverseSurface, &S::inverseSurface},
        {"inversePrimary", &S::inversePrimary, &S::inverseSurface}};
    const std::vector<std::pair<const char*, QRgb S::*>> surfaces{
        {"surface", &S::surface},
        {"surfaceContainerLowest", &S::surfaceContainerLowest},
        {"surfaceContainerLow", &S::surfaceContainerLow},
        {"surfaceContainer", &S::surfaceContainer},
        {"surfaceContainerHigh", &S::surfaceContainerHigh},
        {"surfaceContainerHighest", &S::surfaceContainerHighest}};
    // Text and the accent (links, focus, the selected tab) stand on every surface.
    const std::vector<std::pair<const char*, QRgb S::*>> onSurfaces{
        {"onSurface", &S::onSurface}, {"onSurfaceVariant", &S::onSurfaceVariant}, {"primary", &S::primary},
        {"error", &S::error}};
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const S& s = S::highContrast(b);
        const std::string scheme = b == Brightness::light ? "light " : "dark ";
        for (const Pair& p : pairs)
            EXPECT_GE(AppColors::contrastRatio(s.*p.on, s.*p.fill), 7.0)
                << scheme << p.what << " " << hex(s.*p.on) << " on " << hex(s.*p.fill);
        for (const auto& [textName, text] : onSurfaces)
            for (const auto& [surfaceName, surface] : surfaces)
                EXPECT_GE(AppColors::contrastRatio(s.*text, s.*surface), 7.0)
                    << scheme << textName << " " << hex(s.*text) << " on " << surfaceName << " " << hex(s.*surface);
        for (const auto& [surfaceName, surface] : surfaces) {
            EXPECT_GE(AppColors::contrastRatio(s.outline, s.*surface), 4.5) << scheme << "outline on " << surfaceName;
            EXPECT_GE(AppColors::contrastRatio(s.outlineVariant, s.*surface), 3.0) << scheme << "outlineVariant on " << surfaceName;
        }
    }
}

// Raised containers step away from the lowest one in tone: lighter to darker in the light scheme,
// darker to lighter in the dark one; each filled accent lies beyond its container.
TEST(HighContrastScheme, SurfacesAndContainersKeepTheirToneOrder)
{
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const AppColorScheme& s = AppColorScheme::highContrast(b);
        const double sign = b == Brightness::light ? 1.0 : -1.0;
        const std::vector<QRgb> raised{s.surfaceContainerLowest, s.surfaceContainerLow, s.surfaceContainer,
                                       s.surfaceContainerHigh, s.surfaceContainerHighest};
        for (size_t i = 1; i < raised.size(); ++i)
            EXPECT_GT(sign * (Hct::fromArgb(raised[i - 1]).tone - Hct::fromArgb(raised[i]).tone), 1.0)
                << (b == Brightness::light ? "light " : "dark ") << i << ": " << hex(raised[i - 1]) << " then " << hex(raised[i]);
        EXPECT_GT(sign * (Hct::fromArgb(s.surfaceContainerLowest).tone - Hct::fromArgb(s.surface).tone), 1.0);
        EXPECT_GT(sign * (Hct::fromArgb(s.surface).tone - Hct::fromArgb(s.surfaceContainerLow).tone), 1.0);
        for (auto [fill, container] : {std::pair{s.primary, s.primaryContainer}, {s.secondary, s.secondaryContainer},
                                       {s.tertiary, s.tertiaryContainer}, {s.error, s.errorContainer}})
            EXPECT_GT(sign * (Hct::fromArgb(container).tone - Hct::fromArgb(fill).tone), 5.0) << hex(fill) << " " << hex(container);
        // The strong outline is stronger than the quiet one.
        EXPECT_GT(sign * (Hct::fromArgb(s.outlineVariant).tone - Hct::fromArgb(s.outline).tone), 5.0);
    }
}

// At the largest contrast level every role lands on the tone its contrast asks: the surfaces on
// their high-contrast tones, text and outlines on the nearest tone reaching 21, 11, 7 and 4.5 to 1
// on the dimmest surface (light) or the brightest (dark), and each accent on the tone reaching 7:1
// there, 10 or more beyond its container.
TEST(HighContrastScheme, EachRoleTakesTheToneItsContrastAsksAtTheLargestLevel)
{
    using S = AppColorScheme;
    struct Expected {
        const char* role;
        QRgb S::*member;
        double light, dark;
    };
    const std::vector<Expected> table{
        {"surface", &S::surface, 98, 6},
        {"surfaceContainerLowest", &S::surfaceContainerLowest, 100, 0},
        {"surfaceContainerLow", &S::surfaceContainerLow, 95, 12},
        {"surfaceContainer", &S::surfaceContainer, 90, 20},
        {"surfaceContainerHigh", &S::surfaceContainerHigh, 85, 25},
        {"surfaceContainerHighest", &S::surfaceContainerHighest, 80, 30},
        {"onSurface", &S::onSurface, 0, 100},
        {"onSurfaceVariant", &S::onSurfaceVariant, 0, 100},
        {"outline", &S::outline, 18.0, 94.7},
        {"outlineVariant", &S::outlineVariant, 31.0, 78.6},
        {"primary", &S::primary, 18.0, 94.7},
        {"primaryContainer", &S::primaryContainer, 31.0, 78.6},
        {"onPrimary", &S::onPrimary, 100, 0},
        {"onPrimaryContainer", &S::onPrimaryContainer, 100, 0},
        {"secondary", &S::secondary, 18.0, 94.7},
        {"onSecondaryContainer", &S::onSecondaryContainer, 100, 0},
        {"tertiary", &S::tertiary, 18.0, 94.7},
        {"error", &S::error, 18.0, 94.7},
        {"errorContainer", &S::errorContainer, 31.0, 78.6},
        {"onError", &S::onError, 100, 0},
        {"onErrorContainer", &S::onErrorContainer, 100, 0},
        {"inverseSurface", &S::inverseSurface, 20, 90},
        {"onInverseSurface", &S::onInverseSurface, 100, 0},
        {"inversePrimary", &S::inversePrimary, 80, 30.5},
    };
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const S& s = S::highContrast(b);
        for (const Expected& e : table) {
            const double wanted = b == Brightness::light ? e.light : e.dark;
            EXPECT_NEAR(Hct::fromArgb(s.*e.member).tone, wanted, 0.6)
                << (b == Brightness::light ? "light " : "dark ") << e.role << " " << hex(s.*e.member);
        }
    }
}

// The palettes keep the seed's hue: the primary family its chroma, the neutrals an eighth of it
// (the variant neutrals four more), the error family the fixed red of hue 25.
TEST(HighContrastScheme, ThePalettesComeFromTheSeed)
{
    for (auto [b, seed] : {std::pair{Brightness::light, AppColorScheme::kHighContrastLightSeed},
                           {Brightness::dark, AppColorScheme::kHighContrastDarkSeed}}) {
        const AppColorScheme& s = AppColorScheme::highContrast(b);
        const Hct key = Hct::fromArgb(seed);
        const Hct container = Hct::fromArgb(s.primaryContainer);
        EXPECT_LT(hueDistance(container.hue, key.hue), 3.0) << hex(s.primaryContainer);
        // As far as sRGB holds the seed's chroma at the container's tone.
        EXPECT_GT(container.chroma, 0.9 * key.chroma) << hex(s.primaryContainer) << " " << container.chroma;
        const Hct neutral = Hct::fromArgb(s.surfaceContainerHighest);
        EXPECT_LT(hueDistance(neutral.hue, key.hue), 8.0) << hex(s.surfaceContainerHighest);
        EXPECT_NEAR(neutral.chroma, key.chroma / 8.0, 1.0) << hex(s.surfaceContainerHighest);
        const Hct error = Hct::fromArgb(s.errorContainer);
        EXPECT_LT(hueDistance(error.hue, 25.0), 4.0) << hex(s.errorContainer);
    }
}

} // namespace
