#pragma once

#include <QString>

#include <functional>

namespace tarvo {

struct HomeHeroStartServices;
class ProviderContainer;

// The header's one-click start over the program's source executions: on every brand but the one
// that always asks, a single media link becomes an execution of its own ("hero-" ids) that wake
// hands to the runtime, which downloads it with the preset's configuration. On that brand the
// services are empty and every press takes the start road.
HomeHeroStartServices homeHeroStartServicesOf(ProviderContainer& container, std::function<void(QString executionId)> wake);

} // namespace tarvo
