/*
 * Keeps one JSON resume entry per download in the preferences store and turns a nearly finished
 * playback into a watched mark. A save either writes the entry or, close enough to the end,
 * removes it and starts the repository update; the end of playback takes that second path
 * directly. The fraction and the set of ids are both built on getProgress, so an entry it rejects
 * counts as no progress for them too.
 */
#include "features/player/data/watch_progress_service.h"

#include "core/storage/preferences_store.h"
#include "features/downloads/domain/repositories/download_repository.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace tarvo {

namespace {

// A whole JSON number, or none.
std::optional<qint64> progressInteger(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // A missing key gives an undefined value, which is not a double and so also ends here.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::trunc(number))
        return std::nullopt;
    return qint64(number);
}

constexpr qint64 kLatestValidMs = 8640000000000000LL; // the range of a calendar time

// Takes the repository by value, so the coroutine's own pointer keeps it alive until the update
// ends, even if the service goes first.
QCoro::Task<> markWatchedInRepository(std::shared_ptr<DownloadRecordUpdates> repository, qint64 downloadId)
{
    // The repository answers failures as a value; nobody waits for this one.
    QCoro::Task<Result<void>> marking = repository->updateIsWatched(downloadId, true);
    co_await marking;
}

} // namespace

WatchProgressService::WatchProgressService(std::shared_ptr<PreferencesStore> store, std::shared_ptr<DownloadRecordUpdates> repository,
                                           TimeSource now)
    : m_store(std::move(store)), m_repository(std::move(repository)), m_now(std::move(now))
{
}

QString WatchProgressService::keyFor(qint64 downloadId) { return QLatin1String(kKeyPrefix) + QString::number(downloadId); }

void WatchProgressService::savePosition(qint64 downloadId, std::chrono::microseconds position, std::chrono::microseconds duration)
{
    const qint64 durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    // Without a duration there is no fraction to compare, so nothing is stored and an earlier
    // entry stays.
    if (durationMs <= 0)
        return;
    // Up to and including half a second, the position is ignored and an earlier entry stays as it
    // was.
    if (position <= std::chrono::microseconds(500000))
        return;
    const qint64 positionMs = std::chrono::duration_cast<std::chrono::milliseconds>(position).count();
    // Media shorter than 30 s uses the lower share: a 20 s clip counts as watched from 16 s, a 60
    // s one from 54 s.
    const double threshold = durationMs >= 30000 ? 0.9 : 0.8;
    if (double(positionMs) / double(durationMs) >= threshold) {
        clearProgress(downloadId);
        markAsWatched(downloadId);
        return;
    }
    const QJsonObject entry{{QStringLiteral("positionMs"), double(positionMs)},
                            {QStringLiteral("durationMs"), double(durationMs)},
                            {QStringLiteral("updatedAt"), double(m_now().toMSecsSinceEpoch())}};
    m_store->setStringCoalesced(keyFor(downloadId), QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact)));
}

// Const for the caller, yet it removes from the store an entry that is no JSON object, lacks one
// of the three whole numbers or carries a time out of range. updatedAt is only checked here, not
// returned.
std::optional<WatchProgress> WatchProgressService::getProgress(qint64 downloadId) const
{
    const QString key = keyFor(downloadId);
    if (!m_store->containsKey(key))
        return std::nullopt;
    const std::optional<QString> text = m_store->getString(key);
    // If the store yields no text, the empty document fails the object test below and the key is
    // removed.
    const QJsonDocument doc = text ? QJsonDocument::fromJson(text->toUtf8()) : QJsonDocument();
    const QJsonObject object = doc.object();
    const auto position = progressInteger(object, "positionMs");
    const auto duration = progressInteger(object, "durationMs");
    const auto updated = progressInteger(object, "updatedAt");
    if (!doc.isObject() || !position || !duration || !updated || *updated > kLatestValidMs || *updated < -kLatestValidMs) {
        m_store->removeCoalesced(key);
        return std::nullopt;
    }
    return WatchProgress{*position, *duration};
}

std::optional<double> WatchProgressService::getWatchFraction(qint64 downloadId) const
{
    const auto progress = getProgress(downloadId);
    // A stored duration of zero or less gets through getProgress but gives no fraction.
    if (!progress || progress->durationMs <= 0)
        return std::nullopt;
    return progress->fraction();
}

QSet<qint64> WatchProgressService::downloadIdsWithProgress() const
{
    QSet<qint64> ids;
    const QString prefix = QLatin1String(kKeyPrefix);
    for (const QString& key : m_store->keys()) {
        if (!key.startsWith(prefix))
            continue;
        bool ok = false;
        const qint64 id = key.mid(prefix.size()).toLongLong(&ok, 10);
        // The key "watch_progress_42" gives 42; a suffix that is not a decimal number, or is below
        // 1, is passed over and its entry left in place.
        if (!ok || id < 1)
            continue;
        if (getProgress(id))
            ids.insert(id);
    }
    return ids;
}

void WatchProgressService::clearProgress(qint64 downloadId) { m_store->removeCoalesced(keyFor(downloadId)); }

void WatchProgressService::markAsWatched(qint64 downloadId)
{
    if (!m_repository)
        return;
    // A QCoro task starts running when called and goes on after its handle is dropped, so this
    // returns without waiting for the update.
    QCoro::Task<> marking = markWatchedInRepository(m_repository, downloadId);
    Q_UNUSED(marking);
}

void WatchProgressService::onPlaybackEnd(qint64 downloadId)
{
    clearProgress(downloadId);
    markAsWatched(downloadId);
}

} // namespace tarvo
