#pragma once

#include "features/player/presentation/providers/player_screens.h"
#include "features/downloads/domain/entities/download_entity.h"

#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class ProviderContainer;
class ShellMediaPlayer;
class PlayerManager;
struct PlayerPrefs;
template <class T>
class ValueHolder;

// What a full player screen asks of the shell that shows it.
struct PlayerScreenHooks {
    // The window's real fullscreen state, and a change of it that answers the state after it.
    std::function<bool()> readFullscreen;
    std::function<QCoro::Task<bool>(bool)> setFullscreen;
    // Opens the next queue item in place of this screen (the screen closes itself first).
    std::function<void(DownloadEntity)> openQueueItem;
    // The keyboard shortcuts dialog over the screen.
    std::function<void(QWidget*)> showShortcuts;
};

// What the video and audio screens share: the player they own or adopt under their registry id,
// the resume point, watch progress every 5 s, per-media preferences saved a second after the last
// change, the play queue at the end of an item, and the result handed back on close.
class FullPlayerScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kProgressInterval{5000};
    static constexpr std::chrono::milliseconds kPrefsSaveDelay{1000};
    static constexpr qint64 kResumeToleranceMs = 800;
    static constexpr qint64 kMinimumResumeMs = 500;

    ~FullPlayerScreen() override;

    const DownloadEntity& download() const { return m_launch.download; }
    std::shared_ptr<ShellMediaPlayer> player() const { return m_player; }
    QString registryId() const;
    bool isLoaded() const { return m_ready; }
    bool isClosing() const { return m_closing; }
    PlayerHandoffResult handoffResult() const;
    // The prefs timer's interval; tests shorten nothing but read whether it runs.
    bool prefsSavePending() const { return m_prefsTimer.isActive(); }
    int prefsSaveCount() const { return m_prefsSaves; }

    // Saves progress and preferences, leaves fullscreen, and closes with the result.
    QCoro::Task<> closeScreen();
    // The same for a queue step whose next screen takes this one's place: the window keeps its
    // fullscreen and the shared controls state stays the next screen's.
    QCoro::Task<> closeForReplacement();
    void skipNext();
    void skipPrevious();

Q_SIGNALS:
    // The file is open (and, with autoPlay, playing): the picture or artwork replaces the spinner.
    void loaded();
    void loadFailed(const QString& message);
    // The page goes; the opener gets the result.
    void finished(tarvo::PlayerHandoffResult result);

protected:
    FullPlayerScreen(ProviderContainer& container, PlayerScreenLaunch launch, PlayerScreenHooks hooks, QString prefix,
                     QWidget* parent);

    // Makes or adopts the player and starts loading; called by the subclass once its parts exist.
    void start();
    // The subclass's hook after the file opened (or an adopted player settled).
    virtual void onLoaded() {}
    virtual void beforePlayerCreated(const std::shared_ptr<ShellMediaPlayer>& player) { Q_UNUSED(player); }
    // Calls proceed once the screen can show what the engine draws (the file opens then), unless
    // the screen is gone by then. The base waits until the screen is on screen.
    virtual void whenOutputDraws(std::function<void()> proceed);
    // Whether the screen restores and saves the per-media speed, volume and subtitle choices.
    virtual bool keepsPlayerPrefs() const { return true; }
    // Engine settings of the screen's own player, before its file opens.
    virtual QCoro::Task<> prepareEngine(std::shared_ptr<ShellMediaPlayer> player)
    {
        Q_UNUSED(player);
        co_return;
    }

    void safePlayer(std::function<QCoro::Task<>(ShellMediaPlayer&)> action);
    // How the log names the hand-over of a live player to this screen.
    QString handoffLogName() const;
    qint64 heldPositionMs() const;
    qint64 heldDurationMs() const;
    double heldVolume() const;
    double heldSpeed() const;
    bool playerPlaying() const;
    void togglePlayPause();
    void seekTo(qint64 positionMs);
    void changeVolume(double fraction);
    void changeSpeed(double rate);
    void seekToNextChapter();
    void seekToPreviousChapter();
    // The digit's tenth of the duration.
    void seekToTenth(const QString& text);
    void saveWatchProgress();
    // The per-media preferences now, not a second after the last change.
    QCoro::Task<> savePrefsNow();
    // The end of the media no longer moves the queue on from this screen.
    void stopFollowingCompletion();
    // The page fades out over 200 ms (its entrance run backwards) before a card takes its player.
    // Yields whether the screen is still there afterwards; the page stays transparent then, until
    // `undoHandoffFade` brings it back for a hand-off that did not happen.
    QCoro::Task<bool> fadeOutForHandoff();
    void undoHandoffFade();
    void syncFromPlayer();
    void showError(const QString& text);
    void focusSoon();

    ProviderContainer& m_container;
    PlayerScreenLaunch m_launch;
    PlayerScreenHooks m_hooks;
    std::shared_ptr<ShellMediaPlayer> m_player;
    bool m_ownPlayer = true;
    bool m_handedOff = false;
    // Where a handed-off player lives on in the registry.
    QString m_handoffRegistryId;
    bool m_disposed = false;

private:
    void applyDecodingAndLoad();
    QCoro::Task<> prepareAndLoad();
    QCoro::Task<> load();
    QCoro::Task<> applyInitialResume();
    QCoro::Task<> seekToResume(qint64 targetMs, QString source);
    QCoro::Task<> prepareAdoptedPlayer();
    QCoro::Task<> loadPrefs();
    QCoro::Task<> savePrefs();
    void startLifecycleTracking();
    QCoro::Task<> finishClosing(bool leaveFullscreen);
    QPointer<QWidget> m_fadeCover;
    QList<QPointer<QWidget>> m_hiddenForFade;
    void onCompleted();
    void navigateTo(const DownloadEntity& item);
    void watchPrefs();
    void restoreTracks(const PlayerPrefs& prefs);

    QString m_prefix;
    bool m_ready = false;
    bool m_closing = false;
    bool m_completionHandled = false;
    bool m_closed = false;
    int m_prefsSaves = 0;
    QTimer m_progressTimer;
    QTimer m_prefsTimer;
    QMetaObject::Connection m_completion;
};

} // namespace tarvo
