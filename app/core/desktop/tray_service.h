#pragma once

#include "core/desktop/window_service.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tarvo {

// One entry of the tray's context menu; an empty key is a separator.
struct TrayMenuEntry {
    QString key;
    QString label;
    bool enabled = true;
    bool operator==(const TrayMenuEntry&) const = default;
};

// What the tray needs of the desktop: the icon, its tooltip and menu, and whether it is really
// there. The real one is QSystemTrayIcon; tests give a recording one.
class TrayPlatform : public QObject {
    Q_OBJECT
public:
    virtual bool setIcon(const QString& resourcePath) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setMenu(const std::vector<TrayMenuEntry>& entries) = 0;
    virtual void popUpMenu() = 0;
    // A system tray exists and the icon is shown in it.
    virtual bool isPresent() const = 0;
    virtual bool showMessage(const QString& title, const QString& body) = 0;

Q_SIGNALS:
    void leftPressed();
    void rightPressed();
    void menuItemClicked(const QString& key);
};

std::unique_ptr<TrayPlatform> makeSystemTrayPlatform();

// The program's icon in the system tray: tooltip, context menu and the shell's actions behind it.
class TrayService : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void()>;
    using AsyncCallback = std::function<QCoro::Task<>()>;

    static TrayService& instance();
    explicit TrayService(std::unique_ptr<TrayPlatform> platform = {}, QObject* parent = nullptr);

    Callback onNewDownload;
    Callback onShowDownloads;
    Callback onOpenSettings;
    AsyncCallback onRestartAndUpdate;
    AsyncCallback onQuit;

    QCoro::Task<> initialize();
    bool isInitialized() const { return m_initialized; }
    QCoro::Task<> updateDownloadStatus(int count);
    QCoro::Task<> updateReadyAction(bool enabled, bool visible);
    QCoro::Task<bool> canHideWindow();
    // A balloon from the tray icon (notifications fall back to it without a server).
    bool showMessage(const QString& title, const QString& body);

    std::vector<TrayMenuEntry> menuEntries() const;
    TrayPlatform* platform() const { return m_platform.get(); }

    // Starts the action of a menu key without waiting; failures are logged with the action's label.
    void dispatch(const QString& key);

private:
    QCoro::Task<> runAction(QString key);
    void setContextMenu();

    std::unique_ptr<TrayPlatform> m_platform;
    bool m_initialized = false;
    bool m_updateActionVisible = false;
    bool m_updateActionEnabled = false;
};

QString trayTooltipForDownloads(int count);
WindowCloseAction windowCloseAction(int runningJobs, bool minimizeToTray, bool trayAvailable);

} // namespace tarvo
