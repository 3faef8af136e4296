#pragma once

#include "core/providers/provider_container.h"
#include "core/widgets/image_cache.h"

namespace tarvo {

// The process's image cache of the root container. It lives for the whole process, so the
// container only lends it; tests override it with a cache of their own.
inline const Provider<ImageCache> imageCacheProvider{
    [](ProviderRef&) { return std::shared_ptr<ImageCache>(&ImageCache::instance(), [](ImageCache*) {}); },
    "imageCacheProvider"};

} // namespace tarvo
