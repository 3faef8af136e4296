/*
 * Builds the service that keeps the list's tab and sort order, handing it the shared preferences
 * that the container provides.
 */
#include "features/downloads/presentation/providers/download_list_providers.h"

#include "core/storage/preferences_providers.h"
#include "features/downloads/domain/services/filter_persistence_service.h"

#include <memory>

namespace tarvo {

const Provider<FilterPersistenceService> filterPersistenceServiceProvider{
    [](ProviderRef& ref) { return std::make_shared<FilterPersistenceService>(ref.readShared(sharedPreferencesProvider)); },
    "filterPersistenceServiceProvider"};

} // namespace tarvo
