/*
 * Takes a pick made in the browser through address checks, the shared extraction slot, an analysis
 * and a quality decision to started downloads. onBrowserDownloadTarget claims the slot and hands
 * over to analyseTarget, which either decides on a cached analysis or starts an extraction. The
 * extraction's result or error comes back as a state change of the notifier, so
 * onExtractionChanged is where that path resumes. Both ways meet in handleDownloadDecision, which
 * holds the dialog flag while decide chooses how to start. These steps are coroutines that can
 * outlive the controller, so they check a QPointer to it after waiting and before touching its
 * members.
 */
#include "features/browser/presentation/browser_screen/browser_download_controller.h"

#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/network/network_target_policy.h"
#include "core/utils/platform_detector.h"
#include "core/utils/video_platform.h"
#include "core/widgets/app_snack_bar.h"
#include "features/browser/domain/entities/browser_download_decision.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "features/downloads/domain/rules/download_error_classifier.h"
#include "features/downloads/domain/rules/language_and_container_policy.h"

#include <QPointer>
#include <QUrl>

namespace tarvo {

namespace {

// A direct media URL is known as a manifest by its own flag or by its ".m3u8" path.
bool browserTargetIsHls(const BrowserDownloadTarget& target)
{
    if (target.isHlsManifest)
        return true;
    // Only the path is compared, in lower case and without the query: /live/Master.M3U8?t=1 counts
    // as a manifest, while /play?file=a.m3u8 has the path /play and does not.
    const QUrl parsed(target.url);
    return parsed.isValid() && parsed.path().toLower().endsWith(QStringLiteral(".m3u8"));
}

// Clears the controller's dialog flag on every way out of a decision, exceptions included.
class BrowserDialogScope {
public:
    // The body calls m_set, not the parameter, which is empty once it has been moved from.
    explicit BrowserDialogScope(std::function<void(bool)> set) : m_set(std::move(set)) { m_set(true); }
    ~BrowserDialogScope() { m_set(false); }
    // A copy would clear the flag when it is destroyed, while the dialog of the first scope is
    // still open.
    BrowserDialogScope(const BrowserDialogScope&) = delete;
    BrowserDialogScope& operator=(const BrowserDialogScope&) = delete;

private:
    std::function<void(bool)> m_set;
};

// A landing the engines take as it is: media, not a web page. A page keeps the address it was
// picked by, since the engines know a site's pages by their own addresses (and a page's redirect
// may lead to a sign-in or consent page instead).
bool browserLandsOnMedia(const HeadProbeLanding& landing)
{
    // Without an answer nothing is known about the landing, so the picked address stays in use.
    if (!landing.answer)
        return false;
    // Parameters are cut off before the comparison: "Text/HTML; charset=utf-8" becomes "text/html"
    // and counts as a page. An answer with no content type gives an empty string, which matches
    // neither page type and so counts as media.
    const QString type = landing.answer->contentType.value_or(QString()).section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return type != QLatin1String("text/html") && type != QLatin1String("application/xhtml+xml");
}

// A finished task holding false, for a plain function that has to return a task although there is
// nothing left to run.
QCoro::Task<bool> browserNothingStarted()
{
    co_return false;
}

} // namespace

BrowserDownloadController::BrowserDownloadController(BrowserDownloadServices services, QWidget* context)
    : QObject(context), m_services(std::move(services)), m_context(context)
{
    // The state at construction is the first one to compare with, so an error or result already
    // standing there is not taken for a new one at the next change.
    if (m_services.extraction) {
        m_lastState = m_services.extraction->state();
        connect(m_services.extraction, &ExtractionNotifier::stateChanged, this,
                &BrowserDownloadController::onExtractionChanged);
    }
    // The slot is released once the started download is in the list.
    if (m_services.watchDownloads && m_services.downloads)
        m_services.watchDownloads(this, [this] {
            if (m_services.extraction)
                m_services.extraction->completeHandoffIfMaterialized(m_services.downloads());
        });
}

void BrowserDownloadController::trackIntake(const QString& phase, const QString& url, const std::optional<DownloadErrorCode>& error)
{
    if (!m_services.track || !m_context)
        return;
    // The address itself is not put into the event, only the name of the platform detected from
    // it. An empty address is passed too, when a failed extraction had none.
    QVariantMap properties{{QStringLiteral("entry_point"), QStringLiteral("browser")},
                           {QStringLiteral("phase"), phase},
                           {QStringLiteral("platform"), videoPlatformName(PlatformDetector::detectPlatform(url))}};
    if (error)
        properties.insert(QStringLiteral("error_code"), name(*error));
    m_services.track(QStringLiteral("browser_download_intake"), properties);
}

void BrowserDownloadController::setShowingDialog(bool showing)
{
    // The own flag changes before the outside is told, so code run by that call already finds this
    // controller in its new state.
    m_showingDialog = showing;
    if (m_services.setShowingDialog)
        m_services.setShowingDialog(showing);
}

// Judges the pick, follows its redirects and then claims the extraction slot. The result tells
// whether the pick was accepted, not whether a download started: the analysis goes on after this
// coroutine has returned true. Every refusal returns false and shows a notice if the context
// widget still exists.
QCoro::Task<bool> BrowserDownloadController::onBrowserDownloadTarget(BrowserDownloadTarget target)
{
    // While the slot is taken a pick is turned away at once: judging its address and walking its
    // redirects first would keep the click silent for as long as the probes take.
    if (!m_services.extraction || m_showingDialog || m_services.extraction->state().isBusy()) {
        if (m_context)
            AppSnackBar::info(m_context, l10n(QStringLiteral("browser.downloading")));
        co_return false;
    }
    // A pick of the media panel, one of "Download all" and a page's own request are judged alike:
    // public addresses, its own network's only from a page on it, never link-local, unspecified or
    // multicast ones. The addresses the names resolve to are judged, not how they are written.
    {
        QPointer<BrowserDownloadController> self(this);
        // A pick without a page is judged with no page at all, not with an empty address, so it
        // has no page through which its own network could be allowed.
        const std::optional<QUrl> page =
            target.pageUrl.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl(target.pageUrl));
        QCoro::Task<NetworkTargetPolicy::Verdict> judging = NetworkTargetPolicy::judge(QUrl(target.url), page);
        const NetworkTargetPolicy::Verdict verdict = co_await judging;
        if (!self)
            co_return false;
        if (!verdict.allowed) {
            appLogger().warning(QStringLiteral("[Browser] Download target refused: ") + verdict.reason);
            if (m_context)
                AppSnackBar::error(m_context, l10n(QStringLiteral("notifications.downloadFailed")));
            co_return false;
        }
        // The engines follow redirects on their own: they are handed where the address leads, once
        // every hop of the way was judged as the address itself was.
        if (m_services.landing) {
            // The landing service gets the same page as the judgement above, or none if the pick
            // had none.
            QCoro::Task<HeadProbeLanding> following = m_services.landing(target.url, page ? std::optional(target.pageUrl) : std::nullopt);
            const HeadProbeLanding landing = co_await following;
            if (!self)
                co_return false;
            if (landing.refused) {
                appLogger().warning(QStringLiteral("[Browser] Download target refused after a redirect"));
                if (m_context)
                    AppSnackBar::error(m_context, l10n(QStringLiteral("notifications.downloadFailed")));
                co_return false;
            }
            // The address is replaced before the slot is claimed, so the request, the referer
            // stamp, the cache lookup and the analysis all use the same one. A landing on a web
            // page leaves the picked address as it was.
            if (browserLandsOnMedia(landing) && landing.url != target.url)
                target.url = landing.url;
        }
    }
    // The notifier is read again, because the slot, the dialog flag and the notifier itself may
    // have changed while the address was being judged. The check at the top only gives an early
    // answer; tryBeginRequest decides which pick gets the slot.
    ExtractionNotifier* holder = m_services.extraction;
    // Downloads of the same URL made before this pick do not end its wait for its own.
    QSet<qint64> baseline;
    if (m_services.downloads)
        for (const DownloadEntity& download : m_services.downloads())
            baseline.insert(download.id);
    // No wait lies between this check and the claim, so two picks that were judged at the same
    // time cannot both get through on the strength of the earlier check. The later one falls to
    // the notice below.
    if (holder && !m_showingDialog &&
        holder->tryBeginRequest(target.url, {target.thumbnailUrl, target.title, std::nullopt}, baseline,
                                ExtractionOwner::browser)) {
        trackIntake(QStringLiteral("accepted"), target.url);
        // The generation is read right after the claim and travels with the analysis, which uses
        // it to tell its own request from a later one for the same address.
        QCoro::connect(analyseTarget(target, holder->requestGeneration()), this, [] {});
        co_return true;
    }
    if (m_context)
        AppSnackBar::info(m_context, l10n(QStringLiteral("browser.downloading")));
    co_return false;
}

// Carries one accepted pick to a decision. A cached analysis is decided on right here; otherwise
// an extraction is started and the decision follows from onExtractionChanged. The target is taken
// by value because the caller does not wait for this coroutine and its own copy is gone by then.
QCoro::Task<> BrowserDownloadController::analyseTarget(BrowserDownloadTarget target, quint64 generation)
{
    QPointer<BrowserDownloadController> self(this);
    // Kept apart from the controller, since the notifier may live on after it and the slot still
    // has to be dealt with at the end.
    QPointer<ExtractionNotifier> holder = m_services.extraction;
    const QString url = target.url;
    quint64 requestGeneration = generation;
    // One route for every later step of this item: its analysis, its decision and its starts.
    const ProxyRouteSnapshot route = m_services.captureRoute ? m_services.captureRoute() : ProxyRouteSnapshot{};
    try {
        if (target.isDirectMedia) {
            // The analysis and the download engines send the page as referer, and take its title
            // and thumbnail when the media has none.
            SniffStampOptions options;
            // The stamp has to be in place before the extraction starts, as the analysis reads the
            // referer from it.
            options.isHlsManifest = browserTargetIsHls(target);
            options.thumbnail = target.thumbnailUrl;
            m_services.referers->stamp(url, target.pageUrl, target.title, options);
        }
        std::optional<VideoInfo> cached;
        // Direct media skips the cache and goes to a new analysis each time.
        if (!target.isDirectMedia && m_services.cachedAnalysis) {
            QCoro::Task<std::optional<VideoInfo>> lookup = m_services.cachedAnalysis(url);
            cached = co_await lookup;
        }
        // The lookup may have taken a while. If the request was cancelled or the slot passed to
        // another one meanwhile, neither the cached result nor a new analysis may act in its name.
        if (self && holder && holder->isRequestActive(url, generation)) {
            if (cached) {
                appLogger().info(QStringLiteral("[Browser] Using cached extraction"));
                QCoro::Task<bool> deciding = handleDownloadDecision(*cached, route);
                co_await deciding;
            } else {
                if (m_context)
                    AppSnackBar::info(m_context, l10n(QStringLiteral("browser.downloading")));
                // A cookie file exported afresh from the browser's own sessions for this address.
                std::optional<QString> cookiesFile;
                // A failed export is logged and the analysis goes on without the file; the outer
                // catch would end the whole pick instead.
                if (m_services.freshCookiesFile) {
                    try {
                        QCoro::Task<std::optional<QString>> exporting = m_services.freshCookiesFile(url);
                        cookiesFile = co_await exporting;
                    } catch (const std::exception& e) {
                        appLogger().warning(QStringLiteral("Browser cookie export failed: ") + QString::fromUtf8(e.what()));
                    }
                }
                if (!self || !holder || !holder->isRequestActive(url, generation))
                    co_return;
                QCoro::Task<ExtractionStartRequest> preparing = m_services.analysisRequest(url);
                ExtractionStartRequest request = co_await preparing;
                // Preparing the request was another wait, so the right to the slot is checked once
                // more directly before the start.
                if (self && holder && holder->isRequestActive(url, generation)) {
                    request.url = url;
                    request.owner = ExtractionOwner::browser;
                    // The exported file takes the place of reading cookies from an installed
                    // browser, so the request does not name two cookie sources. Without a file the
                    // prepared request keeps its own setting.
                    if (cookiesFile) {
                        request.cookiesFile = cookiesFile;
                        request.cookiesFromBrowser.reset();
                    }
                    // The captured route wins over the prepared one even when it has no proxy, so
                    // a change of the proxy setting during the waits does not split the item
                    // between two routes.
                    if (m_services.captureRoute)
                        request.proxyUrl = route.proxyUrl;
                    // Set after the cookie fields are final, since it depends on them: it is true
                    // only for a YouTube address with no cookie source of either kind.
                    request.stopOnLoginRequired = PlatformDetector::detectPlatform(url) == VideoPlatform::youtube &&
                                                  !request.cookiesFile && !request.cookiesFromBrowser;
                    // The start counts as the next generation: a request claimed as 7 is closed
                    // below as 8. The number is raised before the call so that the closing step
                    // also has it if the extraction throws.
                    requestGeneration = generation + 1;
                    // The result or the error reaches the decision through the holder's state.
                    QCoro::Task<bool> analysing = holder->startExtraction(std::move(request));
                    co_await analysing;
                }
            }
        }
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Browser download analysis failed: ") + QString::fromUtf8(e.what()));
        if (self && m_context) {
            const DownloadErrorCode code = DownloadErrorClassifier::classifyMessage(QString::fromUtf8(e.what()));
            trackIntake(QStringLiteral("analysis_failed"), url, code);
            AppSnackBar::error(m_context, l10n(DownloadErrorCodeX::hintKey(code)));
        }
    }
    if (!holder)
        co_return;
    // With the controller gone nobody is left to take the result, so a request still bearing this
    // number is cancelled. If the numbers differ, the slot has moved on and must not be cancelled
    // from here. In the other cases the request is reported as finished under its address and
    // number.
    if (!self && holder->requestGeneration() == requestGeneration)
        holder->cancelExtraction();
    else
        holder->finishRequest(url, requestGeneration);
}

// Reacts to errors and results of extractions the browser owns; those of other owners only update
// the remembered state. An error is looked at first, and a state that carries a new one goes no
// further.
void BrowserDownloadController::onExtractionChanged(const ExtractionState& state)
{
    // The remembered state is replaced before anything else, because clearing the error or
    // consuming the result below changes the notifier's state again. A nested call then compares
    // with this state, not with an older one.
    const ExtractionState previous = std::exchange(m_lastState, state);
    ExtractionNotifier* holder = m_services.extraction;
    if (!holder || state.owner != ExtractionOwner::browser)
        return;
    if (state.error && state.error != previous.error) {
        // Copies first: the state is the holder's own, and clearing the error replaces it.
        const QString message = *state.error;
        const std::optional<QString> url = state.url;
        const ProxyRouteSnapshot route = state.proxyRoute;
        holder->clearError();
        QCoro::connect(handleBrowserExtractionError(message, url, route), this, [](bool) {});
        return;
    }
    if (state.pendingVideoInfo && state.pendingVideoInfo != previous.pendingVideoInfo) {
        const ProxyRouteSnapshot route = state.proxyRoute;
        // Consuming takes the result out of the notifier. If it is already gone, there is nothing
        // to decide.
        std::optional<VideoInfo> info = holder->consumePendingResult();
        if (!info)
            return;
        // Stored before the user decides, so the analysis is remembered even if the dialog is
        // dismissed.
        if (m_services.rememberAnalysis)
            m_services.rememberAnalysis(*info);
        QPointer<BrowserDownloadController> self(this);
        QPointer<ExtractionNotifier> watched = holder;
        // The notifier learns the outcome only when the decision is over, together with the
        // download list as it stands then and not as it was when the dialog opened. Both pointers
        // are guarded because a dialog can stay open for long.
        QCoro::connect(handleDownloadDecision(*info, route), this, [self, watched](bool accepted) {
            if (self && watched)
                watched->completeDecision(accepted, self->m_services.downloads ? self->m_services.downloads() : DownloadList());
        });
    }
}

// Answers a failed analysis. If signing in may help, the first failure of an address offers it and
// retries; a further failure of the same address does not ask again but gets a notice, or the
// media detection panel on Facebook. Errors for which no login is offered just show their hint.
QCoro::Task<bool> BrowserDownloadController::handleBrowserExtractionError(QString message, std::optional<QString> url,
                                                                        ProxyRouteSnapshot route)
{
    QPointer<BrowserDownloadController> self(this);
    const DownloadErrorCode code = DownloadErrorClassifier::classifyMessage(message);
    trackIntake(QStringLiteral("analysis_failed"), url.value_or(QString()), code);
    const VideoPlatform platform = url ? PlatformDetector::detectPlatform(*url) : VideoPlatform::unknown;
    const std::optional<QString> loginUrl = PlatformDetector::getLoginUrl(platform);
    // Without an address there is nothing to retry, and without a login dialog nothing to offer,
    // so both cases end with the hint.
    if (!url || !m_services.showLoginDialog ||
        !DownloadErrorClassifier::shouldOfferLogin(code, message, loginUrl.has_value())) {
        if (m_context)
            AppSnackBar::error(m_context, l10n(DownloadErrorCodeX::hintKey(code)));
        co_return false;
    }
    if (!m_loginPromptedUrls.contains(*url)) {
        // The address is noted before the dialog opens, so a declined or failed sign-in counts as
        // the one offer too. This keeps a retry that fails again from asking in a loop.
        m_loginPromptedUrls.insert(*url);
        bool confirmed = false;
        {
            // The inner block ends the scope as soon as the dialog is answered. The flag must be
            // down before the retry, because handleDownloadDecision turns away a result while it
            // is set.
            BrowserDialogScope dialog([self](bool showing) {
                if (self)
                    self->setShowingDialog(showing);
            });
            QCoro::Task<bool> signingIn = m_services.showLoginDialog(platform, loginUrl.value_or(QString()));
            confirmed = co_await signingIn;
        }
        // A declined sign-in ends here without a further notice.
        if (!self || !confirmed || !m_services.analysisRequest || !m_services.extraction)
            co_return true;
        std::optional<QString> cookiesFile;
        if (m_services.freshCookiesFile) {
            try {
                QCoro::Task<std::optional<QString>> exporting = m_services.freshCookiesFile(*url);
                cookiesFile = co_await exporting;
            } catch (const std::exception& e) {
                appLogger().warning(QStringLiteral("Cookie export failed, retrying without auth: ") + QString::fromUtf8(e.what()));
            }
        }
        if (!self || !m_services.extraction)
            co_return true;
        QCoro::Task<ExtractionStartRequest> preparing = m_services.analysisRequest(*url);
        ExtractionStartRequest request = co_await preparing;
        if (!self || !m_services.extraction)
            co_return true;
        request.url = *url;
        request.owner = ExtractionOwner::browser;
        // Assigned even when the export gave nothing, so a file named by the prepared request is
        // dropped then. The browser cookie source is reset only if a file takes its place.
        request.cookiesFile = cookiesFile;
        if (cookiesFile)
            request.cookiesFromBrowser.reset();
        // The retry stays on the proxy of the failed attempt. If that one had none, the prepared
        // request keeps its own value.
        if (route.proxyUrl)
            request.proxyUrl = route.proxyUrl;
        request.stopOnLoginRequired = false;
        // Not awaited: the retry's result or error comes back through onExtractionChanged like
        // that of the first attempt.
        QCoro::connect(m_services.extraction->startExtraction(std::move(request)), this, [](bool) {});
        co_return true;
    }
    if (platform == VideoPlatform::facebook) {
        if (m_services.openMediaDetection)
            m_services.openMediaDetection();
        if (m_context)
            AppSnackBar::error(m_context, l10n(QStringLiteral("browser.facebookSniffFallback")));
        co_return true;
    }
    if (m_context)
        AppSnackBar::error(m_context, l10n(QStringLiteral("errorFeedback.hint.loginRequired")));
    co_return true;
}

// Runs one decision at a time under the dialog flag and records how it ended. It returns false at
// once if another dialog is open, so the result in hand is not queued for later.
QCoro::Task<bool> BrowserDownloadController::handleDownloadDecision(VideoInfo info, ProxyRouteSnapshot route)
{
    if (m_showingDialog || !m_context)
        co_return false;
    QPointer<BrowserDownloadController> self(this);
    // Copied now, because info is moved into decide and the address is needed again for the last
    // event.
    const QString url = info.url;
    trackIntake(QStringLiteral("selection"), url);
    bool started = false;
    {
        BrowserDialogScope dialog([self](bool showing) {
            if (self)
                self->setShowingDialog(showing);
        });
        QCoro::Task<bool> deciding = decide(std::move(info), std::move(route));
        // The flag stays up until decide is done, which covers the starts as well as the dialog.
        started = co_await deciding;
    }
    if (self)
        trackIntake(started ? QStringLiteral("started") : QStringLiteral("not_started"), url);
    co_return started;
}

// Chooses between three ways: start at once with a known quality, the TikTok output chooser, or
// the general dialog. It returns true if at least one download started and the controller still
// exists. The caller has already raised the dialog flag.
QCoro::Task<bool> BrowserDownloadController::decide(VideoInfo info, ProxyRouteSnapshot route)
{
    QPointer<BrowserDownloadController> self(this);
    const VideoPlatform platform = PlatformDetector::detectPlatform(info.url);
    const std::optional<Quality> remembered =
        m_services.rememberedQuality ? m_services.rememberedQuality(info) : std::nullopt;
    const BrowserDownloadDecision decision =
        BrowserDownloadDecision::decide(info, platform, remembered);
    if (decision.route == BrowserDownloadRoute::startAtOnce && decision.quality) {
        std::optional<DownloadConfig> config;
        // A stored configuration is used only if the quality came from a remembered choice. A
        // quality picked for another reason starts without one.
        if (decision.fromRememberedChoice && m_services.rememberedConfig)
            config = m_services.rememberedConfig(info, *decision.quality);
        QCoro::Task<bool> starting = startOne(info, *decision.quality, std::move(config), route);
        const bool started = co_await starting;
        co_return started && self;
    }
    if (platform == VideoPlatform::tiktok && m_services.tiktokOutputs) {
        QCoro::Task<bool> posting = decideTikTok(std::move(info), std::move(route));
        co_return co_await posting;
    }
    if (!m_services.chooseConfig || !m_services.start || !m_context)
        co_return false;
    QCoro::Task<std::optional<DownloadConfig>> asking = m_services.chooseConfig(m_context, info);
    const std::optional<DownloadConfig> config = co_await asking;
    // A closed dialog and a dialog confirmed with no quality are treated alike: nothing starts and
    // no notice is shown.
    if (!self || !config || config->selectedQualities.isEmpty())
        co_return false;
    // The chosen languages and container are fitted to the media before anything starts; a choice
    // the media cannot meet is told as a warning, not as a failed start.
    std::optional<DownloadConfig> fitted = config;
    if (m_services.policySettings && (config->audioLanguagePolicy || config->subtitleLanguagePolicy || config->conversionFallback)) {
        // Three states matter here: no value means that no probe was available, while a probe that
        // throws counts as false, the same as FFmpeg being absent.
        std::optional<bool> ffmpeg;
        if (m_services.ffmpegAvailable) {
            try {
                QCoro::Task<bool> probing = m_services.ffmpegAvailable();
                ffmpeg = co_await probing;
            } catch (const std::exception& e) {
                appLogger().error(QStringLiteral("Browser FFmpeg availability probe failed: ") + QString::fromUtf8(e.what()));
                ffmpeg = false;
            }
            if (!self)
                co_return false;
        }
        const auto [subtitles, container] = m_services.policySettings();
        const LanguageAndContainerResolution resolved = LanguageAndContainerPolicy::resolve(info, *config, subtitles, container, ffmpeg);
        // Returning here, before the loop, means that a blocked choice starts none of the selected
        // qualities.
        if (resolved.blockReason) {
            if (m_context)
                AppSnackBar::warning(m_context, LanguageAndContainerPolicy::blockMessage(*resolved.blockReason));
            co_return false;
        }
        fitted = resolved.config;
    }
    bool anyStarted = false;
    // The loop runs over the chosen configuration, held in this coroutine's frame across the
    // waits, while each start gets the fitted one. A quality that throws is logged and the rest
    // are still tried: with three chosen and one failing, two start and the success notice is
    // shown.
    for (const Quality& quality : config->selectedQualities) {
        try {
            QCoro::Task<BrowserStartOutcome> starting = m_services.start(info, quality, fitted, route);
            const BrowserStartOutcome outcome = co_await starting;
            if (!self)
                co_return false;
            anyStarted = anyStarted || outcome.started;
        } catch (const std::exception& e) {
            appLogger().error(QStringLiteral("Failed to start download for ") + quality.qualityText + QStringLiteral(": ") +
                              QString::fromUtf8(e.what()));
        }
    }
    if (!anyStarted) {
        if (m_context)
            AppSnackBar::error(m_context, l10n(QStringLiteral("home.downloadFailedTitle"), {{QStringLiteral("title"), info.title}}));
        co_return false;
    }
    // What is remembered is the choice as the user made it, not the version fitted to this media,
    // so a limit of one video does not carry over to the next. The first selected quality stands
    // for the whole selection.
    if (m_services.rememberChoice)
        m_services.rememberChoice(*config, platform, config->selectedQualities.first());
    if (m_context)
        AppSnackBar::success(m_context, l10n(QStringLiteral("home.downloadStarted"), {{QStringLiteral("title"), info.title}}));
    co_return true;
}

// Lets the user choose a post's outputs and starts them, either directly or through the organizer
// that comes with the choice. No choice ends silently, while a choice without any quality gets a
// warning.
QCoro::Task<bool> BrowserDownloadController::decideTikTok(VideoInfo info, ProxyRouteSnapshot route)
{
    QPointer<BrowserDownloadController> self(this);
    QCoro::Task<std::optional<BrowserTikTokOutputs>> choosing = m_services.tiktokOutputs(m_context, info);
    std::optional<BrowserTikTokOutputs> outputs = co_await choosing;
    if (!self || !outputs || !m_context)
        co_return false;
    if (outputs->qualities.isEmpty()) {
        AppSnackBar::warning(m_context, l10n(QStringLiteral("tiktokDownload.outputsUnavailable")));
        co_return false;
    }
    // Every output of this start carries one selection id: the post's files are listed as one post.
    const DownloadCallContext post = DownloadCallContext{}.forTikTokPost(info.url);
    const auto organize = outputs->organize;
    const QString title = info.title;
    const BrowserTikTokOutputs chosen = *outputs;
    // The function holds copies of all it needs, since the organizer decides when to call it. It
    // is a plain lambda that forwards them by value into a coroutine, so the running task does not
    // depend on the lambda staying alive.
    std::function<QCoro::Task<bool>(DownloadCallContext)> startAll = [self, info, chosen, route](DownloadCallContext context) {
        if (!self)
            return browserNothingStarted();
        return self->startTikTokOutputs(info, chosen, route, std::move(context));
    };
    bool started = false;
    // The organizer gets the context and the starter, and may pass on a context of its own;
    // without an organizer the outputs start with the post's context unchanged.
    if (organize) {
        QCoro::Task<bool> filing = organize(post, std::move(startAll));
        started = co_await filing;
    } else {
        QCoro::Task<bool> starting = startAll(post);
        started = co_await starting;
    }
    if (!self || !started)
        co_return false;
    if (m_context)
        AppSnackBar::success(m_context, l10n(QStringLiteral("home.downloadStarted"), {{QStringLiteral("title"), title}}));
    co_return true;
}

// Starts the outputs one after another and reports whether any of them started. An output that
// throws is logged and does not stop the others.
QCoro::Task<bool> BrowserDownloadController::startTikTokOutputs(VideoInfo info, BrowserTikTokOutputs outputs, ProxyRouteSnapshot route,
                                                                DownloadCallContext post)
{
    QPointer<BrowserDownloadController> self(this);
    int started = 0;
    for (const Quality& quality : std::as_const(outputs.qualities)) {
        try {
            BrowserStartOutcome outcome;
            // The start with a context is preferred, as only it carries the selection id. The
            // plain start is the fallback, and with neither the outcome keeps its default.
            if (m_services.startInContext) {
                QCoro::Task<BrowserStartOutcome> starting = m_services.startInContext(info, quality, outputs.config, route, post);
                outcome = co_await starting;
            } else if (m_services.start) {
                QCoro::Task<BrowserStartOutcome> starting = m_services.start(info, quality, outputs.config, route);
                outcome = co_await starting;
            }
            // With the controller gone the remaining outputs are left out, but those already
            // started still count in the result.
            if (!self)
                co_return started > 0;
            started += outcome.started ? 1 : 0;
        } catch (const std::exception& e) {
            appLogger().error(QStringLiteral("Failed to start download for ") + quality.qualityText + QStringLiteral(": ") +
                              QString::fromUtf8(e.what()));
        }
    }
    co_return started > 0;
}

// Starts a single quality and tells the user how it went. info and route are references that must
// stay valid across the wait; decide keeps both in its own frame and awaits this task at once.
QCoro::Task<bool> BrowserDownloadController::startOne(const VideoInfo& info, Quality quality,
                                                      std::optional<DownloadConfig> config, const ProxyRouteSnapshot& route)
{
    QPointer<BrowserDownloadController> self(this);
    if (!m_services.start)
        co_return false;
    // A copy of the title for the notices and the log after the wait.
    const QString title = info.title;
    BrowserStartOutcome outcome;
    try {
        QCoro::Task<BrowserStartOutcome> starting = m_services.start(info, std::move(quality), std::move(config), route);
        outcome = co_await starting;
    } catch (const std::exception& e) {
        // A save folder that cannot be made: the user learns why nothing started.
        appLogger().error(QStringLiteral("Failed to start download for ") + title + QStringLiteral(": ") +
                          QString::fromUtf8(e.what()));
        if (self && m_context)
            AppSnackBar::error(m_context, l10n(QStringLiteral("home.downloadFailedTitle"), {{QStringLiteral("title"), title}}));
        co_return false;
    }
    // A start that reports no download without throwing ends here with no notice from this method.
    if (!self || !outcome.started)
        co_return false;
    if (m_context)
        AppSnackBar::success(m_context, l10n(QStringLiteral("home.downloadStarted"), {{QStringLiteral("title"), title}}));
    co_return true;
}

} // namespace tarvo
