#pragma once

#include "core/config/brand_config.h"

#include <QRgb>

namespace tarvo {

enum class Brightness { light, dark };

// The colour roles a theme is built from (the Material 3 set that the UI uses), 0xAARRGGBB.
struct AppColorScheme {
    Brightness brightness;
    QRgb primary, onPrimary, primaryContainer, onPrimaryContainer;
    QRgb secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QRgb tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QRgb error, onError, errorContainer, onErrorContainer;
    QRgb surface, onSurface;
    QRgb surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
    QRgb onSurfaceVariant, outline, outlineVariant;
    QRgb inverseSurface, onInverseSurface, inversePrimary, surfaceTint;
    QRgb shadow, scrim;

    bool isDark() const { return brightness == Brightness::dark; }
    bool operator==(const AppColorScheme&) const = default;

    static const AppColorScheme& light(Brand brand);
    static const AppColorScheme& dark(Brand brand);
    // The high-contrast scheme of a brightness: the dynamic-colour scheme true to a fixed blue seed
    // (the same for every brand) at the largest contrast level.
    static const AppColorScheme& highContrast(Brightness brightness);
    static constexpr QRgb kHighContrastLightSeed = 0xFF1D4ED8;
    static constexpr QRgb kHighContrastDarkSeed = 0xFF93C5FD;
};

} // namespace tarvo
