// The library's C entry points: the only symbols it exports.
#include "abi/native_interface.h"
#include "runtime/native_runtime.h"

#include "codec/wire.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace tarvo;

std::mutex runtimeMutex;
// Shared, so that a request in flight keeps the runtime alive while another thread shuts it down.
std::shared_ptr<native::NativeRuntime> runtimeInstance;
bool runtimeShutDown = false;
// The app's reply function, kept apart from the runtime so that a request sent after shutdown
// is still answered.
std::atomic<native_abi::PostReplyFn> replyFunction{nullptr};

// The runtime, created at first use; none after shutdown until the next initialisation.
std::shared_ptr<native::NativeRuntime> runtime()
{
    std::lock_guard lock(runtimeMutex);
    if (!runtimeInstance && !runtimeShutDown) {
        runtimeInstance = std::make_shared<native::NativeRuntime>();
        runtimeInstance->dispatcher().setPostFunction(replyFunction.load());
    }
    return runtimeInstance;
}

// An error reply that does not go through the runtime (there is none, or it failed).
void answerDirectly(int64_t replyPort, native_abi::ReplyAction action, const std::string& message) noexcept
{
    try {
        native::WireWriter writer;
        writer.u8(static_cast<uint8_t>(action));
        writer.text(message);
        const std::vector<uint8_t> reply = writer.take();
        if (auto post = replyFunction.load())
            post(replyPort, reply.data(), static_cast<int64_t>(reply.size()));
    } catch (...) {
        const uint8_t reply[] = {static_cast<uint8_t>(action), 0, 0, 0, 0};
        if (auto post = replyFunction.load())
            post(replyPort, reply, sizeof reply);
    }
}

void shutdownRuntime() noexcept
{
    try {
        std::shared_ptr<native::NativeRuntime> instance;
        {
            std::lock_guard lock(runtimeMutex);
            instance.swap(runtimeInstance);
            runtimeShutDown = true;
        }
        if (instance) {
            // Answers what waits (with an error) and what runs, then lets go of the reply function.
            instance->shutdown();
            instance->dispatcher().setPostFunction(nullptr);
        }
    } catch (...) {
        // Nothing may cross the C boundary; the process is ending anyway.
    }
}

} // namespace

#define TARVO_EXPORT extern "C" __attribute__((visibility("default")))

TARVO_EXPORT int32_t tarvo_native_interface_hash()
{
    return native_abi::kInterfaceHash;
}

TARVO_EXPORT uint8_t* tarvo_native_buffer_new(int32_t capacity)
{
    return static_cast<uint8_t*>(std::malloc(capacity > 0 ? static_cast<size_t>(capacity) : 1));
}

TARVO_EXPORT uint8_t* tarvo_native_buffer_grow(uint8_t* buffer, int32_t newCapacity)
{
    return static_cast<uint8_t*>(std::realloc(buffer, newCapacity > 0 ? static_cast<size_t>(newCapacity) : 1));
}

TARVO_EXPORT void tarvo_native_buffer_free(uint8_t* buffer)
{
    std::free(buffer);
}

TARVO_EXPORT void tarvo_native_store_post_function(native_abi::PostReplyFn post)
{
    replyFunction.store(post);
    try {
        if (const auto instance = runtime())
            instance->dispatcher().setPostFunction(post);
    } catch (...) {
        // The runtime could not be made; every request will be answered with an error.
    }
}

TARVO_EXPORT int32_t tarvo_native_init_runtime(int64_t runtimeApiVersion)
{
    if (runtimeApiVersion != native_abi::kRuntimeApiVersion)
        return 1;
    try {
        {
            std::lock_guard lock(runtimeMutex);
            runtimeShutDown = false;
        }
        return runtime() ? 0 : 2;
    } catch (...) {
        return 2;
    }
}

TARVO_EXPORT native_abi::ShutdownFn tarvo_native_shutdown_callback()
{
    return &shutdownRuntime;
}

// Takes the request buffer over: it is freed here whatever happens. Every request is answered.
TARVO_EXPORT void tarvo_native_dispatch(int32_t operationId, int64_t replyPort, uint8_t* buffer, int32_t capacity,
                                        int32_t length)
{
    try {
        std::vector<uint8_t> request;
        if (buffer && length > 0 && length <= capacity)
            request.assign(buffer, buffer + length);
        std::free(buffer);
        buffer = nullptr;
        const std::shared_ptr<native::NativeRuntime> instance = runtime();
        if (!instance) {
            answerDirectly(replyPort, native_abi::ReplyAction::error, "the native library is shut down");
            return;
        }
        instance->dispatcher().dispatch(operationId, replyPort, std::move(request));
    } catch (const std::exception& e) {
        std::free(buffer);
        answerDirectly(replyPort, native_abi::ReplyAction::panic, std::string("dispatch failed: ") + e.what());
    } catch (...) {
        std::free(buffer);
        answerDirectly(replyPort, native_abi::ReplyAction::panic, "dispatch failed");
    }
}
