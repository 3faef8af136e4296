#pragma once

#include "core/providers/provider_container.h"
#include "core/storage/preferences_store.h"

namespace tarvo {

// The preferences store of the root container; the entry point overrides it with the store it has
// opened, tests with a store in their temporary folder.
inline const Provider<PreferencesStore> sharedPreferencesProvider{
    [](ProviderRef&) { return PreferencesStore::instance(); }, "sharedPreferencesProvider"};

} // namespace tarvo
