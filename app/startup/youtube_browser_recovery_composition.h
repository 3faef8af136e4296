#pragma once

namespace tarvo {

class ProviderContainer;

// The browser's recovery of failed YouTube downloads: the launcher the download list calls, the
// page's cookies and the hand-off's materialiser it submits through.
void bindYouTubeBrowserRecovery(ProviderContainer& root);

} // namespace tarvo
