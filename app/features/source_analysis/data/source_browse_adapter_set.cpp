/*
 * Wires the service functions into the browse adapters and hands the finished list, with the URL
 * classifier and a proxy resolver, to a coordinator factory. Both functions build new objects on
 * every call and keep nothing themselves.
 */
#include "features/source_analysis/data/source_browse_adapter_set.h"

#include "core/utils/url_classifier_service.h"
#include "features/source_analysis/data/adapters/author_browse_adapters.h"
#include "features/source_analysis/data/adapters/direct_media_browse_adapters.h"
#include "features/source_analysis/data/adapters/youtube_browse_adapters.h"

namespace tarvo {

QList<std::shared_ptr<SourceBrowseAdapter>> makeSourceBrowseAdapters(const SourceBrowseServiceSet& services)
{
    // The position in this list is the order of trial, so moving an entry can change which adapter
    // takes a link that several support. Two calls give separate instances that share no paging
    // state.
    return {
        std::make_shared<TikwmDirectMediaBrowseAdapter>(services.tikwmExtract),
        std::make_shared<LegacyDirectMediaBrowseAdapter>(services.fetchPlaylist, services.extractSingle, services.loadArticle),
        std::make_shared<LegacyYouTubePlaylistBrowseAdapter>(services.fetchPlaylist, services.extractSingle),
        std::make_shared<LegacyInstagramAuthorBrowseAdapter>(services.instagramProfile),
        std::make_shared<LegacyTikTokAuthorBrowseAdapter>(services.fetchPlaylist),
        std::make_shared<LegacyYouTubeSearchBrowseAdapter>(services.searchPage),
        std::make_shared<LegacyYouTubeChannelBrowseAdapter>(services.channelListing, services.channelMetadata,
                                                            services.searchPage, services.channelRoot),
    };
}

std::shared_ptr<SourceProbeCoordinatorFactory> makeSourceProbeCoordinatorFactory(const SourceBrowseServiceSet& services,
                                                                                 SourceProxyResolver proxyResolver)
{
    // The resolver is a by-value parameter used for the last time here, so it can be moved on.
    return std::make_shared<SourceProbeCoordinatorFactory>(&UrlClassifierService::classifySource,
                                                           makeSourceBrowseAdapters(services), std::move(proxyResolver));
}

} // namespace tarvo
