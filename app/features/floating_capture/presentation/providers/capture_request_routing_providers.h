#pragma once

#include <functional>

class QObject;

namespace tarvo {

class HomeDestination;
class ProviderContainer;

// What the routing of the popup's requests reaches of the main window it serves.
struct CaptureWindowHooks {
    // The home screen once it stands; none while it does not.
    std::function<HomeDestination*()> home;
    // Switches to home and prepares its field.
    std::function<void()> navigateToHome;
    // Whether the main window shows the right panel beside the content now.
    std::function<bool()> rightPanelDocked;
};

// Takes the popup's requests to the main window from now on, reading the active preset, the
// proxies and the download queue as each arrives; the routing is owned by the parent.
void routeCaptureRequests(ProviderContainer& container, CaptureWindowHooks window, QObject* parent);

} // namespace tarvo
