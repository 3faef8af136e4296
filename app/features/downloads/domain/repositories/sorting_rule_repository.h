#pragma once

#include "features/downloads/domain/entities/sorting_rule.h"

#include <QCoroTask>
#include <QList>

namespace tarvo {

// Where the user's sorting rules are kept, in list order.
class SortingRuleRepository {
public:
    virtual ~SortingRuleRepository() = default;
    // Throws when the stored rules cannot be read.
    virtual QCoro::Task<QList<SortingRule>> getAllRules() = 0;
    // Throws StateError "Failed to persist sorting rules" when the write did not land.
    virtual QCoro::Task<> saveRules(QList<SortingRule> rules) = 0;
};

} // namespace tarvo
