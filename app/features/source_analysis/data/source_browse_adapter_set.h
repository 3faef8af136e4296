#pragma once

#include "features/source_analysis/data/adapters/browse_services.h"
#include "features/source_analysis/domain/entities/source_probe_coordinator.h"

#include <memory>

namespace tarvo {

// Every service the browse adapters call, as function values.
struct SourceBrowseServiceSet {
    FetchPlaylist fetchPlaylist;
    BrowseExtractSingle extractSingle;
    BrowseLoadArticle loadArticle;
    BrowseTikwmExtract tikwmExtract;
    BrowseInstagramProfile instagramProfile;
    BrowseSearchPage searchPage;
    BrowseChannelListing channelListing;
    BrowseChannelMetadata channelMetadata;
    BrowseChannelRoot channelRoot;
};

// The seven adapters in the order they are tried: a TikTok post, direct media, a YouTube playlist,
// an Instagram author, a TikTok author, a YouTube search, a YouTube channel.
QList<std::shared_ptr<SourceBrowseAdapter>> makeSourceBrowseAdapters(const SourceBrowseServiceSet& services);

// A factory over fresh adapters (so with empty pagers and mix cache) and the URL classifier.
std::shared_ptr<SourceProbeCoordinatorFactory> makeSourceProbeCoordinatorFactory(const SourceBrowseServiceSet& services,
                                                                                 SourceProxyResolver proxyResolver = {});

} // namespace tarvo
