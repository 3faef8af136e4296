#pragma once

#include "core/utils/clock.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace tarvo {

// One kept download workspace and what it holds.
struct RetainedWorkspace {
    qint64 downloadId = 0;
    QString folder;
    qint64 bytes = 0;
    QDateTime lastModified;
    // An active job's workspace: never discarded.
    bool isProtected = false;
    // The record's last change when it was listed; eligibility compares it again.
    QDateTime recordUpdatedAt;
    bool operator==(const RetainedWorkspace&) const = default;
};

struct RetentionReport {
    QDateTime at;
    int workspaces = 0;
    qint64 bytesBefore = 0;
    qint64 bytesAfter = 0;
    QList<qint64> discardedIds;
    // Protected jobs and jobs that were not eligible or had changed when their turn came.
    int protectedOrUnresolved = 0;
    // Whether the workspaces left fit the budget.
    bool complete = true;
    qint64 reclaimedBytes() const { return bytesBefore - bytesAfter; }
    bool operator==(const RetentionReport&) const = default;
};

// Keeps the workspaces of unfinished downloads under a byte budget: when they hold more, the
// oldest ones whose downloads allow it are discarded until the rest fits. Each candidate's
// eligibility is asked again just before it goes, and a workspace that changed since it was listed
// is kept, so an active job is never touched.
class MediaOutputRetention : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultBudgetBytes = 10'000'000'000;
    static constexpr std::chrono::seconds kInterval{900};

    using Lister = std::function<QCoro::Task<QList<RetainedWorkspace>>()>;
    using Eligibility = std::function<QCoro::Task<bool>(RetainedWorkspace)>;
    using Discard = std::function<QCoro::Task<bool>(RetainedWorkspace)>;
    // The workspace as it is now (bytes, last change), or none when it is gone.
    using Restat = std::function<std::optional<RetainedWorkspace>(RetainedWorkspace)>;
    using ReportSink = std::function<void(const RetentionReport&)>;

    MediaOutputRetention(Lister lister, Eligibility eligible, Discard discard, Restat restat,
                         std::shared_ptr<Clock> clock, qint64 budgetBytes = kDefaultBudgetBytes, ReportSink report = {});
    ~MediaOutputRetention() override;

    // Runs a pass now and then every 900 seconds.
    void start();
    void dispose();
    // One pass; concurrent calls join the running one's end and do nothing more.
    QCoro::Task<RetentionReport> runPass();

    // A restat over the file system: total bytes below the folder (links not followed) and the
    // latest change inside it.
    static std::optional<RetainedWorkspace> restatFolder(RetainedWorkspace workspace);

private:
    void schedule();

    Lister m_lister;
    Eligibility m_eligible;
    Discard m_discard;
    Restat m_restat;
    std::shared_ptr<Clock> m_clock;
    qint64 m_budget;
    ReportSink m_report;
    std::unique_ptr<ScheduledCall> m_next;
    bool m_running = false;
    bool m_disposed = false;
};

} // namespace tarvo
