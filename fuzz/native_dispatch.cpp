// The native library's dispatch: any operation id with any request bytes answers one reply whose
// first byte is a known action. Only operations that neither start a process nor open a
// connection are served; the others answer as unavailable, which still runs the lookup.
#include "abi/native_interface.h"
#include "contained/contained_process_registry.h"
#include "runtime/dispatcher.h"
#include "runtime/telemetry.h"
#include "runtime/worker_pool.h"
#include "ytdlp/ytdlp_operations.h"

#include <cstdlib>
#include <cstring>

using namespace tarvo::native;
using tarvo::native_abi::Operation;
using tarvo::native_abi::ReplyAction;

namespace {

Dispatcher& dispatcher()
{
    static ContainedProcessRegistry processes;
    static Telemetry telemetry;
    static WorkerPool pool;
    static Dispatcher instance = [] {
        OperationTable all;
        registerYtDlpOperations(all, processes);
        OperationTable pure;
        for (Operation id : {Operation::ytdlpParseProgress}) {
            if (const OperationHandler* handler = all.find(static_cast<int32_t>(id)))
                pure.add(id, *handler);
        }
        return Dispatcher(std::move(pure), telemetry, pool);
    }();
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    int32_t operationId;
    std::memcpy(&operationId, data, 4);
    // Most inputs aim at the served operation; the rest probe unknown and unserved ids.
    if ((operationId & 0x70) != 0)
        operationId = static_cast<int32_t>(Operation::ytdlpParseProgress);
    const std::vector<uint8_t> request(data + 4, data + size);
    const std::vector<uint8_t> reply = dispatcher().serve(operationId, request);
    if (reply.empty() || reply[0] > static_cast<uint8_t>(ReplyAction::panic))
        std::abort();
    // A request that does not decode is an error reply; a panic means a reader let a fault escape.
    if (reply[0] == static_cast<uint8_t>(ReplyAction::panic))
        std::abort();
    return 0;
}
