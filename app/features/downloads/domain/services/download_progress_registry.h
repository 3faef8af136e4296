#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/repositories/download_progress_source.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <optional>

namespace tarvo {

// The latest counters of every download, kept out of the queue's download list so that bytes and
// speed changing many times a second never rebuild the list. Engines write live values; the queue
// feeds it every list read from the database, and live values win over stored ones while the
// download runs. A row of the download list listens to snapshotChanged for its own id only.
class DownloadProgressRegistry : public DownloadProgressSource {
    Q_OBJECT
public:
    explicit DownloadProgressRegistry(QObject* parent = nullptr);

    // A progress event of a running download (the native poll reports speed 0).
    void recordLiveProgress(qint64 downloadId, qint64 downloadedBytes, qint64 totalBytes, qint64 speed);
    std::optional<DownloadProgressSnapshot> snapshotFor(qint64 downloadId) const override;
    // Reconciles with a full download list read from the database: stored counters replace those
    // of downloads that are not running live, and downloads no longer listed are forgotten.
    void syncPersisted(const DownloadList& downloads);
    // The same for a list of which only the records of changedIds (changed, added or gone) may
    // differ from the list synced before; with their places (each where it stood before), only
    // those records are looked at.
    void syncPersistedChanges(const DownloadList& downloads, const QSet<qint64>& changedIds,
                              const std::optional<QList<qsizetype>>& places = std::nullopt);

    bool isLive(qint64 downloadId) const { return m_live.contains(downloadId); }

private:
    // Whether a different snapshot was stored.
    bool store(const DownloadProgressSnapshot& snapshot);
    // Takes the stored counters of a listed download unless an engine reports on it; whether
    // they changed.
    bool syncOne(const DownloadEntity& download);

    QHash<qint64, DownloadProgressSnapshot> m_snapshots;
    QSet<qint64> m_live;
};

// Whether two download lists hold the same downloads in the same order and differ at most in
// progress counters, speed and update time, and not in whether a size is known.
bool downloadLibrariesStructurallyEqual(const DownloadList& a, const DownloadList& b);
// The same when only the records of changedIds in b may differ from those of a; with their places
// in b (each where it stood in a, no record moved), only those places are compared.
bool downloadLibrariesStructurallyEqual(const DownloadList& a, const DownloadList& b,
                                        const QSet<qint64>& changedIds,
                                        const std::optional<QList<qsizetype>>& places = std::nullopt);

} // namespace tarvo
