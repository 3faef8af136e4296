#pragma once

#include "core/navigation/home_destination_interface.h"
#include "core/providers/provider_container.h"

#include <QWidget>

#include <functional>

namespace tarvo {

struct HomeDestinationFactory {
    std::function<HomeDestination*(ProviderContainer&, QWidget* parent)> create;
};

// The home page the shell mounts: the home screen over the application's download services.
extern const Provider<HomeDestinationFactory> homeDestinationFactoryProvider;

// A destination this build has no screen for: its title bar and a line that says so.
QWidget* makePlaceholderDestination(int code, QWidget* parent);

} // namespace tarvo
