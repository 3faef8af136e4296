#pragma once

#include "core/database/app_database.h"
#include "features/home/domain/download_history_repository.h"

#include <QTimer>

#include <functional>

namespace tarvo {

// The history over the application database. Each page, refresh and member page runs in one
// transaction on the database's worker, so its rows and the revision come from one snapshot.
class DownloadHistoryRepositoryImpl : public DownloadHistoryRepository {
public:
    // How long the revision watch gathers a burst of writes before it reads the counters.
    static constexpr std::chrono::milliseconds kRevisionProbeDelay{250};

    explicit DownloadHistoryRepositoryImpl(db::AppDatabase& database);

    QFuture<DownloadHistoryPage> loadPage(const DownloadHistoryQuery& query, bool includeMatchingCount = true) override;
    QFuture<DownloadHistoryRevision> readRevision() override;
    QFuture<DownloadHistoryLifecyclePatch> refreshVisibleEntries(const QList<DownloadHistoryEntry>& entries) override;
    QFuture<DownloadHistoryMemberPage> loadMemberPage(const DownloadHistoryEntry& entry,
                                                      const std::optional<DownloadHistoryMemberCursor>& cursor) override;
    std::unique_ptr<DownloadHistoryRevisionStream> watchRevision() override;

    // The same operations on a connection, inside the caller's transaction.
    static DownloadHistoryPage loadPage(db::SqliteConnection& connection, const DownloadHistoryQuery& query,
                                        bool includeMatchingCount);
    static DownloadHistoryRevision readRevision(db::SqliteConnection& connection);

private:
    db::AppDatabase& m_database;
};

} // namespace tarvo
