#pragma once
// An in-process playlist listing of any length for the sheet and listing-state tests: it records
// every range asked for and can hold one answer until the test lets it go.

#include "features/youtube_playlist/presentation/youtube_playlist_notifier.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QFuture>
#include <QSet>

namespace tarvo::test {

struct RangeCall {
    QString url;
    int start = 0;
    int end = 0;
    bool operator==(const RangeCall&) const = default;
};

// Lists `count` entries "v1".."vN" of a playlist (or a mix when the list id says so), cut to
// the range asked for; every call is recorded. A gated call waits for its promise.
struct RecordingListing {
    int count = 300;
    // The picture address of an entry; none: entries have no picture.
    std::function<QString(const QString& id)> thumbnail;
    std::optional<qint64> reportedTotal = 300;
    QString playlistId = QStringLiteral("PLbig");
    QSet<QString> unavailable;
    QList<RangeCall> calls;
    std::optional<QFuture<void>> gate;
    // Set: every listing fails with this text.
    std::optional<QString> failure;
    // Set: every answer comes from the event loop, as a real listing's does.
    bool answerLater = false;

    FetchPlaylist fetcher()
    {
        return [this](QString url, int start, int end, std::optional<PlaylistAuthentication>,
                      std::optional<QString>) -> QCoro::Task<Result<PlaylistListing>> {
            calls.append({url, start, end});
            if (gate) {
                QFuture<void> waiting = *std::exchange(gate, std::nullopt);
                co_await waiting;
            }
            if (answerLater)
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            if (failure)
                co_return Result<PlaylistListing>::failure(Exception(*failure));
            PlaylistInfo info;
            info.id = playlistId;
            info.title = QStringLiteral("Big playlist");
            info.videoCount = reportedTotal;
            QList<PlaylistVideo> videos;
            const int first = qMax(1, start);
            const int last = end <= 0 ? count : qMin(end, count);
            for (int n = first; n <= last; ++n) {
                PlaylistVideo video;
                video.id = QStringLiteral("v%1").arg(n);
                video.title = QStringLiteral("Video %1").arg(n);
                video.url = QStringLiteral("https://www.youtube.com/watch?v=") + video.id;
                if (thumbnail)
                    video.thumbnail = thumbnail(video.id);
                if (unavailable.contains(video.id))
                    video.availability = QStringLiteral("private");
                videos << video;
            }
            co_return Result<PlaylistListing>::success(PlaylistListing{info, videos});
        };
    }
};

inline YouTubePlaylistLoaders loadersOver(RecordingListing& listing)
{
    YouTubePlaylistLoaders loaders;
    loaders.fetchPlaylist = listing.fetcher();
    loaders.anchor = [](QString url, PlaylistAuthentication, std::optional<QString>, bool) -> QCoro::Task<YtDlpVideoInfo> {
        // Entries "v<n>" resolve on their own; any other video is gone.
        const QString id = YouTubePlaylistNotifier::embeddedVideoId(url).value_or(QString());
        YtDlpVideoInfo info;
        info.id = id.startsWith(QLatin1Char('v')) ? id : QStringLiteral("someone-else");
        info.title = QStringLiteral("Video ") + id.mid(1);
        info.webpageUrl = url;
        co_return info;
    };
    return loaders;
}


inline QStringList idsOf(const QList<PlaylistVideo>& videos)
{
    QStringList ids;
    for (const PlaylistVideo& video : videos)
        ids << video.id;
    return ids;
}

} // namespace tarvo::test
