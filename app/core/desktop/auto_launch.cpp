#include "core/desktop/auto_launch.h"

#include "core/platform/stable_executable_path.h"

#include "core/config/brand_config.h"
#include "core/logging/app_logger.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <stdexcept>

namespace tarvo {

namespace {

QString escapeValue(QString value)
{
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    value.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    value.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return value;
}

QString safeIdentifier(const QString& identifier)
{
    QString safe = identifier.trimmed();
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9._-]"));
    safe.replace(other, QStringLiteral("-"));
    if (safe.isEmpty())
        throw std::invalid_argument("Invalid argument (appIdentifier): must not be empty");
    return safe;
}

} // namespace

LinuxXdgAutoLauncher::LinuxXdgAutoLauncher(Environment environment)
    : m_environment(environment ? std::move(environment)
                                : Environment([](const char* name) { return qEnvironmentVariable(name); }))
{
}

QString LinuxXdgAutoLauncher::escapeExecToken(const QString& value)
{
    if (value.contains(QChar(0)) || value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        throw std::invalid_argument("Invalid argument (value): contains a control character");
    QString token = value;
    token.replace(QLatin1Char('%'), QStringLiteral("%%"));
    static const QString special = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    const bool quote = std::any_of(token.begin(), token.end(), [](QChar c) { return special.contains(c); });
    if (!quote)
        return token;
    QString quoted;
    for (QChar c : token) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString LinuxXdgAutoLauncher::desktopEntry(const AutoLaunchRegistration& registration)
{
    QStringList exec{escapeExecToken(registration.executablePath)};
    for (const QString& argument : registration.arguments)
        exec << escapeExecToken(argument);
    const QString name = escapeValue(registration.name);
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.0\n"
                          "Name=%1\n"
                          "Comment=Start %1 for scheduled livestream monitoring\n"
                          "Exec=%2\n"
                          "StartupNotify=false\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(name, exec.join(QLatin1Char(' ')));
}

QCoro::Task<void> LinuxXdgAutoLauncher::initialize(AutoLaunchRegistration registration)
{
    if (m_initialized)
        co_return;
    const QString identifier = safeIdentifier(registration.identifier);
    registration.executablePath = registration.executablePath.trimmed();
    if (registration.executablePath.isEmpty() || !QDir::isAbsolutePath(registration.executablePath))
        throw std::invalid_argument("Invalid argument (appPath): must be absolute");
    QString folder;
    const QString configHome = m_environment("XDG_CONFIG_HOME").trimmed();
    if (!configHome.isEmpty() && QDir::isAbsolutePath(configHome)) {
        folder = configHome + QStringLiteral("/autostart");
    } else {
        const QString home = m_environment("HOME").trimmed();
        if (home.isEmpty())
            throw std::logic_error("HOME is unavailable for XDG autostart setup");
        folder = home + QStringLiteral("/.config/autostart");
    }
    m_file = folder + QLatin1Char('/') + identifier + QStringLiteral(".desktop");
    m_content = desktopEntry(registration);
    m_initialized = true;
}

void LinuxXdgAutoLauncher::requireInitialized(const char* operation) const
{
    if (!m_initialized)
        throw std::logic_error(std::string("LinuxXdgAutoLauncher.") + operation + " called before initialize");
}

QCoro::Task<bool> LinuxXdgAutoLauncher::isEnabled()
{
    requireInitialized("isEnabled");
    QFile file(m_file);
    if (!file.exists())
        co_return false;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("Cannot read " + m_file + ": " + file.errorString()).toStdString());
    co_return QString::fromUtf8(file.readAll()) == m_content;
}

QCoro::Task<bool> LinuxXdgAutoLauncher::enable()
{
    requireInitialized("enable");
    if (!QDir().mkpath(QFileInfo(m_file).absolutePath()))
        throw std::runtime_error(("Cannot create the folder of " + m_file).toStdString());
    // Written whole or not at all.
    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_content.toUtf8()) < 0 || !file.commit())
        throw std::runtime_error(("Cannot write " + m_file + ": " + file.errorString()).toStdString());
    QCoro::Task<bool> reading = isEnabled();
    co_return co_await reading;
}

QCoro::Task<bool> LinuxXdgAutoLauncher::disable()
{
    requireInitialized("disable");
    if (QFile::exists(m_file))
        QFile::remove(m_file);
    co_return !QFile::exists(m_file);
}

QCoro::Task<void> UnsupportedAutoLauncher::initialize(AutoLaunchRegistration)
{
    throw std::logic_error("Auto launch is unavailable on this platform");
    co_return;
}

QCoro::Task<bool> UnsupportedAutoLauncher::disable()
{
    throw std::logic_error("Auto launch unavailable");
    co_return false;
}

std::shared_ptr<AutoLaunchService> createDesktopAutoLaunchService(DesktopAutoLaunchPlatform platform)
{
    if (platform == DesktopAutoLaunchPlatform::linuxXdg)
        return std::make_shared<LinuxXdgAutoLauncher>();
    return std::make_shared<UnsupportedAutoLauncher>();
}

AutoLaunchRegistration autoLaunchRegistration(bool supported)
{
    const BrandConfig& brand = BrandConfig::current();
    QString path;
    if (supported)
        path = stableExecutablePath();
    return {brand.applicationId(), brand.displayName(), path, {QStringLiteral("--background-live-watch")}};
}

AutoLaunchController::AutoLaunchController(std::shared_ptr<AutoLaunchService> service,
                                           AutoLaunchRegistration registration, bool supported)
    : m_service(std::move(service)), m_registration(std::move(registration)), m_supported(supported)
{
    QCoro::Task<AutoLaunchStatus> first = refresh();
    Q_UNUSED(first);
}

void AutoLaunchController::setState(AutoLaunchState state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(m_state);
}

QCoro::Task<void> AutoLaunchController::ensureInitialized()
{
    if (m_initialized)
        co_return;
    if (m_initializing) {
        // Later calls share the running set-up's outcome.
        auto finished = qCoro(this, &AutoLaunchController::initializeFinished);
        const bool done = co_await finished;
        if (!done)
            throw std::runtime_error(m_initializeError.toStdString());
        co_return;
    }
    m_initializing = true;
    bool done = false;
    try {
        QCoro::Task<void> setup = m_service->initialize(m_registration);
        co_await setup;
        done = true;
    } catch (const std::exception& error) {
        m_initializeError = QString::fromUtf8(error.what());
    }
    // A failed set-up is not kept: the next call tries again.
    m_initializing = false;
    m_initialized = done;
    Q_EMIT initializeFinished(done);
    if (!done)
        throw std::runtime_error(m_initializeError.toStdString());
}

QCoro::Task<AutoLaunchStatus> AutoLaunchController::readStatus()
{
    if (!m_supported) {
        setState({AutoLaunchStatus::unavailable, false});
        co_return AutoLaunchStatus::unavailable;
    }
    try {
        QCoro::Task<void> setup = ensureInitialized();
        co_await setup;
        QCoro::Task<bool> reading = m_service->isEnabled();
        const bool on = co_await reading;
        const AutoLaunchStatus status = on ? AutoLaunchStatus::enabled : AutoLaunchStatus::disabled;
        setState({status, m_state.isChanging});
        co_return status;
    } catch (const std::exception& error) {
        appLogger().error(QStringLiteral("[AutoLaunch] Could not read the OS startup registration"),
                          QString::fromUtf8(error.what()));
    }
    setState({AutoLaunchStatus::unavailable, m_state.isChanging});
    co_return AutoLaunchStatus::unavailable;
}

QCoro::Task<AutoLaunchStatus> AutoLaunchController::refresh()
{
    if (m_changing) {
        // A refresh asked during a change reads after it.
        auto changed = qCoro(this, &AutoLaunchController::changeFinished);
        co_await changed;
        QCoro::Task<AutoLaunchStatus> again = refresh();
        co_return co_await again;
    }
    if (m_refreshing) {
        auto finished = qCoro(this, &AutoLaunchController::refreshFinished);
        const AutoLaunchStatus shared = co_await finished;
        co_return shared;
    }
    m_refreshing = true;
    QCoro::Task<AutoLaunchStatus> reading = readStatus();
    const AutoLaunchStatus status = co_await reading;
    m_refreshing = false;
    Q_EMIT refreshFinished(status);
    co_return status;
}

QCoro::Task<bool> AutoLaunchController::change(bool enabled, bool refreshWasRunning)
{
    try {
        if (refreshWasRunning && m_refreshing) {
            auto finished = qCoro(this, &AutoLaunchController::refreshFinished);
            co_await finished;
        }
        const AutoLaunchStatus before = m_state.status;
        QCoro::Task<void> setup = ensureInitialized();
        co_await setup;
        QCoro::Task<bool> changing = enabled ? m_service->enable() : m_service->disable();
        const bool done = co_await changing;
        if (!done) {
            setState({before, false});
            co_return false;
        }
        QCoro::Task<bool> reading = m_service->isEnabled();
        const bool on = co_await reading;
        setState({on ? AutoLaunchStatus::enabled : AutoLaunchStatus::disabled, false});
        co_return on == enabled;
    } catch (const std::exception& error) {
        appLogger().error(QStringLiteral("[AutoLaunch] Could not update the OS startup registration"),
                          QString::fromUtf8(error.what()));
    }
    setState({AutoLaunchStatus::unavailable, false});
    co_return false;
}

QCoro::Task<bool> AutoLaunchController::setEnabled(bool enabled)
{
    if (!m_supported || m_state.isChanging || m_changing)
        co_return false;
    m_changing = true;
    setState({m_state.status, true});
    QCoro::Task<bool> changing = change(enabled, m_refreshing);
    const bool result = co_await changing;
    m_changing = false;
    Q_EMIT changeFinished(result);
    co_return result;
}

} // namespace tarvo
