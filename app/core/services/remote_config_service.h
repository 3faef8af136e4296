#pragma once

#include "core/errors/result.h"
#include "core/network/backend_records.h"
#include "core/utils/clock.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class PreferencesStore;

struct RemoteConfigCacheRead {
    QList<RemoteConfigResponse> entries;
    bool fresh = false;
    bool operator==(const RemoteConfigCacheRead&) const = default;
};

// Remote configuration cached in the preferences store, so that a value is there at once (even
// offline), and refreshed in the background with at most one request at a time.
class RemoteConfigCacheService : public std::enable_shared_from_this<RemoteConfigCacheService> {
public:
    using Fetch = std::function<QCoro::Task<Result<QList<RemoteConfigResponse>>>()>;

    RemoteConfigCacheService(std::shared_ptr<PreferencesStore> preferences, Fetch fetch, TimeSource clock = systemTimeSource());

    // The cached entries at once; starts a refresh when the cache is older than 15 minutes, none
    // is running and the last one did not fail within the last 60 seconds.
    RemoteConfigCacheRead loadCachedAndRefreshIfStale();
    // The entries, waiting for a refresh when the cache is older than 6 hours or missing.
    QCoro::Task<QList<RemoteConfigResponse>> loadIfStale();

    bool refreshInFlight() const { return m_inFlight.has_value(); }

    static constexpr const char* kCacheKey = "remote_config_cache_v1";
    static constexpr const char* kFetchedAtKey = "remote_config_fetched_at_v1";

private:
    bool isFreshFor(const QDateTime& now, qint64 maxAgeMs) const;
    std::optional<QList<RemoteConfigResponse>> readCache() const;
    void writeCache(const QList<RemoteConfigResponse>& entries, const QDateTime& at);
    QFuture<QList<RemoteConfigResponse>> startRefresh(const QDateTime& startedAt,
                                                     const std::optional<QList<RemoteConfigResponse>>& cached);

    std::shared_ptr<PreferencesStore> m_preferences;
    Fetch m_fetch;
    TimeSource m_clock;
    std::optional<QFuture<QList<RemoteConfigResponse>>> m_inFlight;
    std::optional<QDateTime> m_lastFailedRefresh;
};

// A list value held for the rest of the program and announced whole when it changes.
template <class T>
class ListHolder {
public:
    const QList<T>& value() const { return m_value; }
    void set(QList<T> value)
    {
        if (value == m_value)
            return;
        m_value = std::move(value);
        for (const auto& listener : std::as_const(m_listeners))
            listener(m_value);
    }
    void listen(std::function<void(const QList<T>&)> listener) { m_listeners.push_back(std::move(listener)); }

private:
    QList<T> m_value;
    std::vector<std::function<void(const QList<T>&)>> m_listeners;
};

using RemoteConfigHolder = ListHolder<RemoteConfigResponse>;
using FeatureFlagsHolder = ListHolder<FeatureFlagResponse>;
using AnnouncementsHolder = ListHolder<AnnouncementResponse>;

// The ids of announcements dismissed during this run.
struct DismissedAnnouncementIds {
    QSet<QString> ids;
};

// Compile-time switches.
struct FeatureFlags {
    static constexpr bool pelkinDownloadStatusPreview = false;
};

// The announcements to show now, in their given order.
QList<AnnouncementResponse> visibleAnnouncements(const QList<AnnouncementResponse>& announcements,
                                                 const QSet<QString>& dismissedThisRun, const QDateTime& now,
                                                 const QSet<QString>& rememberedIds);
QSet<QString> rememberedAnnouncementDismissals(const PreferencesStore& preferences);
// Remembers a dismissal across launches (at most 200, oldest dropped first); critical ones are
// dismissed for this run only.
void rememberAnnouncementDismissal(PreferencesStore& preferences, const AnnouncementResponse& announcement);
bool announcementsRefreshDue(const std::optional<QDateTime>& lastFetch, const QDateTime& now);

} // namespace tarvo
