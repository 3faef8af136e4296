#pragma once

#include "features/downloads/domain/repositories/sorting_rule_repository.h"
#include "features/downloads/domain/repositories/sorting_rules_source.h"

#include <memory>

namespace tarvo {

// The rules as last read from their repository. Each load reads the repository again, so rules
// saved by the editor apply to the next finished download; a failed read keeps the rules of the
// last good one.
class StoredSortingRulesSource : public SortingRulesSource {
public:
    explicit StoredSortingRulesSource(std::shared_ptr<SortingRuleRepository> repository);

    QCoro::Task<Result<void>> firstLoad() override;
    QList<SortingRule> rules() const override { return m_rules; }

private:
    std::shared_ptr<SortingRuleRepository> m_repository;
    QList<SortingRule> m_rules;
};

} // namespace tarvo
