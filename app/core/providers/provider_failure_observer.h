#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace tarvo {

class ProviderBase;
class ProviderContainer;

// Told of every provider of one container whose value could not be made, before the error
// reaches the reader. Kept beside the container rather than in it, so that the many places that
// include the container do not change with it.
using ProviderFailureObserver = std::function<void(const ProviderBase& provider, std::exception_ptr error)>;

// Replaces the container's observer (an empty one removes it); it goes with the container.
void setProviderFailureObserver(const ProviderContainer& container, ProviderFailureObserver observer);

// The provider's name, or its type when it was declared without one.
QString providerDisplayName(const ProviderBase& provider);

} // namespace tarvo
