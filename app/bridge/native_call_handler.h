#pragma once

#include "bridge/native_codec.h"
#include "bridge/native_library.h"
#include "core/errors/app_exception.h"
#include "core/utils/clock.h"

#include <QByteArray>
#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace tarvo {

// The one-shot state behind a reply port: the first reply (or the time-out) completes it.
struct NativePendingReply {
    std::optional<QByteArray> reply;
    std::shared_ptr<const Exception> failure;
    std::coroutine_handle<> waiter;
    // The call's time limit while it waits; an answer stops it, so that it can fail nothing later.
    std::unique_ptr<ScheduledCall> timeLimit;

    bool isDone() const { return reply.has_value() || failure != nullptr; }
    void complete(QByteArray bytes);
    void fail(std::shared_ptr<const Exception> error);
};

struct NativeReplyAwaitable {
    std::shared_ptr<NativePendingReply> pending;
    bool await_ready() const noexcept { return pending->isDone(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { pending->waiter = handle; }
    QByteArray await_resume() const;
};

// Reply ports, on the main event loop. The native side posts from its own threads through
// post(); the message is copied and handed to the port's owner on the event loop.
class NativeReplyPorts {
public:
    static NativeReplyPorts& instance();

    std::pair<int64_t, std::shared_ptr<NativePendingReply>> open();
    // Completes and closes the port; a reply for a closed or unknown port is dropped.
    void deliver(int64_t port, QByteArray bytes);
    void close(int64_t port);
    qsizetype openCount() const { return static_cast<qsizetype>(m_ports.size()); }

    static bool post(int64_t port, const uint8_t* bytes, int64_t length);

private:
    std::unordered_map<int64_t, std::shared_ptr<NativePendingReply>> m_ports;
    int64_t m_next = 1;
};

// One native call: its operation, the step that writes its arguments and the decoder of its
// success payload (none for operations without a result). Whether an error reply carries a
// message comes from the operation table of the interface.
template <class T>
struct NativeCall {
    native_abi::Operation operation;
    std::function<void(NativeWireWriter&)> encode;
    std::function<T(NativeWireReader&)> decode;
};

class NativeCallHandler {
public:
    // Time limits run on clock (the system clock unless a test moves time itself).
    explicit NativeCallHandler(std::shared_ptr<NativeBinding> binding, std::shared_ptr<Clock> clock = systemClock())
        : m_binding(std::move(binding)), m_clock(std::move(clock))
    {
    }

    // Encodes and dispatches at once; the task completes with the decoded reply. With a time
    // limit the call fails with TimeoutException when no reply came in time.
    template <class T>
    QCoro::Task<T> execute(NativeCall<T> call, std::optional<std::chrono::milliseconds> timeLimit = std::nullopt)
    {
        auto pending = dispatch(call.operation, call.encode, timeLimit);
        // A named awaiter: g++ 12 destroys a temporary operand of co_await twice, which here
        // released the reply state early and let a stale time-limit timer fail a later call.
        NativeReplyAwaitable awaiter{pending};
        const QByteArray reply = co_await awaiter;
        NativeWireReader reader = openReply(call.operation, reply);
        if constexpr (std::is_void_v<T>)
            co_return;
        else
            co_return call.decode(reader);
    }

    // Reads the action byte of a reply: answers the reader positioned at the success payload, or
    // throws what the reply stands for.
    static NativeWireReader openReply(native_abi::Operation operation, const QByteArray& reply);

private:
    std::shared_ptr<NativePendingReply> dispatch(native_abi::Operation operation,
                                                 const std::function<void(NativeWireWriter&)>& encode,
                                                 std::optional<std::chrono::milliseconds> timeLimit);

    std::shared_ptr<NativeBinding> m_binding;
    std::shared_ptr<Clock> m_clock;
};

QString operationName(native_abi::Operation operation);

} // namespace tarvo
