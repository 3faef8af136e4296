#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvo::native {

// The threads that serve operations. A job never waits for a free thread: when every thread is
// busy (a long poll, a slow request) a new one is started. Threads live until shutdown, because a
// child's parent-death signal is tied to the thread that forked it.
class WorkerPool {
public:
    WorkerPool() = default;
    ~WorkerPool() { shutdown(); }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(std::function<void()> job);
    // Stops taking jobs, lets the running ones finish and joins every thread.
    void shutdown();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    size_t m_idle = 0;
    bool m_stopping = false;
};

} // namespace tarvo::native
