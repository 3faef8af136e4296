#pragma once

#include <functional>

class QObject;
class QWidget;

namespace tarvo {

class HomeDestination;
class ProviderContainer;

// The followed-channels feature as the program composes it: its services from the downloads,
// settings, notifications and sign-in subsystems, and its workspace for the explore screen's
// following tab (none in a build without followed channels).
void bindFollowing(ProviderContainer& container);

// After the first frame, the home screen's two admission roads become the feature's, as long as
// the owner (the shell) stands; its withdrawal takes them away again unless another owner's
// roads replaced them meanwhile.
void publishFollowingAdmission(ProviderContainer& container, QObject* owner, std::function<HomeDestination*()> home);
void withdrawFollowingAdmission(ProviderContainer& container, const QObject* owner);

} // namespace tarvo
