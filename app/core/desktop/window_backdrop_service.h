#pragma once

#include "core/config/theme_mode.h"
#include "core/platform/platform_channels.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo {

// Keeps the host window's backdrop (the frame the runner paints behind the application) in step
// with the theme mode, over the "<application id>/theme_events" channel.
class WindowBackdropService {
public:
    using DarkQuery = std::function<bool()>;

    // platformDark: whether the desktop prefers dark colours (the system theme mode follows it).
    WindowBackdropService(QString applicationId, DarkQuery platformDark);

    // Sends "setBackdropTheme" when the resolved theme differs from the last one sent; a failed
    // send is logged and forgotten, so the next call tries again.
    QCoro::Task<> syncThemeMode(ThemeMode mode);
    QString resolveBackdropTheme(ThemeMode mode) const;

private:
    MethodChannel m_channel;
    DarkQuery m_platformDark;
    std::optional<QString> m_lastTheme;
};

} // namespace tarvo
