/*
 * Serves remote configuration from a cached copy with a timestamp, and decides which announcements
 * to show. Both load calls read the cache first: one returns it at once and may start a refresh,
 * the other waits for a refresh when the cache is too old. They share m_inFlight, so a second
 * caller joins or skips the running request instead of starting another. A failed fetch leaves the
 * cache as it was and yields the old entries. The announcement functions keep no state of their
 * own: dismissals come from the preferences or the caller.
 */
#include "core/services/remote_config_service.h"

#include "core/storage/preferences_store.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>

namespace tarvo {

namespace {
constexpr qint64 kFreshMs = 6LL * 3600 * 1000;
constexpr qint64 kQuickFreshMs = 15LL * 60 * 1000;
constexpr qint64 kFailurePauseMs = 60'000;
const QString kDismissedKey = QStringLiteral("announcements_dismissed_v1");
} // namespace

RemoteConfigCacheService::RemoteConfigCacheService(std::shared_ptr<PreferencesStore> preferences, Fetch fetch, TimeSource clock)
    : m_preferences(std::move(preferences)), m_fetch(std::move(fetch)), m_clock(std::move(clock))
{
}

bool RemoteConfigCacheService::isFreshFor(const QDateTime& now, qint64 maxAgeMs) const
{
    const auto fetchedAt = m_preferences->getInt(QString::fromLatin1(kFetchedAtKey));
    if (!fetchedAt)
        return false;
    const qint64 age = now.toMSecsSinceEpoch() - *fetchedAt;
    // A negative age means the clock was set back since the fetch. It counts as stale, since the
    // entries could otherwise pass as fresh for too long.
    return age >= 0 && age < maxAgeMs;
}

std::optional<QList<RemoteConfigResponse>> RemoteConfigCacheService::readCache() const
{
    const auto text = m_preferences->getString(QString::fromLatin1(kCacheKey));
    if (!text || text->isEmpty())
        return std::nullopt;
    try {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
        // An empty array is a valid cache and gives an empty list, unlike missing or unreadable
        // text, which gives nullopt and makes loadIfStale refresh whatever the timestamp says.
        if (error.error != QJsonParseError::NoError || !doc.isArray())
            return std::nullopt;
        QList<RemoteConfigResponse> entries;
        for (const QJsonValue& element : doc.array())
            if (element.isObject())
                entries.append(RemoteConfigResponse::fromJson(element));
        return entries;
    } catch (...) {
        return std::nullopt;
    }
}

void RemoteConfigCacheService::writeCache(const QList<RemoteConfigResponse>& entries, const QDateTime& at)
{
    QJsonArray array;
    for (const auto& entry : entries)
        array.append(entry.toJson());
    m_preferences->setString(QString::fromLatin1(kCacheKey), QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
    m_preferences->setInt(QString::fromLatin1(kFetchedAtKey), at.toMSecsSinceEpoch());
}

QFuture<QList<RemoteConfigResponse>> RemoteConfigCacheService::startRefresh(const QDateTime& startedAt,
                                                                           const std::optional<QList<RemoteConfigResponse>>& cached)
{
    auto promise = std::make_shared<QPromise<QList<RemoteConfigResponse>>>();
    promise->start();
    QFuture<QList<RemoteConfigResponse>> future = promise->future();
    // Set before the coroutine starts: a QCoro task runs at once up to its first suspension, so a
    // fetch that finishes immediately would otherwise reset m_inFlight before it was set and leave
    // it stuck.
    m_inFlight = future;
    // Captures nothing, because the lambda object is gone once startRefresh returns while the
    // coroutine may still be suspended. The parameters live in the coroutine's frame, and self
    // keeps the service alive.
    auto run = [](std::shared_ptr<RemoteConfigCacheService> self, std::shared_ptr<QPromise<QList<RemoteConfigResponse>>> promise,
                  QDateTime startedAt, std::optional<QList<RemoteConfigResponse>> cached) -> QCoro::Task<void> {
        QList<RemoteConfigResponse> entries = cached.value_or(QList<RemoteConfigResponse>{});
        try {
            const Result<QList<RemoteConfigResponse>> result = co_await self->m_fetch();
            if (const auto* data = result.dataOrNull()) {
                self->writeCache(*data, startedAt);
                self->m_lastFailedRefresh.reset();
                entries = *data;
            } else {
                self->m_lastFailedRefresh = startedAt;
            }
        } catch (...) {
            self->m_lastFailedRefresh = startedAt;
        }
        // Cleared before the promise finishes, so that a waiter resumed by it can start a new
        // refresh.
        self->m_inFlight.reset();
        promise->addResult(entries);
        promise->finish();
    };
    run(shared_from_this(), promise, startedAt, cached);
    return future;
}

RemoteConfigCacheRead RemoteConfigCacheService::loadCachedAndRefreshIfStale()
{
    const QDateTime now = m_clock();
    const auto cached = readCache();
    const bool fresh = isFreshFor(now, kQuickFreshMs);
    // The pause counts from the start of the failed request: one begun at 0 ms blocks a retry here
    // at 59,999 ms but not at 60,000. loadIfStale does not observe it.
    const bool recentlyFailed = m_lastFailedRefresh && m_lastFailedRefresh->msecsTo(now) < kFailurePauseMs;
    if (!fresh && !recentlyFailed && !m_inFlight)
        startRefresh(now, cached);
    return {cached.value_or(QList<RemoteConfigResponse>{}), fresh};
}

QCoro::Task<QList<RemoteConfigResponse>> RemoteConfigCacheService::loadIfStale()
{
    auto self = shared_from_this();
    const QDateTime now = m_clock();
    const auto cached = readCache();
    if (cached && isFreshFor(now, kFreshMs))
        co_return *cached;
    QFuture<QList<RemoteConfigResponse>> future = m_inFlight ? *m_inFlight : startRefresh(now, cached);
    if (!future.isFinished())
        co_await future;
    co_return future.resultCount() > 0 ? future.result() : cached.value_or(QList<RemoteConfigResponse>{});
}

namespace {
std::optional<QDateTime> parseInstant(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QDateTime dt = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(*text, Qt::ISODate);
    // An unreadable date is treated like an absent one, so it sets no limit on when the
    // announcement shows.
    if (!dt.isValid())
        return std::nullopt;
    return dt; // without an offset Qt reads local time
}
} // namespace

QList<AnnouncementResponse> visibleAnnouncements(const QList<AnnouncementResponse>& announcements,
                                                 const QSet<QString>& dismissedThisRun, const QDateTime& now,
                                                 const QSet<QString>& rememberedIds)
{
    const QDateTime utcNow = now.toUTC();
    QList<AnnouncementResponse> out;
    for (const auto& a : announcements) {
        if (dismissedThisRun.contains(a.id))
            continue;
        if (a.type != QLatin1String("critical") && rememberedIds.contains(a.id))
            continue;
        // Both limits are inclusive: an announcement shows at exactly its start and its expiry.
        if (const auto starts = parseInstant(a.startsAt); starts && utcNow < *starts)
            continue;
        if (const auto expires = parseInstant(a.expiresAt); expires && utcNow > *expires)
            continue;
        out.append(a);
    }
    return out;
}

QSet<QString> rememberedAnnouncementDismissals(const PreferencesStore& preferences)
{
    const QStringList ids = preferences.getStringList(kDismissedKey).value_or(QStringList{});
    return QSet<QString>(ids.begin(), ids.end());
}

void rememberAnnouncementDismissal(PreferencesStore& preferences, const AnnouncementResponse& announcement)
{
    if (announcement.type == QLatin1String("critical"))
        return;
    QStringList ids = preferences.getStringList(kDismissedKey).value_or(QStringList{});
    if (ids.contains(announcement.id))
        return;
    ids.append(announcement.id);
    // New ids go at the end, so the front holds the oldest: 201 ids become mid(1), which drops
    // one.
    if (ids.size() > 200)
        ids = ids.mid(ids.size() - 200);
    preferences.setStringList(kDismissedKey, ids);
}

bool announcementsRefreshDue(const std::optional<QDateTime>& lastFetch, const QDateTime& now)
{
    // Without a first fetch there is nothing to refresh, so this reports not due; after one, it is
    // due from 30 minutes on.
    if (!lastFetch)
        return false;
    return lastFetch->msecsTo(now) >= 1'800'000;
}

} // namespace tarvo
