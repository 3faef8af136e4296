/*
 * Turns the brand's colour set and the colour schemes into the semantic roles that screens use,
 * and does the contrast arithmetic behind the text colours. rolesFor picks a scheme, fills
 * surfaces, texts and accents from it or from the brand, and then passes the text on each filled
 * role through onFill. onFill rests on contrastRatio, which rests on relativeLuminance. roles
 * applies all this to the installed theme.
 */
#include "core/theme/app_colors.h"

#include "core/config/brand_look.h"
#include "core/theme/app_theme.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kNearBlack = 0xFF07111F;

double linearChannel(int value)
{
    const double c = value / 255.0;
    // Channel values 0 to 10 take the linear part (10 / 255 is about 0.0392); from 11 on the power
    // curve applies.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

const AppColorScheme& AppColors::colorScheme(Brightness b, bool highContrast)
{
    // High contrast is decided first and depends on brightness alone, so the brand has no
    // influence on that scheme.
    if (highContrast)
        return highContrastColorSchemeFor(b);
    return b == Brightness::light ? lightColorScheme() : darkColorScheme();
}

double AppColors::relativeLuminance(QRgb color)
{
    return 0.2126 * linearChannel(qRed(color)) + 0.7152 * linearChannel(qGreen(color))
           + 0.0722 * linearChannel(qBlue(color));
}

double AppColors::contrastRatio(QRgb a, QRgb b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The order of the arguments does not matter. The 0.05 keeps the divisor above zero: black and
    // white give 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QRgb AppColors::readableForeground(QRgb background)
{
    return contrastRatio(kWhite, background) >= contrastRatio(kNearBlack, background) ? kWhite : kNearBlack;
}

QRgb AppColors::onFill(QRgb fill, QRgb preferred)
{
    if (contrastRatio(preferred, fill) >= kReadableContrast)
        return preferred;
    const QRgb best = readableForeground(fill);
    if (contrastRatio(best, fill) >= kReadableContrast)
        return best;
    // Reached when white and near-black both miss 4.5. For the grey 0xFF787878 they reach about
    // 4.4 and 4.3, while pure black reaches about 4.8.
    return contrastRatio(kWhite, fill) >= contrastRatio(0xFF000000, fill) ? kWhite : 0xFF000000;
}

QRgb AppColors::withOpacity(QRgb color, double opacity)
{
    // Replaces the old alpha instead of scaling it. An opacity of 0.5 gives 127.5, rounded to 128,
    // and values outside 0..1 are clamped.
    const int alpha = qBound(0, qRound(opacity * 255.0), 255);
    return qRgba(qRed(color), qGreen(color), qBlue(color), alpha);
}

QRgb AppColors::blend(QRgb top, QRgb bottom)
{
    // Only the alpha of top counts, and the result is opaque. White with alpha 128 over black
    // gives 128 in each channel.
    const double a = qAlpha(top) / 255.0;
    auto mix = [a](int t, int b) { return qBound(0, qRound(t * a + b * (1.0 - a)), 255); };
    return qRgb(mix(qRed(top), qRed(bottom)), mix(qGreen(top), qGreen(bottom)), mix(qBlue(top), qBlue(bottom)));
}

QString AppColors::css(QRgb c)
{
    // QString::number writes a decimal point whatever the locale, as a style sheet needs; alpha
    // 128 becomes 0.502.
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(qRed(c))
        .arg(qGreen(c))
        .arg(qBlue(c))
        .arg(QString::number(qAlpha(c) / 255.0, 'f', 3));
}

AppSemanticColors AppColors::rolesFor(Brightness brightness, bool highContrast)
{
    const bool light = brightness == Brightness::light;
    const AppColorScheme& s = colorScheme(brightness, highContrast);
    const BrandColors& brandSet = set();
    // High contrast always takes its accents from the scheme; otherwise the brand's look decides.
    const bool schemeAccent = highContrast || brandLook(themeBrand()).screens.accentFromScheme;

    AppSemanticColors r{};
    if (highContrast) {
        // These come straight from s because surface1(), border() and the like read the brand's
        // schemes and would ignore high contrast.
        r.background = s.surface;
        r.surface1 = s.surfaceContainerLowest;
        r.surface2 = s.surfaceContainerLow;
        r.surface3 = s.surfaceContainerHighest;
        r.border = s.outlineVariant;
        r.textSecondary = s.onSurfaceVariant;
    } else {
        r.background = light ? lightBase() : darkBg();
        r.surface1 = surface1(brightness);
        r.surface2 = surface2(brightness);
        r.surface3 = surface3(brightness);
        r.border = border(brightness);
        r.textSecondary = light ? lightMetaText() : darkMetaText();
    }
    r.textMuted = r.textSecondary;
    r.borderStrong = s.outline;
    r.textPrimary = s.onSurface;
    if (schemeAccent) {
        r.accent = s.primary;
        r.onAccent = s.onPrimary;
        r.actionBg = s.primary;
        r.onActionBg = s.onPrimary;
        r.selectionBg = s.primaryContainer;
        r.onSelectionBg = s.onPrimaryContainer;
    } else {
        r.accent = light ? 0xFF1D4ED8 : 0xFF93C5FD;
        r.onAccent = light ? kWhite : kNearBlack;
        // White on the dark fill reaches only about 4.505:1. A slightly lighter fill would make
        // onFill switch the text to black.
        r.actionBg = light ? 0xFF1D4ED8 : 0xFF1A73E8;
        r.onActionBg = kWhite;
        r.selectionBg = light ? 0xFFE8F0FE : 0xFF17345A;
        r.onSelectionBg = light ? 0xFF1D2128 : 0xFFF2F4F7;
    }
    // Texts on the filled roles are checked against their fills, whatever the brand chose.
    r.onAccent = onFill(r.accent, r.onAccent);
    // These checks must follow both accent branches, since they read the final fills.
    r.onActionBg = onFill(r.actionBg, r.onActionBg);
    r.onSelectionBg = onFill(r.selectionBg, r.onSelectionBg);
    r.focus = r.accent;
    r.brand = brandSet.brand;
    r.brandStrong = light ? brandSet.brandDark : s.primary;
    r.ctaBg = brandSet.ctaBg;
    // The preferred colour is already the better of white and near-black, so onFill changes it
    // only for the mid tones that need pure black.
    r.onCtaBg = onFill(r.ctaBg, readableForeground(r.ctaBg));
    r.brandAction = brandSet.downloadAction;
    r.onBrandAction = onFill(r.brandAction, readableForeground(r.brandAction));
    r.success = success(brightness);
    r.warning = warning(brightness);
    r.info = info(brightness);
    r.danger = s.error;
    return r;
}

AppSemanticColors AppColors::roles()
{
    // The result is a snapshot; ask again after the theme or brand changes.
    const AppThemeData theme = AppTheme::installed();
    return rolesFor(theme.brightness, theme.highContrast);
}

} // namespace tarvo
