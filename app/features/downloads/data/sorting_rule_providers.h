#pragma once

#include "core/providers/provider_container.h"
#include "core/storage/preferences_providers.h"
#include "features/downloads/data/repositories/shared_prefs_sorting_rule_repository.h"
#include "features/downloads/data/repositories/stored_sorting_rules_source.h"

namespace tarvo {

inline const Provider<SortingRuleRepository> sortingRuleRepositoryProvider{
    [](ProviderRef& ref) { return std::make_shared<SharedPrefsSortingRuleRepository>(ref.readShared(sharedPreferencesProvider)); },
    "sortingRuleRepositoryProvider"};

// The rules the queue files finished downloads by; the rules screen's holder may stand here instead.
inline const Provider<SortingRulesSource> sortingRulesSourceProvider{
    [](ProviderRef& ref) { return std::make_shared<StoredSortingRulesSource>(ref.readShared(sortingRuleRepositoryProvider)); },
    "sortingRulesSourceProvider"};

} // namespace tarvo
