/*
 * Runs direct downloads and jobs of the download daemon by awaiting bridge operations and turning
 * their replies into domain types. One loop polls a single direct download until it ends; the
 * other reads daemon snapshots, each time from the last sequence it has seen. Both stop when their
 * listener returns false, but a failed read ends the first, while the second reports it and
 * retries after growing pauses. Failures of one-shot operations reach the awaiting caller, except
 * in cleanup. The loops use this object after suspending, so it must outlive them.
 */
#include "features/downloads/data/datasources/download_native_data_source_impl.h"

#include "bridge/native_download_operations.h"
#include "core/logging/app_logger.h"
#include "core/errors/caught_error_text.h"

#include <QCoroTimer>

namespace tarvo {

namespace {

// Values are passed by position, and several neighbours are strings, so a swapped pair would
// compile and mix up the job's fields.
NativeDownloadDaemonJob jobFrom(const DownloadDaemonJobDto& dto)
{
    return NativeDownloadDaemonJob{dto.jobId, dto.commandId, dto.browserIntentId, dto.url, dto.outputPath, dto.state,
                                   dto.revision, static_cast<qint64>(dto.downloadedBytes), static_cast<qint64>(dto.totalBytes),
                                   dto.errorCode, dto.updatedAtMs};
}

} // namespace

DownloadNativeDataSourceImpl::DownloadNativeDataSourceImpl() : m_timing(Timing{}) {}

// The proxy address, cookies, headers and body appear only as markers, which keeps their values
// out of the log. For id "a1", limit 2048 and 4 segments the line reads "Starting download: a1
// (limit: 2048B/s) (segments: 4)".
QString DownloadNativeDataSourceImpl::startLogLine(const NativeDirectDownloadRequest& request)
{
    QString line = QStringLiteral("Starting download: ") + request.nativeId;
    if (request.maxSpeedBytes && *request.maxSpeedBytes >= 1)
        line += QStringLiteral(" (limit: %1B/s)").arg(*request.maxSpeedBytes);
    // A single segment is left out of the line, though startDownload still passes it on.
    if (request.segments && *request.segments > 1)
        line += QStringLiteral(" (segments: %1)").arg(*request.segments);
    if (request.proxyUrl)
        line += QStringLiteral(" (proxy configured)");
    if (request.cookieHeader || request.headersJson || request.requestMethod || request.requestBodyBase64)
        line += QStringLiteral(" (browser context)");
    return line;
}

// The request is taken by value so that the coroutine frame holds it while the bridge call is
// suspended.
QCoro::Task<void> DownloadNativeDataSourceImpl::startDownload(NativeDirectDownloadRequest request)
{
    // Tests presence, not content: a value that is set but empty still selects the call with
    // headers.
    const bool browserContext = request.cookieHeader || request.headersJson || request.requestMethod || request.requestBodyBase64;
    appLogger().info(startLogLine(request));
    // Zero and negative limits stay unset, matching the log line. The check also keeps -1 from
    // becoming a huge unsigned limit.
    std::optional<uint64_t> limit;
    if (request.maxSpeedBytes && *request.maxSpeedBytes >= 1)
        limit = static_cast<uint64_t>(*request.maxSpeedBytes);
    // A negative offset is raised to 0 before the cast, as -1 would otherwise wrap to
    // 18446744073709551615. An unset offset stays unset, distinct from 0.
    std::optional<uint64_t> offset;
    if (request.resumeOffset)
        offset = static_cast<uint64_t>(std::max<qint64>(0, *request.resumeOffset));
    // Clamped like the offset: -2 becomes 0, and that 0 is passed on, unlike a zero speed limit.
    std::optional<uint32_t> segments;
    if (request.segments)
        segments = static_cast<uint32_t>(std::max(0, *request.segments));
    if (browserContext) {
        co_await downloadStartWithHeaders(request.nativeId, request.url, request.outputPath, offset, limit, segments,
                                          request.userAgent, request.proxyUrl, request.headersJson, request.cookieHeader,
                                          request.requestMethod, request.requestBodyBase64);
    } else {
        co_await downloadStart(request.nativeId, request.url, request.outputPath, offset, limit, segments, request.userAgent,
                               request.proxyUrl);
    }
}

QCoro::Task<NativeDownloadProgress> DownloadNativeDataSourceImpl::getProgress(QString nativeId)
{
    const DownloadProgressDto dto = co_await downloadGetProgress(nativeId);
    co_return NativeDownloadProgress::fromRawStatus(static_cast<qint64>(dto.downloadedBytes),
                                                    static_cast<qint64>(dto.totalBytes), dto.status);
}

// Polls first and sleeps afterwards, so the listener gets its first report without waiting for
// pollInterval.
QCoro::Task<void> DownloadNativeDataSourceImpl::watchProgress(QString nativeId, ProgressListener listener)
{
    for (;;) {
        NativeDownloadProgress progress;
        // Only the poll lies inside the try; an exception from the listener is therefore not
        // reported as a poll error.
        std::exception_ptr failure;
        try {
            progress = co_await getProgress(nativeId);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            const QString text = caughtErrorText(failure);
            appLogger().error(QStringLiteral("Progress poll error for ") + nativeId, text);
            // One failed poll ends the watch. The listener gets a made-up failed state with both
            // byte counts at 0, not the last known ones, and its answer no longer matters.
            listener(NativeDownloadProgress{0, 0, QStringLiteral("failed"), QStringLiteral("Progress poll error: ") + text});
            co_return;
        }
        // The listener is called before the terminal test, so the final state is delivered too.
        if (!listener(progress) || progress.isTerminal())
            co_return;
        co_await QCoro::sleepFor(m_timing.pollInterval);
    }
}

QCoro::Task<void> DownloadNativeDataSourceImpl::cancelDownload(QString nativeId)
{
    appLogger().info(QStringLiteral("Cancelling download: ") + nativeId);
    co_await downloadCancel(nativeId);
}

QCoro::Task<void> DownloadNativeDataSourceImpl::pauseDownload(QString nativeId)
{
    appLogger().info(QStringLiteral("Pausing download: ") + nativeId);
    co_await downloadPause(nativeId);
}

QCoro::Task<void> DownloadNativeDataSourceImpl::resumeDownload(QString nativeId)
{
    appLogger().info(QStringLiteral("Resuming download: ") + nativeId);
    co_await downloadResume(nativeId);
}

// Completes normally even when the bridge call fails; the caller learns nothing of the failure,
// which is only logged at debug level.
QCoro::Task<void> DownloadNativeDataSourceImpl::cleanupDownload(QString nativeId)
{
    appLogger().info(QStringLiteral("Cleaning up download: ") + nativeId);
    try {
        co_await downloadCleanup(nativeId);
    } catch (...) {
        // Both values go into one arg call, so a "%2" inside the id is not taken for a
        // placeholder.
        appLogger().debug(QStringLiteral("Cleanup skipped for %1: %2").arg(nativeId, caughtErrorText(std::current_exception())));
    }
}

QCoro::Task<NativeDownloadDaemonProjection> DownloadNativeDataSourceImpl::readDaemonProjection(qint64 afterSequence,
                                                                                               std::chrono::milliseconds wait)
{
    // Clamped as a signed 64-bit value before the cast: -5 gives 0 and 60000 gives 30000.
    const auto waitMs = static_cast<uint32_t>(std::clamp<qint64>(wait.count(), 0, 30000));
    const DownloadDaemonSnapshotDto snapshot = co_await downloadDaemonWatchSnapshot(afterSequence, waitMs);
    NativeDownloadDaemonProjection projection;
    projection.connected = true;
    for (const DownloadDaemonJobDto& job : *snapshot.jobs)
        projection.jobs.insert(job.jobId, jobFrom(job));
    // watchDaemonProjection passes this back as afterSequence on its next read.
    projection.lastSequence = snapshot.lastSequence;
    co_return projection;
}

// The initial disconnected state is not reported; the listener first hears the outcome of the
// first read, good or bad.
QCoro::Task<void> DownloadNativeDataSourceImpl::watchDaemonProjection(ProjectionListener listener)
{
    NativeDownloadDaemonProjection current = NativeDownloadDaemonProjection::disconnected();
    std::chrono::milliseconds delay = m_timing.minRetryDelay;
    for (;;) {
        std::optional<NativeDownloadDaemonProjection> read;
        // The failure is carried out of the handler because C++ does not allow co_await inside a
        // catch block, and the retry below has to sleep.
        std::exception_ptr failure;
        try {
            read = co_await readDaemonProjection(current.lastSequence, m_timing.projectionWait);
        } catch (...) {
            failure = std::current_exception();
        }
        if (read) {
            current = *read;
            // One good read resets the backoff, so the next outage starts again from the shortest
            // pause.
            delay = m_timing.minRetryDelay;
            if (!listener(current))
                co_return;
            // No sleep here: the wait handed to the read is what paces successful rounds.
            continue;
        }
        appLogger().debug(QStringLiteral("[TDM] Shadow projection disconnected: ") + caughtErrorText(failure));
        // The last known jobs and sequence are kept, so the listener still has jobs to show and
        // the next read continues from the same point.
        current = NativeDownloadDaemonProjection::disconnected(current.jobs, current.lastSequence);
        if (!listener(current))
            co_return;
        co_await QCoro::sleepFor(delay);
        // With the default timing the pauses run 250, 500, 1000, 2000, 4000 and then 5000 ms,
        // where they stay.
        delay = std::clamp(delay * 2, m_timing.minRetryDelay, m_timing.maxRetryDelay);
    }
}

// The bridge takes url before outputPath, the reverse of the order here; both are strings, so the
// compiler would not catch a swap.
QCoro::Task<NativeDownloadDaemonCreateOutcome> DownloadNativeDataSourceImpl::createDaemonJob(QString commandId,
                                                                                             std::optional<QString> browserIntentId,
                                                                                             QString outputPath, QString url)
{
    const DownloadDaemonCreateJobDto created = co_await downloadDaemonCreateJob(commandId, browserIntentId, url, outputPath);
    co_return NativeDownloadDaemonCreateOutcome{jobFrom(created.job)};
}

// The outcome carries only the revision from the reply, and a failed call throws instead. The same
// holds for the other job commands below. None of them updates a projection here; job states are
// obtained by reading one.
QCoro::Task<NativeDownloadDaemonCommandOutcome> DownloadNativeDataSourceImpl::pauseDaemonJob(QString commandId, qint64 expectedRevision,
                                                                                             QString jobId)
{
    const DownloadDaemonCommandDto reply = co_await downloadDaemonPauseJob(commandId, jobId, expectedRevision);
    co_return NativeDownloadDaemonCommandOutcome{reply.revision};
}

QCoro::Task<NativeDownloadDaemonCommandOutcome> DownloadNativeDataSourceImpl::resumeDaemonJob(QString commandId, qint64 expectedRevision,
                                                                                              QString jobId)
{
    const DownloadDaemonCommandDto reply = co_await downloadDaemonResumeJob(commandId, jobId, expectedRevision);
    co_return NativeDownloadDaemonCommandOutcome{reply.revision};
}

QCoro::Task<NativeDownloadDaemonCommandOutcome> DownloadNativeDataSourceImpl::cancelDaemonJob(QString commandId, qint64 expectedRevision,
                                                                                              QString jobId)
{
    const DownloadDaemonCommandDto reply = co_await downloadDaemonCancelJob(commandId, jobId, expectedRevision);
    co_return NativeDownloadDaemonCommandOutcome{reply.revision};
}

QCoro::Task<NativeDownloadDaemonCommandOutcome> DownloadNativeDataSourceImpl::retryDaemonJob(QString commandId, qint64 expectedRevision,
                                                                                             QString jobId)
{
    const DownloadDaemonCommandDto reply = co_await downloadDaemonRetryJob(commandId, jobId, expectedRevision);
    co_return NativeDownloadDaemonCommandOutcome{reply.revision};
}

QCoro::Task<NativeDownloadDaemonCommandOutcome> DownloadNativeDataSourceImpl::removeDaemonJob(QString commandId, qint64 expectedRevision,
                                                                                              QString jobId)
{
    const DownloadDaemonCommandDto reply = co_await downloadDaemonRemoveJob(commandId, jobId, expectedRevision);
    co_return NativeDownloadDaemonCommandOutcome{reply.revision};
}

// The priority is passed on unchanged, with no range applied here.
QCoro::Task<NativeDownloadDaemonCommandOutcome> DownloadNativeDataSourceImpl::setDaemonJobPriority(QString commandId,
                                                                                                   qint64 expectedRevision,
                                                                                                   QString jobId, quint32 priority)
{
    const DownloadDaemonCommandDto reply = co_await downloadDaemonSetPriority(commandId, jobId, expectedRevision, priority);
    co_return NativeDownloadDaemonCommandOutcome{reply.revision};
}

} // namespace tarvo
