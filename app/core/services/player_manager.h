#pragma once

#include "core/platform/shell_media_player.h"
#include "core/utils/clock.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace tarvo {

// The one registry of the main window's live players, keyed by a surface prefix and the download
// id ("video_42"). One policy for all of them: a player that starts pauses the one that played
// before; a blur pauses players by the background-audio rule; a suspend pauses every video
// player; the quit disposes them all; an unowned player left paused in the background goes after
// five minutes. Only the registry disposes players. UI thread only.
class PlayerManager : public QObject {
    Q_OBJECT
public:
    explicit PlayerManager(std::shared_ptr<Clock> clock = systemClock(), QObject* parent = nullptr);
    ~PlayerManager() override;

    // The process-wide registry.
    static PlayerManager& instance();

    void registerPlayer(const QString& id, std::shared_ptr<ShellMediaPlayer> player);
    // With expectedPlayer set, does nothing unless that very instance is the one under the id.
    void unregisterPlayer(const QString& id, bool dispose = true, const std::shared_ptr<ShellMediaPlayer>& expectedPlayer = nullptr);
    QCoro::Task<> onWindowBlurred();
    void onWindowFocused();
    QCoro::Task<> pauseVideoPlayers();
    void disposeAll();

    static bool isVideoPlayer(const QString& id);
    static bool isAudioPlayer(const QString& id);
    static bool isSurfaceOwnedPlayer(const QString& id);

    // Whether players other than the right panel's video may keep playing in the background;
    // written by the shell before each blur.
    bool backgroundAudio() const { return m_backgroundAudio; }
    void setBackgroundAudio(bool on) { m_backgroundAudio = on; }
    bool isBackgrounded() const { return m_backgrounded; }

    std::shared_ptr<ShellMediaPlayer> player(const QString& id) const;
    // The registered ids in registration order.
    QStringList playerIds() const { return m_order; }
    std::shared_ptr<ShellMediaPlayer> activePlayer() const { return m_active; }
    bool hasAutoDisposeTimer(const QString& id) const { return m_timers.contains(id); }

    std::chrono::milliseconds autoDisposeDelay{300000};

private:
    struct Subscription {
        QMetaObject::Connection playing;
        QMetaObject::Connection failed;
    };
    void handlePlayerStarted(const QString& id, const std::shared_ptr<ShellMediaPlayer>& player);
    void forgetPlayer(const QString& id, const std::shared_ptr<ShellMediaPlayer>& player);
    void disposeSafely(const std::shared_ptr<ShellMediaPlayer>& player, const QString& id, const QString& context);
    std::optional<bool> readPlaying(const QString& id, const std::shared_ptr<ShellMediaPlayer>& player);
    void startAutoDisposeTimer(const QString& id);
    void cancelTimer(const QString& id);
    void cancelSubscription(const QString& id);
    QString idOf(const ShellMediaPlayer* player) const;
    QList<std::pair<QString, std::shared_ptr<ShellMediaPlayer>>> snapshot() const;

    std::shared_ptr<Clock> m_clock;
    QStringList m_order;
    QHash<QString, std::shared_ptr<ShellMediaPlayer>> m_players;
    QHash<QString, Subscription> m_subscriptions;
    QHash<QString, std::shared_ptr<ScheduledCall>> m_timers;
    std::shared_ptr<ShellMediaPlayer> m_active;
    bool m_backgroundAudio = true;
    bool m_backgrounded = false;
};

// Recognises and swallows the error of a player that is already gone.
class PlayerSafety {
public:
    static bool isDisposedPlayerError(const QString& error);
    static bool isDisposedPlayerError(const std::exception& error);
    // Runs a command to a player that may be disposed: a disposed-player error is swallowed, any
    // other is thrown on (at once) or raised again where the command's task ends.
    static void safeCall(const std::function<QCoro::Task<>()>& action);
    static void safeCall(const std::function<void()>& action);
    // A read of a player that may be disposed: a disposed one gives the fallback, any other error
    // is thrown on.
    template <class T, class Read>
    static T readOr(const ShellMediaPlayer& player, Read read, T fallback)
    {
        if (player.isDisposed())
            return fallback;
        try {
            return read(player);
        } catch (const std::exception& e) {
            if (isDisposedPlayerError(e))
                return fallback;
            throw;
        }
    }
};

// One start-up step of a player that took longer than allowed.
class PlayerStartupTimeout : public std::runtime_error {
public:
    PlayerStartupTimeout(QString stage, std::chrono::milliseconds timeout);
    QString stage;
    std::chrono::milliseconds timeout;
};

// The step's result, or PlayerStartupTimeout when it has not completed within the limit. The step
// itself runs on.
QCoro::Task<> guardPlayerStartupStep(QCoro::Task<> step, QString stage, std::chrono::milliseconds timeout,
                                     std::shared_ptr<Clock> clock = systemClock());

// Watches a command's task without making the caller wait: a failure reaches onError.
void watchPlayerTask(QCoro::Task<> task, std::function<void(const QString&)> onError);

} // namespace tarvo
