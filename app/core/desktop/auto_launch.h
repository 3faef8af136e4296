#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// Starting the program when the user logs in, hidden ("--background-live-watch"), so that scheduled
// livestream monitoring keeps running.

// "linux" is a predefined macro for moc, hence linuxXdg.
enum class DesktopAutoLaunchPlatform { windows, macos, linuxXdg, unsupported };
enum class AutoLaunchStatus { loading, enabled, disabled, unavailable };

struct AutoLaunchState {
    AutoLaunchStatus status = AutoLaunchStatus::loading;
    bool isChanging = false;
    bool operator==(const AutoLaunchState&) const = default;
};

// What the registration is made of; fixed when the controller is created.
struct AutoLaunchRegistration {
    QString identifier;
    QString name;
    QString executablePath;
    QStringList arguments;
};

// One desktop's start-at-login facility.
class AutoLaunchService {
public:
    virtual ~AutoLaunchService() = default;
    virtual QCoro::Task<void> initialize(AutoLaunchRegistration registration) = 0;
    virtual QCoro::Task<bool> isEnabled() = 0;
    // Whether the registration is active afterwards.
    virtual QCoro::Task<bool> enable() = 0;
    // Whether the registration is gone afterwards.
    virtual QCoro::Task<bool> disable() = 0;
};

// An XDG autostart entry: "<identifier>.desktop" in "$XDG_CONFIG_HOME/autostart" (or
// "$HOME/.config/autostart"), enabled only while its text is exactly the one this program writes.
class LinuxXdgAutoLauncher : public AutoLaunchService {
public:
    using Environment = std::function<QString(const char* name)>;
    explicit LinuxXdgAutoLauncher(Environment environment = {});

    QCoro::Task<void> initialize(AutoLaunchRegistration registration) override;
    QCoro::Task<bool> isEnabled() override;
    QCoro::Task<bool> enable() override;
    QCoro::Task<bool> disable() override;

    // The entry's file, once initialised.
    QString filePath() const { return m_file; }
    // The entry's text for a registration.
    static QString desktopEntry(const AutoLaunchRegistration& registration);
    // One token of an Exec line: "%" doubled, quoted when it holds a blank or a shell character;
    // throws for NUL, line feed or carriage return.
    static QString escapeExecToken(const QString& value);

private:
    void requireInitialized(const char* operation) const;

    Environment m_environment;
    bool m_initialized = false;
    QString m_file;
    QString m_content;
};

// For a desktop without a facility; the controller never calls it.
class UnsupportedAutoLauncher : public AutoLaunchService {
public:
    QCoro::Task<void> initialize(AutoLaunchRegistration registration) override;
    QCoro::Task<bool> isEnabled() override { co_return false; }
    QCoro::Task<bool> enable() override { co_return false; }
    QCoro::Task<bool> disable() override;
};

std::shared_ptr<AutoLaunchService> createDesktopAutoLaunchService(DesktopAutoLaunchPlatform platform);

// Serialises the calls to the facility and holds the state the screens show: concurrent refreshes
// share one read, one change runs at a time, a refresh asked during a change runs after it. Everything
// runs on the event loop; waiting callers are resumed by the finishing signals.
class AutoLaunchController : public QObject {
    Q_OBJECT
public:
    // Starts reading the status at once.
    AutoLaunchController(std::shared_ptr<AutoLaunchService> service, AutoLaunchRegistration registration, bool supported);

    const AutoLaunchState& state() const { return m_state; }
    QCoro::Task<AutoLaunchStatus> refresh();
    // True when the registration now matches; false at once while a change is pending.
    QCoro::Task<bool> setEnabled(bool enabled);

Q_SIGNALS:
    void stateChanged(const tarvo::AutoLaunchState& state);
    // The end of the running read (its status) and of the running change (its result).
    void refreshFinished(tarvo::AutoLaunchStatus status);
    void changeFinished(bool done);
    void initializeFinished(bool done);

private:
    void setState(AutoLaunchState state);
    QCoro::Task<void> ensureInitialized();
    QCoro::Task<AutoLaunchStatus> readStatus();
    QCoro::Task<bool> change(bool enabled, bool refreshWasRunning);

    std::shared_ptr<AutoLaunchService> m_service;
    AutoLaunchRegistration m_registration;
    bool m_supported;
    AutoLaunchState m_state;
    bool m_refreshing = false;
    bool m_changing = false;
    bool m_initialized = false;
    bool m_initializing = false;
    QString m_initializeError;
};

// The platform this program runs on: linux here, unsupported elsewhere (no other facility is built).
inline const Provider<DesktopAutoLaunchPlatform> desktopAutoLaunchPlatformProvider{
    [](ProviderRef&) {
#ifdef Q_OS_LINUX
        return std::make_shared<DesktopAutoLaunchPlatform>(DesktopAutoLaunchPlatform::linuxXdg);
#else
        return std::make_shared<DesktopAutoLaunchPlatform>(DesktopAutoLaunchPlatform::unsupported);
#endif
    },
    "desktopAutoLaunchPlatformProvider"};

inline const Provider<AutoLaunchService> autoLaunchServiceProvider{
    [](ProviderRef& ref) { return createDesktopAutoLaunchService(ref.read(desktopAutoLaunchPlatformProvider)); },
    "autoLaunchServiceProvider"};

// The registration of this build: the brand's identifier and name, this executable (through the
// install root's "current" link when it runs from an installed version, so that an update keeps
// the entry valid) and "--background-live-watch".
AutoLaunchRegistration autoLaunchRegistration(bool supported);

inline const Provider<AutoLaunchController> autoLaunchControllerProvider{
    [](ProviderRef& ref) {
        const bool supported = ref.read(desktopAutoLaunchPlatformProvider) != DesktopAutoLaunchPlatform::unsupported;
        return std::make_shared<AutoLaunchController>(ref.readShared(autoLaunchServiceProvider),
                                                      autoLaunchRegistration(supported), supported);
    },
    "autoLaunchControllerProvider"};

} // namespace tarvo
