/*
 * Builds the settings storage as a chain: the data source over the preferences and the credential
 * store, then the repository over that data source.
 */
#include "features/settings/presentation/providers/settings_providers.h"

#include "features/settings/data/settings_local_datasource.h"
#include "features/settings/data/settings_repository_impl.h"

#include <memory>

namespace tarvo {

const Provider<SettingsLocalDatasource> settingsLocalDatasourceProvider{
    [](ProviderRef& ref) {
        return std::make_shared<SettingsLocalDatasource>(ref.readShared(sharedPreferencesProvider),
                                                         ref.readShared(secureCredentialStoreProvider));
    },
    "settingsLocalDatasourceProvider"};

// The explicit return type turns the pointer to the implementation into one to the interface, the
// only type readers of this provider see.
const Provider<SettingsRepository> settingsRepositoryProvider{
    [](ProviderRef& ref) -> std::shared_ptr<SettingsRepository> {
        return std::make_shared<SettingsRepositoryImpl>(ref.readShared(settingsLocalDatasourceProvider));
    },
    "settingsRepositoryProvider"};

} // namespace tarvo
