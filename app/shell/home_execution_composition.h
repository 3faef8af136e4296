#pragma once

namespace tarvo {

class HomeExecutionRuntime;
class HomeScreen;
class ProviderContainer;

// Builds the home screen's execution runtime over the application's execution stores and the
// download queue, as a child of the screen: it takes over the executions the start-up recovery
// and the live watch hand on, starts the items it prepares through the screen's own start road and
// follows every change of the queue.
HomeExecutionRuntime* composeHomeExecutions(ProviderContainer& container, HomeScreen& screen);

} // namespace tarvo
