#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// The tracked batch (a playlist or a group of links being queued) whose progress the download list
// shows; one at a time.
class PlaylistSessionControl {
public:
    virtual ~PlaylistSessionControl() = default;

    // False while another session is active.
    virtual bool startPlaylistSession(const QString& id, int total, const QString& groupId, const QString& title) = 0;
    // Each answers false unless the session is the active one.
    virtual bool updatePlaylistPhase(const QString& id) = 0;
    virtual bool incrementPlaylistCompleted(const QString& id) = 0;
    virtual bool incrementPlaylistSkipped(const QString& id) = 0;
    virtual bool incrementPlaylistFailed(const QString& id, std::optional<qint64> downloadId = std::nullopt) = 0;
    // Marks the batch finished and inactive: its row goes away.
    virtual void endPlaylistSession(const QString& id) = 0;
    virtual void cancelPlaylistSession(const QString& id) = 0;
    virtual bool isPlaylistSessionActive(const QString& id) const = 0;
};

} // namespace tarvo
