#pragma once

#include <functional>

class QWidget;

namespace tarvo {

class HomeDestination;
class ProviderContainer;

// The followed-channels feature as the program composes it: its services from the downloads,
// settings, notifications and sign-in subsystems, and its workspace as the Following destination.
void bindFollowing(ProviderContainer& container);

// The Following destination's screen; none in a build without followed channels.
QWidget* makeFollowingDestination(ProviderContainer& container, QWidget* parent);

// After the first frame, the home screen's two admission roads become the feature's.
void publishFollowingAdmission(ProviderContainer& container, std::function<HomeDestination*()> home);

} // namespace tarvo
