#pragma once

#include "features/home/domain/history/download_history_entry.h"

#include <QFuture>
#include <QObject>

#include <memory>

namespace tarvo {

// Revisions of the history as writes change them; each value differs from the one before.
class DownloadHistoryRevisionStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Begins watching; connect first.
    virtual void start() = 0;

Q_SIGNALS:
    void revision(const tarvo::DownloadHistoryRevision& revision);
    void failed(const QString& error);
};

// The paged download history. Every call is one job on the database's worker.
class DownloadHistoryRepository {
public:
    static constexpr int kMaxRefreshEntries = 200;
    static constexpr int kMemberPageSize = 200;

    virtual ~DownloadHistoryRepository() = default;

    // Throws StaleDownloadHistoryCursorException when the cursor belongs to another query or to
    // data that changed under it.
    virtual QFuture<DownloadHistoryPage> loadPage(const DownloadHistoryQuery& query,
                                                  bool includeMatchingCount = true) = 0;
    virtual QFuture<DownloadHistoryRevision> readRevision() = 0;
    // The shown entries re-read at their places (at most 200).
    virtual QFuture<DownloadHistoryLifecyclePatch> refreshVisibleEntries(const QList<DownloadHistoryEntry>& entries) = 0;
    virtual QFuture<DownloadHistoryMemberPage> loadMemberPage(const DownloadHistoryEntry& entry,
                                                              const std::optional<DownloadHistoryMemberCursor>& cursor) = 0;
    // Nothing is watched before the stream's start().
    virtual std::unique_ptr<DownloadHistoryRevisionStream> watchRevision() = 0;
};

} // namespace tarvo
