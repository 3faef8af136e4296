/*
 * Runs queued jobs on threads that are started on demand. submit, the workers and shutdown share
 * the queue, the idle count and the stop flag under one mutex, while jobs and refusals run outside
 * it.
 */
#include "runtime/worker_pool.h"

namespace tarvo::native {

void WorkerPool::submit(std::function<void()> job, std::function<void()> refuse)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_stopping) {
            m_jobs.push_back({std::move(job), std::move(refuse)});
            // A woken worker counts as idle until it retakes the lock, so idle workers are
            // compared with all queued jobs: with one idle and two queued, 1 < 2 starts a thread.
            if (m_idle < m_jobs.size() && m_threads.size() < m_maxThreads)
                m_threads.emplace_back([this] { run(); });
            else
                m_wake.notify_one();
            return;
        }
    }
    if (refuse)
        refuse();
}

void WorkerPool::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        --m_idle;
        if (m_stopping)
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job.run();
        lock.lock();
    }
}

void WorkerPool::shutdown()
{
    std::vector<std::thread> threads;
    std::deque<Job> waiting;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        waiting.swap(m_jobs);
        threads.swap(m_threads);
    }
    // The joins happen without the lock, which workers need to see m_stopping.
    m_wake.notify_all();
    for (Job& job : waiting)
        if (job.refuse)
            job.refuse();
    for (auto& thread : threads)
        if (thread.joinable())
            thread.join();
}

} // namespace tarvo::native
