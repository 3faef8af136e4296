// The library's C entry points: the only symbols it exports.
#include "abi/native_interface.h"
#include "runtime/native_runtime.h"

#include <cstdlib>
#include <mutex>

namespace {

using namespace tarvo;

std::mutex runtimeMutex;
native::NativeRuntime* runtimeInstance = nullptr;

native::NativeRuntime& runtime()
{
    std::lock_guard lock(runtimeMutex);
    if (!runtimeInstance)
        runtimeInstance = new native::NativeRuntime();
    return *runtimeInstance;
}

void shutdownRuntime()
{
    native::NativeRuntime* instance = nullptr;
    {
        std::lock_guard lock(runtimeMutex);
        instance = runtimeInstance;
        runtimeInstance = nullptr;
    }
    if (instance) {
        instance->dispatcher().setPostFunction(nullptr);
        instance->shutdown();
        delete instance;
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
    runtime().dispatcher().setPostFunction(post);
}

TARVO_EXPORT int32_t tarvo_native_init_runtime(int64_t runtimeApiVersion)
{
    if (runtimeApiVersion != native_abi::kRuntimeApiVersion)
        return 1;
    runtime();
    return 0;
}

TARVO_EXPORT native_abi::ShutdownFn tarvo_native_shutdown_callback()
{
    return &shutdownRuntime;
}

// Takes the request buffer over: it is freed here whatever happens.
TARVO_EXPORT void tarvo_native_dispatch(int32_t operationId, int64_t replyPort, uint8_t* buffer, int32_t capacity,
                                        int32_t length)
{
    std::vector<uint8_t> request;
    if (buffer && length > 0 && length <= capacity)
        request.assign(buffer, buffer + length);
    std::free(buffer);
    runtime().dispatcher().dispatch(operationId, replyPort, std::move(request));
}
