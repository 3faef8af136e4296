#pragma once

#include "core/utils/clock.h"
#include "features/downloads/domain/rules/download_list_filter.h"
#include "features/player/domain/entities/watch_progress.h"

#include <QSet>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvo {

class DownloadRecordUpdates;
class PreferencesStore;

// Per download, where playback stopped ("watch_progress_<id>" in the preferences store), offered
// as a resume point and a watched fraction; near enough to the end, the download counts as
// watched in the repository instead. Saves go to the store's coalesced set, so a player saving
// every few seconds never waits for the file.
class WatchProgressService : public WatchProgressSource {
public:
    WatchProgressService(std::shared_ptr<PreferencesStore> store, std::shared_ptr<DownloadRecordUpdates> repository,
                         TimeSource now = systemTimeSource());

    void savePosition(qint64 downloadId, std::chrono::microseconds position, std::chrono::microseconds duration);
    std::optional<WatchProgress> getProgress(qint64 downloadId) const;
    std::optional<double> getWatchFraction(qint64 downloadId) const;
    QSet<qint64> downloadIdsWithProgress() const;
    void clearProgress(qint64 downloadId);
    void markAsWatched(qint64 downloadId);
    void onPlaybackEnd(qint64 downloadId);

    double watchFraction(qint64 downloadId) const override { return getWatchFraction(downloadId).value_or(0.0); }

    static QString keyFor(qint64 downloadId);
    static constexpr const char* kKeyPrefix = "watch_progress_";

private:
    std::shared_ptr<PreferencesStore> m_store;
    std::shared_ptr<DownloadRecordUpdates> m_repository;
    TimeSource m_now;
};

} // namespace tarvo
