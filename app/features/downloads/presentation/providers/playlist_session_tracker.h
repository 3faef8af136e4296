#pragma once

#include "features/downloads/domain/repositories/playlist_session_control.h"

#include <QString>

#include <optional>

namespace tarvo {

class DownloadsNotifier;

// The tracked batch (a playlist or a group of links being queued) whose progress the download
// list shows: one at a time, kept in the queue holder's state (DownloadsState::activePlaylist) and
// announced with it. Part of the queue holder (DownloadsNotifier::playlistSessions()).
class PlaylistSessionTracker : public PlaylistSessionControl {
public:
    explicit PlaylistSessionTracker(DownloadsNotifier& queue) : m_queue(queue) {}
    PlaylistSessionTracker(const PlaylistSessionTracker&) = delete;
    PlaylistSessionTracker& operator=(const PlaylistSessionTracker&) = delete;

    // False while another session is active.
    bool startPlaylistSession(const QString& id, int total, const QString& groupId, const QString& title) override;
    // Each answers false unless the session is the active one.
    bool updatePlaylistPhase(const QString& id) override;
    bool incrementPlaylistCompleted(const QString& id) override;
    bool incrementPlaylistSkipped(const QString& id) override;
    bool incrementPlaylistFailed(const QString& id, std::optional<qint64> downloadId = std::nullopt) override;
    void endPlaylistSession(const QString& id) override;
    void cancelPlaylistSession(const QString& id) override;
    bool isPlaylistSessionActive(const QString& id) const override;

private:
    DownloadsNotifier& m_queue;
};

} // namespace tarvo
