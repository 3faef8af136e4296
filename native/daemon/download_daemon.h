#pragma once

#include "direct/http_transfer.h"
#include "runtime/wait_clock.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::native {

class OperationTable;
class WireWriter;
class WireReader;

struct DaemonJob {
    std::string jobId;
    std::string commandId;
    std::optional<std::string> browserIntentId;
    std::string url;
    std::string outputPath;
    std::string state;
    int64_t revision = 1;
    int32_t priority = 0;
    uint64_t downloadedBytes = 0;
    uint64_t totalBytes = 0;
    std::optional<std::string> errorCode;
    int64_t createdAtMs = 0;
    int64_t updatedAtMs = 0;
};

struct DaemonEvent {
    int64_t sequence = 0;
    std::string jobId;
    std::string kind; // "created", "state" or "progress"
    int64_t revision = 0;
    uint64_t downloadedBytes = 0;
    uint64_t totalBytes = 0;
};

struct DaemonSnapshot {
    std::vector<DaemonJob> jobs;
    std::vector<DaemonEvent> events;
    int64_t lastSequence = 0;
    // Events after the requested sequence were dropped from the log; the jobs are still whole.
    bool eventsTruncated = false;
};

struct DaemonCommandResult {
    std::string commandId;
    std::string jobId;
    std::string state;
    int64_t revision = 0;
    bool applied = false;
};

enum class DaemonCommand { pause, resume, cancel, retry, remove, setPriority };

// The download daemon: jobs that it owns from creation to removal, each with a revision that
// every state change raises. A command names the revision its sender last saw and is refused with
// "revisionConflict" when the job has moved on. Every change is an event in a numbered log that
// watchers long-poll.
class DownloadDaemon {
public:
    static constexpr size_t kMaxConcurrentTransfers = 4;
    static constexpr size_t kMaxEvents = 10000;
    static constexpr uint32_t kMaxWaitMs = 30000;

    // Long polls and the spacing of progress events run on clock.
    explicit DownloadDaemon(std::shared_ptr<WaitClock> clock = steadyWaitClock()) : m_clock(std::move(clock)) {}
    ~DownloadDaemon() { shutdown(); }

    // A second create with the same command id answers the job it created (created = false).
    std::pair<DaemonJob, bool> createJob(const std::string& commandId, const std::optional<std::string>& browserIntentId,
                                         const std::string& url, const std::string& outputPath);
    DaemonCommandResult command(DaemonCommand command, const std::string& commandId, const std::string& jobId,
                                int64_t expectedRevision, uint32_t priority = 0);
    // Answers at once when an event after afterSequence exists or waitMs is 0; otherwise waits for
    // one, at most waitMs (clamped to 30 s).
    DaemonSnapshot watch(int64_t afterSequence, uint32_t waitMs);
    void shutdown();

private:
    struct Entry;
    void emit(Entry& entry, const char* kind);
    void setState(Entry& entry, const std::string& state);
    void schedule();
    void runTransfer(const std::shared_ptr<Entry>& entry, uint64_t generation);
    DaemonSnapshot snapshotLocked(int64_t afterSequence) const;

    const std::shared_ptr<WaitClock> m_clock;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, std::shared_ptr<Entry>> m_jobs; // by job id
    std::vector<std::string> m_order;                      // job ids in creation order
    std::map<std::string, std::string> m_createdBy;        // create command id -> job id
    std::deque<DaemonEvent> m_events;
    int64_t m_sequence = 0;
    size_t m_transferring = 0;
    size_t m_workers = 0;
    bool m_stopping = false;
};

struct DaemonCreateJobRequest {
    std::string commandId;
    std::optional<std::string> browserIntentId;
    std::string url;
    std::string outputPath;
};

// The request of downloadDaemonCreateJob as its handler reads it, without creating anything;
// WireError for bytes that do not decode. createJob checks the rest.
DaemonCreateJobRequest readCreateJobRequest(WireReader& in);

// Adds the eight download daemon operations.
void registerDownloadDaemonOperations(OperationTable& table, DownloadDaemon& daemon);

} // namespace tarvo::native
