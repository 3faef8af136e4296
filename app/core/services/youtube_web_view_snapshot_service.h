#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/clock.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace tarvo {

// The page data the in-app browser read from a YouTube video page, as a minimal HTML page that the
// yt-dlp engine can be given instead of fetching the page again.
struct YouTubeWebViewSnapshot {
    QString videoId;
    QString html;
    QDateTime capturedAt;
    bool operator==(const YouTubeWebViewSnapshot&) const = default;
};

// Keeps the newest snapshots (at most 8, in memory only) for 15 minutes.
class YouTubeWebViewSnapshotService {
public:
    static constexpr int kMaxEntries = 8;
    static constexpr qint64 kMaxResultBytes = 7 * 1024 * 1024;
    static constexpr qint64 kFreshnessMs = 900'000;
    static constexpr qint64 kRecentCaptureMs = 5'000;

    explicit YouTubeWebViewSnapshotService(TimeSource clock = systemTimeSource()) : m_clock(std::move(clock)) {}

    // Takes what the browser's capture script returned; false (and nothing stored) unless it is a
    // complete, consistent capture of a playable video.
    bool recordJavaScriptResult(const QVariant& value);
    // The snapshot of the URL's video while fresh; a stale one is dropped.
    std::optional<YouTubeWebViewSnapshot> forUrl(const QString& url);
    bool hasFreshForUrl(const QString& url);
    // A snapshot of the URL's video was taken less than 5 seconds ago.
    bool capturedWithin(const QString& url);

    // The video id of a YouTube watch, shorts or live URL over https; none for anything else.
    static std::optional<QString> videoIdOf(const QString& url);

private:
    TimeSource m_clock;
    std::vector<YouTubeWebViewSnapshot> m_snapshots; // oldest first
};

inline const Provider<YouTubeWebViewSnapshotService> youTubeWebViewSnapshotServiceProvider{
    [](ProviderRef&) { return std::make_shared<YouTubeWebViewSnapshotService>(); }, "youTubeWebViewSnapshotServiceProvider"};

} // namespace tarvo
