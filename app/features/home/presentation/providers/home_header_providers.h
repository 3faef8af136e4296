#pragma once

#include "core/network/youtube_suggest_service.h"
#include "core/providers/provider_container.h"
#include "core/utils/clock_provider.h"
#include "core/utils/url_classifier_service.h"
#include "features/home/presentation/providers/home_search_suggestions_notifier.h"

#include <QFuture>

namespace tarvo {

// The completions offered for search words: the online suggestion service's.
inline const Provider<HomeSearchSuggestionsNotifier::Lookup> homeSearchSuggestionLookupProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<YouTubeSuggestService> service = ref.readShared(youtubeSuggestServiceProvider);
        return std::make_shared<HomeSearchSuggestionsNotifier::Lookup>(
            [service](const QString& query) { return service->getSuggestions(query); });
    },
    "homeSearchSuggestionLookupProvider"};

// Suggestions under the home input for text that the input classifier reads as search words.
inline const Provider<HomeSearchSuggestionsNotifier> homeSearchSuggestionsProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<HomeSearchSuggestionsNotifier::Lookup> lookup = ref.readShared(homeSearchSuggestionLookupProvider);
        return std::make_shared<HomeSearchSuggestionsNotifier>(
            [lookup](const QString& query) { return (*lookup)(query); },
            [](const QString& text) { return UrlClassifierService::classify(text) == SmartInputType::searchKeyword; },
            ref.readShared(clockProvider));
    },
    "homeSearchSuggestionsProvider"};

} // namespace tarvo
