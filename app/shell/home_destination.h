#pragma once

#include "features/floating_capture/presentation/providers/home_destination_interface.h"
#include "core/providers/provider_container.h"

#include <QWidget>

#include <functional>

namespace tarvo {

struct HomeDestinationFactory {
    std::function<HomeDestination*(ProviderContainer&, QWidget* parent)> create;
};

// A destination this build has no screen for: its title bar and a line that says so.
QWidget* makePlaceholderDestination(int code, QWidget* parent);

} // namespace tarvo
