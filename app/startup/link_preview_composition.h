#pragma once

#include "core/network/proxy_configuration.h"
#include "core/providers/provider_container.h"
#include "features/downloads/presentation/providers/download_engine_access.h"
#include "features/floating_capture/data/lightweight_preview_service.h"

namespace tarvo {

// The preview of a TikTok photo post from its catalogue, each request fixing its one route from
// the proxy resolver when it begins: the next proxy of the user's rotation, else the single one.
LightweightPreviewService::TikTokPhotoPreview tiktokPhotoPreview(TikTokCatalogReader catalog, ProxyResolver proxies);

// The quick link previews over the program's own services: the hosts the preferences name, TikTok's
// catalogue for photo posts (through the proxy the settings choose at each request) and the
// extraction history, which learns of every copied link.
void bindLinkPreviews(ProviderContainer& container);

} // namespace tarvo
