#pragma once

#include "core/providers/provider_container.h"
#include "features/home/presentation/home/home_hero_start_controller.h"
#include "shell/home_source_composition.h"

#include <memory>

namespace tarvo {

// The header's one-click start over the program's source executions: on every brand but the one
// that always asks, a single media link becomes an execution of its own ("hero-" ids) that the
// runtime the road names downloads with the preset's configuration. On that brand the services
// are empty and every press takes the start road.
HomeHeroStartServices homeHeroStartServicesOf(ProviderContainer& container, std::shared_ptr<HomeSourceRoad> road);

} // namespace tarvo
