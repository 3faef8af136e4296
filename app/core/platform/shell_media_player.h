#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

namespace tarvo {

enum class TrackKind { audio, subtitle };

// A chosen track: its id, or "auto" (automatic choice) or "no" (no track); isUri when the track
// was added by URI.
struct TrackChoice {
    QString id;
    bool isUri = false;
    bool operator==(const TrackChoice&) const = default;
};

// A media player. Its operations throw std::exception on failure; a disposed player's errors say
// "Player has been disposed".
class ShellMediaPlayer : public QObject {
    Q_OBJECT
public:
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> seek(qint64 positionMs) = 0;
    virtual QCoro::Task<> setVolume(double volume) = 0;
    virtual QCoro::Task<> setRate(double rate) = 0;
    virtual QCoro::Task<> open(QString path) = 0;
    virtual QCoro::Task<> selectTrack(TrackKind kind, TrackChoice choice) = 0;
    virtual qint64 positionMs() const = 0;
    virtual bool playing() const = 0;
    virtual double volume() const = 0;
    virtual double rate() const = 0;
    virtual TrackChoice selectedTrack(TrackKind kind) const = 0;
    virtual QStringList trackIds(TrackKind kind) const = 0;
    virtual bool isDisposed() const = 0;
    virtual void dispose() = 0;

Q_SIGNALS:
    // The player's completed stream: true when the item played to its end, false once it no longer is.
    void completedChanged(bool completed);
    void completedStreamFailed(const QString& error);
};

// True for the errors of a player that was already disposed.
bool isDisposedPlayerError(const QString& error);

} // namespace tarvo
