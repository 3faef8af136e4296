/*
 * Offers the calls that the application awaits to drive native downloads and yt-dlp, together with
 * the encoders that produce their request bytes. An operation copies its arguments, returns a task
 * and delivers the reply as a decoded value, or as no value for the calls that only give an order.
 * Direct downloads are addressed by an id alone; commands on existing daemon jobs also carry a
 * command id and an expected revision. The functions keep no state of their own.
 */
#pragma once
// The direct-download, download daemon, yt-dlp and YouTube operations as free functions over
// NativeLib::instance(). Each throws StateError at once, before any task exists, when the bridge
// has not been initialised. Arguments are in encoding order.

#include "bridge/download_dto.h"
#include "bridge/native_lib.h"
#include "bridge/ytdlp_dto.h"

#include <QCoroTask>

#include <optional>
#include <utility>

namespace tarvo {

// How the log lines of listings name the road they took: yt-dlp run by our own native library on
// this system.
#ifdef Q_OS_WIN
inline constexpr QLatin1StringView kNativeListingRoad{"native-windows"};
#else
// Chosen at compile time for every target other than Windows, not for Linux alone.
inline constexpr QLatin1StringView kNativeListingRoad{"native-linux"};
#endif

// Direct downloads.
// Fails with TimeoutException when the native side does not answer within
// kNativeStartupCallTimeLimit; the start-up awaits it.
QCoro::Task<> downloadManagerInit(uint32_t maxConcurrent);
// An absent option and a zero are different requests: resumeOffset as std::nullopt is sent as one
// 0 byte, while 0 is sent as a 1 and eight 0 bytes. Pass std::nullopt to leave a value
// unspecified.
QCoro::Task<> downloadStart(const QString& id, const QString& url, const QString& outputPath,
                            std::optional<uint64_t> resumeOffset, std::optional<uint64_t> maxSpeedBytes,
                            std::optional<uint32_t> segments, const std::optional<QString>& userAgent,
                            const std::optional<QString>& proxyUrl);
// The last four strings are sent as given. The JSON is not parsed and the Base64 is neither
// produced nor checked here, so the caller must supply them in their final form.
QCoro::Task<> downloadStartWithHeaders(const QString& id, const QString& url, const QString& outputPath,
                                       std::optional<uint64_t> resumeOffset, std::optional<uint64_t> maxSpeedBytes,
                                       std::optional<uint32_t> segments, const std::optional<QString>& userAgent,
                                       const std::optional<QString>& proxyUrl,
                                       const std::optional<QString>& headersJson,
                                       const std::optional<QString>& cookieHeader,
                                       const std::optional<QString>& requestMethod,
                                       const std::optional<QString>& requestBodyBase64);
QCoro::Task<> downloadPause(const QString& id);
QCoro::Task<> downloadResume(const QString& id);
QCoro::Task<> downloadCancel(const QString& id);
QCoro::Task<> downloadCleanup(const QString& id);
// One request gives one reading. Nothing is pushed to the caller, so following a download means
// asking again.
QCoro::Task<DownloadProgressDto> downloadGetProgress(const QString& id);

// The download daemon.
QCoro::Task<DownloadDaemonCreateJobDto> downloadDaemonCreateJob(const QString& commandId,
                                                                const std::optional<QString>& browserIntentId,
                                                                const QString& url, const QString& outputPath);
// The caller supplies commandId and expectedRevision for this and the other job commands; this
// layer neither creates an id nor notices a repeated one.
QCoro::Task<DownloadDaemonCommandDto> downloadDaemonPauseJob(const QString& commandId, const QString& jobId,
                                                             int64_t expectedRevision);
QCoro::Task<DownloadDaemonCommandDto> downloadDaemonResumeJob(const QString& commandId, const QString& jobId,
                                                              int64_t expectedRevision);
QCoro::Task<DownloadDaemonCommandDto> downloadDaemonCancelJob(const QString& commandId, const QString& jobId,
                                                              int64_t expectedRevision);
QCoro::Task<DownloadDaemonCommandDto> downloadDaemonRetryJob(const QString& commandId, const QString& jobId,
                                                             int64_t expectedRevision);
QCoro::Task<DownloadDaemonCommandDto> downloadDaemonRemoveJob(const QString& commandId, const QString& jobId,
                                                              int64_t expectedRevision);
// The priority is required here, although the shared encoder treats it as optional.
QCoro::Task<DownloadDaemonCommandDto> downloadDaemonSetPriority(const QString& commandId, const QString& jobId,
                                                                int64_t expectedRevision, uint32_t priority);
// Each call delivers a single snapshot; to keep watching, call again with the sequence to continue
// after.
QCoro::Task<DownloadDaemonSnapshotDto> downloadDaemonWatchSnapshot(int64_t afterSequence, uint32_t waitMs);

// yt-dlp and YouTube.
QCoro::Task<YtDlpVideoInfoDto> ytdlpExtractInfo(const QString& ytdlpPath, const QString& url,
                                                const std::optional<QString>& cookiesFile,
                                                const std::optional<QString>& cookiesFromBrowser,
                                                const std::optional<QString>& proxyUrl,
                                                const std::optional<QString>& extractorClient,
                                                std::optional<uint64_t> timeoutSecs,
                                                const std::optional<QString>& denoPath);
// Yields std::nullopt when the native side reports no progress for the line, so test the result
// before using it.
QCoro::Task<std::optional<YtDlpProgressDto>> ytdlpParseProgress(const QString& line);
// false is an answer from the native side; a failed call shows as an exception instead.
QCoro::Task<bool> nativeYoutubeCommandAttempt(const QString& attemptId, const QString& command);
// The pair holds the playlist's details first and the entries second. Both indices go out
// unchanged, with no check of their order or range on this side.
QCoro::Task<std::pair<PlaylistInfoDto, QList<PlaylistVideoDto>>> ytdlpGetPlaylistInfo(
    const QString& ytdlpPath, const QString& url, uint32_t startIndex, uint32_t endIndex,
    const std::optional<QString>& cookiesFile, const std::optional<QString>& cookiesFromBrowser,
    const std::optional<QString>& proxyUrl, const std::optional<QString>& denoPath);
QCoro::Task<std::pair<ChannelInfoDto, QList<PlaylistVideoDto>>> ytdlpGetChannelInfo(
    const QString& ytdlpPath, const QString& url, uint32_t startIndex, uint32_t endIndex,
    const std::optional<QString>& cookiesFile, const std::optional<QString>& cookiesFromBrowser,
    const std::optional<QString>& proxyUrl, const std::optional<QString>& denoPath);
// For the channel's details alone, when the entries are not needed.
QCoro::Task<ChannelInfoDto> ytdlpGetChannelMetadata(const QString& ytdlpPath, const QString& url,
                                                    const std::optional<QString>& cookiesFile,
                                                    const std::optional<QString>& cookiesFromBrowser,
                                                    const std::optional<QString>& proxyUrl,
                                                    const std::optional<QString>& denoPath);
// maxResults is passed on as a request; the returned list is not cut to that length here.
QCoro::Task<QList<YouTubeSearchResultDto>> ytdlpSearchYoutube(const QString& ytdlpPath, const QString& query,
                                                              uint32_t maxResults,
                                                              const std::optional<QString>& cookiesFile,
                                                              const std::optional<QString>& cookiesFromBrowser,
                                                              const std::optional<QString>& proxyUrl,
                                                              const std::optional<QString>& denoPath);
QCoro::Task<QList<YouTubeSearchResultDto>> ytdlpSearchYoutubePage(const QString& ytdlpPath, const QString& sourceUrl,
                                                                  uint32_t startIndex, uint32_t endIndex,
                                                                  const std::optional<QString>& cookiesFile,
                                                                  const std::optional<QString>& cookiesFromBrowser,
                                                                  const std::optional<QString>& proxyUrl,
                                                                  const std::optional<QString>& denoPath);

// Request encoders, shared by the operations and the codec tests.
namespace native_requests {
// Holds its own copies, so it can be captured by an encoder that runs after the operation has
// returned. The operations fill it by position, so the member order must match their brace lists
// as well as the order in which downloadStart writes it.
struct DirectStart {
    QString id;
    QString url;
    QString outputPath;
    // 64 bits wide, so offsets past 4 GiB (4294967296 bytes) fit.
    std::optional<uint64_t> resumeOffset;
    std::optional<uint64_t> maxSpeedBytes;
    std::optional<uint32_t> segments;
    std::optional<QString> userAgent;
    std::optional<QString> proxyUrl;
};
// The extra part of a start with headers, written directly behind a DirectStart. All four members
// have one type and are filled by position, so their order matters in the same way.
struct BrowserContext {
    std::optional<QString> headersJson;
    std::optional<QString> cookieHeader;
    std::optional<QString> requestMethod;
    std::optional<QString> requestBodyBase64;
};
// The encoders append to the writer and never reset it. downloadStartWithHeaders builds on this by
// calling downloadStart first, so a request must begin with a fresh writer.
void downloadStart(NativeWireWriter& out, const DirectStart& start);
void downloadStartWithHeaders(NativeWireWriter& out, const DirectStart& start, const BrowserContext& context);
void downloadDaemonCreateJob(NativeWireWriter& out, const QString& commandId,
                             const std::optional<QString>& browserIntentId, const QString& url,
                             const QString& outputPath);
// With the default priority the request ends after the revision, without a byte to mark the
// missing value.
void downloadDaemonCommand(NativeWireWriter& out, const QString& commandId, const QString& jobId,
                           int64_t expectedRevision, std::optional<uint32_t> priority = std::nullopt);
void downloadDaemonWatchSnapshot(NativeWireWriter& out, int64_t afterSequence, uint32_t waitMs);
} // namespace native_requests

} // namespace tarvo
