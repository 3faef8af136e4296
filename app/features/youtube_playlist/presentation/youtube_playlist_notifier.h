#pragma once

#include "features/downloads/domain/entities/yt_dlp_video_info.h"
#include "features/downloads/domain/entities/video_preview.h"
#include "features/source_analysis/domain/entities/playlist_info.h"
#include "features/source_analysis/domain/entities/playlist_listing.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tarvo {

// The one listing the playlist sheet shows: the address, the playlist, the loaded entries, the
// paging, the current video and the selection. Replaced whole on every change.
struct YouTubePlaylistState {
    QString url;
    std::optional<PlaylistInfo> playlist;
    QList<PlaylistVideo> videos;
    // Insertion-ordered, unique.
    QStringList selectedVideoIds;
    bool isLoading = false;
    bool isLoadingMore = false;
    bool hasMore = true;
    std::optional<int> nextMixIndex;
    std::optional<QString> error;
    int currentPage = 0;
    bool isPageWindow = false;
    bool isSingleVideoMode = false;
    int pageStartIndex = 1;
    std::optional<QString> currentVideoId;
    std::optional<PlaylistVideo> pinnedCurrentVideo;
    // The snapshot of each selected entry, in insertion order; it keeps entries no longer loaded.
    QList<std::pair<QString, PlaylistVideo>> selectedVideosById;

    bool operator==(const YouTubePlaylistState&) const = default;

    bool isSelected(const QString& id) const { return selectedVideoIds.contains(id); }
    // The snapshots' entries in insertion order.
    QList<PlaylistVideo> selectedVideos() const;
};

// A cookie file lent for one listing, released when the last copy of `hold` goes.
struct PlaylistCookieLease {
    PlaylistAuthentication authentication;
    std::shared_ptr<const void> hold;
};

// Where the notifier reads playlists, previews, single videos, cookies and the proxy. Every
// member is read at the moment of use, so a test or the shell may replace it.
struct YouTubePlaylistLoaders {
    // The listing of an index range; a failure is the result's.
    FetchPlaylist fetchPlaylist;
    // The proxy now, resolved once per listing; none: direct.
    std::function<std::optional<QString>()> resolveProxy;
    // A fresh cookie export for the address; may throw (no cookies are then used).
    std::function<QCoro::Task<PlaylistCookieLease>(QString url)> authentication;
    // A light preview of a watch address; may throw.
    std::function<QCoro::Task<VideoPreview>(QString url)> preview;
    // yt-dlp's analysis of one watch address; may throw.
    std::function<QCoro::Task<YtDlpVideoInfo>(QString url, PlaylistAuthentication authentication,
                                         std::optional<QString> proxyUrl, bool allowCookieSnapshot)>
        anchor;
};

// Holds and drives the playlist sheet's listing. Every continuation after a wait checks that the
// address and the request generation are still the ones it started with; a stale answer is
// dropped, also a failed one. Never fails: failures end in `error`.
class YouTubePlaylistNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;
    static constexpr int kWindowSize = 100;

    explicit YouTubePlaylistNotifier(YouTubePlaylistLoaders loaders, QObject* parent = nullptr);

    const YouTubePlaylistState& state() const { return m_state; }
    YouTubePlaylistLoaders& loaders() { return m_loaders; }

    QCoro::Task<> loadInitial(QString url, bool deferPlaylistPrimaryAnalysis);
    QCoro::Task<> loadPlaylist(QString url);
    QCoro::Task<> loadMore(bool extendMix = false);
    QCoro::Task<> loadPage(int page);
    void toggleSelection(const QString& videoId);
    void setSelectionForVideos(const QList<PlaylistVideo>& videos, bool selected);
    void clearError();

    // The video id an address names, or none.
    static std::optional<QString> embeddedVideoId(const QString& url);
    static bool isUnavailable(const PlaylistVideo& video);
    // The list id starts with "RD" and has at least 3 characters (the info's id or the address's).
    static bool isGeneratedYouTubeMix(const std::optional<PlaylistInfo>& info, const QString& url);
    static std::optional<QString> playlistIdFromUrl(const QString& url);
    // https://i.ytimg.com/vi/<id>/hqdefault.jpg
    static QString placeholderThumbnail(const QString& id);
    static PlaylistVideo videoFromDirectInfo(const YtDlpVideoInfo& info);

Q_SIGNALS:
    void stateChanged(const tarvo::YouTubePlaylistState& state);

private:
    void setState(YouTubePlaylistState state);
    bool isCurrentRequest(const QString& url, quint64 generation) const;
    QCoro::Task<PlaylistCookieLease> resolveAuthentication(QString url);
    QCoro::Task<Result<PlaylistListing>> fetch(QString url, int startIndex, int endIndex,
                                               PlaylistAuthentication authentication);
    QCoro::Task<PlaylistVideo> resolvePinnedVideo(QString id, PlaylistAuthentication authentication,
                                                  std::optional<QString> proxyUrl);
    void failCurrent(const QString& url, quint64 generation, const QString& text, bool more);

    YouTubePlaylistLoaders m_loaders;
    YouTubePlaylistState m_state;
    std::optional<QString> m_listingProxy;
    quint64 m_generation = 0;
};

} // namespace tarvo
