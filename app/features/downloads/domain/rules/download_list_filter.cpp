/*
 * Classifies downloads by file extension and builds what the download list shows from the current
 * filter choice: the visible rows, the tabs, and the counts beside the filters. Filtering collects
 * the indexes of the passing rows, sorts those indexes by keys computed beforehand, and only then
 * assembles a list from the shared records. The count methods reuse the same tab test as the
 * filter, so a row counted under a tab is also a row that tab would show. Playlists are counted by
 * distinct prefixed keys instead of by rows. Apart from the constant extension sets nothing is
 * kept between calls, so the methods may be called in any order.
 */
#include "features/downloads/domain/rules/download_list_filter.h"

#include "core/l10n/localization.h"
#include "features/downloads/domain/entities/playlist_group_ids.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <tuple>
#include <vector>

namespace tarvo {

namespace {

const QSet<QString>& videoExtensions()
{
    // Entries carry the leading dot and are lower case, so a lookup matches only an extension
    // spelled the same way; mediaClassOf lower-cases before it asks. The three sets must stay
    // disjoint, or the order of the tests there would decide the class.
    static const QSet<QString> set{QStringLiteral(".mp4"), QStringLiteral(".mkv"), QStringLiteral(".avi"), QStringLiteral(".mov"),
                                   QStringLiteral(".wmv"), QStringLiteral(".flv"), QStringLiteral(".webm"), QStringLiteral(".m4v")};
    return set;
}
const QSet<QString>& audioExtensions()
{
    static const QSet<QString> set{QStringLiteral(".mp3"), QStringLiteral(".wav"), QStringLiteral(".flac"), QStringLiteral(".m4a"),
                                   QStringLiteral(".aac"), QStringLiteral(".ogg"), QStringLiteral(".wma"), QStringLiteral(".opus")};
    return set;
}
const QSet<QString>& imageExtensions()
{
    static const QSet<QString> set{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                   QStringLiteral(".gif"), QStringLiteral(".webp"), QStringLiteral(".bmp"),
                                   QStringLiteral(".svg"), QStringLiteral(".heic"), QStringLiteral(".heif")};
    return set;
}

// Sorts row indexes by a compact key computed once per row (an integer, or a folded title), not
// once per comparison and never by moving whole records. Equal keys keep their list order.
template <class Key, class KeyOf, class Less>
void sortIndexesByKey(std::vector<qsizetype>& rows, KeyOf keyOf, Less less)
{
    // Key first, row index second. The comparator looks at the key alone; comparing the whole pair
    // would break ties by index and, with a descending order, need care to keep the list order.
    std::vector<std::pair<Key, qsizetype>> keys;
    keys.reserve(rows.size());
    for (qsizetype i : rows)
        keys.emplace_back(keyOf(i), i);
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) { return less(a.first, b.first); });
    // Written back in place: rows keeps its size and its set of indexes, only their order changes.
    for (size_t k = 0; k < keys.size(); ++k)
        rows[k] = keys[k].second;
}

QString foldedTitleKeyOf(const DownloadEntity& d) { return d.displayTitle().toLower(); }
qint64 sizeKeyOf(const DownloadEntity& d) { return d.totalBytes; }
int statusKeyOf(const DownloadEntity& d) { return int(d.status); }
// A missing duration counts as 0, so such rows come first under durationShortest and last under
// durationLongest. Missing view counts are treated the same way.
qint64 durationKeyOf(const DownloadEntity& d) { return d.duration.value_or(0); }
qint64 viewsKeyOf(const DownloadEntity& d) { return d.viewCount.value_or(0); }
QString uploaderKeyOf(const DownloadEntity& d) { return d.uploader.value_or(QString()); }

// Reorders rows, which holds indexes into downloads and not positions within rows itself. Each
// case picks a key type, a key function and a direction; created may be null.
void sortRecordIndexes(const DownloadList& downloads, std::vector<qsizetype>& rows, SortOption option, const DownloadCreationKeys* created)
{
    // The kept keys are looked up by row index, so they are valid only for the list they were
    // built from. If they describe another list, the time is read from each record instead.
    const bool known = created && created->describes(downloads);
    const auto createdAt = [&](qsizetype i) { return known ? created->at(i) : downloads.at(i).createdAt.toMSecsSinceEpoch(); };
    // Turns a function of a record into a function of a row index. keyOf is captured by value
    // because the inner lambda outlives this call's parameter.
    const auto by = [&downloads](auto keyOf) { return [&downloads, keyOf](qsizetype i) { return keyOf(downloads.at(i)); }; };
    switch (option) {
    case SortOption::dateNewest:
        // Queued rows come first in queue order, then the others from newest to oldest. The first
        // part is false for a queued row, and false sorts before true; the time is negated to sort
        // descending under less. Example: rows with position 2, position 1, no position at time
        // 100 and no position at time 200 get keys starting (0,2), (0,1), then (1,0,-100),
        // (1,0,-200), so the order is position 1, position 2, time 200, time 100.
        sortIndexesByKey<std::tuple<bool, int, qint64>>(rows, [&](qsizetype i) {
            const DownloadEntity& d = downloads.at(i);
            return std::tuple{!d.queuePosition.has_value(), d.queuePosition.value_or(0), -createdAt(i)};
        }, std::less<>());
        return;
    case SortOption::dateOldest: sortIndexesByKey<qint64>(rows, createdAt, std::less<>()); return;
    case SortOption::nameAZ: sortIndexesByKey<QString>(rows, by(&foldedTitleKeyOf), std::less<>()); return;
    case SortOption::nameZA: sortIndexesByKey<QString>(rows, by(&foldedTitleKeyOf), std::greater<>()); return;
    case SortOption::sizeLargest: sortIndexesByKey<qint64>(rows, by(&sizeKeyOf), std::greater<>()); return;
    case SortOption::sizeSmallest: sortIndexesByKey<qint64>(rows, by(&sizeKeyOf), std::less<>()); return;
    case SortOption::status: sortIndexesByKey<int>(rows, by(&statusKeyOf), std::less<>()); return;
    case SortOption::durationLongest: sortIndexesByKey<qint64>(rows, by(&durationKeyOf), std::greater<>()); return;
    case SortOption::durationShortest: sortIndexesByKey<qint64>(rows, by(&durationKeyOf), std::less<>()); return;
    case SortOption::viewsHighest: sortIndexesByKey<qint64>(rows, by(&viewsKeyOf), std::greater<>()); return;
    case SortOption::uploaderAZ: sortIndexesByKey<QString>(rows, by(&uploaderKeyOf), std::less<>()); return;
    }
}

} // namespace

// The class comes from the file extension alone, without regard to case: ".MP4" is looked up as
// ".mp4" and gives video. A missing or unlisted extension gives none, and such a row fits no media
// tab but still shows under the tab for all downloads.
DownloadMediaClass DownloadListFilter::mediaClassOf(const DownloadEntity& download)
{
    const QString extension = download.fileExtension().toLower();
    if (extension.isEmpty())
        return DownloadMediaClass::none;
    if (videoExtensions().contains(extension))
        return DownloadMediaClass::video;
    if (audioExtensions().contains(extension))
        return DownloadMediaClass::audio;
    if (imageExtensions().contains(extension))
        return DownloadMediaClass::image;
    return DownloadMediaClass::none;
}

bool DownloadListFilter::isBatchGroupId(const QString& id) { return isBatchDownloadGroupId(id); }

// The namespace qualifier is needed: without it the name would resolve to this member and the call
// would recurse without end.
bool DownloadListFilter::isDownloadSourceGroupId(const QString& id) { return tarvo::isDownloadSourceGroupId(id); }

QString DownloadListFilter::canonicalSourcePlaylistId(const QString& id)
{
    // Only a YouTube source playlist loses its selection suffix: the selections of another
    // source are executions of their own, each a playlist.
    return canonicalYouTubeSourcePlaylistId(id);
}

// The prefix keeps the two kinds of group apart in one set of keys. A batch id is kept whole,
// while a source id is made canonical first, so ids with the same canonical form share one key.
// downloadCounts builds its session key in the same spelling and must change together with this.
QString DownloadListFilter::playlistKeyOf(const QString& groupId)
{
    return isBatchGroupId(groupId) ? QStringLiteral("batch:") + groupId : QStringLiteral("source:") + canonicalSourcePlaylistId(groupId);
}

bool DownloadListFilter::inTab(const DownloadEntity& download, FilterTab tab, const QSet<qint64>& memberIds)
{
    switch (tab) {
    case FilterTab::all: return true;
    case FilterTab::video: return mediaClassOf(download) == DownloadMediaClass::video;
    case FilterTab::audio: return mediaClassOf(download) == DownloadMediaClass::audio;
    case FilterTab::image: return mediaClassOf(download) == DownloadMediaClass::image;
    case FilterTab::playlist:
        // Either reason is enough: the download came from a source group, or a user playlist names
        // it. The optional is tested before it is read.
        return (download.playlistId && isDownloadSourceGroupId(*download.playlistId)) || memberIds.contains(download.id);
    }
    return true;
}

bool DownloadListFilter::matchesDownloadSearch(const DownloadEntity& download, const QString& query)
{
    const QString wanted = query.trimmed().toLower();
    // A query of nothing but spaces matches every download, the same as no query.
    if (wanted.isEmpty())
        return true;
    // The status is searched by its stored name here and by its localized label below, so a user
    // can find it by the word shown on screen.
    const QString fields[] = {download.displayTitle(), download.filename, download.uploader.value_or(QString()), download.userNote,
                              download.url, download.sourceUrl, download.platform, toDbString(download.status)};
    for (const QString& field : fields)
        if (field.contains(wanted, Qt::CaseInsensitive))
            return true;
    return l10n(displayLabelKey(download.status)).contains(wanted, Qt::CaseInsensitive);
}

// A row must pass every active test; an unset choice, such as no platform or an empty status set,
// skips its test. now is passed in once, so one pass judges all rows against the same moment.
DownloadList DownloadListFilter::filterAndSortRecords(const DownloadList& downloads, const FilterState& filter,
                                                   const QSet<qint64>& memberIds, const WatchProgressSource* watch,
                                                   const QDateTime& now, const DownloadCreationKeys* created)
{
    const QString platform = filter.selectedPlatform ? videoPlatformName(*filter.selectedPlatform) : QString();
    // The passing rows by index; the records themselves are neither copied nor moved until the
    // sorted list is assembled from their shared pointers.
    std::vector<qsizetype> passing;
    // Reserved for the case where every row passes, so the loop does not reallocate.
    passing.reserve(size_t(downloads.size()));
    for (qsizetype i = 0; i < downloads.size(); ++i) {
        const DownloadEntity& d = downloads.at(i);
        if (!inTab(d, filter.selectedTab, memberIds))
            continue;
        if (filter.selectedPlatform && d.platform != platform)
            continue;
        if (!filter.searchQuery.isEmpty() && !matchesDownloadSearch(d, filter.searchQuery))
            continue;
        if (!filter.statusFilters.isEmpty() && !filter.statusFilters.contains(d.status))
            continue;
        if (filter.watchFilter != WatchFilter::all) {
            // Without a watch source the fraction is 0: the watching filter then keeps nothing,
            // and the unwatched one keeps every row not flagged as watched.
            const double fraction = watch ? watch->watchFraction(d.id) : 0.0;
            // The flag outweighs the fraction, so a row falls under one choice at most. With
            // fraction 0.4, a flagged row counts as watched and an unflagged one as watching; an
            // unflagged row with fraction 0 is the remaining choice.
            const bool keep = filter.watchFilter == WatchFilter::watched    ? d.isWatched
                              : filter.watchFilter == WatchFilter::watching ? (!d.isWatched && fraction > 0)
                                                                            : (!d.isWatched && fraction == 0);
            if (!keep)
                continue;
        }
        if (filter.dateRange != DownloadDateRange::allTime && !containsTimestamp(filter.dateRange, d.createdAt, now))
            continue;
        // Indexes are added in ascending order, and the stable sort relies on that to leave rows
        // with equal keys in list order.
        passing.push_back(i);
    }
    sortRecordIndexes(downloads, passing, filter.sortOption, created);
    DownloadList result;
    result.reserve(qsizetype(passing.size()));
    for (qsizetype i : passing)
        result.append(downloads.record(i));
    return result;
}

// Same result as filterAndSortRecords, but as plain entities. No creation keys are handed over, so
// date sorting reads the time from each record.
QList<DownloadEntity> DownloadListFilter::filterAndSort(const DownloadList& downloads, const FilterState& filter,
                                                        const QSet<qint64>& memberIds, const WatchProgressSource* watch,
                                                        const QDateTime& now)
{
    return filterAndSortRecords(downloads, filter, memberIds, watch, now).toList();
}

// The media tabs count rows, while the playlist tab counts distinct playlists. Example: five
// downloads of one source group, plus user playlist 7 named by three memberships and by the user
// list, give two keys and so a count of 2.
QMap<FilterTab, int> DownloadListFilter::downloadCounts(const DownloadList& downloads,
                                                        const QStringList& membershipPlaylistIds,
                                                        const QStringList& userPlaylistIds,
                                                        const std::optional<PlaylistSession>& session)
{
    // Each tab is seeded, so the result has an entry for it even when its count is 0.
    QMap<FilterTab, int> counts{{FilterTab::all, int(downloads.size())}, {FilterTab::video, 0}, {FilterTab::audio, 0},
                                {FilterTab::image, 0}, {FilterTab::playlist, 0}};
    QSet<QString> keys;
    for (const DownloadEntity& d : downloads) {
        switch (mediaClassOf(d)) {
        case DownloadMediaClass::video: ++counts[FilterTab::video]; break;
        case DownloadMediaClass::audio: ++counts[FilterTab::audio]; break;
        case DownloadMediaClass::image: ++counts[FilterTab::image]; break;
        case DownloadMediaClass::none: break;
        }
        if (d.playlistId && isDownloadSourceGroupId(*d.playlistId))
            keys.insert(playlistKeyOf(*d.playlistId));
    }
    for (const QString& id : membershipPlaylistIds)
        keys.insert(QStringLiteral("user:") + id);
    // User playlists are added from both lists: one without any membership still counts, and one
    // found in both is counted once because the keys match.
    for (const QString& id : userPlaylistIds)
        keys.insert(QStringLiteral("user:") + id);
    // A running session counts as a playlist even before a download of its group is in the list.
    // Once one is, both produce the same key and the count does not rise again.
    if (session && session->isActive) {
        const QString group = session->groupId.trimmed();
        if (isBatchGroupId(group))
            keys.insert(QStringLiteral("batch:") + group);
        else
            keys.insert(QStringLiteral("source:") + (group.isEmpty() ? session->id : canonicalSourcePlaylistId(group)));
    }
    counts[FilterTab::playlist] = int(keys.size());
    return counts;
}

// Expects the counts made by downloadCounts for the same list. The tabs come out in a fixed order,
// whatever the order of the rows, and an empty list offers just the first tab even if counts holds
// playlists.
QList<FilterTab> DownloadListFilter::availableTabs(const DownloadList& downloads, const QMap<FilterTab, int>& counts)
{
    if (downloads.isEmpty())
        return {FilterTab::all};
    QList<FilterTab> tabs{FilterTab::all};
    bool video = false, audio = false, image = false;
    for (const DownloadEntity& d : downloads) {
        const DownloadMediaClass c = mediaClassOf(d);
        video = video || c == DownloadMediaClass::video;
        audio = audio || c == DownloadMediaClass::audio;
        image = image || c == DownloadMediaClass::image;
    }
    if (video)
        tabs << FilterTab::video;
    if (audio)
        tabs << FilterTab::audio;
    if (image)
        tabs << FilterTab::image;
    // value() gives 0 for a missing entry, so a map without the playlist tab simply hides it.
    if (counts.value(FilterTab::playlist) > 0)
        tabs << FilterTab::playlist;
    return tabs;
}

// Only the tab and the platform narrow these counts; search, status, watch and date choices are
// ignored, so picking one status does not zero the others. A status without rows has no entry in
// the map.
QMap<DownloadStatus, int> DownloadListFilter::statusCountsForTab(const DownloadList& downloads, const FilterState& filter,
                                                                 const QSet<qint64>& memberIds)
{
    QMap<DownloadStatus, int> counts;
    for (const DownloadEntity& d : downloads) {
        if (!inTab(d, filter.selectedTab, memberIds))
            continue;
        if (filter.selectedPlatform && videoPlatformFromDbString(d.platform) != *filter.selectedPlatform)
            continue;
        ++counts[d.status];
    }
    return counts;
}

// The selected platform is deliberately not applied: the counts of the other platforms stay
// visible while one is chosen. Rows without a platform name are left out.
QMap<VideoPlatform, int> DownloadListFilter::platformCountsForTab(const DownloadList& downloads, const FilterState& filter,
                                                                  const QSet<qint64>& memberIds)
{
    QMap<VideoPlatform, int> counts;
    for (const DownloadEntity& d : downloads)
        if (inTab(d, filter.selectedTab, memberIds) && !d.platform.isEmpty())
            ++counts[videoPlatformFromDbString(d.platform)];
    return counts;
}

// Platforms are listed in the order their names first appear in the list, so the result follows
// the list order and not the counts.
QList<VideoPlatform> DownloadListFilter::availablePlatformsForTab(const DownloadList& downloads, const FilterState& filter,
                                                                  const QSet<qint64>& memberIds)
{
    QList<VideoPlatform> platforms;
    QSet<QString> seen;
    for (const DownloadEntity& d : downloads) {
        if (!inTab(d, filter.selectedTab, memberIds) || d.platform.isEmpty() || seen.contains(d.platform))
            continue;
        seen.insert(d.platform);
        platforms << videoPlatformFromDbString(d.platform);
    }
    return platforms;
}

} // namespace tarvo
