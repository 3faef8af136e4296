#pragma once

#include <QString>

#include <optional>

namespace tarvo {

class DownloadsNotifier;

// The tracked batch (a playlist or a group of links being queued) whose progress the download
// list shows: one at a time, kept in the queue holder's state (DownloadsState::activePlaylist) and
// announced with it. Part of the queue holder (DownloadsNotifier::playlistSessions()).
class PlaylistSessionTracker {
public:
    explicit PlaylistSessionTracker(DownloadsNotifier& queue) : m_queue(queue) {}
    PlaylistSessionTracker(const PlaylistSessionTracker&) = delete;
    PlaylistSessionTracker& operator=(const PlaylistSessionTracker&) = delete;

    // False while another session is active.
    bool startPlaylistSession(const QString& id, int total, const QString& groupId, const QString& title);
    // Each answers false unless the session is the active one.
    bool updatePlaylistPhase(const QString& id);
    bool incrementPlaylistCompleted(const QString& id);
    bool incrementPlaylistSkipped(const QString& id);
    bool incrementPlaylistFailed(const QString& id, std::optional<qint64> downloadId = std::nullopt);
    void endPlaylistSession(const QString& id);
    void cancelPlaylistSession(const QString& id);
    bool isPlaylistSessionActive(const QString& id) const;

private:
    DownloadsNotifier& m_queue;
};

} // namespace tarvo
