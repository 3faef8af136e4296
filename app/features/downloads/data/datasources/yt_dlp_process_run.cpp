#include "features/downloads/data/datasources/yt_dlp_process_run.h"

#include "core/errors/general_errors.h"
#include "bridge/native_contained_process_gateway.h"
#include "bridge/native_download_operations.h"
#include "core/errors/result.h"
#include "core/logging/app_logger.h"
#include "core/logging/redacted_log.h"
#include "core/services/user_agent_service.h"
#include "core/storage/app_paths.h"
#include "core/utils/concurrent_run.h"
#include "core/utils/no_replace_promotion.h"
#include "features/downloads/data/datasources/yt_dlp_adaptive_relay.h"
#include "features/downloads/data/datasources/yt_dlp_arguments.h"
#include "features/downloads/data/datasources/yt_dlp_auth_files.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_impl.h"
#include "features/downloads/data/datasources/yt_dlp_failure.h"
#include "features/downloads/data/datasources/yt_dlp_identity_sidecar.h"
#include "features/downloads/data/datasources/yt_dlp_info_json.h"
#include "features/downloads/data/datasources/yt_dlp_web_view_page.h"
#include "features/downloads/data/datasources/yt_dlp_workspace.h"
#include "features/downloads/data/datasources/youtube_promotion_receipt.h"
#include "features/downloads/data/datasources/youtube_recovery_checkpoint.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <chrono>

namespace tarvo {

namespace {

constexpr const char* kFinalPathFile = ".tarvo-final-path";
constexpr const char* kFormatIdsFile = ".tarvo-format-ids";
constexpr const char* kInfoJsonFile = ".tarvo-resolved-media.info.json";

// The phase a post-processor's output line announces.
std::optional<YtDlpDownloadStatus> phaseOf(const QString& line)
{
    if (!line.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = line.indexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    const QStringView tag = QStringView(line).mid(1, close - 1);
    if (tag == QLatin1String("Merger"))
        return YtDlpDownloadStatus::merging;
    if (tag == QLatin1String("VideoRemuxer"))
        return YtDlpDownloadStatus::remuxing;
    if (tag == QLatin1String("VideoConvertor"))
        return YtDlpDownloadStatus::converting;
    static const QStringList postProcessors{
        QStringLiteral("ExtractAudio"), QStringLiteral("FixupM3u8"), QStringLiteral("FixupM4a"),
        QStringLiteral("FixupStretched"), QStringLiteral("FixupDuplicateMoov"), QStringLiteral("FixupTimestamp"),
        QStringLiteral("EmbedSubtitle"), QStringLiteral("EmbedThumbnail"), QStringLiteral("Metadata"),
        QStringLiteral("ThumbnailsConvertor"), QStringLiteral("SubtitlesConvertor"), QStringLiteral("SponsorBlock"),
        QStringLiteral("ModifyChapters"), QStringLiteral("SplitChapters"), QStringLiteral("FFmpegPostProcessor")};
    if (postProcessors.contains(tag.toString()))
        return YtDlpDownloadStatus::postProcessing;
    return std::nullopt;
}

// The media time of the newest statistics line ffmpeg wrote into line ("frame=… size=…
// time=00:01:02.50 …", several of them when only carriage returns parted them); none for any
// other line, and for "time=N/A".
std::optional<qint64> recordedMsOf(const QString& line)
{
    if (!line.contains(QLatin1String("size=")) && !line.contains(QLatin1String("frame=")))
        return std::nullopt;
    const qsizetype at = line.lastIndexOf(QLatin1String("time="));
    if (at < 0)
        return std::nullopt;
    const QStringView value = QStringView(line).mid(at + 5).trimmed();
    const qsizetype end = value.indexOf(QLatin1Char(' '));
    const QList<QStringView> parts = (end < 0 ? value : value.left(end)).split(QLatin1Char(':'));
    if (parts.size() != 3)
        return std::nullopt;
    bool hoursOk = false, minutesOk = false, secondsOk = false;
    const qint64 hours = parts[0].toLongLong(&hoursOk);
    const qint64 minutes = parts[1].toLongLong(&minutesOk);
    const double seconds = parts[2].toDouble(&secondsOk);
    if (!hoursOk || !minutesOk || !secondsOk || hours < 0 || minutes < 0 || seconds < 0)
        return std::nullopt;
    return (hours * 3600 + minutes * 60) * 1000 + qint64(seconds * 1000);
}

YtDlpDownloadStatus statusFromNative(const QString& status)
{
    if (status == QLatin1String("postprocessing"))
        return YtDlpDownloadStatus::postProcessing;
    return YtDlpDownloadStatus::downloading;
}

QString lastLineOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

// Everything a failed run left in its own fresh workspace, so that a run from the page resumes
// nothing made of other media.
void clearFolder(const QString& folder)
{
    for (const QFileInfo& entry :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        YtDlpWorkspace::removeTree(entry.filePath());
}

bool isInside(const QString& path, const QString& folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    return !canonicalFolder.isEmpty() && canonicalPath.startsWith(canonicalFolder + QLatin1Char('/'));
}

YtDlpException asYtDlpException(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const YtDlpException& e) {
        return e;
    } catch (const Exception& e) {
        return YtDlpException(YtDlpErrorType::unknown, readableMessage(e));
    } catch (const std::exception& e) {
        return YtDlpException(YtDlpErrorType::unknown, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return YtDlpException(YtDlpErrorType::unknown, QStringLiteral("Unknown yt-dlp engine failure"));
    }
}

} // namespace

YtDlpProcessRun::YtDlpProcessRun(YtDlpDownloadRequest request, std::weak_ptr<YtDlpEngineState> engine)
    : m_request(std::move(request)), m_engine(std::move(engine))
{
    m_pumpIdle.complete();
}

YtDlpProcessRun::~YtDlpProcessRun() = default;

void YtDlpProcessRun::markStarted()
{
    m_started = true;
    if (auto engine = m_engine.lock())
        engine->live.insert(this, weak_from_this());
}

void YtDlpProcessRun::start()
{
    if (m_started)
        return;
    markStarted();
    // Begun at once: the caller has connected before it starts the run, and the run's first
    // steps suspend on the workspace record and the process start. Waiting for the event loop
    // here cost a frame of whatever the start of the download repainted.
    execute();
}

void YtDlpProcessRun::cancel()
{
    if (auto engine = m_engine.lock())
        engine->cancelled.insert(m_request.downloadId);
    stop(StopReason::cancel);
}

QCoro::Task<void> YtDlpProcessRun::waitForEnd() const
{
    const OneShotSignal ended = m_ended;
    co_await ended.wait();
}

QCoro::Task<bool> YtDlpProcessRun::waitForEnd(std::chrono::milliseconds limit) const
{
    const OneShotSignal ended = m_ended;
    co_return co_await ended.wait(limit);
}

QCoro::Task<void> YtDlpProcessRun::stop(StopReason reason)
{
    auto self = shared_from_this();
    if (m_stop == StopReason::none)
        m_stop = reason;
    if (!m_started) {
        markStarted();
        QTimer::singleShot(0, this, [self] { self->execute(); });
    }
    if (auto handle = m_handle) {
        // The library sends SIGTERM to the group, SIGKILL after its grace, and reaps the tree.
        co_await handle->cancelAndWait();
    }
    co_await self->waitForEnd();
}

QCoro::Task<bool> YtDlpProcessRun::suspend()
{
    auto handle = m_handle;
    if (!handle || m_stop != StopReason::none)
        co_return false;
    co_return co_await handle->pause();
}

QCoro::Task<bool> YtDlpProcessRun::resume()
{
    auto handle = m_handle;
    if (!handle)
        co_return false;
    co_return co_await handle->resume();
}

void YtDlpProcessRun::clearRecoveryActive()
{
    if (!m_recoveryActive)
        return;
    m_recoveryActive = false;
    if (auto engine = m_engine.lock(); engine && engine->deps.httpRecovery)
        engine->deps.httpRecovery->clear(m_request.downloadId);
}

void YtDlpProcessRun::end(YtDlpTerminalEvent event)
{
    clearRecoveryActive();
    m_relay.reset();
    if (auto engine = m_engine.lock()) {
        auto it = engine->runs.find(m_request.downloadId);
        if (it != engine->runs.end() && it->get() == this)
            engine->runs.erase(it);
        engine->live.remove(this);
    }
    finish(std::move(event));
    m_ended.complete();
}

QCoro::Task<void> YtDlpProcessRun::execute()
{
    auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        co_await runProcess();
    } catch (...) {
        failure = std::current_exception();
    }
    if (isFinished())
        co_return;
    if (failure) {
        const YtDlpException error = asYtDlpException(failure);
        RedactedLog(m_request.contentBlind)
            .warning(QStringLiteral("[yt-dlp] Run failed: ") + error.message(),
                     QStringLiteral("[yt-dlp] Vault run failed"));
        end(YtDlpDownloadError{error});
    }
}

QCoro::Task<void> YtDlpProcessRun::runProcess()
{
    auto self = shared_from_this();
    auto engine = m_engine.lock();
    if (!engine)
        throw YtDlpException(YtDlpErrorType::unknown, QStringLiteral("The yt-dlp engine is gone"));
    const YtDlpDataSourceDependencies& deps = engine->deps;
    const YtDlpDownloadRequest& r = m_request;

    auto stopped = [this]() -> std::optional<YtDlpTerminalEvent> {
        switch (m_stop) {
        case StopReason::none: return std::nullopt;
        case StopReason::cancel: return YtDlpDownloadCancelled{};
        case StopReason::pause: return YtDlpDownloadPaused{};
        case StopReason::interrupt: return YtDlpDownloadInterrupted{};
        }
        return std::nullopt;
    };
    if (auto event = stopped()) {
        end(*event);
        co_return;
    }

    checkRunRequest(r, deps);

    const QString ytDlpPath = co_await engine->locateYtDlp();
    // A YouTube attempt runs with its policy's player clients, as its analysis did.
    QCoro::Task<QStringList> clientsOfAttempt = engine->playerClientsFor(r.youtubeAttempt.has_value());
    const QStringList playerClients = co_await clientsOfAttempt;
    auto pathOf = deps.tools.path;
    const std::optional<QString> ffmpegPath = co_await pathOf(BinaryType::ffmpeg);
    if (ffmpegPath)
        engine->ffmpegPath = ffmpegPath;

    const std::optional<QString> workspace =
        r.existingTempDir ? YtDlpWorkspace::ownedWorkspace(r.downloadId, *r.existingTempDir) : std::nullopt;
    const bool reused = workspace.has_value();
    m_workspace = reused ? *workspace : YtDlpWorkspace::create(r.downloadId);
    m_runDir = m_workspace;
    if (r.onTempDir) {
        auto callback = r.onTempDir;
        co_await callback(m_workspace);
    }
    if (auto event = stopped()) {
        end(*event);
        co_return;
    }
    if (YouTubeWorkspaceRecovery::appliesTo(r)) {
        QCoro::Task<void> beginning = beginWorkspaceRecovery(engine, reused);
        co_await beginning;
    }

    // Secrets for this run only, removed when the run ends on any road.
    LazyYtDlpAuthFiles auth(deps.authTempDir.isEmpty() ? AppPaths::temporaryDir() : deps.authTempDir);
    YtDlpRunFiles files;
    files.finalPathFile = QDir(m_workspace).filePath(QLatin1String(kFinalPathFile));
    files.formatIdsFile = QDir(m_workspace).filePath(QLatin1String(kFormatIdsFile));
    QFile::remove(files.finalPathFile);
    QFile::remove(files.formatIdsFile);

    engine->writeConfig(auth, files, r.route.proxyUrl, r.callContext, r.url);

    const bool anonymous = r.youtubeAttempt && !r.youtubeAttempt->usesCookies();
    YtDlpDownloadRequest effective = r;
    if (r.adaptiveOneShotRequest) {
        // Sent once here, never by yt-dlp: it reads the answer from the relay as often as it likes.
        const QMap<QString, QString> postHeaders = YtDlpAdaptiveRelay::postHeaders(
            r.callContext, r.adaptiveOneShotRequest->url(), r.cookiesNetscapeContent,
            QDateTime::currentSecsSinceEpoch());
        QCoro::Task<std::shared_ptr<YtDlpAdaptiveRelay>> opening =
            YtDlpAdaptiveRelay::open(*r.adaptiveOneShotRequest, postHeaders, r.route.proxyUrl);
        m_relay = co_await opening;
        effective.url = m_relay->url();
        appLogger().info(QStringLiteral("[yt-dlp] One-time browser request relayed for download ") +
                         QString::number(r.downloadId));
        if (auto event = stopped()) {
            m_relay.reset();
            end(*event);
            co_return;
        }
    }
    if (anonymous) {
        effective.cookiesFile.reset();
        effective.cookiesFromBrowser.reset();
    }
    if (m_recovery && m_recovery->pinnedFormat())
        // Partial bytes only resume with the formats they were made of.
        effective.format = m_recovery->pinnedFormat();
    if (!anonymous && r.cookiesNetscapeContent && !r.cookiesNetscapeContent->isEmpty()) {
        files.cookiesFile = auth.get().writeCookies(*r.cookiesNetscapeContent);
    } else if (effective.cookiesFile && !effective.cookiesFile->isEmpty()) {
        files.cookiesFile = effective.cookiesFile;
    } else if (r.allowCookieSnapshot && !anonymous && !effective.cookiesFromBrowser && deps.cookieSnapshot) {
        auto snapshotOf = deps.cookieSnapshot;
        const std::optional<QString> snapshot = co_await snapshotOf(r.url);
        if (snapshot && !snapshot->isEmpty())
            files.cookiesFile = auth.get().writeCookies(*snapshot);
    }
    const std::optional<QString> analysed = engine->takeAnalysis(r.url);
    // The analysis stands in for this run's extraction only on a first, plain run: the same
    // address with nothing an extraction would see differently (cookies, headers, a proxy, a
    // YouTube attempt, a relay) and nothing that decides before extracting (the archive).
    const bool plainRun = analysed && !r.resolvedMediaInfoJson && !r.adaptiveOneShotRequest && !r.youtubeAttempt &&
                          !reused && !m_recovery && !files.configFile && !files.cookiesFile &&
                          !(effective.cookiesFromBrowser && !effective.cookiesFromBrowser->trimmed().isEmpty()) &&
                          !r.liveFromStart && !r.archiveEnabled;
    const std::optional<QString> infoDocument = r.resolvedMediaInfoJson ? r.resolvedMediaInfoJson
                                                : plainRun                ? analysed
                                                                          : std::nullopt;
    if (infoDocument) {
        const QString infoPath = QDir(m_workspace).filePath(QLatin1String(kInfoJsonFile));
        QFile::remove(infoPath);
        YtDlpAuthFiles::writePrivateFile(infoPath, infoDocument->toUtf8());
        files.infoJsonFile = infoPath;
    }

    // Where yt-dlp reads the video's page itself, the one the built-in browser loaded stands in.
    const ContainedProcessRunner::Environment pageEnvironment = YtDlpWebViewPage::forDownload(
        auth, r.adaptiveOneShotRequest || !deps.webViewSnapshot ? std::nullopt : deps.webViewSnapshot(r.url), r.downloadId);

    // A run that loaded the analysis and that yt-dlp ended with its error before any media arrived
    // goes again as before, from the page: the media the analysis found may have moved or expired,
    // and yt-dlp itself only retries a loaded document when it is told to stop at errors. A run
    // killed or broken off mid-way fails as it would have from the page.
    bool fromAnalysis = plainRun;
    decltype(m_handle->events()) stream;
    for (;;) {
        QStringList arguments;
        try {
            arguments = YtDlpArguments::download(effective, m_runDir, files, ffmpegPath, playerClients);
        } catch (const ArgumentError& e) {
            throw YtDlpException(YtDlpErrorType::unknown, readableMessage(e));
        }

        ContainedProcessRunner runner(deps.processGateway ? deps.processGateway
                                                          : std::make_shared<NativeContainedProcessGateway>());
        // The native side keeps an attempt until its cleanup; time and chance keep a later run of the
        // same download from meeting one that a failed teardown left behind.
        const QString attemptId = QStringLiteral("ytdlp-%1-%2-%3")
                                      .arg(r.downloadId > 0 ? QString::number(r.downloadId) : QStringLiteral("adhoc"))
                                      .arg(std::chrono::duration_cast<std::chrono::microseconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count())
                                      .arg(QRandomGenerator::global()->bounded(2147483647));
        // Unless told otherwise yt-dlp names its files and writes its output lines in the locale's
        // encoding, while the engine finds files and reads lines as UTF-8.
        ContainedProcessRunner::Environment environment{{QStringLiteral("PYTHONUTF8"), QStringLiteral("1")},
                                                        {QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8")},
                                                        {QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1")}};
        if (!files.infoJsonFile)
            environment += pageEnvironment;
        try {
            m_handle = co_await runner.start(arguments, attemptId, environment, ytDlpPath);
        } catch (const YtDlpException&) {
            throw;
        } catch (...) {
            const YtDlpException cause = asYtDlpException(std::current_exception());
            throw YtDlpException(YtDlpErrorType::binaryUnavailable,
                                 QStringLiteral("yt-dlp could not be started: ") + cause.message());
        }
        stream = m_handle->events();
        OneShotSignal done;
        QObject::connect(stream.get(), &ContainedProcessEventStream::output, this,
                         [this](const ContainedProcessOutput& line) { onOutput(line); });
        QObject::connect(stream.get(), &ContainedProcessEventStream::exited, this,
                         [this](const ContainedProcessExit& exit) { m_exitCode = exit.exitCode; });
        QObject::connect(stream.get(), &ContainedProcessEventStream::done, this, [done]() mutable { done.complete(); });
        stream->listen();
        if (m_stop != StopReason::none) {
            auto handle = m_handle;
            co_await handle->cancelAndWait();
        }
        co_await done.wait();
        const OneShotSignal pumpIdle = m_pumpIdle;
        co_await pumpIdle.wait();
        if (!fromAnalysis || m_exitCode != 1 || m_last.downloadedBytes.value_or(0) > 0 ||
            m_stop != StopReason::none || stream->error())
            break;
        appLogger().info(QStringLiteral("[yt-dlp] The analysis did not hold for download ") +
                         QString::number(r.downloadId) + QStringLiteral("; reading its page again"));
        fromAnalysis = false;
        files.infoJsonFile.reset();
        clearFolder(m_workspace);
        m_stderrTail.clear();
        m_exitCode.reset();
        m_last = YtDlpProgress{};
    }
    auth.reset();
    m_relay.reset();
    QFile::remove(QDir(m_workspace).filePath(QLatin1String(kInfoJsonFile)));

    if (auto event = stopped()) {
        end(*event);
        co_return;
    }
    QCoro::Task<void> concluding = concludeRun(engine, stream->error());
    co_await concluding;
}

// A request the run refuses before anything starts: an address or output name yt-dlp must not get, a
// page the built-in browser has not played, resolved media information that does not hold.
void YtDlpProcessRun::checkRunRequest(const YtDlpDownloadRequest& r, const YtDlpDataSourceDependencies& deps)
{
    if (!YtDlpArguments::isAcceptableUrl(r.url))
        throw YtDlpException(YtDlpErrorType::unknown, QStringLiteral("The download address is not an absolute http(s) URL"));
    if (!YtDlpArguments::isAcceptableOutputTemplate(r.outputTemplate))
        throw YtDlpException(YtDlpErrorType::unknown, QStringLiteral("The output template must be a relative name"));
    if (r.requireWebViewSnapshot && !(deps.webViewSnapshot && deps.webViewSnapshot(r.url)))
        throw YtDlpException(YtDlpErrorType::browserContextRequired,
                             QStringLiteral("Open the video in the built-in browser and play it, then try again."));
    if (r.resolvedMediaInfoJson && !YtDlpInfoJson::isAcceptableResolvedMediaInfo(*r.resolvedMediaInfoJson))
        throw YtDlpException(YtDlpErrorType::unknown, QStringLiteral("The resolved media information was refused"));
}

QCoro::Task<void> YtDlpProcessRun::beginWorkspaceRecovery(std::shared_ptr<YtDlpEngineState> engine, bool reused)
{
    auto self = shared_from_this();
    const YtDlpDownloadRequest& r = m_request;
    const YtDlpDataSourceDependencies& deps = engine->deps;
    // Checkpoint copies can be large: the file work runs off the event loop.
    using Began = std::pair<std::optional<YouTubeWorkspaceRecovery>, std::optional<YtDlpException>>;
    QFuture<Began> beginning = runConcurrently([request = r, workspace = m_workspace, reused]() -> Began {
        try {
            return {YouTubeWorkspaceRecovery::begin(request, workspace, reused), std::nullopt};
        } catch (const YtDlpException& e) {
            return {std::nullopt, e};
        }
    });
    Began began = co_await beginning;
    if (began.second)
        throw *began.second;
    m_recovery = std::move(began.first);
    m_runDir = m_recovery->runDir();
    engine->chainWorkspaces.insert(m_recovery->recoveryChainId(), m_workspace);
    if (const auto refresh = m_recovery->refreshNumber(); refresh && deps.httpRecovery) {
        m_recoveryActive = true;
        deps.httpRecovery->setActive(r.downloadId, *refresh);
    }
}

// What the finished process left: its lost output, a format that drifted from the checkpoint's, a
// failure with the formats it chose, or the promoted result.
QCoro::Task<void> YtDlpProcessRun::concludeRun(std::shared_ptr<YtDlpEngineState> engine,
                                              std::shared_ptr<const Exception> lostOutput)
{
    auto self = shared_from_this();
    const YtDlpDownloadRequest& r = m_request;
    const YtDlpDataSourceDependencies& deps = engine->deps;
    if (lostOutput)
        throw YtDlpException(YtDlpErrorType::unknown, QStringLiteral("yt-dlp output was lost: ") + readableMessage(*lostOutput));
    const auto [chosenIds, chosenProtocols] = chosenFormats(m_workspace);
    if (m_recovery) {
        if (const auto drift = m_recovery->formatDrift(chosenIds)) {
            const YtDlpException guarded = co_await recoveryFailure(*drift, chosenIds);
            throw guarded;
        }
    }
    writeIdentitySidecar(chosenIds, chosenProtocols);
    const QString stderrText = m_stderrTail.join(QLatin1Char('\n'));
    if ((r.subtitlesEnabled || r.requireSubtitles) && deps.onSubtitleFailure &&
        (stderrText.contains(QLatin1String("There are no subtitles for the requested languages")) ||
         stderrText.contains(QLatin1String("Unable to download video subtitles"))))
        deps.onSubtitleFailure(r.subtitleLanguages);
    if (m_exitCode != 0) {
        const YtDlpException failure =
            YtDlpFailure::fromRun(m_stderrTail, m_exitCode, YtDlpWorkspace::partialBytesInDirectory(m_workspace));
        YtDlpException::Details details = failure.details();
        if (!chosenIds.isEmpty())
            details.insert(QStringLiteral("selected_format_identity"), chosenIds.join(QLatin1Char('+')));
        if (engine->ytDlpVersion)
            details.insert(QStringLiteral("engine_revision"), *engine->ytDlpVersion);
        const YtDlpException error(failure.type(), failure.message(), details);
        if (m_recovery) {
            const YtDlpException recorded = co_await recoveryFailure(error, chosenIds);
            throw recorded;
        }
        throw error;
    }

    YtDlpDownloadComplete complete = co_await promote(m_workspace);
    complete.engineRevision = engine->ytDlpVersion;
    if (m_recovery && r.youtubeHlsFallback) {
        complete.producedByHlsFallback = true;
        complete.hlsFallbackHeight = chosenHeight(m_workspace);
    }
    if (m_recovery)
        m_recovery->succeeded(m_last.downloadedBytes.value_or(0));
    end(complete);
}

QCoro::Task<YtDlpException> YtDlpProcessRun::recoveryFailure(YtDlpException error, QStringList chosenIds)
{
    auto self = shared_from_this();
    // The recovery state is not touched elsewhere while the run waits here.
    YouTubeWorkspaceRecovery* recovery = &*m_recovery;
    QFuture<YtDlpException> recording =
        runConcurrently([recovery, error, chosenIds] { return recovery->failed(error, chosenIds); });
    co_return co_await recording;
}

QCoro::Task<YtDlpDownloadComplete> YtDlpProcessRun::promote(QString workspace)
{
    YtDlpDownloadComplete complete;
    complete.selectedFormatIdentity = chosenFormats(workspace).first;

    QString output = lastLineOf(QDir(workspace).filePath(QLatin1String(kFinalPathFile)));
    if (!output.isEmpty() && !isInside(output, workspace))
        throw YtDlpException(YtDlpErrorType::unknown, QStringLiteral("yt-dlp wrote its output outside the workspace"));
    if (output.isEmpty() || !QFileInfo(output).isFile()) {
        if (!m_request.skipDownload)
            throw YtDlpException(YtDlpErrorType::unknown, QStringLiteral("yt-dlp finished without an output file"));
        // Nothing was to be downloaded, only the side files asked for (a subtitle): they are the
        // run's result and go to the save folder like a download's.
        const QStringList sideFiles = skippedDownloadSideFiles(workspace);
        if (sideFiles.isEmpty())
            co_return complete;
        complete.outputPath = placeSideFiles(sideFiles);
        co_return complete;
    }

    QDir().mkpath(m_request.outputDir);
    const QString mainName = QFileInfo(output).fileName();
    const auto [stem, mainSuffix] = NoReplacePromotion::splitName(mainName);
    QList<NoReplacePromotion::Item> items{{output, mainSuffix}};
    // Side files of the same output: subtitles, thumbnail, kept per-format originals. Partial
    // bytes and their recovery checkpoints stay in the workspace, which is discarded with them.
    const QFileInfoList entries = QDir(QFileInfo(output).path()).entryInfoList(QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name == mainName || !name.startsWith(stem + QLatin1Char('.')) || name.endsWith(QLatin1String(".part")) ||
            name.endsWith(QLatin1String(".ytdl")) || name.endsWith(QLatin1String(YouTubeRecoveryCheckpoint::kSuffix)))
            continue;
        items.append({entry.absoluteFilePath(), name.mid(stem.size())});
    }
    // The receipt lets a start after a crash between this move and the record's completion find
    // the file; it counts only once it names the final file.
    YouTubePromotionReceipt receipt{m_request.downloadId, mainName, QFileInfo(output).size(), false, false};
    receipt.write(workspace);
    QStringList placed;
    try {
        placed = NoReplacePromotion::promoteGroup(items, m_request.outputDir, stem);
    } catch (const Exception& e) {
        const bool full = e.message().contains(QLatin1String("No space")) || readableMessage(e).contains(QLatin1String("No space"));
        throw YtDlpException(full ? YtDlpErrorType::diskFull : YtDlpErrorType::unknown,
                             QStringLiteral("The finished file could not be moved to the save folder: ") + readableMessage(e));
    }
    complete.outputPath = placed.first();
    receipt.outputName = QFileInfo(complete.outputPath).fileName();
    receipt.promoted = true;
    if (!receipt.write(workspace))
        appLogger().warning(QStringLiteral("[yt-dlp] Could not record the promoted output"));
    co_return complete;
}

QString YtDlpProcessRun::templateStem() const
{
    QString stem = m_request.outputTemplate;
    if (stem.endsWith(QLatin1String(".%(ext)s")))
        stem.chop(8);
    return stem;
}

QStringList YtDlpProcessRun::skippedDownloadSideFiles(const QString& workspace) const
{
    // Only a stem without template fields names the files; the run's own files are hidden.
    const QString stem = templateStem();
    if (stem.isEmpty() || stem.contains(QLatin1String("%(")))
        return {};
    const QFileInfo stemPath(QDir(workspace).filePath(stem));
    const QString prefix = stemPath.fileName() + QLatin1Char('.');
    QStringList files;
    for (const QFileInfo& entry : QDir(stemPath.path()).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name)) {
        const QString name = entry.fileName();
        if (name.startsWith(prefix) && !name.endsWith(QLatin1String(".part")) && !name.endsWith(QLatin1String(".ytdl"))
            && isInside(entry.absoluteFilePath(), workspace))
            files.append(entry.absoluteFilePath());
    }
    return files;
}

QString YtDlpProcessRun::placeSideFiles(const QStringList& files)
{
    // One group under the stem, so that a taken name moves the counter before the language:
    // "Talk (1).en.vtt", as a subtitle's own name is chosen.
    const QString stem = QFileInfo(templateStem()).fileName();
    QList<NoReplacePromotion::Item> items;
    for (const QString& file : files)
        items.append({file, QFileInfo(file).fileName().mid(stem.size())});
    QDir().mkpath(m_request.outputDir);
    try {
        return NoReplacePromotion::promoteGroup(items, m_request.outputDir, stem).first();
    } catch (const Exception& e) {
        const bool full = readableMessage(e).contains(QLatin1String("No space"));
        throw YtDlpException(full ? YtDlpErrorType::diskFull : YtDlpErrorType::unknown,
                             QStringLiteral("The finished file could not be moved to the save folder: ") + readableMessage(e));
    }
}

std::optional<int> YtDlpProcessRun::chosenHeight(const QString& workspace)
{
    const QString field = lastLineOf(QDir(workspace).filePath(QLatin1String(kFormatIdsFile))).section(QLatin1Char('\t'), 2, 2);
    bool numeric = false;
    const int height = field.toInt(&numeric);
    return numeric && height > 0 ? std::optional<int>(height) : std::nullopt;
}

std::pair<QStringList, QStringList> YtDlpProcessRun::chosenFormats(const QString& workspace)
{
    const QStringList fields = lastLineOf(QDir(workspace).filePath(QLatin1String(kFormatIdsFile))).split(QLatin1Char('\t'));
    auto parts = [](const QString& text) {
        return text.isEmpty() || text == QLatin1String("NA") ? QStringList() : text.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    };
    return {parts(fields.value(0)), parts(fields.value(1))};
}

void YtDlpProcessRun::writeIdentitySidecar(const QStringList& formatIds, const QStringList& protocols)
{
    if (formatIds.isEmpty())
        return;
    YtDlpIdentitySidecar sidecar;
    sidecar.downloadId = m_request.downloadId;
    sidecar.url = m_request.url;
    sidecar.formatIds = formatIds;
    sidecar.protocols = protocols;
    sidecar.authMode = m_request.youtubeAttempt ? std::optional(m_request.youtubeAttempt->authMode) : std::nullopt;
    if (!sidecar.write(m_runDir))
        appLogger().warning(QStringLiteral("[yt-dlp] Could not write the workspace identity"));
}

void YtDlpProcessRun::onOutput(const ContainedProcessOutput& line)
{
    if (line.stream == QLatin1String("stderr")) {
        m_stderrTail.append(line.text);
        if (m_stderrTail.size() > kStderrTailLines)
            m_stderrTail.removeFirst();
        // A recording that ffmpeg makes (a live stream) prints no "[download]" lines: ffmpeg's own
        // statistics say how far it got.
        if (const std::optional<qint64> recorded = recordedMsOf(line.text); recorded && recorded > m_last.recordedMs) {
            m_pending.push_back(line.text);
            if (!m_pumping) {
                m_pumping = true;
                m_pumpIdle = OneShotSignal();
                pumpProgress();
            }
        }
        return;
    }
    if (line.text.startsWith(QLatin1String("[download]")) || phaseOf(line.text)) {
        m_pending.push_back(line.text);
        if (!m_pumping) {
            m_pumping = true;
            m_pumpIdle = OneShotSignal();
            pumpProgress();
        }
    } else if (line.text.startsWith(QLatin1String("ERROR:")) || line.text.startsWith(QLatin1String("WARNING:"))) {
        m_stderrTail.append(line.text);
    }
}

QCoro::Task<void> YtDlpProcessRun::pumpProgress()
{
    auto self = shared_from_this();
    while (!m_pending.empty()) {
        QString line = std::move(m_pending.front());
        m_pending.pop_front();
        // Of a burst of progress lines only the newest matters.
        if (line.startsWith(QLatin1String("[download]")) && !m_pending.empty() &&
            m_pending.front().startsWith(QLatin1String("[download]")))
            continue;
        if (const std::optional<qint64> recorded = recordedMsOf(line)) {
            if (recorded <= m_last.recordedMs)
                continue;
            YtDlpProgress update = m_last;
            update.recordedMs = recorded;
            m_last = update;
            Q_EMIT progress(update);
            continue;
        }
        if (const auto phase = phaseOf(line)) {
            YtDlpProgress update = m_last;
            update.percentage = 100;
            update.speed.reset();
            update.etaSeconds.reset();
            update.status = *phase;
            m_last = update;
            Q_EMIT progress(update);
            continue;
        }
        std::optional<YtDlpProgressDto> parsed;
        try {
            parsed = co_await ytdlpParseProgress(line);
        } catch (...) {
            parsed.reset();
        }
        if (!parsed)
            continue;
        YtDlpProgress update;
        update.percentage = std::clamp(parsed->percent, 0.0, 100.0);
        if (parsed->downloadedBytes)
            update.downloadedBytes = qint64(*parsed->downloadedBytes);
        if (parsed->totalBytes)
            update.totalBytes = qint64(*parsed->totalBytes);
        update.speed = parsed->speed;
        if (parsed->eta)
            update.etaSeconds = qint64(*parsed->eta);
        update.status = statusFromNative(parsed->status);
        if (update.downloadedBytes.value_or(0) > 0)
            clearRecoveryActive(); // the refreshed address delivers
        m_last = update;
        Q_EMIT progress(update);
    }
    m_pumping = false;
    m_pumpIdle.complete();
}

} // namespace tarvo
