#pragma once

#include "features/youtube_search/presentation/youtube_search_notifier.h"

#include <memory>
#include <stdexcept>

namespace tarvo::test {

// A YouTube search whose repository never comes: for a search sheet whose YouTube pane the test
// does not look at.
inline std::shared_ptr<YouTubeSearchNotifier> unreachableYouTubeSearch()
{
    YouTubeSearchNotifier::Dependencies youtube;
    youtube.repository = []() -> QCoro::Task<std::shared_ptr<YouTubeSearchRepository>> {
        throw std::runtime_error("no YouTube here");
        co_return std::shared_ptr<YouTubeSearchRepository>{};
    };
    return std::make_shared<YouTubeSearchNotifier>(youtube);
}

} // namespace tarvo::test
