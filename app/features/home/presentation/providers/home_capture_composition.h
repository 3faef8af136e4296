#pragma once

namespace tarvo {

struct HomeCaptureServices;
class ProviderContainer;

// What the home screen's capture road reaches of the floating capture: the popup's result, the
// capture's retry and the queue's own recovery of a failed download.
HomeCaptureServices homeCaptureServicesOf(ProviderContainer& container);

} // namespace tarvo
