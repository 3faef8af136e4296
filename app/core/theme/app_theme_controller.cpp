#include "core/theme/app_theme_controller.h"

#include "core/theme/desktop_appearance.h"

#include <QApplication>

namespace tarvo {

AppThemeController::AppThemeController(QApplication& app, DesktopAppearance& desktop, ThemeMode mode, QObject* parent)
    : QObject(parent), m_app(app), m_desktop(desktop), m_mode(mode)
{
    connect(&m_desktop, &DesktopAppearance::changed, this, &AppThemeController::apply);
    apply();
}

void AppThemeController::setMode(ThemeMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    apply();
}

void AppThemeController::apply()
{
    const DesktopAppearance& desktop = m_desktop;
    const AppThemeData theme = AppTheme::select(m_mode, desktop.prefersDark(), desktop.highContrast());
    const AppThemeData before = AppTheme::installed();
    AppTheme::install(m_app, theme);
    if (before.brightness != theme.brightness || before.highContrast != theme.highContrast || before.brand != theme.brand)
        Q_EMIT themeChanged(theme);
}

} // namespace tarvo
