#pragma once

#include "core/providers/provider_container.h"

namespace tarvo {

// The quick link previews over the program's own services: the hosts the preferences name, TikTok's
// catalogue for photo posts (through the proxy the settings choose at each request) and the
// extraction history, which learns of every copied link.
void bindLinkPreviews(ProviderContainer& container);

} // namespace tarvo
