/*
 * Arbitrates between counted work leases and one exclusive install lease. The acquire calls test
 * and change the shared count and flags, and the closure inside each lease undoes that change on
 * release. A required update refuses ordinary work but not the install lease, so the update itself
 * can go ahead. Recovery scopes exempt the downloads they list from that refusal, though not from
 * a held install lease.
 */
#include "core/services/process_work_admission_gate.h"

#include "core/errors/general_errors.h"

namespace tarvo {

void ProcessAdmissionLease::release()
{
    if (m_released)
        return;
    // Set before the callback runs, so that a release reached again from inside it, or later from
    // the destructor, does nothing.
    m_released = true;
    if (m_release)
        m_release();
}

ProcessWorkAdmissionClosed::ProcessWorkAdmissionClosed()
    : Exception(QStringLiteral("process_work_admission_closed_for_update"))
{
}

bool WorkRecoveryToken::covers(const ProcessWorkAdmissionGate* gate, qint64 downloadId) const
{
    return m_scope && m_scope->gate == gate && m_scope->ids.contains(downloadId);
}

ProcessWorkAdmissionGate::Lease ProcessWorkAdmissionGate::tryAcquireWork(std::optional<qint64> resumingDownloadId,
                                                                         const WorkRecoveryToken& recovery)
{
    if (m_installHeld)
        return nullptr;
    if (m_updateRequired
        && !(resumingDownloadId && (recovery.covers(this, *resumingDownloadId) || recovering(*resumingDownloadId))))
        return nullptr;
    ++m_workLeaseCount;
    // A lease can be released after the gate is gone. m_alive dies with the gate, so the expired
    // check must come before the count is touched.
    std::weak_ptr<bool> alive = m_alive;
    return std::make_shared<ProcessAdmissionLease>([this, alive] {
        if (!alive.expired() && --m_workLeaseCount == 0)
            Q_EMIT workEnded();
    });
}

ProcessWorkAdmissionGate::Lease ProcessWorkAdmissionGate::tryAcquireInstall()
{
    if (m_installHeld || m_workLeaseCount > 0)
        return nullptr;
    m_installHeld = true;
    std::weak_ptr<bool> alive = m_alive;
    return std::make_shared<ProcessAdmissionLease>([this, alive] {
        if (alive.expired())
            return;
        m_installHeld = false;
        Q_EMIT changed();
    });
}

void ProcessWorkAdmissionGate::setUpdateRequired(bool value)
{
    if (value == m_updateRequired)
        return;
    m_updateRequired = value;
    Q_EMIT changed();
}

WorkRecoveryToken ProcessWorkAdmissionGate::openRecoveryScope(QSet<qint64> ids)
{
    WorkRecoveryToken token;
    token.m_scope = std::make_shared<WorkRecoveryToken::Scope>();
    token.m_scope->gate = this;
    token.m_scope->ids = std::move(ids);
    m_openScopes.push_back(token.m_scope);
    return token;
}

void ProcessWorkAdmissionGate::closeRecoveryScope(WorkRecoveryToken& token)
{
    if (!token.m_scope)
        return;
    // Copies of the token share this scope, so emptying the set also ends cover for those still
    // held by running work.
    token.m_scope->ids.clear();
    std::erase(m_openScopes, token.m_scope);
}

bool ProcessWorkAdmissionGate::recovering(qint64 downloadId) const
{
    for (const std::shared_ptr<WorkRecoveryToken::Scope>& scope : m_openScopes)
        if (scope->ids.contains(downloadId))
            return true;
    return false;
}

ActiveWorkActivity summarizeActiveWork(int runningConversionCount, const QSet<qint64>& activeDownloadIds,
                                       int activeExecutionCount, int waitingLiveStreamExecutionCount,
                                       int activeNativeDownloadCount, const QSet<qint64>& executionOwnedDownloadIds,
                                       int activeUnpausableDownloadCount)
{
    if (runningConversionCount < 0 || activeExecutionCount < 0 || waitingLiveStreamExecutionCount < 0 ||
        activeNativeDownloadCount < 0 || waitingLiveStreamExecutionCount > activeExecutionCount)
        throw ArgumentError(QString(), QStringLiteral("Active work counts must be internally consistent."));
    int owned = 0;
    for (qint64 id : activeDownloadIds)
        if (executionOwnedDownloadIds.contains(id))
            ++owned;
    const int listed = static_cast<int>(activeDownloadIds.size());
    // Native downloads without a listed id are hidden ones. With 3 listed ids, 1 of them owned by
    // an execution, and 5 native downloads, hidden is 2 and the download count is 3 + 2 - 1 = 4;
    // the owned one is already counted through its execution. Hidden ones also count as
    // unpausable.
    const int hidden = activeNativeDownloadCount > listed ? activeNativeDownloadCount - listed : 0;
    return {activeExecutionCount, listed + hidden - owned, runningConversionCount,
            activeUnpausableDownloadCount + hidden};
}

} // namespace tarvo
