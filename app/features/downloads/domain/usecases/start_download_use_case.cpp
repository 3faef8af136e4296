/*
 * Turns a start request into a stored download record and a yt-dlp run, or into a refusal. call()
 * takes a work lease and turns exceptions into failures; callAdmitted() runs the checks and picks
 * the path by the prefix of the quality id. The yt-dlp path chooses formats, makes sure of FFmpeg,
 * names the file, stores the record, admits it and launches a monitor. Checks refuse by throwing
 * StartRefusal; once a record exists, a failed admission also marks it failed. Running monitors
 * share one map keyed by download id, and each leaves it when its run ends.
 */
#include "features/downloads/domain/usecases/start_download_use_case.h"

#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/logging/redacted_log.h"
#include "core/network/network_target_policy.h"
#include "core/services/disk_space_service.h"
#include "core/utils/concurrent_run.h"
#include "core/utils/file_utils.h"
#include "core/utils/validators.h"
#include "features/downloads/domain/rules/yt_dlp_policies.h"
#include "features/downloads/domain/entities/retry_download_plan.h"
#include "features/downloads/domain/recovery/container_planner.h"
#include "features/downloads/domain/services/download_referer_holder.h"
#include "features/downloads/domain/services/format_selector_service.h"
#include "features/downloads/domain/rules/language_and_container_policy.h"
#include "features/settings/domain/entities/quality_resolution_parser.h"
#include "features/downloads/domain/entities/download_config_request.h"
#include "features/downloads/domain/usecases/yt_dlp_download_monitor.h"
#include "features/vault/domain/rules/vault_error_code.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent>

namespace tarvo {

using std::chrono::milliseconds;

namespace {

// Added to the need of the save folder and to that of the temporary folder, so a download of
// unknown size is still refused when less than this is free.
constexpr qint64 kPreflightReserveBytes = 524288000; // 500 MiB

// Gives the text used as file extension and as the container name for ContainerPlanner. The switch
// has no default, so a compiler that warns about switches can point out a new container without a
// case; a value outside the enum gives mp4.
QString containerExtension(ContainerFormatPreference container)
{
    switch (container) {
    case ContainerFormatPreference::mp4: return QStringLiteral("mp4");
    case ContainerFormatPreference::mkv: return QStringLiteral("mkv");
    case ContainerFormatPreference::webm: return QStringLiteral("webm");
    case ContainerFormatPreference::avi: return QStringLiteral("avi");
    case ContainerFormatPreference::mov: return QStringLiteral("mov");
    case ContainerFormatPreference::m4v: return QStringLiteral("m4v");
    case ContainerFormatPreference::flv: return QStringLiteral("flv");
    }
    return QStringLiteral("mp4");
}

// Used for the debug line in callAdmitted(); the selectors are built from the enum and not from
// these texts.
QString videoCodecDisplayName(VideoCodecPreference codec)
{
    switch (codec) {
    case VideoCodecPreference::auto_: return QStringLiteral("Auto");
    case VideoCodecPreference::h264: return QStringLiteral("H.264");
    case VideoCodecPreference::h265: return QStringLiteral("H.265");
    case VideoCodecPreference::vp9: return QStringLiteral("VP9");
    case VideoCodecPreference::av1: return QStringLiteral("AV1");
    }
    return QStringLiteral("Auto");
}

// A check that refuses the request: its failure is the answer as it is, never wrapped like an
// unexpected error.
struct StartRefusal {
    // The base pointer lets download, validation and network errors travel in one type and reach
    // the Result unchanged. StartRefusal does not derive from std::exception, so whoever catches
    // errors of a start needs a separate handler for it.
    std::shared_ptr<const Exception> error;
};

// Throws, so that a helper several calls down can end the start without passing a result back up.
// The data carries a fixed code, such as "insufficient_disk_space", by which a caller can tell
// refusals apart without reading the message.
[[noreturn]] void raiseDownload(const QString& message, QVariant data = {})
{
    throw StartRefusal{std::make_shared<DownloadException>(AppException::download(message, std::nullopt, std::move(data)))};
}

// The same way out for a request that is wrong in itself, reported as a validation error.
[[noreturn]] void raiseValidation(const QString& message)
{
    throw StartRefusal{std::make_shared<ValidationException>(AppException::validation(message))};
}

Result<DownloadEntity> downloadFailure(const QString& message)
{
    return Result<DownloadEntity>::failure(DownloadException(AppException::download(message)));
}

// Converts to the fractional seconds the run takes: 1500 ms gives 1.5. A missing bound stays
// missing and does not become 0, which would be a real position.
std::optional<double> seconds(std::optional<milliseconds> value)
{
    if (!value)
        return std::nullopt;
    return double(value->count()) / 1000.0;
}

// Turns an empty text into no value, so that an option left blank counts as not set.
std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Stores the chapters as a compact JSON array. A video without chapters gives no value rather than
// "[]".
std::optional<QString> chaptersJson(const VideoInfo& info)
{
    if (info.chapters.isEmpty())
        return std::nullopt;
    QJsonArray array;
    for (const ChapterInfo& c : info.chapters)
        array.append(QJsonObject{{QStringLiteral("title"), c.title},
                                 {QStringLiteral("startTime"), c.startTime},
                                 {QStringLiteral("endTime"), c.endTime}});
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

// Fills in the dependencies that have a default, namely the clock, the disk probe, the temporary
// folder and a limit of three downloads, then freezes the set. Work admission, the dispatch guard,
// slot admission and the cookie registry may stay null and are tested where they are used.
StartDownloadUseCase::StartDownloadUseCase(StartDownloadDependencies dependencies)
    : m_monitors(std::make_shared<QHash<qint64, std::shared_ptr<YtDlpDownloadMonitor>>>())
{
    if (!dependencies.clock)
        dependencies.clock = systemClock();
    if (!dependencies.freeBytesAt)
        dependencies.freeBytesAt = [](QString path) { return DiskSpaceService::freeBytesAt(path); };
    if (dependencies.temporaryFolder.isEmpty())
        dependencies.temporaryFolder = QDir::tempPath();
    if (!dependencies.concurrencyLimit)
        dependencies.concurrencyLimit = [] { return 3; };
    // Shared and const, because monitors and background subtitle runs hold the same set while they
    // work.
    m_deps = std::make_shared<const StartDownloadDependencies>(std::move(dependencies));
}

// runDetached() holds the map by weak pointer, so a coroutine that resumes after the map is gone
// finds nothing to remove.
StartDownloadUseCase::~StartDownloadUseCase()
{
    // A running download reports to this use case's callbacks and writes through its repository;
    // neither outlives the one who built it, so its downloads stop with it.
    for (const std::shared_ptr<YtDlpDownloadMonitor>& monitor : std::as_const(*m_monitors))
        monitor->abandon();
}

// True from launchMonitor() until the run ends. A subtitle-only run is not in the map and gives
// false here.
bool StartDownloadUseCase::isMonitoring(qint64 downloadId) const { return m_monitors->contains(downloadId); }

// ---- call ------------------------------------------------------------------------------------

QCoro::Task<Result<DownloadEntity>> StartDownloadUseCase::call(StartDownloadRequest request)
{
    // A null lease has two meanings: without a work admission there is nothing to hold and the
    // start goes on, while with one it means that admission is closed and the start is refused.
    std::shared_ptr<void> lease;
    if (m_deps->workAdmission) {
        lease = m_deps->workAdmission->tryAcquireForNewDownload();
        if (!lease)
            co_return downloadFailure(QStringLiteral("process_work_admission_closed_for_update"));
    }
    // Read now because the request is moved into callAdmitted(), and the handler below still needs
    // to know whether to redact.
    const bool vault = request.isVaultDownload();
    try {
        co_return co_await callAdmitted(std::move(request), std::move(lease));
    } catch (const StartRefusal& refusal) {
        // A refusal already holds the error meant for the caller, so it gets no "Download failed"
        // prefix and no error log here.
        co_return Result<DownloadEntity>::failure(refusal.error);
    } catch (const std::exception& e) {
        const RedactedLog log(vault);
        // A vault download reports a code in place of the exception's message, both in the log and
        // in the returned failure.
        const QString vaultText = QStringLiteral("Vault download failed: ") + vaultErrorCode(std::current_exception());
        log.error(QStringLiteral("❌ Download failed"), vaultText, readableMessage(e));
        co_return downloadFailure(log.text(QStringLiteral("Download failed: ") + readableMessage(e), vaultText));
    }
}

// Runs the checks in a fixed order and hands the request to one of three paths. Each check either
// passes or throws StartRefusal for call() to return. The browser intent lookup is the one step
// that can end the start early with success.
QCoro::Task<Result<DownloadEntity>> StartDownloadUseCase::callAdmitted(StartDownloadRequest request, std::shared_ptr<void> lease)
{
    const bool vault = request.isVaultDownload();
    // The page's address was judged, resolved, when it was analysed; the chosen quality's own media
    // address is fetched too, and is judged here on the addresses its name resolves to as well.
    {
        bool never = NetworkTargetPolicy::isNeverTargetAsWritten(QUrl(request.videoInfo.url));
        const QUrl media(request.quality.encryptedUrl);
        // Quality ids such as "ytdlp:best" also parse as addresses, with "ytdlp" as their scheme.
        // Looking at the scheme keeps them out of the name lookup, which makes sense for http and
        // https alone.
        if (!never && media.isValid() && (media.scheme() == u"http" || media.scheme() == u"https")) {
            QCoro::Task<bool> judgingMedia = NetworkTargetPolicy::isNeverTarget(media);
            never = co_await judgingMedia;
        }
        if (never) {
            appLogger().warning(QStringLiteral("[Download] Start refused: a link-local, unspecified or multicast address is no download target"));
            raiseValidation(NetworkTargetPolicy::neverTargetMessage());
        }
    }
    CookieChoice cookies;
    cookies.browser = resolveBrowserCookieSource(request.cookiesFile, request.cookiesFromBrowser,
                                                        request.cookiesNetscapeContent, request.videoInfo.url);
    // Inherited means that the request named no browser and the registry supplied one.
    cookies.inherited = !request.cookiesFromBrowser && cookies.browser.has_value();
    // An inherited browser is taken out of the fallback chain, so that it is not tried twice: with
    // "firefox" inherited, firefox and chrome become chrome. A chain beside an explicit choice is
    // kept whole. The test of inherited comes first because the browser may be empty otherwise.
    for (const QString& browser : request.cookiesFromBrowserFallbackChain)
        if (!cookies.inherited || browser != *cookies.browser)
            cookies.fallbackChain << browser;

    // Without a guard there is no connection rule. With one, a start that would be parked paused
    // is refused as well.
    if (m_deps->dispatchGuard) {
        const bool allowed = co_await m_deps->dispatchGuard->allowsDispatch();
        if (!allowed)
                throw StartRefusal{std::make_shared<NetworkException>(AppException::network(
                QStringLiteral("Wi-Fi-only mode requires a Wi-Fi connection."), std::nullopt,
                QStringLiteral("wifi_only_required")))};
    }
    // A one-shot POST cannot wait in the queue, so the contradiction is refused before a record
    // exists. Later the same kind of request also bypasses slot admission.
    if (request.startPaused && request.adaptiveOneShotRequest)
        raiseValidation(QStringLiteral("A one-shot browser POST must start immediately"));
    // Required subtitles need subtitles switched on, a video quality and at least one language
    // that is not blank; a list holding just " " is refused. The request is captured by reference,
    // so a second call sees what the rules changed in between.
    const auto checkRequiredSubtitles = [&request] {
        if (!request.requireSubtitles)
            return;
        const bool language = std::any_of(request.subtitlesLanguages.begin(), request.subtitlesLanguages.end(),
                                          [](const QString& l) { return !l.trimmed().isEmpty(); });
        if (!request.subtitlesEnabled || request.quality.mediaType != MediaType::video || !language)
            raiseValidation(QStringLiteral("Required subtitles need a subtitle-enabled video job and language"));
    };
    checkRequiredSubtitles();
    RedactedLog(vault).info(QStringLiteral("🚀 Starting download for: ") + request.videoInfo.title,
                            QStringLiteral("Starting Vault download"));
    if (!vault) {
        appLogger().debug(QStringLiteral("🔧 Quality: ") + request.quality.qualityText);
        appLogger().debug(QStringLiteral("🔧 Codec: %1, Container: %2")
                              .arg(videoCodecDisplayName(request.videoCodecPreference),
                                   containerExtension(request.containerFormatPreference)));
    }

    // Makes a repeated browser request harmless: an intent that already has a record returns that
    // record and starts nothing. A failed lookup ends the start, since going on could create a
    // second record for the same intent.
    if (request.browserIntentId) {
        const Result<std::optional<DownloadEntity>> found =
            co_await m_deps->repository->getDownloadByBrowserIntentId(*request.browserIntentId);
        if (found.isFailure())
            co_return Result<DownloadEntity>::failure(found.exceptionPtr());
        if (*found.dataOrNull())
            co_return Result<DownloadEntity>::success(**found.dataOrNull());
    }

    // After the connection check and the reuse of a browser intent: a refused or repeated start
    // asks for no FFmpeg repair and is judged by no rule.
    if (hasLanguageAndContainerRules(request)) {
        // FFmpeg matters only to a container that needs converting; asking costs a tool lookup.
        std::optional<bool> ffmpegAvailable;
        // No value means that FFmpeg was not asked about, which differs from false, where it was
        // asked for and is missing. The repair is tried only when no path is known.
        if (m_deps->ytDlp && LanguageAndContainerPolicy::needsConversion(request.containerFormatPreference)) {
            ffmpegAvailable = m_deps->ytDlp->ffmpegPath().has_value();
            if (!*ffmpegAvailable) {
                QCoro::Task<bool> lookup = m_deps->ytDlp->ensureFFmpegOrRepair();
                ffmpegAvailable = co_await lookup;
            }
        }
        if (const std::optional<LanguageAndContainerBlock> blocked = applyLanguageAndContainerRules(request, ffmpegAvailable)) {
            const QString message = LanguageAndContainerPolicy::blockMessage(*blocked);
            appLogger().warning(QStringLiteral("[Download] Start refused by the language and container rules: ") + message);
            raiseDownload(message, QStringLiteral("language_container_rule_blocked"));
        }
        // The subtitle rule may have turned the subtitles off or changed their languages.
        checkRequiredSubtitles();
    }

    // Has to come before the disk check and the naming, which both work on this path.
    if (!Validators::isValidPath(request.savePath)) {
        RedactedLog(vault).error(QStringLiteral("Save path rejected by path validation: ") + request.savePath,
                                 QStringLiteral("Vault save path rejected by path validation"));
        raiseValidation(QStringLiteral("Invalid save path"));
    }

    const RequestedSpan span = requestedSpanOf(request);
    // A shortage leaves checkDiskSpace() as a StartRefusal and passes through this co_await to
    // call(). A normal return means that there is room, or that the free space is unknown.
    QCoro::Task<void> preflight = checkDiskSpace(request, span);
    co_await preflight;

    // A synchronised folder gives a warning and does not stop the start.
    if (const std::optional<QString> service = detectCloudSyncFolder(request.savePath))
        appLogger().warning(QStringLiteral("⚠️ Download folder is inside %1. Downloads are protected via temp dir isolation, "
                                           "but consider using a local folder for best performance.")
                                .arg(*service));

    const VideoPlatform platform = request.callContext.platformOf(request.videoInfo.url);
    appLogger().debug(QStringLiteral("Platform: ") + videoPlatformName(platform));

    // Copied because the request is moved into the chosen path while the id is still being
    // compared.
    const QString qualityId = request.quality.encryptedUrl;
    // Tested before the paths part, so a vault request with a gallery quality never reaches the
    // gallery path.
    if (vault && qualityId.startsWith(QLatin1String("gallerydl:")))
        raiseDownload(QStringLiteral("Gallery downloads cannot be saved directly to Vault"),
                      QStringLiteral("vault_gallery_download_unsupported"));
    // The lease guards the admission alone: a path under way (an FFmpeg repair, a slot to wait for)
    // keeps no update from installing.
    if (qualityId.startsWith(QLatin1String("ytdlp:subtitle:"))) {
        appLogger().info(QStringLiteral("📝 [Download] Subtitle-only download"));
        // The task starts running at the call, so the path is under way when the lease is dropped.
        // Awaiting it first would hold the lease until the path had finished.
        QCoro::Task<Result<DownloadEntity>> path = downloadSubtitleOnly(std::move(request), cookies.browser, platform);
        lease.reset();
        co_return co_await path;
    }
    if (qualityId.startsWith(QLatin1String("ytdlp:"))) {
        // The yt-dlp path gets the whole cookie choice with its fallback chain, and the requested
        // length for the record. The other two paths get the browser alone.
        QCoro::Task<Result<DownloadEntity>> path = downloadWithYtdlp(std::move(request), cookies, span.requested, platform);
        lease.reset();
        co_return co_await path;
    }
    if (qualityId.startsWith(QLatin1String("gallerydl:"))) {
        appLogger().info(QStringLiteral("[Download] Gallery-dl media download"));
        QCoro::Task<Result<DownloadEntity>> path = downloadWithGalleryDl(std::move(request), cookies.browser, platform);
        lease.reset();
        co_return co_await path;
    }
    // An id with neither prefix, such as a plain media address, ends here as a refusal.
    appLogger().error(QStringLiteral("❌ Legacy API quality selected — no longer supported"));
    raiseDownload(QStringLiteral("Legacy API qualities are no longer supported. Please re-extract the video to get updated "
                                 "quality options."));
}

// An explicit choice wins: when the request names a browser, a cookie file or cookie text, the
// registry is not asked and the answer is the request's browser, which may be none. Otherwise the
// registry looks one up for the media address. callAdmitted() compares the answer with the request
// to see whether it was inherited.
std::optional<QString>
StartDownloadUseCase::resolveBrowserCookieSource(const std::optional<QString>& cookiesFile,
                                                        const std::optional<QString>& cookiesFromBrowser,
                                                        const std::optional<QString>& cookiesNetscapeContent,
                                                        const QString& mediaUrl) const
{
    if (cookiesFromBrowser || cookiesFile || cookiesNetscapeContent)
        return cookiesFromBrowser;
    if (!m_deps->cookieSourceRegistry)
        return std::nullopt;
    return m_deps->cookieSourceRegistry->lookup(mediaUrl);
}

// Accepts five formats whatever their case or outer spaces: " MP3 " gives "mp3". Anything else,
// such as "ogg", gives no value, and the callers then keep what they had.
std::optional<QString> StartDownloadUseCase::normalizeAudioOutputFormat(const std::optional<QString>& format)
{
    if (!format)
        return std::nullopt;
    const QString f = format->trimmed().toLower();
    static const QStringList known{QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("opus"),
                                   QStringLiteral("wav"), QStringLiteral("flac")};
    return known.contains(f) ? std::optional<QString>(f) : std::nullopt;
}

// ---- disk preflight ------------------------------------------------------------------------

StartDownloadUseCase::RequestedSpan StartDownloadUseCase::requestedSpanOf(const StartDownloadRequest& request)
{
    RequestedSpan span;
    if (request.videoInfo.duration)
        span.total = std::chrono::duration_cast<milliseconds>(*request.videoInfo.duration);
    span.requested = requestedDurationForDiskEstimate(request.sectionEndTime, request.sectionStartTime,
                                                      request.selectedChapterRanges, span.total);
    // A span is partial when both section bounds are set or at least one chapter is chosen. A
    // single bound does not count, and the estimate then takes the whole length.
    span.partial = (request.sectionStartTime && request.sectionEndTime)
                   || (request.selectedChapterRanges && !request.selectedChapterRanges->isEmpty());
    return span;
}

// Compares the free space of the save folder, and for yt-dlp ids that of the temporary folder,
// with the estimated need, and refuses the start when either falls short.
QCoro::Task<void> StartDownloadUseCase::checkDiskSpace(const StartDownloadRequest& request, RequestedSpan span)
{
    // The two needs differ for yt-dlp ids, whose working space is doubled. An estimate of
    // 1000000000 bytes asks for 1524288000 in the save folder and 2524288000 in the temporary
    // folder.
    const qint64 outputNeed =
        estimatedMediaBytes(request.quality, span.requested, span.partial, span.total) + kPreflightReserveBytes;
    const qint64 tempNeed =
        requiredDiskBytesForSelection(request.quality, span.requested, span.partial, span.total) + kPreflightReserveBytes;
    const bool probeTemp = request.quality.encryptedUrl.startsWith(QLatin1String("ytdlp:"));

    const auto probe = m_deps->freeBytesAt;
    const QString savePath = request.savePath;
    const QString tempPath = m_deps->temporaryFolder;
    // The closures copy the probe and the paths, so they hold no reference to the request while
    // they run.
    auto probeOutput = [probe, savePath] { return probe(savePath); };
    auto probeTempFolder = [probe, tempPath, probeTemp]() -> std::optional<qint64> {
        return probeTemp ? probe(tempPath) : std::nullopt;
    };
    // Both probes are started before the first is awaited, so a slow drive does not delay the
    // start of the other probe.
    QFuture<std::optional<qint64>> outputProbe = runConcurrently(probeOutput);
    QFuture<std::optional<qint64>> tempProbe = runConcurrently(probeTempFolder);
    const std::optional<qint64> outputFree = co_await outputProbe;
    const std::optional<qint64> tempFree = co_await tempProbe;

    // Free space that could not be read is no shortage: the download goes ahead rather than being
    // blocked by a failed probe.
    const bool outputShort = outputFree && *outputFree < outputNeed;
    const bool tempShort = probeTemp && tempFree && *tempFree < tempNeed;
    if (!outputShort && !tempShort)
        co_return;
    auto amount = [](std::optional<qint64> v) { return v ? QString::number(*v) : QStringLiteral("null"); };
    if (request.isVaultDownload())
        appLogger().warning(QStringLiteral("Preflight: not enough disk space for Vault download"));
    else
        appLogger().warning(QStringLiteral("🛑 Preflight: not enough disk space for download. savePath=%1, outputAvailable=%2 "
                                           "bytes, outputRequired=%3 bytes, tempPath=%4, tempAvailable=%5 bytes, "
                                           "tempRequired=%6 bytes")
                                .arg(savePath, amount(outputFree))
                                .arg(outputNeed)
                                .arg(tempPath, amount(tempFree))
                                .arg(tempNeed));
    // Every label of the shortage is gathered first; the text that holds them is looked up once.
    const QString saveLocation = outputShort ? diskLocationLabel(savePath) : QString();
    const QString tempLocation = tempShort ? diskLocationLabel(tempPath) : QString();
    const QString saveAvailable = FileUtils::formatBytes(outputFree.value_or(0));
    const QString saveRequired = FileUtils::formatBytes(outputNeed);
    const QString tempAvailable = FileUtils::formatBytes(tempFree.value_or(0));
    const QString tempRequired = FileUtils::formatBytes(tempNeed);
    QString key;
    TrNamedArgs labels;
    // The label names must match the placeholders of the chosen text: the text for both folders
    // uses the save and temp names, and the two single texts share location, available and
    // required.
    if (outputShort && tempShort) {
        key = QStringLiteral("home.insufficientSpaceBoth");
        labels = {{QStringLiteral("saveLocation"), saveLocation}, {QStringLiteral("saveAvailable"), saveAvailable},
                  {QStringLiteral("saveRequired"), saveRequired}, {QStringLiteral("tempLocation"), tempLocation},
                  {QStringLiteral("tempAvailable"), tempAvailable}, {QStringLiteral("tempRequired"), tempRequired}};
    } else if (outputShort) {
        key = QStringLiteral("home.insufficientSpaceDownload");
        labels = {{QStringLiteral("location"), saveLocation}, {QStringLiteral("available"), saveAvailable},
                  {QStringLiteral("required"), saveRequired}};
    } else {
        key = QStringLiteral("home.insufficientSpaceTemporary");
        labels = {{QStringLiteral("location"), tempLocation}, {QStringLiteral("available"), tempAvailable},
                  {QStringLiteral("required"), tempRequired}};
    }
    raiseDownload(l10n(key, labels), QStringLiteral("insufficient_disk_space"));
}

// Gives the length to count for the disk estimate: a section with both bounds comes first, then
// the chosen chapters, then the whole length, which may be unknown.
std::optional<milliseconds> StartDownloadUseCase::requestedDurationForDiskEstimate(
    std::optional<milliseconds> sectionEnd, std::optional<milliseconds> sectionStart,
    const std::optional<QList<TimeRange>>& chapterRanges, std::optional<milliseconds> total)
{
    // Keeps a position between 0 and the total. A total below 1 ms counts as unknown and sets no
    // upper bound.
    auto clamp = [&](qint64 ms) {
        ms = std::max<qint64>(0, ms);
        if (total && total->count() >= 1)
            ms = std::min<qint64>(ms, total->count());
        return ms;
    };
    // Clamping comes before the subtraction: 60 s to 150 s of a 120 s video counts as 60 s. An end
    // before the start gives 0.
    if (sectionEnd && sectionStart)
        return milliseconds(std::max<qint64>(0, clamp(sectionEnd->count()) - clamp(sectionStart->count())));
    if (!chapterRanges || chapterRanges->isEmpty())
        return total;
    QList<std::pair<qint64, qint64>> ranges;
    for (const TimeRange& r : *chapterRanges) {
        const qint64 s = clamp(std::chrono::duration_cast<milliseconds>(r.start).count());
        const qint64 e = clamp(std::chrono::duration_cast<milliseconds>(r.end).count());
        // Ranges that are empty, reversed or wholly behind the end have no length after clamping
        // and are dropped. If none is left, the answer is 0 and not the total.
        if (s < e)
            ranges.append({s, e});
    }
    if (ranges.isEmpty())
        return milliseconds(0);
    // Sorting lets one pass merge overlaps, so shared parts count once. For 0-30 s, 20-50 s and
    // 60-70 s the first two become 0-50 s, and the sum is 50 + 10 = 60 s.
    std::sort(ranges.begin(), ranges.end());
    qint64 sum = 0;
    auto current = ranges.first();
    for (qsizetype i = 1; i < ranges.size(); ++i) {
        // Ranges that merely touch are merged too. Taking the larger end matters when one range
        // lies inside another, as 10-20 s within 0-50 s must not shorten it.
        if (ranges[i].first <= current.second) {
            current.second = std::max(current.second, ranges[i].second);
        } else {
            sum += current.second - current.first;
            current = ranges[i];
        }
    }
    // The loop adds a range when the next one begins, so the last one is still open and is added
    // here.
    return milliseconds(sum + current.second - current.first);
}

// Takes the larger of two guesses, the known file size scaled to the requested part and the
// bitrate times the requested length. A result of 0 means that nothing is known about the size.
qint64 StartDownloadUseCase::estimatedMediaBytes(const Quality& quality, std::optional<milliseconds> requested,
                                                 bool partial, std::optional<milliseconds> total)
{
    qint64 size = quality.filesizeBytes.value_or(0);
    const qint64 requestedMs = requested ? requested->count() : 0;
    // A partial download counts its share of the file, rounded up: 1000 bytes with 1 s wanted out
    // of 3 s gives 334. Without a total there is nothing to scale by, so the size drops to 0 and
    // the bitrate below may still give a figure.
    if (partial) {
        if (requestedMs <= 0) {
            size = 0;
        } else if (total && total->count() > 0) {
            const qint64 part = std::min(requestedMs, qint64(total->count()));
            // Ceiling of size × part / total without overflowing for large files.
            const __int128 product = __int128(size) * part;
            size = qint64((product + total->count() - 1) / total->count());
        } else {
            size = 0;
        }
    }
    std::optional<double> bitrate = quality.tbr;
    // WAV and FLAC outputs without a bitrate are reckoned at 1536 kbit/s, so that a conversion to
    // a large format is not taken for a small one. One minute comes to 11520000 bytes.
    if (!bitrate && (quality.encryptedUrl == QLatin1String("ytdlp:audio:wav")
                     || quality.encryptedUrl == QLatin1String("ytdlp:audio:flac")))
        bitrate = 1536;
    if (requestedMs <= 0 || !bitrate)
        return size;
    if (*bitrate > 0) {
        // A video-only quality counts 256 kbit/s on top of its own bitrate. At 2000 kbit/s and 100
        // s that is 2256 × 1000 / 8 × 100 = 28200000 bytes.
        const double kbps = *bitrate + (quality.isVideoOnly ? 256.0 : 0.0);
        const qint64 byBitrate = qint64(std::ceil(kbps * 1000.0 / 8.0 * double(requestedMs) / 1000.0));
        return std::max(byBitrate, size);
    }
    return size;
}

// The working space a download needs. It is doubled for yt-dlp ids, since the separate streams and
// the merged file can lie side by side while FFmpeg joins them. An unknown size stays 0, and the
// reserve that checkDiskSpace() adds is then the whole demand.
qint64 StartDownloadUseCase::requiredDiskBytesForSelection(const Quality& quality, std::optional<milliseconds> requested,
                                                           bool partial, std::optional<milliseconds> total)
{
    const qint64 estimate = estimatedMediaBytes(quality, requested, partial, total);
    if (estimate < 1)
        return 0;
    return quality.encryptedUrl.startsWith(QLatin1String("ytdlp:")) ? estimate * 2 : estimate;
}

// Names the sync service whose folder the path lies in, or nothing. Lower case and forward slashes
// let one marker list serve every spelling, and the slashes around a marker keep "/dropbox-old/"
// from passing for "/dropbox/".
std::optional<QString> StartDownloadUseCase::detectCloudSyncFolder(const QString& path)
{
    const QString p = path.toLower().replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QList<std::pair<QStringList, QString>> markers{
        {{QStringLiteral("/dropbox/")}, QStringLiteral("Dropbox")},
        {{QStringLiteral("/onedrive/"), QStringLiteral("/onedrive -")}, QStringLiteral("OneDrive")},
        {{QStringLiteral("/google drive/"), QStringLiteral("/my drive/")}, QStringLiteral("Google Drive")},
        {{QStringLiteral("/icloud drive/"), QStringLiteral("/mobile documents/")}, QStringLiteral("iCloud Drive")},
        {{QStringLiteral("/mega/")}, QStringLiteral("MEGA")},
        {{QStringLiteral("/box sync/"), QStringLiteral("/box/")}, QStringLiteral("Box")},
    };
    // The first marker found decides, so the order of the list matters for a path that holds two
    // of them.
    for (const auto& [texts, service] : markers)
        for (const QString& marker : texts)
            if (p.contains(marker))
                return service;
    return std::nullopt;
}

// Gives the user a volume to make room on, such as "/mnt/usb", instead of a long folder path. When
// the volume cannot be determined, the absolute path is shown.
QString StartDownloadUseCase::diskLocationLabel(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The nearest existing folder decides the volume.
    QString probe = absolute;
    // The save folder may not exist yet, so the search climbs until it meets a folder that does.
    // The test for "/" ends the climb at the root, whose parent is the root itself.
    while (!probe.isEmpty() && !QFileInfo::exists(probe) && probe != QLatin1String("/"))
        probe = QFileInfo(probe).absolutePath();
    const QStorageInfo volume(probe);
    if (volume.isValid() && !volume.rootPath().isEmpty())
        return volume.rootPath();
    return absolute;
}

// ---- yt-dlp run values -----------------------------------------------------------------------

YtDlpFormatParse StartDownloadUseCase::parseYtdlpFormat(const QString& qualityId, AudioCodecPreference audioCodec,
                                                        const std::optional<QString>& audioLanguage,
                                                        ContainerFormatPreference container, FpsPreference fps,
                                                        std::optional<int> heightCap, bool isYouTube,
                                                        std::optional<int> targetHeight, VideoCodecPreference videoCodec)
{
    // An id has the form "ytdlp:kind:details", as in "ytdlp:best", "ytdlp:1080p",
    // "ytdlp:audio:opus", "ytdlp:raw:137" or "ytdlp:rawaudio:140:m4a". An unknown kind or an id
    // with parts missing gives a result without a format selector.
    YtDlpFormatParse result;
    const QStringList parts = qualityId.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return result;
    const QString kind = parts[1].toLower();
    // The mark may stand at any place in the id, but only the best and height kinds pass it on to
    // the result.
    const bool split = parts.contains(QStringLiteral("split_chapters"));
    // An empty language counts as none, or the audio selector would filter on a language without a
    // name.
    const std::optional<QString> language =
        audioLanguage && !audioLanguage->isEmpty() ? audioLanguage : std::nullopt;
    // The cap lowers a known height, 2160 with a cap of 1080 giving 1080. An unknown height stays
    // unknown even when there is a cap.
    auto bounded = [&](std::optional<int> height) -> std::optional<int> {
        if (height && heightCap)
            return std::min(*height, *heightCap);
        return height;
    };
    // Shared by the best and height kinds. The codecs are first adjusted to what the container can
    // hold, and both the sort order and the selector are built from the adjusted ones so that they
    // agree. When byResolution is set, height must have a value, because it is dereferenced.
    auto videoLike = [&](std::optional<int> height, bool byResolution) {
        const VideoCodecPreference v = FormatSelectorService::normalizeVideoCodecForContainer(videoCodec, container);
        const AudioCodecPreference a = FormatSelectorService::normalizeAudioCodecForContainer(audioCodec, container);
        result.mergeFormatPriority = FormatSelectorService::resolveMergeFormatPriority(container);
        result.sortOptions = FormatSelectorService::buildSortOptions(a, container, fps, height, v);
        if (byResolution) {
            result.format = FormatSelectorService::buildResolutionFormatSelector(a, container, *height, isYouTube, v, language);
            // YouTube always offers separate streams; other sites may offer only muxed ones.
            if (!isYouTube)
                result.format = FormatSelectorService::withMuxedFallback(*result.format, *height);
        } else {
            result.format = FormatSelectorService::buildBestFormatSelector(a, container, height, v, language);
        }
        result.videoFormat = containerExtension(container);
        result.splitChapters = split;
    };
    // Takes the best stream, with the target height, if there is one, handed on to the selector
    // and the sort order.
    if (kind == QLatin1String("best")) {
        videoLike(bounded(targetHeight), false);
        return result;
    }
    // An id without a format means mp3. The selector tries audio in the wanted language, then any
    // audio-only stream, then a combined stream that has sound. For opus the sort order favours
    // streams already in that codec.
    if (kind == QLatin1String("audio")) {
        result.audioFormat = parts.size() >= 3 ? parts[2].toLower() : QStringLiteral("mp3");
        QString selector;
        if (language)
            selector = QStringLiteral("bestaudio[acodec!=none][language=%1]/").arg(*language);
        result.format = selector + QStringLiteral("bestaudio[acodec!=none]/best[acodec!=none]");
        if (result.audioFormat == QLatin1String("opus"))
            result.sortOptions = QStringLiteral("acodec:opus");
        return result;
    }
    // The third part is yt-dlp's own format id and the fourth the output format. Anything but mp3
    // or m4a leaves the result empty.
    if (kind == QLatin1String("rawaudio")) {
        if (parts.size() >= 4) {
            const QString fourth = parts[3].toLower();
            if (fourth == QLatin1String("mp3") || fourth == QLatin1String("m4a")) {
                result.format = parts[2];
                result.audioFormat = fourth;
            }
        }
        return result;
    }
    // The format id is used as written: only the kind was put in lower case.
    if (kind == QLatin1String("raw")) {
        if (parts.size() >= 3) {
            result.format = parts[2];
            result.videoFormat = containerExtension(container);
        }
        return result;
    }
    // Reads the leading number, so "1080p" and "1080p60" both give 1080. A number too large for an
    // int fails the conversion and falls through to the empty result.
    static const QRegularExpression height(QStringLiteral("^(\\d+)p"));
    const QRegularExpressionMatch m = height.match(kind);
    if (m.hasMatch()) {
        bool ok = false;
        const int h = m.captured(1).toInt(&ok);
        if (ok) {
            videoLike(bounded(h), true);
            return result;
        }
    }
    return result;
}

// Picks the file format that fits an audio-only stream's codec, so "mp4a.40.2" gives m4a. An empty
// codec, yt-dlp's "none" and an unknown codec give no value, and the yt-dlp path then names the
// file mp3.
std::optional<QString> StartDownloadUseCase::inferRawAudioFormat(const Quality& quality)
{
    if (!quality.isAudioOnly)
        return std::nullopt;
    const QString c = quality.acodec.value_or(QString()).trimmed().toLower();
    if (c.isEmpty() || c == QLatin1String("none"))
        return std::nullopt;
    if (c.startsWith(QLatin1String("opus")))
        return QStringLiteral("opus");
    // AAC and ALAC are both stored in MPEG-4 files, so they share one answer.
    if (c.startsWith(QLatin1String("mp4a")) || c.startsWith(QLatin1String("aac")) || c.startsWith(QLatin1String("alac")))
        return QStringLiteral("m4a");
    if (c.startsWith(QLatin1String("mp3")))
        return QStringLiteral("mp3");
    if (c.startsWith(QLatin1String("flac")))
        return QStringLiteral("flac");
    if (c.contains(QLatin1String("vorbis")))
        return QStringLiteral("ogg");
    if (c.startsWith(QLatin1String("wav")) || c.startsWith(QLatin1String("pcm")))
        return QStringLiteral("wav");
    return std::nullopt;
}

// Describes what will be written rather than what was listed: mp3 at 192 gives "MP3 · 192kbps".
// Without an audio quality, a positive bitrate and a known format, the quality's own text is used.
QString StartDownloadUseCase::outputQualityLabelFor(std::optional<int> bitrateKbps,
                                                        const std::optional<QString>& audioFormat, const Quality& quality)
{
    if (quality.mediaType == MediaType::audio && bitrateKbps && *bitrateKbps > 0)
        if (const std::optional<QString> format = normalizeAudioOutputFormat(audioFormat))
            return QStringLiteral("%1 · %2kbps").arg(format->toUpper()).arg(*bitrateKbps);
    return quality.qualityText;
}

// Gives a live video one more choice, a single HLS stream holding picture and sound. It goes last,
// so yt-dlp turns to it when no earlier alternative fits. Audio downloads and recordings keep
// their selector.
QString StartDownloadUseCase::appendLiveSingleFileFallback(bool isAudio, bool isLive,
                                                                  std::optional<int> heightLimit,
                                                                  const std::optional<QString>& selector)
{
    const QString current = selector.value_or(QString());
    if (isAudio || !isLive)
        return current;
    const QString base = QStringLiteral("best[protocol^=m3u8]");
    const QString variants = heightLimit ? ResolutionFilterUtils::joinSingleFileVariants(heightLimit, base) : base;
    // With no selector the fallback stands alone, since a leading slash would begin with an empty
    // alternative.
    return current.isEmpty() ? variants : current + QLatin1Char('/') + variants;
}

// Looks at the path and not at the query, so "/live/index.m3u8?x=1" counts while
// "/video.mp4?from=a.m3u8" does not. An address that cannot be parsed gives false.
bool StartDownloadUseCase::isAdaptiveManifestUrl(const QString& url)
{
    const QUrl parsed(url);
    const QString path = parsed.isValid() ? parsed.path().toLower() : QString();
    return path.endsWith(QLatin1String(".m3u8")) || path.endsWith(QLatin1String(".mpd")) || path.endsWith(QLatin1String(".f4m"));
}

// ---- post-processing budget ------------------------------------------------------------------

std::chrono::seconds StartDownloadUseCase::mergeWatchdogFor(std::optional<qint64> fileSize)
{
    // An unknown size gets the shortest limit.
    if (!fileSize || *fileSize <= 0)
        return std::chrono::seconds(300);
    // Allows one second for each MiB, from 5 to 45 minutes: 100 MiB gives 300 s, 1024 MiB gives
    // 1024 s, and 5120 MiB is held at 2700 s.
    return std::chrono::seconds(std::clamp<qint64>(*fileSize / 1048576, 300, 2700));
}

// Chooses how long post-processing may take. Without recoding or audio extraction the work is
// mostly copying, so the file size decides. Otherwise the picture height sets a base and a factor
// for the media length, because encoding time grows with both.
std::chrono::seconds StartDownloadUseCase::resolvePostProcessingTimeout(bool extractAudio, std::optional<qint64> fileSize,
                                                                        const std::optional<QString>& recodeTarget,
                                                                        std::optional<int> targetHeight,
                                                                        std::optional<qint64> mediaDurationSeconds)
{
    if (!recodeTarget && !extractAudio)
        return mergeWatchdogFor(fileSize);
    const int height = targetHeight.value_or(0);
    qint64 base = 900;
    qint64 factor = 4;
    // The tiers run from the highest down, since a height of 4320 would also pass the lower tests.
    // An unknown height counts as 0 and keeps the lowest tier.
    if (height >= 4320) {
        base = 5400;
        factor = 12;
    } else if (height >= 2160) {
        base = 2700;
        factor = 8;
    } else if (height >= 1440) {
        base = 1800;
        factor = 6;
    }
    qint64 budget = base;
    // Takes the larger of the base and factor × length, then caps it at four hours. At 2160 lines,
    // 600 s gives 8 × 600 = 4800 s, and 3600 s would give 28800 s and is held at 14400 s.
    if (mediaDurationSeconds && *mediaDurationSeconds > 0)
        budget = std::max(base, factor * *mediaDurationSeconds);
    return std::chrono::seconds(std::min<qint64>(budget, 14400));
}

// ---- the yt-dlp path -------------------------------------------------------------------------

namespace {

// What a yt-dlp start asks for: the selectors yt-dlp picks its streams by, the files it writes and
// the container steps after them.
struct YtdlpStartFormats {
    // The parse result is kept whole because the chapter splitting mark is read from it later. The
    // fields below start as copies of it and may then be replaced.
    YtDlpFormatParse parse;
    bool isAudio = false;
    std::optional<int> targetHeight;
    std::optional<QString> format;
    std::optional<QString> sortOptions;
    std::optional<QString> audioFormat;
    std::optional<QString> videoFormat;
    std::optional<QString> mergeFormatPriority;
    // Remuxing changes the container and keeps the streams, while recoding encodes them again.
    // Where the container step forces a recode, it clears the remux, so that the file is not
    // converted twice.
    std::optional<QString> remux;
    std::optional<QString> recode;
    QString outputQualityLabel;
};

// A video's container: the planner's remux or recode, the recodes some platforms' streams force,
// or the universal playback profile in place of them all.
void planYtdlpVideoContainer(YtdlpStartFormats& f, const StartDownloadRequest& request, VideoPlatform platform)
{
    // The order matters: the planner proposes, the forced recodes overrule it, and the universal
    // profile comes last because it replaces the selector and the container steps of all the
    // others.
    const Quality& quality = request.quality;
    const bool isYouTube = platform == VideoPlatform::youtube;
    const QString platformName = videoPlatformName(platform);
    const ContainerPlan plan = ContainerPlanner::plan(containerExtension(request.containerFormatPreference),
                                                      quality.acodec, quality.vcodec);
    f.mergeFormatPriority = plan.mergeFormatPriority;
    f.remux = plan.remuxTarget;
    f.recode = plan.recodeTarget;
    // The streams a platform delivers may not fit a WebM file by remuxing. The remux is then
    // swapped for a recode, and the merge may go through MKV or MP4 first.
    if (ContainerPlanner::shouldForceWebmOutputRecode(platformName, f.recode, f.remux, quality.acodec, quality.vcodec,
                                                      f.videoFormat)) {
        f.recode = QStringLiteral("webm");
        f.remux.reset();
        f.mergeFormatPriority = QStringLiteral("webm/mkv/mp4");
    }
    // Applies to a WebM recode from the planner as well as to a forced one. The source selector
    // and sort order are rebuilt, since the ones made for the first container no longer suit. With
    // a height of 1080 the order is "res:1080,ext:webm:opus".
    if (f.recode && f.recode->toLower() == QLatin1String("webm")) {
        f.format = ContainerPlanner::buildWebmRecodeSourceSelector(std::nullopt, f.targetHeight);
        f.sortOptions = f.targetHeight ? QStringLiteral("res:%1,ext:webm:opus").arg(*f.targetHeight)
                                   : QStringLiteral("res,ext:webm:opus");
    }
    // Sees the recode and remux as the WebM steps left them.
    if (ContainerPlanner::shouldForceMp4OutputRecode(platformName, f.recode, f.remux, quality.vcodec, f.videoFormat)) {
        f.recode = QStringLiteral("mp4");
        f.remux.reset();
        f.mergeFormatPriority = QStringLiteral("mp4/mkv/webm");
    }
    // The profile does its own conversion, so recode and remux are cleared. Its flag travels with
    // the job and the retry plan. The sort order leaves the codecs open, because the source is
    // chosen for the profile and not for the codec preference.
    if (request.enforceUniversalPlaybackProfile) {
        f.recode.reset();
        f.remux.reset();
        f.mergeFormatPriority = QStringLiteral("mp4/mkv/webm");
        f.format = ContainerPlanner::buildPlaybackProfileSourceSelector(request.audioLanguage, std::nullopt, isYouTube,
                                                                     f.targetHeight);
        f.sortOptions = FormatSelectorService::buildSortOptions(AudioCodecPreference::auto_, ContainerFormatPreference::mp4,
                                                              request.fpsPreference, f.targetHeight,
                                                              VideoCodecPreference::auto_);
    }
}

// Works out the selectors and output formats from the request alone, without storing anything. The
// audio format is settled before the label that names it, and the live fallback is added last
// because planYtdlpVideoContainer() may replace the selector.
YtdlpStartFormats chooseYtdlpStartFormats(const StartDownloadRequest& request, VideoPlatform platform)
{
    const Quality& quality = request.quality;
    const bool isYouTube = platform == VideoPlatform::youtube;
    YtdlpStartFormats f;
    f.isAudio = quality.mediaType == MediaType::audio;
    f.targetHeight = QualityResolutionParser::heightForQuality(quality);
    f.parse = StartDownloadUseCase::parseYtdlpFormat(quality.encryptedUrl, request.audioCodecPreference, request.audioLanguage,
                                              request.containerFormatPreference, request.fpsPreference, std::nullopt,
                                              isYouTube, f.targetHeight, request.videoCodecPreference);
    f.format = f.parse.format;
    f.sortOptions = f.parse.sortOptions;
    f.audioFormat = f.parse.audioFormat;
    f.videoFormat = f.parse.videoFormat;
    f.mergeFormatPriority = f.parse.mergeFormatPriority;
    if (f.isAudio) {
        // The format the user asked for wins over the one in the quality id. An unknown one
        // normalizes to no value and leaves the id's format in place.
        if (const std::optional<QString> wanted = StartDownloadUseCase::normalizeAudioOutputFormat(request.audioOutputFormat))
            f.audioFormat = wanted;
        // A raw id names a stream but no audio format, so the format is inferred from the stream's
        // codec.
        if (!f.audioFormat && quality.encryptedUrl.startsWith(QLatin1String("ytdlp:raw:")))
            f.audioFormat = StartDownloadUseCase::inferRawAudioFormat(quality);
    }
    f.outputQualityLabel = StartDownloadUseCase::outputQualityLabelFor(request.audioBitrateKbps, f.audioFormat, quality);
    if (!f.isAudio)
        planYtdlpVideoContainer(f, request, platform);
    const QString withLive = StartDownloadUseCase::appendLiveSingleFileFallback(f.isAudio, request.videoInfo.isLiveStream(),
                                                                                f.targetHeight, f.format);
    // An empty text becomes no value again, so that the run sees "no selector" and not an empty
    // one.
    f.format = withLive.isEmpty() ? std::nullopt : std::optional<QString>(withLive);
    return f;
}

// Media that yt-dlp merges or transcodes needs FFmpeg: a missing one is repaired first, and a start
// it cannot repair is refused before any record exists.
QCoro::Task<void> requireFfmpegForYtdlp(std::shared_ptr<YtDlpDataSource> ytDlp, const Quality& quality,
                                        std::optional<QString> format, bool vault)
{
    // Kept for the log. The repair call below is made either way, and its answer alone decides
    // whether the start goes on.
    const bool hadFfmpeg = ytDlp->ffmpegPath().has_value();
    if (!hadFfmpeg)
        appLogger().warning(QStringLiteral("🔧 [Download] FFmpeg missing for requested media processing — attempting "
                                           "auto-repair before user-visible failure..."));
    const bool repaired = co_await ytDlp->ensureFFmpegOrRepair();
    const bool hasNow = ytDlp->ffmpegPath().has_value();
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    if (vault)
        appLogger().info(QStringLiteral("[Download] Vault FFmpeg gate: repairSucceeded=") + flag(repaired));
    else
        appLogger().info(QStringLiteral("[Download] FFmpeg gate diagnostic: selectedEncryptedUrl=%1, qualityLabel=%2, "
                                        "ytdlpFormat_preGate=%3, hasFFmpeg_preGate=%4, diskValidationAttempted=true, "
                                        "repairSucceeded=%5, hasFFmpeg_postGate=%6")
                             .arg(quality.encryptedUrl, quality.qualityText, format.value_or(QString()), flag(hadFfmpeg),
                                  flag(repaired), flag(hasNow)));
    if (!repaired) {
        appLogger().error(QStringLiteral("[Download] Media tools (FFmpeg) unavailable on this machine: the download needs FFmpeg to "
                                         "merge or transcode media and its repair failed"));
        raiseDownload(l10n(QStringLiteral("downloads.ffmpegUnavailable")));
    }
}

// The output's name in the save folder: the title with the quality beside it, bounded by the
// system's name and path limits (refused when the folder leaves no room) and unique there.
QCoro::Task<QString> ytdlpOutputFilename(std::shared_ptr<YtDlpDataSource> ytDlp, const StartDownloadRequest& request,
                                         QString outputQualityLabel, QString extension)
{
    const VideoInfo& info = request.videoInfo;
    const bool vault = request.isVaultDownload();
    QString baseName = FileUtils::sanitizeFilename(info.title);
    // A title that already ends with the extension does not get it twice: "clip.mp4" stays as it
    // is.
    if (!baseName.endsWith(QLatin1Char('.') + extension))
        baseName += QLatin1Char('.') + extension;
    // The label is cleaned like the title because it becomes part of the file name. A label of
    // "1080p" gives " [1080p]", and an empty label gives no brackets.
    const QString suffix = outputQualityLabel.isEmpty()
                               ? QString()
                               : QStringLiteral(" [") + FileUtils::sanitizeFilename(outputQualityLabel) + QLatin1Char(']');
    // The temporary folder is tested along with the save folder, because the file is first written
    // there and its path may be the longer one.
    const std::optional<QString> bounded = FileUtils::boundFilenameToPathLimit(
        {request.savePath, ytDlp->worstCaseIsolatedTempDir()}, baseName, suffix);
    if (!bounded) {
        RedactedLog(vault).warning(
            QStringLiteral("🛑 Preflight: save folder path is too long for the OS limit. savePath=%1 "
                           "(len=%2)")
                .arg(request.savePath)
                .arg(request.savePath.toUtf8().size()),
            QStringLiteral("Preflight: Vault staging path exceeds the OS limit"));
        raiseDownload(QStringLiteral("The save folder path is too long for this system (file names of at most 255 bytes, "
                                     "paths of at most 4096 bytes). Choose a shorter folder, or move it closer to the root "
                                     "folder, then try again."));
    }
    const QString savePath = request.savePath;
    const QString boundedName = *bounded;
    // Uniqueness is checked on the bounded name, since shortening can make two different titles
    // equal. The closure copies both texts and so does not depend on the request.
    auto unique = [savePath, boundedName] { return FileUtils::getUniqueFilename(savePath, boundedName); };
    QFuture<QString> uniqueName = runConcurrently(unique);
    co_return co_await uniqueName;
}

void preferRedditHlsStreams(YtdlpStartFormats& f)
{
    // Puts HLS video with HLS audio in front and keeps the earlier selector as the fallback. When
    // there was none, a general selector takes its place, so the joined text does not end in an
    // empty choice.
    f.format = QStringLiteral("bestvideo[format_id^=hls]+bestaudio[format_id^=hls]/")
               + f.format.value_or(QStringLiteral("bestvideo+bestaudio/best"));
    f.sortOptions = QStringLiteral("proto:m3u8_native,") + f.sortOptions.value_or(QStringLiteral("res,ext:mp4:m4a"));
    // The helper weighs both steps together, so both results are taken over. Keeping one old value
    // could leave a remux beside the recode that replaced it.
    const ContainerPlanner::RecodeRemux promoted =
        ContainerPlanner::promoteWebMRemuxToRecodeForPlatformFallback(f.recode, f.remux, f.videoFormat);
    f.recode = promoted.recode;
    f.remux = promoted.remux;
}

// What a retry of this download runs again, stored with its record.
RetryDownloadPlan ytdlpRetryPlan(const StartDownloadRequest& request, const YtdlpStartFormats& f)
{
    // Has to be built from the final formats, after the last change to them. Its options repeat
    // those in ytdlpDownloadJob(): one added there and not here would be lost on a retry. The
    // section bounds are stored in the record by ytdlpCreateRequest().
    const VideoInfo& info = request.videoInfo;
    RetryDownloadPlan plan;
    plan.format = f.format;
    plan.sortOptions = f.sortOptions;
    plan.videoFormat = f.videoFormat;
    plan.audioFormat = f.audioFormat;
    plan.audioBitrateKbps = f.isAudio ? request.audioBitrateKbps : std::nullopt;
    plan.mergeFormatPriority = f.mergeFormatPriority;
    plan.remuxVideo = f.remux;
    plan.recodeVideo = f.recode;
    plan.extractAudio = f.isAudio;
    plan.enforceUniversalPlaybackProfile = request.enforceUniversalPlaybackProfile;
    // Audio has no picture height, so none is stored even when the quality text yields one.
    plan.targetVideoHeight = f.isAudio ? std::nullopt : f.targetHeight;
    plan.forceKeyframesAtCuts = request.forceKeyframesAtCuts;
    plan.youtubeAvailability = info.availability;
    plan.subtitlesEnabled = request.subtitlesEnabled;
    plan.subtitlesLanguages = request.subtitlesLanguages;
    plan.subtitlesFormat = request.subtitlesFormat;
    plan.includeAutoSubs = request.includeAutoSubs;
    plan.autoSubsOnly = request.autoSubsOnly;
    plan.requireSubtitles = request.requireSubtitles;
    plan.postProcessing = request.postProcessing;
    plan.splitChapters = f.parse.splitChapters;
    plan.isLiveStream = info.isLiveStream();
    plan.requireProcessTreeContainment = request.requireProcessTreeContainment;
    plan.tiktokRemoveWatermark = request.tiktokRemoveWatermark;
    plan.route = request.route;
    plan.archiveEnabled = request.archiveEnabled;
    plan.archiveFile = request.archiveFile;
    plan.linkFilters = request.linkFilters;
    plan.transfer = request.transfer;
    plan.numSegments = request.numSegments;
    plan.speedLimitBytes = request.speedLimitBytes;
    plan.customPostprocessorArgs = request.customPostprocessorArgs;
    plan.selectedChapterRanges = request.selectedChapterRanges;
    return plan;
}

CreateDownloadRequest ytdlpCreateRequest(const StartDownloadRequest& request, const YtdlpStartFormats& f,
                                         const RetryDownloadPlan& plan, VideoPlatform platform, const QString& targetUrl,
                                         const std::optional<QString>& pageUrl, const QString& filename,
                                         std::optional<milliseconds> requestedDuration)
{
    const VideoInfo& info = request.videoInfo;
    CreateDownloadRequest create;
    create.url = targetUrl;
    create.title = info.title;
    create.filename = filename;
    create.savePath = request.savePath;
    create.platform = videoPlatformName(platform);
    // Marks a one-shot POST in the record, so that it can be told from a download that can be
    // fetched again.
    create.downloadMethod = request.adaptiveOneShotRequest ? download_method::ytdlpPostOnce : download_method::ytdlp;
    // Empty when the page and the media have the same address.
    create.sourceUrl = pageUrl.value_or(QString());
    create.thumbnail = info.thumbnail;
    create.uploader = info.uploader ? info.uploader : (info.author ? std::optional<QString>(info.author->username) : std::nullopt);
    // This is the length of the requested part in whole seconds: a section of 90500 ms is stored
    // as 90. The job below carries the full media length instead.
    if (requestedDuration)
        create.duration = requestedDuration->count() / 1000;
    create.viewCount = info.viewCount;
    if (info.uploadDate)
        create.uploadDate = info.uploadDate->date().toString(QStringLiteral("yyyyMMdd"));
    create.qualityLabel = f.outputQualityLabel;
    create.chaptersJson = chaptersJson(info);
    if (request.sectionStartTime)
        create.sectionStartMs = request.sectionStartTime->count();
    if (request.sectionEndTime)
        create.sectionEndMs = request.sectionEndTime->count();
    // Storing the intent is what lets callAdmitted() find this record when the same browser
    // request comes again.
    create.browserIntentId = request.browserIntentId;
    create.executionPlanJson = plan.toJsonString();
    create.vaultReservationId = request.vaultReservationId;
    create.sourceIdentity = request.callContext.sourceIdentity;
    create.organization = request.callContext.organization;
    return create;
}

// The monitor's job but for the cookie choice, which the caller adds.
YtDlpDownloadJob ytdlpDownloadJob(const StartDownloadRequest& request, const YtdlpStartFormats& f, const DownloadEntity& record,
                                  const QString& targetUrl, const std::optional<QString>& pageUrl, const QString& filename,
                                  const QString& extension)
{
    const VideoInfo& info = request.videoInfo;
    const Quality& quality = request.quality;
    YtDlpDownloadJob job;
    job.record = record;
    job.sourceUrl = pageUrl.value_or(QString());
    job.uniqueFilename = filename;
    job.outputExtension = extension;
    job.filenameTemplate = request.filenameTemplate;
    job.audioFormat = f.audioFormat;
    job.videoFormat = f.videoFormat;
    job.qualityLabel = f.outputQualityLabel;
    // The full length of the media, not that of a chosen section.
    if (info.duration)
        job.mediaDurationSeconds = std::chrono::duration_cast<std::chrono::seconds>(*info.duration).count();
    // Ownership is passed on only for a file written for this download. Otherwise the user's own
    // cookie file would be deleted at the end.
    if (request.ownsCookiesFile)
        job.ownedCookiesFile = request.cookiesFile;

    YtDlpDownloadRequest& r = job.request;
    r.url = targetUrl;
    r.outputDir = request.savePath;
    r.contentBlind = request.isVaultDownload();
    r.requireProcessTreeContainment = request.requireProcessTreeContainment;
    r.cookiesFile = request.cookiesFile;
    r.cookiesNetscapeContent = request.cookiesNetscapeContent;
    r.subtitlesEnabled = request.subtitlesEnabled;
    r.subtitleLanguages = request.subtitlesLanguages;
    r.subtitleFormat = request.subtitlesFormat;
    r.requireSubtitles = request.requireSubtitles;
    r.includeAutoSubs = request.includeAutoSubs;
    r.autoSubsOnly = request.autoSubsOnly;
    r.format = f.format;
    r.sortOptions = f.sortOptions;
    r.audioBitrateKbps = request.audioBitrateKbps;
    r.mergeFormatPriority = f.mergeFormatPriority;
    r.remuxVideo = f.remux;
    r.recodeVideo = f.recode;
    r.extractAudio = f.isAudio;
    r.enforceUniversalPlaybackProfile = request.enforceUniversalPlaybackProfile;
    // A quality that is video-only has no sound to ask for, so a missing audio stream must not
    // count as an error there.
    r.requireAudioStream = !quality.isVideoOnly;
    r.targetVideoHeight = f.isAudio ? std::nullopt : f.targetHeight;
    r.sectionStartTime = seconds(request.sectionStartTime);
    r.sectionEndTime = seconds(request.sectionEndTime);
    r.forceKeyframesAtCuts = request.forceKeyframesAtCuts;
    r.requireWebViewSnapshot = request.requireWebViewSnapshot;
    r.resolvedMediaInfoJson = request.resolvedMediaInfoJson;
    r.adaptiveOneShotRequest = request.adaptiveOneShotRequest;
    r.postProcessing = request.postProcessing;
    r.splitChapters = f.parse.splitChapters;
    r.tiktokRemoveWatermark = request.tiktokRemoveWatermark;
    r.route = request.route;
    r.archiveEnabled = request.archiveEnabled;
    r.archiveFile = request.archiveFile;
    r.linkFilters = request.linkFilters;
    r.transfer = request.transfer;
    r.numSegments = request.numSegments;
    r.speedLimitBytes = request.speedLimitBytes;
    r.customPostprocessorArgs = nonEmpty(request.customPostprocessorArgs);
    r.selectedChapterRanges = StartDownloadUseCase::engineChapterRanges(request.selectedChapterRanges);
    r.youtubeGvsPoToken = request.youtubeGvsPoToken;
    r.youtubeRefreshFormat = request.youtubeRefreshFormat;
    r.callContext = request.callContext;
    return job;
}

// A YouTube run starts from the attempt its policy names.
QCoro::Task<void> applyYouTubeAttemptPolicy(std::shared_ptr<const StartDownloadDependencies> deps, YtDlpDownloadJob& job,
                                            const StartDownloadRequest& request, bool vault)
{
    // The failure is carried out of the handler because the record has to be failed with a
    // co_await, which C++ does not allow inside a catch block.
    std::optional<QString> policyFailure;
    try {
        const YouTubeAttemptPolicy policy = co_await deps->ytDlp->resolveYouTubeAttemptPolicy();
        job.youtubePolicy = policy;
        // The first attempt depends on whether a browser snapshot is required and on the video's
        // availability. The chain id is made anew for each start.
        job.initialAttempt = policy.initialAttempt(request.requireWebViewSnapshot, request.videoInfo.availability);
        job.recoveryChainId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    } catch (const std::exception& e) {
        policyFailure = readableMessage(e);
    }
    if (policyFailure) {
        // The record already runs; without its monitor it must not stay downloading.
        const QString stored = RedactedLog(vault).text(QStringLiteral("yt-dlp download failed: ") + *policyFailure,
                                                       QStringLiteral("vault_download_failed"));
        const Result<void> failed = co_await deps->repository->failDownload(job.record.id, stored);
        Q_UNUSED(failed);
        raiseDownload(QStringLiteral("yt-dlp download failed: ") + *policyFailure);
    }
}

} // namespace

// Puts the error handling of the yt-dlp path around downloadWithYtdlpBody(). Refusals are returned
// unchanged, and other exceptions are logged and worded as yt-dlp failures, so they do not reach
// the general handler in call().
QCoro::Task<Result<DownloadEntity>> StartDownloadUseCase::downloadWithYtdlp(StartDownloadRequest request,
                                                                            CookieChoice cookies,
                                                                            std::optional<milliseconds> requestedDuration,
                                                                            VideoPlatform platform)
{
    const bool vault = request.isVaultDownload();
    try {
        co_return co_await downloadWithYtdlpBody(std::move(request), std::move(cookies), requestedDuration, platform);
    } catch (const StartRefusal& refusal) {
        co_return Result<DownloadEntity>::failure(refusal.error);
    } catch (const std::exception& e) {
        const RedactedLog log(vault);
        const QString code = vaultErrorCode(std::current_exception());
        log.error(QStringLiteral("❌ [yt-dlp] Download failed"), QStringLiteral("[yt-dlp] Vault download failed: ") + code,
                  readableMessage(e));
        co_return downloadFailure(log.text(QStringLiteral("yt-dlp download failed: ") + readableMessage(e),
                                           QStringLiteral("Vault download failed: ") + code));
    }
}

// Does the work of a yt-dlp start in order: formats, FFmpeg, file name, record, admission, job and
// monitor. Everything that can refuse the request itself comes before createDownload(), so such a
// refusal leaves no record.
QCoro::Task<Result<DownloadEntity>>
StartDownloadUseCase::downloadWithYtdlpBody(StartDownloadRequest request, CookieChoice cookies,
                                            std::optional<milliseconds> requestedDuration, VideoPlatform platform)
{
    const bool vault = request.isVaultDownload();
    // Refers into the request, which this frame owns and does not move from, so it stays valid
    // across the awaits.
    const VideoInfo& info = request.videoInfo;
    YtdlpStartFormats formats = chooseYtdlpStartFormats(request, platform);
    // A paused start is only queued here and processes no media yet, so it is not held up by a
    // missing FFmpeg.
    if (!request.startPaused && ytdlpRequestRequiresFfmpeg(formats.isAudio, formats.format.value_or(QString()))) {
        QCoro::Task<void> gate = requireFfmpegForYtdlp(m_deps->ytDlp, request.quality, formats.format, vault);
        co_await gate;
    }

    const QString targetUrl = info.downloadTargetUrl();
    // Set only when the media has an address other than the page's. Besides being stored, it
    // decides further down whether the media gets a referer stamp.
    const std::optional<QString> pageUrl = info.url != targetUrl ? std::optional<QString>(info.url) : std::nullopt;

    appLogger().info(QStringLiteral("🔍 [yt-dlp] Starting download..."));
    // Both the name and the job use this extension, so they agree. A format left open falls back
    // to mp3 or mp4.
    const QString extension = formats.isAudio ? formats.audioFormat.value_or(QStringLiteral("mp3"))
                                              : formats.videoFormat.value_or(QStringLiteral("mp4"));
    QCoro::Task<QString> naming = ytdlpOutputFilename(m_deps->ytDlp, request, formats.outputQualityLabel, extension);
    const QString filename = co_await naming;

    // The page link when it differs from the media's, else the media's: the request's link either way.
    const VideoPlatform recordPlatform = platform;
    // Has to come before the plan, the record and the job are built, since they copy the formats.
    // It leaves the video format alone, so the file name chosen above still fits.
    if (recordPlatform == VideoPlatform::reddit && !formats.isAudio)
        preferRedditHlsStreams(formats);

    const RetryDownloadPlan plan = ytdlpRetryPlan(request, formats);
    CreateDownloadRequest create =
        ytdlpCreateRequest(request, formats, plan, recordPlatform, targetUrl, pageUrl, filename, requestedDuration);
    const Result<DownloadEntity> created = co_await m_deps->repository->createDownload(std::move(create));
    if (created.isFailure())
        co_return created;
    const DownloadEntity record = *created.dataOrNull();

    // A one-shot POST bypasses slot admission and goes straight to downloading, where other
    // downloads may have to wait.
    const Result<DownloadEntity> prepared =
        co_await prepareNewDownload(record, request.adaptiveOneShotRequest.has_value(), request.startPaused, vault);
    // A queued record is returned as a success without a monitor; starting one here would run a
    // download that is meant to wait.
    if (prepared.isFailure() || prepared.dataOrNull()->status == DownloadStatus::queued)
        co_return prepared;

    YtDlpDownloadJob job = ytdlpDownloadJob(request, formats, record, targetUrl, pageUrl, filename, extension);
    job.cookieFallbackChain = cookies.fallbackChain;
    job.cookieSourceInherited = cookies.inherited;
    job.request.cookiesFromBrowser = cookies.browser;
    // The policy is settled before the launch because the job is moved into the monitor there. If
    // it fails, the record is failed and the start ends with a refusal.
    if (platform == VideoPlatform::youtube) {
        QCoro::Task<void> choosing = applyYouTubeAttemptPolicy(m_deps, job, request, vault);
        co_await choosing;
    }
    // Media found behind a page is stamped with that page's address and title. When stamp() gives
    // a context, the job's call context carries it along with the target address.
    if (pageUrl) {
        SniffStampOptions stamp;
        stamp.isHlsManifest = isAdaptiveManifestUrl(targetUrl);
        stamp.thumbnail = info.thumbnail;
        if (const std::optional<SniffContext> context = DownloadRefererHolder::stamp(targetUrl, *pageUrl, info.title, stamp))
            job.request.callContext = job.request.callContext.withSniffContext(targetUrl, *context);
    }

    // The monitor runs on in the background, and the caller gets the record at once.
    launchMonitor(std::make_shared<YtDlpDownloadMonitor>(m_deps, std::move(job)));
    co_return Result<DownloadEntity>::success(record);
}

// Converts the chapters to fractional seconds, 1500 ms giving 1.5. Order and overlaps are kept,
// unlike in the disk estimate, which merges them. No selection gives an empty list.
QList<YtDlpChapterRange> StartDownloadUseCase::engineChapterRanges(const std::optional<QList<TimeRange>>& ranges)
{
    QList<YtDlpChapterRange> result;
    if (ranges)
        for (const TimeRange& range : *ranges)
            result.append(
                {std::chrono::duration<double>(range.start).count(), std::chrono::duration<double>(range.end).count()});
    return result;
}

// Admits a stored record and, when that fails, marks it failed, so that it does not stay behind as
// if it were still to start. The caller gets the admission's own error.
QCoro::Task<Result<DownloadEntity>> StartDownloadUseCase::prepareNewDownload(DownloadEntity record,
                                                                             bool bypassSlotAdmission, bool startPaused,
                                                                             bool contentBlind)
{
    // Read before the record is moved into admitNewDownload().
    const qint64 id = record.id;
    QCoro::Task<Result<DownloadEntity>> admitting =
        admitNewDownload(std::move(record), bypassSlotAdmission, startPaused, contentBlind);
    const Result<DownloadEntity> prepared = co_await admitting;
    if (prepared.isFailure()) {
        const QString reason
            = RedactedLog(contentBlind)
                  .text(readableMessage(*prepared.exceptionOrNull()), QStringLiteral("vault_download_failed"));
        // If this write fails too, its error is dropped in favour of the one that came first.
        const Result<void> failed = co_await m_deps->repository->failDownload(id, reason);
        Q_UNUSED(failed);
    }
    co_return prepared;
}

QCoro::Task<Result<DownloadEntity>> StartDownloadUseCase::admitNewDownload(DownloadEntity record,
                                                                           bool bypassSlotAdmission, bool startPaused,
                                                                           bool contentBlind)
{
    // Tested first, so that a paused start takes no slot.
    if (startPaused)
        co_return co_await parkInQueue(std::move(record), contentBlind);
    // The limit is asked for at each start, so a changed setting applies to the next one, and it
    // is held at 10: a setting of 25 admits 10.
    if (m_deps->slotAdmission && !bypassSlotAdmission)
        co_return co_await m_deps->slotAdmission->prepare(std::move(record), std::min(m_deps->concurrencyLimit(), 10));
    // Reached without a slot admission or when it is bypassed. The local record changes its status
    // only after the write has succeeded, so it does not claim a state that was not stored.
    const Result<void> written = co_await m_deps->repository->updateDownloadStatus(record.id, DownloadStatus::downloading);
    if (written.isFailure())
        co_return Result<DownloadEntity>::failure(written.exceptionPtr());
    record.status = DownloadStatus::downloading;
    co_return Result<DownloadEntity>::success(record);
}

// Parks the record in the queue and reports success. The callers tell this from a start by the
// queued status and launch nothing.
QCoro::Task<Result<DownloadEntity>> StartDownloadUseCase::parkInQueue(DownloadEntity record, bool contentBlind)
{
    const Result<void> written = co_await m_deps->repository->updateDownloadStatus(record.id, DownloadStatus::queued);
    if (written.isFailure())
        co_return Result<DownloadEntity>::failure(written.exceptionPtr());
    RedactedLog(contentBlind)
        .info(QStringLiteral("⏸️ Auto-start is off - queued instead of started: ") + record.filename,
              QStringLiteral("Auto-start is off - Vault download queued (id=%1)").arg(record.id));
    record.status = DownloadStatus::queued;
    co_return Result<DownloadEntity>::success(record);
}

void StartDownloadUseCase::launchMonitor(std::shared_ptr<YtDlpDownloadMonitor> monitor)
{
    // Entered before the run starts: the task runs from the call on, and if it ended at once, its
    // clean-up would have to find the entry. A monitor already listed for the same id is replaced.
    m_monitors->insert(monitor->downloadId(), monitor);
    QCoro::Task<void> detached = runDetached(std::move(monitor), m_monitors);
    Q_UNUSED(detached);
}

// Holds the monitor for as long as it runs, but the map only by weak pointer, so a waiting run
// does not keep the map alive.
QCoro::Task<void> StartDownloadUseCase::runDetached(
    std::shared_ptr<YtDlpDownloadMonitor> monitor,
    std::weak_ptr<QHash<qint64, std::shared_ptr<YtDlpDownloadMonitor>>> monitors)
{
    co_await monitor->run();
    // The entry is removed only if it still holds this monitor, because a newer one for the same
    // id may have taken its place and must stay listed.
    if (auto map = monitors.lock())
        if (map->value(monitor->downloadId()) == monitor)
            map->remove(monitor->downloadId());
}

} // namespace tarvo
