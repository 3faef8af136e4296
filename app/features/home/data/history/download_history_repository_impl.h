#pragma once

#include "core/database/app_database.h"
#include "core/utils/clock.h"
#include "features/home/domain/history/download_history_repository.h"

#include <QMutex>
#include <QObject>

#include <functional>
#include <memory>

namespace tarvo {

// The history over the application database. Each page, refresh and member page runs in one
// transaction on the database's worker, so its rows and the revision come from one snapshot.
class DownloadHistoryRepositoryImpl : public DownloadHistoryRepository {
public:
    // How long the revision watch gathers a burst of writes before it reads the counters.
    static constexpr std::chrono::milliseconds kRevisionProbeDelay{250};

    // The clock times the revision watch's probe delay; the fill clock, the search index's
    // background fill.
    explicit DownloadHistoryRepositoryImpl(db::AppDatabase& database, std::shared_ptr<Clock> clock = systemClock(),
                                           std::shared_ptr<Clock> fillClock = systemClock());
    ~DownloadHistoryRepositoryImpl() override;

    QFuture<DownloadHistoryPage> loadPage(const DownloadHistoryQuery& query, bool includeMatchingCount = true) override;
    QFuture<DownloadHistoryRevision> readRevision() override;
    QFuture<DownloadHistoryLifecyclePatch> refreshVisibleEntries(const QList<DownloadHistoryEntry>& entries) override;
    QFuture<DownloadHistoryMemberPage> loadMemberPage(const DownloadHistoryEntry& entry,
                                                      const std::optional<DownloadHistoryMemberCursor>& cursor) override;
    std::unique_ptr<DownloadHistoryRevisionStream> watchRevision() override;

    // The last matching count, the query it counts and the revision it was counted at. Page jobs
    // read and write it on the database's worker; a job that outlives the repository keeps it.
    struct CountCache {
        QMutex mutex;
        std::optional<QString> fingerprint;
        std::optional<DownloadHistoryRevision> revision;
        std::optional<int> count;
        // How often a count was stored, and how often it was counted anew rather than taken.
        int stores = 0;
        int counted = 0;
    };
    const CountCache& countCache() const { return *m_countCache; }

    // The same operations on a connection, inside the caller's transaction.
    static DownloadHistoryPage loadPage(db::SqliteConnection& connection, const DownloadHistoryQuery& query,
                                        bool includeMatchingCount, CountCache* cache = nullptr);
    static DownloadHistoryRevision readRevision(db::SqliteConnection& connection);
    static int countEntries(db::SqliteConnection& connection, const DownloadHistoryQuery& query);

private:
    db::AppDatabase& m_database;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<Clock> m_fillClock;
    std::shared_ptr<CountCache> m_countCache;
    // Fills the search index in the background (a QObject of this file's own).
    std::unique_ptr<QObject> m_searchIndexFiller;
};

} // namespace tarvo
