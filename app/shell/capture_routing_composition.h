#pragma once

#include "features/floating_capture/presentation/capture_request_routing.h"
#include "features/home/presentation/home/home_capture_controller.h"

namespace tarvo {

class ProviderContainer;

// The popup's request routing over the frame's home, navigation and layout, reading the active
// preset, the proxies and the download queue; owned by the parent.
CaptureRequestRouting* composeCaptureRequestRouting(ProviderContainer& container, CaptureRequestRouting::Shell frame,
                                                    QObject* parent);

// What the home screen's capture road reaches of the floating capture.
HomeCaptureServices homeCaptureServicesOf(ProviderContainer& container);

} // namespace tarvo
