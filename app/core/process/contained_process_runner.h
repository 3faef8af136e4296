#pragma once

#include "core/errors/app_exception.h"
#include "core/process/contained_process_gateway.h"
#include "core/process/one_shot_signal.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tarvo {

struct ContainedProcessOutput {
    QString stream; // "stderr" for standard error, anything else standard output
    QString text;
    bool operator==(const ContainedProcessOutput&) const = default;
};

struct ContainedProcessExit {
    std::optional<int> exitCode;
    bool operator==(const ContainedProcessExit&) const = default;
};

// The stream failure when the native side dropped output lines.
class ContainedProcessOutputOverflow : public Exception {
public:
    explicit ContainedProcessOutputOverflow(qint64 droppedLineCount);
    qint64 droppedLineCount() const { return m_droppedLineCount; }
    QString toString() const override;
    std::shared_ptr<const Exception> clone() const override
    {
        return std::make_shared<ContainedProcessOutputOverflow>(*this);
    }
    [[noreturn]] void raise() const override { throw *this; }

private:
    qint64 m_droppedLineCount;
};

// The single-subscriber event stream of one attempt: output lines, then one exit event, then
// done(); or done() with an error. Polling starts with listen(). A listener that cancels is
// noticed at the next delivery; the stream then stops. Teardown (cancel, wait for the end,
// cleanup) always runs before done().
class ContainedProcessEventStream : public QObject {
    Q_OBJECT
public:
    void listen();
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }
    bool isDone() const { return m_done; }
    // The stream's failure once done; null when it ended normally or was cancelled.
    std::shared_ptr<const Exception> error() const { return m_error; }
    // Called by the runner once its teardown has run.
    void finish(std::shared_ptr<const Exception> error);

Q_SIGNALS:
    void output(const tarvo::ContainedProcessOutput& line);
    void exited(const tarvo::ContainedProcessExit& exit);
    void done();

private:
    friend class ContainedProcessHandle;
    std::function<void()> m_start;
    bool m_listening = false;
    bool m_cancelled = false;
    bool m_done = false;
    std::shared_ptr<const Exception> m_error;
};

// One started attempt.
class ContainedProcessHandle {
public:
    ContainedProcessHandle(QString attemptId, std::shared_ptr<ContainedProcessGateway> gateway,
                           std::chrono::milliseconds pollInterval, std::chrono::milliseconds teardownWait);

    const QString& attemptId() const { return m_state->attemptId; }
    // The event stream; StateError "contained_process_events_already_claimed" the second time.
    std::shared_ptr<ContainedProcessEventStream> events();
    QCoro::Task<bool> pause();
    QCoro::Task<bool> resume();
    // Answers whether the native side accepted the cancellation; onAccepted runs at once when it
    // did, then the teardown is awaited for at most the teardown wait.
    QCoro::Task<bool> cancelAndWait(std::function<void()> onAccepted = {});

    bool isPaused() const { return m_state->paused; }
    bool isEndObserved() const { return m_state->endObserved; }

    struct State {
        QString attemptId;
        std::shared_ptr<ContainedProcessGateway> gateway;
        std::chrono::milliseconds pollInterval;
        std::chrono::milliseconds teardownWait;
        OneShotSignal teardownComplete;
        bool eventsClaimed = false;
        bool endObserved = false;
        bool paused = false;
    };

private:
    std::shared_ptr<State> m_state;
};

// Starts external programs inside the native library's process containment.
class ContainedProcessRunner {
public:
    using Environment = QList<std::pair<QString, QString>>; // in the caller's order

    // Between polls the native side holds the lines and counts any it had to drop; the end of a run
    // is seen at the next poll.
    static constexpr std::chrono::milliseconds kPollInterval{100};
    static constexpr std::chrono::milliseconds kTeardownWait{7000};

    // The gateway is the native library's (bridge/native_contained_process_gateway.h) outside tests.
    explicit ContainedProcessRunner(std::shared_ptr<ContainedProcessGateway> gateway,
                                    std::chrono::milliseconds pollInterval = kPollInterval,
                                    std::chrono::milliseconds teardownWait = kTeardownWait)
        : m_gateway(std::move(gateway)), m_pollInterval(pollInterval), m_teardownWait(teardownWait) {}

    // Throws ArgumentError for a blank attempt id before anything reaches the native side.
    QCoro::Task<std::shared_ptr<ContainedProcessHandle>> start(QStringList arguments, QString attemptId,
                                                               Environment environment, QString executable) const;

private:
    std::shared_ptr<ContainedProcessGateway> m_gateway;
    std::chrono::milliseconds m_pollInterval;
    std::chrono::milliseconds m_teardownWait;
};

} // namespace tarvo
