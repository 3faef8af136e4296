#pragma once

#include "features/player/presentation/providers/playback_host.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class RightPanelNotifier;

// Turns a player's repeated "completed" reports into single edges: only the first true after a
// false (or after a reset) counts.
class PlayerCompletionEdgeGate {
public:
    bool accept(bool completed);
    void reset() { m_accepted = false; }

private:
    bool m_accepted = false;
};

// Where a failed queue advance puts the queue back: the first place of the item current before
// the advance, unless the queue moved on since (its current item is no longer the one advanced to)
// or that item is gone.
std::optional<int> playbackQueueRollbackIndex(qint64 advancedTo, std::optional<qint64> currentId, const QList<qint64>& ids,
                                              std::optional<qint64> beforeAdvance);

// A right panel showing another item's detail follows the item now playing in an overlay; the
// quick start and an empty panel stay as they are.
void syncVisibleRightPanelToPersistentPlayback(RightPanelNotifier& panel, const DownloadEntity& download);

// The shell's side of the players that outlive their screen (the video overlay and the audio mini
// player): which surface owns playback, the right panel's item, the disposal of a replaced player
// after the frame, and the playback queue's advance when an item ends. Every operation runs on the
// UI thread; each overlay's advance is single-flight.
class PersistentPlayback : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Whether the shell is still mounted (calls into a gone shell do nothing).
        std::function<bool()> mounted;
        // The right panel follows the overlay's item.
        std::function<void(const DownloadEntity&)> syncRightPanel;
    };

    PersistentPlayback(std::shared_ptr<PlaybackCore> core, Hooks hooks, QObject* parent = nullptr);
    ~PersistentPlayback() override;

    // Follows both overlay states, the audio one first; each acts at once for the state present.
    void setupPlayerStateListeners();

    QCoro::Task<> handleMiniVideoPlaybackCompleted(MiniVideoPlayerState completed);
    QCoro::Task<> handleMiniAudioPlaybackCompleted(MiniPlayerState completed);
    void rollbackPlaybackQueueAdvance(qint64 advancedTo, std::optional<qint64> beforeAdvance);

    // The close controls: save the resume point, pause (a failure ignored), clear the state, wait
    // for the overlay to leave the screen, then unregister and dispose the player.
    QCoro::Task<bool> closeMiniVideoPlayer(MiniVideoPlayerState state);
    QCoro::Task<> closeMiniAudioPlayer(MiniPlayerState state);
    // Keeps where a closing overlay's player stood and pauses it; neither failure stops the close.
    static QCoro::Task<> saveResumePointAndPause(std::shared_ptr<PlaybackCore> core, std::shared_ptr<ShellMediaPlayer> player,
                                                 DownloadEntity download);

    // One event-loop turn, then the end of the frame.
    static QCoro::Task<> waitForOverlayUnmount();
    // Runs the operation once after the next frame; requests no frame itself.
    void scheduleAfterFrame(std::function<void()> operation);

    // The shared advance of a playback queue after its item ended, used by the overlays and the
    // picture-in-picture host: records the end, moves to the next item and routes it to the active
    // overlay surface; a route that is neither routed nor superseded puts the queue back.
    struct AdvanceTexts {
        std::function<QString(const DownloadEntity& next, PlaybackSurfaceRouteOutcome outcome)> routeFailed;
        QString failed;
        bool rollbackOnThrow = true;
    };
    QCoro::Task<> advanceQueue(bool* advancing, qint64 finishedDownloadId, AdvanceTexts texts);

    PlaybackCore& core() { return *m_core; }
    bool mounted() const { return !m_hooks.mounted || m_hooks.mounted(); }
    bool advancingVideo() const { return m_advancingVideo; }
    bool advancingAudio() const { return m_advancingAudio; }

private:
    void onVideoOverlayChanged();
    void onAudioOverlayChanged();
    void bindMiniVideoCompletion(const std::optional<MiniVideoPlayerState>& state);
    void bindMiniAudioCompletion(const std::optional<MiniPlayerState>& state);
    // Follows one overlay player's completion: each completed edge advances its queue once.
    template <class State>
    void bindCompletion(const std::optional<State>& state, QList<QMetaObject::Connection>& connections,
                        PlayerCompletionEdgeGate& gate, QCoro::Task<> (PersistentPlayback::*onCompleted)(State),
                        const QString& overlay);
    void disposeReplacedAfterFrame(QString registryId, std::shared_ptr<ShellMediaPlayer> replaced);

    std::shared_ptr<PlaybackCore> m_core;
    Hooks m_hooks;
    std::optional<MiniVideoPlayerState> m_lastVideo;
    std::optional<MiniPlayerState> m_lastAudio;
    PlayerCompletionEdgeGate m_videoGate;
    PlayerCompletionEdgeGate m_audioGate;
    QList<QMetaObject::Connection> m_videoCompletion;
    QList<QMetaObject::Connection> m_audioCompletion;
    bool m_advancingVideo = false;
    bool m_advancingAudio = false;
    bool m_listening = false;
};

} // namespace tarvo
