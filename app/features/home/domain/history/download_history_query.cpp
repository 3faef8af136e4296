/*
 * Answers questions about a history query: which filters are active, how it is identified, and
 * what a change of revision does to results already loaded. The revision's membership, lifecycle
 * and metadata parts are compared separately. The predicates say which parts the count and the row
 * order depend on, and countInvalidatedBy and revisionImpact combine them into a decision. A new
 * filter or sort has to be reflected in the predicates and in the fingerprint, or stale results
 * would pass as current.
 */
#include "features/home/domain/history/download_history_query.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace tarvo {

size_t qHash(const DownloadHistoryRevision& revision, size_t seed)
{
    return qHashMulti(seed, revision.membership, revision.lifecycle, revision.metadata);
}

DownloadHistoryEntryKind downloadHistoryEntryKindFromSql(const QString& text)
{
    if (text == QLatin1String("source_group"))
        return DownloadHistoryEntryKind::sourceGroup;
    if (text == QLatin1String("tiktok_post"))
        return DownloadHistoryEntryKind::tiktokPost;
    if (text == QLatin1String("image_group"))
        return DownloadHistoryEntryKind::imageGroup;
    if (text == QLatin1String("execution"))
        return DownloadHistoryEntryKind::execution;
    // Unknown text is treated as a plain download, not reported as an error.
    return DownloadHistoryEntryKind::download;
}

QString downloadHistoryEntryKeyForDownload(qint64 id)
{
    // Zero-padding makes text order match numeric order for non-negative ids: 42 becomes
    // "download:00000000000000000042". Twenty places hold the largest qint64, which has 19 digits.
    return QStringLiteral("download:") + QStringLiteral("%1").arg(id, 20, 10, QLatin1Char('0'));
}

std::optional<double> DownloadHistoryEntrySummary::transferProgress() const
{
    if (totalBytes <= 0)
        return std::nullopt;
    // Clamped because the counts may disagree: 150 of 100 bytes gives 1.0, not 1.5.
    return std::clamp(double(downloadedBytes) / double(totalBytes), 0.0, 1.0);
}

DownloadHistoryQuery DownloadHistoryQuery::copyWith(std::optional<DownloadHistoryCursor> newCursor,
                                                    bool clearCursor) const
{
    DownloadHistoryQuery copy = *this;
    // An empty argument keeps the current cursor, which is why dropping it needs its own flag. If
    // both are given, clearing wins.
    if (newCursor)
        copy.cursor = std::move(newCursor);
    if (clearCursor)
        copy.cursor.reset();
    return copy;
}

namespace {

bool blank(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }

} // namespace

bool DownloadHistoryQuery::hasMetadataFilters() const
{
    return !search.trimmed().isEmpty() || scope != QLatin1String("all") || !blank(platform) || !tags.isEmpty()
        || watchFilter != QLatin1String("all") || createdFrom || createdBefore;
}

bool DownloadHistoryQuery::hasDownloadFilters() const { return hasMetadataFilters() || !statuses.isEmpty(); }

bool DownloadHistoryQuery::usesBoundedHomeProjection() const
{
    // Holds only for the unfiltered list in newest-first order; one status filter or another sort
    // turns it off.
    return !hasDownloadFilters() && sort == QLatin1String("dateNewest");
}

bool DownloadHistoryQuery::countDependsOnMetadata() const
{
    if (hasMetadataFilters())
        return true;
    // Any order other than the two by date counts as depending on metadata, even without a filter.
    return sort != QLatin1String("dateNewest") && sort != QLatin1String("dateOldest");
}

bool DownloadHistoryQuery::countDependsOnLifecycle() const
{
    return !statuses.isEmpty() || usesBoundedHomeProjection();
}

bool DownloadHistoryQuery::rootOrderDependsOnLifecycle() const
{
    return sort == QLatin1String("status") || usesBoundedHomeProjection();
}

QString DownloadHistoryQuery::fingerprint() const
{
    // QSet iteration order is unspecified, so sets are sorted to give equal queries equal text.
    const auto sortedTexts = [](const QSet<QString>& set) {
        QStringList list(set.begin(), set.end());
        list.sort();
        return QJsonArray::fromStringList(list);
    };
    QList<qint64> ids(downloadIdsWithProgress.begin(), downloadIdsWithProgress.end());
    std::sort(ids.begin(), ids.end());
    QJsonArray idArray;
    for (qint64 id : ids)
        idArray.append(id);
    // Whole milliseconds scaled to microseconds: 1500 ms is written as 1500000.
    const auto micros = [](const std::optional<QDateTime>& time) {
        return time ? QJsonValue(time->toMSecsSinceEpoch() * 1000) : QJsonValue(QJsonValue::Null);
    };
    // Fields are told apart by position alone, so unset ones are written as null to hold their
    // place. The cursor is left out, so the pages of one query share a fingerprint.
    const QJsonArray values{search.trimmed(),
                            scope,
                            sortedTexts(statuses),
                            platform ? QJsonValue(*platform) : QJsonValue(QJsonValue::Null),
                            sortedTexts(tags),
                            watchFilter,
                            idArray,
                            micros(createdFrom),
                            micros(createdBefore),
                            sort,
                            kPageSize};
    return QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
}

bool DownloadHistoryQuery::countInvalidatedBy(const DownloadHistoryRevision& from,
                                              const DownloadHistoryRevision& to) const
{
    if (from.membership != to.membership)
        return true;
    if (from.lifecycle != to.lifecycle && countDependsOnLifecycle())
        return true;
    return from.metadata != to.metadata && countDependsOnMetadata();
}

DownloadHistoryRevisionImpact DownloadHistoryQuery::revisionImpact(const DownloadHistoryRevision& from,
                                                                   const DownloadHistoryRevision& to) const
{
    if (from == to)
        return DownloadHistoryRevisionImpact::none;
    // Rows may have come, gone or moved, so patching the shown ones in place would not be enough.
    if (from.membership != to.membership || from.metadata != to.metadata)
        return DownloadHistoryRevisionImpact::invalidate;
    // Membership and metadata are equal by now. Sorting by "dateOldest" with no status filter
    // allows a patch, while the unfiltered "dateNewest" list is invalidated because its bounded
    // projection depends on lifecycle.
    return countDependsOnLifecycle() || rootOrderDependsOnLifecycle() ? DownloadHistoryRevisionImpact::invalidate
                                                                       : DownloadHistoryRevisionImpact::patchLifecycle;
}

} // namespace tarvo
