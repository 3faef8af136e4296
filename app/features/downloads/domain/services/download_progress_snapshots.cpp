/*
 * Gives the followers of a download id the same watch object and passes registry changes on to it.
 * watch() seeds a new watch with the registry's current snapshot; after that, a snapshotChanged
 * signal for the id leads to a fresh snapshotFor() read and an update(). The map holds weak
 * pointers only, so the callers own the watches and a watch's deleter clears its map entry.
 */
#include "features/downloads/domain/services/download_progress_snapshots.h"

namespace tarvo {

void DownloadProgressSnapshotWatch::update(const std::optional<DownloadProgressSnapshot>& next)
{
    if (next == m_value)
        return;
    // Stored before the signal, so a slot that calls value() already sees the new snapshot.
    m_value = next;
    Q_EMIT changed(m_value);
}

DownloadProgressSnapshots::DownloadProgressSnapshots(DownloadProgressRegistry* registry, QObject* parent)
    : QObject(parent), m_registry(registry)
{
    if (registry)
        connect(registry, &DownloadProgressRegistry::snapshotChanged, this, &DownloadProgressSnapshots::onSnapshotChanged);
}

std::shared_ptr<DownloadProgressSnapshotWatch> DownloadProgressSnapshots::watch(qint64 downloadId)
{
    if (std::shared_ptr<DownloadProgressSnapshotWatch> existing = m_watches.value(downloadId).lock())
        return existing;
    // The last holder's release also forgets the id, so ids nobody follows cost nothing.
    const QPointer<DownloadProgressSnapshots> family(this);
    std::shared_ptr<DownloadProgressSnapshotWatch> created(
        new DownloadProgressSnapshotWatch(downloadId, m_registry ? m_registry->snapshotFor(downloadId) : std::nullopt),
        [family, downloadId](DownloadProgressSnapshotWatch* watch) {
            // The deleter may run after the family is gone, hence the QPointer check before the
            // map is touched.
            if (family && family->m_watches.value(downloadId).expired())
                family->m_watches.remove(downloadId);
            delete watch;
        });
    m_watches.insert(downloadId, created);
    return created;
}

int DownloadProgressSnapshots::liveWatchCount() const
{
    return static_cast<int>(m_watches.size());
}

void DownloadProgressSnapshots::onSnapshotChanged(qint64 downloadId)
{
    const auto it = m_watches.find(downloadId);
    if (it == m_watches.end())
        return;
    // The locked pointer keeps the watch alive through update(), even if a slot drops the last
    // outside holder.
    if (const std::shared_ptr<DownloadProgressSnapshotWatch> watch = it->lock())
        watch->update(m_registry ? m_registry->snapshotFor(downloadId) : std::nullopt);
}

} // namespace tarvo
