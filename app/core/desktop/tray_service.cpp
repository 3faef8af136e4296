/*
 * Builds the tray menu and turns clicks on the icon and its menu into window and shell actions.
 * Platform signals are connected in initialize() and reach dispatch() as a key, and runAction()
 * does the work for that key. The same keys tie menuEntries(), logLabel() and runAction()
 * together, so a new menu action has to be added to all three. Two flags hold the state of the
 * update entry, and a change to them rebuilds the whole menu. Until initialize() has succeeded,
 * canHideWindow() and showMessage() return false.
 */
#include "core/desktop/tray_service.h"

#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/theme/app_typography.h"

#include <QAction>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

namespace tarvo {

namespace {


// Doubles as the list of known keys: dispatch() drops a key for which this returns an empty
// string, so a menu key missing here would do nothing when clicked.
QString logLabel(const QString& key)
{
    if (key == QLatin1String("show"))
        return QStringLiteral("show app");
    if (key == QLatin1String("new_download"))
        return QStringLiteral("new download");
    if (key == QLatin1String("downloads"))
        return QStringLiteral("show downloads");
    if (key == QLatin1String("settings"))
        return QStringLiteral("settings");
    if (key == QLatin1String("restart_update"))
        return QStringLiteral("restart and update");
    if (key == QLatin1String("quit"))
        return QStringLiteral("quit");
    return {};
}

// Qt's tray icon behind the platform interface. Only a plain click and a context click are passed
// on; other activation reasons, such as a double click, emit nothing.
class SystemTrayPlatform : public TrayPlatform {
public:
    SystemTrayPlatform()
    {
        connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                Q_EMIT leftPressed();
            else if (reason == QSystemTrayIcon::Context)
                Q_EMIT rightPressed();
        });
    }

    bool setIcon(const QString& resourcePath) override
    {
        QIcon icon(resourcePath);
        // A non-null icon does not prove that the resource could be read, so its sizes are checked
        // too. On failure m_icon stays untouched and the caller can try another resource.
        if (icon.isNull() || icon.availableSizes().isEmpty())
            return false;
        m_icon.setIcon(icon);
        m_icon.show();
        return true;
    }
    void setToolTip(const QString& text) override { m_icon.setToolTip(text); }
    void setMenu(const std::vector<TrayMenuEntry>& entries) override
    {
        // QSystemTrayIcon does not take ownership of its context menu, so this class keeps the
        // pointer and deletes the menu itself.
        auto* menu = new QMenu();
        for (const TrayMenuEntry& entry : entries) {
            if (entry.key.isEmpty()) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(entry.label);
            action->setEnabled(entry.enabled);
            // The lambda needs its own copy of the key, because the entries are gone by the time
            // the user clicks.
            const QString key = entry.key;
            connect(action, &QAction::triggered, this, [this, key] { Q_EMIT menuItemClicked(key); });
        }
        // The new menu is installed before the old one is deleted, so the icon never points at a
        // deleted menu. The old menu takes its actions and their connections with it.
        m_icon.setContextMenu(menu);
        delete m_menu;
        m_menu = menu;
    }
    void popUpMenu() override
    {
        // The desktop shows the context menu itself on a right click.
    }
    bool isPresent() const override { return QSystemTrayIcon::isSystemTrayAvailable() && m_icon.isVisible(); }
    bool showMessage(const QString& title, const QString& body) override
    {
        if (!isPresent())
            return false;
        m_icon.showMessage(title, body);
        return true;
    }
    ~SystemTrayPlatform() override { delete m_menu; }

private:
    QSystemTrayIcon m_icon;
    QPointer<QMenu> m_menu;
};

} // namespace

std::unique_ptr<TrayPlatform> makeSystemTrayPlatform() { return std::make_unique<SystemTrayPlatform>(); }

TrayService& TrayService::instance()
{
    // Allocated once and never deleted, so static destruction at exit does not touch its Qt
    // objects.
    static TrayService* service = new TrayService();
    return *service;
}

TrayService::TrayService(std::unique_ptr<TrayPlatform> platform, QObject* parent)
    : QObject(parent), m_platform(std::move(platform))
{
}

// Gives the menu in display order: eight entries, three of them separators, or nine when the
// update entry is visible. The labels are looked up on each call, but the tray shows them only
// after setContextMenu() has run.
std::vector<TrayMenuEntry> TrayService::menuEntries() const
{
    const QString appName = BrandConfig::current().displayName();
    std::vector<TrayMenuEntry> entries;
    entries.push_back({QStringLiteral("show"), l10n(QStringLiteral("tray.showApp"), {{QStringLiteral("appName"), appName}})});
    if (m_updateActionVisible)
        entries.push_back({QStringLiteral("restart_update"), l10n(QStringLiteral("update.restartToUpdate")), m_updateActionEnabled});
    entries.push_back({});
    entries.push_back({QStringLiteral("new_download"), l10n(QStringLiteral("tray.newDownload"))});
    entries.push_back({QStringLiteral("downloads"), l10n(QStringLiteral("tray.showDownloads"))});
    entries.push_back({});
    entries.push_back({QStringLiteral("settings"), l10n(QStringLiteral("tray.settings"))});
    entries.push_back({});
    entries.push_back({QStringLiteral("quit"), l10n(QStringLiteral("tray.quit"), {{QStringLiteral("appName"), appName}})});
    return entries;
}

// Needs a platform: initialize() creates one first, and updateReadyAction() checks for it.
void TrayService::setContextMenu() { m_platform->setMenu(menuEntries()); }

QCoro::Task<> TrayService::initialize()
{
    // Cleared first, so that a repeated call that fails does not leave the service reported as
    // ready.
    m_initialized = false;
    try {
        // A platform given to the constructor is kept, and a second call reuses the one made by
        // the first.
        if (!m_platform)
            m_platform = makeSystemTrayPlatform();
        // Drops the connections of an earlier call; without this, a second initialize() would make
        // each click run its action twice.
        m_platform->disconnect(this);
        connect(m_platform.get(), &TrayPlatform::leftPressed, this, [this] {
            appLogger().debug(QStringLiteral("Tray icon clicked"));
            dispatch(QStringLiteral("show"));
        });
        connect(m_platform.get(), &TrayPlatform::rightPressed, this, [this] { m_platform->popUpMenu(); });
        connect(m_platform.get(), &TrayPlatform::menuItemClicked, this, [this](const QString& key) {
            appLogger().debug(QStringLiteral("Tray menu clicked: ") + key);
            dispatch(key);
        });
        QString icon = AppAssets::resource(AppAssets::trayIcon());
        // The logo is tried when the tray icon cannot be loaded. If both fail, the early return
        // leaves m_initialized false, so the window is not hidden into a tray without an icon.
        if (!m_platform->setIcon(icon) && !m_platform->setIcon(AppAssets::resource(AppAssets::logo()))) {
            appLogger().warning(QStringLiteral("Failed to set tray icon"), icon);
            co_return;
        }
        m_platform->setToolTip(WindowService::windowTitle() + QStringLiteral(" - Video Downloader"));
        setContextMenu();
        m_initialized = true;
        appLogger().info(QStringLiteral("System tray initialized"));
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Failed to initialize system tray"), QString::fromUtf8(e.what()));
    }
}

void TrayService::dispatch(const QString& key)
{
    if (logLabel(key).isEmpty())
        return;
    // The task is not awaited: it runs up to its first suspension here and goes on by itself
    // later.
    runAction(key);
}

// Takes the key by value because the coroutine may outlive the string that dispatch() was given.
// Exceptions derived from std::exception are caught inside, since dispatch() does not wait to see
// them.
QCoro::Task<> TrayService::runAction(QString key)
{
    try {
        if (key == QLatin1String("show")) {
            QCoro::Task<> show = WindowService::show();
            co_await show;
        } else if (key == QLatin1String("new_download") || key == QLatin1String("downloads") ||
                   key == QLatin1String("settings")) {
            QCoro::Task<> show = WindowService::show();
            co_await show;
            // Chosen after the window has been shown, so a callback replaced during that wait is
            // the one that runs.
            const Callback& callback = key == QLatin1String("new_download") ? onNewDownload
                                       : key == QLatin1String("downloads")  ? onShowDownloads
                                                                            : onOpenSettings;
            if (callback)
                callback();
        } else if (key == QLatin1String("restart_update")) {
            if (onRestartAndUpdate) {
                QCoro::Task<> restart = onRestartAndUpdate();
                co_await restart;
            }
        } else if (key == QLatin1String("quit")) {
            appLogger().info(QStringLiteral("Quitting app from tray menu"));
            if (onQuit) {
                QCoro::Task<> quit = onQuit();
                co_await quit;
            } else {
                // Without a quit handler the window is closed instead, which also saves its
                // geometry.
                QCoro::Task<> close = WindowService::close();
                co_await close;
            }
        }
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Tray action failed: ") + logLabel(key), QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> TrayService::updateDownloadStatus(int count)
{
    // Before a platform exists the count is not kept, and initialize() later sets its own tooltip
    // over this one.
    if (m_platform)
        m_platform->setToolTip(trayTooltipForDownloads(count));
    co_return;
}

QCoro::Task<> TrayService::updateReadyAction(bool enabled, bool visible)
{
    if (enabled == m_updateActionEnabled && visible == m_updateActionVisible)
        co_return;
    // Kept for the catch below. If the first call, with both arguments true, comes before a tray
    // exists, the flags return to false and the same call can succeed later instead of being
    // dropped as unchanged.
    const bool oldEnabled = m_updateActionEnabled;
    const bool oldVisible = m_updateActionVisible;
    m_updateActionEnabled = enabled;
    m_updateActionVisible = visible;
    try {
        if (!m_platform)
            throw std::runtime_error("no tray");
        // Runs after the flags are set, because menuEntries() reads them.
        setContextMenu();
    } catch (const std::exception& e) {
        m_updateActionEnabled = oldEnabled;
        m_updateActionVisible = oldVisible;
        appLogger().error(QStringLiteral("Failed to update tray update action"), QString::fromUtf8(e.what()));
    }
}

QCoro::Task<bool> TrayService::canHideWindow()
{
    // The icon's bounds are not available from every tray host on this desktop: a tray that
    // exists and shows the icon counts as present.
    co_return m_initialized && m_platform && m_platform->isPresent();
}

bool TrayService::showMessage(const QString& title, const QString& body)
{
    return m_initialized && m_platform && m_platform->showMessage(title, body);
}

// A count of 0 gives the bare name, 1 adds "1 active download" after a dash and 3 adds "3 active
// downloads".
QString trayTooltipForDownloads(int count)
{
    const QString name = BrandConfig::current().displayName();
    if (count == 0)
        return name;
    return name + QStringLiteral(" \u2014 ") + QString::number(count) + QStringLiteral(" active download") +
           (count == 1 ? QString() : QStringLiteral("s"));
}

// Running jobs keep the program alive even when the user did not choose the tray: with 2 jobs and
// no tray the window is minimized, since a hidden one would have no icon to bring it back. It
// quits only when no job runs and minimizeToTray is off.
WindowCloseAction windowCloseAction(int runningJobs, bool minimizeToTray, bool trayAvailable)
{
    if (minimizeToTray || runningJobs > 0)
        return trayAvailable ? WindowCloseAction::hide : WindowCloseAction::minimize;
    return WindowCloseAction::quit;
}

} // namespace tarvo
