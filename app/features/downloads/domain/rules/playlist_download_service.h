#pragma once

#include "features/downloads/domain/entities/download_entity.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tarvo {

// What a batch start asks before it creates any download: which of its links are the same video
// written differently, and which of them were already downloaded. Holds no state.
class PlaylistDownloadService {
public:
    // The links in the order and form given, the first of each video kept.
    static QStringList deduplicateUrls(const QStringList& urls);
    // For each link, the best completed download of the same video: one of groupId's own group
    // first, then one of the source groupId selected from, then the most recently updated.
    static QSet<qint64> completedDownloadIdsFor(const QStringList& urls, const QList<DownloadEntity>& downloads,
                                                const QString& groupId);

    // The comparison key of a link: a YouTube video by its id, other links without tracking
    // parameters and fragment, in lower case.
    static QString normalizedKey(const QString& url);
};

} // namespace tarvo
