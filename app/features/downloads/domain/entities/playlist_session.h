#pragma once

#include <QSet>
#include <QString>

namespace tarvo {

// The stage of a tracked batch. Readers compare positions: the first two both mean preparation.
enum class PlaylistSessionPhase { extracting, selecting, queueing, finished };

// The one batch or playlist start being tracked: its fixed identity and size, and how its items
// fared so far. id, title, groupId and total never change for the life of a session.
struct PlaylistSession {
    QString id;
    QString title;
    QString groupId;
    int total = 0;
    int completed = 0;
    int failed = 0;
    int skipped = 0;
    QSet<qint64> failureDownloadIds;
    PlaylistSessionPhase phase = PlaylistSessionPhase::extracting;
    bool isActive = true;

    bool operator==(const PlaylistSession&) const = default;

    // A new session: nothing counted yet, preparing, active.
    static PlaylistSession begin(QString id, QString title, QString groupId, int total)
    {
        PlaylistSession session;
        session.id = std::move(id);
        session.title = std::move(title);
        session.groupId = std::move(groupId);
        session.total = total;
        return session;
    }
};

} // namespace tarvo
