/*
 * Builds the bookmark and history services on demand from the shared preferences, which both read
 * through the provider container.
 */
#pragma once

#include "core/providers/provider_container.h"
#include "core/storage/preferences_providers.h"
#include "features/browser/domain/browser_bookmark_service.h"
#include "features/browser/domain/browser_history_service.h"

namespace tarvo {

// The user's bookmarks and browsing history, one list each per root container.
inline const Provider<BrowserBookmarkService> browserBookmarkServiceProvider{
    [](ProviderRef& ref) { return std::make_shared<BrowserBookmarkService>(ref.readShared(sharedPreferencesProvider)); },
    "browserBookmarkServiceProvider"};
// Takes its preferences from the same provider as the bookmarks, so overriding that provider
// redirects both services.
inline const Provider<BrowserHistoryService> browserHistoryServiceProvider{
    [](ProviderRef& ref) { return std::make_shared<BrowserHistoryService>(ref.readShared(sharedPreferencesProvider)); },
    "browserHistoryServiceProvider"};

} // namespace tarvo
