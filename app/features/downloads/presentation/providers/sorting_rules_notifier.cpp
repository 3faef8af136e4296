/*
 * Holds the sorting rules in memory and runs every edit through one queue. The constructor starts
 * the load at once, and its outcome is kept in a future that firstLoad and all edits wait for. An
 * edit is a function from the old list to the new one; enqueueMutation lines it up behind earlier
 * edits, and applyChange runs it on the current list, saves the result and then publishes it. A
 * failed load or save leaves the held list unchanged and reaches the caller as an exception.
 */
#include "features/downloads/presentation/providers/sorting_rules_notifier.h"

#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"
#include "features/downloads/data/sorting_rule_providers.h"

#include <QCoroFuture>
#include <QPointer>
#include <QPromise>

namespace tarvo {

namespace {

// Ends a link of the mutation chain however the change ended.
struct ChainLink {
    std::shared_ptr<QPromise<void>> promise;
    // Runs when the owning coroutine ends, by return or by exception, so that a failed change does
    // not leave later ones waiting forever.
    ~ChainLink() { promise->finish(); }
};

// Makes each order equal to the place in the list, so orders 0, 2, 5 become 0, 1, 2.
QList<SortingRule> renumbered(QList<SortingRule> rules)
{
    for (qsizetype i = 0; i < rules.size(); ++i)
        rules[i].order = i;
    return rules;
}

} // namespace

SortingRulesNotifier::SortingRulesNotifier(std::shared_ptr<SortingRuleRepository> repository, QObject* parent)
    : QObject(parent), m_repository(std::move(repository))
{
    // The load sets m_loaded before its first wait, so it is there once the constructor returns.
    QCoro::Task<> first = load();
    QCoro::connect(std::move(first), this, [] {});
}

QCoro::Task<> SortingRulesNotifier::load()
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    m_loaded = promise->future();
    // The notifier may be destroyed during the read. The coroutine then touches only its own
    // locals and still finishes the promise, so that waiters wake up.
    QPointer<SortingRulesNotifier> self(this);
    std::shared_ptr<SortingRuleRepository> repository = m_repository;
    bool ok = false;
    QList<SortingRule> rules;
    QString failure;
    try {
        QCoro::Task<QList<SortingRule>> read = repository->getAllRules();
        rules = co_await read;
        ok = true;
    } catch (const Exception& e) {
        failure = e.toString();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (self) {
        if (ok) {
            m_state = rules;
            Q_EMIT stateChanged(m_state);
        } else {
            m_loadError = failure;
            appLogger().error(QStringLiteral("Failed to load sorting rules"), failure);
        }
    }
    // The result comes after the state or the error text is set, because waiters read those as
    // soon as they resume.
    promise->addResult(ok);
    promise->finish();
}

QCoro::Task<Result<void>> SortingRulesNotifier::firstLoad()
{
    QPointer<SortingRulesNotifier> self(this);
    QFuture<bool> loaded = m_loaded;
    const bool ok = co_await loaded;
    if (ok)
        co_return Result<void>::success();
    // The error text can be read only while the notifier exists; otherwise the general wording
    // stands in.
    const QString why = self && m_loadError ? *m_loadError : QStringLiteral("unknown error");
    co_return Result<void>::failure(StateError(QStringLiteral("Sorting rules could not be loaded: ") + why));
}

QCoro::Task<> SortingRulesNotifier::addRule(SortingRule rule)
{
    QCoro::Task<> change = enqueueMutation([rule](const QList<SortingRule>& rules) {
        QList<SortingRule> next = rules;
        // The new rule goes last, and whatever order it came with is overwritten.
        next.append(rule);
        return renumbered(next);
    });
    co_await change;
}

QCoro::Task<> SortingRulesNotifier::updateRule(SortingRule rule)
{
    QCoro::Task<> change = enqueueMutation([rule](const QList<SortingRule>& rules) {
        QList<SortingRule> next = rules;
        // Rules are matched by id and replaced whole, order included. An unknown id changes
        // nothing, but the list is still saved and published.
        for (SortingRule& r : next)
            if (r.id == rule.id)
                r = rule;
        return next;
    });
    co_await change;
}

QCoro::Task<> SortingRulesNotifier::deleteRule(QString id)
{
    // The others keep their orders: matching goes by order, then by place.
    QCoro::Task<> change = enqueueMutation([id](const QList<SortingRule>& rules) {
        QList<SortingRule> next = rules;
        // Deleting the middle of three rules leaves orders 0 and 2; the next addRule or reorder
        // closes the gap.
        next.removeIf([&](const SortingRule& r) { return r.id == id; });
        return next;
    });
    co_await change;
}

QCoro::Task<> SortingRulesNotifier::toggleEnabled(QString id)
{
    QCoro::Task<> change = enqueueMutation([id](const QList<SortingRule>& rules) {
        QList<SortingRule> next = rules;
        for (SortingRule& r : next)
            if (r.id == id)
                r.isEnabled = !r.isEnabled;
        return next;
    });
    co_await change;
}

QCoro::Task<> SortingRulesNotifier::reorder(int oldIndex, int newIndex)
{
    QCoro::Task<> change = enqueueMutation(
        [oldIndex, newIndex](const QList<SortingRule>& rules) { return reordered(rules, oldIndex, newIndex); });
    co_await change;
}

QList<SortingRule> SortingRulesNotifier::reordered(QList<SortingRule> rules, int oldIndex, int newIndex)
{
    if (oldIndex < 0 || oldIndex >= rules.size())
        throw RangeError(QStringLiteral("no rule at %1").arg(oldIndex));
    // Taking the rule out shifts later places down by one. With A B C D, moving 0 to 2 gives
    // target 1 and B A C D, while moving 3 to 1 keeps target 1 and gives A D B C.
    const int target = oldIndex < newIndex ? newIndex - 1 : newIndex;
    SortingRule moved = rules.takeAt(oldIndex);
    // The size is now one smaller, so the clamp allows the end of the list: with four rules,
    // newIndex 9 from place 0 becomes 8 and then 3.
    rules.insert(std::clamp<qsizetype>(target, 0, rules.size()), moved);
    return renumbered(rules);
}

QCoro::Task<> SortingRulesNotifier::enqueueMutation(Change change)
{
    // Each change starts when every earlier one has ended, failed ones included, and from the
    // state the last good one published.
    auto link = std::make_shared<QPromise<void>>();
    link->start();
    QFuture<void> previous = m_mutationChain;
    // The tail is swapped before the first wait, so two changes requested back to back queue in
    // call order. The very first one finds an invalid future and does not wait.
    m_mutationChain = link->future();
    const ChainLink finish{link};
    if (previous.isValid())
        co_await previous;
    QCoro::Task<> apply = applyChange(std::move(change));
    co_await apply;
}

QCoro::Task<> SortingRulesNotifier::applyChange(Change change)
{
    QPointer<SortingRulesNotifier> self(this);
    QFuture<bool> loaded = m_loaded;
    const bool ok = co_await loaded;
    if (!self)
        throw StateError(QStringLiteral("Sorting rules are gone"));
    if (!ok)
        throw StateError(QStringLiteral("Sorting rules could not be loaded: ") + m_loadError.value_or(QString()));
    // An exception from the change, such as a bad index, leaves here before anything is saved.
    const QList<SortingRule> next = change(m_state);
    std::shared_ptr<SortingRuleRepository> repository = m_repository;
    QCoro::Task<> save = repository->saveRules(next);
    co_await save;
    // The save has succeeded by now, so a notifier that is gone is no error; there is just nobody
    // left to publish.
    if (!self)
        co_return;
    m_state = next;
    Q_EMIT stateChanged(m_state);
}

const Provider<SortingRulesNotifier> sortingRulesProvider{
    [](ProviderRef& ref) { return std::make_shared<SortingRulesNotifier>(ref.readShared(sortingRuleRepositoryProvider)); },
    "sortingRulesProvider"};

} // namespace tarvo
