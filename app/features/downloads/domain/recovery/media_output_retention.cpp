/*
 * Frees disk space by discarding old download workspaces, oldest first, until the total fits the
 * budget. start() launches a pass at once and schedules the next ones, and `m_running` keeps
 * passes from overlapping. A pass lists the workspaces, then takes each unprotected candidate
 * through eligibility, restat and discard. The object may be destroyed or disposed during any of
 * the awaits, so the pass checks for that before it goes on.
 */
#include "features/downloads/domain/recovery/media_output_retention.h"

#include "core/logging/app_logger.h"

#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace tarvo {

MediaOutputRetention::MediaOutputRetention(Lister lister, Eligibility eligible, Discard discard, Restat restat,
                                           std::shared_ptr<Clock> clock, qint64 budgetBytes, ReportSink report)
    : m_lister(std::move(lister)), m_eligible(std::move(eligible)), m_discard(std::move(discard)),
      m_restat(std::move(restat)), m_clock(std::move(clock)), m_budget(budgetBytes), m_report(std::move(report))
{
}

MediaOutputRetention::~MediaOutputRetention() = default;

void MediaOutputRetention::start()
{
    if (m_disposed)
        return;
    runPass();
    schedule();
}

void MediaOutputRetention::dispose()
{
    // A pass already waiting is not cut off: a discard under way completes, and the loop stops
    // before the next candidate.
    m_disposed = true;
    m_next.reset();
}

void MediaOutputRetention::schedule()
{
    if (m_disposed)
        return;
    m_next = m_clock->callAfter(kInterval, this, [this] {
        // The pass is not awaited, so the interval counts from its launch. If it is still running
        // when the next call comes, that call does nothing and the timer simply goes on.
        runPass();
        schedule();
    });
}

std::optional<RetainedWorkspace> MediaOutputRetention::restatFolder(RetainedWorkspace workspace)
{
    const QFileInfo root(workspace.folder);
    // A missing folder, a plain file or a symbolic link counts as gone.
    if (!root.isDir() || root.isSymLink())
        return std::nullopt;
    qint64 bytes = 0;
    // Starting from the folder's own time covers an empty folder and entries added or removed
    // directly in it.
    QDateTime latest = root.lastModified();
    QDirIterator it(workspace.folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isFile())
            bytes += info.size();
        // Directories add no bytes, but their times count, so a deletion deeper in the tree can
        // show as well.
        latest = std::max(latest, info.lastModified());
    }
    workspace.bytes = bytes;
    workspace.lastModified = latest;
    return workspace;
}

QCoro::Task<RetentionReport> MediaOutputRetention::runPass()
{
    RetentionReport report;
    report.at = m_clock->now();
    // A call during a running pass returns at once with only the time filled in, and does not
    // reach the report sink.
    if (m_running || m_disposed)
        co_return report;
    m_running = true;
    // Becomes null if the object is destroyed during an await; members may be touched after one
    // only once this has been checked.
    QPointer<MediaOutputRetention> self(this);
    // The copy lives in the coroutine frame, so the callable and its captures survive even if this
    // object does not. The same goes for `eligible` and `discard` below.
    auto lister = m_lister;
    QList<RetainedWorkspace> workspaces;
    try {
        workspaces = co_await lister();
    } catch (...) {
        // Without this reset a failed listing would block all later passes.
        if (self)
            m_running = false;
        co_return report;
    }
    if (!self)
        co_return report;
    report.workspaces = int(workspaces.size());
    qint64 total = 0;
    for (const auto& w : workspaces)
        total += w.bytes;
    report.bytesBefore = total;
    std::stable_sort(workspaces.begin(), workspaces.end(),
                     [](const RetainedWorkspace& a, const RetainedWorkspace& b) { return a.lastModified < b.lastModified; });
    // Protected workspaces are all counted here, so the loop skips them without counting again.
    report.protectedOrUnresolved = int(std::count_if(workspaces.begin(), workspaces.end(),
                                                     [](const RetainedWorkspace& w) { return w.isProtected; }));
    for (const RetainedWorkspace& candidate : workspaces) {
        // Tested before each candidate, so no more goes than needed: with a budget of 10 GB and
        // workspaces of 6, 5 and 3 GB from the oldest on, dropping the first leaves 8 GB and the
        // pass ends.
        if (total <= m_budget || !self || m_disposed)
            break;
        if (candidate.isProtected)
            continue;
        auto eligible = m_eligible;
        bool allowed = false;
        try {
            allowed = co_await eligible(candidate);
        } catch (...) {
            // A failed check counts as a refusal, so the workspace is kept.
            allowed = false;
        }
        if (!self)
            co_return report;
        if (!allowed) {
            ++report.protectedOrUnresolved;
            continue;
        }
        // A workspace that changed since it was listed belongs to a job that is running again.
        if (m_restat) {
            const std::optional<RetainedWorkspace> now = m_restat(candidate);
            if (!now) {
                // It vanished by other means: its bytes no longer count, but its id is not
                // reported as discarded.
                total -= candidate.bytes;
                continue;
            }
            // The comparison is exact, so the lister must measure bytes and times the same way as
            // the restat; otherwise unchanged workspaces would look changed and be kept.
            if (now->bytes != candidate.bytes || now->lastModified != candidate.lastModified) {
                ++report.protectedOrUnresolved;
                continue;
            }
        }
        auto discard = m_discard;
        bool gone = false;
        try {
            gone = co_await discard(candidate);
        } catch (...) {
            gone = false;
        }
        if (!self)
            co_return report;
        // After a failed discard the bytes stay in the total, and the loop moves on to the next
        // candidate to make up for them.
        if (gone) {
            total -= candidate.bytes;
            report.discardedIds.append(candidate.downloadId);
        }
    }
    report.bytesAfter = total;
    report.complete = total <= m_budget;
    if (self) {
        // Cleared before the sink runs, so the sink can start a new pass.
        m_running = false;
        if (!report.discardedIds.isEmpty())
            appLogger().info(QStringLiteral("[Retention] Discarded %1 workspaces, %2 -> %3 bytes")
                                 .arg(report.discardedIds.size())
                                 .arg(report.bytesBefore)
                                 .arg(report.bytesAfter));
        if (m_report)
            m_report(report);
    }
    co_return report;
}

} // namespace tarvo
