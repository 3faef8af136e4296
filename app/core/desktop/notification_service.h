#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

enum class NotificationPermissionStatus { granted, denied };

// Desktop notifications through the freedesktop notification server (org.freedesktop.Notifications
// on the session bus): plain ones, identified ones that replace or can be withdrawn, with an
// optional "open folder" button, and the update-ready notice with its two buttons. Without a
// server the notice goes to the tray as a balloon, when a fallback is set.
class NotificationService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kUpdateReadyId = "app-update-ready";
    using Callback = std::function<void()>;
    using AsyncCallback = std::function<QCoro::Task<>()>;
    // Shows a notice another way (the tray's balloon); false when it cannot.
    using Fallback = std::function<bool(const QString& title, const QString& body)>;
    using FolderOpener = std::function<void(const QString& folder)>;

    // The process-wide service on the session bus.
    static NotificationService& instance();

    explicit NotificationService(QDBusConnection bus, QObject* parent = nullptr);

    QCoro::Task<> initialize();
    bool isInitialized() const { return m_initialized; }
    bool hasServer() const { return m_hasServer; }

    QCoro::Task<> show(QString title, QString body);
    QCoro::Task<bool> showIdentified(QString identifier, QString title, QString body, Callback onOpen = {},
                                     std::optional<QString> openFolderPath = std::nullopt,
                                     bool playCompletionSound = false);
    QCoro::Task<> dismissIdentified(QString identifier);
    QCoro::Task<bool> showUpdateReady(Callback onOpen, AsyncCallback onRestartNow);
    QCoro::Task<NotificationPermissionStatus> checkPermission() { co_return NotificationPermissionStatus::granted; }
    // Never throws: a desktop without a notification settings page only logs it.
    QCoro::Task<> openSystemNotificationSettings();

    void setFallback(Fallback fallback) { m_fallback = std::move(fallback); }
    void setFolderOpener(FolderOpener opener) { m_openFolder = std::move(opener); }
    bool isRegistered(const QString& identifier) const { return m_identified.contains(identifier); }

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Shown {
        uint serverId = 0;
        quint64 token = 0;
        Callback onOpen;
        std::function<void(int)> onAction;
    };

    QCoro::Task<std::optional<uint>> notify(QString title, QString body, QStringList actions, uint replacesId = 0);
    void closeOnServer(uint serverId);
    // Records the server's id of the notice shown under identifier by the call holding token, or
    // withdraws that notice when another call or a dismissal took the identifier meanwhile.
    void keepOrWithdraw(const QString& identifier, quint64 token, uint serverId);
    void playCompletionSound() {}
    std::optional<QString> identifierOf(uint serverId) const;

    QDBusConnection m_bus;
    bool m_initialized = false;
    bool m_hasServer = false;
    QHash<QString, Shown> m_identified;
    quint64 m_nextToken = 1;
    Fallback m_fallback;
    FolderOpener m_openFolder;
};

} // namespace tarvo
