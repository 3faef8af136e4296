/*
 * Runs direct downloads as jobs, each on a detached thread that loops in runJob: wait for a slot,
 * transfer, then end or wait for a resume. Pause, resume and cancel only set flags under m_mutex,
 * abort the transfer where needed and wake the worker, which then acts on the flags. One condition
 * variable serves slot waits, pauses, cleanup and shutdown, so it is signalled with notify_all;
 * waking a single waiter could pick one whose condition still fails. The rest decodes wire
 * requests and registers the operations that call the manager.
 */
#include "direct/direct_download_manager.h"

#include "runtime/dispatcher.h"

#include <nlohmann/json.hpp>

#include <thread>

namespace tarvo::native {

using native_abi::Operation;

struct DirectDownloadManager::Job {
    std::string id;
    TransferRequest request;
    TransferControl control;
    // Atomic because the transfer callback writes them without the mutex while progress reads
    // them. downloaded is also the offset from which the next round resumes.
    std::atomic<uint64_t> downloaded{0};
    std::atomic<uint64_t> total{0};

    // Guarded by the manager's mutex.
    std::string status = "queued";
    bool pauseRequested = false;
    bool cancelRequested = false;
    // Set once, in the worker's last change to the job. cleanup, shutdown and a start that reuses
    // the id all depend on it.
    bool ended = false;
    // Keeps a one-shot request from going out a second time after a pause.
    bool requestSent = false;
};

namespace {

std::string notFound(const std::string& id)
{
    return "download not found: " + id;
}

// Standard Base64 with padding; whitespace is skipped.
std::optional<std::string> decodeBase64(const std::string& text)
{
    // Takes the URL-safe '-' and '_' as well as '+' and '/'. Any other character gives -1, which
    // fails the whole decoding.
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+' || c == '-') return 62;
        if (c == '/' || c == '_') return 63;
        return -1;
    };
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    bool padding = false;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        const int v = value(c);
        if (v < 0 || padding)
            return std::nullopt;
        // Only the lowest bits matter, so older ones may shift out of the top. For "TWFu", T (19)
        // and W (22) give 1238 with 12 bits; 1238 >> 4 is 77, 'M', and 4 bits wait for the next
        // character.
        buffer = (buffer << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(char((buffer >> bits) & 0xff));
        }
    }
    // Fewer than 8 leftover bits are dropped: "TWE=" yields "Ma" and leaves 2. Empty input gives
    // an empty string, not a failure.
    return out;
}

} // namespace

void DirectDownloadManager::init(uint32_t maxConcurrent)
{
    std::lock_guard lock(m_mutex);
    if (m_initialised)
        throw OperationError("download manager already initialized");
    m_initialised = true;
    // With zero slots no job could ever leave the queue, so 0 becomes 1.
    m_maxConcurrent = std::max<uint32_t>(1, maxConcurrent);
}

// The caller must hold m_mutex. An unknown id throws, so callers need no null check.
std::shared_ptr<DirectDownloadManager::Job> DirectDownloadManager::find(const std::string& id)
{
    auto it = m_jobs.find(id);
    if (it == m_jobs.end())
        throw OperationError(notFound(id));
    return it->second;
}

void DirectDownloadManager::start(TransferRequest request, const std::string& id)
{
    // Checked before the job is stored, so a refused request leaves no entry behind.
    validateTransferRequest(request);
    if (id.empty())
        throw OperationError("download id must not be empty");
    std::shared_ptr<Job> job;
    {
        std::lock_guard lock(m_mutex);
        if (!m_initialised)
            throw OperationError("download manager is not initialized");
        if (m_stopping)
            throw OperationError("download manager is shutting down");
        if (auto it = m_jobs.find(id); it != m_jobs.end() && !it->second->ended)
            throw OperationError("download already running: " + id);
        job = std::make_shared<Job>();
        job->id = id;
        job->request = std::move(request);
        // runJob takes its offset from downloaded, not from the stored request, so the caller's
        // resumeOffset has to be copied here to count.
        job->downloaded = job->request.resumeOffset;
        m_jobs[id] = job;
    }
    // The thread shares ownership of the job but uses the manager through a plain pointer;
    // shutdown therefore waits for every job to end.
    std::thread([this, job] { runJob(job); }).detach();
}

// True means a slot was taken and the caller must give it back; false means the job is to end and
// holds none. A paused job keeps waiting here even when slots are free. With a limit of 2 and
// m_active at 2, the next job waits until a release brings it to 1.
bool DirectDownloadManager::acquireSlot(const std::shared_ptr<Job>& job)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] {
        return job->cancelRequested || m_stopping || (!job->pauseRequested && m_active < m_maxConcurrent);
    });
    if (job->cancelRequested || m_stopping)
        return false;
    ++m_active;
    job->status = "downloading";
    return true;
}

void DirectDownloadManager::releaseSlot()
{
    std::lock_guard lock(m_mutex);
    --m_active;
    m_changed.notify_all();
}

void DirectDownloadManager::runJob(const std::shared_ptr<Job>& job)
{
    std::string finalStatus;
    for (;;) {
        if (!acquireSlot(job)) {
            finalStatus = "cancelled";
            break;
        }
        TransferRequest request = job->request;
        {
            std::lock_guard lock(m_mutex);
            request.resumeOffset = job->downloaded;
            // A one-shot request may neither be repeated nor start part-way, so a resume after a
            // pause ends the job as failed here.
            if (request.oneShot() && (job->requestSent || request.resumeOffset > 0)) {
                // The slot is returned by hand because m_mutex is already held; releaseSlot would
                // lock it again.
                --m_active;
                m_changed.notify_all();
                finalStatus = "failed(ONE_SHOT_POST_REPLAY_BLOCKED: a one-shot " + request.method +
                              " request cannot be sent again)";
                break;
            }
            job->requestSent = true;
            // The reset wipes an earlier abort, so the flags are checked right after it under the
            // same lock. A pause or cancel that comes later aborts the fresh control instead.
            job->control.reset();
            if (job->cancelRequested || job->pauseRequested) {
                // Asked for while the job waited for its slot.
                --m_active;
                m_changed.notify_all();
                if (job->cancelRequested) {
                    finalStatus = "cancelled";
                    break;
                }
                // Nothing was sent in this round, so a one-shot request may still go out after the
                // resume.
                job->requestSent = false;
                continue;
            }
        }
        const TransferOutcome outcome = HttpTransfer::run(request, job->control, [&](uint64_t done, uint64_t total) {
            // A total of 0 is ignored, which keeps the last known size.
            job->downloaded = done;
            if (total)
                job->total = total;
        });
        // Released before the outcome is examined, so a paused job does not hold a slot while it
        // waits.
        releaseSlot();
        if (outcome.end == TransferEnd::completed) {
            // When no size was ever reported, the received count stands in for it: 5000 bytes then
            // show as 5000 of 5000.
            if (job->total == 0)
                job->total = job->downloaded.load();
            finalStatus = "completed";
            break;
        }
        if (outcome.end == TransferEnd::failed) {
            finalStatus = "failed(" + outcome.message + ")";
            break;
        }
        std::unique_lock lock(m_mutex);
        if (job->cancelRequested || m_stopping) {
            finalStatus = "cancelled";
            break;
        }
        // Paused: wait for resume or cancel.
        job->status = "paused";
        m_changed.wait(lock, [&] { return !job->pauseRequested || job->cancelRequested || m_stopping; });
        // A resumed job goes back to waiting for a slot, as others may have taken its place.
        if (!job->cancelRequested && !m_stopping)
            job->status = "queued";
    }
    std::lock_guard lock(m_mutex);
    job->status = finalStatus;
    job->ended = true;
    m_changed.notify_all();
}

void DirectDownloadManager::pause(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    auto job = find(id);
    if (job->ended || job->pauseRequested)
        return;
    job->pauseRequested = true;
    // A job in transfer keeps "downloading" until the transfer has stopped and runJob writes
    // "paused".
    if (job->status == "queued")
        job->status = "paused";
    job->control.abort();
    m_changed.notify_all();
}

void DirectDownloadManager::resume(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    auto job = find(id);
    if (job->ended || !job->pauseRequested)
        return;
    // If this comes before the aborted transfer has returned, runJob finds the flag clear, skips
    // the pause and starts another round.
    job->pauseRequested = false;
    if (job->status == "paused")
        job->status = "queued";
    m_changed.notify_all();
}

void DirectDownloadManager::cancel(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    auto job = find(id);
    if (job->ended)
        return;
    // The final status is left to the worker: a transfer that completes before the abort takes
    // effect still ends as "completed".
    job->cancelRequested = true;
    job->control.abort();
    m_changed.notify_all();
}

void DirectDownloadManager::cleanup(const std::string& id)
{
    std::unique_lock lock(m_mutex);
    auto job = find(id);
    if (!job->ended) {
        job->cancelRequested = true;
        job->control.abort();
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return job->ended; });
    }
    // The wait lets go of the mutex, so a new start may have put another job under this id once
    // the old one ended. Only the job that was waited for is erased.
    if (auto it = m_jobs.find(id); it != m_jobs.end() && it->second == job)
        m_jobs.erase(it);
}

DirectProgress DirectDownloadManager::progress(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    auto job = find(id);
    return {job->id, job->downloaded.load(), job->total.load(), job->status};
}

void DirectDownloadManager::shutdown()
{
    std::unique_lock lock(m_mutex);
    // Never cleared, so later starts are refused. It also wakes jobs that are queued or paused,
    // which then end as "cancelled".
    m_stopping = true;
    for (auto& [id, job] : m_jobs)
        job->control.abort();
    m_changed.notify_all();
    m_changed.wait(lock, [&] {
        for (auto& [id, job] : m_jobs)
            if (!job->ended)
                return false;
        return true;
    });
}

namespace {

// The reads follow the wire order, so fields cannot be swapped or skipped; even an unused value
// must be read to reach the next one.
TransferRequest readStartArguments(WireReader& in, std::string& id)
{
    TransferRequest request;
    id = in.text();
    request.url = in.text();
    request.outputPath = in.text();
    request.resumeOffset = in.option([&] { return in.u64(); }).value_or(0);
    request.maxSpeedBytes = in.option([&] { return in.u64(); });
    // Segments: one connection serves every job; this program asks for one or none.
    in.option([&] { return in.u32(); });
    request.userAgent = in.option([&] { return in.text(); });
    request.proxyUrl = in.option([&] { return in.text(); });
    return request;
}

void readBrowserContext(WireReader& in, TransferRequest& request)
{
    // All four fields are read before any is checked, because the wire order differs from the
    // order in which they are applied.
    const auto headersJson = in.option([&] { return in.text(); });
    request.cookieHeader = in.option([&] { return in.text(); });
    const auto method = in.option([&] { return in.text(); });
    const auto bodyBase64 = in.option([&] { return in.text(); });
    if (headersJson && !headersJson->empty()) {
        // With exceptions turned off, bad JSON comes back as a discarded value and gets the same
        // error as JSON that is not an object.
        const auto parsed = nlohmann::json::parse(*headersJson, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object())
            throw OperationError("headersJson must be a JSON object of header names to values");
        for (const auto& [name, value] : parsed.items()) {
            if (!value.is_string())
                throw OperationError("header value must be a text: " + name);
            // The lower-case copy serves only the comparison; the header keeps the spelling it
            // came with.
            std::string lowerName = name;
            for (auto& c : lowerName)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            // Set by the job itself.
            if (lowerName == "range" || lowerName == "content-length" || lowerName == "host")
                continue;
            request.headers.emplace_back(name, value.get<std::string>());
        }
    }
    // An absent or empty method leaves the request's default in place; "post" becomes "POST".
    if (method && !method->empty()) {
        std::string upper = *method;
        for (auto& c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        request.method = upper;
    }
    if (bodyBase64) {
        auto body = decodeBase64(*bodyBase64);
        if (!body)
            throw OperationError("requestBodyBase64 is not valid Base64");
        request.body = std::move(*body);
    }
}

} // namespace

TransferRequest readDownloadStartRequest(WireReader& in, std::string& id, bool withBrowserContext)
{
    TransferRequest request = readStartArguments(in, id);
    if (withBrowserContext)
        readBrowserContext(in, request);
    return request;
}

// The handlers hold the manager by reference, so it must outlive their use in the table. Errors
// thrown by the manager or the readers pass through them to the caller.
void registerDirectDownloadOperations(OperationTable& table, DirectDownloadManager& manager)
{
    table.add(Operation::downloadManagerInit, [&manager](WireReader& in, WireWriter&) { manager.init(in.u32()); });
    table.add(Operation::downloadStart, [&manager](WireReader& in, WireWriter&) {
        std::string id;
        TransferRequest request = readDownloadStartRequest(in, id, false);
        manager.start(std::move(request), id);
    });
    table.add(Operation::downloadStartWithHeaders, [&manager](WireReader& in, WireWriter&) {
        std::string id;
        TransferRequest request = readDownloadStartRequest(in, id, true);
        manager.start(std::move(request), id);
    });
    table.add(Operation::downloadPause, [&manager](WireReader& in, WireWriter&) { manager.pause(in.text()); });
    table.add(Operation::downloadResume, [&manager](WireReader& in, WireWriter&) { manager.resume(in.text()); });
    table.add(Operation::downloadCancel, [&manager](WireReader& in, WireWriter&) { manager.cancel(in.text()); });
    table.add(Operation::downloadCleanup, [&manager](WireReader& in, WireWriter&) { manager.cleanup(in.text()); });
    table.add(Operation::downloadGetProgress, [&manager](WireReader& in, WireWriter& out) {
        const DirectProgress progress = manager.progress(in.text());
        out.text(progress.id);
        out.u64(progress.downloadedBytes);
        out.u64(progress.totalBytes);
        out.text(sanitizeUtf8(progress.status));
    });
}

} // namespace tarvo::native
