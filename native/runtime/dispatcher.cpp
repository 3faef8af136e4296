/*
 * Takes an operation id and request bytes to a handler and posts the reply to the caller's port.
 * dispatch picks one of two pools, a pool thread runs serve, and serve turns the handler's result
 * or exception into a message that begins with an action byte. The table is filled before the
 * Dispatcher is built and only read afterwards, so pool threads look handlers up without a lock.
 * The post function can change while operations run, so it is atomic.
 */
#include "runtime/dispatcher.h"

#include "runtime/telemetry.h"
#include "runtime/worker_pool.h"

#include <exception>

namespace tarvo::native {

using native_abi::ReplyAction;

void OperationTable::add(native_abi::Operation operation, OperationHandler handler)
{
    // A second add for the same operation replaces the first handler.
    m_handlers[static_cast<int32_t>(operation)] = std::move(handler);
}

const OperationHandler* OperationTable::find(int32_t operationId) const
{
    auto it = m_handlers.find(operationId);
    return it == m_handlers.end() ? nullptr : &it->second;
}

namespace {
std::vector<uint8_t> messageReply(ReplyAction action, const std::string& message)
{
    WireWriter writer;
    writer.u8(static_cast<uint8_t>(action));
    // Exception texts can carry arbitrary bytes, so they are made valid UTF-8 before they go out
    // as text.
    writer.text(sanitizeUtf8(message));
    return writer.take();
}
} // namespace

std::vector<uint8_t> Dispatcher::serve(int32_t operationId, const std::vector<uint8_t>& request)
{
    const auto* info = native_abi::findOperation(operationId);
    const std::string name = info ? std::string(info->name) : "operation " + std::to_string(operationId);
    const OperationHandler* handler = m_table.find(operationId);
    if (!handler) {
        return messageReply(ReplyAction::error,
                            info ? name + " is not available in this build of the native library"
                                 : "unknown operation id " + std::to_string(operationId));
    }
    std::string panicMessage;
    try {
        WireReader reader(request.data(), request.size());
        WireWriter writer;
        // The handler appends its payload after this byte. If it throws halfway, this writer is
        // dropped and messageReply starts a new one, so no partial payload reaches the caller.
        writer.u8(static_cast<uint8_t>(ReplyAction::success));
        (*handler)(reader, writer);
        return writer.take();
    } catch (const OperationError& e) {
        // OperationError is a std::runtime_error, so its catch must stay above the one for
        // std::exception; below it, an expected failure would be reported as a panic.
        return messageReply(ReplyAction::error, e.what());
    } catch (const WireError& e) {
        return messageReply(ReplyAction::error, name + ": invalid request: " + e.what());
    } catch (const std::exception& e) {
        panicMessage = name + " panicked: " + e.what();
    } catch (...) {
        panicMessage = name + " panicked: unknown exception";
    }
    // The report is noexcept, so a failed write cannot cost the caller its reply.
    m_telemetry.writePanicReport(panicMessage, name);
    return messageReply(ReplyAction::panic, panicMessage);
}

Dispatcher::Dispatcher(OperationTable table, Telemetry& telemetry, WorkerPool& pool)
    : m_table(std::move(table)),
      m_telemetry(telemetry),
      m_pool(pool),
      m_waitingPool(std::make_unique<WorkerPool>(kMaxWaitingOperations))
{
}

// Queued jobs capture this, so the threads of both pools must be joined before the members go.
Dispatcher::~Dispatcher() { shutdown(); }

void Dispatcher::shutdown()
{
    // Refusals and finishing operations still post through m_post here, so the post function may
    // be cleared only after this returns.
    m_waitingPool->shutdown();
    m_pool.shutdown();
}

bool Dispatcher::waitsForLong(int32_t operationId)
{
    // An id outside the interface falls to the default and goes to the quick pool, where serve
    // answers that it is unknown.
    switch (static_cast<native_abi::Operation>(operationId)) {
    case native_abi::Operation::downloadDaemonWatchSnapshot:
    case native_abi::Operation::nativeYoutubeCommandAttempt:
    case native_abi::Operation::ytdlpExtractInfo:
    case native_abi::Operation::ytdlpGetChannelInfo:
    case native_abi::Operation::ytdlpGetChannelMetadata:
    case native_abi::Operation::ytdlpGetPlaylistInfo:
    case native_abi::Operation::ytdlpSearchYoutube:
    case native_abi::Operation::ytdlpSearchYoutubePage:
        return true;
    default:
        return false;
    }
}

void Dispatcher::dispatch(int32_t operationId, int64_t replyPort, std::vector<uint8_t> request)
{
    const auto answer = [this, replyPort](const std::vector<uint8_t>& reply) {
        // While no post function is set, the reply is dropped.
        if (auto post = m_post.load())
            post(replyPort, reply.data(), static_cast<int64_t>(reply.size()));
    };
    const auto refuse = [answer, operationId] {
        std::vector<uint8_t> reply;
        try {
            const auto* info = native_abi::findOperation(operationId);
            reply = messageReply(ReplyAction::error, (info ? std::string(info->name) : std::string("operation")) +
                                                         ": the native library is shutting down");
        } catch (...) {
            reply = {static_cast<uint8_t>(ReplyAction::error), 0, 0, 0, 0};
        }
        answer(reply);
    };
    WorkerPool& pool = waitsForLong(operationId) ? *m_waitingPool : m_pool;
    pool.submit(
        [this, answer, operationId, request = std::move(request)] {
            std::vector<uint8_t> reply;
            try {
                reply = serve(operationId, request);
            } catch (...) {
                // Building the reply itself failed (out of memory): still answer once.
                reply = {static_cast<uint8_t>(ReplyAction::panic), 0, 0, 0, 0};
            }
            answer(reply);
        },
        refuse);
}

} // namespace tarvo::native
