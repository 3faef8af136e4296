#pragma once

#include "core/platform/shell_media_player.h"

#include <QHash>
#include <QVariantMap>
#include <QPointer>

#include <memory>
#include <optional>

struct mpv_handle;
struct mpv_event;
struct mpv_node;

namespace tarvo {

// What an engine instance is made with. An empty driver leaves the engine's own choice; tests and
// headless checks pass "null" for both.
struct MpvPlayerOptions {
    // "libmpv" draws only through a video output controller's render context.
    QString videoOutput = QStringLiteral("libmpv");
    QString audioOutput;
};

// A media player over one libmpv engine. The engine is made with LC_NUMERIC=C and without user
// configuration, scripts or the web-media hook; its events are drained on the owning (GUI) thread
// from a call that the engine's wake-up callback queues, so every signal and every read runs there.
// Files open by absolute path, so that a name cannot be taken for a protocol.
class MpvPlayer final : public ShellMediaPlayer {
    Q_OBJECT
public:
    explicit MpvPlayer(MpvPlayerOptions options = {}, QObject* parent = nullptr);
    ~MpvPlayer() override;

    // Version of the engine's client interface the program speaks, as "major.minor".
    static QString clientApiVersion();

    QCoro::Task<> pause() override;
    QCoro::Task<> play() override;
    QCoro::Task<> playOrPause() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> seek(qint64 positionMs) override;
    QCoro::Task<> setVolume(double volume) override;
    QCoro::Task<> setRate(double rate) override;
    QCoro::Task<> open(QString path) override;
    QCoro::Task<> selectTrack(TrackKind kind, TrackChoice choice) override;
    QCoro::Task<> setEngineProperty(QString name, QString value) override;

    qint64 positionMs() const override;
    qint64 durationMs() const override;
    bool playing() const override;
    bool completed() const override;
    bool buffering() const override;
    double volume() const override;
    double rate() const override;
    int videoWidth() const override;
    int videoHeight() const override;
    TrackChoice selectedTrack(TrackKind kind) const override;
    QStringList trackIds(TrackKind kind) const override;
    QList<MediaTrack> tracks(TrackKind kind) const override;
    QList<MediaChapter> chapters() const override;
    // The engine's video and audio parameters ("video-params", "audio-params"), as read now.
    QVariantMap videoParameters() const;
    QVariantMap audioParameters() const;
    QString engineProperty(const QString& name) const;

    bool isDisposed() const override { return m_handle == nullptr; }
    void dispose() override;

    // The engine, for a video output controller's render context; null once disposed.
    mpv_handle* handle() const { return m_handle; }

Q_SIGNALS:
    // Before the engine goes: a render context bound to it must be freed now.
    void aboutToDispose();
    void fileLoaded();

private:
    struct PendingOpen;
    void checkAlive() const;
    QVariantMap nodeProperty(const char* name) const;
    void command(const QStringList& args);
    void setFlag(const char* name, bool value);
    void setDouble(const char* name, double value);
    void drainEvents();
    void handleEvent(const mpv_event& event);
    void onProperty(const QString& name, const mpv_node* value);
    void updatePlaying();
    void parseTracks(const mpv_node& list);
    void parseChapters(const mpv_node& list);

    mpv_handle* m_handle = nullptr;
    bool m_pausedProperty = true;
    bool m_idle = true;
    bool m_playing = false;
    bool m_completed = false;
    bool m_buffering = false;
    qint64 m_positionMs = 0;
    qint64 m_durationMs = 0;
    double m_volume = 100;
    double m_rate = 1;
    int m_width = 0;
    int m_height = 0;
    QHash<TrackKind, QString> m_selected;
    QHash<TrackKind, QList<MediaTrack>> m_tracks;
    QHash<TrackKind, QHash<QString, QString>> m_externalFiles; // id -> file
    QList<MediaChapter> m_chapters;
    std::shared_ptr<PendingOpen> m_pendingOpen;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tarvo
