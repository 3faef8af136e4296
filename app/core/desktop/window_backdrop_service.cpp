/*
 * Resolves a theme mode to "dark" or "light" and sends the result over a channel when it has
 * changed. In system mode the desktop's preference is read during the call, so a later change of
 * it goes out only with the next syncThemeMode().
 */
#include "core/desktop/window_backdrop_service.h"

#include "core/logging/app_logger.h"

namespace tarvo {

WindowBackdropService::WindowBackdropService(QString applicationId, DarkQuery platformDark)
    : m_channel(applicationId + QStringLiteral("/theme_events")), m_platformDark(std::move(platformDark))
{
}

QString WindowBackdropService::resolveBackdropTheme(ThemeMode mode) const
{
    switch (mode) {
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::system:
        break;
    }
    // Without a query the system mode counts as light.
    return m_platformDark && m_platformDark() ? QStringLiteral("dark") : QStringLiteral("light");
}

QCoro::Task<> WindowBackdropService::syncThemeMode(ThemeMode mode)
{
    const QString theme = resolveBackdropTheme(mode);
    if (m_lastTheme == theme)
        co_return;
    // Recorded before the send, so a second call for the same theme returns early while the first
    // still waits.
    m_lastTheme = theme;
    try {
        QCoro::Task<QVariant> send = m_channel.invokeMethod(QStringLiteral("setBackdropTheme"), theme);
        co_await send;
    } catch (const std::exception& e) {
        m_lastTheme.reset();
        appLogger().warning(QStringLiteral("Failed to sync window backdrop theme: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace tarvo
