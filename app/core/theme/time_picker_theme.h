#pragma once

#include "core/theme/app_theme.h"

#include <optional>

namespace tarvo {

// The colours and corners of the time picker for one theme, each colour resolved for the states
// the part is in. The light and dark themes draw it from the roles through the shared resolvers;
// the high-contrast themes set no picker look of their own, so there it takes the standard
// component look for the high-contrast scheme (the scheme's containers, fields with corners of 8)
// inside the square, strongly outlined frame every dialog has there.
struct TimePickerTheme {
    AppThemeData theme;

    static TimePickerTheme of(const AppThemeData& theme) { return TimePickerTheme{theme}; }
    static TimePickerTheme installed() { return of(AppTheme::installed()); }

    bool ownLook() const { return !theme.highContrast; }

    QRgb background() const { return ownLook() ? theme.roles.surface1 : theme.scheme.surfaceContainerHigh; }
    // None: the dialog keeps the frame of the theme's other dialogs.
    std::optional<double> pickerRadius() const
    {
        return ownLook() ? std::optional<double>(theme.dialogRadius) : std::nullopt;
    }
    // The hour and minute fields and the AM/PM control.
    double fieldRadius() const { return ownLook() ? theme.dialogRadius : 8; }
    QRgb helpText() const { return theme.scheme.onSurfaceVariant; }

    QRgb fieldBackground(WidgetStates s) const
    {
        if (ownLook())
            return AppTheme::timeSelectorBackground(theme.roles, s);
        return (s & WidgetState::selected) ? theme.scheme.primaryContainer : theme.scheme.surfaceContainerHighest;
    }
    QRgb fieldText(WidgetStates s) const
    {
        if (ownLook())
            return AppTheme::selectionForeground(theme.roles, s);
        return (s & WidgetState::selected) ? theme.scheme.onPrimaryContainer : theme.scheme.onSurface;
    }
    // The ring a typed field wears while it takes the keys.
    BorderSide fieldFocusSide() const { return BorderSide{2, theme.scheme.primary}; }

    QRgb periodBackground(WidgetStates s) const
    {
        if (ownLook())
            return AppTheme::selectionBackground(theme.roles, s);
        return (s & WidgetState::selected) ? theme.scheme.tertiaryContainer : 0x00000000;
    }
    QRgb periodText(WidgetStates s) const
    {
        if (ownLook())
            return AppTheme::selectionForeground(theme.roles, s);
        return (s & WidgetState::selected) ? theme.scheme.onTertiaryContainer : theme.scheme.onSurfaceVariant;
    }
    BorderSide periodSide() const { return BorderSide{1, ownLook() ? theme.roles.border : theme.scheme.outline}; }

    QRgb dialBackground() const { return ownLook() ? theme.roles.surface3 : theme.scheme.surfaceContainerHighest; }
    QRgb dialHand() const { return ownLook() ? theme.roles.accent : theme.scheme.primary; }
    QRgb dialText(WidgetStates s) const
    {
        if (ownLook())
            return AppTheme::dialTextForeground(theme.roles, s);
        if (s & WidgetState::disabled)
            return AppColors::withOpacity(theme.scheme.onSurface, 0.38);
        return (s & WidgetState::selected) ? theme.scheme.onPrimary : theme.scheme.onSurface;
    }
    QRgb entryModeIcon() const { return ownLook() ? theme.roles.accent : theme.scheme.onSurfaceVariant; }
    // The ring of the part that has the keyboard.
    QRgb focusRing() const { return theme.roles.focus; }
};

} // namespace tarvo
