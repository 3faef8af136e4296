#pragma once

#include "core/theme/brand_colors.h"
#include "core/theme/color_scheme.h"

#include <QColor>
#include <QRgb>

namespace tarvo {

// The semantic colour roles that screens use instead of raw colours. A fresh value per request.
struct AppSemanticColors {
    QRgb background, surface1, surface2, surface3, border, borderStrong;
    QRgb textPrimary, textSecondary, textMuted;
    QRgb accent, onAccent, actionBg, onActionBg, selectionBg, onSelectionBg, focus;
    QRgb brand, brandStrong, ctaBg, onCtaBg;
    // The brand's action colour (the one its download action is filled with) and the text on it.
    QRgb brandAction, onBrandAction;
    QRgb success, warning, info, danger;
    bool operator==(const AppSemanticColors&) const = default;
};

// Brand colours, schemes, derived tones, status colours and the semantic roles. Every getter reads
// the theme brand (themeBrand()) on each call; nothing is cached.
class AppColors {
public:
    AppColors() = delete;

    static const BrandColors& set() { return BrandColors::forBrand(themeBrand()); }

    static QRgb brand() { return set().brand; }
    static QRgb brandDark() { return set().brandDark; }
    static QRgb lightMetaText() { return set().lightMetaText; }
    static QRgb lightBase() { return set().lightBase; }
    static QRgb lightElevated() { return set().lightElevated; }
    static QRgb darkLightText() { return set().darkLightText; }
    static QRgb darkMetaText() { return set().darkMetaText; }
    static QRgb darkBase() { return set().darkBase; }
    static QRgb darkElevated() { return set().darkElevated; }
    static QRgb darkSurfaceLowest() { return set().darkSurfaceLowest; }
    static QRgb lightSurfaceLowest() { return set().lightSurfaceLowest; }
    static QRgb darkBg() { return set().darkBg; }
    static QRgb homeDarkCardBg() { return set().homeDarkCardBg; }
    static QRgb homeDarkCardHover() { return set().homeDarkCardHover; }
    static QRgb homeDarkCardSelected() { return set().homeDarkCardSelected; }
    static QRgb homeDarkBorderSubtle() { return set().homeDarkBorderSubtle; }
    static QRgb homeDarkBorderStrong() { return set().homeDarkBorderStrong; }
    static QRgb homeDarkTextSecondary() { return set().homeDarkTextSecondary; }
    static QRgb homeDarkTextMuted() { return set().homeDarkTextMuted; }
    static QRgb darkMuted() { return homeDarkTextMuted(); }
    static QRgb homeDarkInputBorder() { return set().homeDarkInputBorder; }
    static QRgb homeDarkAccentSoft() { return set().homeDarkAccentSoft; }
    static QRgb homeDarkControlBg() { return set().homeDarkControlBg; }
    static QRgb homeDarkControlBorder() { return set().homeDarkControlBorder; }
    static QRgb homeDarkControlText() { return set().homeDarkControlText; }
    static QRgb homeDarkControlTextMuted() { return set().homeDarkControlTextMuted; }

    // By the brightness of the theme in use.
    static QRgb muted(Brightness b) { return b == Brightness::light ? lightMetaText() : darkMetaText(); }
    static QRgb metaText(Brightness b) { return muted(b); }
    static QRgb surfaceLowest(Brightness b) { return b == Brightness::light ? lightSurfaceLowest() : darkSurfaceLowest(); }
    static QRgb elevated(Brightness b) { return b == Brightness::light ? lightElevated() : darkElevated(); }

    static const AppColorScheme& lightColorScheme() { return AppColorScheme::light(themeBrand()); }
    static const AppColorScheme& darkColorScheme() { return AppColorScheme::dark(themeBrand()); }
    static const AppColorScheme& highContrastColorSchemeFor(Brightness b) { return AppColorScheme::highContrast(b); }
    static const AppColorScheme& colorScheme(Brightness b, bool highContrast);

    static QRgb lightBorder() { return lightColorScheme().outlineVariant; }
    static QRgb darkBorder() { return darkColorScheme().outlineVariant; }
    static QRgb lightSurface1() { return lightColorScheme().surfaceContainerLowest; }
    static QRgb lightSurface2() { return lightColorScheme().surfaceContainerLow; }
    static QRgb lightSurface3() { return lightColorScheme().surfaceContainer; }
    static QRgb darkSurface1() { return darkColorScheme().surfaceContainer; }
    static QRgb darkSurface2() { return darkColorScheme().surfaceContainerHigh; }
    static QRgb darkSurface3() { return darkColorScheme().surfaceContainerHighest; }
    static QRgb surface1(Brightness b) { return b == Brightness::light ? lightSurface1() : darkSurface1(); }
    static QRgb surface2(Brightness b) { return b == Brightness::light ? lightSurface2() : darkSurface2(); }
    static QRgb surface3(Brightness b) { return b == Brightness::light ? lightSurface3() : darkSurface3(); }
    static QRgb border(Brightness b) { return b == Brightness::light ? lightBorder() : darkBorder(); }

    // Fixed status colours, equal for every brand.
    static QRgb statusActive(Brightness b) { return pick(b, 0xFF1D4ED8, 0xFF60A5FA); }
    static QRgb statusActiveContainer(Brightness b) { return pick(b, 0xFFDBEAFE, 0xFF1E3A5F); }
    static QRgb statusPaused(Brightness b) { return pick(b, 0xFF92400E, 0xFFFBBF24); }
    static QRgb statusFailed(Brightness b) { return pick(b, 0xFFB91C1C, 0xFFFCA5A5); }
    static QRgb statusCancelled(Brightness b) { return pick(b, 0xFF475569, 0xFFCBD5E1); }
    static QRgb statusWaitingForNetworkContainer(Brightness b) { return pick(b, 0xFFFEF3C7, 0xFF78350F); }
    static QRgb success(Brightness b) { return pick(b, 0xFF166534, 0xFF4ADE80); }
    static QRgb info(Brightness b) { return pick(b, 0xFF1D4ED8, 0xFF93C5FD); }
    static QRgb warning(Brightness b) { return pick(b, 0xFF92400E, 0xFFFCD34D); }
    static QRgb warningBg(Brightness b) { return pick(b, 0xFFFFF8E1, 0xFF1A1A0E); }
    static QRgb warningText(Brightness b) { return pick(b, 0xFF6D5D00, 0xFFE0D8A8); }
    static QRgb dangerText(Brightness b) { return pick(b, 0xFF991B1B, 0xFFE0A8A8); }

    static AppSemanticColors rolesFor(Brightness brightness, bool highContrast = false);
    // The roles of the theme installed on the application.
    static AppSemanticColors roles();

    // White or the near-black 0xFF07111F, whichever contrasts more with the background (ties: white).
    static QRgb readableForeground(QRgb background);
    static QRgb onDownloadAction() { return readableForeground(set().downloadAction); }
    // The text colour for an opaque fill (a translucent one is blended onto what it covers first): the preferred one when it reaches the readable ratio (4.5:1)
    // against the fill, else white or near-black, whichever reaches it (pure black for the few
    // mid tones where near-black falls short).
    static QRgb onFill(QRgb fill, QRgb preferred);
    static constexpr double kReadableContrast = 4.5;
    // WCAG 2.x relative luminance (alpha ignored) and contrast ratio.
    static double relativeLuminance(QRgb color);
    static double contrastRatio(QRgb a, QRgb b);

    // The colour with its alpha replaced by opacity (0..1), the other channels kept.
    static QRgb withOpacity(QRgb color, double opacity);
    // top composited over an opaque bottom.
    static QRgb blend(QRgb top, QRgb bottom);
    static QColor qcolor(QRgb color) { return QColor::fromRgba(color); }
    // The colour as a style-sheet value, "rgba(r,g,b,a)".
    static QString css(QRgb color);

private:
    static QRgb pick(Brightness b, QRgb light, QRgb dark) { return b == Brightness::light ? light : dark; }
};

} // namespace tarvo
