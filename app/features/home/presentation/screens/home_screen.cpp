#include "features/home/presentation/screens/home_screen.h"

#include "core/config/brand_config.h"
#include "core/errors/app_exception.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/utils/platform_detector.h"
#include "core/utils/url_classifier_service.h"
#include "core/utils/url_normalizer.h"
#include "core/utils/validators.h"
#include "core/widgets/app_snack_bar.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "features/downloads/domain/services/download_error_classifier.h"
#include "features/downloads/domain/services/failed_analysis_rows.h"
#include "features/downloads/domain/services/download_path_suggestion_service.h"
#include "features/downloads/domain/usecases/download_config_request.h"
#include "features/downloads/domain/usecases/start_download_use_case.h"
#include "features/downloads/domain/services/playlist_context_holder.h"
#include "features/downloads/domain/services/playlist_group_ids.h"
#include "features/downloads/domain/services/playlist_download_service.h"
#include "features/downloads/domain/services/quality_fallback_service.h"
#include "features/settings/domain/settings_enums.h"
#include "features/home/presentation/widgets/download_list_toolbar.h"
#include "features/home/presentation/widgets/downloads_list.h"
#include "features/home/presentation/widgets/downloads_list_model.h"
#include "features/home/presentation/widgets/batch_url_import_dialog.h"
#include "features/home/presentation/widgets/glassmorphism_header.h"
#include "features/settings/domain/preset_quality_matcher.h"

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

QString l10n(const QString& key, const TrNamedArgs& named = {}) { return Localization::instance().tr(key, {}, named); }

bool isWebLink(const QString& text)
{
    if (!Validators::isDownloadableUrl(text))
        return false;
    const QString scheme = QUrl(text).scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

QStringList uniqueWebLinks(const QString& text)
{
    QStringList links;
    QSet<QString> seen;
    const QStringList found = Validators::extractDownloadableUrls(text);
    for (const QString& url : found) {
        if (!isWebLink(url))
            continue;
        const QString key = UrlNormalizer::normalize(url);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        links.append(url);
    }
    return links;
}

QString expandHome(const QString& path)
{
    if (path == QStringLiteral("~"))
        return QDir::homePath();
    if (path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// The engine, proxy and browser cookies an analysis runs with, into a request or options alike.
template <class Target>
void fillAnalysisSources(Target& target, const SettingsState& settings,
                         const std::function<ExtractionCookieSources()>& cookieSources)
{
    target.engine = settings.downloadEngine;
    target.proxyUrl = settings.proxyUrl;
    if (cookieSources) {
        const ExtractionCookieSources cookies = cookieSources();
        target.cookiesFromBrowser = cookies.browser;
        target.cookiesFromBrowserFallback = cookies.fallback;
        target.cookiesFromBrowserFallbackChain = cookies.fallbackChain;
    }
}

// The page a download came from: its source link, else its own link.
QString recoveryUrlOf(const DownloadEntity& download)
{
    return download.sourceUrl.trimmed().isEmpty() ? download.url : download.sourceUrl;
}

// Clears a flag of the screen when the step that set it ends, also by an exception, unless the
// screen went away meanwhile.
class FlagGuard {
public:
    FlagGuard(QPointer<HomeScreen> screen, bool* flag, std::function<void()> changed)
        : m_screen(std::move(screen)), m_flag(flag), m_changed(std::move(changed))
    {
        *m_flag = true;
        m_changed();
    }
    ~FlagGuard()
    {
        if (!m_screen)
            return;
        *m_flag = false;
        m_changed();
    }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    QPointer<HomeScreen> m_screen;
    bool* m_flag;
    std::function<void()> m_changed;
};

} // namespace

HomeScreen::HomeScreen(HomeScreenDependencies dependencies, QWidget* parent)
    : HomeDestination(parent), m_deps(std::move(dependencies)), m_extraction(m_deps.extraction)
{
    if (!m_extraction) {
        std::function<QFuture<Result<VideoInfo>>(QString)> analyse = m_deps.analyse;
        m_extraction = std::make_shared<ExtractionNotifier>(
            [analyse](QString url, std::optional<QString>, ExtractVideoInfoOptions) { return analyse(std::move(url)); });
    }
    setObjectName(QStringLiteral("home-screen"));
    setAccessibleName(l10n(QStringLiteral("navigation.home")));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(12);

    m_url = new QLineEdit(this);
    m_url->setObjectName(QStringLiteral("home-url-field"));
    m_url->setPlaceholderText(l10n(QStringLiteral("home.urlHint")));
    m_url->setAccessibleName(l10n(QStringLiteral("home.urlLabel")));
    m_url->setAccessibleDescription(l10n(QStringLiteral("home.urlHint")));
    m_header = mountHeader();
    column->addWidget(m_header);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("home-status"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->hide();
    column->addWidget(m_status);

    m_list = new DownloadsList(this);
    m_list->setObjectName(QStringLiteral("home-download-list"));
    column->addWidget(m_list, 1);
    connect(m_extraction.get(), &ExtractionNotifier::stateChanged, this, &HomeScreen::onExtractionStateChanged);
    connect(m_list, &DownloadsList::rowPartClicked, this, [this](const DownloadListItem& item, DownloadRowPart part) {
        if (part == DownloadRowPart::primaryAction && std::holds_alternative<ExtractionProvisionalItem>(item))
            m_extraction->cancelExtraction();
    });
    onExtractionStateChanged(m_extraction->state());

    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, [this] {
            refreshClipboardLink();
            checkClipboard();
        });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            refreshClipboardLink();
            checkClipboard();
        }
    });
    refreshClipboardLink();
    if (const std::shared_ptr<UrlFieldErrorNotifier> fieldError = m_deps.urlFieldError) {
        connect(fieldError.get(), &UrlFieldErrorNotifier::stateChanged, this, [this](const std::optional<UrlFieldError>& error) {
            GlassmorphismHeaderInputs inputs = m_header->inputs();
            inputs.urlFieldError = error ? std::optional<QString>(error->message) : std::nullopt;
            m_header->setInputs(inputs);
        });
    }
    // The clipboard is looked at once the screen is up, and whenever the field takes the focus.
    m_url->installEventFilter(this);
    QTimer::singleShot(0, this, [this] {
        checkClipboard();
        armClipboardRadar();
        backfillFailedDownloadMetadata(m_downloads);
    });
}

void HomeScreen::armClipboardRadar()
{
    const std::shared_ptr<ClipboardRadarNotifier> radar = m_deps.clipboardRadar;
    if (!radar || m_radarState)
        return;
    const auto show = [this](const ClipboardRadarState& state) {
        if (!m_header)
            return;
        GlassmorphismHeaderInputs inputs = m_header->inputs();
        inputs.clipboardPreview = state.hasRichInfo() ? state.preview : std::nullopt;
        inputs.isClipboardPreviewLoading = state.isLoading;
        m_header->setInputs(inputs);
    };
    m_radarState = radar->state();
    show(*m_radarState);
    connect(radar.get(), &ClipboardRadarNotifier::stateChanged, this, [this, show](const ClipboardRadarState& next) {
        const std::optional<ClipboardRadarState> previous = m_radarState;
        m_radarState = next;
        show(next);
        handleClipboardRadarChange(previous, next);
    });
}

void HomeScreen::handleClipboardRadarChange(const std::optional<ClipboardRadarState>& previous,
                                            const ClipboardRadarState& next)
{
    if (next.monitorUnavailable && !(previous && previous->monitorUnavailable))
        AppSnackBar::error(this, l10n(QStringLiteral("settings.clipboardRadarUnavailable")));
    if (next.clipboardText && (!previous || previous->clipboardText != next.clipboardText))
        checkClipboard(next.clipboardText);
    if (next.hasRichInfo() && (!previous || previous->preview != next.preview)) {
        const VideoPreview& preview = *next.preview;
        m_extraction->updateProvisionalMetadata(preview.rawUrl, {preview.thumbnailUrl, preview.title, preview.uploader},
                                                true);
        QCoro::connect(enrichFailedDownloadFromPreview(preview), this, [] {});
    }
}

std::optional<QString> HomeScreen::usableMetadataTitle(const std::optional<QString>& title, const QString& url)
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
    if (!watchId.isEmpty() && lowered == host + QStringLiteral("/watch?v=") + watchId)
        return std::nullopt;
    return trimmed;
}

void HomeScreen::backfillFailedDownloadMetadata(const DownloadList& downloads)
{
    if (!m_deps.linkPreview || !m_deps.repository)
        return;
    QStringList links;
    for (const DownloadEntity& download : downloads) {
        if (!isFailedAnalysisRow(download))
            continue;
        const bool hasThumbnail = download.thumbnail && !download.thumbnail->trimmed().isEmpty();
        if (usableMetadataTitle(download.title, download.browserUrl()) && hasThumbnail)
            continue;
        if (m_metadataBackfillAttemptedIds.contains(download.id))
            continue;
        m_metadataBackfillAttemptedIds.insert(download.id);
        links.append(recoveryUrlOf(download).trimmed());
    }
    if (links.isEmpty())
        return;
    // One link at a time, in the list's order.
    QPointer<HomeScreen> self(this);
    QCoro::connect(
        [](QPointer<HomeScreen> self, QStringList links) -> QCoro::Task<> {
            for (const QString& link : links) {
                if (!self)
                    co_return;
                QCoro::Task<> one = self->fetchAndEnrichFailedDownloadMetadata(link);
                co_await one;
            }
        }(self, links),
        this, [] {});
}

QCoro::Task<> HomeScreen::fetchAndEnrichFailedDownloadMetadata(QString url)
{
    QPointer<HomeScreen> self(this);
    try {
        QFuture<VideoPreview> lookup = m_deps.linkPreview(url);
        const VideoPreview preview = co_await lookup;
        if (!self || !preview.hasFetchedMetadata)
            co_return;
        QCoro::Task<> enrich = enrichFailedDownloadFromPreview(preview);
        co_await enrich;
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Failed to backfill extraction metadata for ") + url + QStringLiteral(": ") +
                          QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> HomeScreen::enrichFailedDownloadFromPreview(VideoPreview preview)
{
    if (m_deps.enrichFailedExtractionMetadata) {
        QCoro::Task<> enriching =
            m_deps.enrichFailedExtractionMetadata(preview.thumbnailUrl, preview.title, preview.uploader, preview.rawUrl);
        co_await enriching;
        co_return;
    }
    const std::shared_ptr<DownloadRepository> repository = m_deps.repository;
    if (!repository)
        co_return;
    QCoro::Task<> enriching = failed_analysis_rows::enrich(*repository, m_downloads, preview.rawUrl,
                                                           {preview.thumbnailUrl, preview.title, preview.uploader});
    co_await enriching;
}

QCoro::Task<> HomeScreen::enrichProvisionalMetadata(QString url)
{
    if (!m_deps.linkPreview)
        co_return;
    std::shared_ptr<ExtractionNotifier> extraction = m_extraction;
    try {
        QFuture<VideoPreview> lookup = m_deps.linkPreview(url);
        const VideoPreview preview = co_await lookup;
        if (preview.hasFetchedMetadata)
            extraction->updateProvisionalMetadata(url, {preview.thumbnailUrl, preview.title, preview.uploader}, true);
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Failed to enrich provisional metadata for ") + url + QStringLiteral(": ") +
                          QString::fromUtf8(e.what()));
    }
}

HomeScreen::~HomeScreen() = default;

bool HomeScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_url && event->type() == QEvent::FocusIn)
        checkClipboard();
    return HomeDestination::eventFilter(watched, event);
}

// ---- the shell's interface

QCoro::Task<> HomeScreen::handleWebsiteDownloadDeepLink(WebsiteDownloadDeepLinkRequest request)
{
    // Lengths only in the log: the link is the user's.
    const bool valid = !request.error && request.url;
    appLogger().warning(QStringLiteral("[Home] website download request received: valid=%1 url_len=%2")
                            .arg(valid ? QStringLiteral("true") : QStringLiteral("false"))
                            .arg(request.url ? request.url->size() : 0));
    if (!valid) {
        AppSnackBar::error(this, l10n(QStringLiteral("home.urlInvalid")));
        requestUrlInputAttention();
        co_return;
    }
    setFieldText(*request.url);
    if (request.quality.mode == WebsiteDownloadQualityMode::unsupported)
        AppSnackBar::warning(this, l10n(DownloadErrorCodeX::hintKey(DownloadErrorCode::formatUnavailable)));
    const std::optional<HomePresetChoice> override = websiteDownloadPresetOverride(currentPreset(), request.quality);
    QCoro::Task<> road = startDownload(override);
    co_await road;
}

void HomeScreen::resetDownloadManagerNavigation() { m_list->clearNavigation(); }

void HomeScreen::focusUrl() { m_url->setFocus(Qt::OtherFocusReason); }

void HomeScreen::focusSearch()
{
    // The list's search is mounted by the list's composition; the one shown is the one opened.
    for (CollapsibleDownloadSearch* search : findChildren<CollapsibleDownloadSearch*>()) {
        if (search->isVisible()) {
            search->open();
            return;
        }
    }
    if (auto* field = findChild<QLineEdit*>(QStringLiteral("home-download-search")); field && field->isVisible())
        field->setFocus(Qt::ShortcutFocusReason);
}

QCoro::Task<> HomeScreen::setUrlAndStart(QString url)
{
    setFieldText(url);
    QCoro::Task<> road = startDownload();
    co_await road;
}

QCoro::Task<MixedBatchAcceptanceResult> HomeScreen::acceptMixedBatch(QPointer<HomeScreen> screen,
                                                                       MixedBatchDownloadSubmission submission)
{
    if (!screen || !screen->m_deps.acceptMixedBatchDraft)
        co_return MixedBatchAcceptanceResult{};
    QCoro::Task<MixedBatchAcceptanceResult> accept = screen->m_deps.acceptMixedBatchDraft(std::move(submission));
    const MixedBatchAcceptanceResult result = co_await accept;
    co_return result;
}

QCoro::Task<> HomeScreen::showBatchImport(QString initialText)
{
    QPointer<HomeScreen> self(this);
    // A given text replaces the draft; without one the dialog opens with what was left in it.
    std::shared_ptr<BatchUrlDraft> draft = m_deps.batchDraft;
    QString text = initialText;
    if (draft) {
        if (initialText.trimmed().isEmpty())
            text = draft->value();
        else
            draft->set(initialText);
    }
    const auto storeDraft = [draft](const QString& edited) {
        if (draft)
            draft->set(edited);
    };
    if (m_deps.showMixedBatchImport) {
        // The acceptance is the screen's while it is there; a refusal keeps the dialog's draft.
        MixedBatchAccept accept = [self](MixedBatchDownloadSubmission submission) {
            return acceptMixedBatch(self, std::move(submission));
        };
        QCoro::Task<> mixed = m_deps.showMixedBatchImport(this, text, std::move(accept), storeDraft);
        co_await mixed;
        co_return;
    }
    BatchConcurrencySetting concurrency;
    concurrency.read = [this] { return currentSettings().maxConcurrentDownloads; };
    concurrency.write = m_deps.setMaxConcurrentDownloads;
    QCoro::Task<std::optional<QStringList>> dialog = showBatchUrlImportDialog(this, text, storeDraft, concurrency);
    const std::optional<QStringList> chosen = co_await dialog;
    if (!self || !chosen || chosen->isEmpty())
        co_return;
    const QStringList urls = *chosen;
    appLogger().info(QStringLiteral("[Batch] Starting imported batch for %1 URLs").arg(urls.size()));
    // The links now belong to the batch; the field is left alone when it was changed meanwhile.
    if (!initialText.trimmed().isEmpty() && m_url->text().trimmed() == initialText.trimmed())
        m_url->clear();
    QCoro::Task<> batch = handleBatchDownload(urls);
    co_await batch;
}

void HomeScreen::setHistoryDrawerHost(bool isOpen, std::function<void()> toggle, std::function<void()> close)
{
    m_historyDrawerOpen = isOpen;
    m_toggleHistoryDrawer = std::move(toggle);
    m_closeHistoryDrawer = std::move(close);
}

QCoro::Task<> HomeScreen::toggleHistoryDrawer()
{
    QPointer<HomeScreen> self(this);
    // The drawer opens on the history as it is now.
    const std::function<QCoro::Task<>()> refreshHistory = m_deps.extractionHistory.refresh;
    if (!m_historyDrawerOpen && refreshHistory) {
        QCoro::Task<> refresh = refreshHistory();
        co_await refresh;
        if (!self)
            co_return;
    }
    if (m_toggleHistoryDrawer)
        m_toggleHistoryDrawer();
}

void HomeScreen::setPendingHistoryCount(int count)
{
    if (!m_header)
        return;
    GlassmorphismHeaderInputs inputs = m_header->inputs();
    if (inputs.pendingHistoryCount == count)
        return;
    inputs.pendingHistoryCount = count;
    m_header->setInputs(inputs);
}

QCoro::Task<> HomeScreen::downloadClipboardHistoryItem(VideoInfo info, bool forceOptions)
{
    const QString url = info.url.trimmed();
    if (url.isEmpty())
        co_return;
    const SmartInputType type = UrlClassifierService::classify(url);
    if (m_closeHistoryDrawer)
        m_closeHistoryDrawer();
    setFieldText(url);
    const bool needsAnalysis = info.availableQualities.isEmpty() && !info.isCarousel();
    // A link of a site the classifier does not know, whose stored analysis found media, is one
    // media item as well (a direct file link, a page the generic extractor read).
    const bool singleVideo = type == SmartInputType::singleVideo || (type == SmartInputType::unsupportedUrl && !needsAnalysis);
    m_moreOptionsTokenUrl = forceOptions && singleVideo ? std::optional<QString>(url) : std::nullopt;
    // A stored analysis that offers something to choose goes to the decision as it is; anything
    // else (a copied link never analysed, a playlist, a channel) takes the start road.
    if (singleVideo && !needsAnalysis) {
        QPointer<HomeScreen> self(this);
        info.url = url;
        QCoro::Task<bool> decision = handleDownloadDecision(info, currentPreset(), currentSettings());
        const bool started = co_await decision;
        if (self && started && UrlNormalizer::same(m_url->text().trimmed(), url))
            m_url->clear();
        co_return;
    }
    QCoro::Task<> road = startDownload();
    co_await road;
}

QCoro::Task<> HomeScreen::downloadClipboardHistoryItems(QList<VideoInfo> items)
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
    if (m_closeHistoryDrawer)
        m_closeHistoryDrawer();
    m_moreOptionsTokenUrl.reset();
    QCoro::Task<> batch = handleBatchDownload(urls);
    co_await batch;
}

// ---- the start road

QCoro::Task<> HomeScreen::startDownloadFromHeader()
{
    // A second press while a start runs is dropped, not queued.
    if (m_heroBusy)
        co_return;
    QPointer<HomeScreen> self(this);
    FlagGuard busy(self, &m_heroBusy, [this] { refreshBusy(); });
    if (!pasteClipboardIntoField()) {
        requestUrlInputAttention();
        co_return;
    }
    QCoro::Task<> road = startDownload();
    co_await road;
}

QCoro::Task<> HomeScreen::pasteUrlAndStart()
{
    const std::optional<QString> clipboard = readClipboardForUserAction();
    if (!clipboard)
        co_return;
    // Straight into the field: no paste animation, no preview.
    const QString text = Validators::normalizeDownloadableInput(*clipboard);
    setFieldText(text);
    m_lastClipboardText = text;
    rememberClipboardVideoUrl(text);
    QCoro::Task<> road = startDownload();
    co_await road;
}

// ---- the clipboard

std::optional<QString> HomeScreen::resolveHomeClipboardMediaUrl(const std::optional<QString>& clipboard,
                                                                 const QString& field, bool fieldFocused,
                                                                 const std::optional<QString>& lastApplied)
{
    const QString trimmed = clipboard ? clipboard->trimmed() : QString();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString normalized = Validators::normalizeDownloadableInput(trimmed);
    if (normalized.isEmpty())
        return std::nullopt;
    const QString current = field.trimmed();
    const QString last = lastApplied ? lastApplied->trimmed() : QString();
    // The same content is never pasted twice, nor over the same text.
    if ((lastApplied && normalized == last) || normalized == current)
        return std::nullopt;
    // The user is typing: a copied link does not overwrite their text, only an earlier paste.
    if (fieldFocused && !current.isEmpty() && current != last)
        return std::nullopt;
    if (!Validators::isLikelyMediaUrl(normalized))
        return std::nullopt;
    return normalized;
}

void HomeScreen::checkClipboard(std::optional<QString> observedClipboardText)
{
    // Automatic pastes follow the clipboard detection setting.
    if (!currentSettings().autoClipboardDetection)
        return;
    const QString candidate = observedClipboardText ? observedClipboardText->trimmed()
                                                    : (m_deps.clipboardText ? m_deps.clipboardText().trimmed() : QString());
    const std::optional<QString> link =
        resolveHomeClipboardMediaUrl(candidate, m_url->text(), m_url->hasFocus(), m_lastClipboardText);
    if (link)
        applyClipboardText(*link);
}

void HomeScreen::applyClipboardText(const QString& text)
{
    const QString normalized = Validators::normalizeDownloadableInput(text);
    setFieldText(normalized);
    m_lastClipboardText = normalized;
    if (m_header) {
        GlassmorphismHeaderInputs inputs = m_header->inputs();
        inputs.isAutoPasting = true;
        m_header->setInputs(inputs);
    }
    if (m_deps.clipboardRadar)
        m_deps.clipboardRadar->previewUrl(normalized);
    rememberClipboardVideoUrl(normalized);
}

void HomeScreen::rememberClipboardVideoUrl(const QString& text)
{
    // Only a link is kept in the history; other copied text is never stored.
    const QString link = text.trimmed();
    if (!Validators::isDownloadableUrl(link) || !m_deps.extractionHistory.rememberClipboard)
        return;
    m_deps.extractionHistory.rememberClipboard(link);
}

std::optional<QString> HomeScreen::readClipboardForUserAction() const
{
    const QString text = m_deps.clipboardText ? m_deps.clipboardText().trimmed() : QString();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

void HomeScreen::manualPaste()
{
    if (const std::optional<QString> text = readClipboardForUserAction())
        applyClipboardText(*text);
}

QCoro::Task<> HomeScreen::startDownload(std::optional<HomePresetChoice> presetOverride)
{
    const QString trimmed = m_url->text().trimmed();
    const QString text = Validators::normalizeDownloadableInput(trimmed);
    if (text != trimmed)
        setFieldText(text);
    switch (classifyInput(text)) {
    case HomeInputClass::empty:
        requestUrlInputAttention();
        co_return;
    case HomeInputClass::multipleUrls: {
        QCoro::Task<> batch = showBatchImport(text);
        co_await batch;
        co_return;
    }
    case HomeInputClass::searchKeyword:
        // Words are not searched here: the field takes links only.
        AppSnackBar::error(this, l10n(QStringLiteral("home.urlInvalid")));
        requestUrlInputAttention();
        co_return;
    case HomeInputClass::singleUrl:
        break;
    }
    QCoro::Task<bool> single = startSingleLink(text, presetOverride);
    co_await single;
}

QCoro::Task<bool> HomeScreen::startSingleLink(QString text, std::optional<HomePresetChoice> presetOverride)
{
    if (m_batchRunning) {
        AppSnackBar::info(this, l10n(QStringLiteral("home.extractionInProgress")));
        co_return false;
    }
    QSet<qint64> baseline;
    for (const DownloadEntity& download : std::as_const(m_downloads))
        baseline.insert(download.id);
    // The radar's preview names the row at once when it is of this very link.
    std::optional<VideoPreview> preview;
    if (m_deps.clipboardRadar) {
        const std::optional<VideoPreview>& shown = m_deps.clipboardRadar->state().preview;
        if (shown && UrlNormalizer::same(shown->rawUrl, text))
            preview = shown;
    }
    ExtractionNotifier::Provisional provisional;
    if (preview)
        provisional = {preview->thumbnailUrl, preview->title, preview->uploader};
    // One analysis request at a time: a second link waits until the first became a download.
    if (!m_extraction->tryBeginRequest(text, provisional, baseline)) {
        AppSnackBar::info(this, l10n(QStringLiteral("home.extractionInProgress")));
        co_return false;
    }
    if (!preview)
        QCoro::connect(enrichProvisionalMetadata(text), this, [] {});
    const quint64 generation = m_extraction->requestGeneration();
    std::shared_ptr<ExtractionNotifier> extraction = m_extraction;
    QPointer<HomeScreen> self(this);
    const Submission submission{presetOverride.value_or(currentPreset()), currentSettings()};
    if (m_deps.track)
        m_deps.track(QStringLiteral("url_pasted"), {{QStringLiteral("platform"), analyticsPlatformKey(text)}});

    std::optional<VideoInfo> cached;
    if (const auto cachedAnalysis = m_deps.extractionHistory.cached) {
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
        Q_EMIT startRoadFinished(started);
    co_return started;
}

QCoro::Task<bool> HomeScreen::analyseAndDecide(QString text, Submission submission)
{
    QPointer<HomeScreen> self(this);
    std::shared_ptr<ExtractionNotifier> extraction = m_extraction;
    const SettingsState& settings = submission.settings;
    appLogger().info(QStringLiteral("⚙️ [Settings] Engine: ") + displayName(settings.downloadEngine));
    ExtractionStartRequest request;
    request.url = text;
    fillAnalysisSources(request, settings, m_deps.cookieSources);
    // A first YouTube analysis without any cookies stops at a sign-in wall instead of trying
    // every fallback: the user is asked to sign in.
    request.stopOnLoginRequired = PlatformDetector::detectPlatform(text) == VideoPlatform::youtube &&
                                  !request.cookiesFile && !request.cookiesFromBrowser;
    m_status->setText(l10n(QStringLiteral("home.extractionInProgress")));
    m_status->show();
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
    m_status->hide();
    if (analysed) {
        std::optional<VideoInfo> info = extraction->consumePendingResult();
        if (!info)
            co_return false;
        if (m_deps.extractionHistory.remember)
            m_deps.extractionHistory.remember(text, *info);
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

QCoro::Task<> HomeScreen::recordAnalysisFailure(QString url, QString message)
{
    QPointer<HomeScreen> self(this);
    std::shared_ptr<ExtractionNotifier> extraction = m_extraction;
    const DownloadErrorCode code = DownloadErrorClassifier::classifyMessage(message);
    appLogger().warning(QStringLiteral("[Home] analysis failed: %1").arg(name(code)));
    AppSnackBar::error(this, l10n(DownloadErrorCodeX::hintKey(code)));
    QCoro::Task<std::optional<DownloadEntity>> record = recordDownloadExtractionFailure(url, message);
    const std::optional<DownloadEntity> row = co_await record;
    DownloadList downloads = self ? m_downloads : DownloadList{};
    if (row)
        downloads.append(*row);
    extraction->completeRecordedFailure(row ? std::optional<qint64>(row->id) : std::nullopt, downloads);
}

QCoro::Task<bool> HomeScreen::decideResult(VideoInfo info, QString requestUrl, Submission submission)
{
    QPointer<HomeScreen> self(this);
    std::shared_ptr<ExtractionNotifier> extraction = m_extraction;
    // The download keeps the link as it was given, not the one the analysis settled on.
    if (isWebLink(requestUrl) && requestUrl != info.url) {
        info.url = requestUrl;
        info.resolvedMediaUrl.reset();
    }
    m_createdForHandoff.clear();
    bool started = false;
    try {
        QCoro::Task<bool> decision = handleDownloadDecision(info, submission.preset, submission.settings);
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
        if (UrlNormalizer::same(m_url->text().trimmed(), requestUrl))
            m_url->clear();
        AppSnackBar::success(this, l10n(QStringLiteral("home.downloadStarted"), {{QStringLiteral("title"), info.title}}));
    }
    extraction->completeDecision(started, handoffDownloads());
    co_return started;
}

DownloadList HomeScreen::handoffDownloads() const
{
    DownloadList downloads = m_downloads;
    for (const DownloadEntity& created : m_createdForHandoff)
        downloads.append(created);
    return downloads;
}

void HomeScreen::onExtractionStateChanged(const ExtractionState& state)
{
    // Another owner's request (the browser's) is neither shown nor decided here.
    const bool ours = !state.owner || *state.owner == ExtractionOwner::home;
    m_list->setExtractionState(ours ? std::optional<ExtractionState>(state) : std::nullopt);
    refreshBusy();
}

bool HomeScreen::isBusy() const { return m_heroBusy || m_batchRunning || m_extraction->state().isBusy(); }

QCoro::Task<std::optional<DownloadEntity>> HomeScreen::recordDownloadExtractionFailure(QString url, QString errorMessage)
{
    if (errorMessage.trimmed().isEmpty())
        errorMessage = l10n(QStringLiteral("downloads.startFailedGeneric"));
    // What an earlier analysis or the clipboard's preview knew of the link names the row.
    std::optional<VideoInfo> cached;
    if (m_deps.extractionHistory.cached) {
        QPointer<HomeScreen> self(this);
        try {
            QCoro::Task<std::optional<VideoInfo>> lookup = m_deps.extractionHistory.cached(url);
            cached = co_await lookup;
        } catch (const std::exception& e) {
            appLogger().debug(QStringLiteral("Failed to read cached metadata for extraction row: ") + QString::fromUtf8(e.what()));
        }
        if (!self)
            co_return std::nullopt;
    }
    std::optional<VideoPreview> preview;
    if (m_deps.clipboardRadar) {
        const std::optional<VideoPreview>& shown = m_deps.clipboardRadar->state().preview;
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
    if (m_deps.recordExtractionFailure) {
        QCoro::Task<std::optional<DownloadEntity>> recording =
            m_deps.recordExtractionFailure(errorMessage, details.thumbnail, details.title, details.uploader, url);
        co_return co_await recording;
    }
    // Without the queue the screen keeps the row itself, the same way, over its own list.
    std::shared_ptr<DownloadRepository> repository = m_deps.repository;
    if (!repository)
        co_return std::nullopt;
    const QString folder = QDir::cleanPath(resolveBaseFolder(std::nullopt, currentSettings().downloadPath));
    QCoro::Task<std::optional<DownloadEntity>> recording =
        failed_analysis_rows::record(*repository, m_downloads, url, errorMessage, details, folder);
    co_return co_await recording;
}

QCoro::Task<bool> HomeScreen::handleDownloadDecision(VideoInfo info, HomePresetChoice preset, SettingsState settings,
                                                     bool background)
{
    // Manual mode, and a result that neither the preset nor the platform's remembered choice
    // decides, ask the user with the quick download sheet (never for a background start); so does
    // a link whose options were asked for.
    const bool optionsAsked = !background && m_moreOptionsTokenUrl && UrlNormalizer::same(*m_moreOptionsTokenUrl, info.url);
    if (optionsAsked)
        m_moreOptionsTokenUrl.reset();
    if (!background && m_deps.chooseDownloadConfig) {
        std::optional<Quality> automatic =
            preset.useManualMode || optionsAsked ? std::nullopt : automaticQuality(info, preset);
        if (!automatic && !preset.useManualMode && !optionsAsked && m_deps.savedPlatformChoice)
            automatic = m_deps.savedPlatformChoice(info);
        if (!automatic) {
            QPointer<HomeScreen> self(this);
            QCoro::Task<std::optional<DownloadConfig>> ask = m_deps.chooseDownloadConfig(this, info, info.url);
            const std::optional<DownloadConfig> config = co_await ask;
            if (!self || !config || config->selectedQualities.isEmpty())
                co_return false;
            // Every quality chosen in the sheet is started.
            QCoro::Task<bool> chosen = startDownloadWithConfig(info, *config, {}, settings, config->savePathOverride);
            co_return co_await chosen;
        }
    }
    const std::optional<Quality> quality = chooseQuality(info, preset);
    if (!quality) {
        if (!background)
            AppSnackBar::error(this, l10n(DownloadErrorCodeX::hintKey(DownloadErrorCode::formatUnavailable)));
        co_return false;
    }
    appLogger().info(QStringLiteral("Auto-downloading via active preset \"%1\" → %2").arg(preset.config.name, quality->qualityText));
    QCoro::Task<DownloadStartResult> start = startDownloadWithQuality(info, *quality, settings, preset.config.saveLocation);
    const DownloadStartResult result = co_await start;
    co_return result.started;
}

QCoro::Task<DownloadStartResult> HomeScreen::startDownloadWithQuality(VideoInfo info, Quality quality,
                                                                      SettingsState settings,
                                                                      std::optional<QString> basePathOverride,
                                                                      bool forceStartPaused,
                                                                      std::optional<DownloadConfig> config)
{
    QPointer<HomeScreen> self(this);
    if (settings.wifiOnlyMode && m_deps.isWifi) {
        QCoro::Task<bool> probe = m_deps.isWifi();
        const bool onWifi = co_await probe;
        if (!self)
            co_return DownloadStartResult::cancelledStart();
        if (!onWifi) {
            const QString message = l10n(QStringLiteral("wifiOnly.notOnWifi"));
            AppSnackBar::warning(this, message);
            co_return DownloadStartResult::failed(message);
        }
    }
    const QString baseFolder = QDir::cleanPath(resolveBaseFolder(basePathOverride, settings.downloadPath));
    // Platform subfolders file each platform's media apart; the library brand files by collection.
    const bool platformSubfolders = settings.usePlatformSubfolders && BrandConfig::current().brand() != Brand::pelkin;
    QString savePath;
    try {
        savePath = QDir::cleanPath(DownloadPathSuggestionService::createOutputFolder(
            baseFolder,
            DownloadPathSuggestionService::suggestSubdirectory(PlatformDetector::detectPlatform(info.url), quality.mediaType),
            platformSubfolders));
    } catch (const Exception& e) {
        const QString message = QStringLiteral("%1: %2").arg(l10n(QStringLiteral("common.error")), e.message());
        AppSnackBar::error(this, message);
        co_return DownloadStartResult::failed(message);
    }

    const QString key = intentKey(info, quality, settings, savePath);
    bool duplicate = m_startingKeys.contains(key);
    for (const DownloadEntity& download : std::as_const(m_downloads)) {
        if (duplicate)
            break;
        duplicate = download.isActive() &&
                    (UrlNormalizer::same(download.url, info.url) || UrlNormalizer::same(download.sourceUrl, info.url)) &&
                    QDir::cleanPath(download.savePath) == savePath;
    }
    if (duplicate) {
        AppSnackBar::info(this, l10n(QStringLiteral("downloads.existingCopyRunning")));
        co_return DownloadStartResult::refused();
    }

    const std::optional<qint64> speedLimit = m_deps.speedLimitBytes ? m_deps.speedLimitBytes() : std::nullopt;
    StartDownloadRequest request = buildStartRequest(info, quality, savePath, settings,
                                                     forceStartPaused || !settings.autoStartDownloads, speedLimit);
    if (config)
        applyDownloadConfig(request, *config);
    auto warning = std::make_shared<std::optional<QString>>();
    request.onContainerChangeWarning = [warning](QString text) { *warning = text; };
    // The key stays reserved until the use case answers, so that an identical start made
    // meanwhile cannot pass the test as well.
    m_startingKeys.insert(key);
    std::shared_ptr<StartDownloadUseCase> useCase = m_deps.startDownload;
    QCoro::Task<Result<DownloadEntity>> call = useCase->call(std::move(request));
    const Result<DownloadEntity> result = co_await call;
    if (self)
        m_startingKeys.remove(key);
    if (const DownloadEntity* download = result.dataOrNull()) {
        appLogger().info(QStringLiteral("Download started successfully"));
        if (self)
            m_createdForHandoff.append(*download);
        if (self && *warning)
            AppSnackBar::warning(this, **warning);
        co_return DownloadStartResult::startedWith(download->id, *warning);
    }
    const Exception* failure = result.exceptionOrNull();
    QString message = failure ? failure->message() : QString();
    if (message.trimmed().isEmpty())
        message = l10n(QStringLiteral("downloads.startFailedGeneric"));
    const QString lower = message.toLower();
    if (lower.contains(QStringLiteral("sqlite")) || lower.contains(QStringLiteral("database is locked")) ||
        lower.contains(QStringLiteral("unable to open database file")))
        message = l10n(QStringLiteral("downloads.databaseUnavailable"));
    appLogger().error(QStringLiteral("Download start failed"));
    if (self)
        AppSnackBar::error(this, l10n(QStringLiteral("common.error")) + QStringLiteral(": ") + message);
    co_return DownloadStartResult::failed(message);
}

// ---- the batch road

namespace {

// One link of a batch after its analysis.
struct BatchAnalysis {
    QString url;
    std::optional<VideoInfo> info;
    QString failure;
};

// One link of a batch after planning: a plan, or the message of its failed analysis.
struct BatchPlannedItem {
    QString url;
    std::optional<VideoInfo> info;
    std::optional<BatchDownloadPlan> plan;
    std::optional<QString> failureMessage;
};

// The user's choice that the batch's later links take over.
struct BatchReuse {
    Quality quality;
    std::optional<DownloadConfig> config;
    std::optional<QString> basePath;
};

TrNamedArgs progressArgs(qsizetype done, qsizetype total)
{
    return {{QStringLiteral("done"), QString::number(done)}, {QStringLiteral("total"), QString::number(total)}};
}

std::optional<Quality> allImagesQuality(const VideoInfo& info)
{
    const QList<Quality>& offered = info.availableQualities;
    if (offered.isEmpty() ||
        !std::all_of(offered.begin(), offered.end(), [](const Quality& q) { return q.mediaType == MediaType::image; }))
        return std::nullopt;
    for (const Quality& q : offered)
        if (q.encryptedUrl.startsWith(QStringLiteral("gallerydl:all:")))
            return q;
    return std::nullopt;
}

QString presetDescription(const HomePresetChoice& preset)
{
    const QString name = preset.config.name.trimmed();
    return name.isEmpty() ? preset.config.id : name;
}

} // namespace

QCoro::Task<> HomeScreen::pauseFor(std::chrono::milliseconds duration)
{
    if (const auto pause = m_deps.pause) {
        QCoro::Task<> paused = pause(duration);
        co_await paused;
        co_return;
    }
    QCoro::Task<> sleep = QCoro::sleepFor(duration);
    co_await sleep;
}

QCoro::Task<bool> HomeScreen::awaitExtractionBreaker(QString url, std::function<bool()> keepGoing,
                                                     std::function<void(QString platform, int seconds)> onWaiting)
{
    std::shared_ptr<CircuitBreakerService> breaker = m_deps.circuitBreaker;
    if (!breaker)
        co_return true;
    QPointer<HomeScreen> self(this);
    const VideoPlatform platform = PlatformDetector::detectPlatform(url);
    const QString key = videoPlatformName(platform);
    // The announced wait counts down once a second while the circuit stays open.
    while (true) {
        const int wait = extractionBreakerWaitSeconds(breaker->getState(key), breaker->getRemainingCooldownSeconds(key),
                                                      breaker->hasHalfOpenProbeInFlight(key));
        if (wait <= 0)
            co_return true;
        if (onWaiting)
            onWaiting(platformDisplayName(platform), wait);
        QCoro::Task<> pause = pauseFor(std::chrono::seconds(1));
        co_await pause;
        if (!self || !keepGoing || !keepGoing())
            co_return false;
    }
}

QString HomeScreen::resolveBatchDownloadBasePath() const
{
    return QDir::cleanPath(resolveBaseFolder(std::nullopt, currentSettings().downloadPath));
}

QCoro::Task<BatchDownloadPlan> HomeScreen::planBatchDownloadDecision(VideoInfo info, std::function<bool()> canContinue,
                                                                     int remainingCount, bool allowInteractive,
                                                                     std::optional<HomePresetChoice> presetOverride)
{
    QPointer<HomeScreen> self(this);
    const auto goesOn = [&canContinue] { return !canContinue || canContinue(); };
    if (!goesOn())
        co_return BatchDownloadPlan::ended(BatchDownloadPlanOutcome::cancelled);
    const HomePresetChoice preset = presetOverride.value_or(currentPreset());
    const bool manual = preset.useManualMode;
    const auto automatic = [&](const Quality& quality) {
        return BatchDownloadPlan::forQuality(manual ? std::nullopt : std::optional<DownloadConfig>(buildConfigFromPreset(preset.config, quality)),
                                             quality, manual ? std::nullopt : preset.config.saveLocation);
    };
    const QList<Quality>& offered = info.availableQualities;
    if (offered.size() == 1) {
        appLogger().info(QStringLiteral("Single item detected -> auto-downloading"));
        co_return automatic(offered.first());
    }
    if (const std::optional<Quality> images = allImagesQuality(info)) {
        appLogger().info(QStringLiteral("Batch pure image gallery detected -> auto-downloading all images"));
        co_return automatic(*images);
    }
    const bool choiceApplies = m_deps.canApplySavedChoice ? m_deps.canApplySavedChoice(info) : !info.isCarousel();
    if (!manual && choiceApplies && !offered.isEmpty()) {
        const std::vector<Quality> candidates(offered.begin(), offered.end());
        const PresetMatchOutcome outcome =
            PresetQualityMatcher::match(candidates, preset.config, PlatformDetector::detectPlatform(info.url));
        if (const auto* matched = std::get_if<PresetMatched>(&outcome)) {
            appLogger().info(QStringLiteral("Batch auto-downloading via active preset \"%1\" → %2")
                                 .arg(presetDescription(preset), matched->quality.qualityText));
            co_return BatchDownloadPlan::forQuality(buildConfigFromPreset(preset.config, matched->quality),
                                                    matched->quality, preset.config.saveLocation);
        }
    }
    if (!allowInteractive)
        co_return BatchDownloadPlan::ended(BatchDownloadPlanOutcome::noMatch);
    std::optional<DownloadConfig> chosen;
    if (const auto ask = m_deps.chooseBatchDownloadConfig) {
        QCoro::Task<std::optional<DownloadConfig>> sheet = ask(this, info, preset, remainingCount);
        chosen = co_await sheet;
    } else if (const auto askOne = m_deps.chooseDownloadConfig) {
        QCoro::Task<std::optional<DownloadConfig>> sheet = askOne(this, info, info.url);
        chosen = co_await sheet;
    } else {
        // Nobody to ask (a screen built without the download options): the first offer serves.
        if (offered.isEmpty())
            co_return BatchDownloadPlan::ended(BatchDownloadPlanOutcome::noMatch);
        co_return BatchDownloadPlan::forQuality(std::nullopt, offered.first(), std::nullopt);
    }
    if (!self || !goesOn())
        co_return BatchDownloadPlan::ended(BatchDownloadPlanOutcome::cancelled);
    if (chosen && !chosen->selectedQualities.isEmpty())
        co_return BatchDownloadPlan::forConfig(*chosen);
    co_return BatchDownloadPlan::ended(BatchDownloadPlanOutcome::skipped);
}

QCoro::Task<BatchDownloadDecision> HomeScreen::executeBatchDownloadPlan(VideoInfo info, BatchDownloadPlan plan,
                                                                        std::function<bool()> canContinue,
                                                                        SettingsState settings)
{
    switch (plan.outcome) {
    case BatchDownloadPlanOutcome::skipped:
        co_return BatchDownloadDecision::withOutcome(BatchDownloadOutcome::skipped);
    case BatchDownloadPlanOutcome::cancelled:
        co_return BatchDownloadDecision::withOutcome(BatchDownloadOutcome::cancelled);
    case BatchDownloadPlanOutcome::noMatch:
        co_return BatchDownloadDecision::withOutcome(BatchDownloadOutcome::failed,
                                                     QStringLiteral("Requested format is not available"));
    case BatchDownloadPlanOutcome::ready:
        break;
    }
    const auto goesOn = [&canContinue] { return !canContinue || canContinue(); };
    if (!goesOn() || !plan.quality)
        co_return BatchDownloadDecision::withOutcome(BatchDownloadOutcome::cancelled);
    QPointer<HomeScreen> self(this);
    const std::optional<QString> basePath = plan.effectiveBasePath();
    if (!plan.startsWholeConfig || !plan.config) {
        QCoro::Task<DownloadStartResult> start =
            startDownloadWithQuality(info, *plan.quality, settings, basePath, false, plan.config);
        const DownloadStartResult result = co_await start;
        co_return BatchDownloadDecision::fromStartResult(result, basePath, plan.config, plan.quality);
    }
    auto ids = std::make_shared<QList<qint64>>();
    QCoro::Task<bool> whole = startDownloadWithConfig(
        info, *plan.config,
        [ids](const DownloadStartResult& result) {
            if (result.started && result.downloadId)
                ids->append(*result.downloadId);
        },
        settings, basePath, canContinue);
    const bool ok = co_await whole;
    // Downloads already made stay counted, also when the caller stopped meanwhile.
    if ((self && goesOn()) || !ids->isEmpty()) {
        BatchDownloadDecision decision;
        decision.outcome = ok || !ids->isEmpty() ? BatchDownloadOutcome::started : BatchDownloadOutcome::failed;
        if (!ok)
            decision.message = l10n(QStringLiteral("downloadStatus.failed"));
        if (!ids->isEmpty())
            decision.downloadId = ids->first();
        decision.startedDownloadIds = *ids;
        decision.quality = plan.quality;
        decision.config = plan.config;
        decision.basePathOverride = basePath;
        co_return decision;
    }
    co_return BatchDownloadDecision::withOutcome(BatchDownloadOutcome::cancelled);
}

QCoro::Task<bool> HomeScreen::startDownloadWithConfig(VideoInfo info, DownloadConfig config,
                                                      std::function<void(const DownloadStartResult&)> onResult,
                                                      SettingsState settings, std::optional<QString> basePathOverride,
                                                      std::function<bool()> canContinue)
{
    const QList<Quality> selected = config.selectedQualities;
    if (selected.isEmpty())
        co_return false;
    QPointer<HomeScreen> self(this);
    // Only an answer of exactly false stops; no callback never does.
    const auto stopped = [&canContinue] { return canContinue && !canContinue(); };
    int started = 0;
    int failed = 0;
    for (const Quality& quality : selected) {
        if (stopped())
            break;
        DownloadStartResult result;
        try {
            QCoro::Task<DownloadStartResult> start =
                startDownloadWithQuality(info, quality, settings, basePathOverride, false, config);
            result = co_await start;
        } catch (const std::exception& e) {
            // One quality that cannot start does not keep the others from starting.
            const DownloadStartResult thrown = DownloadStartResult::failed(readableMessage(e));
            if (onResult)
                onResult(thrown);
            appLogger().error(QStringLiteral("Failed to start download for ") + quality.qualityText + QStringLiteral(": ") +
                              readableMessage(e));
            ++failed;
            continue;
        }
        if (onResult)
            onResult(result);
        if (!self)
            co_return started > 0;
        if (stopped())
            break;
        if (result.started)
            ++started;
        else
            ++failed;
    }
    if (stopped())
        co_return started > 0;
    if (selected.size() > 1 && self) {
        const QString total = QString::number(selected.size());
        if (failed > 0) {
            AppSnackBar::warning(this, l10n(QStringLiteral("downloads.startedPartial"),
                                            {{QStringLiteral("success"), QString::number(started)},
                                             {QStringLiteral("total"), total},
                                             {QStringLiteral("failed"), QString::number(failed)}}));
        } else {
            const QString unit = l10n(started == 1 ? QStringLiteral("home.file") : QStringLiteral("home.files"));
            AppSnackBar::success(this, l10n(QStringLiteral("home.startedDownloading"),
                                            {{QStringLiteral("count"), QString::number(started)}, {QStringLiteral("unit"), unit}}));
        }
    }
    co_return started > 0;
}

QCoro::Task<> HomeScreen::handleBatchDownload(QStringList urls)
{
    if (urls.isEmpty())
        co_return;
    // The first of each video stays, in the order given.
    const QStringList links = PlaylistDownloadService::deduplicateUrls(urls);
    if (links.size() != urls.size())
        appLogger().warning(QStringLiteral("[Batch] Removed %1 duplicate URLs (%2 -> %3)")
                                .arg(urls.size() - links.size())
                                .arg(urls.size())
                                .arg(links.size()));
    const HomeBatchSessions sessions = m_deps.batchSessions;
    const bool queueBusy = sessions.anyActive && sessions.anyActive();
    if (m_batchRunning || m_extraction->state().isBusy() || queueBusy) {
        AppSnackBar::warning(this, l10n(QStringLiteral("home.batchInProgress")));
        co_return;
    }
    const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString groupId = batchDownloadGroupId(sessionId);
    const QString title = l10n(QStringLiteral("homeBatchDownload.title"));
    const qsizetype total = links.size();
    if (sessions.start && !sessions.start(sessionId, static_cast<int>(total), groupId, title)) {
        AppSnackBar::warning(this, l10n(QStringLiteral("home.batchInProgress")));
        co_return;
    }
    QPointer<HomeScreen> self(this);
    FlagGuard running(self, &m_batchRunning, [this] { refreshBusy(); });
    // Every download made for a link joins the batch's group at the link's place; the stamps of
    // links that never became a download are taken back however the batch ends.
    std::shared_ptr<PlaylistContextHolder> context = m_deps.playlistContext;
    if (context)
        context->stampBatch(links, groupId, {}, title);
    struct Unstamp {
        std::shared_ptr<PlaylistContextHolder> context;
        QStringList links;
        QString groupId;
        ~Unstamp()
        {
            if (context)
                context->clearForUrls(links, groupId);
        }
    } unstamp{context, links, groupId};
    const QString toastKey = QStringLiteral("batch_download_") + sessionId;
    const auto sessionActive = [sessions, sessionId] { return !sessions.isActive || sessions.isActive(sessionId); };
    // Cancelling the batch's group elsewhere ends the session, and with it the batch.
    const auto ours = [self, sessionActive] { return self && sessionActive(); };
    const std::function<bool()> canContinue = ours;
    // A stop after the analyses also ends the session the batch still holds.
    const auto stopAfterAnalysis = [this, self, sessions, sessionId, sessionActive] {
        if (sessions.end && sessionActive())
            sessions.end(sessionId);
        if (self)
            AppSnackBar::dismiss(this);
    };

    // The settings and the cookie sources are read once for the whole batch.
    const SettingsState settings = currentSettings();
    ExtractVideoInfoOptions options;
    fillAnalysisSources(options, settings, m_deps.cookieSources);
    const auto analyseWith = m_deps.analyseWith;
    const auto analyse = m_deps.analyse;
    appLogger().info(QStringLiteral("🎬 [Batch] Starting parallel extraction for %1 videos").arg(total));
    AppSnackBar::progress(this, toastKey, l10n(QStringLiteral("home.preparingBatch"), {{QStringLiteral("count"), QString::number(total)}}), 0);

    // Analysis, two links at a time.
    QList<BatchAnalysis> results;
    for (qsizetype first = 0; first < total; first += 2) {
        bool go = ours();
        const QStringList pair = links.mid(first, 2);
        const double fraction = double(results.size()) / double(total) * 0.45;
        for (qsizetype i = 0; go && i < pair.size(); ++i) {
            QCoro::Task<bool> gate = awaitExtractionBreaker(pair.at(i), sessionActive, [this, self, toastKey, fraction](QString platform, int seconds) {
                if (self)
                    AppSnackBar::progress(this, toastKey,
                                          l10n(QStringLiteral("home.batchCooldownWait"),
                                               {{QStringLiteral("platform"), platform}, {QStringLiteral("seconds"), QString::number(seconds)}}),
                                          fraction);
            });
            go = co_await gate;
        }
        if (!go) {
            if (self)
                AppSnackBar::dismiss(this);
            co_return;
        }
        appLogger().info(QStringLiteral("🎬 [Batch] Extracting batch %1: %2 videos").arg(first / 2 + 1).arg(pair.size()));
        // Both analyses run at once; their results keep the links' order.
        QList<QFuture<Result<VideoInfo>>> running;
        QStringList thrown;
        for (const QString& url : pair) {
            try {
                running.append(analyseWith ? analyseWith(url, options) : analyse(url));
                thrown.append(QString());
            } catch (const std::exception& e) {
                running.append(QFuture<Result<VideoInfo>>());
                thrown.append(readableMessage(e));
            }
        }
        for (qsizetype i = 0; i < pair.size(); ++i) {
            BatchAnalysis analysed{pair.at(i), std::nullopt, QString()};
            QString failure = thrown.at(i);
            if (failure.isEmpty()) {
                try {
                    QFuture<Result<VideoInfo>> future = running.at(i);
                    const Result<VideoInfo> result = co_await future;
                    if (const VideoInfo* info = result.dataOrNull())
                        analysed.info = *info;
                    else if (const Exception* error = result.exceptionOrNull())
                        analysed.failure = readableMessage(*error);
                    else
                        analysed.failure = l10n(QStringLiteral("downloadStatus.failed"));
                } catch (const std::exception& e) {
                    failure = readableMessage(e);
                }
            }
            if (!failure.isEmpty()) {
                appLogger().error(QStringLiteral("❌ [Batch] Exception during extraction: ") + analysed.url);
                analysed.failure = QStringLiteral("Extraction failed: ") + failure;
            }
            results.append(analysed);
        }
        if (!ours()) {
            if (self)
                AppSnackBar::dismiss(this);
            co_return;
        }
        AppSnackBar::progress(this, toastKey, l10n(QStringLiteral("home.startingBatchProgress"), progressArgs(results.size(), total)),
                              double(results.size()) / double(total) * 0.45);
        if (first + 2 < total) {
            QCoro::Task<> pause = pauseFor(std::chrono::milliseconds(500));
            co_await pause;
            if (!ours()) {
                if (self)
                    AppSnackBar::dismiss(this);
                co_return;
            }
        }
    }
    appLogger().info(QStringLiteral("✅ [Batch] Extraction complete: %1 results").arg(results.size()));
    std::optional<BatchReuse> reuse;
    const QString basePath = resolveBatchDownloadBasePath();
    if (sessions.queueing)
        sessions.queueing(sessionId);
    AppSnackBar::progress(this, toastKey, l10n(QStringLiteral("home.startingBatchProgress"), progressArgs(0, results.size())), 0.5);

    // Planning, one link at a time: a choice the user makes may serve the links after it.
    QList<BatchPlannedItem> planned;
    for (qsizetype k = 0; k < results.size(); ++k) {
        if (!ours()) {
            stopAfterAnalysis();
            co_return;
        }
        const BatchAnalysis& analysed = results.at(k);
        if (!analysed.info) {
            appLogger().error(QStringLiteral("❌ [Batch] Failed %1/%2: %3").arg(k + 1).arg(total).arg(analysed.failure));
            planned.append({analysed.url, std::nullopt, std::nullopt, analysed.failure});
        } else {
            appLogger().info(QStringLiteral("✅ [Batch] Processing %1/%2: %3").arg(k + 1).arg(total).arg(analysed.info->title));
            if (m_deps.extractionHistory.remember)
                m_deps.extractionHistory.remember(analysed.url, *analysed.info);
            // The download keeps the link as it was given.
            VideoInfo info = *analysed.info;
            info.url = analysed.url;
            info.resolvedMediaUrl.reset();
            std::optional<BatchDownloadPlan> plan;
            std::optional<Quality> reused;
            std::optional<QualityFallbackResult> fallback;
            if (reuse) {
                const bool fallbackEnabled = !m_deps.qualityFallbackEnabled || m_deps.qualityFallbackEnabled();
                if (fallbackEnabled) {
                    fallback = QualityFallbackService::findBestMatch(reuse->quality, info.availableQualities);
                    if (fallback)
                        reused = fallback->quality;
                } else {
                    for (const Quality& q : std::as_const(info.availableQualities))
                        if (q.qualityText == reuse->quality.qualityText && q.mediaType == reuse->quality.mediaType) {
                            reused = q;
                            break;
                        }
                }
                if (!reused)
                    appLogger().warning(QStringLiteral("[Batch] Saved quality unavailable; requesting a new choice"));
            } else if (const auto saved = m_deps.savedChoiceForBatch) {
                if (const std::optional<HomeSavedChoice> choice = saved(info)) {
                    plan = BatchDownloadPlan::forQuality(choice->config, choice->quality, std::nullopt);
                    appLogger().info(QStringLiteral("[Batch] Planned saved %1 preference: %2")
                                         .arg(choice->platformLabel, choice->quality.qualityText));
                    if (choice->fallback)
                        appLogger().warning(QStringLiteral("[Batch] Saved preference fallback: exactUnavailable"));
                }
            }
            if (reused) {
                const QString description = fallback && fallback->message ? *fallback->message : QString();
                if (fallback && fallback->isFallback) {
                    if (m_deps.notify)
                        m_deps.notify(l10n(QStringLiteral("qualityFallback.notificationTitle")),
                                      l10n(QStringLiteral("qualityFallback.notificationBody"),
                                           {{QStringLiteral("title"), info.title}, {QStringLiteral("reason"), description}}));
                    appLogger().info(QStringLiteral("[Batch] Quality fallback: ") + description);
                }
                const BatchReuseChoice next = reuseForNextBatchItem(reuse->basePath, reuse->config);
                plan = BatchDownloadPlan::forQuality(next.config, *reused, next.basePath);
                appLogger().info(QStringLiteral("[Batch] Planned quality: ") + reused->qualityText);
            } else if (!plan) {
                QCoro::Task<BatchDownloadPlan> asked =
                    planBatchDownloadDecision(info, canContinue, static_cast<int>(total - k));
                const BatchDownloadPlan chosen = co_await asked;
                if (!self)
                    co_return;
                if (!sessionActive() || chosen.outcome == BatchDownloadPlanOutcome::cancelled) {
                    stopAfterAnalysis();
                    co_return;
                }
                if (chosen.outcome == BatchDownloadPlanOutcome::ready && chosen.reuseForRemaining && chosen.quality) {
                    reuse = BatchReuse{*chosen.quality, chosen.config, chosen.basePathOverride};
                    appLogger().info(QStringLiteral("[Batch] Planned quality for remaining videos: ") + chosen.quality->qualityText);
                }
                plan = chosen;
            }
            planned.append({analysed.url, info, plan->freezeDestination(basePath), std::nullopt});
        }
        if (!ours()) {
            stopAfterAnalysis();
            co_return;
        }
        AppSnackBar::progress(this, toastKey, l10n(QStringLiteral("home.startingBatchProgress"), progressArgs(k + 1, results.size())),
                              0.5 + double(k + 1) / double(results.size()) * 0.2);
    }

    // Execution, one planned link at a time.
    for (qsizetype j = 0; j < planned.size(); ++j) {
        if (!ours()) {
            stopAfterAnalysis();
            co_return;
        }
        const BatchPlannedItem& item = planned.at(j);
        BatchDownloadDecision decision;
        if (item.failureMessage) {
            decision = BatchDownloadDecision::withOutcome(BatchDownloadOutcome::failed, item.failureMessage);
        } else {
            QCoro::Task<BatchDownloadDecision> execute = executeBatchDownloadPlan(*item.info, *item.plan, canContinue, settings);
            decision = co_await execute;
        }
        if (!ours()) {
            stopAfterAnalysis();
            co_return;
        }
        QCoro::Task<bool> record = recordBatchDecision(decision, sessionId, item.url);
        const bool goesOn = co_await record;
        if (!self)
            co_return;
        if (!goesOn) {
            stopAfterAnalysis();
            co_return;
        }
        AppSnackBar::progress(this, toastKey, l10n(QStringLiteral("home.startingBatchProgress"), progressArgs(j + 1, planned.size())),
                              0.7 + double(j + 1) / double(planned.size()) * 0.3);
    }

    if (context)
        context->clearForUrls(links, groupId);
    unstamp.context.reset();
    const std::optional<PlaylistSession> figures = sessions.current ? sessions.current(sessionId) : std::nullopt;
    if (sessions.end)
        sessions.end(sessionId);
    const int completed = figures ? figures->completed : 0;
    const int skipped = figures ? figures->skipped : 0;
    const int failed = figures ? figures->failed : 0;
    const int summaryTotal = figures ? figures->total : static_cast<int>(total);
    AppSnackBar::completeProgress(this, toastKey,
                                  l10n(QStringLiteral("playlist.batchSummary"),
                                       {{QStringLiteral("total"), QString::number(summaryTotal)},
                                        {QStringLiteral("started"), QString::number(completed)},
                                        {QStringLiteral("completed"), QString::number(completed)},
                                        {QStringLiteral("skipped"), QString::number(skipped)},
                                        {QStringLiteral("failed"), QString::number(failed)}}),
                                  failed == 0);
    appLogger().info(QStringLiteral("[Batch] Completed: %1 started, %2 skipped, %3 failed").arg(completed).arg(skipped).arg(failed));
}

QCoro::Task<bool> HomeScreen::recordBatchDecision(BatchDownloadDecision decision, QString sessionId, QString url)
{
    const HomeBatchSessions sessions = m_deps.batchSessions;
    const auto sessionActive = [&] { return !sessions.isActive || sessions.isActive(sessionId); };
    switch (decision.outcome) {
    case BatchDownloadOutcome::started:
        if (sessions.completed)
            sessions.completed(sessionId);
        co_return sessionActive();
    case BatchDownloadOutcome::skipped:
        if (sessions.skipped)
            sessions.skipped(sessionId);
        co_return sessionActive();
    case BatchDownloadOutcome::cancelled:
        co_return false;
    case BatchDownloadOutcome::failed:
    case BatchDownloadOutcome::noMatch:
        break;
    }
    QPointer<HomeScreen> self(this);
    std::optional<DownloadEntity> written;
    bool newRow = false;
    // Only a link that made no download is recorded: its stamp is still waiting.
    std::shared_ptr<PlaylistContextHolder> context = m_deps.playlistContext;
    if (context && context->hasPendingUrl(url)) {
        QString message = decision.message.value_or(QString());
        if (message.isEmpty())
            message = decision.outcome == BatchDownloadOutcome::noMatch ? QStringLiteral("Requested format is not available")
                                                                       : l10n(QStringLiteral("downloadStatus.failed"));
        QSet<qint64> before;
        for (const DownloadEntity& download : std::as_const(m_downloads))
            before.insert(download.id);
        QCoro::Task<std::optional<DownloadEntity>> record = recordDownloadExtractionFailure(url, message);
        written = co_await record;
        newRow = written && !before.contains(written->id);
    }
    if (sessionActive()) {
        if (sessions.failed)
            sessions.failed(sessionId, written ? std::optional<qint64>(written->id) : std::nullopt);
        co_return true;
    }
    // The batch is over: a row that no longer belongs to it is taken back.
    std::shared_ptr<DownloadRepository> repository = m_deps.repository;
    if (newRow && repository) {
        QCoro::Task<Result<void>> remove = repository->deleteDownload(written->id);
        co_await remove;
    }
    co_return false;
}

// ---- recovery of failed downloads

namespace {

// The platforms whose finished login shows in their cookies: only there can a new login help.
bool hasAuthCookieMarkers(const QString& url)
{
    static const QSet<QString> platforms{QStringLiteral("youtube"), QStringLiteral("facebook"), QStringLiteral("instagram"),
                                         QStringLiteral("twitter"),  QStringLiteral("x"),        QStringLiteral("tiktok"),
                                         QStringLiteral("reddit"),   QStringLiteral("pinterest"), QStringLiteral("douyin")};
    return platforms.contains(videoPlatformName(PlatformDetector::detectPlatform(url)).toLower());
}

DownloadErrorCode failureCodeOf(const DownloadEntity& download)
{
    if (const std::optional<DownloadErrorCode> stored = DownloadErrorCodeX::fromStoredMessage(download.errorMessage))
        return *stored;
    return DownloadErrorClassifier::classifyMessage(download.errorMessage.value_or(QString()));
}


} // namespace

void HomeScreen::repairFailedDownloadDependencies(const DownloadList& previous, const DownloadList& next)
{
    QHash<qint64, DownloadStatus> before;
    for (const DownloadEntity& download : previous)
        before.insert(download.id, download.status);
    for (const DownloadEntity& download : next) {
        // Only the step into the failed status counts, not a row loaded already failed.
        if (download.status != DownloadStatus::failed)
            continue;
        const auto was = before.constFind(download.id);
        if (was == before.constEnd() || *was == DownloadStatus::failed)
            continue;
        const QString url = recoveryUrlOf(download).trimmed();
        if (url.isEmpty())
            continue;
        // The queue's own retry comes first.
        if (m_deps.hasPendingAutomaticFailureRecovery && m_deps.hasPendingAutomaticFailureRecovery(download.id))
            continue;
        const DownloadErrorCode code = failureCodeOf(download);
        const QString message = download.errorMessage.value_or(QString());
        const qint64 id = download.id;
        const auto hint = [this, code] {
            AppSnackBar::error(this, l10n(DownloadErrorCodeX::hintKey(code)), std::nullopt, 6000);
        };
        // Each action runs after this change of the queue, never inside its listener.
        switch (code) {
        case DownloadErrorCode::loginRequired: {
            const bool fresh = DownloadErrorClassifier::isYouTubeSessionExpired(message);
            QTimer::singleShot(0, this, [this, url, id, fresh] { QCoro::connect(handleAutoLogin(url, id, fresh), this, [] {}); });
            break;
        }
        case DownloadErrorCode::accessDenied:
            QTimer::singleShot(0, this, hint);
            break;
        case DownloadErrorCode::jsRuntimeUnavailable: {
            const auto repair = m_deps.repairJsRuntime;
            QTimer::singleShot(0, this, [this, repair, hint] {
                if (repair)
                    QCoro::connect(repair(), this, [](bool) {});
                hint();
            });
            break;
        }
        case DownloadErrorCode::cookieDbLocked:
            QTimer::singleShot(0, this, [this, url, id, hint] {
                if (hasAuthCookieMarkers(url) && !m_authAutoRetriedDownloadIds.contains(id))
                    QCoro::connect(handleAutoLogin(url, id), this, [] {});
                else
                    hint();
            });
            break;
        case DownloadErrorCode::unknown:
            if (hasAuthCookieMarkers(url) && DownloadErrorClassifier::isAmbiguousAuthWall(code, message))
                QTimer::singleShot(0, this, [this, url, id] {
                    if (!m_authAutoRetriedDownloadIds.contains(id))
                        QCoro::connect(handleAutoLogin(url, id), this, [] {});
                });
            break;
        default:
            break;
        }
    }
}

QCoro::Task<> HomeScreen::handleAutoLogin(QString url, qint64 downloadId, bool forceFreshSession)
{
    const QString key = QString::number(downloadId) + QLatin1Char('|') + url;
    if (m_autoLoginInFlight.contains(key)) {
        appLogger().debug(QStringLiteral("[Login] Auto-login already in flight for download %1").arg(downloadId));
        co_return;
    }
    // A download is retried by itself once; after that only the user can help.
    if (m_authAutoRetriedDownloadIds.contains(downloadId)) {
        showLoginHint();
        co_return;
    }
    QPointer<HomeScreen> self(this);
    m_autoLoginInFlight.insert(key);
    struct InFlight {
        QPointer<HomeScreen> screen;
        QSet<QString>* keys;
        QString key;
        ~InFlight()
        {
            if (screen)
                keys->remove(key);
        }
    } inFlight{self, &m_autoLoginInFlight, key};
    if (!forceFreshSession && !m_freshCookieRetryKeys.contains(key)) {
        QCoro::Task<std::optional<QString>> read = readFreshCookiesFileForUrl(url);
        const std::optional<QString> cookies = co_await read;
        if (!self)
            co_return;
        if (cookies) {
            m_freshCookieRetryKeys.insert(key);
            retryFailedDownloadsAfterLogin(url, {downloadId});
            co_return;
        }
    }
    QCoro::Task<> login = showLoginAndRetryDownloads(url, downloadId);
    co_await login;
}

QCoro::Task<> HomeScreen::showLoginAndRetryDownloads(QString url, qint64 downloadId)
{
    const VideoPlatform platform = PlatformDetector::detectPlatform(url);
    const std::optional<QString> loginUrl = PlatformDetector::getLoginUrl(platform);
    const auto dialog = m_deps.showLoginDialog;
    if (!loginUrl || !dialog) {
        showLoginHint();
        co_return;
    }
    const QString platformKey = videoPlatformName(platform).toLower();
    QList<QPair<QString, QSet<qint64>>>& waiting = m_pendingLoginRetries[platformKey];
    auto entry = std::find_if(waiting.begin(), waiting.end(), [&](const auto& pair) { return pair.first == url; });
    if (entry == waiting.end())
        waiting.append({url, {downloadId}});
    else
        entry->second.insert(downloadId);
    // The dialog already open for the platform retries this download too.
    if (m_loginDialogPlatforms.contains(platformKey))
        co_return;
    QPointer<HomeScreen> self(this);
    m_loginDialogPlatforms.insert(platformKey);
    struct DialogMark {
        QPointer<HomeScreen> screen;
        QString platformKey;
        ~DialogMark()
        {
            if (!screen)
                return;
            screen->m_loginDialogPlatforms.remove(platformKey);
            screen->m_pendingLoginRetries.remove(platformKey);
        }
    } mark{self, platformKey};
    QCoro::Task<bool> shown = dialog(platform, *loginUrl);
    const bool loggedIn = co_await shown;
    if (!loggedIn || !self)
        co_return;
    // Downloads that fail during a pass wait for the next one.
    while (self) {
        const auto pending = m_pendingLoginRetries.find(platformKey);
        if (pending == m_pendingLoginRetries.end() || pending->isEmpty())
            break;
        const QList<QPair<QString, QSet<qint64>>> pass = *pending;
        pending->clear();
        for (const auto& [link, ids] : pass) {
            QCoro::Task<std::optional<QString>> read = readFreshCookiesFileForUrl(link);
            co_await read;
            if (!self)
                co_return;
            retryFailedDownloadsAfterLogin(link, ids);
        }
    }
}

QCoro::Task<std::optional<QString>> HomeScreen::readFreshCookiesFileForUrl(QString url)
{
    const auto fresh = m_deps.freshCookiesFileForUrl;
    if (!fresh)
        co_return std::nullopt;
    try {
        QCoro::Task<std::optional<QString>> exported = fresh(url);
        co_return co_await exported;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Cookie export failed, retrying without auth: ") + readableMessage(e));
    }
    co_return std::nullopt;
}

void HomeScreen::retryFailedDownloadsAfterLogin(const QString& url, const QSet<qint64>& downloadIds)
{
    const QString wanted = UrlNormalizer::normalize(url);
    for (const DownloadEntity& download : std::as_const(m_downloads)) {
        if (download.status != DownloadStatus::failed || !downloadIds.contains(download.id))
            continue;
        const QString own = UrlNormalizer::normalize(download.url);
        const QString source = UrlNormalizer::normalize(download.sourceUrl);
        const bool belongs = !wanted.isEmpty() && ((!own.isEmpty() && own == wanted) || (!source.isEmpty() && source == wanted));
        if (!belongs || m_authAutoRetriedDownloadIds.contains(download.id))
            continue;
        const DownloadErrorCode code = failureCodeOf(download);
        if (code != DownloadErrorCode::loginRequired && code != DownloadErrorCode::cookieDbLocked)
            continue;
        m_authAutoRetriedDownloadIds.insert(download.id);
        appLogger().info(QStringLiteral("🔁 [Auth] Auto-retrying failed download %1 (errorCode=%2) after auth flow captured fresh cookies for %3")
                             .arg(download.id)
                             .arg(name(code), url));
        if (m_deps.retryDownload)
            m_deps.retryDownload(download.id);
    }
}

void HomeScreen::showLoginHint()
{
    if (!isVisible())
        return;
    const QString hint = l10n(DownloadErrorCodeX::hintKey(DownloadErrorCode::loginRequired));
    if (m_deps.urlFieldError)
        m_deps.urlFieldError->show(hint);
    else
        AppSnackBar::error(this, hint);
}

void HomeScreen::setDownloads(const DownloadList& downloads)
{
    const DownloadList previous = m_downloads;
    const bool hadState = m_hasQueueState;
    m_hasQueueState = true;
    m_downloads = downloads;
    if (hadState)
        repairFailedDownloadDependencies(previous, downloads);
    backfillFailedDownloadMetadata(downloads);
    if (!m_listFedElsewhere)
        m_list->setDownloads(downloads);
    m_extraction->completeHandoffIfMaterialized(downloads);
}

DownloadsListModel* HomeScreen::downloadListModel() const { return m_list->model(); }

// ---- pure rules

bool HomeScreen::isFailedAnalysisRow(const DownloadEntity& download)
{
    return download.status == DownloadStatus::failed &&
           download.filename.endsWith(QStringLiteral(".url"), Qt::CaseInsensitive);
}

QString HomeScreen::analyticsPlatformKey(const QString& text)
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

HomeInputClass HomeScreen::classifyInput(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return HomeInputClass::empty;
    if (uniqueWebLinks(trimmed).size() >= 2)
        return HomeInputClass::multipleUrls;
    // Only web links reach the engines: a file path or another scheme never does.
    if (isWebLink(trimmed))
        return HomeInputClass::singleUrl;
    return HomeInputClass::searchKeyword;
}

std::optional<Quality> HomeScreen::chooseQuality(const VideoInfo& info, const HomePresetChoice& preset)
{
    if (std::optional<Quality> automatic = automaticQuality(info, preset))
        return automatic;
    if (info.availableQualities.isEmpty())
        return std::nullopt;
    return info.availableQualities.first();
}

std::optional<Quality> HomeScreen::automaticQuality(const VideoInfo& info, const HomePresetChoice& preset)
{
    const QList<Quality>& offered = info.availableQualities;
    if (offered.isEmpty())
        return std::nullopt;
    if (offered.size() == 1)
        return offered.first();
    if (std::optional<Quality> images = allImagesQuality(info))
        return images;
    const bool gallery = info.galleryItems && !info.galleryItems->isEmpty();
    if (!gallery) {
        const std::vector<Quality> candidates(offered.begin(), offered.end());
        const PresetMatchOutcome outcome =
            PresetQualityMatcher::match(candidates, preset.config, PlatformDetector::detectPlatform(info.url));
        if (const auto* matched = std::get_if<PresetMatched>(&outcome))
            return matched->quality;
    }
    return std::nullopt;
}

std::optional<HomePresetChoice> HomeScreen::websiteDownloadPresetOverride(const HomePresetChoice& active,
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

QString HomeScreen::resolveBaseFolder(const std::optional<QString>& basePathOverride, const QString& downloadPath)
{
    if (basePathOverride && !basePathOverride->trimmed().isEmpty())
        return expandHome(basePathOverride->trimmed());
    if (!downloadPath.trimmed().isEmpty())
        return expandHome(downloadPath.trimmed());
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty())
        return downloads;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

StartDownloadRequest HomeScreen::buildStartRequest(const VideoInfo& info, const Quality& quality, const QString& savePath,
                                                   const SettingsState& settings, bool startPaused,
                                                   std::optional<qint64> speedLimitBytes)
{
    StartDownloadRequest request;
    request.videoInfo = info;
    request.quality = quality;
    request.savePath = savePath;
    request.startPaused = startPaused;
    request.proxyUrl = settings.proxyUrl;
    request.geoBypass = settings.geoBypass;
    request.geoBypassCountry = settings.geoBypassCountry;
    request.requireProcessTreeContainment = true;
    request.speedLimitBytes = speedLimitBytes;
    request.videoCodecPreference = settings.videoCodecPreference;
    request.audioCodecPreference = settings.audioCodecPreference;
    request.containerFormatPreference = settings.containerFormatPreference;
    request.fpsPreference = settings.fpsPreference;
    request.subtitlesEnabled = settings.subtitlesEnabled;
    request.subtitlesLanguages = settings.subtitlesLanguages;
    request.subtitlesFormat = settings.subtitlesFormat;
    request.embedSubtitles = settings.embedSubtitles;
    request.includeAutoSubs = settings.includeAutoSubs;
    request.writeThumbnail = settings.writeThumbnail;
    request.embedThumbnail = settings.embedThumbnail;
    request.embedMetadata = settings.embedMetadata;
    request.embedChapters = settings.embedChapters;
    request.sponsorBlockEnabled = settings.sponsorBlockEnabled;
    request.sponsorBlockAction = settings.sponsorBlockAction;
    request.sponsorBlockCategories = settings.sponsorBlockCategories;
    request.forceRemux = settings.forceRemux;
    request.tiktokRemoveWatermark = settings.tiktokRemoveWatermark;
    request.dateAfter = settings.dateAfter;
    request.dateBefore = settings.dateBefore;
    request.minDuration = settings.minDuration;
    request.maxDuration = settings.maxDuration;
    request.socketTimeout = settings.socketTimeout;
    request.maxRetries = settings.maxRetries;
    request.httpChunkSizeMb = settings.httpChunkSizeMb;
    request.filenameTemplate = settings.filenameTemplate;
    request.customPostprocessorArgs = settings.customPostprocessorArgs;
    return request;
}

QString HomeScreen::intentKey(const VideoInfo& info, const Quality& quality, const SettingsState& settings,
                              const QString& savePath)
{
    return QStringList{UrlNormalizer::normalize(info.url), quality.encryptedUrl,
                       QString::number(static_cast<int>(settings.containerFormatPreference)),
                       QString::number(static_cast<int>(settings.audioCodecPreference)), QDir::cleanPath(savePath)}
        .join(QChar(0x1));
}

// ---- helpers

bool HomeScreen::pasteClipboardIntoField()
{
    if (!m_url->text().trimmed().isEmpty())
        return true;
    const std::optional<QString> clipboard = readClipboardForUserAction();
    if (!clipboard)
        return false;
    applyClipboardText(*clipboard);
    return true;
}

void HomeScreen::requestUrlInputAttention()
{
    m_url->setFocus(Qt::OtherFocusReason);
    ++m_urlAttentionRequest;
    pushHeaderInputs();
}

void HomeScreen::setFieldText(const QString& text)
{
    m_url->setText(text);
    m_url->setCursorPosition(static_cast<int>(text.size()));
}

void HomeScreen::refreshBusy() { pushHeaderInputs(); }

GlassmorphismHeader* HomeScreen::mountHeader()
{
    // Each action runs as a task of its own; the screen's pointer checks keep a task that
    // outlives the screen from touching it.
    GlassmorphismHeaderCallbacks callbacks;
    callbacks.onDownload = [this] { QCoro::connect(startDownloadFromHeader(), this, [] {}); };
    callbacks.onPaste = [this] { manualPaste(); };
    callbacks.onUrlChanged = [this] {
        // A message about the link goes once the link is changed.
        if (m_deps.urlFieldError)
            m_deps.urlFieldError->clear();
    };
    callbacks.onAutoPasteAnimationDone = [this] {
        GlassmorphismHeaderInputs inputs = m_header->inputs();
        inputs.isAutoPasting = false;
        m_header->setInputs(inputs);
    };
    callbacks.onBatchDownload = [this] { QCoro::connect(showBatchImport(QString()), this, [] {}); };
    callbacks.onOpenInBrowser = [this] { openFieldLinkInBrowser(); };
    callbacks.onRefreshClipboard = [this] { refreshClipboardLink(); };
    callbacks.onDismissClipboardPreview = [this] {
        if (m_deps.clipboardRadar)
            m_deps.clipboardRadar->dismiss();
    };
    callbacks.onHistoryTap = [this] { QCoro::connect(toggleHistoryDrawer(), this, [] {}); };
    return new GlassmorphismHeader(m_url, BrandConfig::current().brand(), std::move(callbacks), this);
}

void HomeScreen::pushHeaderInputs()
{
    if (!m_header)
        return;
    GlassmorphismHeaderInputs inputs = m_header->inputs();
    inputs.isLoading = isBusy();
    inputs.inputAttentionRequest = m_urlAttentionRequest;
    inputs.clipboardUrl = m_clipboardLink;
    m_header->setInputs(inputs);
}

void HomeScreen::refreshClipboardLink()
{
    // Only a link is held; other copied text is not looked at again.
    const QString clipboard = m_deps.clipboardText ? m_deps.clipboardText().trimmed() : QString();
    std::optional<QString> link;
    if (!clipboard.isEmpty() && !uniqueWebLinks(clipboard).isEmpty())
        link = clipboard;
    if (link == m_clipboardLink)
        return;
    m_clipboardLink = link;
    pushHeaderInputs();
}

void HomeScreen::openFieldLinkInBrowser()
{
    const QString text = Validators::normalizeDownloadableInput(m_url->text());
    // The system browser opens the link itself; with no link there is nothing to open.
    if (isWebLink(text)) {
        QDesktopServices::openUrl(QUrl(text));
        return;
    }
    requestUrlInputAttention();
}

HomePresetChoice HomeScreen::currentPreset() const
{
    return m_deps.activePreset ? m_deps.activePreset() : HomePresetChoice{};
}

SettingsState HomeScreen::currentSettings() const { return m_deps.settings ? m_deps.settings() : SettingsState{}; }

} // namespace tarvo
