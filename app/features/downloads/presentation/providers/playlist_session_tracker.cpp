/*
 * Moves one batch session through its life inside the queue holder's state. A session is started,
 * counts completed, skipped and failed items while active, and is then ended or cancelled. Each
 * change is made on a copy of the state and passed to the holder's publish. Callers name the
 * session by id, so late reports from a batch that is no longer the active one are turned away
 * without publishing.
 */
#include "features/downloads/presentation/providers/playlist_session_tracker.h"

#include "features/downloads/presentation/providers/downloads_notifier.h"

namespace tarvo {

bool PlaylistSessionTracker::startPlaylistSession(const QString& id, int total, const QString& groupId,
                                             const QString& title)
{
    // Only an active session blocks a new one. An ended or cancelled session stays in the state
    // until it is replaced here.
    if (m_queue.m_state.activePlaylist && m_queue.m_state.activePlaylist->isActive)
        return false;
    DownloadsState next = m_queue.m_state.copyWith();
    next.activePlaylist = PlaylistSession::begin(id, title, groupId, total);
    m_queue.publish(std::move(next));
    // The event is sent only for a session that really started, and only when a tracking function
    // is set.
    if (m_queue.m_deps.track)
        m_queue.m_deps.track(QStringLiteral("batch_download_started"), QVariantMap{{QStringLiteral("total"), total}});
    return true;
}

namespace {
// True only if a session exists, has this id and is still active. The updates below rely on it
// before they reach into activePlaylist.
bool isLive(const std::optional<PlaylistSession>& session, const QString& id)
{
    return session && session->id == id && session->isActive;
}
} // namespace

bool PlaylistSessionTracker::isPlaylistSessionActive(const QString& id) const
{
    return isLive(m_queue.m_state.activePlaylist, id);
}

bool PlaylistSessionTracker::updatePlaylistPhase(const QString& id)
{
    if (!isLive(m_queue.m_state.activePlaylist, id))
        return false;
    DownloadsState next = m_queue.m_state.copyWith();
    next.activePlaylist->phase = PlaylistSessionPhase::queueing;
    m_queue.publish(std::move(next));
    return true;
}

bool PlaylistSessionTracker::incrementPlaylistCompleted(const QString& id)
{
    if (!isLive(m_queue.m_state.activePlaylist, id))
        return false;
    DownloadsState next = m_queue.m_state.copyWith();
    ++next.activePlaylist->completed;
    m_queue.publish(std::move(next));
    return true;
}

bool PlaylistSessionTracker::incrementPlaylistSkipped(const QString& id)
{
    if (!isLive(m_queue.m_state.activePlaylist, id))
        return false;
    DownloadsState next = m_queue.m_state.copyWith();
    ++next.activePlaylist->skipped;
    m_queue.publish(std::move(next));
    return true;
}

bool PlaylistSessionTracker::incrementPlaylistFailed(const QString& id, std::optional<qint64> downloadId)
{
    if (!isLive(m_queue.m_state.activePlaylist, id))
        return false;
    DownloadsState next = m_queue.m_state.copyWith();
    // The failure counts with or without a download id; the id is noted only when a download row
    // exists to point at.
    ++next.activePlaylist->failed;
    if (downloadId)
        next.activePlaylist->failureDownloadIds.insert(*downloadId);
    m_queue.publish(std::move(next));
    return true;
}

void PlaylistSessionTracker::endPlaylistSession(const QString& id)
{
    // Unlike the counters, this does not ask for an active session: ending one that was already
    // cancelled still marks it finished.
    if (!m_queue.m_state.activePlaylist || m_queue.m_state.activePlaylist->id != id)
        return;
    DownloadsState next = m_queue.m_state.copyWith();
    next.activePlaylist->phase = PlaylistSessionPhase::finished;
    next.activePlaylist->isActive = false;
    m_queue.publish(std::move(next));
}

void PlaylistSessionTracker::cancelPlaylistSession(const QString& id)
{
    if (!m_queue.m_state.activePlaylist || m_queue.m_state.activePlaylist->id != id)
        return;
    DownloadsState next = m_queue.m_state.copyWith();
    // The phase is left where it was, which tells a cancelled session from one that ended, whose
    // phase is finished.
    next.activePlaylist->isActive = false;
    m_queue.publish(std::move(next));
}

} // namespace tarvo
