#pragma once

#include "core/providers/provider_container.h"

namespace tarvo {

class BrowserDestination;

// Puts the download bar under every browser screen the destination shows, over the queue's
// downloads and live progress; its "view all" shows the home destination.
void addBrowserDownloadOverlay(ProviderContainer& container, BrowserDestination* destination);

} // namespace tarvo
