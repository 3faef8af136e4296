/*
 * Sends encoded requests to the native library and brings each reply back to the coroutine waiting
 * for it, matched by port number. A call is encoded, gets a port and is dispatched; the reply is
 * copied in post, queued to the event loop, delivered to its port and then checked by openReply.
 * The port map and the pending states have no lock, so they must be used on the event loop's
 * thread; post touches neither directly.
 */
#include "bridge/native_call_handler.h"

#include "bridge/bridge_errors.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace tarvo {

using native_abi::Operation;
using native_abi::ReplyAction;

void NativePendingReply::complete(QByteArray bytes)
{
    if (isDone())
        return;
    // The reply is stored before the waiter resumes, because resuming runs await_resume at once
    // and that reads it.
    reply = std::move(bytes);
    timeLimit.reset();
    // Taking the handle out first means it cannot be resumed twice. With no waiter yet, the stored
    // reply makes a later co_await continue without suspending.
    if (auto handle = std::exchange(waiter, {}))
        handle.resume();
}

void NativePendingReply::fail(std::shared_ptr<const Exception> error)
{
    if (isDone())
        return;
    failure = std::move(error);
    timeLimit.reset();
    if (auto handle = std::exchange(waiter, {}))
        handle.resume();
}

// Runs inside the awaiting coroutine, so a failure is raised there. Without a failure the reply
// must be set, which holds once isDone() is true.
QByteArray NativeReplyAwaitable::await_resume() const
{
    if (pending->failure)
        pending->failure->raise();
    return *pending->reply;
}

NativeReplyPorts& NativeReplyPorts::instance()
{
    static NativeReplyPorts ports;
    return ports;
}

std::pair<int64_t, std::shared_ptr<NativePendingReply>> NativeReplyPorts::open()
{
    // Numbers count up from 1 and are not reused, so a late reply to a closed port cannot reach a
    // newer call.
    const int64_t port = m_next++;
    auto pending = std::make_shared<NativePendingReply>();
    m_ports.emplace(port, pending);
    return {port, pending};
}

void NativeReplyPorts::deliver(int64_t port, QByteArray bytes)
{
    auto it = m_ports.find(port);
    if (it == m_ports.end())
        return;
    // The entry leaves the map before completion: the resumed coroutine may open further ports,
    // and an insertion can invalidate the iterator.
    auto pending = std::move(it->second);
    m_ports.erase(it);
    pending->complete(std::move(bytes));
}

void NativeReplyPorts::close(int64_t port)
{
    // Drops the map's reference without waking the waiter, which has to be failed separately, as
    // the time-out does.
    m_ports.erase(port);
}

bool NativeReplyPorts::post(int64_t port, const uint8_t* bytes, int64_t length)
{
    QCoreApplication* app = QCoreApplication::instance();
    // A null pointer is accepted for a zero-length message; with a positive length it is refused.
    if (!app || length < 0 || (length > 0 && !bytes))
        return false;
    QByteArray copy(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length));
    // Queued even when called on the application's own thread, so a reply does not resume a
    // coroutine from within post.
    return QMetaObject::invokeMethod(
        app, [port, copy = std::move(copy)]() mutable { instance().deliver(port, std::move(copy)); },
        Qt::QueuedConnection);
}

QString operationName(Operation operation)
{
    const auto* info = native_abi::findOperation(static_cast<int32_t>(operation));
    return info ? QString::fromLatin1(info->name.data(), static_cast<qsizetype>(info->name.size()))
                : QStringLiteral("operation %1").arg(static_cast<int32_t>(operation));
}

NativeWireReader NativeCallHandler::openReply(Operation operation, const QByteArray& reply)
{
    if (reply.isEmpty())
        throw Exception(QStringLiteral("Unsupported message (empty reply to %1)").arg(operationName(operation)));
    // Starts at offset 1, just past the action byte.
    NativeWireReader reader(reply, 1);
    const int action = static_cast<uint8_t>(reply[0]);
    switch (static_cast<ReplyAction>(action)) {
    case ReplyAction::success:
        return reader;
    case ReplyAction::error: {
        // Only operations marked in the table have a message in their error reply; for others the
        // raw bytes go into the exception as hex.
        const auto* info = native_abi::findOperation(static_cast<int32_t>(operation));
        if (info && info->hasErrorPayload)
            throw NativeCallException(reader.text());
        throw Exception(QStringLiteral("An error reply arrived for %1, which has no error decoder: [%2]")
                            .arg(operationName(operation), QString::fromLatin1(reply.toHex(' '))));
    }
    case ReplyAction::streamClosed:
        throw NativeStreamClosedException(QStringLiteral("the native side closed the reply of %1")
                                              .arg(operationName(operation)));
    case ReplyAction::panic:
        throw NativePanicException(reader.text());
    }
    // Reached when the action byte matches none of the known actions.
    throw Exception(QStringLiteral("Unsupported message (action=%1)").arg(action));
}

std::shared_ptr<NativePendingReply> NativeCallHandler::dispatch(
    Operation operation, const std::function<void(NativeWireWriter&)>& encode,
    std::optional<std::chrono::milliseconds> timeLimit)
{
    // The buffer comes from the native allocator because the native side takes it over. If encode
    // throws, the writer frees it and no port has been opened yet.
    NativeWireWriter writer({m_binding->bufferNew(), m_binding->bufferGrow(), m_binding->bufferFree()});
    if (encode)
        encode(writer);
    auto dispatchFn = m_binding->dispatch();
    // The ports the native library answers on are the process's: its replies arrive with no container.
    auto [port, pending] = NativeReplyPorts::instance().open();
    const int32_t capacity = writer.capacity();
    const int32_t length = writer.length();
    // release() gives up ownership, so the writer's destructor leaves the buffer alone after this
    // call.
    dispatchFn(static_cast<int32_t>(operation), port, writer.release(), capacity, length);
    if (timeLimit && !pending->isDone()) {
        // Weak: the pending reply owns its time limit, and an answered call is gone for it.
        std::weak_ptr<NativePendingReply> weak = pending;
        pending->timeLimit = m_clock->callAfter(
            *timeLimit, QCoreApplication::instance(), [port = port, weak, limit = *timeLimit, operation] {
                const auto waiting = weak.lock();
                if (!waiting || waiting->isDone())
                    return;
                // The port closes before the waiter is failed, so a reply that arrives afterwards
                // finds no port and is dropped.
                NativeReplyPorts::instance().close(port);
                waiting->fail(std::make_shared<TimeoutException>(
                    QStringLiteral("The native library did not answer %1 within %2 ms")
                        .arg(operationName(operation))
                        .arg(limit.count()),
                    limit));
            });
    }
    return pending;
}

} // namespace tarvo
