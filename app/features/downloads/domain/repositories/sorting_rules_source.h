#pragma once

#include "core/errors/result.h"
#include "features/downloads/domain/entities/sorting_rule.h"

#include <QCoroTask>
#include <QList>

namespace tarvo {

// What the queue needs of the holder of the user's sorting rules: its first load and the rules it
// holds now.
class SortingRulesSource {
public:
    virtual ~SortingRulesSource() = default;
    // Ends when the first load has ended; a failure carries why the rules could not be read.
    virtual QCoro::Task<Result<void>> firstLoad() = 0;
    virtual QList<SortingRule> rules() const = 0;
};

} // namespace tarvo
