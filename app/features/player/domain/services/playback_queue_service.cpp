/*
 * Holds the item list and one current index, which is -1 exactly while the queue is empty. Moving
 * forward or back changes the index and returns the item there, or returns nothing and leaves the
 * index alone at an end without repeat. Repeat one comes before shuffle, and shuffle before list
 * order.
 */
#include "features/player/domain/services/playback_queue_service.h"

#include <algorithm>

namespace tarvo {

PlaybackQueueService::PlaybackQueueService(RandomIndex random) : m_random(std::move(random))
{
    if (!m_random)
        m_random = [](int bound) { return int(QRandomGenerator::global()->bounded(bound)); };
}

void PlaybackQueueService::setQueue(QList<DownloadEntity> items, int startIndex)
{
    m_items = std::move(items);
    // An index out of range is pulled to the nearest item: 9 in a list of three starts at 2.
    // Repeat and shuffle modes carry over to the new list.
    m_currentIndex = m_items.isEmpty() ? -1 : std::clamp(startIndex, 0, int(m_items.size()) - 1);
}

std::optional<DownloadEntity> PlaybackQueueService::current() const
{
    if (m_currentIndex < 0 || m_currentIndex >= m_items.size())
        return std::nullopt;
    return m_items.at(m_currentIndex);
}

std::optional<DownloadEntity> PlaybackQueueService::next()
{
    if (m_items.isEmpty())
        return std::nullopt;
    if (m_repeatMode == QueueRepeatMode::repeatOne)
        return current();
    const int length = int(m_items.size());
    // With a single item the draw below could never differ from the current index and would loop
    // for ever, so that case goes on to the ordered steps.
    if (m_shuffle && length > 1) {
        int index = m_currentIndex;
        while (index == m_currentIndex)
            index = m_random(length);
        m_currentIndex = index;
        return m_items.at(index);
    }
    if (m_currentIndex < length - 1) {
        ++m_currentIndex;
        return m_items.at(m_currentIndex);
    }
    if (m_repeatMode == QueueRepeatMode::repeatAll) {
        m_currentIndex = 0;
        return m_items.first();
    }
    return std::nullopt;
}

// Steps back in list order even while shuffle is on; no record of played items is kept.
std::optional<DownloadEntity> PlaybackQueueService::previous()
{
    if (m_items.isEmpty())
        return std::nullopt;
    if (m_repeatMode == QueueRepeatMode::repeatOne)
        return current();
    if (m_currentIndex >= 1) {
        --m_currentIndex;
        return m_items.at(m_currentIndex);
    }
    if (m_repeatMode == QueueRepeatMode::repeatAll) {
        m_currentIndex = int(m_items.size()) - 1;
        return m_items.last();
    }
    return std::nullopt;
}

std::optional<DownloadEntity> PlaybackQueueService::jumpTo(int index)
{
    if (index < 0 || index >= m_items.size())
        return std::nullopt;
    m_currentIndex = index;
    return m_items.at(index);
}

void PlaybackQueueService::addToQueue(const DownloadEntity& download)
{
    // An item already queued keeps its place and its stored data.
    for (const DownloadEntity& item : m_items)
        if (item.id == download.id)
            return;
    m_items.append(download);
    if (m_currentIndex == -1)
        m_currentIndex = 0;
}

void PlaybackQueueService::playNext(const DownloadEntity& download)
{
    // Taking out an earlier entry with the same id first keeps ids single, so this moves a queued
    // item instead of doubling it.
    m_items.removeIf([&](const DownloadEntity& item) { return item.id == download.id; });
    // The removal can leave the index past the end; this brings it back to the last item, or to -1
    // when none is left.
    if (m_currentIndex >= m_items.size())
        m_currentIndex = int(m_items.size()) - 1;
    if (m_items.isEmpty()) {
        m_items.append(download);
        m_currentIndex = 0;
        return;
    }
    // The index itself does not move, so the new item comes up on the next ordered step.
    m_items.insert(std::clamp(m_currentIndex + 1, 0, int(m_items.size())), download);
}

QueueRepeatMode PlaybackQueueService::cycleRepeatMode()
{
    // The cycle runs off, repeat all, repeat one and back to off.
    switch (m_repeatMode) {
    case QueueRepeatMode::off: m_repeatMode = QueueRepeatMode::repeatAll; break;
    case QueueRepeatMode::repeatAll: m_repeatMode = QueueRepeatMode::repeatOne; break;
    case QueueRepeatMode::repeatOne: m_repeatMode = QueueRepeatMode::off; break;
    }
    return m_repeatMode;
}

bool PlaybackQueueService::toggleShuffle()
{
    m_shuffle = !m_shuffle;
    return m_shuffle;
}

} // namespace tarvo
