#include "core/theme/color_scheme.h"

#include "core/theme/app_colors.h"
#include "core/theme/hct.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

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

// The high-contrast schemes are generated, not picked: the dynamic-colour rules of the design
// system's third generation, in the variant true to the seed ("fidelity") and at the largest
// contrast level (1.0). Six tonal palettes come from the seed; every role takes a tone of one of
// them, and a role drawn on another is moved to the nearest tone that reaches the contrast its
// curve asks at that level. A filled accent and its container also keep a step of tone apart.
constexpr double kContrastLevel = 1.0;

// The contrast a role asks against its background at each level: reduced (-1), normal (0),
// medium (0.5) and high (1), straight lines between them.
struct ContrastCurve {
    double reduced, normal, medium, high;

    double at(double level) const
    {
        if (level <= -1.0)
            return reduced;
        if (level < 0.0)
            return std::lerp(reduced, normal, level + 1.0);
        if (level < 0.5)
            return std::lerp(normal, medium, level / 0.5);
        if (level < 1.0)
            return std::lerp(medium, high, (level - 0.5) / 0.5);
        return high;
    }
};

// What each curve is used for: text on what it stands on, an accent on the surfaces, a container on
// the surfaces, and the outlines.
constexpr ContrastCurve kTextCurve{4.5, 7, 11, 21};
constexpr ContrastCurve kQuietTextCurve{3, 4.5, 7, 11};
constexpr ContrastCurve kAccentCurve{3, 4.5, 7, 7};
constexpr ContrastCurve kContainerCurve{1, 1, 3, 4.5};
constexpr ContrastCurve kOutlineCurve{1.5, 3, 4.5, 7};
constexpr ContrastCurve kQuietOutlineCurve{1, 1, 3, 4.5};

// A colour drawn on a tone reads better light when that tone, rounded, is below 60.
bool prefersLightForeground(double tone)
{
    return std::round(tone) < 60.0;
}

// The tones reaching a ratio, 0.4 further still so that the 8-bit colour keeps it; none past the
// end of the range.
std::optional<double> lighterWithMargin(double tone, double ratio)
{
    const std::optional<double> reached = tone_contrast::lighterReaching(tone, ratio);
    if (!reached || *reached + 0.4 > 100.0)
        return std::nullopt;
    return *reached + 0.4;
}

std::optional<double> darkerWithMargin(double tone, double ratio)
{
    const std::optional<double> reached = tone_contrast::darkerReaching(tone, ratio);
    if (!reached || *reached - 0.4 < 0.0)
        return std::nullopt;
    return *reached - 0.4;
}

// The tone of a colour drawn on `background` that reaches `ratio`: on the side the background
// prefers, else on the other side when only that one reaches it; where neither does, white or
// black, whichever comes nearer.
double foregroundTone(double background, double ratio)
{
    const double lighter = lighterWithMargin(background, ratio).value_or(100.0);
    const double darker = darkerWithMargin(background, ratio).value_or(0.0);
    const double lighterRatio = tone_contrast::ratio(lighter, background);
    const double darkerRatio = tone_contrast::ratio(darker, background);
    if (prefersLightForeground(background)) {
        const bool bothShortAndAlike = std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || bothShortAndAlike ? lighter : darker;
    }
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darker : lighter;
}

// The colour of a palette's tone as sRGB can show it, read back (its chroma is what sRGB held).
Hct shown(const TonalPalette& palette, double tone)
{
    return Hct::fromArgb(palette.tone(tone));
}

// Dark yellow-greens read as unpleasant (bile, mould): such a colour is lifted to tone 70.
Hct likedVersionOf(const Hct& c)
{
    const double hue = std::round(c.hue);
    const bool disliked = hue >= 90.0 && hue <= 111.0 && std::round(c.chroma) > 16.0 && std::round(c.tone) < 65.0;
    return disliked ? shown(TonalPalette::of(c), 70.0) : c;
}

// How warm a colour looks, from its CIE L*a*b* hue and chroma: warmest near a hue of 50 degrees
// (orange), coldest opposite it.
double warmthOf(QRgb argb)
{
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double r = linear(qRed(argb)), g = linear(qGreen(argb)), b = linear(qBlue(argb));
    // XYZ relative to the D65 white, whose Y is 1.
    const double x = (0.41233895 * r + 0.35762064 * g + 0.18051042 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.01932141 * r + 0.11916382 * g + 0.95034478 * b) / 1.08883;
    auto f = [](double t) {
        constexpr double kEpsilon = 216.0 / 24389.0, kKappa = 24389.0 / 27.0;
        return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
    };
    const double labA = 500.0 * (f(x) - f(y));
    const double labB = 200.0 * (f(y) - f(z));
    const double hue = std::fmod(std::atan2(labB, labA) * 180.0 / std::numbers::pi + 360.0, 360.0);
    const double chroma = std::hypot(labA, labB);
    const double fromOrange = std::fmod(hue - 50.0 + 360.0, 360.0) * std::numbers::pi / 180.0;
    return -0.5 + 0.02 * std::pow(chroma, 1.07) * std::cos(fromOrange);
}

bool hueBetween(double hue, double from, double to)
{
    return from < to ? from <= hue && hue <= to : from <= hue || hue <= to;
}

// The seed's complement by warmth: of the colours of the seed's chroma and tone at each whole hue,
// the one on the far side of the wheel (between the coldest and the warmest, away from the seed)
// whose warmth mirrors the seed's between those two.
Hct complementOf(const Hct& seed)
{
    std::vector<Hct> byHue;
    std::vector<double> warmth;
    for (int hue = 0; hue <= 360; ++hue) {
        const QRgb c = Hct{double(hue), seed.chroma, seed.tone}.toArgb();
        byHue.push_back(Hct::fromArgb(c));
        warmth.push_back(warmthOf(c));
    }
    const double seedWarmth = warmthOf(seed.toArgb());
    size_t coldest = 0, warmest = 0;
    for (size_t i = 1; i < byHue.size(); ++i) {
        if (warmth[i] < warmth[coldest])
            coldest = i;
        if (warmth[i] > warmth[warmest])
            warmest = i;
    }
    const double coldWarmth = std::min(warmth[coldest], seedWarmth);
    const double warmWarmth = std::max(warmth[warmest], seedWarmth);
    const double range = warmWarmth - coldWarmth;
    const double seedRelative = range == 0.0 ? 0.5 : (seedWarmth - coldWarmth) / range;
    // The seed itself may be the coldest or the warmest of all; its hue then bounds the arc.
    const double coldHue = warmth[coldest] <= seedWarmth ? byHue[coldest].hue : seed.hue;
    const double warmHue = warmth[warmest] >= seedWarmth ? byHue[warmest].hue : seed.hue;
    const bool seedOnColdToWarm = hueBetween(seed.hue, coldHue, warmHue);
    const double start = seedOnColdToWarm ? warmHue : coldHue;
    const double end = seedOnColdToWarm ? coldHue : warmHue;
    Hct best = byHue[size_t(std::lround(seed.hue)) % byHue.size()];
    double smallest = 1000.0;
    for (int step = 0; step <= 360; ++step) {
        const double hue = std::fmod(start + step, 360.0);
        if (!hueBetween(hue, start, end))
            continue;
        const size_t at = size_t(std::lround(hue));
        const double relative = range == 0.0 ? 0.5 : (warmth[at] - coldWarmth) / range;
        const double error = std::abs(1.0 - seedRelative - relative);
        if (error < smallest) {
            smallest = error;
            best = byHue[at];
        }
    }
    return best;
}

// The tone of the seed's secondary hue and chroma nearest `tone` (going darker in the light scheme,
// lighter in the dark one) where sRGB first holds that chroma, or where the chroma stops growing.
double toneHoldingChroma(const TonalPalette& palette, double tone, bool darkerFirst)
{
    double answer = tone;
    Hct closest = shown(palette, tone);
    if (closest.chroma >= palette.chroma)
        return answer;
    double peak = closest.chroma;
    while (closest.chroma < palette.chroma) {
        answer += darkerFirst ? -1.0 : 1.0;
        const Hct candidate = shown(palette, answer);
        if (peak > candidate.chroma || std::abs(candidate.chroma - palette.chroma) < 0.4)
            break;
        if (std::abs(candidate.chroma - palette.chroma) < std::abs(closest.chroma - palette.chroma))
            closest = candidate;
        peak = std::max(peak, candidate.chroma);
    }
    return answer;
}

enum class Role {
    surface, surfaceDim, surfaceBright, surfaceContainerLowest, surfaceContainerLow, surfaceContainer,
    surfaceContainerHigh, surfaceContainerHighest, onSurface, onSurfaceVariant, inverseSurface, onInverseSurface,
    outline, outlineVariant, primary, onPrimary, primaryContainer, onPrimaryContainer, inversePrimary, secondary,
    onSecondary, secondaryContainer, onSecondaryContainer, tertiary, onTertiary, tertiaryContainer,
    onTertiaryContainer, error, onError, errorContainer, onErrorContainer
};

// A filled accent and its container: the container is the one nearer the surfaces, and the two
// stay at least `delta` of tone apart.
struct TonePair {
    Role nearer, farther;
    double delta;
};

class DynamicScheme {
public:
    DynamicScheme(QRgb seed, Brightness brightness, double level)
        : m_seed(Hct::fromArgb(seed)), m_dark(brightness == Brightness::dark), m_level(level)
    {
        const double c = m_seed.chroma;
        m_primary = TonalPalette::of(m_seed);
        m_secondary = TonalPalette{m_seed.hue, std::max(c - 32.0, c * 0.5)};
        m_tertiary = TonalPalette::of(likedVersionOf(complementOf(m_seed)));
        m_neutral = TonalPalette{m_seed.hue, c / 8.0};
        m_neutralVariant = TonalPalette{m_seed.hue, c / 8.0 + 4.0};
        m_error = TonalPalette{25.0, 84.0};
    }

    QRgb argb(Role role) const { return paletteOf(role).tone(tone(role)); }
    QRgb neutralTone(double t) const { return m_neutral.tone(t); }
    QRgb primaryTone(double t) const { return m_primary.tone(t); }

private:
    double pick(double dark, double light) const { return m_dark ? dark : light; }
    Role highestSurface() const { return m_dark ? Role::surfaceBright : Role::surfaceDim; }

    const TonalPalette& paletteOf(Role role) const
    {
        switch (role) {
        case Role::primary: case Role::onPrimary: case Role::primaryContainer: case Role::onPrimaryContainer:
        case Role::inversePrimary: return m_primary;
        case Role::secondary: case Role::onSecondary: case Role::secondaryContainer: case Role::onSecondaryContainer:
            return m_secondary;
        case Role::tertiary: case Role::onTertiary: case Role::tertiaryContainer: case Role::onTertiaryContainer:
            return m_tertiary;
        case Role::error: case Role::onError: case Role::errorContainer: case Role::onErrorContainer: return m_error;
        case Role::onSurfaceVariant: case Role::outline: case Role::outlineVariant: return m_neutralVariant;
        default: return m_neutral;
        }
    }

    // The tone a role asks for before any contrast is looked at.
    double ownTone(Role role) const
    {
        const ContrastCurve lowest{4, 4, 2, 0}, low{10, 10, 11, 12}, mid{12, 12, 16, 20}, high{17, 17, 21, 25},
            highest{22, 22, 26, 30};
        const ContrastCurve lightLow{96, 96, 96, 95}, lightMid{94, 94, 92, 90}, lightHigh{92, 92, 88, 85},
            lightHighest{90, 90, 84, 80};
        switch (role) {
        case Role::surface: return pick(6, 98);
        case Role::surfaceDim: return pick(6, ContrastCurve{87, 87, 80, 75}.at(m_level));
        case Role::surfaceBright: return pick(ContrastCurve{24, 24, 29, 34}.at(m_level), 98);
        case Role::surfaceContainerLowest: return pick(lowest.at(m_level), 100);
        case Role::surfaceContainerLow: return m_dark ? low.at(m_level) : lightLow.at(m_level);
        case Role::surfaceContainer: return m_dark ? mid.at(m_level) : lightMid.at(m_level);
        case Role::surfaceContainerHigh: return m_dark ? high.at(m_level) : lightHigh.at(m_level);
        case Role::surfaceContainerHighest: return m_dark ? highest.at(m_level) : lightHighest.at(m_level);
        case Role::onSurface: return pick(90, 10);
        case Role::onSurfaceVariant: return pick(80, 30);
        case Role::inverseSurface: return pick(90, 20);
        case Role::onInverseSurface: return pick(20, 95);
        case Role::outline: return pick(60, 50);
        case Role::outlineVariant: return pick(30, 80);
        case Role::inversePrimary: return pick(40, 80);
        case Role::primary: case Role::secondary: case Role::tertiary: case Role::error: return pick(80, 40);
        case Role::onPrimary: case Role::onSecondary: case Role::onTertiary: case Role::onError: return pick(20, 100);
        // True to the seed: its own tone for the primary container, and the tone it has in the
        // complement's palette for the tertiary one.
        case Role::primaryContainer: return m_seed.tone;
        case Role::tertiaryContainer: return likedVersionOf(shown(m_tertiary, m_seed.tone)).tone;
        case Role::secondaryContainer: return toneHoldingChroma(m_secondary, pick(30, 90), !m_dark);
        case Role::errorContainer: return pick(30, 90);
        case Role::onPrimaryContainer: return foregroundTone(ownTone(Role::primaryContainer), 4.5);
        case Role::onSecondaryContainer: return foregroundTone(ownTone(Role::secondaryContainer), 4.5);
        case Role::onTertiaryContainer: return foregroundTone(ownTone(Role::tertiaryContainer), 4.5);
        case Role::onErrorContainer: return pick(90, 10);
        }
        return 0;
    }

    // What a role is drawn on, and the contrast it asks against it; none for the surfaces.
    std::optional<std::pair<Role, ContrastCurve>> drawnOn(Role role) const
    {
        switch (role) {
        case Role::onSurface: return std::pair{highestSurface(), kTextCurve};
        case Role::onSurfaceVariant: return std::pair{highestSurface(), kQuietTextCurve};
        case Role::onInverseSurface: return std::pair{Role::inverseSurface, kTextCurve};
        case Role::outline: return std::pair{highestSurface(), kOutlineCurve};
        case Role::outlineVariant: return std::pair{highestSurface(), kQuietOutlineCurve};
        case Role::inversePrimary: return std::pair{Role::inverseSurface, kAccentCurve};
        case Role::primary: case Role::secondary: case Role::tertiary: case Role::error:
            return std::pair{highestSurface(), kAccentCurve};
        case Role::primaryContainer: case Role::secondaryContainer: case Role::tertiaryContainer:
        case Role::errorContainer: return std::pair{highestSurface(), kContainerCurve};
        case Role::onPrimary: return std::pair{Role::primary, kTextCurve};
        case Role::onSecondary: return std::pair{Role::secondary, kTextCurve};
        case Role::onTertiary: return std::pair{Role::tertiary, kTextCurve};
        case Role::onError: return std::pair{Role::error, kTextCurve};
        case Role::onPrimaryContainer: return std::pair{Role::primaryContainer, kTextCurve};
        case Role::onSecondaryContainer: return std::pair{Role::secondaryContainer, kTextCurve};
        case Role::onTertiaryContainer: return std::pair{Role::tertiaryContainer, kTextCurve};
        case Role::onErrorContainer: return std::pair{Role::errorContainer, kTextCurve};
        default: return std::nullopt;
        }
    }

    static std::optional<TonePair> pairOf(Role role)
    {
        for (TonePair pair : {TonePair{Role::primaryContainer, Role::primary, 10},
                              TonePair{Role::secondaryContainer, Role::secondary, 10},
                              TonePair{Role::tertiaryContainer, Role::tertiary, 10},
                              TonePair{Role::errorContainer, Role::error, 10}})
            if (pair.nearer == role || pair.farther == role)
                return pair;
        return std::nullopt;
    }

    // The tone that reaches the role's contrast on its background, its own tone where that does.
    double reaching(Role role, double background) const
    {
        const double wanted = drawnOn(role)->second.at(m_level);
        const double own = ownTone(role);
        return tone_contrast::ratio(background, own) >= wanted ? own : foregroundTone(background, wanted);
    }

    double tone(Role role) const
    {
        const std::optional<std::pair<Role, ContrastCurve>> on = drawnOn(role);
        if (!on)
            return ownTone(role);
        const double background = tone(on->first);
        const std::optional<TonePair> pair = pairOf(role);
        if (!pair)
            return reaching(role, background);
        // The container nearer the surfaces, the fill further out by the pair's step.
        const double away = m_dark ? 1.0 : -1.0;
        double nearer = reaching(pair->nearer, background);
        double farther = reaching(pair->farther, background);
        if ((farther - nearer) * away < pair->delta) {
            farther = std::clamp(nearer + pair->delta * away, 0.0, 100.0);
            if ((farther - nearer) * away < pair->delta)
                nearer = std::clamp(farther - pair->delta * away, 0.0, 100.0);
        }
        // Tones 50 to 59 read neither light nor dark: the pair leaves them outwards.
        if (nearer >= 50.0 && nearer < 60.0) {
            nearer = m_dark ? 60.0 : 49.0;
            farther = m_dark ? std::max(farther, nearer + pair->delta) : std::min(farther, nearer - pair->delta);
        } else if (farther >= 50.0 && farther < 60.0) {
            farther = m_dark ? 60.0 : 49.0;
        }
        return role == pair->nearer ? nearer : farther;
    }

    Hct m_seed;
    bool m_dark;
    double m_level;
    TonalPalette m_primary, m_secondary, m_tertiary, m_neutral, m_neutralVariant, m_error;
};

AppColorScheme generatedHighContrast(Brightness brightness, QRgb seed)
{
    const DynamicScheme d(seed, brightness, kContrastLevel);
    AppColorScheme s{};
    s.brightness = brightness;
    s.primary = d.argb(Role::primary);
    s.onPrimary = d.argb(Role::onPrimary);
    s.primaryContainer = d.argb(Role::primaryContainer);
    s.onPrimaryContainer = d.argb(Role::onPrimaryContainer);
    s.secondary = d.argb(Role::secondary);
    s.onSecondary = d.argb(Role::onSecondary);
    s.secondaryContainer = d.argb(Role::secondaryContainer);
    s.onSecondaryContainer = d.argb(Role::onSecondaryContainer);
    s.tertiary = d.argb(Role::tertiary);
    s.onTertiary = d.argb(Role::onTertiary);
    s.tertiaryContainer = d.argb(Role::tertiaryContainer);
    s.onTertiaryContainer = d.argb(Role::onTertiaryContainer);
    s.error = d.argb(Role::error);
    s.onError = d.argb(Role::onError);
    s.errorContainer = d.argb(Role::errorContainer);
    s.onErrorContainer = d.argb(Role::onErrorContainer);
    s.surface = d.argb(Role::surface);
    s.onSurface = d.argb(Role::onSurface);
    s.surfaceContainerLowest = d.argb(Role::surfaceContainerLowest);
    s.surfaceContainerLow = d.argb(Role::surfaceContainerLow);
    s.surfaceContainer = d.argb(Role::surfaceContainer);
    s.surfaceContainerHigh = d.argb(Role::surfaceContainerHigh);
    s.surfaceContainerHighest = d.argb(Role::surfaceContainerHighest);
    s.onSurfaceVariant = d.argb(Role::onSurfaceVariant);
    s.outline = d.argb(Role::outline);
    s.outlineVariant = d.argb(Role::outlineVariant);
    s.inverseSurface = d.argb(Role::inverseSurface);
    s.onInverseSurface = d.argb(Role::onInverseSurface);
    s.inversePrimary = d.argb(Role::inversePrimary);
    s.surfaceTint = d.primaryTone(brightness == Brightness::dark ? 80 : 40);
    s.shadow = d.neutralTone(0);
    s.scrim = d.neutralTone(0);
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
