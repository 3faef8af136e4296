#pragma once

#include "core/errors/result.h"
#include "features/downloads/domain/entities/article_visual_metadata.h"
#include "features/downloads/domain/entities/gallery_dl_info.h"
#include "features/downloads/domain/entities/instagram_profile_page.h"
#include "features/downloads/domain/entities/yt_dlp_video_info.h"
#include "features/source_analysis/domain/entities/channel_info.h"
#include "features/source_analysis/domain/entities/playlist_listing.h"
#include "features/source_analysis/domain/entities/youtube_search_result.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace tarvo {

// The services the browse adapters call, as the composition root hands them over. Functions that
// answer a Result never throw; the others throw their failure.

// One yt-dlp extraction of a media page (cookie snapshot allowed, no proxy).
using BrowseExtractSingle = std::function<QCoro::Task<YtDlpVideoInfo>(QString url)>;
// The article page's structured media and video posters.
using BrowseLoadArticle = std::function<QCoro::Task<ArticleVisualMetadata>(QString url, std::optional<QString> proxyUrl)>;
// The TikWM catalogue's answer for one post.
using BrowseTikwmExtract = std::function<QCoro::Task<GalleryDlInfo>(QString url, std::optional<QString> proxyUrl)>;
// A 1-based inclusive range of search results (or of a channel's playlists tab).
using BrowseSearchPage = std::function<QCoro::Task<Result<QList<YouTubeSearchResult>>>(QString url, int start, int end)>;
// A 1-based inclusive range of a channel tab's videos.
using BrowseChannelListing = std::function<QCoro::Task<Result<std::pair<ChannelInfo, QList<PlaylistVideo>>>>(
    QString url, int start, int end)>;
using BrowseChannelMetadata = std::function<QCoro::Task<Result<ChannelInfo>>(QString url)>;
// The channel's root page of any of its links.
using BrowseChannelRoot = std::function<QString(const QString& url)>;
// A 1-based inclusive range of an Instagram profile's posts.
using BrowseInstagramProfile = std::function<QCoro::Task<Result<InstagramProfilePage>>(
    QString url, int start, int end, std::optional<QString> proxyUrl)>;

} // namespace tarvo
