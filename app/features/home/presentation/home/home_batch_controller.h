#pragma once

#include "features/downloads/domain/entities/download_config.h"
#include "features/downloads/domain/entities/playlist_session.h"
#include "features/settings/domain/entities/quality.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/downloads/domain/entities/extract_video_info_options.h"
#include "features/home/presentation/header/mixed_batch_import_dialog.h"
#include "features/home/presentation/history/home_state_holders.h"
#include "features/home/domain/entities/batch_download_plan.h"
#include "features/home/presentation/home/home_playlist_batch.h"
#include "features/home/presentation/home/home_road_types.h"
#include "features/settings/domain/entities/settings_state.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tarvo {

class CircuitBreakerService;
class HomeRoadContext;
class PlaylistContextStamps;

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

// What the batch road works with besides the screen's shared services; every member may be left
// empty.
struct HomeBatchServices {
    // Analyses one link of a batch with its site's cookies file, if any, and the options read once
    // for the batch; none: `analyse`.
    std::function<QFuture<Result<VideoInfo>>(QString url, std::optional<QString> cookiesFile, ExtractVideoInfoOptions options)>
        analyseWith;
    // The queue's one tracked batch; empty: a batch is not tracked.
    HomeBatchSessions batchSessions;
    // Where a batch's downloads learn their group; none: a batch's downloads join no group.
    std::shared_ptr<PlaylistContextStamps> playlistContext;
    // Whether a remembered choice or the preset may decide this result at all; none: anything but
    // a carousel.
    std::function<bool(const VideoInfo& info)> canApplySavedChoice;
    // The quick download sheet for one item of a batch, with the preset it proposes and the number
    // of items left; none: `chooseDownloadConfig`.
    std::function<QCoro::Task<std::optional<DownloadConfig>>(QWidget* context, VideoInfo info, HomePresetChoice preset,
                                                             int remainingCount)>
        chooseBatchDownloadConfig;
    // The same with the options the choice carries (a batch plans with it); none: no usable one.
    std::function<std::optional<HomeSavedChoice>(const VideoInfo& info)> savedChoiceForBatch;
    // The per-platform circuit a batch's analyses wait for; none: they never wait.
    std::shared_ptr<CircuitBreakerService> circuitBreaker;
    // Pauses a batch (between pairs of analyses, while a circuit cools down); none: a timer.
    std::function<QCoro::Task<>(std::chrono::milliseconds)> pause;
    // The in-app notice that a batch item took a nearby quality; none: only logged.
    std::function<void(QString title, QString body)> notify;
    // The "quality_fallback_enabled" preference; none: enabled.
    std::function<bool()> qualityFallbackEnabled;
    // The batch import's text kept between openings; none: each opening starts empty.
    std::shared_ptr<BatchUrlDraft> batchDraft;
    // The mixed batch import, the pelkin brand's batch import: opens over the context with the
    // text, the acceptance and the draft-text callback. None: the batch URL import.
    std::function<QCoro::Task<>(QWidget* context, QString initialText, MixedBatchAccept onAccept,
                                std::function<void(QString)> onDraftChanged)>
        showMixedBatchImport;
    // Hands a mixed batch's draft over to durable executions; none: no mixed batch is accepted.
    MixedBatchAccept acceptMixedBatchDraft;
    // Stores how many downloads run at once (the batch import sets it), and follows its changes
    // from anywhere for as long as the owner lives.
    std::function<void(int)> setMaxConcurrentDownloads;
    std::function<void(QObject* owner, std::function<void()> changed)> followMaxConcurrentDownloads;
    // How a playlist batch is filed into the library; empty: it is not (the brands without one).
    HomeBatchOrganization organization;
};

// The batch road of the home screen: the batch import (plain or mixed), and several links
// analysed two at a time, planned (one choice of the user may serve the links after it),
// started one by one as one group, and summed up.
class HomeBatchController : public QObject {
    Q_OBJECT
public:
    HomeBatchController(HomeRoadContext& context, HomeBatchServices services);
    ~HomeBatchController() override;

    // Opens the batch import with the text (none: what was left in its draft).
    QCoro::Task<> showBatchImport(QString initialText);
    // Downloads several links as one batch: analysed two at a time, planned (one choice of the
    // user may serve the links after it) and started one by one, then summed up. Every download
    // is created under `context` (the organisation a playlist batch is filed under).
    QCoro::Task<> handleBatchDownload(QStringList urls, DownloadCallContext context = {});
    // A playlist's links as one batch: in the library brand first filed into a collection and a
    // user playlist, asked for when the request leaves it open; nothing starts when that is cancelled.
    QCoro::Task<> handleBatchDownload(QStringList urls, HomePlaylistBatchRequest playlist);
    // How one analysed batch item is to be downloaded. `canContinue` tells whether the caller
    // still wants the work; `remainingCount` counts the items left including this one.
    QCoro::Task<BatchDownloadPlan> planBatchDownloadDecision(VideoInfo info, std::function<bool()> canContinue,
                                                             int remainingCount, bool allowInteractive = true,
                                                             std::optional<HomePresetChoice> presetOverride = std::nullopt);
    // How an item of a playlist execution is downloaded with the execution's preset, never asking:
    // an all-images gallery takes its images, an audio-only preset its own audio format, any other
    // preset the offer it matches; no match otherwise.
    QCoro::Task<BatchDownloadPlan> planPlaylistPresetDownload(std::function<bool()> canContinue, FormatPresetExtended preset,
                                                              VideoInfo info);
    QCoro::Task<BatchDownloadDecision> executeBatchDownloadPlan(VideoInfo info, BatchDownloadPlan plan,
                                                                std::function<bool()> canContinue,
                                                                SettingsState settings,
                                                                DownloadCallContext context = {});
    // The folder a batch saves into when its plans name none.
    QString resolveBatchDownloadBasePath() const;
    // A batch analyses its links itself, one after another.
    bool isRunning() const { return m_batchRunning; }
    // The batch still holds the queue's session: one whose group was cancelled elsewhere no
    // longer keeps the screen busy while it winds down.
    bool holdsActiveSession() const
    {
        return m_batchRunning && (!m_services.batchSessions.anyActive || m_services.batchSessions.anyActive());
    }

    // Waits while the link's platform circuit is open; false when the wait was abandoned.
    QCoro::Task<bool> awaitExtractionBreaker(QString url, std::function<bool()> keepGoing,
                                             std::function<void(QString platform, int seconds)> onWaiting);

private:
    struct BatchAnalysis;
    struct BatchPlannedItem;
    struct BatchReuse;
    QCoro::Task<std::optional<QList<BatchAnalysis>>> analyseBatchLinks(QStringList links, QString toastKey,
                                                                       ExtractVideoInfoOptions options,
                                                                       std::function<bool()> ours,
                                                                       std::function<bool()> sessionActive);
    QCoro::Task<std::optional<QList<BatchPlannedItem>>>
    planBatchLinks(QList<BatchAnalysis> results, qsizetype total, QString basePath, QString toastKey,
                   std::function<bool()> ours, std::function<bool()> sessionActive, std::function<bool()> canContinue,
                   std::function<void()> stopAfterAnalysis);
    QCoro::Task<bool> executeBatchPlans(QList<BatchPlannedItem> planned, QString sessionId, QString toastKey,
                                        SettingsState settings, DownloadCallContext callContext, std::function<bool()> ours,
                                        std::function<bool()> canContinue, std::function<void()> stopAfterAnalysis);
    static QCoro::Task<MixedBatchAcceptanceResult> acceptMixedBatch(QPointer<HomeBatchController> batches,
                                                                    MixedBatchDownloadSubmission submission);
    // Counts what became of one batch link; false when the batch stops.
    QCoro::Task<bool> recordBatchDecision(BatchDownloadDecision decision, QString sessionId, QString url);
    QCoro::Task<> pauseFor(std::chrono::milliseconds duration);

    HomeRoadContext& m_context;
    HomeBatchServices m_services;
    bool m_batchRunning = false;
};

} // namespace tarvo
