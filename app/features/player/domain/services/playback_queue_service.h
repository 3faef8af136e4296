#pragma once

#include "features/player/domain/entities/playback_queue_state.h"

#include <QRandomGenerator>

#include <functional>
#include <optional>

namespace tarvo {

// The one application-wide play queue: next and previous, repeat, shuffle, jumps, appending and
// inserting after the current item. In memory only; items are told apart by their download id.
class PlaybackQueueService {
public:
    // Draws an index in 0..bound-1; tests hand in their own sequence.
    using RandomIndex = std::function<int(int bound)>;
    explicit PlaybackQueueService(RandomIndex random = {});

    void setQueue(QList<DownloadEntity> items, int startIndex = 0);
    std::optional<DownloadEntity> next();
    std::optional<DownloadEntity> previous();
    std::optional<DownloadEntity> jumpTo(int index);
    void addToQueue(const DownloadEntity& download);
    void playNext(const DownloadEntity& download);
    QueueRepeatMode cycleRepeatMode();
    bool toggleShuffle();

    const QList<DownloadEntity>& items() const { return m_items; }
    bool isNotEmpty() const { return !m_items.isEmpty(); }
    int currentIndex() const { return m_currentIndex; }
    QueueRepeatMode repeatMode() const { return m_repeatMode; }
    bool shuffle() const { return m_shuffle; }
    std::optional<DownloadEntity> current() const;
    PlaybackQueueState state() const { return {m_items, m_currentIndex, m_repeatMode, m_shuffle}; }

private:
    QList<DownloadEntity> m_items;
    int m_currentIndex = -1;
    QueueRepeatMode m_repeatMode = QueueRepeatMode::off;
    bool m_shuffle = false;
    RandomIndex m_random;
};

} // namespace tarvo
