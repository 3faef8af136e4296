#pragma once

#include "core/errors/result.h"
#include "core/navigation/home_destination_interface.h"
#include "features/downloads/domain/entities/download_config.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/entities/playlist_session.h"
#include "features/downloads/domain/entities/quality.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/usecases/start_download_request.h"
#include "features/downloads/domain/services/extraction_notifier.h"
#include "features/downloads/domain/usecases/extract_video_info_use_case.h"
#include "features/home/presentation/screens/batch_download_plan.h"
#include "features/home/presentation/providers/clipboard_radar_notifier.h"
#include "features/home/presentation/providers/home_state_holders.h"
#include "features/home/presentation/widgets/mixed_batch_import_dialog.h"
#include "core/utils/video_platform.h"
#include "features/settings/domain/format_preset_extended.h"
#include "features/settings/domain/settings_state.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvo {

class DownloadsList;
class DownloadsListModel;
class PlaylistContextHolder;
class GlassmorphismHeader;
class StartDownloadUseCase;

// The preset a start decides with: the working copy of the active preset, or a caller's own.
struct HomePresetChoice {
    FormatPresetExtended config;
    bool useManualMode = false;
    bool operator==(const HomePresetChoice&) const = default;
};

// The classes of text the home field can hold, as the start road dispatches on them.
enum class HomeInputClass { empty, multipleUrls, singleUrl, searchKeyword };

// The browser cookies an analysis may read: the chosen browser, the fallback browser and the
// chain tried in order (arguments in the form the engines take).
struct ExtractionCookieSources {
    std::optional<QString> browser;
    std::optional<QString> fallback;
    std::optional<QStringList> fallbackChain;
};

// The remembered analyses the home screen reads and adds to; every member may be left empty.
struct HomeExtractionHistory {
    // A reusable earlier analysis of the link, or none.
    std::function<QCoro::Task<std::optional<VideoInfo>>(QString url)> cached;
    // Remembers an analysis; written in the background.
    std::function<void(QString url, VideoInfo info)> remember;
    // Keeps a copied link as a clipboard entry; written in the background.
    std::function<void(QString url)> rememberClipboard;
    // Brings the history up to date (before its drawer opens).
    std::function<QCoro::Task<>()> refresh;
};

// The queue's one tracked batch (its session); every member may be left empty.
struct HomeBatchSessions {
    // Whether some batch or playlist is being tracked now.
    std::function<bool()> anyActive;
    // Opens the session; false when another one is active.
    std::function<bool(QString id, int total, QString groupId, QString title)> start;
    std::function<bool(QString id)> isActive;
    std::function<void(QString id)> completed;
    std::function<void(QString id)> skipped;
    std::function<void(QString id, std::optional<qint64> failureDownloadId)> failed;
    // The links are analysed; the session goes on to starting them.
    std::function<void(QString id)> queueing;
    // The session's figures while it is the queue's session; none otherwise.
    std::function<std::optional<PlaylistSession>(QString id)> current;
    std::function<void(QString id)> end;
};

// A platform's remembered choice as it applies to one analysis: the quality it stands for and the
// options it carries (none: the quality alone).
struct HomeSavedChoice {
    Quality quality;
    std::optional<DownloadConfig> config;
    // The remembered quality was not offered and a near one was taken.
    bool fallback = false;
    QString platformLabel;
};

// The services the home screen starts downloads with. The analysis, the start use case and the
// settings are required; the rest may be left empty.
struct HomeScreenDependencies {
    std::function<QFuture<Result<VideoInfo>>(QString url)> analyse;
    // The one interactive analysis request, shared with the browser; none: the screen keeps one
    // of its own over `analyse`.
    std::shared_ptr<ExtractionNotifier> extraction;
    // Remembered analyses: a link analysed before is decided at once. Empty: every link is analysed.
    HomeExtractionHistory extractionHistory;
    // Where a batch's downloads learn their group; none: a batch's downloads join no group.
    std::shared_ptr<PlaylistContextHolder> playlistContext;
    // The queue's one tracked batch; empty: a batch is not tracked.
    HomeBatchSessions batchSessions;
    // The browser cookies the analysis may use; none: no browser is read.
    std::function<ExtractionCookieSources()> cookieSources;
    // Usage events (the link's platform when one is submitted); none: nothing is sent.
    std::function<void(QString event, QVariantMap properties)> track;
    std::shared_ptr<StartDownloadUseCase> startDownload;
    // Where a failed analysis is recorded as a failed row; none: it is only shown.
    std::shared_ptr<DownloadRepository> repository;
    std::function<SettingsState()> settings;
    // The active preset and manual mode; without it every start uses the built-in preset.
    std::function<HomePresetChoice()> activePreset;
    // The bandwidth limit now (quiet hours considered), in bytes per second; none: unlimited.
    std::function<std::optional<qint64>()> speedLimitBytes;
    // Whether the machine is on Wi-Fi now; asked only in Wi-Fi-only mode.
    std::function<QCoro::Task<bool>()> isWifi;
    // The clipboard's text (the paste action and the download button on an empty field).
    std::function<QString()> clipboardText;
    // The batch import's text kept between openings; none: each opening starts empty.
    std::shared_ptr<BatchUrlDraft> batchDraft;
    // The mixed batch import, the pelkin brand's batch import: opens over the context with the
    // text, the acceptance and the draft-text callback. None: the batch URL import.
    std::function<QCoro::Task<>(QWidget* context, QString initialText, MixedBatchAccept onAccept,
                                std::function<void(QString)> onDraftChanged)>
        showMixedBatchImport;
    // Hands a mixed batch's draft over to durable executions; none: no mixed batch is accepted.
    MixedBatchAccept acceptMixedBatchDraft;
    // Stores how many downloads run at once (the batch import sets it).
    std::function<void(int)> setMaxConcurrentDownloads;
    // The quick download sheet: what the user chose for an analysed link, or none when the sheet
    // was closed. Without it every start decides without asking.
    std::function<QCoro::Task<std::optional<DownloadConfig>>(QWidget* context, VideoInfo info, QString sourceUrl)>
        chooseDownloadConfig;
    // The quality the platform's remembered choice stands for in this result; none: no usable one.
    std::function<std::optional<Quality>(const VideoInfo& info)> savedPlatformChoice;
    // The same with the options the choice carries (a batch plans with it); none: no usable one.
    std::function<std::optional<HomeSavedChoice>(const VideoInfo& info)> savedChoiceForBatch;
    // Whether a remembered choice or the preset may decide this result at all; none: anything but
    // a carousel.
    std::function<bool(const VideoInfo& info)> canApplySavedChoice;
    // The quick download sheet for one item of a batch, with the preset it proposes and the number
    // of items left; none: `chooseDownloadConfig`.
    std::function<QCoro::Task<std::optional<DownloadConfig>>(QWidget* context, VideoInfo info, HomePresetChoice preset,
                                                             int remainingCount)>
        chooseBatchDownloadConfig;
    // Analyses one link of a batch with the options read once for the batch; none: `analyse`.
    std::function<QFuture<Result<VideoInfo>>(QString url, ExtractVideoInfoOptions options)> analyseWith;
    // The per-platform circuit a batch's analyses wait for; none: they never wait.
    std::shared_ptr<CircuitBreakerService> circuitBreaker;
    // Pauses a batch (between pairs of analyses, while a circuit cools down); none: a timer.
    std::function<QCoro::Task<>(std::chrono::milliseconds)> pause;
    // The in-app notice that a batch item took a nearby quality; none: only logged.
    std::function<void(QString title, QString body)> notify;
    // The "quality_fallback_enabled" preference; none: enabled.
    std::function<bool()> qualityFallbackEnabled;
    // A fresh cookies file for the link, exported from the signed-in sessions anew; none: no
    // session can be exported.
    std::function<QCoro::Task<std::optional<QString>>(QString url)> freshCookiesFileForUrl;
    // The platform's login dialog on its login page; true when a login was captured. None: no
    // login can be made here, the user is told to sign in.
    std::function<QCoro::Task<bool>(VideoPlatform platform, QString loginUrl)> showLoginDialog;
    // Retries a failed download through the queue (not awaited).
    std::function<void(qint64 id)> retryDownload;
    // Whether the queue retries this failed download by itself.
    std::function<bool(qint64 id)> hasPendingAutomaticFailureRecovery;
    // Repairs the JavaScript runtime the engine needs; joins a repair already running.
    std::function<QCoro::Task<bool>()> repairJsRuntime;
    // The queue's record of a failed analysis as a failed row (error, picture, title, uploader,
    // link); none: the screen records it over its own list.
    std::function<QCoro::Task<std::optional<DownloadEntity>>(QString, std::optional<QString>, std::optional<QString>,
                                                             std::optional<QString>, QString)>
        recordExtractionFailure;
    // The queue's filling of failed analysis rows of a link (picture, title, uploader, link); none:
    // the screen fills them over its own list.
    std::function<QCoro::Task<>(std::optional<QString>, std::optional<QString>, std::optional<QString>, QString)>
        enrichFailedExtractionMetadata;
    // The message under the link field; none: such messages become notices.
    std::shared_ptr<UrlFieldErrorNotifier> urlFieldError;
    // The clipboard watcher's view: copied texts are checked for auto-paste and a copied link's
    // preview stands in the header. None: the screen reads the clipboard only when it looks.
    std::shared_ptr<ClipboardRadarNotifier> clipboardRadar;
    // A light preview of a link (its page's title and picture), for the analysis row of a link
    // being analysed and failed analysis rows; none: they keep the names they have.
    std::function<QFuture<VideoPreview>(QString url)> linkPreview;
};

// Destination 0 of the main window: the link field with its download, paste and batch actions,
// and the list of downloads below it. A link typed, pasted, dropped or handed over by a website
// becomes an analysed, recorded and running download here.
class HomeScreen : public HomeDestination {
    Q_OBJECT
public:
    explicit HomeScreen(HomeScreenDependencies dependencies, QWidget* parent = nullptr);
    ~HomeScreen() override;

    // ---- the shell's interface
    QCoro::Task<> handleWebsiteDownloadDeepLink(WebsiteDownloadDeepLinkRequest request) override;
    void resetDownloadManagerNavigation() override;
    void focusUrl() override;
    QCoro::Task<> setUrlAndStart(QString url) override;
    QCoro::Task<> showBatchImport(QString initialText) override;
    void focusSearch() override;
    void setHistoryDrawerHost(bool isOpen, std::function<void()> toggle, std::function<void()> close) override;
    QCoro::Task<> downloadClipboardHistoryItem(VideoInfo info, bool forceOptions = false) override;
    QCoro::Task<> downloadClipboardHistoryItems(QList<VideoInfo> items) override;

    // The header's history action: the history is refreshed before the drawer opens.
    QCoro::Task<> toggleHistoryDrawer();
    bool isHistoryDrawerOpen() const { return m_historyDrawerOpen; }
    // The copied links still waiting for a download (the header's badge).
    void setPendingHistoryCount(int count);

    // ---- the start road
    // The header's download action: pastes first when the field is empty, once at a time.
    QCoro::Task<> startDownloadFromHeader();
    // Starts what the field holds; a preset given here decides instead of the active one.
    QCoro::Task<> startDownload(std::optional<HomePresetChoice> presetOverride = std::nullopt);
    QCoro::Task<> pasteUrlAndStart() override;
    // Chooses the quality of an analysed link and starts it; true when a download was created.
    QCoro::Task<bool> handleDownloadDecision(VideoInfo info, HomePresetChoice preset, SettingsState settings,
                                             bool background = false);
    QCoro::Task<DownloadStartResult> startDownloadWithQuality(VideoInfo info, Quality quality, SettingsState settings,
                                                              std::optional<QString> basePathOverride = std::nullopt,
                                                              bool forceStartPaused = false,
                                                              std::optional<DownloadConfig> config = std::nullopt);
    // Records a link whose analysis failed as a failed row named after its host (".url"), or
    // updates the failed row the link already has; none when nothing could be recorded.
    QCoro::Task<std::optional<DownloadEntity>> recordDownloadExtractionFailure(QString url, QString errorMessage);
    // Downloads several links as one batch: analysed two at a time, planned (one choice of the
    // user may serve the links after it) and started one by one, then summed up.
    QCoro::Task<> handleBatchDownload(QStringList urls);
    // How one analysed batch item is to be downloaded. `canContinue` tells whether the caller
    // still wants the work; `remainingCount` counts the items left including this one.
    QCoro::Task<BatchDownloadPlan> planBatchDownloadDecision(VideoInfo info, std::function<bool()> canContinue,
                                                             int remainingCount, bool allowInteractive = true,
                                                             std::optional<HomePresetChoice> presetOverride = std::nullopt);
    QCoro::Task<BatchDownloadDecision> executeBatchDownloadPlan(VideoInfo info, BatchDownloadPlan plan,
                                                                std::function<bool()> canContinue,
                                                                SettingsState settings);
    // Starts every selected quality of `config`, one after another; true when one started.
    QCoro::Task<bool> startDownloadWithConfig(VideoInfo info, DownloadConfig config,
                                              std::function<void(const DownloadStartResult&)> onResult,
                                              SettingsState settings,
                                              std::optional<QString> basePathOverride = std::nullopt,
                                              std::function<bool()> canContinue = {});
    // The folder a batch saves into when its plans name none.
    QString resolveBatchDownloadBasePath() const;

    // ---- recovery of failed downloads
    // Reacts to downloads that have just failed for a reason outside the download itself: a
    // login wall, a locked cookie store, a missing JavaScript runtime.
    void repairFailedDownloadDependencies(const DownloadList& previous, const DownloadList& next);
    // Signs the link's platform in again and retries the failed download, at most once per
    // download: fresh cookies silently first, else the platform's login dialog.
    QCoro::Task<> handleAutoLogin(QString url, qint64 downloadId, bool forceFreshSession = false);

    // The queue's downloads, in the order of the downloads watch.
    void setDownloads(const DownloadList& downloads);
    // The download manager feeds the list (filtered and sorted): the queue's order stays out of it.
    void setDownloadListFedElsewhere(bool external) { m_listFedElsewhere = external; }

    // ---- the clipboard
    // Looks at the clipboard (or the text the clipboard watcher saw) and pastes a new media link
    // into the field, when clipboard detection is on.
    void checkClipboard(std::optional<QString> observedClipboardText = std::nullopt);
    // The header's paste action: any copied text goes into the field.
    void manualPaste();
    // Follows the clipboard radar from the first frame on: its start failure, copied texts and
    // new previews.
    void handleClipboardRadarChange(const std::optional<ClipboardRadarState>& previous, const ClipboardRadarState& next);
    // Failed analysis rows without a usable title or picture ask once for their link's preview.
    void backfillFailedDownloadMetadata(const DownloadList& downloads);
    // Fills the title, uploader and picture of the failed analysis rows of the preview's link.
    QCoro::Task<> enrichFailedDownloadFromPreview(VideoPreview preview);

    // ---- pure rules
    // The link a copied text puts into the field, or none: not a known media site's link, the
    // same text as the field or the last paste, or the user typing something else.
    static std::optional<QString> resolveHomeClipboardMediaUrl(const std::optional<QString>& clipboard,
                                                               const QString& field, bool fieldFocused,
                                                               const std::optional<QString>& lastApplied);
    static HomeInputClass classifyInput(const QString& text);
    // The platform a submitted link is counted under in the usage events ("other" when none).
    static QString analyticsPlatformKey(const QString& text);
    // The quality a start takes without asking, in the order: the only one, every image of a
    // gallery, the preset's match, the first one offered. None when the result offers nothing.
    static std::optional<Quality> chooseQuality(const VideoInfo& info, const HomePresetChoice& preset);
    // The same without the last resort: none when only the user can decide.
    static std::optional<Quality> automaticQuality(const VideoInfo& info, const HomePresetChoice& preset);
    // The preset a website's requested quality asks for; none: the active preset applies.
    static std::optional<HomePresetChoice> websiteDownloadPresetOverride(const HomePresetChoice& active,
                                                                         const WebsiteDownloadQuality& quality);
    // The folder a start saves into: the override, the setting, the system downloads folder, the
    // documents folder (the first that is set).
    static QString resolveBaseFolder(const std::optional<QString>& basePathOverride, const QString& downloadPath);
    static StartDownloadRequest buildStartRequest(const VideoInfo& info, const Quality& quality, const QString& savePath,
                                                  const SettingsState& settings, bool startPaused,
                                                  std::optional<qint64> speedLimitBytes);
    // The identity of a start for the duplicate test: the link, the quality, the container and
    // audio preferences, and the folder.
    static bool isFailedAnalysisRow(const DownloadEntity& download);
    // A stored title that says more than the link's host (or its watch address); none otherwise.
    static std::optional<QString> usableMetadataTitle(const std::optional<QString>& title, const QString& url);
    static QString intentKey(const VideoInfo& info, const Quality& quality, const SettingsState& settings,
                             const QString& savePath);

    // ---- for tests and assistive technology
    QLineEdit* urlField() const { return m_url; }
    DownloadsList* downloadList() const { return m_list; }
    DownloadsListModel* downloadListModel() const;
    GlassmorphismHeader* header() const { return m_header; }
    bool isBusy() const;
    ExtractionNotifier& extraction() const { return *m_extraction; }
    int urlAttentionRequests() const { return m_urlAttentionRequest; }

Q_SIGNALS:
    // A start ended (started or not), for whoever waits for the road.
    void startRoadFinished(bool started);

private:
    // The start options of one submitted link, fixed when it was submitted.
    struct Submission {
        HomePresetChoice preset;
        SettingsState settings;
    };
    static QCoro::Task<MixedBatchAcceptanceResult> acceptMixedBatch(QPointer<HomeScreen> screen,
                                                                    MixedBatchDownloadSubmission submission);
    QCoro::Task<bool> startSingleLink(QString text, std::optional<HomePresetChoice> presetOverride);
    // Runs the analysis of the claimed request and decides its result, or records its failure.
    QCoro::Task<bool> analyseAndDecide(QString text, Submission submission);
    // Decides an analysis result of the request for `requestUrl` and completes the request.
    QCoro::Task<bool> decideResult(VideoInfo info, QString requestUrl, Submission submission);
    QCoro::Task<> recordAnalysisFailure(QString url, QString message);
    QCoro::Task<> showLoginAndRetryDownloads(QString url, qint64 downloadId);
    void retryFailedDownloadsAfterLogin(const QString& url, const QSet<qint64>& downloadIds);
    QCoro::Task<std::optional<QString>> readFreshCookiesFileForUrl(QString url);
    void showLoginHint();
    // Waits while the link's platform circuit is open; false when the wait was abandoned.
    // Counts what became of one batch link; false when the batch stops.
    QCoro::Task<bool> recordBatchDecision(BatchDownloadDecision decision, QString sessionId, QString url);
    QCoro::Task<bool> awaitExtractionBreaker(QString url, std::function<bool()> keepGoing,
                                             std::function<void(QString platform, int seconds)> onWaiting);
    QCoro::Task<> pauseFor(std::chrono::milliseconds duration);
    void onExtractionStateChanged(const ExtractionState& state);
    // The list the request's hand-off is tested against: the queue's and the rows this screen
    // just created, which the queue may not show yet.
    DownloadList handoffDownloads() const;
    // The header's download on an empty field: true when the field now holds text.
    bool pasteClipboardIntoField();
    void applyClipboardText(const QString& text);
    void rememberClipboardVideoUrl(const QString& text);
    std::optional<QString> readClipboardForUserAction() const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void requestUrlInputAttention();
    void setFieldText(const QString& text);
    void refreshBusy();
    GlassmorphismHeader* mountHeader();
    void pushHeaderInputs();
    void refreshClipboardLink();
    void openFieldLinkInBrowser();
    void armClipboardRadar();
    QCoro::Task<> enrichProvisionalMetadata(QString url);
    QCoro::Task<> fetchAndEnrichFailedDownloadMetadata(QString url);
    HomePresetChoice currentPreset() const;
    SettingsState currentSettings() const;

    HomeScreenDependencies m_deps;
    QLineEdit* m_url = nullptr;
    GlassmorphismHeader* m_header = nullptr;
    std::optional<QString> m_clipboardLink;
    // The last text pasted from the clipboard: the same content is not pasted again.
    std::optional<QString> m_lastClipboardText;
    QLabel* m_status = nullptr;
    DownloadsList* m_list = nullptr;
    DownloadList m_downloads;
    bool m_listFedElsewhere = false;
    std::shared_ptr<ExtractionNotifier> m_extraction;
    QList<DownloadEntity> m_createdForHandoff;
    bool m_heroBusy = false;
    // A batch analyses its links itself, one after another.
    bool m_batchRunning = false;
    int m_urlAttentionRequest = 0;
    // Starts between their duplicate test and the use case's answer: a second identical start
    // in that window is refused as well.
    QSet<QString> m_startingKeys;
    bool m_historyDrawerOpen = false;
    std::function<void()> m_toggleHistoryDrawer;
    std::function<void()> m_closeHistoryDrawer;
    bool m_hasQueueState = false;
    // Login recovery: the (download, link) pairs being recovered, those already given a silent
    // fresh-cookie retry, and the downloads already retried once.
    QSet<QString> m_autoLoginInFlight;
    QSet<QString> m_freshCookieRetryKeys;
    QSet<qint64> m_authAutoRetriedDownloadIds;
    // Platforms whose login dialog is open, and the downloads (by link, in arrival order) that
    // wait for that login.
    QSet<QString> m_loginDialogPlatforms;
    QMap<QString, QList<QPair<QString, QSet<qint64>>>> m_pendingLoginRetries;
    // The link whose next decision shows the download options, whatever the preset would decide.
    std::optional<QString> m_moreOptionsTokenUrl;
    // The radar's state as last heard, once the first frame armed the radar.
    std::optional<ClipboardRadarState> m_radarState;
    // Failed analysis rows whose preview was asked for once already.
    QSet<qint64> m_metadataBackfillAttemptedIds;
};

} // namespace tarvo
