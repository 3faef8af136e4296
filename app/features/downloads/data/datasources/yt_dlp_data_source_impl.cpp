/*
 * Analyses media links and keeps the register of yt-dlp runs that pausing, resuming, cancelling
 * and live finalising work on. An analysis passes the circuit breaker and the input checks, then
 * goes either to the native library or to a yt-dlp process, and the document of a plain one is
 * kept for a later download to take. Runs and data source share one YtDlpEngineState; the data
 * source's coroutines that need it after a suspension hold their own shared pointer, so it
 * outlives the object. The cancelled and paused marks are kept by download id, apart from the runs
 * themselves.
 */
#include "features/downloads/data/datasources/yt_dlp_data_source_impl.h"
#include "features/downloads/domain/services/download_referer_holder.h"

#include "bridge/native_download_operations.h"
#include "core/errors/general_errors.h"
#include "core/errors/result.h"
#include "core/logging/app_logger.h"
#include "core/process/process_helper.h"
#include "core/services/circuit_breaker_service.h"
#include "core/services/user_agent_service.h"
#include "core/storage/app_paths.h"
#include "core/utils/no_replace_promotion.h"
#include "core/utils/platform_detector.h"
#include "core/utils/video_platform.h"
#include "features/downloads/data/datasources/yt_dlp_arguments.h"
#include "features/downloads/data/datasources/yt_dlp_auth_files.h"
#include "features/downloads/data/datasources/yt_dlp_failure.h"
#include "features/downloads/data/datasources/yt_dlp_identity_sidecar.h"
#include "features/downloads/data/datasources/youtube_recovery_receipt.h"
#include "features/downloads/data/datasources/youtube_workspace_recovery.h"
#include "features/downloads/data/datasources/yt_dlp_info_json.h"
#include "features/downloads/data/datasources/yt_dlp_native_info.h"
#include "features/downloads/data/datasources/yt_dlp_process_run.h"
#include "features/downloads/data/datasources/yt_dlp_workspace.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace tarvo {

QCoro::Task<QString> YtDlpEngineState::locateYtDlp()
{
    // Held as a local copy, so the callable stays alive in the coroutine frame while its task is
    // awaited.
    auto pathOf = deps.tools.path;
    const std::optional<QString> path = co_await pathOf(BinaryType::ytDlp);
    if (!path)
        throw YtDlpException(YtDlpErrorType::binaryNotFound, QStringLiteral("yt-dlp is not installed"));
    // The version is asked for only while none is known; later calls reuse the stored one.
    if (!ytDlpVersion && deps.tools.version) {
        auto versionOf = deps.tools.version;
        ytDlpVersion = co_await versionOf(BinaryType::ytDlp);
    }
    co_return *path;
}

// Returns whether headers are forwarded, not whether a file was written: a proxy alone produces a
// config file and still gives false. extractInfo relies on the difference, because the native
// analysis can be given a proxy but no headers.
bool YtDlpEngineState::writeConfig(LazyYtDlpAuthFiles& auth, YtDlpRunFiles& files, const std::optional<QString>& proxyUrl,
                                   const DownloadCallContext& context, const QString& url) const
{
    // A media URL the browser picked carries its page as referer whichever road analyses or
    // downloads it; a call chain's own context wins.
    DownloadCallContext effective = context;
    if (!effective.sniff)
        if (const std::optional<QString> page = DownloadRefererHolder::lookup(url)) {
            SniffContext stored;
            stored.referer = *page;
            stored.headers = DownloadRefererHolder::lookupHeaders(url);
            effective = context.withSniffContext(url, stored);
        }
    QMap<QString, QString> headers = YtDlpArguments::forwardedHeaders(effective, url);
    // A User-Agent is filled in only when a sniff context exists but brings none. Without a
    // context the headers stay empty, and yt-dlp uses its own.
    if (effective.sniff && !headers.contains(QStringLiteral("User-Agent")) && deps.userAgents)
        headers.insert(QStringLiteral("User-Agent"), deps.userAgents->getRandomUserAgent());
    const QString config = YtDlpArguments::configText(proxyUrl, headers);
    // auth.get() creates the private folder, so a run with neither proxy nor headers leaves
    // nothing on disk here.
    if (!config.isEmpty())
        files.configFile = auth.get().writeConfig(config);
    return !headers.isEmpty();
}

// The parameters are taken by value because the coroutine still needs them after its first
// suspension. Every exception ends as an empty result, so the caller can go on to a yt-dlp
// process.
QCoro::Task<std::optional<YtDlpVideoInfo>> YtDlpEngineState::extractNatively(QString ytDlpPath, QString url,
                                                                             std::optional<QString> cookiesFile,
                                                                             std::optional<QString> cookiesFromBrowser,
                                                                             std::optional<QString> proxyUrl,
                                                                             std::optional<QString> extractorClient,
                                                                             int timeoutSecs)
{
    try {
        std::optional<QString> deno;
        // deno is optional here: without a lookup, or when it finds nothing, the library is called
        // with no path for it.
        if (auto pathOf = deps.tools.path)
            deno = co_await pathOf(BinaryType::deno);
        const YtDlpVideoInfoDto dto = co_await ytdlpExtractInfo(ytDlpPath, url, cookiesFile, cookiesFromBrowser, proxyUrl,
                                                                extractorClient, uint64_t(timeoutSecs), deno);
        co_return YtDlpNativeInfo::fromDto(dto);
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("[yt-dlp] Native analysis failed; running yt-dlp instead: ") + readableMessage(e));
    } catch (...) {
        appLogger().warning(QStringLiteral("[yt-dlp] Native analysis failed; running yt-dlp instead"));
    }
    co_return std::nullopt;
}

void YtDlpEngineState::keepAnalysis(const QString& url, QString document)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Expired entries go first, so they do not push out a fresh one when the size limit is applied
    // below.
    for (auto it = keptAnalyses.begin(); it != keptAnalyses.end();)
        it = now - it->keptAtMs > kKeptAnalysisLifetimeMs ? keptAnalyses.erase(it) : std::next(it);
    // The URL's own old entry is removed before counting; otherwise replacing it in a full map
    // would evict some other link's analysis.
    keptAnalyses.remove(url);
    // Makes room before inserting: a full map loses its oldest entry and is back at
    // kMaxKeptAnalyses after the insert, never above it.
    while (keptAnalyses.size() >= kMaxKeptAnalyses) {
        auto oldest = std::min_element(keptAnalyses.begin(), keptAnalyses.end(),
                                       [](const KeptAnalysis& a, const KeptAnalysis& b) { return a.keptAtMs < b.keptAtMs; });
        keptAnalyses.erase(oldest);
    }
    keptAnalyses.insert(url, KeptAnalysis{std::move(document), now});
}

std::optional<QString> YtDlpEngineState::takeAnalysis(const QString& url)
{
    const auto it = keptAnalyses.constFind(url);
    if (it == keptAnalyses.cend())
        return std::nullopt;
    // Copied before the erase, which ends the iterator's validity. The entry goes even if it
    // proves too old, so each analysis is handed out at most once.
    const KeptAnalysis kept = *it;
    keptAnalyses.erase(it);
    // Age is tested again here because expired entries are purged only when another analysis is
    // kept.
    if (QDateTime::currentMSecsSinceEpoch() - kept.keptAtMs > kKeptAnalysisLifetimeMs)
        return std::nullopt;
    return kept.document;
}

YtDlpDataSourceImpl::YtDlpDataSourceImpl(YtDlpDataSourceDependencies deps)
    : m_state(std::make_shared<YtDlpEngineState>())
{
    m_state->deps = std::move(deps);
}

YtDlpDataSourceImpl::~YtDlpDataSourceImpl() = default;

QCoro::Task<YtDlpVideoInfo> YtDlpDataSourceImpl::extractInfo(QString url, YtDlpExtractOptions options)
{
    auto state = m_state;
    const YtDlpDataSourceDependencies& deps = state->deps;
    const QString platform = videoPlatformName(PlatformDetector::detectPlatform(url));
    // The breaker is asked before anything else, so a blocked platform costs no lookup and no
    // process. Both refusals carry the same error type; only the message tells a probe in flight
    // from a cooldown.
    if (deps.circuitBreaker && !deps.circuitBreaker->isRequestAllowed(platform)) {
        if (deps.circuitBreaker->getState(platform) == CircuitBreakerState::halfOpen)
            throw YtDlpException(YtDlpErrorType::circuitBreakerOpen,
                                 QStringLiteral("Circuit breaker half-open for %1 — a probe is already in flight").arg(platform));
        throw YtDlpException(YtDlpErrorType::circuitBreakerOpen,
                             QStringLiteral("Circuit breaker open for %1 — cooldown %2s remaining")
                                 .arg(platform)
                                 .arg(deps.circuitBreaker->getRemainingCooldownSeconds(platform)));
    }
    // Both checks are made here so that bad input surfaces as a YtDlpException.
    // YtDlpArguments::extract repeats them, but it throws ArgumentError.
    if (!YtDlpArguments::isAcceptableUrl(url))
        throw YtDlpException(YtDlpErrorType::unknown, QStringLiteral("The address is not an absolute http(s) URL"));
    if (options.extractorClient && !YtDlpArguments::isAcceptableExtractorClient(*options.extractorClient))
        throw YtDlpException(YtDlpErrorType::unknown, QStringLiteral("The player-client list is not valid"));

    const QString ytDlpPath = co_await state->locateYtDlp();

    // An anonymous YouTube attempt goes without any of the user's cookies.
    const bool anonymous = options.youtubeAttempt && !options.youtubeAttempt->usesCookies();
    if (anonymous) {
        options.cookiesFile.reset();
        options.cookiesFromBrowser.reset();
    }
    // Lives in the coroutine frame, so the secret files are removed on each way out, including an
    // exception.
    LazyYtDlpAuthFiles auth(deps.authTempDir.isEmpty() ? AppPaths::temporaryDir() : deps.authTempDir);
    YtDlpRunFiles files;
    const bool forwardsHeaders = state->writeConfig(auth, files, options.proxyUrl, options.callContext, url);
    // The order is an explicit cookies file, then the browser's store, then a snapshot. The
    // snapshot is taken only when the caller allows it, the attempt is not anonymous and no
    // browser is named. An empty path counts as no file.
    if (options.cookiesFile && !options.cookiesFile->isEmpty()) {
        files.cookiesFile = options.cookiesFile;
    } else if (options.allowCookieSnapshot && !anonymous && deps.cookieSnapshot &&
               !(options.cookiesFromBrowser && !options.cookiesFromBrowser->trimmed().isEmpty())) {
        auto snapshotOf = deps.cookieSnapshot;
        const std::optional<QString> snapshot = co_await snapshotOf(url);
        if (snapshot && !snapshot->isEmpty())
            files.cookiesFile = auth.get().writeCookies(*snapshot);
    }
    std::optional<YouTubeAttemptPolicy> policy;
    if (options.youtubeAttempt) {
        auto resolving = resolveYouTubeAttemptPolicy();
        policy = co_await resolving;
        // A player-client list from the caller wins; the policy's list only fills the gap.
        if (!options.extractorClient && !policy->playerClients.isEmpty())
            options.extractorClient = policy->playerClients.join(QLatin1Char(','));
    }
    const int timeoutSecs = options.timeoutSecs.value_or(kDefaultExtractTimeoutSecs);
    const bool browserCookies = options.cookiesFromBrowser && !options.cookiesFromBrowser->trimmed().isEmpty();
    // Only an analysis made the way a plain download extracts (no cookies, client choice or
    // forwarded headers) stands in for that download's own extraction.
    const bool plainExtraction = !policy && !options.extractorClient && !files.cookiesFile && !files.configFile &&
                                 !browserCookies;
    // Any other link that needs nothing the native library's analysis cannot be given (request
    // headers, the page the built-in browser loaded) is analysed there; a failure there costs
    // this run of our own, not the analysis. A plain one keeps yt-dlp's whole document instead.
    if (!plainExtraction && !forwardsHeaders && !(deps.webViewSnapshot && deps.webViewSnapshot(url))) {
        // The proxy is passed directly, since the library is not given the config file. As with
        // the command line, a cookies file rules out the browser's store.
        QCoro::Task<std::optional<YtDlpVideoInfo>> native = state->extractNatively(
            ytDlpPath, url, files.cookiesFile, files.cookiesFile ? std::nullopt : options.cookiesFromBrowser,
            options.proxyUrl, options.extractorClient, timeoutSecs);
        if (std::optional<YtDlpVideoInfo> info = co_await native) {
            // The receipt ties the result to the policy and attempt that produced it. It is
            // attached here and again after the process route, so both kinds of result carry it.
            if (policy)
                info->youtubeExtractionReceipt =
                    std::make_shared<const YouTubeExtractionReceipt>(policy->receiptFor(*options.youtubeAttempt));
            co_return *info;
        }
    }
    const QStringList arguments = YtDlpArguments::extract(url, options.extractorClient, options.cookiesFromBrowser, files);

    ProcessResult result;
    try {
        // The process gets the same time limit as the native analysis, counted anew, so a failed
        // native try can add up to one more timeout to the wait.
        result = co_await ProcessHelper::runDirectWithTimeout(ytDlpPath, arguments, std::chrono::seconds(timeoutSecs));
    } catch (const TimeoutException&) {
        throw YtDlpException(YtDlpErrorType::timeout, QStringLiteral("yt-dlp extraction timeout (%1s)").arg(timeoutSecs));
    } catch (const ProcessException& e) {
        throw YtDlpException(YtDlpErrorType::binaryUnavailable, QStringLiteral("yt-dlp could not be started: ") + e.message());
    }
    // The process has ended, so the secret files go now and not after parsing. The paths in
    // `files` must not be used from here on.
    auth.reset();
    if (result.exitCode != 0) {
        const QStringList lines = result.stderrText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Keeps the last kStderrTailLines non-empty lines. The max holds the start at 0 when there
        // are fewer lines than that, where the subtraction would go negative.
        const QStringList tail = lines.mid(std::max<qsizetype>(0, lines.size() - YtDlpProcessRun::kStderrTailLines));
        YtDlpException failure = YtDlpFailure::fromRun(tail, result.exitCode, 0);
        throw failure;
    }
    std::optional<QString> reusable;
    std::optional<YtDlpVideoInfo> info =
        YtDlpInfoJson::parseDumpOutput(result.stdoutText, plainExtraction ? url : QString(), reusable);
    // An exit code of 0 is not enough: output without usable media information also counts as a
    // failure.
    if (!info)
        throw YtDlpException(YtDlpErrorType::unknown, QStringLiteral("yt-dlp returned no media information"));
    // Kept under the exact URL, which is also the key takeAnalysis looks up.
    if (reusable)
        state->keepAnalysis(url, std::move(*reusable));
    if (policy)
        info->youtubeExtractionReceipt =
            std::make_shared<const YouTubeExtractionReceipt>(policy->receiptFor(*options.youtubeAttempt));
    co_return *info;
}

std::shared_ptr<YtDlpDownloadRun> YtDlpDataSourceImpl::downloadWithProgress(YtDlpDownloadRequest request)
{
    // Read before the request is moved into the run; afterwards its fields can no longer be relied
    // on.
    const qint64 id = request.downloadId;
    auto run = std::make_shared<YtDlpProcessRun>(std::move(request), m_state);
    // Marks left by an earlier run of the same id are cleared before the new one is registered, so
    // it does not start out as cancelled or paused. The insert replaces an earlier run's entry
    // under that id.
    m_state->cancelled.remove(id);
    m_state->paused.remove(id);
    m_state->runs.insert(id, run);
    return run;
}

QCoro::Task<void> YtDlpDataSourceImpl::cancelByDownloadId(qint64 downloadId, bool preserveWorkspace)
{
    Q_UNUSED(preserveWorkspace) // a run never deletes its workspace; only discard and the sweep do
    auto state = m_state;
    // The native YouTube engine is asked first. If it reports the download as its own, no mark is
    // set and no yt-dlp run is touched.
    if (auto native = state->deps.nativeYouTube) {
        if (co_await native->cancelByDownloadId(downloadId))
            co_return;
    }
    // Set before the run is looked up, so the cancellation is on record even when no run is
    // registered. It stays until prepareRetryAfterCancellation or a new download clears it.
    state->cancelled.insert(downloadId);
    const std::shared_ptr<YtDlpProcessRun> run = state->runs.value(downloadId);
    if (run)
        co_await run->stop(YtDlpProcessRun::StopReason::cancel);
}

bool YtDlpDataSourceImpl::prepareRetryAfterCancellation(qint64 downloadId)
{
    // Refused while a run is still registered, because clearing the marks then would take the
    // cancellation away from a run that is still ending.
    if (m_state->runs.contains(downloadId))
        return false;
    m_state->cancelled.remove(downloadId);
    m_state->paused.remove(downloadId);
    return true;
}

QCoro::Task<bool> YtDlpDataSourceImpl::discardTempDownload(qint64 downloadId, QString tempDir)
{
    co_return co_await YtDlpWorkspace::discard(downloadId, tempDir);
}

QCoro::Task<void> YtDlpDataSourceImpl::cleanupTempDownloads(QSet<QString> protectedPaths)
{
    // The sweep is best effort: an exception from it is dropped, so the caller is not stopped by a
    // folder that cannot be cleaned.
    try {
        const int removed = YtDlpWorkspace::sweep(protectedPaths, QDateTime::currentDateTimeUtc());
        if (removed > 0)
            appLogger().info(QStringLiteral("[yt-dlp] Removed %1 stale download workspaces").arg(removed));
    } catch (...) {
    }
    co_return;
}

QCoro::Task<bool> YtDlpDataSourceImpl::pauseByDownloadId(qint64 downloadId)
{
    auto state = m_state;
    const std::shared_ptr<YtDlpProcessRun> run = state->runs.value(downloadId);
    if (!run)
        co_return false;
    // Marked before the first await, so isPausedByDownloadId already answers true while the
    // process is being suspended.
    state->paused.insert(downloadId);
    if (co_await run->suspend())
        co_return true;
    // No process to suspend yet (or any more): end the run as paused.
    co_await run->stop(YtDlpProcessRun::StopReason::pause);
    co_return true;
}

QCoro::Task<bool> YtDlpDataSourceImpl::resumeByDownloadId(qint64 downloadId)
{
    auto state = m_state;
    const std::shared_ptr<YtDlpProcessRun> run = state->runs.value(downloadId);
    // Only a suspended process can be continued. For a run that was ended as paused the answer is
    // false, and the caller has to start a new download.
    if (!run || !run->isSuspended())
        co_return false;
    const bool resumed = co_await run->resume();
    // The mark goes only after the process really continues; a failed resume leaves the download
    // paused.
    if (resumed)
        state->paused.remove(downloadId);
    co_return resumed;
}

bool YtDlpDataSourceImpl::isPausedByDownloadId(qint64 downloadId) const
{
    // Reads the mark and not the process, so it also holds for a download whose run was ended as
    // paused.
    return m_state->paused.contains(downloadId);
}

QCoro::Task<bool> YtDlpDataSourceImpl::pauseNativeYouTubeByDownloadId(qint64 downloadId)
{
    auto native = m_state->deps.nativeYouTube;
    // Without a native engine there is nothing to pause, and false lets the caller tell this from
    // a pause that worked.
    if (!native)
        co_return false;
    co_return co_await native->pauseByDownloadId(downloadId);
}

QCoro::Task<bool> YtDlpDataSourceImpl::resumeNativeYouTubeByDownloadId(qint64 downloadId)
{
    auto native = m_state->deps.nativeYouTube;
    if (!native)
        co_return false;
    co_return co_await native->resumeByDownloadId(downloadId);
}

QCoro::Task<int> YtDlpDataSourceImpl::activeNativeYouTubeDownloads()
{
    auto native = m_state->deps.nativeYouTube;
    if (!native)
        co_return 0;
    co_return co_await native->activeCount();
}

QCoro::Task<bool> YtDlpDataSourceImpl::shutdownNativeYouTube()
{
    auto native = m_state->deps.nativeYouTube;
    // No engine counts as already shut down, hence true here where pausing and resuming answer
    // false.
    if (!native)
        co_return true;
    co_return co_await native->shutdown();
}

QCoro::Task<void> YtDlpDataSourceImpl::interruptAll()
{
    auto state = m_state;
    // Works on a copy of the list, because the register may change while a stop is awaited. The
    // runs are stopped one after another, and the copy keeps each alive until its turn.
    const QList<std::shared_ptr<YtDlpProcessRun>> runs = state->runs.values();
    for (const auto& run : runs) {
        auto stopping = run->stop(YtDlpProcessRun::StopReason::interrupt);
        co_await stopping;
    }
}

QList<LiveEngineRun> YtDlpDataSourceImpl::liveRuns() const
{
    QList<LiveEngineRun> runs;
    // The list holds weak pointers, so it does not keep a finished run alive; entries whose run is
    // gone are skipped.
    for (const std::weak_ptr<YtDlpProcessRun>& weak : std::as_const(m_state->live))
        if (const std::shared_ptr<YtDlpProcessRun> run = weak.lock())
            runs.append({run->downloadId(), run->isHeldByPause()});
    return runs;
}

QCoro::Task<bool> YtDlpDataSourceImpl::waitForRunsToEnd(qint64 downloadId, std::chrono::milliseconds limit)
{
    auto state = m_state;
    QList<std::shared_ptr<YtDlpProcessRun>> runs;
    // Strong pointers are collected before the first await, so the runs survive the wait and
    // changes to the shared list cannot disturb the loop. With no matching run the answer is true
    // at once.
    for (const std::weak_ptr<YtDlpProcessRun>& weak : std::as_const(state->live))
        if (std::shared_ptr<YtDlpProcessRun> run = weak.lock(); run && run->downloadId() == downloadId)
            runs.append(std::move(run));
    // One deadline covers all the runs: with a limit of 5000 ms and a first run that takes 3000,
    // the second gets the 2000 that are left. The steady clock keeps changes of the system time
    // out of it.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (const std::shared_ptr<YtDlpProcessRun>& run : runs) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Once the deadline has passed the remaining time is negative; the max turns it into 0.
        QCoro::Task<bool> ending = run->waitForEnd(std::max(left, std::chrono::milliseconds(0)));
        if (!co_await ending)
            co_return false;
    }
    co_return true;
}

QCoro::Task<QString> YtDlpDataSourceImpl::stopAndFinalizeLiveHls(QString filename, qint64 downloadId, QString savePath,
                                                                 QString tempDir)
{
    auto state = m_state;
    // Checked before the run is stopped, so a folder that is not this download's own workspace
    // changes nothing.
    const std::optional<QString> workspace = YtDlpWorkspace::ownedWorkspace(downloadId, tempDir);
    if (!workspace)
        throw YtDlpException(YtDlpErrorType::unknown,
                             QStringLiteral("The live recording checkpoint is outside the app temp directory."));
    // The run ends as paused: the record is the caller's to complete, not the monitor's to cancel.
    if (const std::shared_ptr<YtDlpProcessRun> run = state->runs.value(downloadId))
        co_await run->stop(YtDlpProcessRun::StopReason::pause);

    QString captured;
    qint64 capturedSize = 0;
    // Looks at the top level only and does not follow symbolic links. The run was stopped first,
    // so the sizes compared below are no longer growing.
    QDirIterator it(*workspace, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = info.fileName();
        // Leaves out dot files, which include the staged output below, as well as checkpoints and
        // single fragments. What remains are candidates for the recording itself.
        if (name.startsWith(QLatin1Char('.')) || name.contains(QLatin1String(".tarvo-checkpoint")) ||
            name.contains(QLatin1String("-Frag")))
            continue;
        // The largest file wins. The comparison is strict and starts from 0, so an empty file is
        // never chosen and the first of two equal ones stays.
        if (info.size() > capturedSize) {
            captured = info.absoluteFilePath();
            capturedSize = info.size();
        }
    }
    if (captured.isEmpty() || capturedSize <= 0)
        throw YtDlpException(YtDlpErrorType::unknown, QStringLiteral("The live recording contains no captured media bytes."));
    const bool haveFfmpeg = co_await ensureFFmpegOrRepair();
    // Both are tested because ensureFFmpegOrRepair reports success by its result but leaves the
    // path itself in the state.
    if (!haveFfmpeg || !state->ffmpegPath)
        throw YtDlpException(YtDlpErrorType::postProcessingFailed,
                             QStringLiteral("FFmpeg is required to save a live HLS recording."));

    // Staged inside the workspace, under a dot name that the search above skips, so a leftover is
    // not taken for the recording at the next call.
    const QString staged = QDir(*workspace).filePath(QStringLiteral(".tarvo-live-output.mp4"));
    // Removes a leftover, so the test after the run can only find a file that this run wrote.
    QFile::remove(staged);
    // Copies the streams without encoding them again and moves the index to the front of the file.
    // The whitelist lets FFmpeg open local files only, even if the captured data names other
    // sources, and the "file:" prefix keeps a colon in a path from being read as a protocol.
    const QStringList arguments{QStringLiteral("-y"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                QStringLiteral("error"), QStringLiteral("-protocol_whitelist"), QStringLiteral("file"),
                                QStringLiteral("-i"), QStringLiteral("file:") + captured, QStringLiteral("-c"),
                                QStringLiteral("copy"), QStringLiteral("-movflags"), QStringLiteral("+faststart"),
                                QStringLiteral("file:") + staged};
    const ProcessResult result =
        co_await ProcessHelper::runDirectWithTimeout(*state->ffmpegPath, arguments, std::chrono::minutes(10));
    // An exit code of 0 is not trusted alone: the output must also exist and hold data. The
    // captured file is left in place, so another try remains possible.
    if (result.exitCode != 0 || !QFileInfo(staged).isFile() || QFileInfo(staged).size() == 0) {
        QFile::remove(staged);
        throw YtDlpException(YtDlpErrorType::postProcessingFailed,
                             QStringLiteral("FFmpeg could not save the live recording: ") +
                                 YtDlpFailure::errorText(result.stderrText.split(QLatin1Char('\n'))));
    }
    QDir().mkpath(savePath);
    // fileName() drops any folder part of the given name, so the result lands directly in
    // savePath. A stem of "show" gives "show.mp4" and an empty one "live.mp4". The path returned
    // is the one promote reports.
    const QString stem = NoReplacePromotion::splitName(QFileInfo(filename).fileName()).first;
    co_return NoReplacePromotion::promote(staged, savePath, (stem.isEmpty() ? QStringLiteral("live") : stem) + QStringLiteral(".mp4"));
}

bool YtDlpDataSourceImpl::hasOrphanedHlsPartial(const std::optional<QString>& tempDir)
{
    if (!tempDir || tempDir->isEmpty() || YtDlpWorkspace::partialBytesInDirectory(*tempDir) <= 0)
        return false;
    // Partial bytes alone do not tell how they were fetched; the identity sidecar beside them
    // does.
    const std::optional<YtDlpIdentitySidecar> sidecar = YtDlpIdentitySidecar::read(*tempDir);
    if (sidecar && sidecar->declaresHls())
        return true;
    // An HLS fallback keeps its bytes and identity in a folder of its own.
    const QString fallback = QDir(*tempDir).filePath(QLatin1String(YouTubeWorkspaceRecovery::kHlsFallbackFolder));
    const std::optional<YtDlpIdentitySidecar> fallbackSidecar = YtDlpIdentitySidecar::read(fallback);
    // Identity and bytes must both come from the fallback folder, so a sidecar without data there
    // does not count.
    return fallbackSidecar && fallbackSidecar->declaresHls() && YtDlpWorkspace::partialBytesInDirectory(fallback) > 0;
}

QCoro::Task<YouTubeAttemptPolicy> YtDlpEngineState::resolvePolicy()
{
    if (!ytDlpVersion && deps.tools.version) {
        auto versionOf = deps.tools.version;
        ytDlpVersion = co_await versionOf(BinaryType::ytDlp);
    }
    const QString version = ytDlpVersion.value_or(QStringLiteral("unknown"));
    // A remote policy is used only when the loader returns one. No loader, an empty answer and an
    // exception all lead to the built-in policy, so the caller always gets one and a network
    // problem does not stop the attempt.
    if (auto loader = deps.remotePolicyLoader) {
        try {
            const std::optional<YouTubeAttemptPolicy> remote = co_await loader(version);
            if (remote)
                co_return *remote;
        } catch (...) {
            appLogger().warning(QStringLiteral("[yt-dlp] Remote YouTube policy unavailable; using the built-in one"));
        }
    }
    co_return YouTubeAttemptPolicy::builtIn(version);
}

QCoro::Task<QStringList> YtDlpEngineState::playerClientsFor(bool youtubeAttempt)
{
    // An empty list makes YtDlpArguments::download leave out "--extractor-args", so yt-dlp chooses
    // its clients itself, and no policy is loaded.
    if (!youtubeAttempt)
        co_return QStringList();
    QCoro::Task<YouTubeAttemptPolicy> resolving = resolvePolicy();
    const YouTubeAttemptPolicy policy = co_await resolving;
    co_return policy.playerClients;
}

QCoro::Task<YouTubeAttemptPolicy> YtDlpDataSourceImpl::resolveYouTubeAttemptPolicy()
{
    // The local pointer keeps the state alive while its own coroutine, which works through `this`,
    // is awaited.
    auto state = m_state;
    co_return co_await state->resolvePolicy();
}

void YtDlpDataSourceImpl::emitYouTubeAttemptOutcome(const YouTubeAttempt& attempt, bool success,
                                                    const YouTubeAttemptOutcome& outcome)
{
    if (!outcome.isWellFormed()) {
        appLogger().debug(QStringLiteral("[yt-dlp] Dropped a malformed YouTube attempt outcome"));
        return;
    }
    // The receipt is brought up to date before analytics is looked at, so recovery keeps its
    // record even when no analytics callback is set.
    if (outcome.recoveryChainId && m_state->chainWorkspaces.contains(*outcome.recoveryChainId)) {
        // The caller knows the classified code; the chain's receipt keeps it with the attempt.
        const QString workspace = m_state->chainWorkspaces.value(*outcome.recoveryChainId);
        std::optional<YouTubeRecoveryReceipt> receipt = YouTubeRecoveryReceipt::read(workspace);
        // The file in that folder could belong to another chain, so its id is compared before
        // anything is changed.
        if (receipt && receipt->recoveryChainId == *outcome.recoveryChainId) {
            if (YouTubeRecoveryAttemptReceipt* entry = receipt->attemptWithIndex(outcome.processAttemptIndex)) {
                // Only a running attempt gets its result here; one already recorded is not
                // overwritten. The error code is stored in either case when the caller knows it.
                if (entry->outcome == YouTubeRecoveryAttemptOutcome::running)
                    entry->outcome = success ? YouTubeRecoveryAttemptOutcome::succeeded : YouTubeRecoveryAttemptOutcome::failed;
                if (outcome.errorCode)
                    entry->errorCode = name(*outcome.errorCode);
                receipt->write(workspace);
            }
        }
    }
    if (!m_state->deps.analytics)
        return;
    QVariantMap properties{{QStringLiteral("auth_mode"), name(attempt.authMode)},
                           {QStringLiteral("transport"), name(attempt.transport)},
                           {QStringLiteral("attempt_index"), attempt.index},
                           {QStringLiteral("success"), success},
                           {QStringLiteral("recovery_reason"), outcome.recoveryReason},
                           {QStringLiteral("process_attempt_index"), outcome.processAttemptIndex},
                           {QStringLiteral("partial_bytes"), outcome.partialBytes},
                           {QStringLiteral("yt_dlp_version"), ytDlpVersion()}};
    // Optional values are added only when present, so a missing key means "not known" and not an
    // empty value. Several format ids are joined with "+", as in "a+b".
    if (outcome.recoveryChainId)
        properties.insert(QStringLiteral("recovery_chain_id"), *outcome.recoveryChainId);
    if (!outcome.selectedFormatIdentity.isEmpty())
        properties.insert(QStringLiteral("selected_format_identity"), outcome.selectedFormatIdentity.join(QLatin1Char('+')));
    if (outcome.engineRevision)
        properties.insert(QStringLiteral("engine_revision"), *outcome.engineRevision);
    if (outcome.errorCode)
        properties.insert(QStringLiteral("error_code"), name(*outcome.errorCode));
    m_state->deps.analytics(QStringLiteral("youtube_attempt_outcome"), properties);
}

QCoro::Task<bool> YtDlpDataSourceImpl::ensureFFmpegOrRepair()
{
    auto state = m_state;
    auto pathOf = state->deps.tools.path;
    std::optional<QString> path = co_await pathOf(BinaryType::ffmpeg);
    // Repair is tried only when the lookup finds nothing, and a reported success is confirmed by a
    // second lookup, since only that gives the path.
    if (!path && state->deps.tools.repair) {
        appLogger().info(QStringLiteral("[yt-dlp] FFmpeg missing; attempting repair"));
        auto repair = state->deps.tools.repair;
        const bool repaired = co_await repair(BinaryType::ffmpeg);
        if (repaired)
            path = co_await pathOf(BinaryType::ffmpeg);
        if (!path)
            appLogger().warning(QStringLiteral("[yt-dlp] FFmpeg repair failed"));
    }
    // A failed lookup leaves an earlier stored path as it was, so callers must go by the returned
    // value and not by the path alone.
    if (path)
        state->ffmpegPath = path;
    co_return path.has_value();
}

std::optional<QString> YtDlpDataSourceImpl::ffmpegPath() const { return m_state->ffmpegPath; }

QString YtDlpDataSourceImpl::ytDlpVersion() const
{
    // Gives "unknown" until locateYtDlp or resolvePolicy has stored a version; it does not ask for
    // one itself.
    return m_state->ytDlpVersion.value_or(QStringLiteral("unknown"));
}

QString YtDlpDataSourceImpl::worstCaseIsolatedTempDir() const { return YtDlpWorkspace::worstCaseIsolatedTempDir(); }

} // namespace tarvo
