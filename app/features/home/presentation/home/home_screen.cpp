#include "features/home/presentation/home/home_screen.h"

#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/utils/clock_waits.h"
#include "core/utils/url_normalizer.h"
#include "core/utils/validators.h"
#include "core/widgets/app_snack_bar.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "features/home/presentation/download_manager/download_manager_panel.h"
#include "features/home/presentation/header/glassmorphism_header.h"
#include "features/home/presentation/home/home_batch_controller.h"
#include "features/home/presentation/home/home_clipboard_controller.h"
#include "features/home/presentation/home/home_recovery_controller.h"
#include "features/home/presentation/home/home_road_support.h"
#include "features/home/presentation/home/home_start_controller.h"
#include "features/home/presentation/list/download_list_toolbar.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>
#include <utility>
#include <qcoro/qcorofuture.h>

namespace tarvo {


HomeScreen::HomeScreen(HomeScreenDependencies dependencies, QWidget* parent)
    : HomeDestination(parent), m_deps(std::move(dependencies)), m_extraction(m_deps.extraction)
{
    if (!m_extraction) {
        std::function<QFuture<Result<VideoInfo>>(QString)> analyse = m_deps.analyse;
        m_extraction = std::make_shared<ExtractionNotifier>(
            [analyse](QString url, std::optional<QString>, ExtractVideoInfoOptions) { return analyse(std::move(url)); });
    }
    // The roads only keep their services here; they reach the widgets once the screen is up.
    m_context = std::make_unique<HomeRoadContext>(*this, *this, m_deps, m_extraction, m_downloads);
    m_start = std::make_unique<HomeStartController>(*m_context, std::move(m_deps.start));
    m_batches = std::make_unique<HomeBatchController>(*m_context, std::move(m_deps.batch));
    m_recovery = std::make_unique<HomeRecoveryController>(*m_context, std::move(m_deps.recovery));
    m_clipboard = std::make_unique<HomeClipboardController>(*m_context, std::move(m_deps.clipboard));
    m_capture = std::make_unique<HomeCaptureController>(*m_context, std::move(m_deps.capture));
    m_hero = std::make_unique<HomeHeroStartController>(*m_context, std::move(m_deps.hero));
    m_context->setRoads({m_start.get(), m_batches.get(), m_recovery.get(), m_clipboard.get(), m_capture.get(), m_hero.get()});
    setObjectName(QStringLiteral("home-screen"));
    setAccessibleName(l10n(QStringLiteral("navigation.home")));
    // The page scrolls only when the window is too low for the column (see resizeEvent).
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    m_pageScroll = new QScrollArea(this);
    m_pageScroll->setObjectName(QStringLiteral("home-page-scroll"));
    m_pageScroll->setFrameShape(QFrame::NoFrame);
    m_pageScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pageScroll->setWidgetResizable(true);
    // A column narrower than a very wide window stands at the left edge in every language: the
    // surplus is empty room at the right, not a margin that follows the reading direction.
    m_pageScroll->setAlignment(Qt::AlignLeft | Qt::AlignTop | Qt::AlignAbsolute);
    m_pageScroll->viewport()->setAutoFillBackground(false);
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("home-column"));
    m_column->setAutoFillBackground(false);
    m_column->setMaximumWidth(kWidestColumn);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(12);
    m_pageScroll->setWidget(m_column);
    page->addWidget(m_pageScroll);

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
    connect(m_start.get(), &HomeStartController::analysisFailed, this, [this](const QString& url, DownloadErrorCode code) {
        // Only media that is not there (or not in a form that can be had) is worth a look in the
        // browser; and only while the field still holds that link.
        const bool unavailable = code == DownloadErrorCode::videoNotFound || code == DownloadErrorCode::contentUnavailable ||
                                 code == DownloadErrorCode::formatUnavailable;
        if (!unavailable || !UrlNormalizer::same(m_url->text(), url))
            return;
        m_unavailableUrl = url;
        pushHeaderInputs();
    });
    connect(m_url, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_unavailableUrl || UrlNormalizer::same(text, *m_unavailableUrl))
            return;
        m_unavailableUrl.reset();
        pushHeaderInputs();
    });

    if (QClipboard* clipboard = QGuiApplication::clipboard())
        // The clipboard road is the context: the program's clipboard and state outlive the screen.
        connect(clipboard, &QClipboard::dataChanged, m_clipboard.get(), [this] {
            m_clipboard->refreshClipboardLink();
            m_clipboard->checkClipboard();
        });
    connect(qApp, &QGuiApplication::applicationStateChanged, m_clipboard.get(), [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && m_clipboard->checksOnReturn()) {
            m_clipboard->refreshClipboardLink();
            m_clipboard->checkClipboard();
        }
    });
    m_clipboard->refreshClipboardLink();
    if (const std::shared_ptr<UrlFieldErrorNotifier> fieldError = m_deps.urlFieldError) {
        connect(fieldError.get(), &UrlFieldErrorNotifier::stateChanged, this, [this](const std::optional<UrlFieldError>& error) {
            GlassmorphismHeaderInputs inputs = m_header->inputs();
            inputs.urlFieldError = error ? std::optional<QString>(error->message) : std::nullopt;
            m_header->setInputs(inputs);
        });
    }
    // The clipboard is looked at once the screen is up, and whenever the field takes the focus.
    m_url->installEventFilter(this);
    // The radar is armed first, so that what the first check pastes is already heard by it.
    QTimer::singleShot(0, this, [this] {
        m_clipboard->armClipboardRadar();
        m_clipboard->checkClipboard();
        m_recovery->backfillFailedDownloadMetadata(m_downloads);
    });
}

HomeScreen::~HomeScreen()
{
    // The popup's requests first, then the followed items: neither waits on a screen that is gone.
    m_capture->closeAdmissions();
    // A followed item still being admitted gets no download from a screen that is gone; its
    // callers must not wait for a road nobody will finish.
    const QHash<QString, FollowingAdmission> open = std::exchange(m_followingAdmissions, {});
    for (const FollowingAdmission& admission : open) {
        if (!admission.promise || admission.answer.isFinished())
            continue;
        admission.promise->addResult(std::nullopt);
        admission.promise->finish();
    }
}

QBoxLayout* HomeScreen::columnLayout() const { return qobject_cast<QBoxLayout*>(m_column->layout()); }

void HomeScreen::resizeEvent(QResizeEvent* event)
{
    HomeDestination::resizeEvent(event);
    // A low window keeps the column at its compact height and lets the page scroll, instead of
    // crushing the download list; a tall one lets the column fill it.
    if (height() < kCompactHeight)
        m_column->setFixedHeight(kCompactHeight);
    else {
        m_column->setMinimumHeight(0);
        m_column->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

bool HomeScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_url && event->type() == QEvent::FocusIn)
        m_clipboard->checkClipboard();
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
    const std::optional<HomePresetChoice> override = HomeStartController::websiteDownloadPresetOverride(currentPreset(), request.quality);
    QCoro::Task<> road = m_start->startDownload(override);
    co_await road;
}

void HomeScreen::resetDownloadManagerNavigation()
{
    m_list->clearNavigation();
    if (m_deps.history.resetNavigation)
        m_deps.history.resetNavigation(this);
}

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
    QCoro::Task<> road = m_start->startDownload();
    co_await road;
}

QCoro::Task<> HomeScreen::showBatchImport(QString initialText)
{
    QCoro::Task<> import = m_batches->showBatchImport(std::move(initialText));
    co_await import;
}

QCoro::Task<> HomeScreen::downloadClipboardHistoryItem(VideoInfo info, bool forceOptions)
{
    QCoro::Task<> download = m_start->downloadClipboardHistoryItem(std::move(info), forceOptions);
    co_await download;
}

QCoro::Task<> HomeScreen::downloadClipboardHistoryItems(QList<VideoInfo> items)
{
    QCoro::Task<> download = m_start->downloadClipboardHistoryItems(std::move(items));
    co_await download;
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

// ---- the header's actions

QCoro::Task<> HomeScreen::startDownloadFromHeader()
{
    QCoro::Task<> road = m_hero->startFromHeader();
    co_await std::move(road);
}

QCoro::Task<> HomeScreen::startDownload(std::optional<HomePresetChoice> presetOverride)
{
    QCoro::Task<> road = m_start->startDownload(std::move(presetOverride));
    co_await road;
}

QCoro::Task<> HomeScreen::pasteUrlAndStart()
{
    if (!m_clipboard->pasteQuietly())
        co_return;
    QCoro::Task<> road = m_start->startDownload();
    co_await road;
}

QCoro::Task<bool> HomeScreen::handleCaptureDownloadRequest(CaptureDownloadRequest request, ProxyRouteSnapshot route)
{
    QCoro::Task<bool> handling = m_capture->handleCaptureDownloadRequest(std::move(request), std::move(route));
    co_return co_await handling;
}

void HomeScreen::handleCaptureOpenInApp(const QString& url) { m_capture->handleCaptureOpenInApp(url); }

QCoro::Task<std::optional<qint64>> HomeScreen::admitFollowingDownload(QString url)
{
    QCoro::Task<std::optional<qint64>> admitting = admitFollowing(std::move(url), std::nullopt, kManualFollowingAdmissionLimit);
    co_return co_await admitting;
}

QCoro::Task<std::optional<qint64>> HomeScreen::admitFollowingDownloadAutomatically(FollowingAdmissionRequest request)
{
    // Checked once more here: a stored preset that would ask, or a folder that is no absolute
    // path, admits nothing.
    HomePresetChoice choice;
    try {
        choice.config = FormatPresetExtended::fromJson(request.preset);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    const QString folder = request.destinationPath.trimmed();
    if (choice.config.fallbackBehavior == FormatPresetFallback::block || folder.isEmpty() || !QDir::isAbsolutePath(folder))
        co_return std::nullopt;
    choice.config.saveLocation = folder;
    choice.useManualMode = false;
    QCoro::Task<std::optional<qint64>> admitting = admitFollowing(request.sourceUrl, choice, kFollowingAdmissionLimit);
    co_return co_await admitting;
}

QCoro::Task<std::optional<qint64>> HomeScreen::existingFollowedDownload(QString url, int attempts)
{
    const auto& lookup = m_start->services().downloadBySourceReference;
    if (!lookup)
        co_return std::nullopt;
    QPointer<HomeScreen> self(this);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(100));
            if (!self)
                co_return std::nullopt;
        }
        QCoro::Task<std::optional<qint64>> finding = lookup(url);
        const std::optional<qint64> found = co_await finding;
        if (!self)
            co_return std::nullopt;
        if (found)
            co_return found;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<qint64>> HomeScreen::admitFollowing(QString url, std::optional<HomePresetChoice> preset,
                                                             std::chrono::seconds limit)
{
    QPointer<HomeScreen> self(this);
    const QString link = url.trimmed();
    QCoro::Task<std::optional<qint64>> looking = existingFollowedDownload(link, 1);
    if (const std::optional<qint64> existing = co_await looking)
        co_return existing;
    if (!self)
        co_return std::nullopt;
    const QString key = UrlNormalizer::normalize(link);
    if (const auto running = m_followingAdmissions.constFind(key); running != m_followingAdmissions.constEnd()) {
        QFuture<std::optional<qint64>> shared = running->answer;
        const std::optional<qint64> answer = co_await shared;
        co_return answer;
    }
    auto promise = std::make_shared<FollowingAnswer>();
    promise->start();
    const quint64 generation = ++m_followingGeneration;
    m_followingAdmissions.insert(key, FollowingAdmission{generation, promise->future(), promise});
    // Every caller, the first as well, waits for the admission's answer, which a closing screen
    // gives at once.
    QFuture<std::optional<qint64>> answer = promise->future();
    QCoro::connect(runFollowingAdmission(link, std::move(preset), limit, key, generation, promise), this, [] {});
    const std::optional<qint64> admitted = co_await answer;
    co_return admitted;
}

QCoro::Task<> HomeScreen::runFollowingAdmission(QString link, std::optional<HomePresetChoice> preset, std::chrono::seconds limit,
                                                QString key, quint64 generation, std::shared_ptr<FollowingAnswer> promise)
{
    QPointer<HomeScreen> self(this);
    const auto settle = [this, self, promise, key, generation](std::optional<qint64> answer) {
        if (self && m_followingAdmissions.value(key).generation == generation) {
            m_followingAdmissions.remove(key);
            Q_EMIT startRoadStateChanged();
        }
        if (promise->future().isFinished())
            return;
        promise->addResult(answer);
        promise->finish();
    };

    // The link shows in the field while its road runs. An automatic admission then gives the user
    // back what the field held, unless they typed something else meanwhile.
    const bool preserveField = preset.has_value();
    struct FieldValue {
        QString text;
        int cursor = 0;
        int selectionStart = -1;
        int selectionLength = 0;
    };
    const FieldValue remembered{m_url->text(), m_url->cursorPosition(), m_url->selectionStart(),
                                static_cast<int>(m_url->selectedText().size())};
    setFieldText(link);
    const auto restoreField = [this, self, preserveField, remembered, link] {
        if (!preserveField || !self)
            return;
        const QString now = m_url->text();
        if (!now.trimmed().isEmpty() && !UrlNormalizer::same(now, link))
            return;
        m_url->setText(remembered.text);
        if (remembered.selectionStart >= 0 && remembered.selectionLength > 0)
            m_url->setSelection(remembered.selectionStart, remembered.selectionLength);
        else
            m_url->setCursorPosition(remembered.cursor);
    };

    std::optional<qint64> answer;
    auto context = std::make_shared<QObject>();
    try {
        QCoro::Task<std::optional<qint64>> bounded = runWithin<std::optional<qint64>>(
            m_start->admitLink(link, std::move(preset)), *systemClock(), context.get(), limit,
            QStringLiteral("Following admission timed out"));
        answer = co_await bounded;
    } catch (const TimeoutException&) {
        restoreField();
        settle(std::nullopt);
        co_return;
    } catch (...) {
        restoreField();
        // The callers see the road's own failure.
        if (self && m_followingAdmissions.value(key).generation == generation) {
            m_followingAdmissions.remove(key);
            Q_EMIT startRoadStateChanged();
        }
        if (!promise->future().isFinished()) {
            promise->setException(std::current_exception());
            promise->finish();
        }
        co_return;
    }
    restoreField();
    // A download the road made some other way (a sheet, a post's outputs) is found by its link.
    if (!answer && self) {
        QCoro::Task<std::optional<qint64>> finding = existingFollowedDownload(link, 10);
        answer = co_await finding;
    }
    settle(answer);
}

void HomeScreen::onExtractionStateChanged(const ExtractionState& state)
{
    // Another owner's request (the browser's) is neither shown nor decided here.
    const bool ours = !state.owner || *state.owner == ExtractionOwner::home;
    m_list->setExtractionState(ours ? std::optional<ExtractionState>(state) : std::nullopt);
    refreshBusy();
}

bool HomeScreen::isBusy() const
{
    return (m_hero && m_hero->isBusy()) || (m_batches && m_batches->holdsActiveSession()) || m_extraction->state().isBusy();
}

void HomeScreen::setDownloads(const DownloadList& downloads)
{
    const DownloadList previous = m_downloads;
    const bool hadState = m_hasQueueState;
    m_hasQueueState = true;
    m_downloads = downloads;
    if (hadState) {
        m_recovery->repairFailedDownloadDependencies(previous, downloads);
        m_capture->downloadsChanged(previous, downloads);
    }
    m_recovery->backfillFailedDownloadMetadata(downloads);
    if (!m_listFedElsewhere)
        m_list->setDownloads(downloads);
    m_extraction->completeHandoffIfMaterialized(downloads);
    // The queue's batch session ends with a change of the queue (a group cancelled in the list).
    if (m_header && m_header->inputs().isLoading != isBusy())
        refreshBusy();
}

DownloadsListModel* HomeScreen::downloadListModel() const { return m_list->model(); }

// ---- for the roads

void HomeScreen::requestUrlInputAttention()
{
    m_url->setFocus(Qt::OtherFocusReason);
    ++m_urlAttentionRequest;
    pushHeaderInputs();
}

HomeDestination::CarryOver HomeScreen::carryOver() const
{
    CarryOver kept{m_url->text(), m_url->cursorPosition(), m_url->hasFocus(), {}};
    if (const auto* manager = findChild<DownloadManagerPanel*>())
        kept.places.insert(QStringLiteral("downloadManager"), manager->place());
    return kept;
}

void HomeScreen::takeOver(const CarryOver& kept)
{
    m_url->setText(kept.link);
    m_url->setCursorPosition(kept.cursor);
    if (kept.linkFocused)
        m_url->setFocus(Qt::OtherFocusReason);
    // The downloads stay where the user stood: an open playlist or post, the filter panel.
    if (auto* manager = findChild<DownloadManagerPanel*>())
        manager->restorePlace(kept.places.value(QStringLiteral("downloadManager")).toMap());
}

void HomeScreen::setFieldText(const QString& text)
{
    m_url->setText(text);
    m_url->setCursorPosition(static_cast<int>(text.size()));
}

void HomeScreen::refreshBusy()
{
    pushHeaderInputs();
    Q_EMIT startRoadStateChanged();
}

void HomeScreen::showStatus(const QString& text)
{
    m_status->setText(text);
    m_status->show();
}

void HomeScreen::hideStatus() { m_status->hide(); }

void HomeScreen::closeHistoryDrawer()
{
    if (m_closeHistoryDrawer)
        m_closeHistoryDrawer();
}

GlassmorphismHeader* HomeScreen::mountHeader()
{
    // Each action runs as a task of its own; the screen's pointer checks keep a task that
    // outlives the screen from touching it.
    GlassmorphismHeaderCallbacks callbacks;
    callbacks.onDownload = [this] { QCoro::connect(startDownloadFromHeader(), this, [] {}); };
    callbacks.onPaste = [this] { m_clipboard->manualPaste(); };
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
    callbacks.onBatchDownload = [this] { QCoro::connect(m_batches->showBatchImport(QString()), this, [] {}); };
    callbacks.onOpenInBrowser = [this] { openFieldLinkInBrowser(); };
    callbacks.onRefreshClipboard = [this] { m_clipboard->refreshClipboardLink(); };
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
    inputs.browserFallbackUrl = m_unavailableUrl;
    inputs.clipboardUrl = m_clipboard ? m_clipboard->clipboardLink() : std::nullopt;
    m_header->setInputs(inputs);
}

void HomeScreen::openFieldLinkInBrowser()
{
    const QString text = m_url->text().trimmed();
    // The field's link opens there; any other text (words, nothing) opens the browser at its
    // start page.
    if (m_deps.openInBrowser)
        m_deps.openInBrowser(Validators::isDownloadableUrl(text) ? text : QString());
}

HomePresetChoice HomeScreen::currentPreset() const { return m_context->currentPreset(); }

SettingsState HomeScreen::currentSettings() const { return m_context->currentSettings(); }

} // namespace tarvo
