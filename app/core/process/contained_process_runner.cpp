#include "core/process/contained_process_runner.h"

#include "core/errors/general_errors.h"
#include "core/errors/result.h"
#include "core/logging/app_logger.h"

#include <QCoroTimer>

namespace tarvo {

using State = ContainedProcessHandle::State;

ContainedProcessOutputOverflow::ContainedProcessOutputOverflow(qint64 droppedLineCount)
    : Exception(QStringLiteral("%1 output lines were dropped").arg(droppedLineCount)),
      m_droppedLineCount(droppedLineCount)
{
}

QString ContainedProcessOutputOverflow::toString() const
{
    return QStringLiteral("ContainedProcessOutputOverflow(droppedLineCount: %1)").arg(m_droppedLineCount);
}

void ContainedProcessEventStream::listen()
{
    if (m_listening)
        return;
    m_listening = true;
    if (auto start = std::move(m_start))
        start();
}

void ContainedProcessEventStream::finish(std::shared_ptr<const Exception> error)
{
    if (m_done)
        return;
    m_error = std::move(error);
    m_done = true;
    Q_EMIT done();
}

namespace {

// Polls until a poll says finished; shared with the waiter so that the polling can outlive a
// waiter that gave up.
struct EndWait {
    OneShotSignal settled;
    std::shared_ptr<const Exception> error;
};

QCoro::Task<> pollUntilEnd(std::shared_ptr<State> state, std::shared_ptr<EndWait> wait)
{
    try {
        for (;;) {
            const ContainedProcessPoll poll = co_await state->gateway->poll(state->attemptId);
            if (poll.finished) {
                state->endObserved = true;
                break;
            }
            co_await QCoro::sleepFor(state->pollInterval);
        }
    } catch (...) {
        wait->error = currentExceptionValue();
    }
    wait->settled.complete();
}

// Cancel, then wait for the end for at most the teardown wait; throws on any failure.
QCoro::Task<> cancelAndAwaitEnd(std::shared_ptr<State> state)
{
    co_await state->gateway->cancel(state->attemptId);
    auto wait = std::make_shared<EndWait>();
    pollUntilEnd(state, wait); // goes on in the background when the wait below gives up
    const bool settled = co_await wait->settled.wait(state->teardownWait);
    if (!settled)
        throw TimeoutException(QStringLiteral("Contained process %1 did not end within %2 ms after cancel")
                                   .arg(state->attemptId)
                                   .arg(state->teardownWait.count()),
                               state->teardownWait);
    if (wait->error)
        wait->error->raise();
}

QCoro::Task<> runStream(std::shared_ptr<State> state, std::shared_ptr<ContainedProcessEventStream> stream)
{
    std::shared_ptr<const Exception> failure;
    try {
        for (bool stop = false; !stop;) {
            const ContainedProcessPoll poll = co_await state->gateway->poll(state->attemptId);
            if (poll.droppedLineCount > 0)
                throw ContainedProcessOutputOverflow(poll.droppedLineCount);
            for (const auto& line : poll.lines) {
                if (stream->isCancelled()) {
                    stop = true;
                    break;
                }
                Q_EMIT stream->output({line.stream, line.text});
            }
            if (stop)
                break;
            if (poll.finished) {
                state->endObserved = true;
                if (!stream->isCancelled())
                    Q_EMIT stream->exited({poll.exitCode});
                break;
            }
            co_await QCoro::sleepFor(state->pollInterval);
        }
    } catch (...) {
        failure = currentExceptionValue();
    }

    std::shared_ptr<const Exception> teardownFailure;
    try {
        if (!state->endObserved)
            co_await cancelAndAwaitEnd(state);
        co_await state->gateway->cleanup(state->attemptId);
    } catch (...) {
        teardownFailure = currentExceptionValue();
    }
    if (!failure)
        failure = teardownFailure;
    state->teardownComplete.complete();
    stream->finish(failure);
}

} // namespace

ContainedProcessHandle::ContainedProcessHandle(QString attemptId, std::shared_ptr<ContainedProcessGateway> gateway,
                                               std::chrono::milliseconds pollInterval,
                                               std::chrono::milliseconds teardownWait)
    : m_state(std::make_shared<State>(State{std::move(attemptId), std::move(gateway), pollInterval, teardownWait,
                                            OneShotSignal(), false, false, false}))
{
}

std::shared_ptr<ContainedProcessEventStream> ContainedProcessHandle::events()
{
    if (m_state->eventsClaimed)
        throw StateError(QStringLiteral("contained_process_events_already_claimed"));
    m_state->eventsClaimed = true;
    auto stream = std::make_shared<ContainedProcessEventStream>();
    std::weak_ptr<ContainedProcessEventStream> weak = stream;
    stream->m_start = [state = m_state, weak] {
        if (auto strong = weak.lock())
            runStream(state, strong);
    };
    return stream;
}

QCoro::Task<bool> ContainedProcessHandle::pause()
{
    auto state = m_state;
    if (!state->eventsClaimed || state->endObserved || state->paused)
        co_return false;
    const bool applied = co_await state->gateway->pause(state->attemptId);
    if (applied)
        state->paused = true;
    co_return applied;
}

QCoro::Task<bool> ContainedProcessHandle::resume()
{
    auto state = m_state;
    if (!state->eventsClaimed || state->endObserved || !state->paused)
        co_return false;
    const bool applied = co_await state->gateway->resume(state->attemptId);
    if (applied)
        state->paused = false;
    co_return applied;
}

QCoro::Task<bool> ContainedProcessHandle::cancelAndWait(std::function<void()> onAccepted)
{
    auto state = m_state;
    const bool accepted = co_await state->gateway->cancel(state->attemptId);
    if (!accepted)
        co_return false;
    if (onAccepted)
        onAccepted();
    if (state->eventsClaimed) {
        const bool finished = co_await state->teardownComplete.wait(state->teardownWait);
        if (!finished)
            appLogger().warning(QStringLiteral("[ContainedProcess] %1: cancel accepted, teardown still running after %2s")
                                    .arg(state->attemptId)
                                    .arg(std::chrono::duration_cast<std::chrono::seconds>(state->teardownWait).count()));
    }
    co_return true;
}

QCoro::Task<std::shared_ptr<ContainedProcessHandle>> ContainedProcessRunner::start(QStringList arguments,
                                                                                   QString attemptId,
                                                                                   Environment environment,
                                                                                   QString executable) const
{
    if (attemptId.trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("attemptId"), QStringLiteral("must not be blank"), attemptId);
    const QStringList argumentsCopy = arguments;
    QList<ContainedProcessEnvironment> entries;
    entries.reserve(environment.size());
    for (const auto& [name, value] : environment)
        entries.append({name, value});
    auto gateway = m_gateway;
    co_await gateway->start(attemptId, executable, argumentsCopy, entries);
    co_return std::make_shared<ContainedProcessHandle>(attemptId, gateway, m_pollInterval, m_teardownWait);
}

} // namespace tarvo
