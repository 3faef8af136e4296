#pragma once

#include "core/binaries/binary_providers.h"
#include "core/network/shared_http_client_providers.h"
#include "core/providers/provider_container.h"
#include "core/storage/preferences_providers.h"
#include "features/downloads/data/datasources/daemon_download_ownership_service_impl.h"
#include "features/downloads/data/datasources/download_native_data_source_impl.h"
#include "features/downloads/data/datasources/gallery_dl_data_source_impl.h"
#include "features/downloads/data/datasources/tiktok_catalog_data_source.h"
#include "features/downloads/data/datasources/tikwm_data_source.h"

namespace tarvo {

// Whether direct downloads are owned by the native download daemon; off in this system, so
// direct downloads run as polled native jobs.
inline const Provider<bool> daemonDirectEngineEnabledProvider{[](ProviderRef&) { return std::make_shared<bool>(false); },
                                                              "daemonDirectEngineEnabledProvider"};

inline const Provider<DownloadNativeDataSource> downloadNativeDataSourceProvider{
    [](ProviderRef&) { return std::make_shared<DownloadNativeDataSourceImpl>(); }, "downloadNativeDataSourceProvider"};

inline const Provider<TikwmDataSource> tikwmDataSourceProvider{
    [](ProviderRef& ref) {
        TikwmDataSource::Options options;
        options.preferences = ref.readShared(sharedPreferencesProvider);
        return std::make_shared<TikwmDataSource>(ref.read(sharedHttpClientProvider), std::move(options));
    },
    "tikwmDataSourceProvider"};

inline const Provider<TikTokCatalogDataSource> tiktokCatalogDataSourceProvider{
    [](ProviderRef& ref) { return std::make_shared<TikTokCatalogDataSource>(ref.readShared(tikwmDataSourceProvider)); },
    "tiktokCatalogDataSourceProvider"};

inline const Provider<GalleryDlDataSource> galleryDlDataSourceProvider{
    [](ProviderRef& ref) {
        GalleryDlDataSourceDependencies deps = GalleryDlDataSourceDependencies::fromBinaryManager(ref.read(binaryManagerProvider));
        deps.native = ref.readShared(downloadNativeDataSourceProvider);
        const std::shared_ptr<TikTokCatalogDataSource> catalog = ref.readShared(tiktokCatalogDataSourceProvider);
        deps.tiktokInfoRefresher = [catalog](QString url, std::optional<QString> proxyUrl) {
            return catalog->refreshInfo(url, proxyUrl);
        };
        return std::make_shared<GalleryDlDataSourceImpl>(std::move(deps));
    },
    "galleryDlDataSourceProvider"};

// Made only where the daemon direct engine is switched on; disposing it stops following the daemon.
inline const Provider<DaemonDownloadOwnershipServiceImpl> daemonDownloadOwnershipServiceProvider{
    [](ProviderRef& ref) {
        auto service = std::make_shared<DaemonDownloadOwnershipServiceImpl>(ref.readShared(downloadLocalDataSourceProvider),
                                                                            ref.readShared(downloadNativeDataSourceProvider));
        ref.onDispose([service] { service->dispose(); });
        return service;
    },
    "daemonDownloadOwnershipServiceProvider"};

// The daemon service a download repository is built with: none while the daemon direct engine is
// off (the service is then never made); otherwise the shared service, its projection started.
inline std::shared_ptr<DaemonDownloadOwnershipService> daemonDownloadOwnershipServiceForRepository(ProviderRef& ref)
{
    if (!ref.read(daemonDirectEngineEnabledProvider))
        return nullptr;
    const std::shared_ptr<DaemonDownloadOwnershipServiceImpl> service = ref.readShared(daemonDownloadOwnershipServiceProvider);
    service->startProjection();
    return service;
}

} // namespace tarvo
