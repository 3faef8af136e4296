#pragma once

#include <QCoroTask>
#include <QPromise>

#include <deque>
#include <memory>

namespace tarvo {

class BinaryMutationGate;

// A held gate; releasing it (or destroying it) hands the gate on, the first time only.
class BinaryMutationLease {
public:
    BinaryMutationLease() = default;
    BinaryMutationLease(BinaryMutationGate* gate, bool waited) : m_gate(gate), m_waited(waited) {}
    BinaryMutationLease(BinaryMutationLease&& other) noexcept { *this = std::move(other); }
    BinaryMutationLease& operator=(BinaryMutationLease&& other) noexcept;
    ~BinaryMutationLease() { release(); }

    // True when someone else held the gate at the moment acquire() was called.
    bool waited() const { return m_waited; }
    bool released() const { return m_gate == nullptr; }
    void release();

private:
    BinaryMutationGate* m_gate = nullptr;
    bool m_waited = false;
};

// A first-in-first-out asynchronous lock: every change to one tool's files runs under it.
class BinaryMutationGate {
public:
    QCoro::Task<BinaryMutationLease> acquire();
    bool isLocked() const { return m_locked; }

private:
    friend class BinaryMutationLease;
    void releaseGate();

    bool m_locked = false;
    std::deque<std::shared_ptr<QPromise<void>>> m_waiters;
};

} // namespace tarvo
