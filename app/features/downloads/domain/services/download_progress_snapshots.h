#pragma once

#include "features/downloads/domain/services/download_progress_registry.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace tarvo {

// The counters of one download as a view follows them: announced only when that download's
// snapshot changes, never for another download's.
class DownloadProgressSnapshotWatch : public QObject {
    Q_OBJECT
public:
    DownloadProgressSnapshotWatch(qint64 downloadId, std::optional<DownloadProgressSnapshot> initial)
        : m_downloadId(downloadId), m_value(initial)
    {
    }

    qint64 downloadId() const { return m_downloadId; }
    const std::optional<DownloadProgressSnapshot>& value() const { return m_value; }

Q_SIGNALS:
    void changed(const std::optional<tarvo::DownloadProgressSnapshot>& snapshot);

private:
    friend class DownloadProgressSnapshots;
    void update(const std::optional<DownloadProgressSnapshot>& next);

    qint64 m_downloadId;
    std::optional<DownloadProgressSnapshot> m_value;
};

// One watch per download id, shared by every view of that download and gone when the last one
// lets it go. A change of the registry reaches only the watch of its id, so many rows cost one
// lookup per change, not one check per row.
class DownloadProgressSnapshots : public QObject {
    Q_OBJECT
public:
    explicit DownloadProgressSnapshots(DownloadProgressRegistry* registry, QObject* parent = nullptr);

    std::shared_ptr<DownloadProgressSnapshotWatch> watch(qint64 downloadId);
    // Ids somebody follows now.
    int liveWatchCount() const;

private:
    void onSnapshotChanged(qint64 downloadId);

    QPointer<DownloadProgressRegistry> m_registry;
    QHash<qint64, std::weak_ptr<DownloadProgressSnapshotWatch>> m_watches;
};

} // namespace tarvo
