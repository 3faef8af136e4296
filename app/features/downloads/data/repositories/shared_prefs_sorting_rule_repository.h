#pragma once

#include "features/downloads/domain/repositories/sorting_rule_repository.h"

#include <memory>

namespace tarvo {

class PreferencesStore;

// The rules as one JSON array under "sorting_rules_data" in the preferences store.
class SharedPrefsSortingRuleRepository : public SortingRuleRepository {
public:
    static constexpr const char* kKey = "sorting_rules_data";

    explicit SharedPrefsSortingRuleRepository(std::shared_ptr<PreferencesStore> preferences);

    QCoro::Task<QList<SortingRule>> getAllRules() override;
    QCoro::Task<> saveRules(QList<SortingRule> rules) override;

    // The stored text's rules; throws FormatException for text that is not an array of rules.
    static QList<SortingRule> decode(const QString& text);
    static QString encode(const QList<SortingRule>& rules);

private:
    std::shared_ptr<PreferencesStore> m_preferences;
};

} // namespace tarvo
