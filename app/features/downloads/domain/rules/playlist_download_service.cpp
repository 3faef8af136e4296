/*
 * Compares links by a normalized key, so that different spellings of one video count as the same.
 * deduplicateUrls() keeps the first link per key, and completedDownloadIdsFor() uses the same key
 * to match links with finished downloads. Both therefore follow any change to normalizedKey(),
 * which alters what counts as a repeat as well as what counts as already downloaded.
 */
#include "features/downloads/domain/rules/playlist_download_service.h"

#include <QHash>
#include <QUrl>
#include <QUrlQuery>

namespace tarvo {

namespace {

const QString kSelectionMarker = QStringLiteral("__sel_");

bool isTrackingParameter(const QString& name)
{
    static const QSet<QString> tracking{
        QStringLiteral("si"),         QStringLiteral("pp"),           QStringLiteral("feature"),
        QStringLiteral("utm_source"), QStringLiteral("utm_medium"),   QStringLiteral("utm_campaign"),
        QStringLiteral("utm_content"), QStringLiteral("utm_term"),    QStringLiteral("ref"),
        QStringLiteral("source"),     QStringLiteral("fbclid"),       QStringLiteral("igshid"),
    };
    return tracking.contains(name.toLower());
}

int rankOf(const DownloadEntity& download, const QString& groupId, const std::optional<QString>& selectionPrefix)
{
    // The empty check keeps a missing group id from matching downloads whose own ids are empty.
    if (!groupId.isEmpty() && (download.sourceSelectionId == groupId || download.playlistId == groupId))
        return 2;
    if (selectionPrefix && download.sourceId == *selectionPrefix)
        return 1;
    return 0;
}

} // namespace

QString PlaylistDownloadService::normalizedKey(const QString& url)
{
    const QString trimmed = url.trimmed();
    QUrl parsed(trimmed, QUrl::StrictMode);
    if (!parsed.isValid())
        return trimmed.toLower();
    const QString host = parsed.host().toLower();
    const bool shortLink = host.contains(QStringLiteral("youtu.be"));
    if (shortLink || host.contains(QStringLiteral("youtube.com"))) {
        QString videoId;
        const QStringList segments = parsed.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (shortLink && !segments.isEmpty())
            videoId = segments.first();
        else
            videoId = QUrlQuery(parsed).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
        if (!videoId.isEmpty())
            return QStringLiteral("https://www.youtube.com/watch?v=") + videoId;
    }
    if (parsed.hasQuery()) {
        QUrlQuery query(parsed);
        QList<std::pair<QString, QString>> kept;
        const QList<std::pair<QString, QString>> items = query.queryItems(QUrl::FullyEncoded);
        for (const auto& item : items) {
            // The name is decoded just for the test, so "utm%5Fsource" is recognized too. Kept
            // pairs stay encoded and in their order, which avoids encoding them twice.
            if (!isTrackingParameter(QUrl::fromPercentEncoding(item.first.toUtf8())))
                kept.append(item);
        }
        // A link whose every parameter was tracking is the same as the one without a query.
        if (kept.isEmpty()) {
            // A null string removes the query together with its "?"; an empty but non-null one
            // would leave the mark behind.
            parsed.setQuery(QString());
        } else {
            QUrlQuery rest;
            rest.setQueryItems(kept);
            parsed.setQuery(rest.query(QUrl::FullyEncoded), QUrl::StrictMode);
        }
    }
    parsed.setFragment(QString());
    return parsed.toString(QUrl::FullyEncoded).toLower();
}

QStringList PlaylistDownloadService::deduplicateUrls(const QStringList& urls)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QString& url : urls) {
        const QString key = normalizedKey(url);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        // The link is kept as given, since the lowered key may no longer open the same page.
        kept.append(url);
    }
    return kept;
}

QSet<qint64> PlaylistDownloadService::completedDownloadIdsFor(const QStringList& urls,
                                                             const QList<DownloadEntity>& downloads,
                                                             const QString& groupId)
{
    std::optional<QString> selectionPrefix;
    const qsizetype marker = groupId.indexOf(kSelectionMarker);
    // "abc__sel_7" gives the source "abc". A marker at the very start would leave an empty source,
    // so it counts as none.
    if (marker > 0)
        selectionPrefix = groupId.left(marker);

    // Points into the caller's list, which outlives this call, so no entity is copied.
    struct Chosen {
        const DownloadEntity* download;
        int rank;
    };
    QHash<QString, Chosen> chosen;
    for (const DownloadEntity& download : downloads) {
        if (download.status != DownloadStatus::completed)
            continue;
        const QString key = normalizedKey(download.url);
        const int rank = rankOf(download, groupId, selectionPrefix);
        const auto it = chosen.find(key);
        if (it == chosen.end()) {
            // Rank decides before date, so an older download of the same group beats a newer one
            // from elsewhere. When both are equal, the first in the list stays.
            chosen.insert(key, Chosen{&download, rank});
        } else if (rank > it->rank || (rank == it->rank && it->download->updatedAt < download.updatedAt)) {
            *it = Chosen{&download, rank};
        }
    }
    // Links without a finished download add nothing, and two spellings of one video add one id, so
    // the set can be smaller than the list of links.
    QSet<qint64> ids;
    for (const QString& url : urls) {
        const auto it = chosen.constFind(normalizedKey(url));
        if (it != chosen.constEnd())
            ids.insert(it->download->id);
    }
    return ids;
}

} // namespace tarvo
