#pragma once
// The one definition of the boundary between the application and the native library: entry point
// names and signatures, operation ids, reply actions and the interface hash derived from them.
// Both sides include this header; a library file built from another revision of it is refused at
// start by the hash check.

#include <array>
#include <cstdint>
#include <string_view>

namespace tarvo::native_abi {

// Posts one reply message to the application's reply port; answers whether it was posted. The
// native side keeps ownership of the bytes, the application copies them before returning.
using PostReplyFn = bool (*)(int64_t port, const uint8_t* bytes, int64_t length);
using ShutdownFn = void (*)();

using DispatchFn = void (*)(int32_t operationId, int64_t replyPort, uint8_t* buffer, int32_t capacity,
                            int32_t length);
using BufferNewFn = uint8_t* (*)(int32_t capacity);
using BufferGrowFn = uint8_t* (*)(uint8_t* buffer, int32_t newCapacity);
using BufferFreeFn = void (*)(uint8_t* buffer);
using InterfaceHashFn = int32_t (*)();
using StorePostFn = void (*)(PostReplyFn post);
using InitRuntimeFn = int32_t (*)(int64_t runtimeApiVersion);
using ShutdownCallbackFn = ShutdownFn (*)();

inline constexpr const char* kDispatchSymbol = "tarvo_native_dispatch";
inline constexpr const char* kBufferNewSymbol = "tarvo_native_buffer_new";
inline constexpr const char* kBufferGrowSymbol = "tarvo_native_buffer_grow";
inline constexpr const char* kBufferFreeSymbol = "tarvo_native_buffer_free";
inline constexpr const char* kInterfaceHashSymbol = "tarvo_native_interface_hash";
inline constexpr const char* kStorePostSymbol = "tarvo_native_store_post_function";
inline constexpr const char* kInitRuntimeSymbol = "tarvo_native_init_runtime";
inline constexpr const char* kShutdownCallbackSymbol = "tarvo_native_shutdown_callback";

// The runtime interface version the application offers to tarvo_native_init_runtime; the call
// answers 0 when the library can work with it.
inline constexpr int64_t kRuntimeApiVersion = 1;

// Reply actions: the first byte of every reply.
enum class ReplyAction : uint8_t { success = 0, error = 1, streamClosed = 2, panic = 3 };

// Operation ids follow the alphabetical order of the operation names.
enum class Operation : int32_t {
    containedProcessCancel = 1,
    containedProcessCleanup = 2,
    containedProcessPause = 3,
    containedProcessPoll = 4,
    containedProcessResume = 5,
    containedProcessStart = 6,
    downloadCancel = 7,
    downloadCleanup = 8,
    downloadDaemonCancelJob = 9,
    downloadDaemonCreateJob = 10,
    downloadDaemonPauseJob = 12,
    downloadDaemonRemoveJob = 13,
    downloadDaemonResumeJob = 14,
    downloadDaemonRetryJob = 15,
    downloadDaemonSetPriority = 16,
    downloadDaemonWatchSnapshot = 17,
    downloadGetProgress = 19,
    downloadManagerInit = 20,
    downloadPause = 21,
    downloadResume = 22,
    downloadStart = 23,
    downloadStartWithHeaders = 24,
    initTelemetry = 27,
    nativeYoutubeCommandAttempt = 35,
    ytdlpExtractInfo = 41,
    ytdlpGetChannelInfo = 42,
    ytdlpGetChannelMetadata = 43,
    ytdlpGetPlaylistInfo = 44,
    ytdlpParseProgress = 47,
    ytdlpSearchYoutube = 48,
    ytdlpSearchYoutubePage = 49,
};

struct OperationInfo {
    Operation id;
    std::string_view name;
    bool hasErrorPayload;
};

inline constexpr std::array<OperationInfo, 31> kOperations{{
    {Operation::containedProcessCancel, "containedProcessCancel", true},
    {Operation::containedProcessCleanup, "containedProcessCleanup", false},
    {Operation::containedProcessPause, "containedProcessPause", true},
    {Operation::containedProcessPoll, "containedProcessPoll", true},
    {Operation::containedProcessResume, "containedProcessResume", true},
    {Operation::containedProcessStart, "containedProcessStart", true},
    {Operation::downloadCancel, "downloadCancel", true},
    {Operation::downloadCleanup, "downloadCleanup", true},
    {Operation::downloadDaemonCancelJob, "downloadDaemonCancelJob", true},
    {Operation::downloadDaemonCreateJob, "downloadDaemonCreateJob", true},
    {Operation::downloadDaemonPauseJob, "downloadDaemonPauseJob", true},
    {Operation::downloadDaemonRemoveJob, "downloadDaemonRemoveJob", true},
    {Operation::downloadDaemonResumeJob, "downloadDaemonResumeJob", true},
    {Operation::downloadDaemonRetryJob, "downloadDaemonRetryJob", true},
    {Operation::downloadDaemonSetPriority, "downloadDaemonSetPriority", true},
    {Operation::downloadDaemonWatchSnapshot, "downloadDaemonWatchSnapshot", true},
    {Operation::downloadGetProgress, "downloadGetProgress", true},
    {Operation::downloadManagerInit, "downloadManagerInit", true},
    {Operation::downloadPause, "downloadPause", true},
    {Operation::downloadResume, "downloadResume", true},
    {Operation::downloadStart, "downloadStart", true},
    {Operation::downloadStartWithHeaders, "downloadStartWithHeaders", true},
    {Operation::initTelemetry, "initTelemetry", false},
    {Operation::nativeYoutubeCommandAttempt, "nativeYoutubeCommandAttempt", true},
    {Operation::ytdlpExtractInfo, "ytdlpExtractInfo", true},
    {Operation::ytdlpGetChannelInfo, "ytdlpGetChannelInfo", true},
    {Operation::ytdlpGetChannelMetadata, "ytdlpGetChannelMetadata", true},
    {Operation::ytdlpGetPlaylistInfo, "ytdlpGetPlaylistInfo", true},
    {Operation::ytdlpParseProgress, "ytdlpParseProgress", false},
    {Operation::ytdlpSearchYoutube, "ytdlpSearchYoutube", true},
    {Operation::ytdlpSearchYoutubePage, "ytdlpSearchYoutubePage", true},
}};

constexpr const OperationInfo* findOperation(int32_t id)
{
    for (const auto& op : kOperations)
        if (static_cast<int32_t>(op.id) == id)
            return &op;
    return nullptr;
}

namespace detail {
constexpr uint32_t fnv1a(uint32_t hash, std::string_view text)
{
    for (char c : text) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    return hash;
}
constexpr uint32_t fnv1a(uint32_t hash, uint32_t number)
{
    for (int i = 0; i < 4; ++i) {
        hash ^= (number >> (8 * i)) & 0xffu;
        hash *= 16777619u;
    }
    return hash;
}
} // namespace detail

// Changes whenever an operation, an entry point or the wire layout version changes. The codec's
// wire layout is named by kWireLayout; bump it when a record or argument order changes.
inline constexpr std::string_view kWireLayout = "tarvo-native-wire-1";

constexpr int32_t computeInterfaceHash()
{
    uint32_t h = 2166136261u;
    h = detail::fnv1a(h, kWireLayout);
    for (const char* symbol : {kDispatchSymbol, kBufferNewSymbol, kBufferGrowSymbol, kBufferFreeSymbol,
                               kInterfaceHashSymbol, kStorePostSymbol, kInitRuntimeSymbol,
                               kShutdownCallbackSymbol})
        h = detail::fnv1a(h, std::string_view(symbol));
    h = detail::fnv1a(h, static_cast<uint32_t>(kRuntimeApiVersion));
    for (const auto& op : kOperations) {
        h = detail::fnv1a(h, static_cast<uint32_t>(op.id));
        h = detail::fnv1a(h, op.name);
        h = detail::fnv1a(h, op.hasErrorPayload ? 1u : 0u);
    }
    return static_cast<int32_t>(h);
}

inline constexpr int32_t kInterfaceHash = computeInterfaceHash();

} // namespace tarvo::native_abi
