#pragma once

#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/entities/playlist_session.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tarvo {

// The queue state screens watch: every visible download in the order of the downloads watch, the
// one-shot error to show, the completed downloads whose file is gone, the downloads the smart
// queue marked, and the tracked batch.
struct DownloadsState {
    // Records shared one by one: a copy of the state copies no record.
    DownloadList downloads;
    std::optional<QString> error;
    QSet<qint64> fileMissingIds;
    QSet<qint64> smartBoostedIds;
    std::optional<PlaylistSession> activePlaylist;

    bool operator==(const DownloadsState&) const = default;

    // The start of every change: a copy whose error is cleared, since an error is shown once;
    // a change that reports one sets it again.
    DownloadsState copyWith() const
    {
        DownloadsState next = *this;
        next.error.reset();
        return next;
    }

    bool isFileMissing(qint64 id) const { return fileMissingIds.contains(id); }
};

} // namespace tarvo
