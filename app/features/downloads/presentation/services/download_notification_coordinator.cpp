#include "features/downloads/presentation/services/download_notification_coordinator.h"

#include "core/l10n/app_localizations.h"
#include "core/logging/app_logger.h"
#include "features/downloads/domain/entities/download_source_identity_scope.h"
#include "features/downloads/domain/services/download_control_rules.h"
#include "features/downloads/domain/entities/playlist_group_ids.h"


#include <algorithm>

namespace tarvo {

namespace {

bool ended(DownloadStatus status)
{
    return !download_control::isCancellable(status);
}

bool failedForDiskFull(const DownloadEntity& d)
{
    return d.status == DownloadStatus::failed
        && DownloadErrorCodeX::fromStoredMessage(d.errorMessage) == DownloadErrorCode::diskFull;
}

QString diskFullHint()
{
    return AppLocalizations::errorFeedbackHint(DownloadErrorCodeX::localizationName(DownloadErrorCode::diskFull));
}

std::optional<QString> nonBlank(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

} // namespace

DownloadNotificationCoordinator::DownloadNotificationCoordinator(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
}

DownloadNotificationCoordinator::~DownloadNotificationCoordinator()
{
    dispose();
}

std::optional<QString> DownloadNotificationCoordinator::logicalGroupKey(const DownloadEntity& download)
{
    if (const std::optional<QString> playlist = nonBlank(download.playlistId))
        if (isBatchDownloadGroupId(*playlist) || isSourceExecutionGroupId(*playlist))
            return QStringLiteral("playlist:") + *playlist;
    if (download.sourceKind == QLatin1String("tiktok_post"))
        if (const std::optional<QString> selection = nonBlank(download.sourceSelectionId))
            if (isTikTokPostSelectionId(*selection))
                return QStringLiteral("source:tiktok_post:") + *selection;
    return std::nullopt;
}

bool DownloadNotificationCoordinator::enabled() const
{
    return !m_disposed && (!m_deps.notificationsEnabled || m_deps.notificationsEnabled());
}

void DownloadNotificationCoordinator::updateSnapshot(const DownloadList& downloads)
{
    if (m_disposed)
        return;
    m_snapshot = downloads;
    const QList<QString> armed = m_groupTimers.keys();
    for (const QString& key : armed)
        if (signatureOf(key) != m_groupSignatures.value(key))
            scheduleGroup(key);
}

QCoro::Task<> DownloadNotificationCoordinator::handleTerminal(DownloadEntity download)
{
    if (!enabled())
        co_return;
    const std::optional<QString> key = logicalGroupKey(download);
    if (key) {
        scheduleGroup(*key);
        co_return;
    }
    QCoro::Task<> single = deliverSingle(std::move(download));
    co_await single;
}

QString DownloadNotificationCoordinator::signatureOf(const QString& key) const
{
    QList<const DownloadEntity*> members;
    for (const DownloadEntity& d : std::as_const(m_snapshot))
        if (logicalGroupKey(d) == key)
            members << &d;
    std::sort(members.begin(), members.end(), [](const auto* a, const auto* b) { return a->id < b->id; });
    QStringList parts;
    for (const DownloadEntity* d : members)
        parts << QStringLiteral("%1:%2").arg(d->id).arg(toDbString(d->status));
    return parts.join(QLatin1Char('|'));
}

void DownloadNotificationCoordinator::scheduleGroup(const QString& key)
{
    if (const std::shared_ptr<ScheduledCall> earlier = m_groupTimers.take(key))
        earlier->cancel();
    m_groupSignatures.insert(key, signatureOf(key));
    std::unique_ptr<ScheduledCall> call = m_deps.clock->callAfter(kGroupDelay, this, [this, key] {
        // The firing timer is released on a later turn, not inside its own call.
        std::shared_ptr<ScheduledCall> self = m_groupTimers.take(key);
        QMetaObject::invokeMethod(this, [self] {}, Qt::QueuedConnection);
        m_groupSignatures.remove(key);
        QCoro::Task<> group = deliverGroup(key);
        Q_UNUSED(group);
    });
    m_groupTimers.insert(key, std::shared_ptr<ScheduledCall>(std::move(call)));
}

QCoro::Task<> DownloadNotificationCoordinator::deliverGroup(QString key)
{
    if (!enabled())
        co_return;
    QList<DownloadEntity> members;
    for (const DownloadEntity& d : std::as_const(m_snapshot))
        if (logicalGroupKey(d) == key)
            members << d;
    if (members.isEmpty())
        co_return;
    for (const DownloadEntity& d : members)
        if (!ended(d.status) || (m_deps.hasPendingRecovery && m_deps.hasPendingRecovery(d.id)))
            co_return;
    if (members.size() == 1) {
        QCoro::Task<> single = deliverSingle(members.first());
        co_await single;
        co_return;
    }
    const std::weak_ptr<bool> alive = m_alive;
    if (m_deps.isGroupedSourceExecutionDownload) {
        QCoro::Task<bool> lookup = m_deps.isGroupedSourceExecutionDownload(members.first().id);
        const bool ownedByExecution = co_await lookup;
        if (ownedByExecution || alive.expired() || m_disposed)
            co_return;
    }
    const DownloadEntity& first = members.first();
    int completed = 0;
    int failed = 0;
    int cancelled = 0;
    bool diskFull = false;
    std::optional<QString> folder;
    for (const DownloadEntity& d : members) {
        if (d.status == DownloadStatus::completed) {
            ++completed;
            if (!folder)
                folder = d.savePath;
        }
        failed += d.status == DownloadStatus::failed ? 1 : 0;
        cancelled += d.status == DownloadStatus::cancelled ? 1 : 0;
        diskFull = diskFull || failedForDiskFull(d);
    }
    const qint64 total = members.size();
    DownloadNotificationMessage message;
    message.id = QStringLiteral("download_group:") + key;
    message.title = nonBlank(first.playlistTitle).value_or(nonBlank(first.title).value_or(first.filename));
    if (completed == total)
        message.body = AppLocalizations::sourceExecutionNotificationCompleted(completed, total);
    else if (completed == 0)
        message.body = AppLocalizations::sourceExecutionNotificationFailed(total);
    else
        message.body = AppLocalizations::sourceExecutionNotificationCompletedWithErrors(completed, total, failed + cancelled);
    if (diskFull)
        message.body = diskFullHint() + QLatin1Char('\n') + message.body;
    const bool allCompleted = completed == total;
    message.type = allCompleted ? AppNotificationType::downloadComplete : AppNotificationType::downloadFailed;
    message.metadata.insert(QStringLiteral("groupKey"), key);
    if (const std::optional<QString> playlist = nonBlank(first.playlistId))
        message.metadata.insert(QStringLiteral("playlistId"), *playlist);
    if (const std::optional<QString> selection = nonBlank(first.sourceSelectionId))
        message.metadata.insert(QStringLiteral("sourceSelectionId"), *selection);
    message.openFolderPath = folder;
    message.playCompletionSound = allCompleted;
    QCoro::Task<> delivery = deliver(std::move(message));
    co_await delivery;
}

QCoro::Task<> DownloadNotificationCoordinator::deliverSingle(DownloadEntity download)
{
    const std::weak_ptr<bool> alive = m_alive;
    if (m_deps.isGroupedSourceExecutionDownload) {
        QCoro::Task<bool> lookup = m_deps.isGroupedSourceExecutionDownload(download.id);
        const bool ownedByExecution = co_await lookup;
        if (ownedByExecution || alive.expired() || m_disposed)
            co_return;
    }
    const bool completed = download.status == DownloadStatus::completed;
    const bool diskFull = failedForDiskFull(download);
    DownloadNotificationMessage message;
    message.id = QStringLiteral("download:%1").arg(download.id);
    message.type = completed ? AppNotificationType::downloadComplete : AppNotificationType::downloadFailed;
    if (completed)
        message.title = AppLocalizations::notificationDownloadCompleted();
    else if (diskFull)
        message.title = AppLocalizations::errorFeedbackTitle(DownloadErrorCodeX::localizationName(DownloadErrorCode::diskFull));
    else
        message.title = AppLocalizations::notificationDownloadFailed();
    message.body = diskFull ? download.filename + QLatin1Char('\n') + diskFullHint() : download.filename;
    message.metadata.insert(QStringLiteral("downloadId"), QString::number(download.id));
    if (completed)
        message.openFolderPath = download.savePath;
    message.playCompletionSound = completed;
    QCoro::Task<> delivery = deliver(std::move(message));
    co_await delivery;
}

QCoro::Task<> DownloadNotificationCoordinator::deliver(DownloadNotificationMessage message)
{
    if (!enabled())
        co_return;
    const QString fingerprint = message.fingerprint();
    const auto known = m_fingerprints.constFind(message.id);
    if (known != m_fingerprints.constEnd() && *known == fingerprint)
        co_return;
    if (known == m_fingerprints.constEnd()) {
        if (m_fingerprintOrder.size() >= kFingerprintMemory)
            m_fingerprints.remove(m_fingerprintOrder.takeFirst());
        m_fingerprintOrder << message.id;
    }
    m_fingerprints.insert(message.id, fingerprint);

    const std::weak_ptr<bool> alive = m_alive;
    if (m_deps.deliverInApp) {
        QCoro::Task<> inApp = m_deps.deliverInApp(message);
        co_await inApp;
    }
    if (alive.expired())
        co_return;
    bool focused = false;
    if (m_deps.windowFocused) {
        try {
            QCoro::Task<bool> focus = m_deps.windowFocused();
            focused = co_await focus;
        } catch (const std::exception&) {
            focused = false;
        }
    }
    if (alive.expired() || m_disposed)
        co_return;
    if (focused) {
        if (m_deps.dismissSystem) {
            QCoro::Task<> dismiss = m_deps.dismissSystem(message.id);
            co_await dismiss;
        }
    } else if (m_deps.deliverSystem) {
        QCoro::Task<> system = m_deps.deliverSystem(message);
        co_await system;
    }
}

void DownloadNotificationCoordinator::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    for (const std::shared_ptr<ScheduledCall>& timer : std::as_const(m_groupTimers))
        timer->cancel();
    m_groupTimers.clear();
    m_groupSignatures.clear();
    m_fingerprints.clear();
    m_fingerprintOrder.clear();
    m_snapshot.clear();
}

} // namespace tarvo
