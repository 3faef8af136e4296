#pragma once

#include "core/errors/app_exception.h"
#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvo {

// A granted admission (work or install). Released once, by release() or when the last copy of the
// handle goes away, so that a lease cannot be lost on an error path and block installs for good.
class ProcessAdmissionLease {
public:
    explicit ProcessAdmissionLease(std::function<void()> releaseAction) : m_release(std::move(releaseAction)) {}
    ~ProcessAdmissionLease() { release(); }
    ProcessAdmissionLease(const ProcessAdmissionLease&) = delete;
    ProcessAdmissionLease& operator=(const ProcessAdmissionLease&) = delete;

    void release();
    bool released() const { return m_released; }

private:
    std::function<void()> m_release;
    bool m_released = false;
};

// Raised by runWithWorkAdmission when no work is admitted.
class ProcessWorkAdmissionClosed : public Exception {
public:
    ProcessWorkAdmissionClosed();
    QString toString() const override { return message(); }
    std::shared_ptr<const Exception> clone() const override
    {
        return std::make_shared<ProcessWorkAdmissionClosed>(*this);
    }
    [[noreturn]] void raise() const override { throw *this; }
};

class ProcessWorkAdmissionGate;

// The recovery scope of one recoverDownloads call, handed to its body: work started by the body
// passes it to tryAcquireWork. It counts only for the gate that made it, and stops counting once
// the body has finished, even when the body left work running. While the body runs the gate also
// knows the scope itself: a download it lists is resumed through the queue and its engine, which
// ask for their leases by the download's id alone.
class WorkRecoveryToken {
public:
    WorkRecoveryToken() = default;
    bool covers(const ProcessWorkAdmissionGate* gate, qint64 downloadId) const;

private:
    friend class ProcessWorkAdmissionGate;
    struct Scope {
        const ProcessWorkAdmissionGate* gate = nullptr;
        QSet<qint64> ids;
    };
    std::shared_ptr<Scope> m_scope;
};

// The one arbiter between work that runs external processes or native jobs and exclusive
// maintenance (installing an update, replacing a tool, moving the library): work takes work leases,
// maintenance the install lease, which is only granted while no work runs and then refuses all new
// work. While a mandatory update is pending, new work is refused too, except downloads resumed
// inside a recovery scope that lists them.
class ProcessWorkAdmissionGate : public QObject {
    Q_OBJECT
public:
    using Lease = std::shared_ptr<ProcessAdmissionLease>;

    // Null when refused. Never waits.
    Lease tryAcquireWork(std::optional<qint64> resumingDownloadId = std::nullopt,
                         const WorkRecoveryToken& recovery = {});
    Lease tryAcquireInstall();

    // Runs body under a work lease; ProcessWorkAdmissionClosed (body not run) when none is granted.
    template <class T> QCoro::Task<T> runWithWorkAdmission(std::function<QCoro::Task<T>()> body);

    // Runs body with a recovery scope over downloadIds.
    template <class T>
    QCoro::Task<T> recoverDownloads(QSet<qint64> downloadIds, std::function<QCoro::Task<T>(WorkRecoveryToken)> body);

    // An open recovery scope lists the download: it is admitted while a mandatory update is pending.
    bool recovering(qint64 downloadId) const;

    void setUpdateRequired(bool value);
    bool updateRequired() const { return m_updateRequired; }
    bool installHeld() const { return m_installHeld; }
    int workLeaseCount() const { return m_workLeaseCount; }

Q_SIGNALS:
    // The update-required flag changed, or the install lease was released.
    void changed();
    // The last running work lease was released: nothing admitted runs now.
    void workEnded();

private:
    WorkRecoveryToken openRecoveryScope(QSet<qint64> ids);
    void closeRecoveryScope(WorkRecoveryToken& token);

    std::vector<std::shared_ptr<WorkRecoveryToken::Scope>> m_openScopes;

    int m_workLeaseCount = 0;
    bool m_installHeld = false;
    bool m_updateRequired = false;
    // Leases may outlive the gate (work that ends after shutdown began).
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    ~ProcessWorkAdmissionGate() override { *m_alive = false; }
};

template <class T> QCoro::Task<T> ProcessWorkAdmissionGate::runWithWorkAdmission(std::function<QCoro::Task<T>()> body)
{
    Lease lease = tryAcquireWork();
    if (!lease)
        throw ProcessWorkAdmissionClosed();
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            QCoro::Task<T> run = body();
            co_await run;
        } catch (...) {
            failure = std::current_exception();
        }
        lease->release();
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        try {
            QCoro::Task<T> run = body();
            result.emplace(co_await run);
        } catch (...) {
            failure = std::current_exception();
        }
        lease->release();
        if (failure)
            std::rethrow_exception(failure);
        co_return std::move(*result);
    }
}

template <class T>
QCoro::Task<T> ProcessWorkAdmissionGate::recoverDownloads(QSet<qint64> downloadIds,
                                                          std::function<QCoro::Task<T>(WorkRecoveryToken)> body)
{
    WorkRecoveryToken token = openRecoveryScope(std::move(downloadIds));
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            QCoro::Task<T> run = body(token);
            co_await run;
        } catch (...) {
            failure = std::current_exception();
        }
        closeRecoveryScope(token);
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        try {
            QCoro::Task<T> run = body(token);
            result.emplace(co_await run);
        } catch (...) {
            failure = std::current_exception();
        }
        closeRecoveryScope(token);
        if (failure)
            std::rethrow_exception(failure);
        co_return std::move(*result);
    }
}

// How much work is running: decides whether quitting asks first, what the tray tooltip counts and
// whether a mandatory installation may go ahead.
struct ActiveWorkActivity {
    int activeExecutionCount = 0;
    int activeDownloadCount = 0;
    int activeConversionCount = 0;
    int unpausableDownloadCount = 0;

    // What counts as running work for the close, the quit and the tray.
    int activeWorkCount() const { return activeExecutionCount + activeDownloadCount + activeConversionCount; }
    bool hasActiveWork() const { return activeWorkCount() > 0; }
    bool blocksMandatoryInstall() const { return activeConversionCount + unpausableDownloadCount > 0; }
    bool operator==(const ActiveWorkActivity&) const = default;
};

// ArgumentError "Active work counts must be internally consistent." on negative counts or more
// waiting live-stream executions than active ones.
ActiveWorkActivity summarizeActiveWork(int runningConversionCount, const QSet<qint64>& activeDownloadIds,
                                       int activeExecutionCount, int waitingLiveStreamExecutionCount,
                                       int activeNativeDownloadCount, const QSet<qint64>& executionOwnedDownloadIds,
                                       int activeUnpausableDownloadCount = 0);

// The single gate; it follows the application update offer: a mandatory offer for a known installed
// version closes it to new work.
extern const Provider<ProcessWorkAdmissionGate> processWorkAdmissionGateProvider;

} // namespace tarvo
