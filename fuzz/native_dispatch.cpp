// The native library's dispatch: any operation id with any request bytes answers one reply whose
// first byte is a known action, never a panic. Operations that would start a process, open a
// connection or wait are served by their own request readers and checks instead, so that the
// bytes reach the same code without anything being started; the others run for real on empty
// registries (every id they name is unknown).
#include "abi/native_interface.h"
#include "contained/contained_process_registry.h"
#include "daemon/download_daemon.h"
#include "direct/direct_download_manager.h"
#include "runtime/dispatcher.h"
#include "runtime/telemetry.h"
#include "runtime/worker_pool.h"
#include "ytdlp/ytdlp_operations.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace tarvo::native;
using tarvo::native_abi::Operation;
using tarvo::native_abi::ReplyAction;

namespace {

bool hasLineBreak(const std::string& text)
{
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// What yt-dlp would be started with: the target always last, after "--", and no argument that
// could end a line of its own.
void checkYtDlpRun(const YtDlpInvocation& run)
{
    checkYtDlpInvocation(run);
    const std::vector<std::string> arguments = ytDlpArguments(run, "/proxy.conf");
    if (arguments.size() < 2 || arguments[arguments.size() - 2] != "--" || arguments.back() != run.target)
        std::abort();
    for (size_t i = 0; i + 2 < arguments.size(); ++i)
        if (arguments[i] == "--" || hasLineBreak(arguments[i]))
            std::abort();
    if (run.source.proxyUrl && proxyHasCredentials(*run.source.proxyUrl))
        for (const auto& argument : arguments)
            if (argument == *run.source.proxyUrl)
                std::abort();
}

// A transfer that passes the checks carries nothing that could split the HTTP request.
void checkTransfer(const TransferRequest& request)
{
    validateTransferRequest(request);
    if (!isWebUrl(request.url) || request.outputPath.empty() || request.outputPath.front() != '/')
        std::abort();
    for (const auto& [name, value] : request.headers)
        if (name.empty() || hasLineBreak(name) || name.find(':') != std::string::npos || hasLineBreak(value))
            std::abort();
}

OperationTable servedOperations(ContainedProcessRegistry& processes, DirectDownloadManager& downloads, DownloadDaemon& daemon)
{
    OperationTable table;
    registerContainedProcessOperations(table, processes);
    registerDirectDownloadOperations(table, downloads);
    registerDownloadDaemonOperations(table, daemon);
    registerYtDlpOperations(table, processes);

    table.add(Operation::containedProcessStart, [](WireReader& in, WireWriter&) {
        const ContainedSpawnRequest request = readContainedSpawnRequest(in);
        checkSpawnRequest(request);
        // Every text reaches exec or chdir as a C string: a NUL inside would cut it silently.
        const auto whole = [](const std::string& text) { return text.find('\0') == std::string::npos; };
        if (!whole(request.executable) || !std::all_of(request.arguments.begin(), request.arguments.end(), whole) ||
            (request.workingDirectory && !whole(*request.workingDirectory)))
            std::abort();
    });
    for (bool withContext : {false, true}) {
        table.add(withContext ? Operation::downloadStartWithHeaders : Operation::downloadStart,
                  [withContext](WireReader& in, WireWriter&) {
                      std::string id;
                      checkTransfer(readDownloadStartRequest(in, id, withContext));
                  });
    }
    table.add(Operation::downloadDaemonCreateJob, [](WireReader& in, WireWriter&) {
        const DaemonCreateJobRequest request = readCreateJobRequest(in);
        TransferRequest transfer;
        transfer.url = request.url;
        transfer.outputPath = request.outputPath;
        checkTransfer(transfer);
    });
    // A watch answers at once here; a real one may wait up to 30 seconds for news.
    table.add(Operation::downloadDaemonWatchSnapshot, [&daemon](WireReader& in, WireWriter&) {
        in.option([&] { return in.text(); });
        const int64_t afterSequence = in.i64();
        in.u32();
        daemon.watch(afterSequence, 0);
    });
    table.add(Operation::ytdlpExtractInfo, [](WireReader& in, WireWriter&) { checkYtDlpRun(readExtractInfoRequest(in)); });
    for (Operation listing : {Operation::ytdlpGetPlaylistInfo, Operation::ytdlpGetChannelInfo}) {
        table.add(listing, [](WireReader& in, WireWriter&) {
            const YtDlpListingRequest request = readListingRequest(in);
            checkYtDlpRun(request.run);
        });
    }
    table.add(Operation::ytdlpGetChannelMetadata,
              [](WireReader& in, WireWriter&) { checkYtDlpRun(readChannelMetadataRequest(in)); });
    table.add(Operation::ytdlpSearchYoutube, [](WireReader& in, WireWriter&) {
        const YtDlpSearchRequest request = readSearchRequest(in);
        if (request.maxResults > 0)
            checkYtDlpRun(request.run);
    });
    table.add(Operation::ytdlpSearchYoutubePage,
              [](WireReader& in, WireWriter&) { checkYtDlpRun(readSearchPageRequest(in)); });
    return table;
}

Dispatcher& dispatcher()
{
    static ContainedProcessRegistry processes;
    static DirectDownloadManager downloads;
    static DownloadDaemon daemon;
    static Telemetry telemetry;
    static WorkerPool pool;
    static Dispatcher instance(servedOperations(processes, downloads, daemon), telemetry, pool);
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    int32_t operationId;
    std::memcpy(&operationId, data, 4);
    // Most inputs aim at a known operation (the low byte picks it); the rest probe unknown ids.
    if ((operationId & 0x7f00) != 0)
        operationId &= 0x3f;
    const std::vector<uint8_t> request(data + 4, data + size);
    const std::vector<uint8_t> reply = dispatcher().serve(operationId, request);
    if (reply.empty() || reply[0] > static_cast<uint8_t>(ReplyAction::panic))
        std::abort();
    // A request that does not decode is an error reply; a panic means a reader let a fault escape.
    if (reply[0] == static_cast<uint8_t>(ReplyAction::panic))
        std::abort();
    return 0;
}
