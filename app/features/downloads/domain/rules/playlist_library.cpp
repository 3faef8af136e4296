/*
 * Gathers downloads into the playlists shown in a library: source and batch groups found from the
 * downloads' own playlist ids, an entry for an active session not yet among them, and user
 * playlists put together from summaries and memberships. build() collects these in that order and
 * then sorts the whole list by kind and latest change. Items hold copies of their downloads, while
 * the lookup tables inside build() only point into the list passed in.
 */
#include "features/downloads/domain/rules/playlist_library.h"

#include "core/l10n/localization.h"
#include "features/downloads/domain/rules/download_list_filter.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace tarvo {

namespace {

QString kindName(PlaylistLibraryKind kind)
{
    switch (kind) {
    case PlaylistLibraryKind::source: return QStringLiteral("source");
    case PlaylistLibraryKind::user: return QStringLiteral("user");
    case PlaylistLibraryKind::batch: return QStringLiteral("batch");
    }
    return QString();
}

int kindRank(PlaylistLibraryKind kind)
{
    switch (kind) {
    case PlaylistLibraryKind::user: return 0;
    case PlaylistLibraryKind::source: return 1;
    case PlaylistLibraryKind::batch: return 2;
    }
    return 3;
}

// Entries without an index sort as 999999, which puts them after normally numbered ones; equal
// indexes are ordered by filename.
bool playlistOrder(const DownloadEntity& a, const DownloadEntity& b)
{
    const int ia = a.playlistIndex.value_or(999999);
    const int ib = b.playlistIndex.value_or(999999);
    if (ia != ib)
        return ia < ib;
    return a.filename < b.filename;
}

} // namespace

// The kind is part of the key, so a user playlist and a source group with the same id stay
// distinct.
QString PlaylistLibraryItem::key() const { return kindName(kind) + QLatin1Char(':') + id; }

QDateTime PlaylistLibraryItem::updatedAt() const
{
    // Starting at the epoch gives an item without valid dates a defined time of 0, so build()
    // sorts it after dated items of its kind.
    QDateTime latest = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    for (const DownloadEntity& d : downloads) {
        if (d.createdAt.isValid() && d.createdAt > latest)
            latest = d.createdAt;
        if (d.updatedAt.isValid() && d.updatedAt > latest)
            latest = d.updatedAt;
    }
    return latest;
}

// Makes a readable name from the key: "yt_my-mix__2" becomes "my mix 2", with each run of
// separators turned into one space. If nothing remains, the uploader of the first download is
// used, then a fixed text. The pointer may be null.
QString PlaylistLibrary::fallbackSourcePlaylistTitle(const QString& groupKey, const DownloadEntity* first)
{
    if (DownloadListFilter::isBatchGroupId(groupKey))
        return l10n(QStringLiteral("homeBatchDownload.title"));
    static const QRegularExpression separators(QStringLiteral("[_-]+"));
    QString name = groupKey;
    if (name.startsWith(QStringLiteral("yt_")))
        name = name.mid(3);
    name = name.replace(separators, QStringLiteral(" ")).trimmed();
    if (!name.isEmpty())
        return name;
    if (first && first->uploader && !first->uploader->trimmed().isEmpty())
        return first->uploader->trimmed();
    return QStringLiteral("YouTube Playlist");
}

QList<PlaylistLibraryItem> PlaylistLibrary::build(const std::optional<PlaylistSession>& session,
                                                  const DownloadList& downloads,
                                                  const QList<UserPlaylistMembership>& memberships,
                                                  const QList<UserPlaylistSummary>& summaries)
{
    // Lets memberships find their download by id without a search through the list for each one.
    QHash<qint64, const DownloadEntity*> byId;
    byId.reserve(downloads.size());
    for (const DownloadEntity& d : downloads)
        byId.insert(d.id, &d);

    // Source and batch groups, in the order their keys first occur.
    QStringList groupOrder;
    QHash<QString, QList<DownloadEntity>> groups;
    QHash<QString, QString> groupTitles;
    for (const DownloadEntity& d : downloads) {
        const QString id = d.playlistId.value_or(QString()).trimmed();
        if (id.isEmpty() || !DownloadListFilter::isDownloadSourceGroupId(id))
            continue;
        // Different spellings of a source id meet in one group through the canonical form, while
        // batch ids are used as they are.
        const QString key = id.startsWith(QStringLiteral("batch_")) ? id : DownloadListFilter::canonicalSourcePlaylistId(id);
        auto it = groups.find(key);
        // The hash has no order of its own, so a new key is also noted in groupOrder.
        if (it == groups.end()) {
            groupOrder << key;
            it = groups.insert(key, {});
        }
        it->append(d);
        const QString title = d.playlistTitle.value_or(QString()).trimmed();
        // Later downloads overwrite the title, so the last non-blank one in the list names the
        // group.
        if (!title.isEmpty())
            groupTitles.insert(key, title);
    }
    QList<PlaylistLibraryItem> items;
    for (const QString& key : std::as_const(groupOrder)) {
        QList<DownloadEntity> members = groups.value(key);
        std::sort(members.begin(), members.end(), playlistOrder);
        PlaylistLibraryItem item;
        item.id = key;
        item.title = groupTitles.contains(key) ? groupTitles.value(key) : fallbackSourcePlaylistTitle(key, members.isEmpty() ? nullptr : &members.first());
        item.kind = key.trimmed().startsWith(QStringLiteral("batch_")) ? PlaylistLibraryKind::batch : PlaylistLibraryKind::source;
        item.downloads = std::move(members);
        items << item;
    }

    // Makes an active playlist visible before any of its downloads exist. The id is derived as for
    // the groups above, so that the key comparison finds an item already built and no second one
    // appears.
    if (session && session->isActive) {
        const QString group = session->groupId.trimmed();
        const bool batch = DownloadListFilter::isBatchGroupId(group);
        // A session without a group id is listed under its own id.
        const QString id = group.isEmpty() ? session->id : (batch ? group : DownloadListFilter::canonicalSourcePlaylistId(group));
        const PlaylistLibraryKind kind = batch ? PlaylistLibraryKind::batch : PlaylistLibraryKind::source;
        const QString key = kindName(kind) + QLatin1Char(':') + id;
        const bool present = std::any_of(items.begin(), items.end(), [&](const PlaylistLibraryItem& i) { return i.key() == key; });
        if (!present) {
            PlaylistLibraryItem item;
            item.id = id;
            item.kind = kind;
            item.title = session->title.trimmed();
            if (item.title.isEmpty())
                item.title = l10n(batch ? QStringLiteral("homeBatchDownload.title") : QStringLiteral("navigation.playlist"));
            item.downloads = groups.value(id);
            items.prepend(item);
        }
    }

    // User playlists: the summaries' order, then playlists known only from memberships.
    QStringList userOrder;
    QHash<QString, QString> userTitles;
    for (const UserPlaylistSummary& s : summaries) {
        if (!userOrder.contains(s.playlistId))
            userOrder << s.playlistId;
        // A repeated summary keeps its first place but takes the last title.
        userTitles.insert(s.playlistId, s.title);
    }
    // Carries the membership's position for sorting and its title as a fallback name.
    struct Entry {
        const DownloadEntity* download;
        qint64 position;
        QString title;
    };
    QHash<QString, QList<Entry>> entries;
    for (const UserPlaylistMembership& m : memberships) {
        if (!userOrder.contains(m.playlistId))
            userOrder << m.playlistId;
        // A title from a summary has priority; a membership names the playlist only when no title
        // is recorded yet.
        if (!userTitles.contains(m.playlistId) && !m.playlistTitle.isEmpty())
            userTitles.insert(m.playlistId, m.playlistTitle);
        // A membership whose download is not in the list adds no entry, but its playlist is still
        // shown, possibly empty.
        if (const DownloadEntity* d = byId.value(m.downloadId))
            entries[m.playlistId].append(Entry{d, m.position, m.playlistTitle});
    }
    for (const QString& playlist : std::as_const(userOrder)) {
        QList<Entry> list = entries.value(playlist);
        // Stable, so memberships with equal positions keep the order in which they were given.
        std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.position < b.position; });
        PlaylistLibraryItem item;
        item.id = playlist;
        item.kind = PlaylistLibraryKind::user;
        item.title = userTitles.value(playlist);
        // An empty summary title also ends up here and is replaced by the title of the first
        // entry, or by a general one if the playlist has no entries.
        if (item.title.isEmpty())
            item.title = list.isEmpty() ? l10n(QStringLiteral("playlist.fallbackTitle")) : list.first().title;
        for (const Entry& e : list)
            item.downloads << *e.download;
        items << item;
    }

    // Each item's date once, not once per comparison.
    std::vector<std::pair<std::pair<int, qint64>, qsizetype>> keys;
    // The time is negated so that an ascending sort puts the newest first within a kind. User
    // playlists rank 0, so one last changed a month ago still precedes a source playlist changed
    // today. The index comes last and settles ties in the order of building.
    for (qsizetype i = 0; i < items.size(); ++i)
        keys.push_back({{kindRank(items.at(i).kind), -items.at(i).updatedAt().toMSecsSinceEpoch()}, i});
    std::sort(keys.begin(), keys.end());
    QList<PlaylistLibraryItem> ordered;
    ordered.reserve(items.size());
    // Each index occurs once in keys, so no item is read after it has been moved out.
    for (const auto& k : keys)
        ordered << std::move(items[k.second]);
    return ordered;
}

} // namespace tarvo
