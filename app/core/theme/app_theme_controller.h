#pragma once

#include "core/theme/app_theme.h"

#include <QObject>
#include <QPointer>

class QApplication;

namespace tarvo {

class DesktopAppearance;

// Keeps the application's theme in step with the user's theme mode and the desktop's requests for
// dark colours and high contrast, reinstalling it whenever either changes; each open window fades
// from its old colours into the new ones.
class AppThemeController : public QObject {
    Q_OBJECT
public:
    AppThemeController(QApplication& app, DesktopAppearance& desktop, ThemeMode mode = ThemeMode::system,
                       QObject* parent = nullptr);

    static constexpr int kChangeFadeMs = 200;

    ThemeMode mode() const { return m_mode; }
    void setMode(ThemeMode mode);
    // Installs the theme for the current mode and desktop state.
    void apply();

Q_SIGNALS:
    void themeChanged(const tarvo::AppThemeData& theme);

private:
    QApplication& m_app;
    DesktopAppearance& m_desktop;
    ThemeMode m_mode;
    bool m_applied = false;
};

} // namespace tarvo
