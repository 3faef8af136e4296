#pragma once

#include "core/providers/provider_container.h"
#include "features/source_execution/data/source_execution_command_service.h"

#include <functional>
#include <memory>

namespace tarvo {

// The command service of the home screen's source acceptances: the program's execution
// repository and admission gate, the destination preflight over a real write probe, and the
// given hand-over of each committed execution (its failures logged).
std::shared_ptr<SourceExecutionCommandService> sourceExecutionCommandServiceOf(ProviderContainer& container,
                                                                               std::function<void(QString executionId)> dispatch);

} // namespace tarvo
