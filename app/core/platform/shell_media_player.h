#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace tarvo {

enum class TrackKind { audio, subtitle, video };

// A chosen track: its id, or "auto" (automatic choice) or "no" (no track); isUri when the track
// was added by URI. A track added by URI may carry the title the engine lists it under; the title
// names the track and does not make it another one.
struct TrackChoice {
    QString id;
    bool isUri = false;
    QString title;
    bool operator==(const TrackChoice& other) const { return id == other.id && isUri == other.isUri; }
};

// One track of the open media as the engine lists it.
struct MediaTrack {
    QString id;
    QString title;
    QString language;
    QString codec;
    bool external = false;
    bool operator==(const MediaTrack&) const = default;
};

// One chapter of the open media: its title and where it starts, in seconds.
struct MediaChapter {
    QString title;
    double startSeconds = 0;
    bool operator==(const MediaChapter&) const = default;
};

// A media player. Its operations throw std::exception on failure; a disposed player's errors say
// "Player has been disposed". Volume is on the engine's scale of 0 to 100, rate a factor.
class ShellMediaPlayer : public QObject {
    Q_OBJECT
public:
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> seek(qint64 positionMs) = 0;
    virtual QCoro::Task<> setVolume(double volume) = 0;
    virtual QCoro::Task<> setRate(double rate) = 0;
    // Opens a file by path; it stays paused until played.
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

    // What a player that knows less answers: nothing known yet.
    virtual QCoro::Task<> playOrPause() { co_return; }
    virtual QCoro::Task<> stop() { co_return; }
    // Sets an engine property by name (the player's decoder choice, "hwdec"). Throws when the
    // engine refuses it.
    virtual QCoro::Task<> setEngineProperty(QString name, QString value)
    {
        Q_UNUSED(name);
        Q_UNUSED(value);
        co_return;
    }
    virtual qint64 durationMs() const { return 0; }
    virtual bool completed() const { return false; }
    virtual bool buffering() const { return false; }
    // The video's own size in pixels; 0 while unknown.
    virtual int videoWidth() const { return 0; }
    virtual int videoHeight() const { return 0; }
    virtual QList<MediaTrack> tracks(TrackKind kind) const
    {
        Q_UNUSED(kind);
        return {};
    }
    virtual QList<MediaChapter> chapters() const { return {}; }

Q_SIGNALS:
    // The player's completed stream: true when the item played to its end, false once it no longer is.
    void completedChanged(bool completed);
    void completedStreamFailed(const QString& error);
    // The playing stream: emitted on changes only.
    void playingChanged(bool playing);
    void playingStreamFailed(const QString& error);
    void positionChanged(qint64 positionMs);
    void durationChanged(qint64 durationMs);
    void bufferingChanged(bool buffering);
    void volumeChanged(double volume);
    void rateChanged(double rate);
    void videoWidthChanged(int width);
    void videoHeightChanged(int height);
    void tracksChanged();
    void chaptersChanged();
    // A file could not be opened or played.
    void playbackError(const QString& error);
};

// True for the errors of a player that was already disposed.
bool isDisposedPlayerError(const QString& error);

} // namespace tarvo
