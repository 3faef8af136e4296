#include "daemon/download_daemon.h"

#include "runtime/dispatcher.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <sys/stat.h>
#include <thread>

namespace tarvo::native {

using native_abi::Operation;

struct DownloadDaemon::Entry {
    DaemonJob job;
    TransferControl control;
    // Raised for every transfer started; a transfer that ends after its job moved on (paused,
    // cancelled, started again) does not touch the job.
    uint64_t generation = 0;
    bool transferRunning = false;
    WaitClock::TimePoint lastProgressEvent{};
};

namespace {

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string newJobId()
{
    static std::mutex mutex;
    static std::mt19937_64 random{std::random_device{}()};
    std::lock_guard lock(mutex);
    char text[40];
    std::snprintf(text, sizeof text, "job-%016llx%08llx", static_cast<unsigned long long>(random()),
                  static_cast<unsigned long long>(random() & 0xffffffffu));
    return text;
}

bool isFinalState(const std::string& state)
{
    return state == "completed" || state == "failed" || state == "cancelled" || state == "removed";
}

const char* commandName(DaemonCommand command)
{
    switch (command) {
    case DaemonCommand::pause: return "pause";
    case DaemonCommand::resume: return "resume";
    case DaemonCommand::cancel: return "cancel";
    case DaemonCommand::retry: return "retry";
    case DaemonCommand::remove: return "remove";
    case DaemonCommand::setPriority: return "setPriority";
    }
    return "command";
}

void writeJob(WireWriter& out, const DaemonJob& job)
{
    out.text(job.jobId);
    out.text(job.commandId);
    out.option(job.browserIntentId, [&](const std::string& v) { out.text(v); });
    out.text(job.url);
    out.text(job.outputPath);
    out.text(job.state);
    out.i64(job.revision);
    out.i32(job.priority);
    out.u64(job.downloadedBytes);
    out.u64(job.totalBytes);
    out.option(job.errorCode, [&](const std::string& v) { out.text(v); });
    out.i64(job.createdAtMs);
    out.i64(job.updatedAtMs);
}

} // namespace

void DownloadDaemon::emit(Entry& entry, const char* kind)
{
    m_events.push_back({++m_sequence, entry.job.jobId, kind, entry.job.revision, entry.job.downloadedBytes,
                        entry.job.totalBytes});
    while (m_events.size() > kMaxEvents)
        m_events.pop_front();
    m_changed.notify_all();
}

void DownloadDaemon::setState(Entry& entry, const std::string& state)
{
    entry.job.state = state;
    ++entry.job.revision;
    entry.job.updatedAtMs = nowMs();
    emit(entry, "state");
}

std::pair<DaemonJob, bool> DownloadDaemon::createJob(const std::string& commandId,
                                                     const std::optional<std::string>& browserIntentId,
                                                     const std::string& url, const std::string& outputPath)
{
    if (commandId.empty())
        throw OperationError("commandId must not be empty");
    TransferRequest request;
    request.url = url;
    request.outputPath = outputPath;
    validateTransferRequest(request);
    std::lock_guard lock(m_mutex);
    if (m_stopping)
        throw OperationError("download daemon is shutting down");
    if (auto it = m_createdBy.find(commandId); it != m_createdBy.end())
        return {m_jobs.at(it->second)->job, false};
    auto entry = std::make_shared<Entry>();
    DaemonJob& job = entry->job;
    job.jobId = newJobId();
    job.commandId = commandId;
    job.browserIntentId = browserIntentId;
    job.url = url;
    job.outputPath = outputPath;
    job.state = "queued";
    job.revision = 1;
    job.createdAtMs = job.updatedAtMs = nowMs();
    m_jobs[job.jobId] = entry;
    m_order.push_back(job.jobId);
    m_createdBy[commandId] = job.jobId;
    emit(*entry, "created");
    schedule();
    // The job as it is now (it may already be transferring), so that its revision is current.
    return {entry->job, true};
}

DaemonCommandResult DownloadDaemon::command(DaemonCommand command, const std::string& commandId,
                                            const std::string& jobId, int64_t expectedRevision, uint32_t priority)
{
    std::lock_guard lock(m_mutex);
    auto it = m_jobs.find(jobId);
    if (it == m_jobs.end())
        throw OperationError("jobNotFound: " + jobId);
    Entry& entry = *it->second;
    DaemonJob& job = entry.job;
    if (job.revision != expectedRevision)
        throw OperationError("revisionConflict: job " + jobId + " is at revision " + std::to_string(job.revision) +
                             ", the " + commandName(command) + " command expected " +
                             std::to_string(expectedRevision));
    auto refuse = [&] {
        throw OperationError(std::string("invalidTransition: cannot ") + commandName(command) + " job " + jobId +
                             " in state " + job.state);
    };
    const bool running = job.state == "transferring" || job.state == "verifying" || job.state == "finalizing";
    switch (command) {
    case DaemonCommand::pause:
        if (job.state != "queued" && job.state != "waitingForNetwork" && !running)
            refuse();
        ++entry.generation;
        entry.control.abort();
        setState(entry, "paused");
        break;
    case DaemonCommand::resume:
        if (job.state != "paused" && job.state != "waitingForNetwork")
            refuse();
        setState(entry, "queued");
        break;
    case DaemonCommand::cancel:
        if (isFinalState(job.state) || job.state == "cancelling" || job.state == "removing")
            refuse();
        if (entry.transferRunning) {
            entry.control.abort();
            setState(entry, "cancelling");
        } else {
            ++entry.generation;
            setState(entry, "cancelled");
        }
        break;
    case DaemonCommand::retry:
        if (job.state != "failed" && job.state != "cancelled")
            refuse();
        job.errorCode.reset();
        setState(entry, "queued");
        break;
    case DaemonCommand::remove:
        if (job.state == "removed" || job.state == "removing")
            refuse();
        if (entry.transferRunning) {
            entry.control.abort();
            setState(entry, "removing");
        } else {
            ++entry.generation;
            setState(entry, "removed");
        }
        break;
    case DaemonCommand::setPriority:
        if (isFinalState(job.state))
            refuse();
        job.priority = int32_t(std::min<uint32_t>(priority, INT32_MAX));
        setState(entry, std::string(job.state));
        break;
    }
    schedule();
    return {commandId, jobId, job.state, job.revision, true};
}

void DownloadDaemon::schedule()
{
    if (m_stopping)
        return;
    std::vector<std::shared_ptr<Entry>> queued;
    for (const auto& id : m_order) {
        const auto& entry = m_jobs.at(id);
        if (entry->job.state == "queued" && !entry->transferRunning)
            queued.push_back(entry);
    }
    std::stable_sort(queued.begin(), queued.end(),
                     [](const auto& a, const auto& b) { return a->job.priority > b->job.priority; });
    for (const auto& entry : queued) {
        if (m_transferring >= kMaxConcurrentTransfers)
            break;
        ++m_transferring;
        ++m_workers;
        entry->transferRunning = true;
        const uint64_t generation = ++entry->generation;
        entry->control.reset();
        setState(*entry, "transferring");
        std::thread([this, entry, generation] { runTransfer(entry, generation); }).detach();
    }
}

void DownloadDaemon::runTransfer(const std::shared_ptr<Entry>& entry, uint64_t generation)
{
    TransferRequest request;
    {
        std::lock_guard lock(m_mutex);
        request.url = entry->job.url;
        request.outputPath = entry->job.outputPath;
        // Bytes already in the file from an earlier run of this job are kept.
        struct stat info {};
        if (entry->job.downloadedBytes > 0 && ::stat(request.outputPath.c_str(), &info) == 0 &&
            uint64_t(info.st_size) >= entry->job.downloadedBytes)
            request.resumeOffset = entry->job.downloadedBytes;
        else
            entry->job.downloadedBytes = 0;
    }
    const TransferOutcome outcome = HttpTransfer::run(request, entry->control, [&](uint64_t done, uint64_t total) {
        std::lock_guard lock(m_mutex);
        if (entry->generation != generation)
            return;
        entry->job.downloadedBytes = done;
        if (total)
            entry->job.totalBytes = total;
        const auto now = m_clock->now();
        if (now - entry->lastProgressEvent >= std::chrono::milliseconds(500)) {
            entry->lastProgressEvent = now;
            entry->job.updatedAtMs = nowMs();
            emit(*entry, "progress");
        }
    });
    std::lock_guard lock(m_mutex);
    entry->transferRunning = false;
    --m_transferring;
    if (entry->generation == generation) {
        const std::string& state = entry->job.state;
        if (state == "cancelling") {
            setState(*entry, "cancelled");
        } else if (state == "removing") {
            setState(*entry, "removed");
        } else if (outcome.end == TransferEnd::completed) {
            if (entry->job.totalBytes == 0)
                entry->job.totalBytes = entry->job.downloadedBytes;
            setState(*entry, "finalizing");
            setState(*entry, "completed");
        } else if (outcome.end == TransferEnd::failed) {
            entry->job.errorCode = outcome.errorCode.empty() ? "unknown" : outcome.errorCode;
            setState(*entry, "failed");
        } else if (!m_stopping) {
            setState(*entry, "paused");
        }
    }
    schedule();
    --m_workers;
    m_changed.notify_all();
}

DaemonSnapshot DownloadDaemon::snapshotLocked(int64_t afterSequence) const
{
    DaemonSnapshot snapshot;
    for (const auto& id : m_order)
        snapshot.jobs.push_back(m_jobs.at(id)->job);
    for (const auto& event : m_events)
        if (event.sequence > afterSequence)
            snapshot.events.push_back(event);
    snapshot.lastSequence = m_sequence;
    snapshot.eventsTruncated = !m_events.empty() && m_events.front().sequence > afterSequence + 1 &&
                               afterSequence < m_sequence;
    return snapshot;
}

DaemonSnapshot DownloadDaemon::watch(int64_t afterSequence, uint32_t waitMs)
{
    std::unique_lock lock(m_mutex);
    const auto deadline = m_clock->now() + std::chrono::milliseconds(std::min(waitMs, kMaxWaitMs));
    // A sequence from before a restart of the daemon (larger than any it has given) counts as 0.
    if (afterSequence > m_sequence)
        afterSequence = 0;
    m_clock->waitUntil(lock, m_changed, deadline, [&] { return m_sequence > afterSequence || m_stopping; });
    return snapshotLocked(afterSequence);
}

void DownloadDaemon::shutdown()
{
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    for (auto& [id, entry] : m_jobs)
        entry->control.abort();
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_workers == 0; });
}

DaemonCreateJobRequest readCreateJobRequest(WireReader& in)
{
    // Every request starts with an optional argument kept for a daemon address; this program
    // always sends it absent.
    in.option([&] { return in.text(); });
    DaemonCreateJobRequest request;
    request.commandId = in.text();
    request.browserIntentId = in.option([&] { return in.text(); });
    request.url = in.text();
    request.outputPath = in.text();
    return request;
}

void registerDownloadDaemonOperations(OperationTable& table, DownloadDaemon& daemon)
{
    // Every request starts with an optional argument kept for a daemon address; this program
    // always sends it absent.
    auto readReserved = [](WireReader& in) { in.option([&] { return in.text(); }); };
    auto writeCommand = [](WireWriter& out, const DaemonCommandResult& result) {
        out.text(result.commandId);
        out.text(result.jobId);
        out.text(result.state);
        out.i64(result.revision);
        out.boolean(result.applied);
    };
    table.add(Operation::downloadDaemonCreateJob, [&daemon](WireReader& in, WireWriter& out) {
        const DaemonCreateJobRequest request = readCreateJobRequest(in);
        const auto [job, created] =
            daemon.createJob(request.commandId, request.browserIntentId, request.url, request.outputPath);
        writeJob(out, job);
        out.boolean(created);
    });
    const std::pair<Operation, DaemonCommand> commands[] = {
        {Operation::downloadDaemonPauseJob, DaemonCommand::pause},
        {Operation::downloadDaemonResumeJob, DaemonCommand::resume},
        {Operation::downloadDaemonCancelJob, DaemonCommand::cancel},
        {Operation::downloadDaemonRetryJob, DaemonCommand::retry},
        {Operation::downloadDaemonRemoveJob, DaemonCommand::remove},
        {Operation::downloadDaemonSetPriority, DaemonCommand::setPriority},
    };
    for (const auto& [operation, command] : commands) {
        table.add(operation, [&daemon, readReserved, writeCommand, command = command](WireReader& in, WireWriter& out) {
            readReserved(in);
            const std::string commandId = in.text();
            const std::string jobId = in.text();
            const int64_t expectedRevision = in.i64();
            const uint32_t priority = command == DaemonCommand::setPriority ? in.u32() : 0;
            writeCommand(out, daemon.command(command, commandId, jobId, expectedRevision, priority));
        });
    }
    table.add(Operation::downloadDaemonWatchSnapshot, [&daemon, readReserved](WireReader& in, WireWriter& out) {
        readReserved(in);
        const int64_t afterSequence = in.i64();
        const uint32_t waitMs = in.u32();
        const DaemonSnapshot snapshot = daemon.watch(afterSequence, waitMs);
        out.listCount(snapshot.jobs.size());
        for (const auto& job : snapshot.jobs)
            writeJob(out, job);
        out.listCount(snapshot.events.size());
        for (const auto& event : snapshot.events) {
            out.i64(event.sequence);
            out.text(event.jobId);
            out.text(event.kind);
            out.i64(event.revision);
            out.u64(event.downloadedBytes);
            out.u64(event.totalBytes);
        }
        out.i64(snapshot.lastSequence);
        out.boolean(snapshot.eventsTruncated);
    });
}

} // namespace tarvo::native
