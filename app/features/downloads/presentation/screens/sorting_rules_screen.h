#pragma once

#include "features/downloads/domain/entities/sorting_rule.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QListWidget;
class QStackedWidget;

namespace tarvo {

class SortingRulesNotifier;

// The sorting rules destination: the rules in the order they are tried, as cards that are dragged
// into another order, switched on and off, edited and deleted, and the add dialog. Every change is
// saved by the holder; one that cannot be saved leaves the list as it was and says so.
class SortingRulesScreen : public QWidget {
    Q_OBJECT
public:
    explicit SortingRulesScreen(SortingRulesNotifier& rules, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    // The summary line of a rule's card; empty when the rule sets none of its parts.
    static QString summaryOf(const SortingRule& rule);

    QCoro::Task<> addRule();
    QCoro::Task<> editRule(SortingRule rule);
    QCoro::Task<> deleteRule(SortingRule rule);

private:
    void render();
    QWidget* buildCard(const SortingRule& rule);
    // Runs a change of the holder; a failure is logged and, while the screen is shown, told.
    QCoro::Task<> persistRuleChange(std::function<QCoro::Task<>(SortingRulesNotifier&)> action);
    // The rule dialog, then the holder's add (no rule given) or update.
    QCoro::Task<> askAndSave(std::optional<SortingRule> rule);

    QPointer<SortingRulesNotifier> m_rules;
    QStackedWidget* m_body = nullptr;
    QListWidget* m_list = nullptr;
    bool m_rendering = false;
};

} // namespace tarvo
