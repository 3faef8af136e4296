#include "core/desktop/notification_service.h"

#include "core/config/brand_config.h"
#include "core/desktop/window_service.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/process/process_helper.h"
#include "core/utils/clock_waits.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QPointer>
#include <QUrl>
#include <QCoroSignal>

namespace tarvo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");


} // namespace

NotificationService& NotificationService::instance()
{
    static NotificationService* service = new NotificationService(QDBusConnection::sessionBus());
    return *service;
}

NotificationService::NotificationService(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus))
{
    m_openFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
}

QCoro::Task<> NotificationService::initialize()
{
    try {
        m_hasServer = m_bus.isConnected() && m_bus.interface() &&
                      m_bus.interface()->isServiceRegistered(kService).value();
        if (m_hasServer) {
            m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                          SLOT(onActionInvoked(uint, QString)));
            m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                          SLOT(onNotificationClosed(uint, uint)));
        }
        m_initialized = true;
        appLogger().info(QStringLiteral("Notification service initialized"));
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Failed to initialize notification service"), QString::fromUtf8(e.what()));
    }
    co_return;
}

QCoro::Task<std::optional<uint>> NotificationService::notify(QString title, QString body, QStringList actions,
                                                             uint replacesId)
{
    if (!m_hasServer) {
        if (m_fallback && m_fallback(title, body))
            co_return std::optional<uint>(0);
        throw std::runtime_error("no notification server and no tray to show the notice");
    }
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), BrandConfig::current().applicationId());
    message << WindowService::windowTitle() << replacesId << QString() << title << body << actions << hints
            << int(-1);
    QDBusPendingCallWatcher watcher(m_bus.asyncCall(message));
    auto finished = qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    // The server may answer after the service has gone; its callers would resume into it.
    const QPointer<NotificationService> alive(this);
    co_await finished;
    if (!alive)
        co_await sleepForever;
    QDBusPendingReply<uint> reply = watcher;
    if (reply.isError())
        throw std::runtime_error(reply.error().message().toStdString());
    co_return std::optional<uint>(reply.value());
}

void NotificationService::closeOnServer(uint serverId)
{
    if (!m_hasServer || serverId == 0)
        return;
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    message << serverId;
    m_bus.asyncCall(message);
}

QCoro::Task<> NotificationService::show(QString title, QString body)
{
    if (!m_initialized) {
        appLogger().warning(QStringLiteral("Notification service not initialized"));
        co_return;
    }
    try {
        QCoro::Task<std::optional<uint>> shown = notify(title, body, {});
        co_await shown;
        appLogger().debug(QStringLiteral("Shown notification: ") + title);
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Failed to show notification"), QString::fromUtf8(e.what()));
    }
}

QCoro::Task<bool> NotificationService::showIdentified(QString identifier, QString title, QString body, Callback onOpen,
                                                      std::optional<QString> openFolderPath, bool playSound)
{
    if (!m_initialized) {
        appLogger().warning(QStringLiteral("Notification service not initialized"));
        co_return false;
    }
    if (m_identified.contains(identifier))
        closeOnServer(m_identified.take(identifier).serverId);
    QStringList actions{kDefaultAction, QString()};
    if (openFolderPath)
        actions << QStringLiteral("0") << l10n(QStringLiteral("notification.openFolder"));
    Shown entry;
    entry.token = m_nextToken++;
    entry.onOpen = std::move(onOpen);
    if (openFolderPath) {
        const QString folder = *openFolderPath;
        entry.onAction = [this, folder](int index) {
            if (index == 0 && m_openFolder)
                m_openFolder(folder);
        };
    }
    const quint64 token = entry.token;
    m_identified.insert(identifier, entry);
    try {
        QCoro::Task<std::optional<uint>> shown = notify(title, body, actions);
        const std::optional<uint> serverId = co_await shown;
        keepOrWithdraw(identifier, token, serverId.value_or(0));
        if (playSound)
            playCompletionSound();
        appLogger().debug(QStringLiteral("Shown identified notification: ") + identifier);
        co_return true;
    } catch (const std::exception& e) {
        auto it = m_identified.find(identifier);
        if (it != m_identified.end() && it->token == token)
            m_identified.erase(it);
        appLogger().error(QStringLiteral("Failed to show identified notification"), QString::fromUtf8(e.what()));
        co_return false;
    }
}

QCoro::Task<> NotificationService::dismissIdentified(QString identifier)
{
    if (m_identified.contains(identifier))
        closeOnServer(m_identified.take(identifier).serverId);
    co_return;
}

QCoro::Task<bool> NotificationService::showUpdateReady(Callback onOpen, AsyncCallback onRestartNow)
{
    if (!m_initialized) {
        appLogger().warning(QStringLiteral("Notification service not initialized"));
        co_return false;
    }
    const QString id = QString::fromLatin1(kUpdateReadyId);
    if (m_identified.contains(id))
        closeOnServer(m_identified.take(id).serverId);
    const QStringList actions{kDefaultAction, QString(), QStringLiteral("0"), l10n(QStringLiteral("update.restartNow")),
                              QStringLiteral("1"), l10n(QStringLiteral("update.later"))};
    Shown entry;
    entry.token = m_nextToken++;
    entry.onOpen = [onOpen] {
        try {
            if (onOpen)
                onOpen();
        } catch (const std::exception& e) {
            appLogger().error(QStringLiteral("Update notification open failed"), QString::fromUtf8(e.what()));
        }
    };
    entry.onAction = [this, onRestartNow, id](int index) {
        if (index == 1) {
            dismissIdentified(id);
            return;
        }
        if (index != 0 || !onRestartNow)
            return;
        [](AsyncCallback restart) -> QCoro::Task<> {
            try {
                QCoro::Task<> run = restart();
                co_await run;
            } catch (const std::exception& e) {
                appLogger().error(QStringLiteral("Update notification restart failed"), QString::fromUtf8(e.what()));
            }
        }(onRestartNow);
    };
    const quint64 token = entry.token;
    m_identified.insert(id, entry);
    try {
        QCoro::Task<std::optional<uint>> shown =
            notify(l10n(QStringLiteral("autoUpdate.readyToInstall")), l10n(QStringLiteral("autoUpdate.downloadComplete")), actions);
        const std::optional<uint> serverId = co_await shown;
        keepOrWithdraw(id, token, serverId.value_or(0));
        co_return true;
    } catch (const std::exception& e) {
        m_identified.remove(id);
        appLogger().error(QStringLiteral("Failed to show update-ready notification"), QString::fromUtf8(e.what()));
        co_return false;
    }
}

QCoro::Task<> NotificationService::openSystemNotificationSettings()
{
    try {
        QCoro::Task<ProcessResult> opening = ProcessHelper::openNotificationSettings();
        co_await opening;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Failed to open notification settings: ") + QString::fromUtf8(e.what()));
    }
}

void NotificationService::keepOrWithdraw(const QString& identifier, quint64 token, uint serverId)
{
    auto it = m_identified.find(identifier);
    if (it != m_identified.end() && it->token == token) {
        it->serverId = serverId;
        return;
    }
    // Replaced or dismissed while the server had not yet answered: nothing could close it then, and
    // nothing would find it afterwards, so it is withdrawn now.
    closeOnServer(serverId);
}

std::optional<QString> NotificationService::identifierOf(uint serverId) const
{
    for (auto it = m_identified.begin(); it != m_identified.end(); ++it)
        if (it->serverId == serverId && serverId != 0)
            return it.key();
    return std::nullopt;
}

void NotificationService::onActionInvoked(uint id, const QString& actionKey)
{
    const auto identifier = identifierOf(id);
    if (!identifier)
        return;
    const Shown shown = m_identified.value(*identifier);
    if (actionKey == kDefaultAction) {
        if (shown.onOpen)
            shown.onOpen();
        return;
    }
    bool ok = false;
    const int index = actionKey.toInt(&ok);
    if (ok && shown.onAction)
        shown.onAction(index);
}

void NotificationService::onNotificationClosed(uint id, uint)
{
    // Only the notice that is still registered under its identifier is forgotten; a replaced
    // one's late close does not touch its successor.
    if (const auto identifier = identifierOf(id))
        m_identified.remove(*identifier);
}

} // namespace tarvo
