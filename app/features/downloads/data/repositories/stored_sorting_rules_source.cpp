/*
 * Keeps the loaded rules in memory so that rules() answers without waiting, and turns a thrown
 * read error into a failed Result.
 */
#include "features/downloads/data/repositories/stored_sorting_rules_source.h"

namespace tarvo {

StoredSortingRulesSource::StoredSortingRulesSource(std::shared_ptr<SortingRuleRepository> repository)
    : m_repository(std::move(repository))
{
}

QCoro::Task<Result<void>> StoredSortingRulesSource::firstLoad()
{
    try {
        QCoro::Task<QList<SortingRule>> read = m_repository->getAllRules();
        // A throwing await skips this assignment.
        m_rules = co_await read;
        co_return Result<void>::success();
    } catch (...) {
        co_return Result<void>::failure(currentExceptionValue());
    }
}

} // namespace tarvo
