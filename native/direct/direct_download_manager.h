#pragma once

#include "direct/http_transfer.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tarvo::native {

class OperationTable;
class WireReader;

struct DirectProgress {
    std::string id;
    uint64_t downloadedBytes = 0;
    uint64_t totalBytes = 0;
    // "queued", "downloading", "paused", "completed", "cancelled" or "failed(<message>)".
    std::string status;
};

// Direct download jobs by the caller's id. Each job runs on a thread of its own; at most
// maxConcurrent of them transfer at once, the others wait as "queued". A pause stops the
// transfer and keeps the partial file; a resume continues it with a Range request.
class DirectDownloadManager {
public:
    ~DirectDownloadManager() { shutdown(); }

    // Throws OperationError "download manager already initialized" the second time.
    void init(uint32_t maxConcurrent);
    // Throws OperationError for a request that fails validation or an id whose job still runs;
    // a job of that id that has ended is replaced.
    void start(TransferRequest request, const std::string& id);
    void pause(const std::string& id);
    void resume(const std::string& id);
    void cancel(const std::string& id);
    // Cancels the job if it still runs, waits for its thread and forgets it.
    void cleanup(const std::string& id);
    DirectProgress progress(const std::string& id);
    void shutdown();

private:
    struct Job;
    std::shared_ptr<Job> find(const std::string& id);
    void runJob(const std::shared_ptr<Job>& job);
    bool acquireSlot(const std::shared_ptr<Job>& job);
    void releaseSlot();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_initialised = false;
    bool m_stopping = false;
    uint32_t m_maxConcurrent = 1;
    uint32_t m_active = 0;
    std::map<std::string, std::shared_ptr<Job>> m_jobs;
};

// The request of downloadStart, or of downloadStartWithHeaders with the browser's headers, cookie,
// method and body after it, as the handlers read it without starting anything: the job's id into
// id, the transfer not yet validated (start validates it). WireError for bytes that do not decode,
// OperationError for a headers document or body that does not read.
TransferRequest readDownloadStartRequest(WireReader& in, std::string& id, bool withBrowserContext);

// Adds the eight direct-download operations.
void registerDirectDownloadOperations(OperationTable& table, DirectDownloadManager& manager);

} // namespace tarvo::native
