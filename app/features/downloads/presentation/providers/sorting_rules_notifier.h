#pragma once

#include "core/providers/provider_container.h"
#include "features/downloads/domain/entities/sorting_rule.h"
#include "features/downloads/domain/repositories/sorting_rule_repository.h"
#include "features/downloads/domain/repositories/sorting_rules_source.h"

#include <QFuture>
#include <QList>
#include <QObject>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// The user's sorting rules as the rules screen edits them: read once, and every change saved
// whole before it is published, one change after another. Nothing is ever saved over rules that
// could not be read. Use from the event loop.
class SortingRulesNotifier : public QObject, public SortingRulesSource {
    Q_OBJECT
public:
    explicit SortingRulesNotifier(std::shared_ptr<SortingRuleRepository> repository, QObject* parent = nullptr);

    const QList<SortingRule>& state() const { return m_state; }
    // Why the first load failed; none while it runs and after it succeeded.
    const std::optional<QString>& loadError() const { return m_loadError; }

    QCoro::Task<Result<void>> firstLoad() override;
    QList<SortingRule> rules() const override { return m_state; }

    // Each completes once the change is saved and published, or throws what stopped it.
    QCoro::Task<> addRule(SortingRule rule);
    QCoro::Task<> updateRule(SortingRule rule);
    QCoro::Task<> deleteRule(QString id);
    QCoro::Task<> toggleEnabled(QString id);
    // newIndex counts the moved rule's old slot, as a list reports a drop.
    QCoro::Task<> reorder(int oldIndex, int newIndex);

    // The list reorder gives, without saving anything.
    static QList<SortingRule> reordered(QList<SortingRule> rules, int oldIndex, int newIndex);

Q_SIGNALS:
    void stateChanged(const QList<tarvo::SortingRule>& rules);

private:
    using Change = std::function<QList<SortingRule>(const QList<SortingRule>&)>;
    QCoro::Task<> load();
    QCoro::Task<> enqueueMutation(Change change);
    QCoro::Task<> applyChange(Change change);

    std::shared_ptr<SortingRuleRepository> m_repository;
    QList<SortingRule> m_state;
    std::optional<QString> m_loadError;
    QFuture<bool> m_loaded;
    QFuture<void> m_mutationChain;
};

// Over the rules saved in the preferences.
extern const Provider<SortingRulesNotifier> sortingRulesProvider;

} // namespace tarvo
