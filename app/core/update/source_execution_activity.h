#pragma once

#include "core/database/app_database.h"
#include "core/providers/provider_container.h"

#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace tarvo {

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
class SourceExecutionActivity {
public:
    virtual ~SourceExecutionActivity() = default;

    virtual QFuture<SourceExecutionActivitySnapshot> getActivitySnapshot(QSet<qint64> activeDownloadIds = {}) = 0;
    // The active executions, oldest first.
    virtual QFuture<QStringList> activeExecutionIds() = 0;
    // "run" or "pause"; false when no execution that may still run has the id.
    virtual QFuture<bool> setControlIntent(QString executionId, QString intent) = 0;
    // Emits the number of active executions (an int) after each change of the records that changes
    // it, once started; none where the records cannot be watched.
    virtual std::unique_ptr<db::WatchQuery> watchActiveExecutionCount(QObject* parent = nullptr)
    {
        Q_UNUSED(parent);
        return nullptr;
    }
    // Whether a download belongs to an execution announced as a whole, so that it stays silent.
    virtual QFuture<bool> isGroupedExecutionDownload(qint64 downloadId)
    {
        Q_UNUSED(downloadId);
        return QtFuture::makeReadyFuture(false);
    }
};

// Bound by the composition root to the source execution repository; none until then.
inline const Provider<SourceExecutionActivity> sourceExecutionActivityProvider{
    [](ProviderRef&) { return std::shared_ptr<SourceExecutionActivity>(); }, "sourceExecutionActivityProvider"};

} // namespace tarvo
