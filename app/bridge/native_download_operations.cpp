/*
 * Builds the requests for direct downloads, the download daemon and yt-dlp, and sends them through
 * the handler held by NativeLib. Each operation ends in call(), which pairs an operation code with
 * a lambda that writes the arguments and, where a result is expected, one that decodes the reply.
 * Arguments go out without names or tags, so the order of the writes is the contract with the
 * native side and can't be changed on this side alone. The lambdas capture by copy, so they don't
 * depend on the caller's references once the operation has returned its task.
 */
#include "bridge/native_download_operations.h"

namespace tarvo {

using native_abi::Operation;

namespace native_requests {

namespace {
// Absent is a single 0 byte; present is a 1 followed by the text. An empty string that is present
// therefore stays distinct from an absent one.
void optText(NativeWireWriter& out, const std::optional<QString>& value)
{
    out.option(value, [&](const QString& v) { out.text(v); });
}
// The leading optional argument of every daemon request; always sent absent.
void daemonReserved(NativeWireWriter& out)
{
    // A lone 0 byte is the complete encoding of an absent option, so the next argument follows
    // directly, whatever type the reserved one has.
    out.boolean(false);
}
} // namespace

// Three texts come first, then five options. An absent option takes one byte; a present one takes
// that byte plus its value, so a resume offset of 1024 takes 1 + 8 bytes and a segment count of 4
// takes 1 + 4.
void downloadStart(NativeWireWriter& out, const DirectStart& start)
{
    out.text(start.id);
    out.text(start.url);
    out.text(start.outputPath);
    out.option(start.resumeOffset, [&](uint64_t v) { out.u64(v); });
    out.option(start.maxSpeedBytes, [&](uint64_t v) { out.u64(v); });
    out.option(start.segments, [&](uint32_t v) { out.u32(v); });
    optText(out, start.userAgent);
    optText(out, start.proxyUrl);
}

// The request starts with exactly the bytes of a plain start and adds four optional texts behind
// them. A field added to downloadStart would therefore shift this request as well.
void downloadStartWithHeaders(NativeWireWriter& out, const DirectStart& start, const BrowserContext& context)
{
    downloadStart(out, start);
    optText(out, context.headersJson);
    optText(out, context.cookieHeader);
    optText(out, context.requestMethod);
    optText(out, context.requestBodyBase64);
}

// The optional intent id sits between two required texts, so its presence byte must be written
// even when there is no intent; without it the url would be read in its place.
void downloadDaemonCreateJob(NativeWireWriter& out, const QString& commandId,
                             const std::optional<QString>& browserIntentId, const QString& url,
                             const QString& outputPath)
{
    daemonReserved(out);
    out.text(commandId);
    optText(out, browserIntentId);
    out.text(url);
    out.text(outputPath);
}

// One layout for the commands on an existing job: the reserved option, the command id, the job id
// and the revision the caller expects.
void downloadDaemonCommand(NativeWireWriter& out, const QString& commandId, const QString& jobId,
                           int64_t expectedRevision, std::optional<uint32_t> priority)
{
    daemonReserved(out);
    out.text(commandId);
    out.text(jobId);
    out.i64(expectedRevision);
    // No presence byte here, unlike out.option: the priority is either four trailing bytes or
    // nothing at all. The receiver has to know from the operation which form to expect, so a
    // command must not send it in some calls and omit it in others.
    if (priority)
        out.u32(*priority);
}

// Has a fixed size of 13 bytes: 1 for the reserved option, 8 for the sequence and 4 for the wait.
void downloadDaemonWatchSnapshot(NativeWireWriter& out, int64_t afterSequence, uint32_t waitMs)
{
    daemonReserved(out);
    out.i64(afterSequence);
    out.u32(waitMs);
}

} // namespace native_requests

namespace {

using native_requests::optText;

// Looks the handler up at once (StateError before init), then returns the call's task.
template <class T>
QCoro::Task<T> call(Operation operation, std::function<void(NativeWireWriter&)> encode,
                    std::function<T(NativeWireReader&)> decode,
                    std::optional<std::chrono::milliseconds> timeLimit = std::nullopt)
{
    // This function is not a coroutine, so an exception from the lookup leaves through the
    // operation itself and is not stored in a task. Adding co_await or co_return here would move
    // that error to the await.
    const auto handler = NativeLib::instance().callHandler();
    return handler->execute(NativeCall<T>{operation, std::move(encode), std::move(decode)}, timeLimit);
}

// For operations that send one id and expect no value back. The empty braces become an empty
// decoder, as there is nothing to read from the reply.
QCoro::Task<> idOnly(Operation operation, const QString& id)
{
    return call<void>(operation, [id](NativeWireWriter& out) { out.text(id); }, {});
}

// Common path of the six commands on daemon jobs. They differ in the operation code, and only the
// priority command fills the last argument; the others leave it at std::nullopt, which writes no
// byte.
QCoro::Task<DownloadDaemonCommandDto> daemonCommand(Operation operation, const QString& commandId,
                                                    const QString& jobId, int64_t expectedRevision,
                                                    std::optional<uint32_t> priority = std::nullopt)
{
    return call<DownloadDaemonCommandDto>(
        operation,
        [=](NativeWireWriter& out) {
            native_requests::downloadDaemonCommand(out, commandId, jobId, expectedRevision, priority);
        },
        [](NativeWireReader& in) { return DownloadDaemonCommandDto::decode(in); });
}

// The arguments shared by the listing operations after the path and the address.
struct SourceOptions {
    // The four members share one type and are filled by position from braces in the operations
    // below. Reordering them still compiles, but puts a value into the wrong slot, for example a
    // proxy address where the deno path belongs.
    std::optional<QString> cookiesFile;
    std::optional<QString> cookiesFromBrowser;
    std::optional<QString> proxyUrl;
    std::optional<QString> denoPath;

    // Writes the common tail of a request, so callers must write their own arguments first. All
    // four options are written even when absent, which then makes the tail four 0 bytes.
    void encode(NativeWireWriter& out) const
    {
        optText(out, cookiesFile);
        optText(out, cookiesFromBrowser);
        optText(out, proxyUrl);
        optText(out, denoPath);
    }
};

// Reads a count, then calls T::decode that many times, each call continuing where the last one
// stopped. A count of 0 gives an empty list; an impossible count is refused by in.list before any
// space is reserved. T needs a static decode that takes the reader.
template <class T>
QList<T> decodeList(NativeWireReader& in)
{
    return in.list([&] { return T::decode(in); });
}

// A playlist or channel listing: its own details and the entries of the window.
template <class Details>
QCoro::Task<std::pair<Details, QList<PlaylistVideoDto>>> listing(Operation operation, const QString& ytdlpPath,
                                                                 const QString& url, uint32_t startIndex,
                                                                 uint32_t endIndex, const SourceOptions& options)
{
    // The reply type is a pair built from Details, so the caller names Details and the operation
    // separately. Nothing in the reply identifies its type: a mismatched pair would compile and
    // misread the bytes.
    return call<std::pair<Details, QList<PlaylistVideoDto>>>(
        operation,
        [=](NativeWireWriter& out) {
            out.text(ytdlpPath);
            out.text(url);
            out.u32(startIndex);
            out.u32(endIndex);
            options.encode(out);
        },
        [](NativeWireReader& in) {
            // The details come first in the reply and have to be read in a statement of their own.
            // C++ leaves the evaluation order of function arguments open, so decoding both parts
            // inside make_pair could read the list from the bytes of the details.
            Details details = Details::decode(in);
            return std::make_pair(std::move(details), decodeList<PlaylistVideoDto>(in));
        });
}
} // namespace

QCoro::Task<> downloadManagerInit(uint32_t maxConcurrent)
{
    // The one operation here that passes a time limit; the others leave it at std::nullopt.
    return call<void>(Operation::downloadManagerInit, [maxConcurrent](NativeWireWriter& out) { out.u32(maxConcurrent); },
                      {}, kNativeStartupCallTimeLimit);
}

QCoro::Task<> downloadStart(const QString& id, const QString& url, const QString& outputPath,
                            std::optional<uint64_t> resumeOffset, std::optional<uint64_t> maxSpeedBytes,
                            std::optional<uint32_t> segments, const std::optional<QString>& userAgent,
                            const std::optional<QString>& proxyUrl)
{
    // Gathers the arguments into one value that the lambda can copy whole. The braces fill it by
    // position, and userAgent and proxyUrl have the same type, so swapping those two would go
    // unnoticed by the compiler.
    const native_requests::DirectStart start{id, url, outputPath, resumeOffset, maxSpeedBytes, segments, userAgent,
                                             proxyUrl};
    return call<void>(Operation::downloadStart,
                      [start](NativeWireWriter& out) { native_requests::downloadStart(out, start); }, {});
}

// Uses its own operation code even when all four browser values are absent. The request is then
// the plain one plus four 0 bytes, so the two operations can't stand in for each other.
QCoro::Task<> downloadStartWithHeaders(const QString& id, const QString& url, const QString& outputPath,
                                       std::optional<uint64_t> resumeOffset, std::optional<uint64_t> maxSpeedBytes,
                                       std::optional<uint32_t> segments, const std::optional<QString>& userAgent,
                                       const std::optional<QString>& proxyUrl,
                                       const std::optional<QString>& headersJson,
                                       const std::optional<QString>& cookieHeader,
                                       const std::optional<QString>& requestMethod,
                                       const std::optional<QString>& requestBodyBase64)
{
    const native_requests::DirectStart start{id, url, outputPath, resumeOffset, maxSpeedBytes, segments, userAgent,
                                             proxyUrl};
    const native_requests::BrowserContext context{headersJson, cookieHeader, requestMethod, requestBodyBase64};
    return call<void>(
        Operation::downloadStartWithHeaders,
        [start, context](NativeWireWriter& out) { native_requests::downloadStartWithHeaders(out, start, context); },
        {});
}

// This and the next three operations yield no value, so a failure can only show as an exception,
// from the call or from the await.
QCoro::Task<> downloadPause(const QString& id)
{
    return idOnly(Operation::downloadPause, id);
}

QCoro::Task<> downloadResume(const QString& id)
{
    return idOnly(Operation::downloadResume, id);
}

QCoro::Task<> downloadCancel(const QString& id)
{
    return idOnly(Operation::downloadCancel, id);
}

QCoro::Task<> downloadCleanup(const QString& id)
{
    return idOnly(Operation::downloadCleanup, id);
}

// Sends the same request as the id-only calls but needs a decoder, so it can't use idOnly, whose
// reply type is void.
QCoro::Task<DownloadProgressDto> downloadGetProgress(const QString& id)
{
    return call<DownloadProgressDto>(Operation::downloadGetProgress, [id](NativeWireWriter& out) { out.text(id); },
                                     [](NativeWireReader& in) { return DownloadProgressDto::decode(in); });
}

QCoro::Task<DownloadDaemonCreateJobDto> downloadDaemonCreateJob(const QString& commandId,
                                                                const std::optional<QString>& browserIntentId,
                                                                const QString& url, const QString& outputPath)
{
    // The encoder has the same name as this operation, so the lambda needs the namespace qualifier
    // to reach it.
    return call<DownloadDaemonCreateJobDto>(
        Operation::downloadDaemonCreateJob,
        [=](NativeWireWriter& out) {
            native_requests::downloadDaemonCreateJob(out, commandId, browserIntentId, url, outputPath);
        },
        [](NativeWireReader& in) { return DownloadDaemonCreateJobDto::decode(in); });
}

// This command and the four after it share one request layout and one reply type; the operation
// code alone tells them apart. The expected revision is passed on as given and is not compared
// with anything here.
QCoro::Task<DownloadDaemonCommandDto> downloadDaemonPauseJob(const QString& commandId, const QString& jobId,
                                                             int64_t expectedRevision)
{
    return daemonCommand(Operation::downloadDaemonPauseJob, commandId, jobId, expectedRevision);
}

QCoro::Task<DownloadDaemonCommandDto> downloadDaemonResumeJob(const QString& commandId, const QString& jobId,
                                                              int64_t expectedRevision)
{
    return daemonCommand(Operation::downloadDaemonResumeJob, commandId, jobId, expectedRevision);
}

QCoro::Task<DownloadDaemonCommandDto> downloadDaemonCancelJob(const QString& commandId, const QString& jobId,
                                                              int64_t expectedRevision)
{
    return daemonCommand(Operation::downloadDaemonCancelJob, commandId, jobId, expectedRevision);
}

QCoro::Task<DownloadDaemonCommandDto> downloadDaemonRetryJob(const QString& commandId, const QString& jobId,
                                                             int64_t expectedRevision)
{
    return daemonCommand(Operation::downloadDaemonRetryJob, commandId, jobId, expectedRevision);
}

QCoro::Task<DownloadDaemonCommandDto> downloadDaemonRemoveJob(const QString& commandId, const QString& jobId,
                                                              int64_t expectedRevision)
{
    return daemonCommand(Operation::downloadDaemonRemoveJob, commandId, jobId, expectedRevision);
}

QCoro::Task<DownloadDaemonCommandDto> downloadDaemonSetPriority(const QString& commandId, const QString& jobId,
                                                                int64_t expectedRevision, uint32_t priority)
{
    // The plain number becomes a filled optional, so priority 0 is sent as four 0 bytes and is not
    // taken for a missing one.
    return daemonCommand(Operation::downloadDaemonSetPriority, commandId, jobId, expectedRevision, priority);
}

QCoro::Task<DownloadDaemonSnapshotDto> downloadDaemonWatchSnapshot(int64_t afterSequence, uint32_t waitMs)
{
    // waitMs is an argument for the native side, not a limit on this call. The task is started
    // without a time limit, however short the wait is.
    return call<DownloadDaemonSnapshotDto>(
        Operation::downloadDaemonWatchSnapshot,
        [=](NativeWireWriter& out) { native_requests::downloadDaemonWatchSnapshot(out, afterSequence, waitMs); },
        [](NativeWireReader& in) { return DownloadDaemonSnapshotDto::decode(in); });
}

QCoro::Task<YtDlpVideoInfoDto> ytdlpExtractInfo(const QString& ytdlpPath, const QString& url,
                                                const std::optional<QString>& cookiesFile,
                                                const std::optional<QString>& cookiesFromBrowser,
                                                const std::optional<QString>& proxyUrl,
                                                const std::optional<QString>& extractorClient,
                                                std::optional<uint64_t> timeoutSecs,
                                                const std::optional<QString>& denoPath)
{
    // Can't use SourceOptions: the extractor client and the timeout lie between the proxy and the
    // deno path in this request, while SourceOptions writes those two next to each other.
    return call<YtDlpVideoInfoDto>(
        Operation::ytdlpExtractInfo,
        [=](NativeWireWriter& out) {
            out.text(ytdlpPath);
            out.text(url);
            optText(out, cookiesFile);
            optText(out, cookiesFromBrowser);
            optText(out, proxyUrl);
            optText(out, extractorClient);
            // Travels as data for the native side; it does not set the time limit of the bridge
            // call.
            out.option(timeoutSecs, [&](uint64_t v) { out.u64(v); });
            optText(out, denoPath);
        },
        [](NativeWireReader& in) { return YtDlpVideoInfoDto::decode(in); });
}

QCoro::Task<std::optional<YtDlpProgressDto>> ytdlpParseProgress(const QString& line)
{
    // The reply is itself an option. A leading 0 gives std::nullopt and nothing more is read;
    // otherwise a progress record follows. An empty result is thus a normal answer, not an error.
    return call<std::optional<YtDlpProgressDto>>(
        Operation::ytdlpParseProgress, [line](NativeWireWriter& out) { out.text(line); },
        [](NativeWireReader& in) { return in.option([&] { return YtDlpProgressDto::decode(in); }); });
}

QCoro::Task<bool> nativeYoutubeCommandAttempt(const QString& attemptId, const QString& command)
{
    // The reply is one byte, and any value other than 0 counts as true.
    return call<bool>(
        Operation::nativeYoutubeCommandAttempt,
        [=](NativeWireWriter& out) {
            out.text(attemptId);
            out.text(command);
        },
        [](NativeWireReader& in) { return in.boolean(); });
}

QCoro::Task<std::pair<PlaylistInfoDto, QList<PlaylistVideoDto>>> ytdlpGetPlaylistInfo(
    const QString& ytdlpPath, const QString& url, uint32_t startIndex, uint32_t endIndex,
    const std::optional<QString>& cookiesFile, const std::optional<QString>& cookiesFromBrowser,
    const std::optional<QString>& proxyUrl, const std::optional<QString>& denoPath)
{
    // Only the details type is spelled out; the entry type is the same for playlists and channels
    // and is fixed by listing. The braces must keep the member order of SourceOptions.
    return listing<PlaylistInfoDto>(Operation::ytdlpGetPlaylistInfo, ytdlpPath, url, startIndex, endIndex,
                                    {cookiesFile, cookiesFromBrowser, proxyUrl, denoPath});
}

QCoro::Task<std::pair<ChannelInfoDto, QList<PlaylistVideoDto>>> ytdlpGetChannelInfo(
    const QString& ytdlpPath, const QString& url, uint32_t startIndex, uint32_t endIndex,
    const std::optional<QString>& cookiesFile, const std::optional<QString>& cookiesFromBrowser,
    const std::optional<QString>& proxyUrl, const std::optional<QString>& denoPath)
{
    return listing<ChannelInfoDto>(Operation::ytdlpGetChannelInfo, ytdlpPath, url, startIndex, endIndex,
                                   {cookiesFile, cookiesFromBrowser, proxyUrl, denoPath});
}

// Reads the same details type as ytdlpGetChannelInfo, but sends no index window and expects no
// entries after the details.
QCoro::Task<ChannelInfoDto> ytdlpGetChannelMetadata(const QString& ytdlpPath, const QString& url,
                                                    const std::optional<QString>& cookiesFile,
                                                    const std::optional<QString>& cookiesFromBrowser,
                                                    const std::optional<QString>& proxyUrl,
                                                    const std::optional<QString>& denoPath)
{
    // A local that is gone once this function returns; the lambda's [=] takes the copy that the
    // encoder uses.
    const SourceOptions options{cookiesFile, cookiesFromBrowser, proxyUrl, denoPath};
    return call<ChannelInfoDto>(
        Operation::ytdlpGetChannelMetadata,
        [=](NativeWireWriter& out) {
            out.text(ytdlpPath);
            out.text(url);
            options.encode(out);
        },
        [](NativeWireReader& in) { return ChannelInfoDto::decode(in); });
}

// The reply is a bare list with nothing in front of it, so decodeList serves directly as the
// decoder.
QCoro::Task<QList<YouTubeSearchResultDto>> ytdlpSearchYoutube(const QString& ytdlpPath, const QString& query,
                                                              uint32_t maxResults,
                                                              const std::optional<QString>& cookiesFile,
                                                              const std::optional<QString>& cookiesFromBrowser,
                                                              const std::optional<QString>& proxyUrl,
                                                              const std::optional<QString>& denoPath)
{
    const SourceOptions options{cookiesFile, cookiesFromBrowser, proxyUrl, denoPath};
    return call<QList<YouTubeSearchResultDto>>(
        Operation::ytdlpSearchYoutube,
        [=](NativeWireWriter& out) {
            out.text(ytdlpPath);
            out.text(query);
            out.u32(maxResults);
            options.encode(out);
        },
        decodeList<YouTubeSearchResultDto>);
}

// Sends an address and an index window where ytdlpSearchYoutube sends a query and one maximum. The
// result type is the same, so callers can treat both lists alike.
QCoro::Task<QList<YouTubeSearchResultDto>> ytdlpSearchYoutubePage(const QString& ytdlpPath, const QString& sourceUrl,
                                                                  uint32_t startIndex, uint32_t endIndex,
                                                                  const std::optional<QString>& cookiesFile,
                                                                  const std::optional<QString>& cookiesFromBrowser,
                                                                  const std::optional<QString>& proxyUrl,
                                                                  const std::optional<QString>& denoPath)
{
    const SourceOptions options{cookiesFile, cookiesFromBrowser, proxyUrl, denoPath};
    return call<QList<YouTubeSearchResultDto>>(
        Operation::ytdlpSearchYoutubePage,
        [=](NativeWireWriter& out) {
            out.text(ytdlpPath);
            out.text(sourceUrl);
            out.u32(startIndex);
            out.u32(endIndex);
            options.encode(out);
        },
        decodeList<YouTubeSearchResultDto>);
}

} // namespace tarvo
