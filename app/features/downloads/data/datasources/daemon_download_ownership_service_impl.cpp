#include "features/downloads/data/datasources/daemon_download_ownership_service_impl.h"

#include "bridge/bridge_errors.h"
#include "core/logging/app_logger.h"
#include "core/errors/caught_error_text.h"
#include "features/downloads/domain/entities/download_entity.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QFileInfo>
#include <QRegularExpression>

namespace tarvo {

namespace {

bool isTerminalState(const QString& state)
{
    return state == QLatin1String("completed") || state == QLatin1String("failed") || state == QLatin1String("cancelled")
        || state == QLatin1String("removed");
}

} // namespace

DaemonDownloadOwnershipServiceImpl::DaemonDownloadOwnershipServiceImpl(std::shared_ptr<DownloadLocalDataSource> local,
                                                                       std::shared_ptr<DownloadNativeDataSource> native,
                                                                       TimeSource clock)
    : m_local(std::move(local)), m_native(std::move(native)), m_clock(std::move(clock))
{
}

DaemonDownloadOwnershipServiceImpl::~DaemonDownloadOwnershipServiceImpl()
{
    *m_stopped = true;
}

std::optional<DownloadStatus> DaemonDownloadOwnershipServiceImpl::statusForDaemonState(const QString& state)
{
    static const QHash<QString, DownloadStatus> table{
        {QStringLiteral("queued"), DownloadStatus::queued},          {QStringLiteral("transferring"), DownloadStatus::downloading},
        {QStringLiteral("paused"), DownloadStatus::paused},          {QStringLiteral("waitingForNetwork"), DownloadStatus::waitingForNetwork},
        {QStringLiteral("verifying"), DownloadStatus::postProcessing}, {QStringLiteral("finalizing"), DownloadStatus::postProcessing},
        {QStringLiteral("completed"), DownloadStatus::completed},    {QStringLiteral("failed"), DownloadStatus::failed},
        {QStringLiteral("cancelling"), DownloadStatus::cancelled},   {QStringLiteral("cancelled"), DownloadStatus::cancelled},
        {QStringLiteral("removing"), DownloadStatus::cancelled},     {QStringLiteral("removed"), DownloadStatus::cancelled},
    };
    const auto it = table.constFind(state);
    return it == table.constEnd() ? std::nullopt : std::optional<DownloadStatus>(*it);
}

QString DaemonDownloadOwnershipServiceImpl::failureTextFor(const std::optional<QString>& daemonCode)
{
    static const QHash<QString, QString> codes{
        {QStringLiteral("authenticationRequired"), QStringLiteral("loginRequired")},
        {QStringLiteral("accessDenied"), QStringLiteral("accessDenied")},
        {QStringLiteral("sourceNotFound"), QStringLiteral("contentUnavailable")},
        {QStringLiteral("sourceChanged"), QStringLiteral("contentUnavailable")},
        {QStringLiteral("rangeNotSatisfiable"), QStringLiteral("contentUnavailable")},
        {QStringLiteral("rateLimited"), QStringLiteral("rateLimited")},
        {QStringLiteral("serverError"), QStringLiteral("serverError")},
        {QStringLiteral("diskFull"), QStringLiteral("diskFull")},
        {QStringLiteral("permissionDenied"), QStringLiteral("permissionDenied")},
        {QStringLiteral("pathNotFound"), QStringLiteral("pathNotFound")},
        {QStringLiteral("networkOffline"), QStringLiteral("networkOffline")},
        {QStringLiteral("networkTimeout"), QStringLiteral("networkTimeout")},
        {QStringLiteral("connectionRefused"), QStringLiteral("connectionRefused")},
        {QStringLiteral("sslError"), QStringLiteral("sslError")},
    };
    const QString code = daemonCode ? codes.value(*daemonCode, QStringLiteral("unknown")) : QStringLiteral("unknown");
    return code + QLatin1Char(':') + (daemonCode ? *daemonCode : QStringLiteral("Daemon transfer failed"));
}

void DaemonDownloadOwnershipServiceImpl::startProjection()
{
    if (m_started)
        return;
    m_started = true;
    const auto stopped = m_stopped;
    const DownloadNativeDataSource::ProjectionListener listener = [this, stopped](const NativeDownloadDaemonProjection& projection) {
        if (*stopped)
            return false;
        if (projection.connected) {
            m_apply->queue.push_back(projection);
            if (!m_apply->applying)
                applyQueued();
        }
        return true;
    };
    const std::shared_ptr<DownloadNativeDataSource> native = m_native;
    [](std::shared_ptr<DownloadNativeDataSource> source, DownloadNativeDataSource::ProjectionListener onProjection) -> QCoro::Task<void> {
        try {
            co_await source->watchDaemonProjection(onProjection);
        } catch (...) {
            appLogger().error(QStringLiteral("[TDM] Projection stream failed"), caughtErrorText(std::current_exception()));
        }
    }(native, listener);
}

QCoro::Task<void> DaemonDownloadOwnershipServiceImpl::applyQueued()
{
    // Only the shared state is touched once the service has been stopped (it may be gone).
    const std::shared_ptr<ApplyState> state = m_apply;
    state->applying = true;
    while (!state->queue.empty() && !*state->stopped) {
        NativeDownloadDaemonProjection projection = state->queue.front();
        state->queue.pop_front();
        try {
            co_await reconcileProjection(projection);
        } catch (...) {
            appLogger().error(QStringLiteral("[TDM] Failed to apply daemon projection"), caughtErrorText(std::current_exception()));
        }
    }
    state->applying = false;
}

QCoro::Task<bool> DaemonDownloadOwnershipServiceImpl::confirmOwnership(QString commandId, QString jobId, qint64 revision)
{
    if (co_await m_local->confirmDaemonOwnership(commandId, jobId, revision))
        co_return true;
    const std::optional<db::DownloadEngineLink> link = co_await m_local->getDaemonOwnershipByCommandId(commandId);
    co_return link && link->engineJobId == jobId && link->engineRevision >= revision;
}

QCoro::Task<std::optional<db::DownloadEngineLink>> DaemonDownloadOwnershipServiceImpl::adoptBrowserJob(NativeDownloadDaemonJob job)
{
    const QString intent = job.browserIntentId.value_or(QString()).trimmed();
    if (intent.isEmpty() || job.url.isEmpty() || job.outputPath.isEmpty() || job.commandId.isEmpty())
        co_return std::nullopt;
    // Only absolute POSIX paths name a place on this system where the record can point.
    std::optional<NewDownloadRow> row;
    const std::optional<DownloadStatus> status = statusForDaemonState(job.state);
    if (job.outputPath.startsWith(QLatin1Char('/')) && status) {
        const QFileInfo path(job.outputPath);
        const QString folder = path.path();
        const QString name = path.fileName();
        if (!name.isEmpty() && !folder.isEmpty() && folder != QLatin1String(".")) {
            NewDownloadRow r;
            r.browserIntentId = intent;
            r.downloadMethod = download_method::native;
            r.filename = name;
            r.title = name;
            r.initialStatus = *status;
            r.platform = QStringLiteral("browser");
            r.savePath = folder;
            r.url = job.url;
            r.sourceUrl = job.url;
            row = r;
        }
    }
    const std::optional<qint64> id = co_await m_local->adoptBrowserDaemonJob(intent, job.commandId, row);
    if (!id)
        co_return std::nullopt;
    if (!co_await confirmOwnership(job.commandId, job.jobId, job.revision))
        co_return std::nullopt;
    const std::optional<db::DownloadEngineLink> link = co_await m_local->getDaemonOwnership(*id);
    co_return link;
}

QCoro::Task<int> DaemonDownloadOwnershipServiceImpl::reconcileProjection(NativeDownloadDaemonProjection projection)
{
    int projected = 0;
    for (const NativeDownloadDaemonJob& job : projection.jobs) {
        std::optional<db::DownloadEngineLink> link = co_await m_local->getDaemonOwnershipByJobId(job.jobId);
        if (!link)
            link = co_await m_local->getDaemonOwnershipByCommandId(job.commandId);
        if (!link)
            link = co_await adoptBrowserJob(job);
        if (!link)
            continue;
        // Awaited on its own: g++ 12 destroys the task of a co_await inside "&&" once too often.
        if (!link->engineJobId) {
            const bool confirmed = co_await confirmOwnership(link->commandId, job.jobId, job.revision);
            if (!confirmed)
                continue;
        }
        if (co_await m_local->reconcileDaemonOwnership(job.jobId, job.revision, projection.lastSequence)) {
            co_await projectJob(job);
            ++projected;
        }
    }
    co_return projected;
}

QCoro::Task<void> DaemonDownloadOwnershipServiceImpl::projectJob(NativeDownloadDaemonJob job)
{
    const std::optional<db::DownloadEngineLink> link = co_await m_local->getDaemonOwnershipByJobId(job.jobId);
    if (!link || job.revision < link->engineRevision)
        co_return;
    const std::optional<db::Download> download = co_await m_local->getDownloadById(link->downloadId);
    if (!download)
        co_return;
    const qint64 time = job.updatedAtMs >= 1 ? job.updatedAtMs : m_clock().toMSecsSinceEpoch();
    qint64 speed = 0;
    const auto sample = m_speedSamples.constFind(job.jobId);
    if (job.state == QLatin1String("transferring") && sample != m_speedSamples.constEnd() && time > sample->epochMs
        && job.downloadedBytes >= sample->bytes)
        speed = (job.downloadedBytes - sample->bytes) * 1000 / (time - sample->epochMs);
    m_speedSamples.insert(job.jobId, SpeedSample{job.downloadedBytes, time});
    const std::optional<DownloadStatus> status = statusForDaemonState(job.state);
    if (!status) {
        appLogger().warning(QStringLiteral("[TDM] Ignoring unknown daemon state: ") + job.state);
        co_return;
    }
    const std::optional<QString> failure =
        job.state == QLatin1String("failed") ? std::optional<QString>(failureTextFor(job.errorCode)) : std::nullopt;
    co_await m_local->projectDaemonDownload(job.jobId, job.revision, job.downloadedBytes, speed, job.totalBytes, *status, failure);
    if (isTerminalState(job.state))
        m_speedSamples.remove(job.jobId);
}

QCoro::Task<NativeDownloadDaemonCreateOutcome> DaemonDownloadOwnershipServiceImpl::claimAndCreateDirectJob(
    QString commandId, qint64 downloadId, std::optional<QString> browserIntentId, QString outputPath, QString url)
{
    const std::optional<db::DownloadEngineLink> link = co_await m_local->getDaemonOwnership(downloadId);
    if (!link)
        co_await m_local->prepareDaemonOwnership(commandId, downloadId);
    else if (link->commandId != commandId)
        throw StateError(QStringLiteral("Download %1 is already claimed by another daemon command").arg(downloadId));
    startProjection();
    const NativeDownloadDaemonCreateOutcome created = co_await m_native->createDaemonJob(commandId, browserIntentId, outputPath, url);
    if (!co_await confirmOwnership(commandId, created.job.jobId, created.job.revision))
        throw StateError(QStringLiteral("Daemon ownership receipt conflicts with local state"));
    co_await projectJob(created.job);
    co_return created;
}

QCoro::Task<NativeDownloadDaemonCommandOutcome> DaemonDownloadOwnershipServiceImpl::send(const QString& name, const QString& commandId,
                                                                                          qint64 revision, const QString& jobId)
{
    if (name == QLatin1String("pause"))
        co_return co_await m_native->pauseDaemonJob(commandId, revision, jobId);
    if (name == QLatin1String("resume"))
        co_return co_await m_native->resumeDaemonJob(commandId, revision, jobId);
    if (name == QLatin1String("cancel"))
        co_return co_await m_native->cancelDaemonJob(commandId, revision, jobId);
    if (name == QLatin1String("retry"))
        co_return co_await m_native->retryDaemonJob(commandId, revision, jobId);
    if (name == QLatin1String("remove"))
        co_return co_await m_native->removeDaemonJob(commandId, revision, jobId);
    const quint32 priority = name.mid(QStringLiteral("priority-").size()).toUInt();
    co_return co_await m_native->setDaemonJobPriority(commandId, revision, jobId, priority);
}

QCoro::Task<NativeDownloadDaemonCommandOutcome> DaemonDownloadOwnershipServiceImpl::command(qint64 downloadId, QString name)
{
    for (int attempt = 1;; ++attempt) {
        const std::optional<db::DownloadEngineLink> link = co_await m_local->getDaemonOwnership(downloadId);
        if (!link)
            throw StateError(QStringLiteral("Download %1 is not daemon-owned").arg(downloadId));
        if (!link->engineJobId)
            throw StateError(QStringLiteral("Download %1 is awaiting daemon create reconciliation").arg(downloadId));
        const QString jobId = *link->engineJobId;
        const QString commandId = QStringLiteral("tdm-%1-%2-r%3").arg(name, jobId).arg(link->engineRevision);
        std::exception_ptr failure;
        try {
            const NativeDownloadDaemonCommandOutcome outcome = co_await send(name, commandId, link->engineRevision, jobId);
            if (co_await m_local->reconcileDaemonOwnership(jobId, outcome.revision, link->lastEventSequence))
                co_return outcome;
            // A projection applied meanwhile may already hold this receipt or a newer state: the
            // accepted command is then no failure.
            const std::optional<db::DownloadEngineLink> fresh = co_await m_local->getDaemonOwnership(downloadId);
            bool held = fresh && fresh->engineJobId == jobId && fresh->engineRevision >= outcome.revision;
            if (!held && fresh && fresh->engineJobId == jobId)
                held = co_await m_local->reconcileDaemonOwnership(jobId, outcome.revision, fresh->lastEventSequence);
            if (held)
                co_return outcome;
            throw StateError(QStringLiteral("Daemon command receipt is stale or conflicts locally"));
        } catch (...) {
            failure = std::current_exception();
        }
        if (attempt >= 3 || !caughtErrorText(failure).contains(QLatin1String("revisionConflict")))
            std::rethrow_exception(failure);
        const NativeDownloadDaemonProjection fresh = co_await m_native->readDaemonProjection(0, std::chrono::milliseconds(0));
        co_await reconcileProjection(fresh);
    }
}

QCoro::Task<void> DaemonDownloadOwnershipServiceImpl::cancel(qint64 downloadId)
{
    co_await command(downloadId, QStringLiteral("cancel"));
}

QCoro::Task<void> DaemonDownloadOwnershipServiceImpl::pause(qint64 downloadId)
{
    co_await command(downloadId, QStringLiteral("pause"));
}

QCoro::Task<void> DaemonDownloadOwnershipServiceImpl::resume(qint64 downloadId)
{
    co_await command(downloadId, QStringLiteral("resume"));
}

QCoro::Task<void> DaemonDownloadOwnershipServiceImpl::retry(qint64 downloadId)
{
    co_await command(downloadId, QStringLiteral("retry"));
}

QCoro::Task<void> DaemonDownloadOwnershipServiceImpl::remove(qint64 downloadId)
{
    co_await command(downloadId, QStringLiteral("remove"));
}

QCoro::Task<void> DaemonDownloadOwnershipServiceImpl::setPriority(qint64 downloadId, int priority)
{
    co_await command(downloadId, QStringLiteral("priority-%1").arg(priority));
}

QCoro::Task<void> DaemonDownloadOwnershipServiceImpl::removeForLibraryDelete(qint64 downloadId)
{
    const QDateTime deadline = m_clock().addMSecs(10000);
    qint64 lastSequence = 0;
    bool cancelSent = false;
    for (;;) {
        if (m_clock() >= deadline)
            throw TimeoutException(QStringLiteral("Timed out waiting for daemon removal before library delete"),
                                   std::chrono::milliseconds(10000));
        const NativeDownloadDaemonProjection projection = co_await m_native->readDaemonProjection(
            lastSequence, lastSequence != 0 ? std::chrono::milliseconds(500) : std::chrono::milliseconds(0));
        lastSequence = projection.lastSequence;
        co_await reconcileProjection(projection);
        const std::optional<db::DownloadEngineLink> link = co_await m_local->getDaemonOwnership(downloadId);
        if (!link || !link->engineJobId || !projection.jobs.contains(*link->engineJobId)) {
            // Nothing to wait on yet; give the daemon a moment before reading again.
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            continue;
        }
        const QString state = projection.jobs.value(*link->engineJobId).state;
        if (state == QLatin1String("removed"))
            co_return;
        if (state == QLatin1String("cancelled") || state == QLatin1String("failed") || state == QLatin1String("completed")) {
            co_await command(downloadId, QStringLiteral("remove"));
            co_return;
        }
        if (state == QLatin1String("removing") || state == QLatin1String("cancelling") || state == QLatin1String("finalizing"))
            continue;
        if (!cancelSent) {
            cancelSent = true;
            co_await command(downloadId, QStringLiteral("cancel"));
        }
    }
}

QCoro::Task<void> DaemonDownloadOwnershipServiceImpl::dispose()
{
    *m_stopped = true;
    const std::shared_ptr<ApplyState> state = m_apply;
    while (state->applying)
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    m_speedSamples.clear();
}

} // namespace tarvo
