#pragma once

#include <functional>

class QWidget;

namespace tarvo {

class HomeDestination;
class ProviderContainer;

// The followed-channels feature as the program composes it: its services from the downloads,
// settings, notifications and sign-in subsystems, and its workspace for the explore screen's
// following tab (none in a build without followed channels).
void bindFollowing(ProviderContainer& container);

// After the first frame, the home screen's two admission roads become the feature's.
void publishFollowingAdmission(ProviderContainer& container, std::function<HomeDestination*()> home);

} // namespace tarvo
