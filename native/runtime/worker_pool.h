#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvo::native {

// The threads that serve operations: started as jobs wait, up to a bound, and kept until
// shutdown (never retired early: a child's parent-death signal is tied to the thread that forked
// it, so that thread must live as long as the library); beyond the bound jobs wait their turn. Every job is either run or refused: a job
// submitted after shutdown, or still waiting when it begins, gets its refusal called instead, so
// that its caller always hears back.
class WorkerPool {
public:
    static constexpr size_t kDefaultMaxThreads = 8;

    explicit WorkerPool(size_t maxThreads = kDefaultMaxThreads) : m_maxThreads(maxThreads ? maxThreads : 1) {}
    ~WorkerPool() { shutdown(); }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // refuse runs on the calling thread (after shutdown) or on the thread that shuts down.
    void submit(std::function<void()> job, std::function<void()> refuse = {});
    // Stops taking jobs, refuses the waiting ones, lets the running ones finish and joins every
    // thread.
    void shutdown();
    size_t maxThreads() const { return m_maxThreads; }

private:
    struct Job {
        std::function<void()> run;
        std::function<void()> refuse;
    };
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    const size_t m_maxThreads;
    std::deque<Job> m_jobs;
    std::vector<std::thread> m_threads;
    size_t m_idle = 0;
    bool m_stopping = false;
};

} // namespace tarvo::native
