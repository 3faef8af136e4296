#include "core/binaries/binary_mutation_gate.h"

#include <QCoroFuture>

namespace tarvo {

BinaryMutationLease& BinaryMutationLease::operator=(BinaryMutationLease&& other) noexcept
{
    if (this != &other) {
        release();
        m_gate = std::exchange(other.m_gate, nullptr);
        m_waited = other.m_waited;
    }
    return *this;
}

void BinaryMutationLease::release()
{
    if (auto* gate = std::exchange(m_gate, nullptr))
        gate->releaseGate();
}

QCoro::Task<BinaryMutationLease> BinaryMutationGate::acquire()
{
    if (!m_locked) {
        m_locked = true;
        co_return BinaryMutationLease(this, false);
    }
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    m_waiters.push_back(waiter);
    co_await waiter->future();
    co_return BinaryMutationLease(this, true);
}

void BinaryMutationGate::releaseGate()
{
    if (m_waiters.empty()) {
        m_locked = false;
        return;
    }
    // The gate passes straight to the next waiter and stays locked.
    auto next = m_waiters.front();
    m_waiters.pop_front();
    next->finish();
}

} // namespace tarvo
