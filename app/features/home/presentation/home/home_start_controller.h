#pragma once

#include "features/downloads/domain/entities/download_config.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/settings/domain/entities/quality.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/downloads/domain/repositories/download_starts.h"
#include "features/downloads/domain/entities/start_download_request.h"
#include "features/home/domain/entities/batch_download_plan.h"
#include "features/home/presentation/home/home_road_types.h"
#include "core/errors/result.h"
#include "core/network/proxy_configuration.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "features/floating_capture/presentation/providers/home_destination_interface.h"
#include "features/downloads/domain/entities/download_call_context.h"
#include "features/settings/domain/entities/settings_state.h"
#include "features/source_analysis/domain/entities/tiktok_download_options.h"

#include "features/vault/domain/repositories/vault_gate.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tarvo {

class HomeRoadContext;
class AnalysedDownloadStarts;

// The classes of text the home field can hold, as the start road dispatches on them.
enum class HomeInputClass { empty, multipleUrls, singleUrl, searchKeyword };

// The folder a start saves into and the call context its record is created under.
using HomeStartDestination = DownloadStartDestination;

// A platform's remembered choice as one result offers it: the quality it resolved to and the
// choice's own options (file type, formats); no options: the quality alone.
struct SavedPlatformStart {
    Quality quality;
    std::optional<DownloadConfig> config;
    // The exact quality is not offered: the nearest one stands in for it.
    bool fellBack = false;
    // False: the platform has a saved choice, but nothing this result offers matches it.
    bool resolved = true;
};

// What the start road starts downloads with besides the screen's shared services. The program's
// one start, or else the start use case it is made over, is required; the rest may be left empty.
struct HomeStartServices {
    // Words typed where a link was expected: opens the search of them, over the context, which
    // hands a chosen video's page back. None: words are refused as no link.
    std::function<void(QWidget* context, QString words, std::function<void(QString url)> chosen)> searchWords;
    // Usage events (the link's platform when one is submitted); none: nothing is sent.
    std::function<void(QString event, QVariantMap properties)> track;
    std::shared_ptr<AnalysedDownloadStarts> startDownload;
    // The program's one start of an analysed link; none: one is made over the services here.
    std::shared_ptr<DownloadStarts> starts;
    // The bandwidth limit now (quiet hours considered), in bytes per second; none: unlimited.
    std::function<std::optional<qint64>()> speedLimitBytes;
    // Whether the machine is on Wi-Fi now; asked only in Wi-Fi-only mode.
    std::function<QCoro::Task<bool>()> isWifi;
    // The quick download sheet: what the user chose for an analysed link, or none when the sheet
    // was closed. Without it every start decides without asking.
    std::function<QCoro::Task<std::optional<DownloadConfig>>(QWidget* context, VideoInfo info, QString sourceUrl)>
        chooseDownloadConfig;
    // The platform's remembered choice resolved against this result; none: no usable one.
    std::function<std::optional<SavedPlatformStart>(const VideoInfo& info)> savedPlatformChoice;
    // Stores what the quick download sheet returned as the platform's saved choice. None: the
    // saved choice cannot be edited from its notice.
    std::function<QCoro::Task<void>(VideoPlatform platform, DownloadConfig config)> saveSavedChoice;
    // How the notices and the log name the preset a start is decided by (the active preset's
    // name, with a summary of the working copy once it was changed). None: the preset's name.
    std::function<QString(const FormatPresetExtended& preset)> presetDescription;
    // The queue's record of a failed analysis as a failed row (error, picture, title, uploader,
    // link); none: the screen records it over its own list.
    std::function<QCoro::Task<std::optional<DownloadEntity>>(QString, std::optional<QString>, std::optional<QString>,
                                                             std::optional<QString>, QString)>
        recordExtractionFailure;
    // Opens the vault's setup or unlock dialog over the context as needed; true when the vault is
    // open afterwards. None: this build has no vault, and the vault destination counts as none.
    std::function<QCoro::Task<bool>(QWidget* context)> ensureVaultUnlocked;
    // A reservation and its inbox folder for one download into the vault, and the giving back of
    // one no download took. None: downloads into the vault are refused.
    std::function<QCoro::Task<std::optional<VaultInboxReservation>>()> reserveVaultInbox;
    std::function<QCoro::Task<void>(QString reservationId)> releaseVaultInbox;

    // Where a start saves and what it files its record under, from the settings' folder and the
    // folder asked for, if any (the library brand). A failure is shown and nothing starts; none
    // (or no service): the folder the start takes by itself.
    std::function<QCoro::Task<Result<std::optional<HomeStartDestination>>>(
        QString downloadPath, std::optional<QString> requestedFolder, DownloadCallContext context)>
        destination;
    // A link of a source with many items (a channel, an author, a page of several media) taken to
    // its own dialog; true when it took the link. None: every link is analysed as one media.
    std::function<QCoro::Task<bool>(QWidget* context, QString link)> browseSource;
    // The download profile of an analysed TikTok post: the saved default, or with `ask` what the
    // post dialog returns (none: it was closed). None: TikTok posts are decided as any link.
    std::function<QCoro::Task<std::optional<TikTokDownloadOptions>>(QWidget* context, QString url, bool ask)> tiktokProfile;
    // Starts a TikTok post's outputs (`start`, given the context they are created under) inside the
    // post's own library collection when its profile asks for one. None: they start as they are.
    std::function<QCoro::Task<bool>(VideoInfo info, TikTokDownloadOptions profile, int outputs, DownloadCallContext context,
                                    std::function<QCoro::Task<bool>(DownloadCallContext)> start)>
        organizeTikTokPost;

    // The newest download of a link (its address or its source's) that neither failed nor was
    // cancelled. None: such downloads are never looked for.
    std::function<QCoro::Task<std::optional<qint64>>(QString link)> downloadBySourceReference;

    // The library brand: makes sure the Library Root is confirmed before a start files into it,
    // asking over the context; false (cancelled, or the context went away) starts nothing. None:
    // nothing is filed into a library.
    std::function<QCoro::Task<bool>(QWidget* context)> ensureLibraryRootConfirmed;
    // The library brand: whether a start nobody watches (a followed channel's) may file into the
    // library as it is set up: a confirmed root and no post-download action that moves the files
    // away. None: no such check.
    std::function<QCoro::Task<bool>()> libraryTakesAutomaticStarts;

    // The queue's hold on automatic starts, taken while a TikTok post's outputs are created one
    // after another so that none starts before the last exists, and its start-now of one created
    // download. None: each output starts as it is created.
    std::function<void()> beginDispatchHold;
    std::function<void()> endDispatchHold;
    std::function<QCoro::Task<>(qint64 id)> startNow;
};

// What a popup's link became: the downloads created, in order, and the starts that failed (not
// those withdrawn), with the text of the last failure that had one.
struct HomeCaptureStarts {
    QList<DownloadEntity> created;
    int failedStarts = 0;
    std::optional<QString> failureText;
};

// The start road of the home screen: a link from the field, a website or the clipboard history
// is analysed (or taken from an earlier analysis), decided by the preset, a remembered choice or
// the user, and started as a download; a second copy of a running output is refused.
class HomeStartController : public QObject {
    Q_OBJECT
public:
    HomeStartController(HomeRoadContext& context, HomeStartServices services);
    ~HomeStartController() override;

    const HomeStartServices& services() const { return m_services; }

    // Starts what the field holds; a preset given here decides instead of the active one. With
    // `deferPlaylistPrimaryAnalysis` a playlist's sheet leaves the analysis of the video its link
    // points at to the download, and that video, chosen alone, is first offered to the header's
    // one-click start.
    QCoro::Task<> startDownload(std::optional<HomePresetChoice> presetOverride = std::nullopt,
                                bool deferPlaylistPrimaryAnalysis = false);
    // A remembered analysis from the clipboard history: decided as it is when it offers something
    // to choose, else the link takes the start road.
    QCoro::Task<> downloadClipboardHistoryItem(VideoInfo info, bool forceOptions = false);
    QCoro::Task<> downloadClipboardHistoryItems(QList<VideoInfo> items);
    // A followed item: the link's own road with the given preset (none: the current one), never
    // asking for a choice when a preset is given; the id of the download it created, or none.
    QCoro::Task<std::optional<qint64>> admitLink(QString url, std::optional<HomePresetChoice> preset);
    // A link the floating capture popup handed over: the link's own road with the given preset
    // (none: the current one) through the operation's proxy route; with `forceOptions` the
    // download options are shown whatever the preset decides. The downloads it created, empty
    // when none was.
    QCoro::Task<HomeCaptureStarts> startCaptureLink(QString url, std::optional<HomePresetChoice> preset, bool forceOptions,
                                                    ProxyRouteSnapshot route);
    // Chooses the quality of an analysed link and starts it; true when a download was created.
    // A link the floating capture popup asked to download directly starts at once, even with
    // automatic starts switched off.
    QCoro::Task<bool> handleDownloadDecision(VideoInfo info, HomePresetChoice preset, SettingsState settings,
                                             bool background = false);
    // A call context given here carries the post identity (or group) of the record it creates.
    QCoro::Task<DownloadStartResult> startDownloadWithQuality(VideoInfo info, Quality quality, SettingsState settings,
                                                              std::optional<QString> basePathOverride = std::nullopt,
                                                              bool forceStartPaused = false,
                                                              std::optional<DownloadConfig> config = std::nullopt,
                                                              DownloadCallContext context = {},
                                                              std::function<bool()> canContinue = {});
    // Starts every selected quality of `config`, one after another; true when one started. The
    // outputs of a TikTok post are created under the queue's hold; with `forceStartNow` (a popup's
    // direct download) they are then started at once, in the order they were created.
    QCoro::Task<bool> startDownloadWithConfig(VideoInfo info, DownloadConfig config,
                                              std::function<void(const DownloadStartResult&)> onResult,
                                              SettingsState settings,
                                              std::optional<QString> basePathOverride = std::nullopt,
                                              std::function<bool()> canContinue = {},
                                              DownloadCallContext context = {}, bool forceStartNow = false);
    // A TikTok post's outputs by its profile, as one post: nothing starts when the post offers
    // none of them. The context given is the one its outputs start under (the classified link).
    QCoro::Task<bool> startTikTokPost(VideoInfo info, TikTokDownloadOptions profile, HomePresetChoice preset,
                                      SettingsState settings, bool background, DownloadCallContext context,
                                      bool forceStartNow = false);
    // The chosen outputs of one TikTok post, started as one post (in the post's own library
    // folder when its profile asks for one).
    QCoro::Task<bool> startTikTokPostOutputs(VideoInfo info, DownloadConfig config, TikTokDownloadOptions profile,
                                             SettingsState settings, std::optional<QString> basePathOverride,
                                             DownloadCallContext context,
                                             std::function<void(const DownloadStartResult&)> onResult = {},
                                             std::function<bool()> canContinue = {}, bool forceStartNow = false);
    // Lets the user choose the platform's saved choice anew in the quick download sheet and
    // stores it; nothing is stored when the sheet is closed without a quality.
    QCoro::Task<> editSavedPreference(VideoInfo info, VideoPlatform platform);
    // Records a link whose analysis failed as a failed row named after its host (".url"), or
    // updates the failed row the link already has; none when nothing could be recorded.
    QCoro::Task<std::optional<DownloadEntity>> recordDownloadExtractionFailure(QString url, QString errorMessage);

    // ---- pure rules
    static HomeInputClass classifyInput(const QString& text);
    // The platform a submitted link is counted under in the usage events ("other" when none).
    static QString analyticsPlatformKey(const QString& text);
    // The quality a start takes without asking, in the order: the only one, every image of a
    // gallery, the preset's match, the first one offered. None when the result offers nothing.
    // The platform is the link's as the start classified it.
    static std::optional<Quality> chooseQuality(const VideoInfo& info, const HomePresetChoice& preset,
                                                VideoPlatform platform);
    // The same without the last resort: none when only the user can decide. presetBlocked, when
    // given, tells whether the preset refused every quality offered (its fallback blocks).
    static std::optional<Quality> automaticQuality(const VideoInfo& info, const HomePresetChoice& preset,
                                                   VideoPlatform platform, bool* presetBlocked = nullptr);
    // The preset a website's requested quality asks for; none: the active preset applies.
    // The settings a start runs with: a direct download the popup asked for starts at once even
    // with automatic starts off; anything else keeps the settings as they are.
    static SettingsState downloadStartSettingsForOrigin(SettingsState settings, bool direct);
    // A preset's format in a few words: "MP4 1080p", "MP3 320kbps", "auto best".
    static QString presetConfigSummary(const FormatPresetExtended& preset);
    // The active preset as the notices name it: its name (else its id), followed by the summary
    // of the working copy in parentheses when the working copy was changed.
    static QString activePresetDownloadDescription(const QString& initialName, const QString& presetId, bool modified,
                                                   const FormatPresetExtended& current);
    static std::optional<HomePresetChoice> websiteDownloadPresetOverride(const HomePresetChoice& active,
                                                                         const WebsiteDownloadQuality& quality);
    // The folder a start saves into: the override, the setting, the system downloads folder, the
    // documents folder (the first that is set).
    static QString resolveBaseFolder(const std::optional<QString>& basePathOverride, const QString& downloadPath);
    static bool isFailedAnalysisRow(const DownloadEntity& download);
    // What a start that failed tells the user: the database's failure as the database being
    // unavailable, any other as its own message, no message as the generic one.
    static QString startFailureText(const Exception* failure);
    // A stored title that says more than the link's host (or its watch address); none otherwise.
    static std::optional<QString> usableMetadataTitle(const std::optional<QString>& title, const QString& url);

Q_SIGNALS:
    // The analysis of a submitted link failed with this code (after it was shown and recorded).
    void analysisFailed(const QString& url, tarvo::DownloadErrorCode code);

private:
    // The start options of one submitted link, fixed when it was submitted.
    struct Submission {
        HomePresetChoice preset;
        SettingsState settings;
        // Decided by the preset alone: no sheet is offered.
        bool background = false;
    };
    // The road of one input (the field's, a popup's or a followed item's link): classified first,
    // so that several links, words, a playlist or a source take their own ways; true when the
    // input became a download.
    QCoro::Task<bool> startInput(QString input, std::optional<HomePresetChoice> presetOverride,
                                 bool deferPlaylistPrimaryAnalysis = false, bool background = false,
                                 std::optional<ProxyRouteSnapshot> route = std::nullopt);
    QCoro::Task<bool> startSingleLink(QString text, std::optional<HomePresetChoice> presetOverride,
                                      bool background = false, std::optional<ProxyRouteSnapshot> route = std::nullopt);
    // Runs the analysis of the claimed request and decides its result, or records its failure.
    QCoro::Task<bool> analyseAndDecide(QString text, Submission submission);
    // Decides an analysis result of the request for `requestUrl` and completes the request.
    QCoro::Task<bool> decideResult(VideoInfo info, QString requestUrl, Submission submission);
    QCoro::Task<> recordAnalysisFailure(QString url, QString message);
    // The list the request's hand-off is tested against: the queue's and the rows this road just
    // created, which the queue may not show yet.
    DownloadList handoffDownloads() const;
    QCoro::Task<> enrichProvisionalMetadata(QString url);

    HomeRoadContext& m_context;
    HomeStartServices m_services;
    QList<DownloadEntity> m_createdForHandoff;
    // The starts of the decision that failed, and the last failure's text.
    int m_failedStarts = 0;
    std::optional<QString> m_failedStartText;
    std::shared_ptr<DownloadStarts> m_starts;
    // The link whose next decision shows the download options, whatever the preset would decide.
    std::optional<QString> m_moreOptionsTokenUrl;
    // The link the popup asked to download directly: its decision starts what it creates at once.
    std::optional<QString> m_directDownloadTokenUrl;
    // The last decision told what it chose in a notice of its own (with its "Edit").
    bool m_decisionNoticeShown = false;
};

} // namespace tarvo
