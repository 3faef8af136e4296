/*
 * Builds the sets of callbacks through which browser hand-offs are analysed, filed and started.
 * The sets are filled from copies of what m_parts holds, so their closures share the parts and
 * never refer back to the service. Settings and preset stay functions that are called when a
 * callback runs, so a change made after a set was built still takes effect. Envelopes and page
 * requests start through DownloadStarts and end in handoffStartResult, whereas direct files are
 * created, started, failed and removed on the repository itself.
 */
#include "features/browser/data/handoff/browser_handoff_service.h"

#include "core/l10n/localization.h"
#include "features/browser/domain/entities/browser_download_decision.h"
#include "features/browser/domain/rules/browser_save_folder.h"
#include "features/downloads/domain/entities/extract_video_info_options.h"
#include "features/downloads/domain/repositories/download_starts.h"
#include "features/library/domain/repositories/library_start_gate.h"

#include <QCoroFuture>

namespace tarvo {

namespace {

// A hand-off's start as the program's one start ended: its download, or the failure that stopped it.
Result<DownloadEntity> handoffStartResult(const DownloadStartOutcome& started)
{
    // The order settles which answer wins: a download counts as success even if the outcome also
    // carries a notice, and a failure is passed on ahead of any notice text.
    if (started.download)
        return Result<DownloadEntity>::success(*started.download);
    if (started.failure)
        return Result<DownloadEntity>::failure(started.failure);
    // With neither download nor failure, the notice becomes the error message; an empty notice
    // gives way to the generic text, so the failure is not left without words.
    const QString why = started.noticeText.isEmpty() ? l10n(QStringLiteral("downloads.startFailedGeneric")) : started.noticeText;
    return Result<DownloadEntity>::failure(AppException::download(why));
}

// A versioned envelope's start through the program's one start: the settings in force and the
// preset's folder under the media the recipe gave.
QCoro::Task<Result<DownloadEntity>> startHandoffEnvelope(std::shared_ptr<DownloadStarts> starts, SettingsState state,
                                                         std::optional<QString> presetLocation, DownloadStartChoices choices)
{
    // Replaces whatever settings the choices came with; the state was read when the callback ran
    // and stays the same for this whole start.
    choices.settings = std::move(state);
    choices.basePathOverride = BrowserDownloadDecision::saveLocationOverride(std::nullopt, presetLocation);
    // starts is held by value in the coroutine frame, so the object lives on while the start is
    // awaited.
    QCoro::Task<DownloadStartOutcome> starting = starts->start(std::move(choices));
    const DownloadStartOutcome started = co_await starting;
    co_return handoffStartResult(started);
}

// The folder of a browser download: the preset's or the settings' base, then the platform's and
// media type's subfolder (or "Browser Downloads" for a type of no table).
QString browserHandoffFolder(DownloadStarts& starts, const SettingsState& state, const std::optional<QString>& presetLocation,
                             VideoPlatform platform, std::optional<MediaType> mediaType)
{
    // The first argument is empty because this path has no folder of its own to offer; the choice
    // is between the preset's location and the download path.
    return starts.outputFolder(browserSaveBaseFolder(std::nullopt, presetLocation, state.downloadPath), platform, mediaType,
                               state.usePlatformSubfolders);
}

// A page request's start through the program's one start: the folder its filing chose or the
// preset's (a one-time request, which settles no preset, goes under the download folder setting),
// the cookies the browser handed over instead of the program's, the preset's subtitle and
// embedding choices, a one-time request's own start.
QCoro::Task<Result<DownloadEntity>> startHandoffPage(std::shared_ptr<DownloadStarts> starts, SettingsState state,
                                                     DownloadInboxPageStart start)
{
    DownloadStartChoices choices;
    choices.settings = std::move(state);
    choices.exactFolder = start.folder;
    choices.basePathOverride = BrowserDownloadDecision::saveLocationOverride(
        std::nullopt, start.defaults ? start.defaults->saveLocation : std::nullopt);
    // True exactly when the page brought a one-time request; other pages leave the decision to the
    // start itself.
    choices.forceStartNow = start.adaptiveOneShotRequest.has_value();
    choices.useProgramCookies = false;
    choices.context = start.callContext;
    // start is captured by value, so the hook keeps its own copy and does not depend on this
    // frame. The order inside matters: the one-time request and the call context are written after
    // applyTo and so stand whatever the preset set, while the cookies are written before it.
    choices.adjustRequest = [start](StartDownloadRequest& request) {
        request.cookiesNetscapeContent = start.cookieText;
        if (start.defaults)
            start.defaults->applyTo(request);
        request.adaptiveOneShotRequest = start.adaptiveOneShotRequest;
        request.callContext = start.callContext;
    };
    choices.info = start.info;
    choices.quality = start.quality;
    choices.route = start.route;
    QCoro::Task<DownloadStartOutcome> starting = starts->start(std::move(choices));
    const DownloadStartOutcome started = co_await starting;
    co_return handoffStartResult(started);
}

using HandoffAnalysis = decltype(BrowserHandoffParts::analyse);

// Turns the analysis' QFuture into a task. The function object is a parameter by value, so it
// stays alive in the frame until the result is in.
QCoro::Task<Result<VideoInfo>> analyseBrowserHandoff(HandoffAnalysis analyse, QString target, std::optional<QString> cookieFile,
                                                     ExtractVideoInfoOptions options, DownloadCallContext context)
{
    QFuture<Result<VideoInfo>> analysing = analyse(std::move(target), std::move(cookieFile), std::move(options), std::move(context));
    co_return co_await analysing;
}

// A hand-off of the library brand lands only in the confirmed root: in the collection the library
// chose, filed there.
QCoro::Task<Result<std::optional<BrowserHandoffDestination>>> libraryHandoffDestination(std::shared_ptr<LibraryStartGate> gate,
                                                                                       QString root, DownloadCallContext context)
{
    using Answer = Result<std::optional<BrowserHandoffDestination>>;
    QCoro::Task<Result<DownloadStartDestination>> resolving = gate->confirmedDestination(std::move(root), std::move(context));
    const Result<DownloadStartDestination> resolved = co_await resolving;
    // The gate's refusal is passed on as it came, and no other folder is tried in its place.
    if (resolved.isFailure())
        co_return Answer::failure(resolved.exceptionPtr());
    const DownloadStartDestination& found = resolved.dataOrThrow();
    // The context handed on is the one the gate answered with, not the one passed in.
    co_return Answer::success(BrowserHandoffDestination{found.folder, found.context});
}

} // namespace

BrowserHandoffService::BrowserHandoffService(BrowserHandoffParts parts)
    : m_parts(std::move(parts))
{
}

// Without a library gate the result is an empty function, which a caller has to test for before
// calling it.
BrowserHandoffLibrary BrowserHandoffService::library() const
{
    if (!m_parts.library)
        return {};
    return [gate = m_parts.library, settings = m_parts.settings](DownloadCallContext context) {
        // The root is the download path at the time of the call, so a folder changed since the
        // callback was built is the one to be confirmed.
        return libraryHandoffDestination(gate, settings().downloadPath, std::move(context));
    };
}

// The repository plays no part in this set; envelopes get their download through the start
// callback.
BrowserDownloadMaterializerDependencies BrowserHandoffService::materializerDependencies() const
{
    const std::shared_ptr<DownloadStarts> starts = m_parts.starts;
    const std::function<SettingsState()> settings = m_parts.settings;
    const std::function<FormatPresetExtended()> preset = m_parts.preset;
    BrowserDownloadMaterializerDependencies materializer;
    // Settings and preset are read afresh for each start. The lambda is no coroutine itself: it
    // passes its captures by value to one, so the running task does not depend on the closure.
    materializer.start = [starts, settings, preset](DownloadStartChoices choices) {
        return startHandoffEnvelope(starts, settings(), preset().saveLocation, std::move(choices));
    };
    materializer.proxy = m_parts.proxy;
    // Whether subtitles are allowed and whether they are resolved in a single pass is up to the
    // caller here, while pageRequests works out the first and fixes the second.
    materializer.presetDefaults = [settings, preset](const std::optional<VideoInfo>& media, bool mediaAllowsSubtitles,
                                                     bool singlePass) {
        return BrowserPresetDownloadDefaults::resolve(preset(), settings(),
                                                      {.videoInfo = media,
                                                       .mediaAllowsSubtitles = mediaAllowsSubtitles,
                                                       .resolveSubtitlesInSingleYtDlpPass = singlePass});
    };
    // The page's own subtitle tracks, read with the cookies the browser handed over; a sign-in wall
    // ends the read rather than trying every fallback.
    materializer.analyse = [analysis = m_parts.analyse, settings](QString url, std::optional<QString> cookieFile,
                                                                  DownloadCallContext context, ProxyRouteSnapshot route) {
        ExtractVideoInfoOptions options;
        options.engine = settings().downloadEngine;
        // The proxy comes from the route the caller passes in, not from the current setting, so
        // the caller can keep one route for several steps.
        options.proxyUrl = route.proxyUrl;
        options.stopOnLoginRequired = true;
        return analyseBrowserHandoff(analysis, std::move(url), std::move(cookieFile), std::move(options), std::move(context));
    };
    materializer.referers = m_parts.referers;
    materializer.library = library();
    return materializer;
}

DownloadInboxDirectFiles BrowserHandoffService::directFiles(std::shared_ptr<BrowserDirectRequestVault> vault) const
{
    // starts and repository are used without a null test when the callbacks run, so both must be
    // set, unlike the library gate, which may be absent.
    const std::shared_ptr<DownloadRepository> repository = m_parts.repository;
    const std::shared_ptr<DownloadStarts> starts = m_parts.starts;
    const std::function<SettingsState()> settings = m_parts.settings;
    const std::function<FormatPresetExtended()> preset = m_parts.preset;
    DownloadInboxDirectFiles direct;
    direct.vault = std::move(vault);
    direct.create = [repository](CreateDownloadRequest request) { return repository->createDownload(std::move(request)); };
    direct.remove = [repository](qint64 id) { return repository->deleteDownload(id); };
    // The proxy route is captured when the download starts, not when it is created, so a download
    // that waited goes out over the route in force by then.
    direct.start = [repository, proxy = m_parts.proxy](qint64 id) {
        return repository->startDownload(id, DownloadStartOptions{.proxyUrl = captureProxyRoute(proxy).proxyUrl});
    };
    direct.fail = [repository](qint64 id, QString message) { return repository->failDownload(id, std::move(message)); };
    direct.autoStart = [settings] { return settings().autoStartDownloads; };
    direct.folder = [starts, settings, preset](VideoPlatform platform, std::optional<MediaType> mediaType) {
        return browserHandoffFolder(*starts, settings(), preset().saveLocation, platform, mediaType);
    };
    // The library has already chosen the collection, so its folder goes in as the base with no
    // platform, no media type and platform subfolders off, whatever the setting says.
    direct.libraryFolder = [starts](QString folder) {
        return starts->outputFolder(folder, VideoPlatform::unknown, std::nullopt, false);
    };
    return direct;
}

DownloadInboxPageRequests BrowserHandoffService::pageRequests() const
{
    const std::shared_ptr<DownloadRepository> repository = m_parts.repository;
    const std::function<SettingsState()> settings = m_parts.settings;
    const std::function<FormatPresetExtended()> preset = m_parts.preset;
    DownloadInboxPageRequests page;
    // Taking the route is a step of its own, so that a caller can give the same snapshot to
    // analyse and then to the start.
    page.captureRoute = [proxy = m_parts.proxy] { return captureProxyRoute(proxy); };
    page.analyse = [analysis = m_parts.analyse, settings](QString target, std::optional<QString> cookieFile,
                                                          DownloadCallContext context, ProxyRouteSnapshot route) {
        // stopOnLoginRequired keeps its default here, unlike in the materializer's analysis.
        ExtractVideoInfoOptions options;
        options.engine = settings().downloadEngine;
        options.proxyUrl = route.proxyUrl;
        return analyseBrowserHandoff(analysis, std::move(target), std::move(cookieFile), std::move(options), std::move(context));
    };
    // Subtitles hang on the chosen quality: an audio quality gives mediaAllowsSubtitles false, and
    // any other media type gives true.
    page.defaults = [settings, preset](const VideoInfo& info, const Quality& quality) {
        return BrowserPresetDownloadDefaults::resolve(
            preset(), settings(),
            {.videoInfo = info, .mediaAllowsSubtitles = quality.mediaType != MediaType::audio,
             .resolveSubtitlesInSingleYtDlpPass = true});
    };
    page.start = [starts = m_parts.starts, settings](DownloadInboxPageStart start) {
        return startHandoffPage(starts, settings(), std::move(start));
    };
    // This lambda is itself a coroutine, so its capture lives in the closure and not in the frame.
    // repository is read only before the co_await; keep later uses to locals.
    page.find = [repository](qint64 id) -> QCoro::Task<std::optional<DownloadEntity>> {
        QCoro::Task<Result<DownloadEntity>> reading = repository->getDownloadById(id);
        const Result<DownloadEntity> found = co_await reading;
        // A failed read and a download that is not there both come back as none, so the caller
        // cannot tell them apart.
        co_return found.dataOrNull() ? std::optional(*found.dataOrNull()) : std::nullopt;
    };
    return page;
}

} // namespace tarvo
