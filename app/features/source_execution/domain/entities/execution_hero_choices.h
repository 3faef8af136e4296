#pragma once

#include <QString>

#include <functional>

namespace tarvo {

// The one-click executions waiting for, or holding, the user's format choice; the screen that asks
// keeps them, the runtime drops an entry with its execution. Every member may be left empty.
struct ExecutionHeroChoices {
    // True once the user's choice for the execution is held.
    std::function<bool(const QString& executionId)> chosen;
    std::function<void(const QString& executionId)> drop;
    std::function<void()> dropAll;
};

} // namespace tarvo
