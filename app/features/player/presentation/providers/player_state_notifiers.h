#pragma once

#include "features/player/presentation/providers/playback_host.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/player/domain/entities/playback_queue_state.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace tarvo {

class PlaybackQueueService;
class PreferencesStore;

// The user's hardware-decoding switch ("player.enableHardwareDecode", on when absent), read once.
class HardwareDecodeNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kKey = "player.enableHardwareDecode";
    explicit HardwareDecodeNotifier(std::shared_ptr<PreferencesStore> store, QObject* parent = nullptr);

    bool state() const { return m_state; }
    // Publishes the value once it is in the file; a failed write throws and changes nothing.
    // Players that exist keep their setting.
    QCoro::Task<> set(bool value);

Q_SIGNALS:
    void stateChanged(bool enabled);

private:
    std::shared_ptr<PreferencesStore> m_store;
    bool m_state = true;
};

// The one playback surface session: which surface plays which download.
class PlaybackSurfaceSessionNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const PlaybackSurfaceSession& state() const { return m_state; }
    void claim(PlaybackSurfaceKind kind, const QString& mediaId);
    void release(PlaybackSurfaceKind kind, const QString& mediaId);

Q_SIGNALS:
    void stateChanged(const tarvo::PlaybackSurfaceSession& session);

private:
    PlaybackSurfaceSession m_state;
};

// The play queue's state holder: every operation publishes a fresh state, changed or not.
class PlaybackQueueNotifier : public QObject {
    Q_OBJECT
public:
    explicit PlaybackQueueNotifier(std::shared_ptr<PlaybackQueueService> service, QObject* parent = nullptr);

    const PlaybackQueueState& state() const { return m_state; }
    PlaybackQueueService& service() { return *m_service; }

    void setQueue(QList<DownloadEntity> items, int startIndex = 0);
    std::optional<DownloadEntity> next();
    std::optional<DownloadEntity> previous();
    std::optional<DownloadEntity> jumpTo(int index);
    void addToQueue(const DownloadEntity& download);
    void playNext(const DownloadEntity& download);
    void cycleRepeatMode();
    void toggleShuffle();

Q_SIGNALS:
    void stateChanged(const tarvo::PlaybackQueueState& state);

private:
    void publish();
    std::shared_ptr<PlaybackQueueService> m_service;
    PlaybackQueueState m_state;
};

// A state cell whose value has no equality (the overlay records): every set announces itself.
template <class T>
class OptionalCell;

class OptionalCellBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void changed();
};

template <class T>
class OptionalCell : public OptionalCellBase {
public:
    const std::optional<T>& value() const { return m_value; }
    void set(std::optional<T> next)
    {
        m_value = std::move(next);
        Q_EMIT changed();
    }

private:
    std::optional<T> m_value;
};

} // namespace tarvo
