#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <memory>

namespace tarvo {

// Runs blocking work (hashing, extracting, key derivation, encryption) on the thread pool so that
// the caller's event loop, often the GUI thread's, keeps turning; its value or its exception
// reaches the awaiting caller. The value may be move-only.
template <class R>
QCoro::Task<R> runOffEventLoop(std::function<R()> work)
{
    struct Outcome {
        std::shared_ptr<R> value;
        std::exception_ptr error;
    };
    QFuture<Outcome> future = QtConcurrent::run([work = std::move(work)] {
        Outcome outcome;
        try {
            outcome.value = std::make_shared<R>(work());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

} // namespace tarvo
