/*
 * Turns a flat list of downloads into the rows a list shows, and answers what those rows need: the
 * records an action touches, the main action, the progress and the picture. The row builder first
 * sorts downloads into buckets by source playlist, TikTok post and gallery address, then walks the
 * list once more and puts each bucket's row where its first member stood. Sets of finished keys
 * and of emitted ids, local to one call, keep later members from making further rows. The
 * remaining functions take a finished group or a plain list of its downloads and keep no state
 * between calls.
 */
#include "features/home/presentation/list/download_list_grouping.h"

#include "core/utils/file_utils.h"
#include "features/downloads/domain/entities/download_source_identity_scope.h"
#include "features/home/presentation/list/download_display.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace tarvo {

namespace {

// Gives one key per source group, for downloads and sessions alike: a batch id is used as it is
// after trimming, any other id in its canonical form. Both sides must go through here, or a
// running session would not find its own downloads.
QString sourceGroupKey(const QString& id)
{
    const QString trimmed = id.trimmed();
    return isBatchDownloadGroupId(trimmed) ? trimmed : canonicalSourcePlaylistId(trimmed);
}

// The bucket key of a download's source group, or none when its playlist id is absent, blank or
// not the id of a source group. Such a download can still land in a post or gallery bucket.
std::optional<QString> sourceGroupOf(const DownloadEntity& d)
{
    const QString id = d.playlistId.value_or(QString()).trimmed();
    if (id.isEmpty() || !isDownloadSourceGroupId(id))
        return std::nullopt;
    return sourceGroupKey(id);
}

// The post a download belongs to. Both the source kind and the form of the selection id must fit,
// so an id of the same form from another kind of source does not group.
std::optional<QString> tiktokPostOf(const DownloadEntity& d)
{
    if (d.sourceKind != QLatin1String(kTikTokPostSourceKind) || !isTikTokPostSelectionId(d.sourceSelectionId))
        return std::nullopt;
    return d.sourceSelectionId->trimmed();
}

// Looks at the download method as well as the file name, so an image fetched by another method
// stays out of the galleries.
bool isGalleryImage(const DownloadEntity& d)
{
    return d.downloadMethod == download_method::gallerydl && FileUtils::isImageFile(d.filename);
}

} // namespace

// Works in two passes. The first fills and sorts the buckets, the second walks the downloads in
// list order and tries the rules by rank: source group, TikTok post, user playlist, plain single,
// gallery. The first rule that fits usually ends the turn with a continue, so changing their order
// changes which row a download lands in.
QList<DownloadListItem> buildDownloadListItems(const DownloadList& downloads,
                                               const std::optional<PlaylistSession>& session, bool groupSourcePlaylists,
                                               const QList<UserPlaylistMembership>& memberships)
{
    // Each user playlist's members present in the list, in position order, and the playlists
    // every download belongs to. Indexed only when there are memberships: a list of 100,000
    // rows without playlists pays nothing.
    QHash<qint64, DownloadList::Record> byId;
    QHash<QString, QList<std::pair<qint64, DownloadList::Record>>> playlistMembers;
    QHash<qint64, QStringList> playlistsOf;
    if (!memberships.isEmpty()) {
        for (auto at = downloads.begin(); at != downloads.end(); ++at)
            byId.insert(at->id, at.record());
        for (const UserPlaylistMembership& m : memberships) {
            // Filled even for downloads that are not in the list; those entries are not looked up
            // later. The contains check keeps a playlist from being listed twice for one download.
            QStringList& of = playlistsOf[m.downloadId];
            if (!of.contains(m.playlistId))
                of.append(m.playlistId);
            const auto record = byId.constFind(m.downloadId);
            if (record != byId.constEnd())
                playlistMembers[m.playlistId].append({m.position, *record});
        }
        // The stable sort keeps members with equal positions in the order the memberships came.
        for (auto& members : playlistMembers)
            std::stable_sort(members.begin(), members.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    // A download can sit in both a source bucket and a post bucket, since ungrouped source
    // playlists still show their posts as groups. It enters a gallery bucket only when neither of
    // the others took it.
    QHash<QString, QList<DownloadEntity>> sources, posts, galleries;
    for (const DownloadEntity& d : downloads) {
        const std::optional<QString> post = tiktokPostOf(d);
        if (post)
            posts[*post].append(d);
        if (const std::optional<QString> source = sourceGroupOf(d))
            sources[*source].append(d);
        else if (!post && isGalleryImage(d))
            galleries[d.url].append(d);
    }
    for (QList<DownloadEntity>& bucket : sources)
        std::stable_sort(bucket.begin(), bucket.end(), [](const DownloadEntity& a, const DownloadEntity& b) {
            // A member without an index sorts as 999999, so after the numbered ones: indexes 2,
            // none, 1 become 1, 2, none. Equal indexes fall back to the file name.
            const int ia = a.playlistIndex.value_or(999999), ib = b.playlistIndex.value_or(999999);
            return ia != ib ? ia < ib : a.filename < b.filename;
        });
    for (QList<DownloadEntity>& bucket : posts)
        std::stable_sort(bucket.begin(), bucket.end(), [](const DownloadEntity& a, const DownloadEntity& b) { return a.id < b.id; });
    for (QList<DownloadEntity>& bucket : galleries)
        std::stable_sort(bucket.begin(), bucket.end(),
                         [](const DownloadEntity& a, const DownloadEntity& b) { return a.filename < b.filename; });

    QList<DownloadListItem> rows;
    rows.reserve(downloads.size());
    // The members of buckets already shown as rows.
    QSet<qint64> emitted;
    // Keys whose rows are already placed. The first member met in list order places the row, and
    // the later ones find the key here and are skipped.
    QSet<QString> doneSources, donePosts, doneGalleries, donePlaylists;
    auto emitAll = [&](const QList<DownloadEntity>& members) {
        for (const DownloadEntity& m : members)
            emitted.insert(m.id);
    };
    // Places a post once: a group for two or more members, otherwise a single row. The key must
    // come from a download of this list, so its bucket holds at least one member and first() has
    // something to return.
    auto tiktokRule = [&](const QString& key) {
        if (donePosts.contains(key))
            return;
        donePosts.insert(key);
        const QList<DownloadEntity>& bucket = posts[key];
        if (bucket.size() < 2) {
            // The lone member may already have a row, for example as a member of a user playlist
            // placed earlier.
            if (!emitted.contains(bucket.first().id)) {
                rows.append(SingleItem{bucket.first()});
                emitted.insert(bucket.first().id);
            }
            return;
        }
        rows.append(GroupedItem{bucket, bucket.first().title, key, GroupedItemKind::tiktokPost, std::nullopt, std::nullopt, nullptr});
        emitAll(bucket);
    };

    // The running session leads the list even before it has any download: value() then returns an
    // empty list. Marking its key as done keeps the walk below from adding a second row for the
    // same group.
    if (groupSourcePlaylists && session && session->isActive) {
        const QString key = sourceGroupKey(session->groupId);
        const QList<DownloadEntity> members = sources.value(key);
        rows.append(PlaylistSessionItem{*session, members});
        emitAll(members);
        doneSources.insert(key);
    }
    for (auto at = downloads.begin(); at != downloads.end(); ++at) {
        const DownloadEntity& d = *at;
        if (const std::optional<QString> key = sourceGroupOf(d)) {
            if (doneSources.contains(*key))
                continue;
            doneSources.insert(*key);
            const QList<DownloadEntity>& bucket = sources[*key];
            // In the grouped case an active session already took its row above, so a match here
            // means one that is no longer active. It still lends the group its title and its
            // counts.
            const bool sessionMatches = session && sourceGroupKey(session->groupId) == *key;
            if (groupSourcePlaylists) {
                const std::optional<QString> title =
                    sessionMatches ? std::optional<QString>(session->title) : bucket.first().playlistTitle;
                rows.append(GroupedItem{bucket, title, *key,
                                        isBatchDownloadGroupId(d.playlistId.value_or(QString())) ? GroupedItemKind::batch
                                                                                          : GroupedItemKind::ytSourcePlaylist,
                                        sessionMatches ? session : std::nullopt, std::nullopt, nullptr});
                emitAll(bucket);
            } else {
                // With grouping off, the members still stand together where the first of them
                // stood, in playlist order. Posts among them go through the post rule, which takes
                // the whole post bucket, members outside this playlist included.
                for (const DownloadEntity& m : bucket) {
                    if (const std::optional<QString> post = tiktokPostOf(m))
                        tiktokRule(*post);
                    else if (!emitted.contains(m.id)) {
                        rows.append(SingleItem{m});
                        emitted.insert(m.id);
                    }
                }
            }
            continue;
        }
        if (const std::optional<QString> post = tiktokPostOf(d)) {
            tiktokRule(*post);
            continue;
        }
        // Reached by downloads without a source group or post. The first such member brings its
        // whole playlist with it: if download 5 has position 2 and download 9 position 1, meeting
        // 5 adds the row of 9 and then that of 5.
        if (const auto of = playlistsOf.constFind(d.id); of != playlistsOf.constEnd()) {
            for (const QString& playlistId : *of) {
                if (donePlaylists.contains(playlistId))
                    continue;
                donePlaylists.insert(playlistId);
                // A membership given twice puts its record in this list twice; the emitted check
                // lets only the first through.
                for (const auto& member : std::as_const(playlistMembers[playlistId])) {
                    if (emitted.contains(member.second->id))
                        continue;
                    rows.append(SingleItem{member.second});
                    emitted.insert(member.second->id);
                }
            }
            // Its playlist placed it; only a download filed under a group goes on to that group.
            if (d.playlistId.value_or(QString()).isEmpty())
                continue;
        }
        if (d.playlistId.value_or(QString()).isEmpty() && !isGalleryImage(d)) {
            // Nothing groups it: a row of its own. No bucket holds it (ids are unique), so nothing
            // else emits it and it need not be remembered: most of a large list takes this road.
            rows.append(SingleItem{at.record()});
            continue;
        }
        // Catches downloads already placed by a user playlist and the later members of a gallery.
        if (emitted.contains(d.id))
            continue;
        if (isGalleryImage(d)) {
            if (doneGalleries.contains(d.url))
                continue;
            doneGalleries.insert(d.url);
            const QList<DownloadEntity>& bucket = galleries[d.url];
            // A gallery with one picture in the list is shown as an ordinary single row.
            if (bucket.size() < 2) {
                rows.append(SingleItem{bucket.first()});
                emitted.insert(bucket.first().id);
            } else {
                rows.append(GroupedItem{bucket, std::nullopt, d.url, GroupedItemKind::imageCarousel, std::nullopt, std::nullopt, nullptr});
                emitAll(bucket);
            }
            continue;
        }
        // What is left carries a playlist id that names no source group, and is not a gallery
        // image.
        rows.append(SingleItem{at.record()});
        emitted.insert(d.id);
    }
    return rows;
}

namespace {

// The group's order, as its card and the history's member pages have it: by place in the
// playlist (members without one last), then oldest first.
bool beforeInGroup(const DownloadEntity& a, const DownloadEntity& b)
{
    // When just one of the two has an index, it goes first. Past this line both have one or both
    // lack one, so testing a alone is enough before reading b.
    if (a.playlistIndex.has_value() != b.playlistIndex.has_value())
        return a.playlistIndex.has_value();
    if (a.playlistIndex && *a.playlistIndex != *b.playlistIndex)
        return *a.playlistIndex < *b.playlistIndex;
    // Stored to the second: compare what the database compares.
    const qint64 createdA = a.createdAt.toSecsSinceEpoch(), createdB = b.createdAt.toSecsSinceEpoch();
    if (createdA != createdB)
        return createdA < createdB;
    // The id settles equal times, so two different downloads never compare as equal.
    return a.id < b.id;
}

} // namespace

// Scans the whole queue for records that match the group by its kind, so the action sees current
// states and also members the row does not hold. A row built from a history page holds just one
// representative.
QList<DownloadEntity> resolveGroupedActionDownloads(const GroupedItem& group, const DownloadList& queue)
{
    QHash<qint64, qsizetype> own;
    for (const DownloadEntity& d : group.downloads)
        own.insert(d.id, own.size());
    QList<DownloadEntity> matched;
    for (const DownloadEntity& d : queue) {
        bool belongs = false;
        switch (group.kind) {
        case GroupedItemKind::ytSourcePlaylist:
        case GroupedItemKind::batch: belongs = d.playlistId == group.groupId; break;
        case GroupedItemKind::tiktokPost:
            belongs = d.sourceKind == QLatin1String(kTikTokPostSourceKind) && d.sourceSelectionId == group.groupId;
            break;
        case GroupedItemKind::imageCarousel: belongs = isGalleryImage(d) && d.url == group.groupId; break;
        // Nothing in a download is compared for a user playlist: its members are the ids the row
        // was given, so one added to the playlist since then is not picked up.
        case GroupedItemKind::userPlaylist: belongs = own.contains(d.id); break;
        }
        if (belongs)
            matched.append(d);
    }
    if (matched.isEmpty())
        return group.downloads;
    // The queue lists the newest first; a group opens and plays in its own order. A user playlist
    // keeps the order the row was given, the others the order of the history's member pages.
    if (group.kind == GroupedItemKind::userPlaylist)
        std::stable_sort(matched.begin(), matched.end(),
                         [&own](const DownloadEntity& a, const DownloadEntity& b) { return own.value(a.id) < own.value(b.id); });
    else
        std::stable_sort(matched.begin(), matched.end(), beforeInGroup);
    return matched;
}

// Checks run from the most to the least pressing and the first that fits wins. A group with a
// failed and a queued member aggregates to queued, so it offers start rather than retry.
GroupedPrimaryAction groupedPrimaryActionFor(const GroupedItem& group, bool anyFileMissing)
{
    if (group.session && group.session->isActive)
        return GroupedPrimaryAction::cancelSession;
    const auto all = [&](auto pred) { return std::all_of(group.downloads.begin(), group.downloads.end(), pred); };
    const auto any = [&](auto pred) { return std::any_of(group.downloads.begin(), group.downloads.end(), pred); };
    // The summary is asked as well as the members, because a paged group holds only its
    // representative, whose status says nothing of the rest.
    if (group.kind == GroupedItemKind::imageCarousel && !anyFileMissing &&
        ((group.summary && group.summary->completedCount == group.count()) ||
         all([](const DownloadEntity& d) { return d.status == DownloadStatus::completed; })))
        return GroupedPrimaryAction::openCarousel;
    const DownloadStatus status = group.aggregateStatus();
    if (status == DownloadStatus::failed)
        return GroupedPrimaryAction::retry;
    if (status == DownloadStatus::paused)
        return GroupedPrimaryAction::resume;
    if ((group.summary && group.summary->canPause) ||
        any([](const DownloadEntity& d) { return d.status == DownloadStatus::downloading && !d.isOneShotBrowserPost(); }))
        return GroupedPrimaryAction::pause;
    if ((group.summary && group.summary->pendingCount >= 1) ||
        any([](const DownloadEntity& d) { return d.status == DownloadStatus::pending || d.status == DownloadStatus::queued; }))
        return GroupedPrimaryAction::start;
    // Only an aggregate of cancelled offers removal. A finished group, or one whose members are
    // merely merging, gets no action.
    return status == DownloadStatus::cancelled ? GroupedPrimaryAction::remove : GroupedPrimaryAction::none;
}

// Weighs members by size instead of averaging their percentages: 30 of 100 bytes and 10 of 300
// give 40 of 400, so 0.1.
std::optional<double> aggregateDeterminateDownloadProgress(const QList<DownloadEntity>& downloads)
{
    qint64 done = 0, total = 0;
    for (const DownloadEntity& d : downloads) {
        // A member without known progress is left out of both sums, so its bytes cannot push the
        // share up without a matching total.
        if (!determinateDownloadProgress(d))
            continue;
        done += d.downloadedBytes;
        total += d.totalBytes;
    }
    // Covers an empty list and one where no member counts, and keeps the division below from a
    // zero total.
    if (total <= 0)
        return std::nullopt;
    return std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
}

std::optional<QString> playlistRepresentativeThumbnail(const QList<DownloadEntity>& downloads, bool preferLocal,
                                                       const std::optional<QString>& fallbackUrl)
{
    QList<DownloadEntity> ordered = downloads;
    // Members without an index go last and equal indexes are ordered by id, so the choice does not
    // depend on the order of the given list.
    std::stable_sort(ordered.begin(), ordered.end(), [](const DownloadEntity& a, const DownloadEntity& b) {
        const int ia = a.playlistIndex.value_or(2147483647), ib = b.playlistIndex.value_or(2147483647);
        return ia != ib ? ia < ib : a.id < b.id;
    });
    auto pictureOf = [preferLocal](const DownloadEntity& d) {
        return (preferLocal ? d.preferredThumbnail() : d.thumbnail).value_or(QString()).trimmed();
    };
    if (!ordered.isEmpty())
        if (const QString first = pictureOf(ordered.first()); !first.isEmpty())
            return first;
    if (const QString fallback = fallbackUrl.value_or(QString()).trimmed(); !fallback.isEmpty())
        return fallback;
    // Starts at the second member because the first was tried before the fallback.
    for (int i = 1; i < ordered.size(); ++i)
        if (const QString picture = pictureOf(ordered[i]); !picture.isEmpty())
            return picture;
    return std::nullopt;
}

} // namespace tarvo
