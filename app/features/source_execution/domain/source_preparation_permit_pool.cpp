/*
 * Hands out a fixed number of permits to coroutines and parks those that find none free. A handle
 * is either given a permit or queued, and a release serves the queue before lowering the count.
 * Neither the count nor the queue is locked, so both belong to one thread.
 */
#include "features/source_execution/domain/source_preparation_permit_pool.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace tarvo {

SourcePreparationPermitPool::SourcePreparationPermitPool(int capacity) : m_capacity(std::max(1, capacity)) {}

void SourcePreparationPermitPool::enqueue(std::coroutine_handle<> waiter)
{
    if (m_inUse < m_capacity) {
        // Counted now, not at resumption, so a caller arriving before the event loop runs cannot
        // take the same permit.
        ++m_inUse;
        resumeLater(waiter);
        return;
    }
    m_waiters.push_back(waiter);
}

void SourcePreparationPermitPool::release()
{
    if (m_waiters.empty()) {
        m_inUse = std::max(0, m_inUse - 1);
        return;
    }
    // The permit changes hands without being counted free in between.
    const std::coroutine_handle<> next = m_waiters.front();
    m_waiters.pop_front();
    resumeLater(next);
}

void SourcePreparationPermitPool::resumeLater(std::coroutine_handle<> waiter)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

} // namespace tarvo
