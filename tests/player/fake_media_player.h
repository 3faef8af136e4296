/*
 * Plays the part of a media player in tests, with plain public fields that a test sets and reads
 * directly. Calls take effect at once and without a real engine, and changes of playback are
 * announced through playingChanged as a real player would do. Once disposed, the calls that check
 * for it throw, and a shared log can record the order of calls across several players.
 */
#pragma once

#include "core/platform/shell_media_player.h"

#include <QStringList>

#include <stdexcept>

namespace tarvo::test {

// A player whose state the test sets: it plays and pauses at once, can be made to fail its pause,
// and raises the disposed-player error once disposed.
class FakeMediaPlayer final : public ShellMediaPlayer {
public:
    // The log is borrowed and may be null; when given, it has to outlive the player.
    explicit FakeMediaPlayer(QString name = {}, QStringList* log = nullptr) : name(std::move(name)), m_log(log) {}

    QString name;
    bool isPlaying = false;
    bool disposed = false;
    std::optional<QString> pauseFailure;
    qint64 position = 0;
    qint64 duration = 0;
    QString lastHwdec;
    int disposals = 0;

    // Starts playing as if the user pressed play on its surface.
    void startPlaying()
    {
        // Set before the signal, so that a slot asking playing() already gets the new state.
        isPlaying = true;
        Q_EMIT playingChanged(true);
    }

    QCoro::Task<> pause() override
    {
        check();
        // Thrown before anything is noted or changed: after a failed pause the player still plays
        // and the log has no entry. As this is a coroutine, the error reaches whoever awaits the
        // task.
        if (pauseFailure)
            throw std::runtime_error(pauseFailure->toStdString());
        note(QStringLiteral("pause"));
        // Pausing a player that is not playing is logged but sends no signal.
        if (isPlaying) {
            isPlaying = false;
            Q_EMIT playingChanged(false);
        }
        co_return;
    }
    QCoro::Task<> play() override
    {
        check();
        note(QStringLiteral("play"));
        startPlaying();
        co_return;
    }
    QCoro::Task<> seek(qint64 target) override
    {
        check();
        position = target;
        co_return;
    }
    QCoro::Task<> setVolume(double) override { co_return; }
    QCoro::Task<> setRate(double) override { co_return; }
    QCoro::Task<> open(QString) override
    {
        check();
        co_return;
    }
    QCoro::Task<> selectTrack(TrackKind, TrackChoice) override { co_return; }
    QCoro::Task<> setEngineProperty(QString name, QString value) override
    {
        check();
        // Other properties are accepted and forgotten.
        if (name == QLatin1String("hwdec"))
            lastHwdec = value;
        co_return;
    }
    qint64 positionMs() const override
    {
        check();
        return position;
    }
    // Unlike the position, this can still be asked after disposal.
    qint64 durationMs() const override { return duration; }
    bool playing() const override
    {
        check();
        return isPlaying;
    }
    double volume() const override { return 100; }
    double rate() const override { return 1; }
    TrackChoice selectedTrack(TrackKind) const override { return {QStringLiteral("auto"), false}; }
    QStringList trackIds(TrackKind) const override { return {}; }
    bool isDisposed() const override { return disposed; }
    void dispose() override
    {
        // A repeated dispose is counted and not refused, so a test can tell whether a player was
        // disposed exactly once.
        ++disposals;
        disposed = true;
        note(QStringLiteral("dispose"));
    }

private:
    void check() const
    {
        if (disposed)
            throw std::runtime_error("Player has been disposed");
    }
    void note(const QString& what) const
    {
        // A player named "a" leaves "a pause", which tells players apart in a shared log.
        if (m_log)
            *m_log << name + QLatin1Char(' ') + what;
    }
    QStringList* m_log;
};

} // namespace tarvo::test
