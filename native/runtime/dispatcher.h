#pragma once

#include "abi/native_interface.h"
#include "codec/wire.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvo::native {

class Telemetry;
class WorkerPool;

// A failure that the operation reports to its caller as an error reply with this message.
class OperationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the request's arguments and writes the success payload; throws OperationError (or
// WireError for a request that does not decode) for an error reply. Anything else that escapes is
// a panic.
using OperationHandler = std::function<void(WireReader& request, WireWriter& reply)>;

// Operation id to handler. Each family of operations adds its handlers in one registration
// function; an id of the interface without a handler answers an error reply.
class OperationTable {
public:
    void add(native_abi::Operation operation, OperationHandler handler);
    const OperationHandler* find(int32_t operationId) const;

private:
    std::map<int32_t, OperationHandler> m_handlers;
};

class Dispatcher {
public:
    // Operations that wait for long (a long poll, a yt-dlp run) are served by their own pool, so
    // that they never hold the threads the quick ones need.
    static constexpr size_t kMaxWaitingOperations = 32;

    Dispatcher(OperationTable table, Telemetry& telemetry, WorkerPool& pool);
    ~Dispatcher();

    void setPostFunction(native_abi::PostReplyFn post) { m_post.store(post); }
    // Serves the operation on a pool thread and posts exactly one reply to the port: after
    // shutdown, or when shut down before it ran, an error reply.
    void dispatch(int32_t operationId, int64_t replyPort, std::vector<uint8_t> request);
    // Refuses what waits and lets the running operations finish, in both pools.
    void shutdown();
    static bool waitsForLong(int32_t operationId);
    // Serves one request synchronously and answers the reply message (action byte first).
    std::vector<uint8_t> serve(int32_t operationId, const std::vector<uint8_t>& request);

private:
    OperationTable m_table;
    Telemetry& m_telemetry;
    WorkerPool& m_pool;
    std::unique_ptr<WorkerPool> m_waitingPool;
    std::atomic<native_abi::PostReplyFn> m_post{nullptr};
};

} // namespace tarvo::native
