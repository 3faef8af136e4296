#include "core/theme/color_scheme.h"

#include "core/theme/app_colors.h"
#include "core/theme/hct.h"

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// Per-brand entries of the light scheme; the rest is equal in every brand.
struct LightBrandRoles {
    QRgb primary, primaryContainer, onPrimaryContainer, secondaryContainer, onSecondaryContainer, surface, onSurface,
        surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest, onSurfaceVariant,
        outline, outlineVariant, inverseSurface, onInverseSurface, inversePrimary, surfaceTint;
};

struct DarkBrandRoles {
    QRgb primary, onPrimary, primaryContainer, onPrimaryContainer, surface, onSurface, surfaceContainerLowest,
        surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest, onSurfaceVariant,
        outline, outlineVariant, inverseSurface, onInverseSurface, inversePrimary, surfaceTint;
};

// Every on-colour is checked against its fill: a brand colour light enough to fail white text
// gets dark text instead, in whichever scheme it stands.
AppColorScheme readable(AppColorScheme s)
{
    for (auto [fill, on] : {std::pair{&AppColorScheme::primary, &AppColorScheme::onPrimary},
                            {&AppColorScheme::primaryContainer, &AppColorScheme::onPrimaryContainer},
                            {&AppColorScheme::secondary, &AppColorScheme::onSecondary},
                            {&AppColorScheme::secondaryContainer, &AppColorScheme::onSecondaryContainer},
                            {&AppColorScheme::tertiary, &AppColorScheme::onTertiary},
                            {&AppColorScheme::tertiaryContainer, &AppColorScheme::onTertiaryContainer},
                            {&AppColorScheme::error, &AppColorScheme::onError},
                            {&AppColorScheme::errorContainer, &AppColorScheme::onErrorContainer},
                            {&AppColorScheme::inverseSurface, &AppColorScheme::onInverseSurface}})
        s.*on = AppColors::onFill(s.*fill, s.*on);
    return s;
}

AppColorScheme makeLight(const LightBrandRoles& r)
{
    return readable(AppColorScheme{Brightness::light,
                          r.primary, 0xFFFFFFFF, r.primaryContainer, r.onPrimaryContainer,
                          0xFF546E7A, 0xFFFFFFFF, r.secondaryContainer, r.onSecondaryContainer,
                          0xFF7C3AED, 0xFFFFFFFF, 0xFFEDE9FE, 0xFF4C1D95,
                          0xFFB91C1C, 0xFFFFFFFF, 0xFFFEE2E2, 0xFF7F1D1D,
                          r.surface, r.onSurface,
                          0xFFFFFFFF, r.surfaceContainerLow, r.surfaceContainer, r.surfaceContainerHigh,
                          r.surfaceContainerHighest,
                          r.onSurfaceVariant, r.outline, r.outlineVariant,
                          r.inverseSurface, r.onInverseSurface, r.inversePrimary, r.surfaceTint,
                          0xFF000000, 0xFF000000});
}

AppColorScheme makeDark(const DarkBrandRoles& r)
{
    return readable(AppColorScheme{Brightness::dark,
                          r.primary, r.onPrimary, r.primaryContainer, r.onPrimaryContainer,
                          0xFF90A4AE, 0xFF1E2D35, 0xFF37474F, 0xFFCFD8DC,
                          0xFFA78BFA, 0xFF4C1D95, 0xFF5B21B6, 0xFFEDE9FE,
                          0xFFFF8A8C, 0xFFFFFFFF, 0xFF991B1B, 0xFFFEE2E2,
                          r.surface, r.onSurface,
                          r.surfaceContainerLowest, r.surfaceContainerLow, r.surfaceContainer, r.surfaceContainerHigh,
                          r.surfaceContainerHighest,
                          r.onSurfaceVariant, r.outline, r.outlineVariant,
                          r.inverseSurface, r.onInverseSurface, r.inversePrimary, r.surfaceTint,
                          0xFF000000, 0xFF000000});
}

const AppColorScheme kTarvoLight = makeLight({0xFF8D021F, 0xFFFCDDE3, 0xFF3B0010, 0xFFE0E7EC, 0xFF1E2D35, 0xFFF7F8FA,
                                              0xFF1B1C1F, 0xFFF2F4F6, 0xFFECEFF2, 0xFFE5E9ED, 0xFFDDE3E8, 0xFF4B5159,
                                              0xFFAEB7C2, 0xFFD8DEE5, 0xFF202127, 0xFFF7F4F5, 0xFFF48B9B, 0xFF8D021F});
const AppColorScheme kCorvantaLight = makeLight({0xFF0066CC, 0xFFD6E8FF, 0xFF001D3A, 0xFF00BDFD, 0xFF001D3A, 0xFFF5F6F8,
                                                 0xFF181C1E, 0xFFF1F4F7, 0xFFEBEEF1, 0xFFE5E8EB, 0xFFE0E3E6, 0xFF2F3640,
                                                 0xFF8E97A1, 0xFFC1C6D5, 0xFF282A2E, 0xFFF2F4F7, 0xFF8DD6FF, 0xFF0066CC});
const AppColorScheme kNorpeqxLight = makeLight({0xFF0055B9, 0xFFDBEAFE, 0xFF002438, 0xFFE0E7EC, 0xFF1E2D35, 0xFFF6F6F6,
                                                0xFF002438, 0xFFF2F4F6, 0xFFECEFF2, 0xFFE5E9ED, 0xFFDDE3E8, 0xFF385261,
                                                0xFFAEB7C2, 0xFFD8DEE5, 0xFF202127, 0xFFF7F4F5, 0xFF8FC5FF, 0xFF0055B9});
const AppColorScheme kPelkinLight = makeLight({0xFF0055B9, 0xFFDBEAFE, 0xFF002438, 0xFFE0E7EC, 0xFF1E2D35, 0xFFF6F6F6,
                                               0xFF08111F, 0xFFF2F4F6, 0xFFECEFF2, 0xFFE5E9ED, 0xFFDDE3E8, 0xFF385261,
                                               0xFFAEB7C2, 0xFFD8DEE5, 0xFF202127, 0xFFF7F4F5, 0xFF8FC5FF, 0xFF0055B9});

const AppColorScheme kTarvoDark = makeDark({0xFFF08EA0, 0xFF3F0010, 0xFF7A071F, 0xFFFFD9DF, 0xFF111216, 0xFFF7F4F5,
                                            0xFF07080A, 0xFF18191E, 0xFF202127, 0xFF292A31, 0xFF33333D, 0xFFC0BBC0,
                                            0xFF6B626D, 0xFF464650, 0xFFF7F4F5, 0xFF111216, 0xFF8D021F, 0xFFF08EA0});
const AppColorScheme kCorvantaDark = makeDark({0xFF8DD6FF, 0xFF003549, 0xFF004A99, 0xFFD6E8FF, 0xFF141618, 0xFFF2F4F7,
                                               0xFF0D0E10, 0xFF1E2023, 0xFF282A2E, 0xFF32353A, 0xFF3D4045, 0xFFBCC8D1,
                                               0xFF5A6169, 0xFF3D4850, 0xFFF2F4F7, 0xFF141618, 0xFF0066CC, 0xFF8DD6FF});
const AppColorScheme kNorpeqxDark = makeDark({0xFF4EA1FF, 0xFF002438, 0xFF173A62, 0xFFCCE8FE, 0xFF141414, 0xFFEBEBEB,
                                              0xFF0F0F10, 0xFF151516, 0xFF1B1B1C, 0xFF222224, 0xFF2A2A2C, 0xFFB8B8BA,
                                              0xFF4A4A4C, 0xFF3A3A3C, 0xFFEBEBEB, 0xFF141414, 0xFF0055B9, 0xFF4EA1FF});
const AppColorScheme kPelkinDark = makeDark({0xFF4EA1FF, 0xFF002438, 0xFF173A62, 0xFFCCE8FE, 0xFF141414, 0xFFF4F6F8,
                                             0xFF0F0F10, 0xFF151516, 0xFF1B1B1C, 0xFF222224, 0xFF2A2A2C, 0xFFB8B8BA,
                                             0xFF4A4A4C, 0xFF3A3A3C, 0xFFEBEBEB, 0xFF141414, 0xFF0055B9, 0xFF4EA1FF});

// The high-contrast schemes are generated, not picked: tonal palettes from a seed, and each role's
// tone chosen so that every text and on-colour reaches the enhanced contrast of the accessibility
// guidelines (7:1) on what it stands on, the strong outline 4.5:1 and the quiet one 3:1 (the
// guidelines' level for what is not text) against the deepest surface they are drawn on.
constexpr double kTextContrast = 7.0;
constexpr double kStrongOutlineContrast = 4.5;
constexpr double kOutlineContrast = 3.0;
// A filled accent sits one step of tone beyond its container, so that the two tell apart.
constexpr double kFillStep = 10.0;
// The error family keeps the hue and chroma of the light scheme's error red.
constexpr QRgb kErrorKey = 0xFFB91C1C;

// A role's colour: a palette and the tone taken from it. Rounding to 8-bit sRGB moves luminance
// a little, so a role that must reach a ratio is checked on its final colour and moved on in
// small steps until it does.
struct ToneRole {
    TonalPalette palette;
    double tone;

    QRgb argb() const { return palette.tone(tone); }

    QRgb reaching(QRgb against, double ratio)
    {
        const double away = tone < Hct::fromArgb(against).tone ? -0.25 : 0.25;
        QRgb c = argb();
        while (AppColors::contrastRatio(c, against) < ratio && tone > 0.0 && tone < 100.0) {
            tone = std::clamp(tone + away, 0.0, 100.0);
            c = argb();
        }
        return c;
    }
};

struct AccentFamily {
    QRgb fill, onFill, container, onContainer;
};

AppColorScheme generatedHighContrast(Brightness brightness, QRgb seed)
{
    using namespace tone_contrast;
    const bool dark = brightness == Brightness::dark;
    const Hct key = Hct::fromArgb(seed);
    // True to the seed: the primary palette keeps the seed's own chroma, however vivid.
    const TonalPalette primary = TonalPalette::of(key);
    const TonalPalette secondary{key.hue, key.chroma / 3.0};
    // The seed's complement, so that the third family never reads as a second primary.
    const TonalPalette tertiary{std::fmod(key.hue + 180.0, 360.0), key.chroma / 2.0};
    const TonalPalette error = TonalPalette::of(Hct::fromArgb(kErrorKey));
    const TonalPalette neutral{key.hue, std::min(key.chroma / 12.0, 4.0)};
    const TonalPalette neutralVariant{key.hue, std::min(key.chroma / 6.0, 8.0)};

    // Surfaces, from the background out to the most raised container (its order is the meaning).
    const double surfaceTone = dark ? 6 : 98, lowestTone = dark ? 4 : 100, lowTone = dark ? 10 : 96,
                 containerTone = dark ? 12 : 94, highTone = dark ? 17 : 92, highestTone = dark ? 22 : 90;
    const QRgb surface = neutral.tone(surfaceTone);
    const QRgb deepest = neutral.tone(highestTone);
    // Text and on-colours go to the far end of the tone range.
    const double inkTone = dark ? 100.0 : 0.0;
    const double onFillTone = dark ? 0.0 : 100.0;
    auto toward = [dark](double from, double ratio) {
        return dark ? lighterReaching(from, ratio).value_or(100.0) : darkerReaching(from, ratio).value_or(0.0);
    };

    // A family's container keeps the tone of its key colour where that still carries its
    // on-colour at 7:1, and goes no further from it than it must; the fill lies a step beyond it
    // and also reads as text on every surface.
    auto family = [&](const TonalPalette& p, double keyTone) {
        const double carrying = dark ? lighterReaching(onFillTone, kTextContrast).value_or(100.0)
                                     : darkerReaching(onFillTone, kTextContrast).value_or(0.0);
        const double containerAt = dark ? std::max(keyTone, carrying) : std::min(keyTone, carrying);
        const double asText = toward(highestTone, kTextContrast);
        const double fillAt = dark ? std::max(containerAt + kFillStep, asText) : std::min(containerAt - kFillStep, asText);
        const QRgb on = neutral.tone(onFillTone);
        ToneRole container{p, containerAt};
        ToneRole fill{p, std::clamp(fillAt, 0.0, 100.0)};
        AccentFamily f;
        f.container = container.reaching(on, kTextContrast);
        fill.reaching(on, kTextContrast);
        f.fill = fill.reaching(deepest, kTextContrast);
        f.onFill = on;
        f.onContainer = on;
        return f;
    };
    const AccentFamily primaryFamily = family(primary, key.tone);
    const AccentFamily secondaryFamily = family(secondary, key.tone);
    const AccentFamily tertiaryFamily = family(tertiary, key.tone);
    const AccentFamily errorFamily = family(error, Hct::fromArgb(kErrorKey).tone);

    ToneRole inkVariant{neutralVariant, toward(highestTone, kTextContrast)};
    ToneRole outline{neutralVariant, toward(highestTone, kStrongOutlineContrast)};
    ToneRole outlineVariant{neutralVariant, toward(highestTone, kOutlineContrast)};
    const QRgb onInverse = neutral.tone(onFillTone);
    ToneRole inverse{neutral, dark ? 90.0 : 20.0};
    const QRgb inverseSurface = inverse.reaching(onInverse, kTextContrast);
    const double inverseAt = Hct::fromArgb(inverseSurface).tone;
    ToneRole inversePrimary{primary, dark ? darkerReaching(inverseAt, kTextContrast).value_or(0.0)
                                          : lighterReaching(inverseAt, kTextContrast).value_or(100.0)};

    AppColorScheme s{};
    s.brightness = brightness;
    s.primary = primaryFamily.fill;
    s.onPrimary = primaryFamily.onFill;
    s.primaryContainer = primaryFamily.container;
    s.onPrimaryContainer = primaryFamily.onContainer;
    s.secondary = secondaryFamily.fill;
    s.onSecondary = secondaryFamily.onFill;
    s.secondaryContainer = secondaryFamily.container;
    s.onSecondaryContainer = secondaryFamily.onContainer;
    s.tertiary = tertiaryFamily.fill;
    s.onTertiary = tertiaryFamily.onFill;
    s.tertiaryContainer = tertiaryFamily.container;
    s.onTertiaryContainer = tertiaryFamily.onContainer;
    s.error = errorFamily.fill;
    s.onError = errorFamily.onFill;
    s.errorContainer = errorFamily.container;
    s.onErrorContainer = errorFamily.onContainer;
    s.surface = surface;
    s.onSurface = neutral.tone(inkTone);
    s.surfaceContainerLowest = neutral.tone(lowestTone);
    s.surfaceContainerLow = neutral.tone(lowTone);
    s.surfaceContainer = neutral.tone(containerTone);
    s.surfaceContainerHigh = neutral.tone(highTone);
    s.surfaceContainerHighest = deepest;
    s.onSurfaceVariant = inkVariant.reaching(deepest, kTextContrast);
    s.outline = outline.reaching(deepest, kStrongOutlineContrast);
    s.outlineVariant = outlineVariant.reaching(deepest, kOutlineContrast);
    s.inverseSurface = inverseSurface;
    s.onInverseSurface = onInverse;
    s.inversePrimary = inversePrimary.reaching(inverseSurface, kTextContrast);
    s.surfaceTint = s.primary;
    s.shadow = 0xFF000000;
    s.scrim = 0xFF000000;
    return s;
}

} // namespace

const AppColorScheme& AppColorScheme::light(Brand brand)
{
    switch (brand) {
    case Brand::tarvo: return kTarvoLight;
    case Brand::corvanta: return kCorvantaLight;
    case Brand::norpeqx: return kNorpeqxLight;
    default: return kPelkinLight;
    }
}

const AppColorScheme& AppColorScheme::dark(Brand brand)
{
    switch (brand) {
    case Brand::tarvo: return kTarvoDark;
    case Brand::corvanta: return kCorvantaDark;
    case Brand::norpeqx: return kNorpeqxDark;
    default: return kPelkinDark;
    }
}

const AppColorScheme& AppColorScheme::highContrast(Brightness brightness)
{
    static const AppColorScheme light = generatedHighContrast(Brightness::light, kHighContrastLightSeed);
    static const AppColorScheme dark = generatedHighContrast(Brightness::dark, kHighContrastDarkSeed);
    return brightness == Brightness::light ? light : dark;
}

} // namespace tarvo
