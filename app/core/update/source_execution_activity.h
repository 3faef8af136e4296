#pragma once

#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace tarvo {

namespace db {
class AppDatabase;
}

// What the durable records say runs in playlist and source executions, read in one transaction.
struct SourceExecutionActivitySnapshot {
    int activeExecutionCount = 0;
    // Active executions whose items include a live-watch skeleton waiting for its probe.
    int waitingLiveWatchExecutionCount = 0;
    // The given live download ids that an active execution owns.
    QSet<qint64> ownedActiveDownloadIds;
    bool operator==(const SourceExecutionActivitySnapshot&) const = default;
};

// The execution records as the updater and the window's install consent see them. An execution is
// active while it is being listed, prepared or run with the intent to run, is not waiting for the
// user's attention, and has an item still in work: one that is not yet queued, or one queued or
// running whose download has not finished. An execution whose queued items all point at finished
// downloads is a leftover and counts as idle.
class SourceExecutionRepository {
public:
    explicit SourceExecutionRepository(std::shared_ptr<db::AppDatabase> database);

    QFuture<SourceExecutionActivitySnapshot> getActivitySnapshot(QSet<qint64> activeDownloadIds = {});
    // The active executions, oldest first.
    QFuture<QStringList> activeExecutionIds();
    // "run", "pause" or "cancel"; false when no execution has the id.
    QFuture<bool> setControlIntent(QString executionId, QString intent);

private:
    std::shared_ptr<db::AppDatabase> m_database;
};

} // namespace tarvo
