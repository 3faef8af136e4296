// The home screen's start road.
#include "features/home/presentation/home/home_start_controller.h"

#include <utility>

#include "features/downloads/domain/entities/preset_download_config.h"
#include "features/vault/domain/entities/vault_download_destination.h"

#include "features/home/presentation/home/home_batch_controller.h"
#include "features/home/presentation/home/home_hero_start_controller.h"
#include "features/home/presentation/home/home_road_context.h"
#include "features/home/presentation/history/clipboard_radar_notifier.h"
#include "features/home/presentation/history/home_state_holders.h"
#include "features/home/presentation/home/home_road_support.h"
#include "features/home/presentation/header/glassmorphism_header.h"
#include "core/config/brand_look.h"
#include "core/database/sql_value.h"
#include "core/errors/app_exception.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/utils/platform_detector.h"
#include "core/utils/url_classifier_service.h"
#include "core/utils/url_normalizer.h"
#include "core/utils/validators.h"
#include "core/widgets/app_snack_bar.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "features/downloads/domain/rules/download_error_classifier.h"
#include "features/downloads/domain/repositories/failed_analysis_rows.h"
#include "features/downloads/domain/rules/download_path_suggestion_service.h"
#include "features/settings/domain/entities/settings_enums.h"
#include "features/home/presentation/list/download_list_toolbar.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "features/home/presentation/header/glassmorphism_header.h"
#include "features/settings/domain/entities/preset_quality_matcher.h"
#include "features/settings/domain/entities/platform_quality_preference.h"
#include "features/downloads/domain/rules/platform_preference_resolution.h"
#include "features/source_analysis/domain/entities/tiktok_profile_qualities.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDialog>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QHash>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// The outputs of one post started in the context the organiser gives; its own frame keeps what
// it starts from (a capturing coroutine lambda would read its captures from the lambda).
QCoro::Task<bool> hscStartPostOutputs(QPointer<HomeStartController> self, VideoInfo info, DownloadConfig config,
                                      SettingsState settings, std::optional<QString> base, DownloadCallContext context,
                                      std::function<void(const DownloadStartResult&)> onResult,
                                      std::function<bool()> canContinue, bool forceStartNow)
{
    if (!self)
        co_return false;
    QCoro::Task<bool> starting = self->startDownloadWithConfig(std::move(info), std::move(config), std::move(onResult),
                                                               std::move(settings), std::move(base), std::move(canContinue),
                                                               std::move(context), forceStartNow);
    co_return co_await std::move(starting);
}


} // namespace

HomeStartController::HomeStartController(HomeRoadContext& context, HomeStartServices services)
    : m_context(context), m_services(std::move(services))
{
    m_starts = m_services.starts;
    if (!m_starts) {
        // A screen composed without the program's start (a test of its own) starts through the
        // same rules over the services it was given.
        DownloadStartDependencies deps;
        deps.useCase = m_services.startDownload;
        deps.downloads = [this] { return m_context.downloads(); };
        deps.speedLimitBytes = m_services.speedLimitBytes;
        deps.isWifi = m_services.isWifi;
        deps.reserveVaultInbox = m_services.reserveVaultInbox;
        deps.releaseVaultInbox = m_services.releaseVaultInbox;
        deps.destination = m_services.destination;
        m_starts = makeDownloadStarts(std::move(deps));
    }
}

HomeStartController::~HomeStartController() = default;

std::optional<QString> HomeStartController::usableMetadataTitle(const std::optional<QString>& title, const QString& url)
{
    const QString trimmed = title.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl parsed(url.trimmed());
    QString host = parsed.host().toLower();
    if (host.startsWith(QStringLiteral("www.")))
        host = host.mid(4);
    if (host.isEmpty())
        return trimmed;
    QString lowered = trimmed.toLower();
    if (lowered.startsWith(QStringLiteral("www.")))
        lowered = lowered.mid(4);
    if (lowered == host)
        return std::nullopt;
    const QString watchId = QUrlQuery(parsed).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
    // The title was lower-cased, so the id it may spell out is compared lower-cased too.
    if (!watchId.isEmpty() && lowered == host + QStringLiteral("/watch?v=") + watchId.toLower())
        return std::nullopt;
    return trimmed;
}

QCoro::Task<> HomeStartController::enrichProvisionalMetadata(QString url)
{
    if (!m_context.services().linkPreview)
        co_return;
    std::shared_ptr<ExtractionNotifier> extraction = m_context.extraction();
    try {
        QFuture<VideoPreview> lookup = m_context.services().linkPreview(url);
        const VideoPreview preview = co_await lookup;
        if (preview.hasFetchedMetadata)
            extraction->updateProvisionalMetadata(url, {preview.thumbnailUrl, preview.title, preview.uploader}, true);
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Failed to enrich provisional metadata for ") + url + QStringLiteral(": ") +
                          QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> HomeStartController::downloadClipboardHistoryItem(VideoInfo info, bool forceOptions)
{
    const QString url = info.url.trimmed();
    if (url.isEmpty())
        co_return;
    const SmartInputType type = UrlClassifierService::classify(url);
    m_context.view().closeHistoryDrawer();
    m_context.view().setFieldText(url);
    const bool needsAnalysis = info.availableQualities.isEmpty() && !info.isCarousel();
    // A link of a site the classifier does not know, whose stored analysis found media, is one
    // media item as well (a direct file link, a page the generic extractor read).
    const bool singleVideo = type == SmartInputType::singleVideo || (type == SmartInputType::unsupportedUrl && !needsAnalysis);
    m_moreOptionsTokenUrl = forceOptions && singleVideo ? std::optional<QString>(url) : std::nullopt;
    // A stored analysis that offers something to choose goes to the decision as it is; anything
    // else (a copied link never analysed, a playlist, a channel) takes the start road.
    if (singleVideo && !needsAnalysis) {
        QPointer<HomeStartController> self(this);
        info.url = url;
        QCoro::Task<bool> decision = handleDownloadDecision(info, m_context.currentPreset(), m_context.currentSettings());
        const bool started = co_await decision;
        if (self && started && UrlNormalizer::same(m_context.view().urlField()->text().trimmed(), url))
            m_context.view().urlField()->clear();
        co_return;
    }
    QCoro::Task<> road = startDownload();
    co_await road;
}

QCoro::Task<> HomeStartController::downloadClipboardHistoryItems(QList<VideoInfo> items)
{
    QStringList urls;
    std::optional<VideoInfo> first;
    for (const VideoInfo& item : items) {
        const QString url = item.url.trimmed();
        if (url.isEmpty() || urls.contains(url))
            continue;
        if (!first)
            first = item;
        urls << url;
    }
    if (urls.isEmpty())
        co_return;
    if (urls.size() == 1) {
        QCoro::Task<> one = downloadClipboardHistoryItem(*first, false);
        co_await one;
        co_return;
    }
    m_context.view().closeHistoryDrawer();
    m_moreOptionsTokenUrl.reset();
    QCoro::Task<> batch = m_context.batches().handleBatchDownload(urls);
    co_await batch;
}

QCoro::Task<> HomeStartController::startDownload(std::optional<HomePresetChoice> presetOverride,
                                                 bool deferPlaylistPrimaryAnalysis)
{
    QCoro::Task<bool> road = startInput(m_context.view().urlField()->text(), std::move(presetOverride),
                                        deferPlaylistPrimaryAnalysis);
    co_await road;
}

QCoro::Task<bool> HomeStartController::startInput(QString input, std::optional<HomePresetChoice> presetOverride,
                                                  bool deferPlaylistPrimaryAnalysis, bool background,
                                                  std::optional<ProxyRouteSnapshot> route)
{
    const QString trimmed = input.trimmed();
    const QString text = Validators::normalizeDownloadableInput(trimmed);
    if (text != trimmed)
        m_context.view().setFieldText(text);
    switch (classifyInput(text)) {
    case HomeInputClass::empty:
        m_context.view().requestUrlInputAttention();
        co_return false;
    case HomeInputClass::multipleUrls: {
        QCoro::Task<> batch = m_context.batches().showBatchImport(text);
        co_await batch;
        co_return false;
    }
    case HomeInputClass::searchKeyword: {
        if (!m_services.searchWords) {
            AppSnackBar::error(m_context.surface(), l10n(QStringLiteral("home.urlInvalid")));
            m_context.view().requestUrlInputAttention();
            co_return false;
        }
        QPointer<QWidget> screen(m_context.surface());
        HomeRoadView* view = &m_context.view();
        m_services.searchWords(m_context.surface(), text, [screen, view](QString url) {
            if (screen)
                view->setUrlAndStart(url);
        });
        co_return false;
    }
    case HomeInputClass::singleUrl:
        break;
    }
    if (m_context.services().showPlaylistSheet && UrlClassifierService::classify(text) == SmartInputType::playlist &&
        PlatformDetector::detectPlatform(text) == VideoPlatform::youtube) {
        QPointer<HomeStartController> self(this);
        QCoro::Task<std::optional<std::pair<QString, FormatPresetExtended>>> sheet =
            m_context.services().showPlaylistSheet(m_context.surface(), text, deferPlaylistPrimaryAnalysis);
        const std::optional<std::pair<QString, FormatPresetExtended>> primary = co_await std::move(sheet);
        if (!self || !primary)
            co_return false;
        if (deferPlaylistPrimaryAnalysis) {
            QCoro::Task<bool> offering = m_context.hero().offerPrimaryVideo(primary->first, HomePresetChoice{primary->second, false}, text);
            const bool taken = co_await std::move(offering);
            if (!self || taken)
                co_return false;
        }
        // The one video the playlist link points at goes the single link's road with its preset.
        m_context.view().setFieldText(primary->first);
        QCoro::Task<bool> again = startInput(primary->first, HomePresetChoice{primary->second, false}, false, background, route);
        co_return co_await std::move(again);
    }
    if (m_services.browseSource) {
        QPointer<HomeStartController> self(this);
        QCoro::Task<bool> browsing = m_services.browseSource(m_context.surface(), text);
        const bool taken = co_await browsing;
        if (!self || taken)
            co_return false;
    }
    QCoro::Task<bool> single = startSingleLink(text, std::move(presetOverride), background, std::move(route));
    co_return co_await single;
}

QCoro::Task<std::optional<qint64>> HomeStartController::admitLink(QString url, std::optional<HomePresetChoice> preset)
{
    QPointer<HomeStartController> self(this);
    const bool background = preset.has_value();
    // A followed item takes the whole road: a channel or playlist link is not analysed as one media.
    QCoro::Task<bool> starting = startInput(url, preset, false, background);
    const bool started = co_await starting;
    if (!self || !started || m_createdForHandoff.isEmpty())
        co_return std::nullopt;
    co_return m_createdForHandoff.first().id;
}

QCoro::Task<HomeCaptureStarts> HomeStartController::startCaptureLink(QString url, std::optional<HomePresetChoice> preset,
                                                                     bool forceOptions, ProxyRouteSnapshot route)
{
    QPointer<HomeStartController> self(this);
    const QString link = url.trimmed();
    m_moreOptionsTokenUrl = forceOptions ? std::optional<QString>(link) : std::nullopt;
    // A popup request without "more options" is its direct download.
    m_directDownloadTokenUrl = forceOptions ? std::nullopt : std::optional<QString>(link);
    m_createdForHandoff.clear();
    m_failedStarts = 0;
    m_failedStartText.reset();
    // The popup's link takes the whole road, through the operation's route: a channel or a
    // playlist opens its own dialog rather than being analysed as one media.
    QCoro::Task<bool> starting = startInput(link, std::move(preset), false, false, std::move(route));
    const bool started = co_await starting;
    if (!self)
        co_return {};
    // A request that never reached a decision (its analysis failed) leaves no token behind for
    // the next link.
    m_moreOptionsTokenUrl.reset();
    m_directDownloadTokenUrl.reset();
    HomeCaptureStarts starts;
    starts.failedStarts = m_failedStarts;
    starts.failureText = m_failedStartText;
    if (started)
        starts.created = m_createdForHandoff;
    co_return starts;
}

QCoro::Task<bool> HomeStartController::startSingleLink(QString text, std::optional<HomePresetChoice> presetOverride,
                                                       bool background, std::optional<ProxyRouteSnapshot> route)
{
    if (m_context.batches().isRunning()) {
        AppSnackBar::info(m_context.surface(), l10n(QStringLiteral("home.extractionInProgress")));
        co_return false;
    }
    QSet<qint64> baseline;
    for (const DownloadEntity& download : std::as_const(m_context.downloads()))
        baseline.insert(download.id);
    // The radar's preview names the row at once when it is of this very link.
    std::optional<VideoPreview> preview;
    if (m_context.services().clipboardRadar) {
        const std::optional<VideoPreview>& shown = m_context.services().clipboardRadar->state().preview;
        if (shown && UrlNormalizer::same(shown->rawUrl, text))
            preview = shown;
    }
    ExtractionNotifier::Provisional provisional;
    if (preview)
        provisional = {preview->thumbnailUrl, preview->title, preview->uploader};
    // One analysis request at a time: a second link waits until the first became a download.
    if (!m_context.extraction()->tryBeginRequest(text, provisional, baseline)) {
        AppSnackBar::info(m_context.surface(), l10n(QStringLiteral("home.extractionInProgress")));
        co_return false;
    }
    // The request's row shows in the downloads, not behind a playlist or a post left open.
    m_context.services().history.revealForRequest(m_context.surface());
    if (!preview)
        QCoro::connect(enrichProvisionalMetadata(text), this, [] {});
    const quint64 generation = m_context.extraction()->requestGeneration();
    std::shared_ptr<ExtractionNotifier> extraction = m_context.extraction();
    QPointer<HomeStartController> self(this);
    Submission submission{presetOverride.value_or(m_context.currentPreset()), m_context.currentSettings(), background};
    // One operation's analysis and download go through the route chosen when it began.
    if (!route && m_context.services().proxyRoute)
        route = m_context.services().proxyRoute();
    if (route)
        submission.settings.proxyUrl = route->proxyUrl;
    if (m_services.track)
        m_services.track(QStringLiteral("url_pasted"), {{QStringLiteral("platform"), analyticsPlatformKey(text)}});

    std::optional<VideoInfo> cached;
    if (const auto cachedAnalysis = m_context.services().extractionHistory.cached) {
        try {
            QCoro::Task<std::optional<VideoInfo>> lookup = cachedAnalysis(text);
            cached = co_await lookup;
        } catch (const std::exception& e) {
            appLogger().debug(QStringLiteral("Failed to read cached extraction: ") + QString::fromUtf8(e.what()));
        }
    }
    if (!self || !extraction->isRequestActive(text, generation)) {
        extraction->finishRequest(text, generation);
        co_return false;
    }
    bool started = false;
    if (cached) {
        extraction->updateProvisionalMetadata(
            text, {cached->thumbnail, cached->title,
                   cached->uploader ? cached->uploader
                                    : (cached->author ? std::optional<QString>(cached->author->username) : std::nullopt)});
        appLogger().info(QStringLiteral("⚡ [Cache] Using cached extraction for: ") + cached->title);
        QCoro::Task<bool> decision = decideResult(*cached, text, submission);
        started = co_await decision;
    } else {
        QCoro::Task<bool> analysis = analyseAndDecide(text, submission);
        started = co_await analysis;
    }
    if (self)
        m_context.view().finishStartRoad(started);
    co_return started;
}

QCoro::Task<bool> HomeStartController::analyseAndDecide(QString text, Submission submission)
{
    QPointer<HomeStartController> self(this);
    std::shared_ptr<ExtractionNotifier> extraction = m_context.extraction();
    const SettingsState& settings = submission.settings;
    appLogger().info(QStringLiteral("⚙️ [Settings] Engine: ") + displayName(settings.downloadEngine));
    ExtractionStartRequest request;
    request.url = text;
    // Held until the analysis has ended: the file goes with the lease.
    std::shared_ptr<const CookieFileLease> cookies;
    if (const auto& fileForUrl = m_context.services().cookiesFileForUrl) {
        try {
            QCoro::Task<std::shared_ptr<const CookieFileLease>> reading = fileForUrl(text);
            cookies = co_await reading;
        } catch (const std::exception&) {
            appLogger().debug(QStringLiteral("🍪 [Cookies] No cookies available for this URL"));
        }
        if (!self || !extraction->isRequestActive(text))
            co_return false;
        if (cookies && !cookies->path().isEmpty()) {
            request.cookiesFile = cookies->path();
            appLogger().info(QStringLiteral("🍪 [Cookies] Found cookies for URL, using: ") + cookies->path());
        }
    }
    home_road::fillSingleLinkAnalysis(request, text, settings, m_context.services().cookieSources,
                                      request.cookiesFile.has_value());
    // The site's own sign-in is the one to use; the browser's would only compete with it.
    if (request.cookiesFile)
        request.cookiesFromBrowser.reset();
    m_context.view().showStatus(l10n(QStringLiteral("home.extractionInProgress")));
    // The road waits for the analysis, or for the request to be cancelled from its row: a
    // cancelled analysis may run on to its end, but no one waits for it.
    auto outcome = std::make_shared<QPromise<bool>>();
    outcome->start();
    QFuture<bool> settled = outcome->future();
    auto settle = [outcome](bool analysed) {
        if (outcome->future().isFinished())
            return;
        outcome->addResult(analysed);
        outcome->finish();
    };
    QCoro::connect(extraction->startExtraction(std::move(request)), extraction.get(), settle);
    const quint64 generation = extraction->requestGeneration();
    const QMetaObject::Connection abandoned =
        connect(extraction.get(), &ExtractionNotifier::stateChanged, this, [extraction, generation, settle] {
            if (extraction->requestGeneration() != generation || !extraction->state().isBusy())
                settle(false);
        });
    const bool analysed = co_await settled;
    QObject::disconnect(abandoned);
    if (!self || extraction->requestGeneration() != generation)
        co_return false;
    m_context.view().hideStatus();
    if (analysed) {
        std::optional<VideoInfo> info = extraction->consumePendingResult();
        if (!info)
            co_return false;
        appLogger().info(QStringLiteral("📋 Showing pending extraction result: ") + info->title);
        if (m_context.services().extractionHistory.remember)
            m_context.services().extractionHistory.remember(text, *info);
        QCoro::Task<bool> decision = decideResult(*info, text, submission);
        co_return co_await decision;
    }
    const ExtractionState& state = extraction->state();
    // A request the user cancelled, or one replaced meanwhile, ends without a word.
    if (!state.error || !UrlNormalizer::same(state.url, text))
        co_return false;
    const QString message = *state.error;
    extraction->clearError();
    QCoro::Task<> record = recordAnalysisFailure(text, message);
    co_await record;
    co_return false;
}

QCoro::Task<> HomeStartController::recordAnalysisFailure(QString url, QString message)
{
    QPointer<HomeStartController> self(this);
    std::shared_ptr<ExtractionNotifier> extraction = m_context.extraction();
    const DownloadErrorCode code = DownloadErrorClassifier::classifyMessage(message);
    appLogger().warning(QStringLiteral("[Home] analysis failed: %1").arg(name(code)));
    QCoro::Task<std::optional<DownloadEntity>> record = recordDownloadExtractionFailure(url, message);
    const std::optional<DownloadEntity> row = co_await record;
    // The failed row tells the failure and offers its retry; only a failure nothing could record
    // is told here, or it would pass unseen.
    if (!row && self)
        AppSnackBar::error(m_context.surface(), l10n(DownloadErrorCodeX::hintKey(code)));
    DownloadList downloads = self ? m_context.downloads() : DownloadList{};
    if (row)
        downloads.append(*row);
    extraction->completeRecordedFailure(row ? std::optional<qint64>(row->id) : std::nullopt, downloads);
    if (self)
        Q_EMIT analysisFailed(url, code);
}

QCoro::Task<bool> HomeStartController::decideResult(VideoInfo info, QString requestUrl, Submission submission)
{
    QPointer<HomeStartController> self(this);
    std::shared_ptr<ExtractionNotifier> extraction = m_context.extraction();
    // The download keeps the link as it was given, not the one the analysis settled on.
    if (home_road::isWebLink(requestUrl) && requestUrl != info.url) {
        info.url = requestUrl;
        info.resolvedMediaUrl.reset();
    }
    m_createdForHandoff.clear();
    m_failedStarts = 0;
    m_failedStartText.reset();
    m_decisionNoticeShown = false;
    bool started = false;
    try {
        QCoro::Task<bool> decision =
            handleDownloadDecision(info, submission.preset, submission.settings, submission.background);
        started = co_await decision;
    } catch (...) {
        extraction->completeDecision(false, {});
        throw;
    }
    if (!self) {
        extraction->completeDecision(false, {});
        co_return started;
    }
    if (started) {
        if (UrlNormalizer::same(m_context.view().urlField()->text().trimmed(), requestUrl))
            m_context.view().urlField()->clear();
        // A decision that said what it chose, with its "Edit", is not covered by a plainer notice.
        if (!m_decisionNoticeShown)
            AppSnackBar::success(m_context.surface(), l10n(QStringLiteral("home.downloadStarted"), {{QStringLiteral("title"), info.title}}));
        // The analysing row gives way to the download's only once the history can show it.
        QCoro::Task<> synchronizing =
            m_context.services().history.synchronizeForHandoff(m_context.surface(), QStringLiteral("History refresh after a start failed"));
        co_await std::move(synchronizing);
        if (!self) {
            extraction->completeDecision(started, {});
            co_return started;
        }
    }
    extraction->completeDecision(started, handoffDownloads());
    co_return started;
}

DownloadList HomeStartController::handoffDownloads() const
{
    DownloadList downloads = m_context.downloads();
    for (const DownloadEntity& created : m_createdForHandoff)
        downloads.append(created);
    return downloads;
}

QCoro::Task<std::optional<DownloadEntity>> HomeStartController::recordDownloadExtractionFailure(QString url, QString errorMessage)
{
    if (errorMessage.trimmed().isEmpty())
        errorMessage = l10n(QStringLiteral("downloads.startFailedGeneric"));
    // What an earlier analysis or the clipboard's preview knew of the link names the row.
    std::optional<VideoInfo> cached;
    if (m_context.services().extractionHistory.cached) {
        QPointer<HomeStartController> self(this);
        try {
            QCoro::Task<std::optional<VideoInfo>> lookup = m_context.services().extractionHistory.cached(url);
            cached = co_await lookup;
        } catch (const std::exception& e) {
            appLogger().debug(QStringLiteral("Failed to read cached metadata for extraction row: ") + QString::fromUtf8(e.what()));
        }
        if (!self)
            co_return std::nullopt;
    }
    std::optional<VideoPreview> preview;
    if (m_context.services().clipboardRadar) {
        const std::optional<VideoPreview>& shown = m_context.services().clipboardRadar->state().preview;
        if (shown && UrlNormalizer::same(shown->rawUrl, url))
            preview = shown;
    }
    failed_analysis_rows::FailedAnalysisDetails details;
    details.title = preview && preview->title ? preview->title
                                              : usableMetadataTitle(cached ? std::optional<QString>(cached->title) : std::nullopt, url);
    details.thumbnail = preview && preview->thumbnailUrl ? preview->thumbnailUrl : (cached ? cached->thumbnail : std::nullopt);
    if (preview && preview->uploader)
        details.uploader = preview->uploader;
    else if (cached && cached->uploader)
        details.uploader = cached->uploader;
    else if (cached && cached->author)
        details.uploader = cached->author->username;
    QPointer<HomeStartController> self(this);
    std::optional<DownloadEntity> row;
    if (m_services.recordExtractionFailure) {
        QCoro::Task<std::optional<DownloadEntity>> recording =
            m_services.recordExtractionFailure(errorMessage, details.thumbnail, details.title, details.uploader, url);
        row = co_await recording;
    } else if (std::shared_ptr<DownloadRecordUpdates> repository = m_context.services().repository) {
        // Without the queue the screen keeps the row itself, the same way, over its own list.
        const QString folder = QDir::cleanPath(resolveBaseFolder(std::nullopt, m_context.currentSettings().downloadPath));
        QCoro::Task<std::optional<DownloadEntity>> recording =
            failed_analysis_rows::record(*repository, m_context.downloads(), url, errorMessage, details, folder);
        row = co_await recording;
    }
    if (row && self) {
        // The failed row is the request's hand-off: no search or filter may hide it.
        QCoro::Task<> synchronizing = m_context.services().history.synchronizeForHandoff(
            m_context.surface(), QStringLiteral("History refresh after a failed analysis failed"));
        co_await std::move(synchronizing);
    }
    co_return row;
}

QCoro::Task<bool> HomeStartController::handleDownloadDecision(VideoInfo info, HomePresetChoice preset, SettingsState settings,
                                                     bool background)
{
    // The link is classified once for the whole start; the steps below read it from the context.
    const ClassifiedLink link = ClassifiedLink::of(info.url);
    const VideoPlatform platform = link.platform;
    const DownloadCallContext classified = DownloadCallContext{}.withClassifiedLink(link);
    // A start nobody watches cannot answer the library's questions: it goes ahead only where the
    // library is ready to file it as it is.
    if (background && m_services.libraryTakesAutomaticStarts) {
        QPointer<HomeStartController> alive(this);
        QCoro::Task<bool> checking = m_services.libraryTakesAutomaticStarts();
        const bool ready = co_await checking;
        if (!ready || !alive) {
            appLogger().warning(QStringLiteral("Automatic admission requires compatible Library settings"));
            co_return false;
        }
    }
    // The popup's tokens are one-shot: the first decision the user starts takes them, whatever
    // link it decides (the analysis may have canonicalised the link the popup handed over). A
    // start nobody watches runs beside the user's and leaves them alone.
    bool direct = false;
    bool optionsAsked = false;
    if (!background && m_directDownloadTokenUrl) {
        const QString token = *m_directDownloadTokenUrl;
        m_directDownloadTokenUrl.reset();
        direct = link.sameAs(token);
        if (direct)
            appLogger().info(QStringLiteral("[Capture] popup-originated download for ") + token +
                             QStringLiteral(" (manualMode preference still applies)"));
        else
            appLogger().info(QStringLiteral("[Capture] direct download token URL mismatch (token=") + token +
                             QStringLiteral(", current=") + info.url + QStringLiteral("); falling through"));
    }
    if (!background && m_moreOptionsTokenUrl) {
        const QString token = *m_moreOptionsTokenUrl;
        m_moreOptionsTokenUrl.reset();
        optionsAsked = true;
        if (link.sameAs(token))
            appLogger().info(QStringLiteral("[Capture] popup More options forcing config dialog for ") + token);
        else
            appLogger().info(QStringLiteral("[Capture] popup More options forcing config dialog after URL canonicalized (token=") +
                             token + QStringLiteral(", current=") + info.url + QStringLiteral(")"));
    }
    settings = downloadStartSettingsForOrigin(std::move(settings), direct);
    // A TikTok post follows its download profile; manual mode asks for it in the post dialog.
    if (m_services.tiktokProfile && platform == VideoPlatform::tiktok) {
        QPointer<HomeStartController> self(this);
        const bool ask = !background && (preset.useManualMode || optionsAsked);
        QCoro::Task<std::optional<TikTokDownloadOptions>> choosing = m_services.tiktokProfile(m_context.surface(), info.url, ask);
        const std::optional<TikTokDownloadOptions> profile = co_await choosing;
        if (!self || !profile)
            co_return false;
        QCoro::Task<bool> starting = startTikTokPost(info, *profile, preset, settings, background, classified, direct);
        co_return co_await starting;
    }
    // Manual mode and a link whose options were asked for always go to the quick download sheet.
    const bool manual = preset.useManualMode || optionsAsked;
    const QList<Quality>& offered = info.availableQualities;
    std::optional<Quality> unasked;
    if (!manual && offered.size() == 1) {
        appLogger().info(QStringLiteral("Single item detected -> auto-downloading"));
        unasked = offered.first();
    } else if (!manual) {
        if (std::optional<Quality> images = home_road::allImagesQuality(info)) {
            appLogger().info(QStringLiteral("Pure image gallery detected -> auto-downloading all images"));
            unasked = images;
        }
    }
    if (unasked) {
        QCoro::Task<DownloadStartResult> start = startDownloadWithQuality(
            info, *unasked, settings, preset.config.saveLocation, false, buildConfigFromPreset(preset.config, *unasked), classified);
        const DownloadStartResult result = co_await start;
        co_return result.started;
    }
    QPointer<HomeStartController> self(this);
    // A carousel, or a result mixing pictures and videos, is never decided by a saved choice:
    // neither the preset nor the platform's remembered one can say which of them is meant.
    const bool savedChoiceApplies = canApplySavedChoice(info);
    bool presetBlocked = false;
    if (!manual && savedChoiceApplies && !offered.isEmpty()) {
        const std::vector<Quality> candidates(offered.begin(), offered.end());
        const PresetMatchOutcome outcome = PresetQualityMatcher::match(candidates, preset.config, platform);
        if (const auto* matched = std::get_if<PresetMatched>(&outcome)) {
            const QString description =
                m_services.presetDescription ? m_services.presetDescription(preset.config) : preset.config.name.trimmed();
            appLogger().info(QStringLiteral("Auto-downloading via active preset \"%1\" → %2").arg(description, matched->quality.qualityText));
            SnackAction edit{l10n(QStringLiteral("common.edit")), [self, info, platform] {
                                 // The sheet only shows what else the link offers; the start stays as it is.
                                 if (self && self->m_services.chooseDownloadConfig)
                                     QCoro::connect(self->m_services.chooseDownloadConfig(self->m_context.surface(), info, info.url),
                                                    self.data(), [](const std::optional<DownloadConfig>&) {});
                             }};
            AppSnackBar::success(m_context.surface(),
                                 l10n(QStringLiteral("home.autoDownloadingByPreset"),
                                      {{QStringLiteral("preset"), description}, {QStringLiteral("quality"), matched->quality.qualityText}}),
                                 std::move(edit), 5000);
            m_decisionNoticeShown = true;
            QCoro::Task<DownloadStartResult> start =
                startDownloadWithQuality(info, matched->quality, settings, preset.config.saveLocation, false,
                                         buildConfigFromPreset(preset.config, matched->quality), classified);
            const DownloadStartResult result = co_await start;
            co_return result.started;
        }
        if (std::holds_alternative<PresetBlocked>(outcome)) {
            presetBlocked = true;
            appLogger().info(QStringLiteral("Active preset \"%1\" blocked auto-pick (fallbackBehavior=block, no exact match) — surfacing dialog")
                                 .arg(preset.config.name));
        } else if (std::holds_alternative<PresetScopeMismatch>(outcome)) {
            appLogger().info(QStringLiteral("Active preset \"%1\" scoped to %2 but URL platform is %3 — falling through to Rule 2")
                                 .arg(preset.config.name, preset.config.platformScope.value_or(QString()), platformDisplayName(platform)));
        }
    }
    // The platform's remembered choice comes after the preset, unless the preset refused what the
    // result offers: then the user decides.
    if (!manual && !presetBlocked && savedChoiceApplies && m_services.savedPlatformChoice) {
        const QString platformName = platformDisplayName(platform);
        const std::optional<SavedPlatformStart> saved = m_services.savedPlatformChoice(info);
        if (saved && saved->resolved) {
            if (saved->fellBack)
                appLogger().warning(QStringLiteral("Saved %1 preference resolved to %2: exactUnavailable").arg(platformName, saved->quality.qualityText));
            appLogger().info(QStringLiteral("Using saved preference for %1: %2").arg(platformName, saved->quality.qualityText));
            SnackAction edit{l10n(QStringLiteral("common.edit")), [self, info, platform] {
                                 if (self)
                                     QCoro::connect(self->editSavedPreference(info, platform), self.data(), [] {});
                             }};
            AppSnackBar::success(m_context.surface(), l10n(QStringLiteral("home.autoDownloading"),
                                                           {{QStringLiteral("title"), info.title},
                                                            {QStringLiteral("platform"), platformName}}),
                                 std::move(edit), 5000);
            m_decisionNoticeShown = true;
            QCoro::Task<DownloadStartResult> start =
                startDownloadWithQuality(info, saved->quality, settings, std::nullopt, false, saved->config, classified);
            const DownloadStartResult result = co_await start;
            co_return result.started;
        }
        if (saved)
            appLogger().warning(QStringLiteral("Saved %1 preference is unavailable; requesting an explicit quality choice").arg(platformName));
    }
    // Nobody is there to choose: a start the preset cannot decide is refused, never guessed.
    if (background) {
        appLogger().warning(QStringLiteral("Automatic admission could not resolve the saved preset without input"));
        co_return false;
    }
    if (m_services.chooseDownloadConfig) {
        QCoro::Task<std::optional<DownloadConfig>> ask = m_services.chooseDownloadConfig(m_context.surface(), info, info.url);
        const std::optional<DownloadConfig> config = co_await ask;
        if (!self || !config || config->selectedQualities.isEmpty())
            co_return false;
        // Every quality chosen in the sheet is started.
        QCoro::Task<bool> chosen =
            startDownloadWithConfig(info, *config, {}, settings, config->savePathOverride, {}, classified, direct);
        co_return co_await chosen;
    }
    // A screen composed without the sheet decides without asking: the first quality offered.
    const std::optional<Quality> quality = chooseQuality(info, preset, platform);
    if (!quality) {
        AppSnackBar::error(m_context.surface(), l10n(DownloadErrorCodeX::hintKey(DownloadErrorCode::formatUnavailable)));
        co_return false;
    }
    appLogger().info(QStringLiteral("Auto-downloading via active preset \"%1\" → %2").arg(preset.config.name, quality->qualityText));
    QCoro::Task<DownloadStartResult> start = startDownloadWithQuality(
        info, *quality, settings, preset.config.saveLocation, false, buildConfigFromPreset(preset.config, *quality), classified);
    const DownloadStartResult result = co_await start;
    co_return result.started;
}

QCoro::Task<> HomeStartController::editSavedPreference(VideoInfo info, VideoPlatform platform)
{
    if (!m_services.chooseDownloadConfig || !m_services.saveSavedChoice)
        co_return;
    QPointer<HomeStartController> self(this);
    QCoro::Task<std::optional<DownloadConfig>> asking = m_services.chooseDownloadConfig(m_context.surface(), info, info.url);
    const std::optional<DownloadConfig> config = co_await asking;
    if (!self || !config || config->selectedQualities.isEmpty())
        co_return;
    const QString label = config->selectedQualities.first().qualityText;
    try {
        QCoro::Task<void> saving = self->m_services.saveSavedChoice(platform, *config);
        co_await std::move(saving);
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Failed to update platform preference"), exceptionText(e));
        co_return;
    }
    if (self)
        AppSnackBar::success(m_context.surface(), l10n(QStringLiteral("home.preferenceSaved"),
                                                       {{QStringLiteral("platform"), platformDisplayName(platform)},
                                                        {QStringLiteral("quality"), label}}));
}

QCoro::Task<bool> HomeStartController::startTikTokPost(VideoInfo info, TikTokDownloadOptions profile,
                                                      HomePresetChoice preset, SettingsState settings, bool background,
                                                      DownloadCallContext context, bool forceStartNow)
{
    const QList<Quality> selected = selectTikTokProfileQualities(info, profile);
    if (selected.isEmpty()) {
        if (!background)
            AppSnackBar::warning(m_context.surface(), l10n(QStringLiteral("tiktokDownload.outputsUnavailable")));
        co_return false;
    }
    DownloadConfig config = buildConfigFromPreset(preset.config, selected.first());
    config.selectedQualities = selected;
    const std::optional<QString> base = profile.saveLocation ? profile.saveLocation : preset.config.saveLocation;
    QCoro::Task<bool> starting = startTikTokPostOutputs(std::move(info), std::move(config), std::move(profile),
                                                        std::move(settings), base, std::move(context), {}, {}, forceStartNow);
    co_return co_await std::move(starting);
}

QCoro::Task<bool> HomeStartController::startTikTokPostOutputs(VideoInfo info, DownloadConfig config, TikTokDownloadOptions profile,
                                                             SettingsState settings, std::optional<QString> base,
                                                             DownloadCallContext context,
                                                             std::function<void(const DownloadStartResult&)> onResult,
                                                             std::function<bool()> canContinue, bool forceStartNow)
{
    // One selection id for every output, so the post's files are listed as one post.
    const DownloadCallContext post = context.forTikTokPost(info.url);
    if (!m_services.organizeTikTokPost) {
        QCoro::Task<bool> starting = startDownloadWithConfig(info, config, onResult, settings, base, canContinue, post, forceStartNow);
        co_return co_await starting;
    }
    QPointer<HomeStartController> self(this);
    const int outputs = int(config.selectedQualities.size());
    auto startAll = [self, info, config, settings, base, onResult, canContinue, forceStartNow](DownloadCallContext context) {
        return hscStartPostOutputs(self, info, config, settings, base, std::move(context), onResult, canContinue, forceStartNow);
    };
    QCoro::Task<bool> organized = m_services.organizeTikTokPost(info, profile, outputs, post, std::move(startAll));
    co_return co_await std::move(organized);
}

QCoro::Task<DownloadStartResult> HomeStartController::startDownloadWithQuality(VideoInfo info, Quality quality,
                                                                      SettingsState settings,
                                                                      std::optional<QString> basePathOverride,
                                                                      bool forceStartPaused,
                                                                      std::optional<DownloadConfig> config,
                                                                      DownloadCallContext context,
                                                                      std::function<bool()> canContinue)
{
    QPointer<HomeStartController> self(this);
    // A caller such as a batch may withdraw the start at any wait; only an answer of exactly
    // false does.
    const auto withdrawn = [&canContinue] { return canContinue && !canContinue(); };
    if (withdrawn())
        co_return DownloadStartResult::cancelledStart();
    // The library brand files every start under the Library Root: one that is not confirmed yet
    // is asked for now, and declining it starts nothing. A download into the vault is never filed.
    const bool intoVault = m_services.ensureVaultUnlocked
                           && (VaultDownloadDestination::isMarker(basePathOverride)
                               || (config && VaultDownloadDestination::isMarker(config->savePathOverride)));
    if (!intoVault && m_services.ensureLibraryRootConfirmed) {
        QCoro::Task<bool> confirming = m_services.ensureLibraryRootConfirmed(m_context.surface());
        const bool confirmed = co_await confirming;
        if (!self || !confirmed || withdrawn())
            co_return DownloadStartResult::cancelledStart();
    }
    DownloadStartChoices choices;
    choices.canContinue = std::move(canContinue);
    choices.info = std::move(info);
    choices.quality = std::move(quality);
    choices.config = std::move(config);
    // The operation's route was laid into its start settings when it began.
    choices.route = ProxyRouteSnapshot{settings.proxyUrl};
    choices.settings = std::move(settings);
    choices.basePathOverride = std::move(basePathOverride);
    choices.forceStartPaused = forceStartPaused;
    choices.context = std::move(context);
    choices.entryPoint = QStringLiteral("home");
    choices.announceQualityChoice = true;
    if (m_services.ensureVaultUnlocked)
        choices.unlockVault = [self, unlock = m_services.ensureVaultUnlocked]() -> QCoro::Task<bool> {
            if (!self)
                co_return false;
            QCoro::Task<bool> asking = unlock(self->m_context.surface());
            co_return co_await asking;
        };
    std::shared_ptr<DownloadStarts> starts = m_starts;
    QCoro::Task<DownloadStartOutcome> starting = starts->start(std::move(choices));
    const DownloadStartOutcome outcome = co_await starting;
    if (!self)
        co_return outcome.result;
    if (outcome.download)
        m_createdForHandoff.append(*outcome.download);
    // A withdrawn start is no failure: the caller gave up on it.
    if (!outcome.result.started && !outcome.result.cancelled) {
        ++m_failedStarts;
        const std::optional<QString> text = outcome.result.warning ? outcome.result.warning : outcome.result.errorMessage;
        if (text && !text->trimmed().isEmpty())
            m_failedStartText = text;
    }
    switch (outcome.notice) {
    case DownloadStartOutcome::Notice::none: break;
    case DownloadStartOutcome::Notice::info: AppSnackBar::info(m_context.surface(), outcome.noticeText); break;
    case DownloadStartOutcome::Notice::warning: AppSnackBar::warning(m_context.surface(), outcome.noticeText); break;
    case DownloadStartOutcome::Notice::error: AppSnackBar::error(m_context.surface(), outcome.noticeText); break;
    }
    co_return outcome.result;
}

QString HomeStartController::startFailureText(const Exception* failure)
{
    return downloadStartFailureMessage(failure);
}

QCoro::Task<bool> HomeStartController::startDownloadWithConfig(VideoInfo info, DownloadConfig config,
                                                      std::function<void(const DownloadStartResult&)> onResult,
                                                      SettingsState settings, std::optional<QString> basePathOverride,
                                                      std::function<bool()> canContinue, DownloadCallContext context,
                                                      bool forceStartNow)
{
    const QList<Quality> selected = config.selectedQualities;
    if (selected.isEmpty())
        co_return false;
    // Every output of one TikTok post is one selection of that post, also when the user picked
    // them in the sheet rather than by the post's profile.
    if (PlatformDetector::detectPlatform(info.url) == VideoPlatform::tiktok && !context.sourceIdentity)
        context = context.forTikTokPost(info.url);
    QPointer<HomeStartController> self(this);
    // Only an answer of exactly false stops; no callback never does.
    const auto stopped = [&canContinue] { return canContinue && !canContinue(); };
    // A post's outputs are created under the queue's hold, so that no pass starts the first before
    // the last exists; the hold ends on every way out, an escaping error included.
    const bool held = selected.size() > 1 && PlatformDetector::detectPlatform(info.url) == VideoPlatform::tiktok &&
                      m_services.beginDispatchHold && m_services.endDispatchHold;
    struct Hold {
        std::function<void()> end;
        void release()
        {
            if (end)
                std::exchange(end, {})();
        }
        ~Hold() { release(); }
    } hold;
    if (held) {
        m_services.beginDispatchHold();
        hold.end = m_services.endDispatchHold;
    }
    QList<qint64> createdUnderHold;
    int started = 0;
    int failed = 0;
    for (const Quality& quality : selected) {
        if (stopped())
            break;
        DownloadStartResult result;
        try {
            QCoro::Task<DownloadStartResult> start =
                startDownloadWithQuality(info, quality, settings, basePathOverride, held, config, context, canContinue);
            result = co_await start;
        } catch (const std::exception& e) {
            // One quality that cannot start does not keep the others from starting.
            const DownloadStartResult thrown = DownloadStartResult::failed(readableMessage(e));
            if (self) {
                ++m_failedStarts;
                m_failedStartText = readableMessage(e);
            }
            if (onResult)
                onResult(thrown);
            appLogger().error(QStringLiteral("Failed to start download for ") + quality.qualityText, exceptionText(e));
            ++failed;
            continue;
        }
        if (onResult)
            onResult(result);
        if (!self)
            co_return started > 0;
        if (stopped())
            break;
        if (result.started) {
            ++started;
            if (held && result.downloadId)
                createdUnderHold << *result.downloadId;
        } else {
            ++failed;
        }
    }
    hold.release();
    if (stopped())
        co_return started > 0;
    // A popup's direct download starts its outputs now, in the order they were created.
    if (held && forceStartNow && m_services.startNow)
        for (qint64 id : std::as_const(createdUnderHold)) {
            QCoro::Task<> now = m_services.startNow(id);
            co_await now;
            if (!self)
                co_return started > 0;
        }
    if (selected.size() > 1 && self) {
        const QString total = QString::number(selected.size());
        if (failed > 0) {
            AppSnackBar::warning(m_context.surface(), l10n(QStringLiteral("downloads.startedPartial"),
                                            {{QStringLiteral("success"), QString::number(started)},
                                             {QStringLiteral("total"), total},
                                             {QStringLiteral("failed"), QString::number(failed)}}));
        } else {
            const QString unit = l10n(started == 1 ? QStringLiteral("home.file") : QStringLiteral("home.files"));
            AppSnackBar::success(m_context.surface(), l10n(QStringLiteral("home.startedDownloading"),
                                            {{QStringLiteral("count"), QString::number(started)}, {QStringLiteral("unit"), unit}}));
        }
    }
    co_return started > 0;
}

bool HomeStartController::isFailedAnalysisRow(const DownloadEntity& download)
{
    return download.status == DownloadStatus::failed &&
           download.filename.endsWith(QStringLiteral(".url"), Qt::CaseInsensitive);
}

QString HomeStartController::analyticsPlatformKey(const QString& text)
{
    // A plain substring test on the whole text, first match wins.
    static const std::pair<const char*, QStringList> kPlatforms[] = {
        {"youtube", {QStringLiteral("youtube.com"), QStringLiteral("youtu.be")}},
        {"tiktok", {QStringLiteral("tiktok.com")}},
        {"instagram", {QStringLiteral("instagram.com")}},
        {"facebook", {QStringLiteral("facebook.com"), QStringLiteral("fb.watch")}},
        {"twitter", {QStringLiteral("twitter.com"), QStringLiteral("x.com")}},
        {"reddit", {QStringLiteral("reddit.com")}},
        {"vimeo", {QStringLiteral("vimeo.com")}},
        {"twitch", {QStringLiteral("twitch.tv")}},
        {"pinterest", {QStringLiteral("pinterest.com")}},
        {"soundcloud", {QStringLiteral("soundcloud.com")}},
    };
    const QString lower = text.toLower();
    for (const auto& [key, domains] : kPlatforms)
        for (const QString& domain : domains)
            if (lower.contains(domain))
                return QString::fromLatin1(key);
    return QStringLiteral("other");
}

HomeInputClass HomeStartController::classifyInput(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return HomeInputClass::empty;
    if (home_road::uniqueWebLinks(trimmed).size() >= 2)
        return HomeInputClass::multipleUrls;
    // Only web links reach the engines: a file path or another scheme never does.
    if (home_road::isWebLink(trimmed))
        return HomeInputClass::singleUrl;
    return HomeInputClass::searchKeyword;
}

std::optional<Quality> HomeStartController::chooseQuality(const VideoInfo& info, const HomePresetChoice& preset,
                                                          VideoPlatform platform)
{
    if (std::optional<Quality> automatic = automaticQuality(info, preset, platform))
        return automatic;
    if (info.availableQualities.isEmpty())
        return std::nullopt;
    return info.availableQualities.first();
}

std::optional<Quality> HomeStartController::automaticQuality(const VideoInfo& info, const HomePresetChoice& preset,
                                                             VideoPlatform platform, bool* presetBlocked)
{
    const QList<Quality>& offered = info.availableQualities;
    if (offered.isEmpty())
        return std::nullopt;
    if (offered.size() == 1)
        return offered.first();
    if (std::optional<Quality> images = home_road::allImagesQuality(info))
        return images;
    if (canApplySavedChoice(info)) {
        const std::vector<Quality> candidates(offered.begin(), offered.end());
        const PresetMatchOutcome outcome =
            PresetQualityMatcher::match(candidates, preset.config, platform);
        if (const auto* matched = std::get_if<PresetMatched>(&outcome))
            return matched->quality;
        if (presetBlocked)
            *presetBlocked = std::holds_alternative<PresetBlocked>(outcome);
    }
    return std::nullopt;
}

SettingsState HomeStartController::downloadStartSettingsForOrigin(SettingsState settings, bool direct)
{
    if (direct)
        settings.autoStartDownloads = true;
    return settings;
}

QString HomeStartController::presetConfigSummary(const FormatPresetExtended& preset)
{
    const QString container = preset.containerFormat.trimmed().toLower();
    const QString label = container.isEmpty() || container == QLatin1String("auto") ? QStringLiteral("auto") : container.toUpper();
    if (preset.audioOnly)
        return preset.audioBitrate ? QStringLiteral("%1 %2kbps").arg(label).arg(*preset.audioBitrate) : label;
    return preset.maxResolution >= 1 ? QStringLiteral("%1 %2p").arg(label).arg(preset.maxResolution)
                                     : label + QStringLiteral(" best");
}

QString HomeStartController::activePresetDownloadDescription(const QString& initialName, const QString& presetId, bool modified,
                                                             const FormatPresetExtended& current)
{
    const QString trimmed = initialName.trimmed();
    const QString name = trimmed.isEmpty() ? presetId : trimmed;
    return modified ? name + QStringLiteral(" (") + presetConfigSummary(current) + QLatin1Char(')') : name;
}

std::optional<HomePresetChoice> HomeStartController::websiteDownloadPresetOverride(const HomePresetChoice& active,
                                                                          const WebsiteDownloadQuality& quality)
{
    switch (quality.mode) {
    case WebsiteDownloadQualityMode::appDefault:
        return std::nullopt;
    case WebsiteDownloadQualityMode::unsupported: {
        HomePresetChoice manual = active;
        manual.useManualMode = true;
        return manual;
    }
    case WebsiteDownloadQualityMode::bestAvailable:
    case WebsiteDownloadQualityMode::resolution:
        break;
    }
    FormatPresetExtended config = active.config;
    config.id = QStringLiteral("website_download_quality");
    config.isBuiltIn = false;
    config.platformScope.reset();
    if (quality.mode == WebsiteDownloadQualityMode::resolution && quality.height) {
        config.name = QStringLiteral("%1p").arg(*quality.height);
        config.maxResolution = *quality.height;
    } else {
        config.name = QStringLiteral("best");
        config.maxResolution = 0;
    }
    if (config.audioOnly) {
        config.audioOnly = false;
        config.videoCodec = QStringLiteral("auto");
        config.audioCodec = QStringLiteral("auto");
        config.containerFormat = QStringLiteral("mp4");
        config.fpsPreference = QStringLiteral("auto");
        config.playbackTarget.reset();
    }
    return HomePresetChoice{config, false};
}

QString HomeStartController::resolveBaseFolder(const std::optional<QString>& basePathOverride, const QString& downloadPath)
{
    return DownloadPathSuggestionService::baseFolder(basePathOverride, downloadPath);
}

} // namespace tarvo
