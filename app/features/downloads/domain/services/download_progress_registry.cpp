/*
 * Keeps the latest progress counters per download and tells listeners when they change; it also
 * compares two download lists with progress left aside. Live reports from an engine and syncs from
 * stored records both go through store, which drops repeats. The live set marks downloads whose
 * engine has reported, and while such a download holds a slot its stored counters are ignored.
 * Each pass updates its maps first, then emits snapshotChanged per id and changed once.
 */
#include "features/downloads/domain/services/download_progress_registry.h"

#include "core/utils/id_membership.h"

#include "features/downloads/domain/entities/download_slot_statuses.h"

#include <QHashFunctions>

#include <string_view>

namespace tarvo {

size_t qHash(const DownloadProgressSnapshot& s, size_t seed)
{
    return qHashMulti(seed, s.downloadId, s.downloadedBytes, s.totalBytes, s.speed);
}

DownloadProgressRegistry::DownloadProgressRegistry(QObject* parent) : DownloadProgressSource(parent) {}

bool DownloadProgressRegistry::store(const DownloadProgressSnapshot& snapshot)
{
    auto it = m_snapshots.find(snapshot.downloadId);
    // An equal snapshot counts as no change, which spares listeners a signal for every repeated
    // report.
    if (it != m_snapshots.end() && *it == snapshot)
        return false;
    m_snapshots.insert(snapshot.downloadId, snapshot);
    return true;
}

void DownloadProgressRegistry::recordLiveProgress(qint64 downloadId, qint64 downloadedBytes, qint64 totalBytes,
                                                  qint64 speed)
{
    // The mark is set even when the counters are unchanged, so that the next sync already leaves
    // this download to its engine.
    m_live.insert(downloadId);
    if (!store({downloadId, downloadedBytes, totalBytes, speed}))
        return;
    Q_EMIT snapshotChanged(downloadId);
    Q_EMIT changed();
}

std::optional<DownloadProgressSnapshot> DownloadProgressRegistry::snapshotFor(qint64 downloadId) const
{
    auto it = m_snapshots.constFind(downloadId);
    if (it == m_snapshots.constEnd())
        return std::nullopt;
    return *it;
}

void DownloadProgressRegistry::syncPersisted(const DownloadList& downloads)
{
    QSet<qint64> seen;
    seen.reserve(downloads.size());
    QList<qint64> touched;
    for (const DownloadEntity& d : downloads) {
        seen.insert(d.id);
        if (syncOne(d))
            touched << d.id;
    }
    for (auto it = m_snapshots.begin(); it != m_snapshots.end();) {
        if (seen.contains(it.key())) {
            ++it;
            continue;
        }
        // The id is noted and unmarked before erase, which invalidates this iterator.
        touched << it.key();
        m_live.remove(it.key());
        it = m_snapshots.erase(it);
    }
    if (touched.isEmpty())
        return;
    // Signals wait until the loops are done: a directly connected slot may call back in, and here
    // it finds the maps complete and no iteration open.
    for (qint64 id : touched)
        Q_EMIT snapshotChanged(id);
    Q_EMIT changed();
}

bool DownloadProgressRegistry::syncOne(const DownloadEntity& d)
{
    const bool running = occupiesDownloadSlot(d.status);
    // While an engine reports on it, its counters are newer than any stored ones.
    if (running && m_live.contains(d.id))
        return false;
    // A stopped download loses its mark, so its stored counters count again, also after a restart
    // until the engine first reports.
    if (!running)
        m_live.remove(d.id);
    return store({d.id, d.downloadedBytes, d.totalBytes, d.speed});
}

void DownloadProgressRegistry::syncPersistedChanges(const DownloadList& downloads, const QSet<qint64>& changedIds,
                                                    const std::optional<QList<qsizetype>>& places)
{
    QList<qint64> touched;
    QSet<qint64> listed;
    const auto take = [&](const DownloadEntity& d) {
        listed.insert(d.id);
        if (syncOne(d))
            touched << d.id;
    };
    if (places) {
        // Places must cover each changed record still in the list: one that is left out is not
        // marked as listed, and the loop below drops its snapshot as if it were deleted.
        for (qsizetype i : *places)
            if (i >= 0 && i < downloads.size() && changedIds.contains(downloads[i].id))
                take(downloads[i]);
    } else {
        const IdMembership members(changedIds);
        for (const DownloadEntity& d : downloads)
            if (members.contains(d.id))
                take(d);
    }
    // A changed id without a record in the list has been removed; it is announced only if a
    // snapshot existed.
    for (qint64 id : changedIds) {
        if (listed.contains(id) || !m_snapshots.contains(id))
            continue;
        m_snapshots.remove(id);
        m_live.remove(id);
        touched << id;
    }
    if (touched.isEmpty())
        return;
    for (qint64 id : touched)
        Q_EMIT snapshotChanged(id);
    Q_EMIT changed();
}

namespace {

// Progress fields aside (only whether a size is known counts), field by field: a copy of the
// record to blank them would cost more than the comparison itself on a long list.
constexpr bool isProgressField(std::string_view member)
{
    return member == "totalBytes" || member == "downloadedBytes" || member == "speed" || member == "updatedAt";
}

bool recordsStructurallyEqual(const DownloadEntity& x, const DownloadEntity& y)
{
    // A total going from 0 to 5000 is a structural change, as the size becomes known; 5000 to 6000
    // is not.
    if (x.id != y.id || (x.totalBytes > 0) != (y.totalBytes > 0))
        return false;
// The field's name is turned into text for isProgressField, so a field added to the table is
// compared unless it is named there.
#define TARVO_COMPARE_UNLESS_PROGRESS(type, member, init) \
    if (!isProgressField(#member) && !(x.member == y.member)) \
        return false;
    TARVO_DOWNLOAD_ENTITY_FIELDS(TARVO_COMPARE_UNLESS_PROGRESS)
#undef TARVO_COMPARE_UNLESS_PROGRESS
    return true;
}

} // namespace

bool downloadLibrariesStructurallyEqual(const DownloadList& a, const DownloadList& b,
                                        const QSet<qint64>& changedIds, const std::optional<QList<qsizetype>>& places)
{
    if (a.size() != b.size())
        return false;
    if (places) {
        // Only these places are compared, so they must include each position that may differ. The
        // sizes are equal by now, so one bounds check serves both lists.
        for (qsizetype i : *places)
            if (i < 0 || i >= b.size() || a[i].id != b[i].id || !recordsStructurallyEqual(a[i], b[i]))
                return false;
        return true;
    }
    const IdMembership changed(changedIds);
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id)
            return false;
        // Records outside changedIds are checked by id and order alone; a change missing from the
        // set goes unnoticed.
        if (changed.contains(b[i].id) && !recordsStructurallyEqual(a[i], b[i]))
            return false;
    }
    return true;
}

bool downloadLibrariesStructurallyEqual(const DownloadList& a, const DownloadList& b)
{
    if (a.size() != b.size())
        return false;
    // Lists that share their spine need no walk at all.
    if (a.sharesSpineWith(b))
        return true;
    // The fields are compared only where the record handles differ, so a long list with few
    // replaced records stays cheap.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.record(i) != b.record(i) && !recordsStructurallyEqual(a[i], b[i]))
            return false;
    return true;
}

} // namespace tarvo
