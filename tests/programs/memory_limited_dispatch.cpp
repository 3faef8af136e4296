// Dispatches a request that the native library cannot copy, straight through its C entry points,
// under an address-space limit that leaves no room for the copy. Prints "reply <action>" when the
// library answered the port, or "escaped <what>" when an exception came out of the entry point.
// Tests run it as a child process, since the limit holds for the whole process.
#include "../../native/abi/native_interface.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::atomic<int> replyAction{-1};

bool post(int64_t, const uint8_t* bytes, int64_t length)
{
    replyAction.store(length > 0 ? bytes[0] : 256);
    return true;
}

size_t addressSpaceInUse()
{
    unsigned long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

} // namespace

int main(int argc, char** argv)
{
    using namespace tarvo::native_abi;
    if (argc != 2)
        return 2;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::printf("cannot load %s\n", dlerror());
        return 2;
    }
    const auto storePost = reinterpret_cast<StorePostFn>(dlsym(library, kStorePostSymbol));
    const auto initRuntime = reinterpret_cast<InitRuntimeFn>(dlsym(library, kInitRuntimeSymbol));
    const auto bufferNew = reinterpret_cast<BufferNewFn>(dlsym(library, kBufferNewSymbol));
    const auto dispatch = reinterpret_cast<DispatchFn>(dlsym(library, kDispatchSymbol));
    if (!storePost || !initRuntime || !bufferNew || !dispatch)
        return 2;
    storePost(&post);
    if (initRuntime(kRuntimeApiVersion) != 0)
        return 2;

    constexpr int32_t size = 256 << 20;
    uint8_t* buffer = bufferNew(size);
    if (!buffer)
        return 2;
    const rlimit limit{addressSpaceInUse() + (64u << 20), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        return 2;
    try {
        dispatch(static_cast<int32_t>(Operation::downloadGetProgress), 1, buffer, size, size);
    } catch (const std::exception& e) {
        std::printf("escaped %s\n", e.what());
        return 0;
    } catch (...) {
        std::printf("escaped\n");
        return 0;
    }
    for (int i = 0; i < 3000 && replyAction.load() < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::printf("reply %d\n", replyAction.load());
    return 0;
}
