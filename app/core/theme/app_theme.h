#pragma once

#include "core/config/theme_mode.h"
#include "core/theme/app_colors.h"

#include <QFlags>
#include <QPalette>
#include <QString>

#include <optional>

class QApplication;

namespace tarvo {

// The interaction states a state-dependent colour is resolved for.
enum class WidgetState { disabled = 1, selected = 2, pressed = 4, focused = 8, hovered = 16, error = 32 };
Q_DECLARE_FLAGS(WidgetStates, WidgetState)
Q_DECLARE_OPERATORS_FOR_FLAGS(WidgetStates)


// A border side: width in logical pixels and colour.
struct BorderSide {
    double width = 0;
    QRgb color = 0;
    bool operator==(const BorderSide&) const = default;
};

// One of the four application themes: the scheme and roles it draws with, and the component values
// that differ between the themes. Qt widgets get it through palette() and styleSheet().
struct AppThemeData {
    Brand brand = Brand::tarvo;
    Brightness brightness = Brightness::light;
    bool highContrast = false;
    AppColorScheme scheme{};
    AppSemanticColors roles{};

    double cardRadius = 0, dialogRadius = 0, inputRadius = 0, buttonRadius = 0, chipRadius = 0;
    double cardElevation = 0;
    std::optional<BorderSide> cardBorder;
    QRgb dividerColor = 0;
    QRgb focusColor = 0;
    QRgb scaffoldBackground = 0;
    QRgb inputFill = 0;
    QRgb inputHintColor = 0;
    BorderSide inputBorder, inputFocusedBorder;
    std::optional<BorderSide> inputErrorBorder;
    QRgb menuBackground = 0;
    BorderSide menuBorder;
    QRgb dialogShadow = 0;
    std::optional<BorderSide> dialogBorder;
    QRgb dialogBarrier = 0;
    QRgb tooltipBackground = 0, tooltipText = 0;
    std::optional<BorderSide> tooltipBorder;
    int tooltipDelayMs = 500;
    double scrollbarThickness = 0;
    QRgb scrollbarThumb = 0;
    QRgb progressTrack = 0;
    QRgb sliderInactiveTrack = 0, sliderOverlay = 0;
    std::optional<QRgb> sliderDisabledActiveTrack, sliderDisabledThumb;
    double fabElevation = 0;
    QRgb badgeBackground = 0, badgeText = 0;
    std::optional<QRgb> snackBarBackground;
    std::optional<BorderSide> snackBarBorder;
    BorderSide chipSide;
    BorderSide outlinedButtonSide;
    // The colour every text-theme role carries; none where roles keep their own colour.
    std::optional<QRgb> textThemeColor;

    // A hovered filled button: its fill lightened by its text colour, and the text that still
    // reads on it.
    QRgb filledHoverFill() const { return AppColors::blend(AppColors::withOpacity(roles.onActionBg, 0.08), roles.actionBg); }
    QRgb onFilledHover() const { return AppColors::onFill(filledHoverFill(), roles.onActionBg); }

    QPalette palette() const;
    QString styleSheet() const;
};

// The four themes, the state resolvers they share, and the one installed on the application.
class AppTheme {
public:
    AppTheme() = delete;

    static AppThemeData lightTheme() { return build(Brightness::light); }
    static AppThemeData darkTheme() { return build(Brightness::dark); }
    static AppThemeData highContrastLightTheme() { return buildHighContrast(Brightness::light); }
    static AppThemeData highContrastDarkTheme() { return buildHighContrast(Brightness::dark); }
    // The theme for a mode and the desktop's requests (dark for system mode, high contrast).
    static AppThemeData select(ThemeMode mode, bool desktopPrefersDark, bool desktopHighContrast);

    // Palette, style sheet, font and style of the application; later reads of installed() see it.
    static void install(QApplication& app, const AppThemeData& theme);
    static AppThemeData installed();
    // Forgets the installed theme (installed() then answers the light theme of the theme brand).
    static void resetInstalled();

    // State resolvers; nullopt means the component's own default.
    static QRgb selectionForeground(const AppSemanticColors& r, WidgetStates s);
    static QRgb selectionBackground(const AppSemanticColors& r, WidgetStates s);
    static std::optional<QRgb> whenEnabledAndSelected(QRgb c, WidgetStates s);
    static std::optional<QRgb> utilityOverlay(const AppSemanticColors& r, WidgetStates s);
    static std::optional<QRgb> selectedIconBackground(const AppSemanticColors& r, WidgetStates s);
    static std::optional<QRgb> selectedIconForeground(const AppSemanticColors& r, WidgetStates s);
    static QRgb floatingLabelColor(const AppSemanticColors& r, QRgb error, WidgetStates s);
    static QRgb dialTextForeground(const AppSemanticColors& r, WidgetStates s);
    static QRgb timeSelectorBackground(const AppSemanticColors& r, WidgetStates s);
    // The segmented button's overlay and side in the light and dark themes.
    static std::optional<QRgb> segmentOverlay(const AppSemanticColors& r, WidgetStates s);
    static BorderSide segmentSide(const AppSemanticColors& r, WidgetStates s);
    static QRgb todayForeground(const AppSemanticColors& r, WidgetStates s);

private:
    static AppThemeData build(Brightness brightness);
    static AppThemeData buildHighContrast(Brightness brightness);
    static void setRadii(AppThemeData& t);
};

// One semantic colour of the installed theme.
inline QRgb installedRole(QRgb AppSemanticColors::*member) { return AppTheme::installed().roles.*member; }

} // namespace tarvo
