/*
 * Declares three browse adapters with one contract: supports() judges a SourceInputHint, and
 * probe() is a coroutine that turns a request into a Result around a SourceBrowseResult. The
 * backends arrive through the constructors as service values, which each adapter keeps as members.
 * The adapters also hold state between probes (a cached mix, pagers, remembered metadata), so
 * later pages should be requested from the same instance that served the earlier ones.
 */
#pragma once

#include "core/utils/lru_cache.h"
#include "features/source_analysis/data/adapters/browse_services.h"
#include "features/source_analysis/data/adapters/range_lookahead_pager.h"
#include "features/source_analysis/domain/entities/source_browse_contract.h"

#include <optional>

namespace tarvo {

// Playlists and generated mixes, opened at the anchored video when the link names one. A mix is
// listed whole once and paged from memory after that.
class LegacyYouTubePlaylistBrowseAdapter : public SourceBrowseAdapter {
public:
    LegacyYouTubePlaylistBrowseAdapter(FetchPlaylist fetchPlaylist, BrowseExtractSingle extractSingle);

    bool supports(const SourceInputHint& hint) const override;
    QCoro::Task<Result<SourceBrowseResult>> probe(SourceBrowseRequest request) override;

    static bool isGeneratedMix(const QString& url);
    static QString anchorUrl(const QString& videoId);

private:
    // The info and the videos belong to the url beside them, so the three have to be replaced
    // together.
    struct MixCache {
        QString url;
        PlaylistInfo info;
        QList<PlaylistVideo> videos;
    };

    // The arguments are taken by value because a coroutine keeps such parameters in its own frame;
    // a reference to a caller's temporary could dangle after a suspension.
    QCoro::Task<SourceBrowseResult> toBrowseResult(bool snapshot, PlaylistInfo info, SourceBrowseRequest request,
                                                   int firstPosition, QList<PlaylistVideo> videos);
    QCoro::Task<SourceBrowseEntry> resolvePinnedAnchor(SourceAnchor anchor);
    // An empty optional means there is no fallback result; unlike a Result, it carries no error to
    // report.
    QCoro::Task<std::optional<SourceBrowseResult>> singleAnchorFallback(SourceBrowseRequest request);

    FetchPlaylist m_fetchPlaylist;
    BrowseExtractSingle m_extractSingle;
    // Holds one mix at most, so storing another drops the first; empty means nothing is cached.
    std::optional<MixCache> m_mixCache;
};

// Search result pages through the range look-ahead pager.
class LegacyYouTubeSearchBrowseAdapter : public SourceBrowseAdapter {
public:
    explicit LegacyYouTubeSearchBrowseAdapter(BrowseSearchPage searchPage);

    bool supports(const SourceInputHint& hint) const override;
    QCoro::Task<Result<SourceBrowseResult>> probe(SourceBrowseRequest request) override;

    static QString searchQuery(const QString& input);
    static QString searchSourceUrl(const QString& input, const QString& query);
    static SourceEntryKind searchEntryKind(const YouTubeSearchResult& result);

private:
    BrowseSearchPage m_searchPage;
    // A member rather than a local of probe(), so that its look-ahead state lasts from one request
    // to the next.
    RangeLookaheadPager<YouTubeSearchResult> m_pager;
};

// A channel's videos, shorts, streams and live tabs, and its playlists tab.
class LegacyYouTubeChannelBrowseAdapter : public SourceBrowseAdapter {
public:
    static constexpr int kMaxRememberedMetadata = 64;

    LegacyYouTubeChannelBrowseAdapter(BrowseChannelListing channelListing, BrowseChannelMetadata channelMetadata,
                                      BrowseSearchPage playlistsListing, BrowseChannelRoot channelRoot);

    bool supports(const SourceInputHint& hint) const override;
    QCoro::Task<Result<SourceBrowseResult>> probe(SourceBrowseRequest request) override;

    QString channelScopeUrl(const QString& input, SourceInputScope scope) const;

private:
    QCoro::Task<Result<SourceBrowseResult>> probePlaylists(SourceBrowseRequest request);

    BrowseChannelListing m_channelListing;
    BrowseChannelMetadata m_channelMetadata;
    // Has the same function type as the search adapter's service, and the adapter set passes its
    // searchPage to both.
    BrowseSearchPage m_playlistsListing;
    BrowseChannelRoot m_channelRoot;
    // The two pagers hold different item types, so paging through playlists leaves the video
    // pager's state alone.
    RangeLookaheadPager<PlaylistVideo> m_videoPager;
    RangeLookaheadPager<YouTubeSearchResult> m_playlistPager;
    // Bounded by least recent use: with 64 cursors held, a 65th distinct one pushes out the
    // stalest, so a lookup has to cope with a miss.
    LruCache<QString, ChannelInfo> m_playlistMetadataByCursor{kMaxRememberedMetadata};
};

} // namespace tarvo
