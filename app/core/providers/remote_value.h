#pragma once

#include "core/errors/result.h"
#include "core/providers/value_holder.h"

#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// A value fetched from the backend by the page that shows it. The first fetch is loading; a later
// fetch keeps what is shown until its answer replaces it (the value, or the error state).
template <class T>
class RemoteValue : public ValueHolderBase {
public:
    enum class Phase { loading, error, ready };
    using Fetch = std::function<QCoro::Task<Result<T>>()>;

    explicit RemoteValue(Fetch fetch, QObject* parent = nullptr) : ValueHolderBase(parent), m_fetch(std::move(fetch)) {}

    Phase phase() const { return m_phase; }
    const std::optional<T>& value() const { return m_value; }
    bool isFetching() const { return m_fetching; }
    // What the last fetch failed with while in the error state, usually an AppException; null
    // otherwise. Views that only tell an error from a value need not read it.
    const std::shared_ptr<const Exception>& failure() const { return m_failure; }

    // Fetches again; an answer to an older fetch is dropped.
    void refetch()
    {
        const int generation = ++m_generation;
        m_fetching = true;
        run(QPointer<RemoteValue>(this), generation, m_fetch);
    }

private:
    static QCoro::Task<> run(QPointer<RemoteValue> self, int generation, Fetch fetch)
    {
        QCoro::Task<Result<T>> fetching = fetch();
        const Result<T> result = co_await fetching;
        if (!self || generation != self->m_generation)
            co_return;
        self->m_fetching = false;
        if (const T* data = result.dataOrNull()) {
            self->m_value = *data;
            self->m_failure.reset();
            self->m_phase = Phase::ready;
        } else {
            self->m_value.reset();
            self->m_failure = result.exceptionPtr();
            self->m_phase = Phase::error;
        }
        Q_EMIT self->changed();
    }

    Fetch m_fetch;
    Phase m_phase = Phase::loading;
    std::optional<T> m_value;
    std::shared_ptr<const Exception> m_failure;
    bool m_fetching = false;
    int m_generation = 0;
};

} // namespace tarvo
