#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <exception>
#include <optional>

namespace tarvo {

// The three counters of download_history_revisions, read in one snapshot with a page.
struct DownloadHistoryRevision {
    qint64 membership = 0;
    qint64 lifecycle = 0;
    qint64 metadata = 0;

    bool operator==(const DownloadHistoryRevision&) const = default;
};

size_t qHash(const DownloadHistoryRevision& revision, size_t seed = 0);

enum class DownloadHistoryRevisionImpact { none, patchLifecycle, invalidate };

enum class DownloadHistoryEntryKind { download, sourceGroup, tiktokPost, imageGroup, execution };

// Row texts "source_group", "tiktok_post", "image_group", "execution"; anything else is a download.
DownloadHistoryEntryKind downloadHistoryEntryKindFromSql(const QString& text);
// "download:" and the id as 20 zero-padded digits, so that single downloads sort by id.
QString downloadHistoryEntryKeyForDownload(qint64 id);

// Where the previous page ended. Exactly one of the sort values is set, the one of the sort's
// value kind.
struct DownloadHistoryCursor {
    QString entryKey;
    std::optional<QDateTime> sortDate;
    std::optional<QString> sortText;
    std::optional<qint64> sortNumber;
    std::optional<QString> fingerprint;
    std::optional<DownloadHistoryRevision> revision;

    bool operator==(const DownloadHistoryCursor&) const = default;
};

// Where the previous member page ended.
struct DownloadHistoryMemberCursor {
    bool indexMissing = false;
    std::optional<int> playlistIndex;
    QDateTime createdAt;
    qint64 id = 0;

    bool operator==(const DownloadHistoryMemberCursor&) const = default;
};

// Counts over an entry's visible downloads.
struct DownloadHistoryEntrySummary {
    int outputCount = 0;
    int pendingCount = 0;
    int activeCount = 0;
    int pausedWaitingCount = 0;
    int completedCount = 0;
    int failedCount = 0;
    int cancelledCount = 0;
    qint64 totalBytes = 0;
    qint64 downloadedBytes = 0;
    // "mp4", "mp3", "jpg", each only when above 0.
    QMap<QString, int> typeCounts;
    std::optional<int> matchedCount;
    std::optional<QString> platform;
    std::optional<QString> sourceUrl;
    bool canPause = false;

    bool operator==(const DownloadHistoryEntrySummary&) const = default;

    // Downloaded over total bytes, within 0..1; none without a total.
    std::optional<double> transferProgress() const;
};

// Thrown when a cursor belongs to another query or to data that changed under it.
class StaleDownloadHistoryCursorException : public std::exception {
public:
    const char* what() const noexcept override { return "stale_download_history_cursor"; }
};

// What the history shows: filters, sort and the page position. Every query pages 60 entries.
class DownloadHistoryQuery {
public:
    static constexpr int kPageSize = 60;

    QString search;
    QString scope = QStringLiteral("all");
    QSet<QString> statuses;
    std::optional<QString> platform;
    QSet<QString> tags;
    QString watchFilter = QStringLiteral("all");
    QSet<qint64> downloadIdsWithProgress;
    std::optional<QDateTime> createdFrom;
    std::optional<QDateTime> createdBefore;
    QString sort = QStringLiteral("dateNewest");
    std::optional<DownloadHistoryCursor> cursor;

    int pageSize() const { return kPageSize; }

    // The same query at another position.
    DownloadHistoryQuery copyWith(std::optional<DownloadHistoryCursor> newCursor = std::nullopt,
                                  bool clearCursor = false) const;

    // The home screen's unfiltered newest-first history, which keeps every unfinished entry but
    // only the newest finished ones.
    bool usesBoundedHomeProjection() const;
    bool countDependsOnMetadata() const;
    bool countDependsOnLifecycle() const;
    bool rootOrderDependsOnLifecycle() const;
    // Ties a cursor to its query and keys the count cache; the cursor does not enter it.
    QString fingerprint() const;
    bool countInvalidatedBy(const DownloadHistoryRevision& from, const DownloadHistoryRevision& to) const;
    DownloadHistoryRevisionImpact revisionImpact(const DownloadHistoryRevision& from,
                                                 const DownloadHistoryRevision& to) const;

    // Filters that narrow the downloads (the sort and the progress ids alone do not).
    bool hasDownloadFilters() const;

private:
    bool hasMetadataFilters() const;
};

} // namespace tarvo
