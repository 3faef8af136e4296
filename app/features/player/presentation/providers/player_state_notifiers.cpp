/*
 * Keeps three pieces of player state and signals their changes. The decoding switch and the
 * surface session signal only when something changed, while the queue notifier forwards each
 * operation to its service, then copies the service's state and publishes it. State is replaced
 * before the signal, so a slot that calls state() already reads the new value.
 */
#include "features/player/presentation/providers/player_state_notifiers.h"

#include "core/storage/preferences_store.h"
#include "features/player/domain/services/playback_queue_service.h"

#include <stdexcept>

namespace tarvo {

// m_state is read through m_store, so m_store has to stay declared before it in the class.
HardwareDecodeNotifier::HardwareDecodeNotifier(std::shared_ptr<PreferencesStore> store, QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_state(m_store->getBool(QLatin1String(kKey)).value_or(true))
{
}

QCoro::Task<> HardwareDecodeNotifier::set(bool value)
{
    if (!m_store->setBool(QLatin1String(kKey), value))
        throw std::runtime_error(("Cannot save the hardware decoding setting: " + m_store->lastError()).toStdString());
    if (m_state != value) {
        m_state = value;
        Q_EMIT stateChanged(value);
    }
    // With this keyword the method is a coroutine, so the exception above is kept in the task and
    // surfaces where the caller awaits it, not at the call.
    co_return;
}

void PlaybackSurfaceSessionNotifier::claim(PlaybackSurfaceKind kind, const QString& mediaId)
{
    if (m_state.kind == kind && m_state.ownerId == mediaId)
        return;
    m_state = PlaybackSurfaceSession{kind, mediaId, m_state.generation + 1};
    Q_EMIT stateChanged(m_state);
}

void PlaybackSurfaceSessionNotifier::release(PlaybackSurfaceKind kind, const QString& mediaId)
{
    // A surface that lost the session to a later claim cannot clear it: its late release finds
    // another owner and does nothing.
    if (!m_state.owns(kind, mediaId))
        return;
    m_state = PlaybackSurfaceSession{PlaybackSurfaceKind::none, QString(), m_state.generation + 1};
    Q_EMIT stateChanged(m_state);
}

PlaybackQueueNotifier::PlaybackQueueNotifier(std::shared_ptr<PlaybackQueueService> service, QObject* parent)
    : QObject(parent), m_service(std::move(service)), m_state(m_service->state())
{
}

void PlaybackQueueNotifier::publish()
{
    m_state = m_service->state();
    Q_EMIT stateChanged(m_state);
}

void PlaybackQueueNotifier::setQueue(QList<DownloadEntity> items, int startIndex)
{
    m_service->setQueue(std::move(items), startIndex);
    publish();
}

std::optional<DownloadEntity> PlaybackQueueNotifier::next()
{
    auto item = m_service->next();
    publish();
    return item;
}

std::optional<DownloadEntity> PlaybackQueueNotifier::previous()
{
    auto item = m_service->previous();
    publish();
    return item;
}

std::optional<DownloadEntity> PlaybackQueueNotifier::jumpTo(int index)
{
    auto item = m_service->jumpTo(index);
    publish();
    return item;
}

void PlaybackQueueNotifier::addToQueue(const DownloadEntity& download)
{
    m_service->addToQueue(download);
    publish();
}

void PlaybackQueueNotifier::playNext(const DownloadEntity& download)
{
    m_service->playNext(download);
    publish();
}

void PlaybackQueueNotifier::cycleRepeatMode()
{
    m_service->cycleRepeatMode();
    publish();
}

void PlaybackQueueNotifier::toggleShuffle()
{
    m_service->toggleShuffle();
    publish();
}

} // namespace tarvo
