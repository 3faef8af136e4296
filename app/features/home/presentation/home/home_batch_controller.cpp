// The home screen's batch road.
#include "features/home/presentation/home/home_batch_controller.h"
#include "features/vault/domain/entities/vault_download_destination.h"
#include "features/source_analysis/domain/entities/tiktok_profile_qualities.h"

#include "features/downloads/domain/entities/preset_download_config.h"
#include "features/home/presentation/home/home_road_context.h"
#include "features/home/presentation/home/home_start_controller.h"
#include "features/home/presentation/history/clipboard_radar_notifier.h"
#include "features/home/presentation/history/home_state_holders.h"
#include "features/home/presentation/home/home_road_support.h"
#include "features/home/presentation/header/batch_url_import_dialog.h"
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
#include "features/downloads/domain/repositories/failed_analysis_rows.h"
#include "features/downloads/domain/entities/download_intent_key.h"
#include "features/downloads/domain/repositories/playlist_context_stamps.h"
#include "features/downloads/domain/entities/playlist_group_ids.h"
#include "features/downloads/domain/rules/playlist_download_service.h"
#include "features/downloads/domain/rules/quality_fallback_service.h"
#include "features/settings/domain/entities/settings_enums.h"
#include "features/home/presentation/list/download_list_toolbar.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "features/home/presentation/header/glassmorphism_header.h"
#include "features/settings/domain/entities/preset_quality_matcher.h"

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

// One link of a batch after its analysis.
struct HomeBatchController::BatchAnalysis {
    QString url;
    // Present only when the analysis succeeded. planBatchLinks goes by this field and reads
    // failure when it is empty.
    std::optional<VideoInfo> info;
    QString failure;
    // The route this link's analysis took; its download goes the same way.
    ProxyRouteSnapshot route;
};

// One link of a batch after planning: a plan, or the message of its failed analysis.
struct HomeBatchController::BatchPlannedItem {
    QString url;
    std::optional<VideoInfo> info;
    // Either info and plan are set together or failureMessage is. executeBatchPlans tests
    // failureMessage and then dereferences the other two without a further check, so any new way
    // of filling this struct must keep to that.
    std::optional<BatchDownloadPlan> plan;
    std::optional<QString> failureMessage;
    ProxyRouteSnapshot route;
};

// The user's choice that the batch's later links take over.
struct HomeBatchController::BatchReuse {
    Quality quality;
    std::optional<DownloadConfig> config;
    std::optional<QString> basePath;
};

namespace {

TrNamedArgs progressArgs(qsizetype done, qsizetype total)
{
    return {{QStringLiteral("done"), QString::number(done)}, {QStringLiteral("total"), QString::number(total)}};
}


QString presetDescription(const HomePresetChoice& preset)
{
    const QString name = preset.config.name.trimmed();
    return name.isEmpty() ? preset.config.id : name;
}

} // namespace

HomeBatchController::HomeBatchController(HomeRoadContext& context, HomeBatchServices services)
    : m_context(context), m_services(std::move(services))
{
}

HomeBatchController::~HomeBatchController() = default;

// Works on a guarded pointer instead of this, because the dialog may call it after the controller
// is gone; the answer is then an empty result.
QCoro::Task<MixedBatchAcceptanceResult> HomeBatchController::acceptMixedBatch(QPointer<HomeBatchController> screen,
                                                                       MixedBatchDownloadSubmission submission)
{
    if (!screen || !screen->m_services.acceptMixedBatchDraft)
        co_return MixedBatchAcceptanceResult{};
    QCoro::Task<MixedBatchAcceptanceResult> accept = screen->m_services.acceptMixedBatchDraft(std::move(submission));
    const MixedBatchAcceptanceResult result = co_await accept;
    // The batch became executions: the field is free for the next link.
    if (result.accepted && screen)
        screen->m_context.view().urlField()->clear();
    // Returned whether or not the screen is still there: the acceptance has happened either way,
    // and only clearing the field needs the live screen.
    co_return result;
}

// There are two roads. With showMixedBatchImport set, the links are handed over through
// acceptMixedBatch and this ends with that dialog. Otherwise the plain dialog returns a list,
// handleBatchDownload works through it, and this completes only when the batch does.
QCoro::Task<> HomeBatchController::showBatchImport(QString initialText)
{
    QPointer<HomeBatchController> self(this);
    // A given text replaces the draft; without one the dialog opens with what was left in it.
    std::shared_ptr<BatchUrlDraft> draft = m_services.batchDraft;
    QString text = initialText;
    if (draft) {
        if (initialText.trimmed().isEmpty())
            text = draft->value();
        else
            draft->set(initialText);
    }
    // Holds the draft itself rather than this, so edits are still stored if the controller goes
    // while the dialog is open.
    const auto storeDraft = [draft](const QString& edited) {
        if (draft)
            draft->set(edited);
    };
    if (m_services.showMixedBatchImport) {
        // The acceptance is the screen's while it is there; a refusal keeps the dialog's draft.
        MixedBatchAccept accept = [self](MixedBatchDownloadSubmission submission) {
            return acceptMixedBatch(self, std::move(submission));
        };
        QCoro::Task<> mixed = m_services.showMixedBatchImport(m_context.surface(), text, std::move(accept), storeDraft);
        co_await mixed;
        co_return;
    }
    BatchConcurrencySetting concurrency;
    concurrency.read = [this] { return m_context.currentSettings().maxConcurrentDownloads; };
    concurrency.write = m_services.setMaxConcurrentDownloads;
    concurrency.follow = m_services.followMaxConcurrentDownloads;
    QCoro::Task<std::optional<QStringList>> dialog = showBatchUrlImportDialog(m_context.surface(), text, storeDraft, concurrency);
    const std::optional<QStringList> chosen = co_await dialog;
    // No list and an empty list both start nothing. self is tested first, because the dialog may
    // outlast the controller and the lines below use its members.
    if (!self || !chosen || chosen->isEmpty())
        co_return;
    const QStringList urls = *chosen;
    appLogger().info(QStringLiteral("[Batch] Starting imported batch for %1 URLs").arg(urls.size()));
    // The links now belong to the batch; the field is left alone when it was changed meanwhile.
    if (!initialText.trimmed().isEmpty() && m_context.view().urlField()->text().trimmed() == initialText.trimmed())
        m_context.view().urlField()->clear();
    QCoro::Task<> batch = handleBatchDownload(urls);
    co_await batch;
}

// A pause from the services stands in for the real timer. It is copied into a local before the
// wait, so the function stays alive while its task runs even if the controller does not.
QCoro::Task<> HomeBatchController::pauseFor(std::chrono::milliseconds duration)
{
    if (const auto pause = m_services.pause) {
        QCoro::Task<> paused = pause(duration);
        co_await paused;
        co_return;
    }
    QCoro::Task<> sleep = QCoro::sleepFor(duration);
    co_await sleep;
}

// Gives true once the platform's circuit lets an analysis begin, and false when keepGoing ended
// the wait or the controller went away. keepGoing is asked only after a pause, so a circuit that
// is already closed gives true without it, while an empty keepGoing gives false after the first
// second.
QCoro::Task<bool> HomeBatchController::awaitExtractionBreaker(QString url, std::function<bool()> keepGoing,
                                                     std::function<void(QString platform, int seconds)> onWaiting)
{
    std::shared_ptr<CircuitBreakerService> breaker = m_services.circuitBreaker;
    if (!breaker)
        co_return true;
    QPointer<HomeBatchController> self(this);
    const VideoPlatform platform = PlatformDetector::detectPlatform(url);
    const QString key = videoPlatformName(platform);
    // The announced wait counts down once a second while the circuit stays open.
    while (true) {
        // Read afresh on each round, so the announced figure follows the breaker: 3 seconds left
        // are shown as 4 and a second later as 3. If the circuit turns half-open with no probe
        // running, the next round lets the link pass.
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

// No override is passed, so the folder follows the download path of the settings as they are at
// the moment of the call.
QString HomeBatchController::resolveBatchDownloadBasePath() const
{
    return QDir::cleanPath(HomeStartController::resolveBaseFolder(std::nullopt, m_context.currentSettings().downloadPath));
}

// Decides what to download for one analysed link, and the order of the cases matters. A TikTok
// post follows its profile, a single offer or an all-images quality goes without a question, then
// the preset is matched, and only after that is the user asked. An empty canContinue means that
// nothing stops the planning.
QCoro::Task<BatchDownloadPlan> HomeBatchController::planBatchDownloadDecision(VideoInfo info, std::function<bool()> canContinue,
                                                                     int remainingCount, bool allowInteractive,
                                                                     std::optional<HomePresetChoice> presetOverride)
{
    QPointer<HomeBatchController> self(this);
    const auto goesOn = [&canContinue] { return !canContinue || canContinue(); };
    if (!goesOn())
        co_return BatchDownloadPlan::ended(BatchDownloadPlanOutcome::cancelled);
    // Without an override the preset active at this moment counts, so a change of preset during a
    // batch affects the links still to be planned.
    const HomePresetChoice preset = presetOverride.value_or(m_context.currentPreset());
    const bool manual = preset.useManualMode;
    const auto automatic = [&](const Quality& quality) {
        // In manual mode the preset must not shape the download: neither its config nor its save
        // location goes into the plan, just the quality.
        return BatchDownloadPlan::forQuality(manual ? std::nullopt : std::optional<DownloadConfig>(buildConfigFromPreset(preset.config, quality)),
                                             quality, manual ? std::nullopt : preset.config.saveLocation);
    };
    // A TikTok post follows the saved output profile; manual mode asks for it in the post dialog.
    const auto& tiktokProfile = m_context.start().services().tiktokProfile;
    if (tiktokProfile && PlatformDetector::detectPlatform(info.url) == VideoPlatform::tiktok) {
        QCoro::Task<std::optional<TikTokDownloadOptions>> choosing = tiktokProfile(m_context.surface(), info.url, manual);
        const std::optional<TikTokDownloadOptions> profile = co_await choosing;
        // Declining the profile cancels the plan, and planBatchLinks takes that as the end of the
        // whole batch, not as a skipped link.
        if (!self || !profile || !goesOn())
            co_return BatchDownloadPlan::ended(BatchDownloadPlanOutcome::cancelled);
        const QList<Quality> outputs = selectTikTokProfileQualities(info, *profile);
        if (outputs.isEmpty())
            co_return BatchDownloadPlan::ended(BatchDownloadPlanOutcome::noMatch);
        // The config is built for the first output and then widened to all of them, so one plan
        // covers the post. The profile's folder wins; the preset's serves when the profile names
        // none.
        DownloadConfig config = buildConfigFromPreset(preset.config, outputs.first());
        config.selectedQualities = outputs;
        config.savePathOverride = profile->saveLocation ? profile->saveLocation : preset.config.saveLocation;
        co_return BatchDownloadPlan::forConfig(config, *profile);
    }
    const QList<Quality>& offered = info.availableQualities;
    // One offer leaves nothing to choose, so this also holds in manual mode and when
    // allowInteractive is false. An empty list is not caught here and goes on to the cases below.
    if (offered.size() == 1) {
        appLogger().info(QStringLiteral("Single item detected -> auto-downloading"));
        co_return automatic(offered.first());
    }
    if (const std::optional<Quality> images = home_road::allImagesQuality(info)) {
        appLogger().info(QStringLiteral("Batch pure image gallery detected -> auto-downloading all images"));
        co_return automatic(*images);
    }
    // Without the service the rule is simple: a carousel does not follow the preset on its own,
    // anything else may.
    const bool choiceApplies = m_services.canApplySavedChoice ? m_services.canApplySavedChoice(info) : !info.isCarousel();
    if (!manual && choiceApplies && !offered.isEmpty()) {
        const std::vector<Quality> candidates(offered.begin(), offered.end());
        const PresetMatchOutcome outcome =
            PresetQualityMatcher::match(candidates, preset.config, PlatformDetector::detectPlatform(info.url));
        if (const auto* matched = std::get_if<PresetMatched>(&outcome)) {
            // Named as the single link's start names it: a changed working copy with its summary.
            const auto& describe = m_context.start().services().presetDescription;
            appLogger().info(QStringLiteral("Batch auto-downloading via active preset \"%1\" → %2")
                                 .arg(describe ? describe(preset.config) : presetDescription(preset),
                                      matched->quality.qualityText));
            co_return BatchDownloadPlan::forQuality(buildConfigFromPreset(preset.config, matched->quality),
                                                    matched->quality, preset.config.saveLocation);
        }
    }
    // From here on somebody has to answer. A caller that may not ask gets noMatch, which
    // executeBatchDownloadPlan turns into a failed link, so the batch itself can go on.
    if (!allowInteractive)
        co_return BatchDownloadPlan::ended(BatchDownloadPlanOutcome::noMatch);
    std::optional<DownloadConfig> chosen;
    // The batch sheet comes first, as it is told how many links remain; the single link's sheet is
    // the substitute and gets the link's address instead.
    if (const auto ask = m_services.chooseBatchDownloadConfig) {
        QCoro::Task<std::optional<DownloadConfig>> sheet = ask(m_context.surface(), info, preset, remainingCount);
        chosen = co_await sheet;
    } else if (const auto askOne = m_context.start().services().chooseDownloadConfig) {
        QCoro::Task<std::optional<DownloadConfig>> sheet = askOne(m_context.surface(), info, info.url);
        chosen = co_await sheet;
    } else {
        // Nobody to ask (a screen built without the download options): the first offer serves.
        if (offered.isEmpty())
            co_return BatchDownloadPlan::ended(BatchDownloadPlanOutcome::noMatch);
        co_return BatchDownloadPlan::forQuality(std::nullopt, offered.first(), std::nullopt);
    }
    if (!self || !goesOn())
        co_return BatchDownloadPlan::ended(BatchDownloadPlanOutcome::cancelled);
    // A sheet closed without a choice, or with no quality selected, skips just this link. The
    // cancelled plan above, by contrast, stops the batch.
    if (chosen && !chosen->selectedQualities.isEmpty())
        co_return BatchDownloadPlan::forConfig(*chosen);
    co_return BatchDownloadPlan::ended(BatchDownloadPlanOutcome::skipped);
}

// Plans from the given preset without asking anybody: what the preset cannot settle comes back as
// noMatch for the caller to handle. An empty canContinue counts as stopped here, unlike in
// planBatchDownloadDecision, so a caller has to pass one.
QCoro::Task<BatchDownloadPlan> HomeBatchController::planPlaylistPresetDownload(std::function<bool()> canContinue,
                                                                               FormatPresetExtended preset, VideoInfo info)
{
    if (!canContinue || !canContinue())
        co_return BatchDownloadPlan::ended(BatchDownloadPlanOutcome::cancelled);
    // Taken before the preset is considered, so it also applies to a carousel and under an
    // audio-only preset.
    std::optional<Quality> quality = home_road::allImagesQuality(info);
    if (!quality) {
        const bool choiceApplies = m_services.canApplySavedChoice ? m_services.canApplySavedChoice(info) : !info.isCarousel();
        if (!choiceApplies)
            co_return BatchDownloadPlan::ended(BatchDownloadPlanOutcome::noMatch);
        if (!preset.audioOnly) {
            const std::vector<Quality> candidates(info.availableQualities.begin(), info.availableQualities.end());
            const PresetMatchOutcome outcome = PresetQualityMatcher::match(candidates, preset, PlatformDetector::detectPlatform(info.url));
            const auto* matched = std::get_if<PresetMatched>(&outcome);
            if (!matched) {
                appLogger().info(QStringLiteral("[Playlist] Preset \"%1\" could not auto-match %2; falling back to picker")
                                     .arg(preset.name, info.title));
                co_return BatchDownloadPlan::ended(BatchDownloadPlanOutcome::noMatch);
            }
            quality = matched->quality;
        } else {
            // An audio-only preset names its own format: the offers are not looked at.
            QString format = preset.containerFormat.trimmed().toLower();
            if (format.isEmpty() || format == QLatin1String("auto"))
                format = QStringLiteral("mp3");
            // Container " M4A " at 128 kbps gives the text "M4A · 128kbps", an encryptedUrl ending
            // in "m4a" and a tbr of 128. Container "auto" without a bitrate gives the text "MP3",
            // an ending of "mp3" and leaves tbr alone.
            Quality audio;
            audio.qualityText = format.toUpper();
            if (preset.audioBitrate)
                audio.qualityText += QStringLiteral(" · %1kbps").arg(*preset.audioBitrate);
            audio.encryptedUrl = QStringLiteral("ytdlp:audio:") + format;
            audio.mediaType = MediaType::audio;
            audio.isAudioOnly = true;
            audio.isVideoOnly = false;
            if (preset.audioBitrate)
                audio.tbr = double(*preset.audioBitrate);
            quality = audio;
        }
    }
    co_return BatchDownloadPlan::forQuality(buildConfigFromPreset(preset, *quality), *quality, preset.saveLocation);
}

// Starts a plan and reports what came of it. A plan that starts nothing is translated directly:
// noMatch becomes a failure with a message, so it is counted for its link, while skipped and
// cancelled keep their meaning. The settings come from the caller, because executeBatchPlans puts
// the link's own proxy into them.
QCoro::Task<BatchDownloadDecision> HomeBatchController::executeBatchDownloadPlan(VideoInfo info, BatchDownloadPlan plan,
                                                                        std::function<bool()> canContinue,
                                                                        SettingsState settings,
                                                                        DownloadCallContext context)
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
    // A ready plan without a quality is treated as cancelled, which a batch takes as a stop.
    if (!goesOn() || !plan.quality)
        co_return BatchDownloadDecision::withOutcome(BatchDownloadOutcome::cancelled);
    QPointer<HomeBatchController> self(this);
    const std::optional<QString> basePath = plan.effectiveBasePath();
    // Nor does the vault's marker left in the item's options send it there.
    std::optional<DownloadConfig> options = plan.config;
    if (options && VaultDownloadDestination::isMarker(options->savePathOverride))
        options->savePathOverride = basePath;
    // The road for a single quality. A plan that asks for its whole config but has none comes this
    // way too, and fromStartResult reads the outcome.
    if (!plan.startsWholeConfig || !options) {
        QCoro::Task<DownloadStartResult> start =
            m_context.start().startDownloadWithQuality(info, *plan.quality, settings, basePath, false, options, context,
                                                       canContinue);
        const DownloadStartResult result = co_await start;
        co_return BatchDownloadDecision::fromStartResult(result, basePath, options, plan.quality);
    }
    // collect owns a share of the list, so a report that arrives late still finds it. Reports that
    // did not start or carry no id add nothing.
    auto ids = std::make_shared<QList<qint64>>();
    const auto collect = [ids](const DownloadStartResult& result) {
        if (result.started && result.downloadId)
            ids->append(*result.downloadId);
    };
    QCoro::Task<bool> whole =
        plan.tiktokOptions ? m_context.start().startTikTokPostOutputs(info, *options, *plan.tiktokOptions, settings, basePath,
                                                                      context, collect, canContinue)
                           : m_context.start().startDownloadWithConfig(info, *options, collect, settings, basePath,
                                                                       canContinue, context);
    const bool ok = co_await whole;
    // Downloads already made stay counted, also when the caller stopped meanwhile.
    if ((self && goesOn()) || !ids->isEmpty()) {
        BatchDownloadDecision decision;
        // Partial success counts as started. If two of three outputs start and the call still
        // returns false, the outcome is started with both ids, and the message says that something
        // failed. It is a failure only when the call returns false and no id was collected.
        decision.outcome = ok || !ids->isEmpty() ? BatchDownloadOutcome::started : BatchDownloadOutcome::failed;
        if (!ok)
            decision.message = l10n(QStringLiteral("downloadStatus.failed"));
        if (!ids->isEmpty())
            decision.downloadId = ids->first();
        decision.startedDownloadIds = *ids;
        decision.quality = plan.quality;
        decision.config = options;
        decision.basePathOverride = basePath;
        co_return decision;
    }
    co_return BatchDownloadDecision::withOutcome(BatchDownloadOutcome::cancelled);
}

QCoro::Task<> HomeBatchController::handleBatchDownload(QStringList urls, HomePlaylistBatchRequest playlist)
{
    QPointer<HomeBatchController> self(this);
    // runPlaylistBatch gets the batch itself as this callback. If the controller has gone by the
    // time it is called, it returns a coroutine that ends at once, so the caller has a task to
    // await in either case.
    auto run = [self](QStringList links, DownloadCallContext context) -> QCoro::Task<> {
        return self ? self->handleBatchDownload(std::move(links), std::move(context))
                    : []() -> QCoro::Task<> { co_return; }();
    };
    QCoro::Task<> batch = runPlaylistBatch(m_services.organization, QPointer<QWidget>(m_context.surface()), m_context.downloads(),
                                           std::move(urls), std::move(playlist), std::move(run));
    co_await batch;
}

// Takes a batch from start to summary: refuse if something is running, open a session, stamp the
// links, analyse all, plan all, then start them one by one. Planning is finished before the first
// start, so questions about format are over by the time downloads begin. Early stops return from
// here without a summary.
QCoro::Task<> HomeBatchController::handleBatchDownload(QStringList urls, DownloadCallContext callContext)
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
    // A copy, so the session functions can still be called after a wait when the controller and
    // its services are gone.
    const HomeBatchSessions sessions = m_services.batchSessions;
    const bool queueBusy = sessions.anyActive && sessions.anyActive();
    // The controller's own flag is not enough: a running extraction or any active session refuses
    // the batch as well. Nothing has been created at this point, so leaving needs no cleanup.
    if (m_batchRunning || m_context.extraction()->state().isBusy() || queueBusy) {
        AppSnackBar::warning(m_context.surface(), l10n(QStringLiteral("home.batchInProgress")));
        co_return;
    }
    // One id ties the batch together: the session is opened under it, and the group of the stamps
    // and the key of the progress toast are made from it.
    const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString groupId = batchDownloadGroupId(sessionId);
    const QString title = l10n(QStringLiteral("homeBatchDownload.title"));
    const qsizetype total = links.size();
    // The session can still refuse after anyActive said no. Flag and stamps are set only after it
    // agreed, so a refusal leaves nothing to take back.
    if (sessions.start && !sessions.start(sessionId, static_cast<int>(total), groupId, title)) {
        AppSnackBar::warning(m_context.surface(), l10n(QStringLiteral("home.batchInProgress")));
        co_return;
    }
    QPointer<HomeBatchController> self(this);
    // No line below resets m_batchRunning. That is left to the guard, which lives as long as the
    // coroutine and so covers the early returns as well.
    home_road::FlagGuard running(this, &m_batchRunning, [this] { m_context.view().refreshBusy(); });
    // Every download made for a link joins the batch's group at the link's place; the stamps of
    // links that never became a download are taken back however the batch ends.
    std::shared_ptr<PlaylistContextStamps> context = m_services.playlistContext;
    if (context)
        context->stampBatch(links, groupId, {}, title);
    // As a local object its destructor runs on an early co_return and on an exception alike. It
    // owns a share of the stamps and copies of the links, so it needs nothing from the controller.
    struct Unstamp {
        std::shared_ptr<PlaylistContextStamps> context;
        QStringList links;
        QString groupId;
        ~Unstamp()
        {
            if (context)
                context->clearForUrls(links, groupId);
        }
    } unstamp{context, links, groupId};
    const QString toastKey = QStringLiteral("batch_download_") + sessionId;
    // Without an isActive function the session counts as active. The lambda holds copies only and
    // can be asked after the controller is gone; ours adds the check that the controller is still
    // there.
    const auto sessionActive = [sessions, sessionId] { return !sessions.isActive || sessions.isActive(sessionId); };
    // Cancelling the batch's group elsewhere ends the session, and with it the batch.
    const auto ours = [self, sessionActive] { return self && sessionActive(); };
    const std::function<bool()> canContinue = ours;
    // A stop after the analyses also ends the session the batch still holds.
    const auto stopAfterAnalysis = [this, self, sessions, sessionId, sessionActive] {
        if (sessions.end && sessionActive())
            sessions.end(sessionId);
        if (self)
            AppSnackBar::dismiss(m_context.surface());
    };

    // The settings and the cookie sources are read once for the whole batch.
    const SettingsState settings = m_context.currentSettings();
    ExtractVideoInfoOptions options;
    home_road::fillAnalysisSources(options, settings, m_context.services().cookieSources);
    appLogger().info(QStringLiteral("🎬 [Batch] Starting parallel extraction for %1 videos").arg(total));
    AppSnackBar::progress(m_context.surface(), toastKey, l10n(QStringLiteral("home.preparingBatch"), {{QStringLiteral("count"), QString::number(total)}}), 0);

    // The three stages share one progress bar: analysis fills it up to 0.45, planning goes from
    // 0.5 to 0.7 and starting from 0.7 to 1.
    QCoro::Task<std::optional<QList<BatchAnalysis>>> analysing = analyseBatchLinks(links, toastKey, options, ours, sessionActive);
    const std::optional<QList<BatchAnalysis>> results = co_await analysing;
    if (!results)
        co_return;
    appLogger().info(QStringLiteral("✅ [Batch] Extraction complete: %1 results").arg(results->size()));
    // Taken once, so a change of the download path during planning does not spread the batch over
    // two folders.
    const QString basePath = resolveBatchDownloadBasePath();
    if (sessions.queueing)
        sessions.queueing(sessionId);
    AppSnackBar::progress(m_context.surface(), toastKey, l10n(QStringLiteral("home.startingBatchProgress"), progressArgs(0, results->size())), 0.5);

    QCoro::Task<std::optional<QList<BatchPlannedItem>>> planning =
        planBatchLinks(*results, total, basePath, toastKey, ours, sessionActive, canContinue, stopAfterAnalysis);
    const std::optional<QList<BatchPlannedItem>> planned = co_await planning;
    if (!planned)
        co_return;
    QCoro::Task<bool> executing =
        executeBatchPlans(*planned, sessionId, toastKey, settings, callContext, ours, canContinue, stopAfterAnalysis);
    const bool executed = co_await executing;
    if (!executed)
        co_return;

    if (context)
        context->clearForUrls(links, groupId);
    // The stamps were cleared just above; letting go of the share keeps the destructor of unstamp
    // from doing it a second time.
    unstamp.context.reset();
    // Read while the session is still open. Without a current function the counts shown are 0 and
    // the total is the number of links left after removing duplicates.
    const std::optional<PlaylistSession> figures = sessions.current ? sessions.current(sessionId) : std::nullopt;
    if (sessions.end)
        sessions.end(sessionId);
    const int completed = figures ? figures->completed : 0;
    const int skipped = figures ? figures->skipped : 0;
    const int failed = figures ? figures->failed : 0;
    const int summaryTotal = figures ? figures->total : static_cast<int>(total);
    // "started" and "completed" carry the same figure, because recordBatchDecision reports a link
    // as completed once its download has started.
    AppSnackBar::completeProgress(m_context.surface(), toastKey,
                                  l10n(QStringLiteral("playlist.batchSummary"),
                                       {{QStringLiteral("total"), QString::number(summaryTotal)},
                                        {QStringLiteral("started"), QString::number(completed)},
                                        {QStringLiteral("completed"), QString::number(completed)},
                                        {QStringLiteral("skipped"), QString::number(skipped)},
                                        {QStringLiteral("failed"), QString::number(failed)}}),
                                  failed == 0);
    appLogger().info(QStringLiteral("[Batch] Completed: %1 started, %2 skipped, %3 failed").arg(completed).arg(skipped).arg(failed));
}

// The links' analyses, two at a time, in the links' order; none when the batch stopped meanwhile.
QCoro::Task<std::optional<QList<HomeBatchController::BatchAnalysis>>>
HomeBatchController::analyseBatchLinks(QStringList links, QString toastKey, ExtractVideoInfoOptions options,
                                       std::function<bool()> ours, std::function<bool()> sessionActive)
{
    QPointer<HomeBatchController> self(this);
    const qsizetype total = links.size();
    const auto analyseWith = m_services.analyseWith;
    const auto analyse = m_context.services().analyse;
    QList<BatchAnalysis> results;
    for (qsizetype first = 0; first < total; first += 2) {
        // Both links of a pair must pass the breaker's gate before either analysis begins, and one
        // refusal ends the batch. ours is asked first, so a stopped batch does not sit through a
        // cooldown.
        bool go = ours();
        const QStringList pair = links.mid(first, 2);
        // With 4 of 10 links analysed the bar stands at 4 / 10 * 0.45 = 0.18 while a cooldown is
        // announced.
        const double fraction = double(results.size()) / double(total) * 0.45;
        for (qsizetype i = 0; go && i < pair.size(); ++i) {
            QCoro::Task<bool> gate = awaitExtractionBreaker(pair.at(i), sessionActive, [this, self, toastKey, fraction](QString platform, int seconds) {
                if (self)
                    AppSnackBar::progress(m_context.surface(), toastKey,
                                          l10n(QStringLiteral("home.batchCooldownWait"),
                                               {{QStringLiteral("platform"), platform}, {QStringLiteral("seconds"), QString::number(seconds)}}),
                                          fraction);
            });
            go = co_await gate;
        }
        if (!go) {
            if (self)
                AppSnackBar::dismiss(m_context.surface());
            co_return std::nullopt;
        }
        appLogger().info(QStringLiteral("🎬 [Batch] Extracting batch %1: %2 videos").arg(first / 2 + 1).arg(pair.size()));
        // Both analyses run at once; their results keep the links' order.
        QList<QFuture<Result<VideoInfo>>> running;
        QStringList thrown;
        QList<ProxyRouteSnapshot> routes;
        // Each link's sign-in file is held until both analyses of the pair have ended.
        QList<std::shared_ptr<const CookieFileLease>> cookieFiles;
        // The files are fetched one after another before either analysis runs. A failure costs the
        // link only its cookies: an empty lease takes its place, so index i means the same link in
        // pair, cookieFiles, routes, thrown and running.
        for (const QString& url : pair) {
            std::shared_ptr<const CookieFileLease> cookies;
            if (const auto& fileForUrl = m_context.services().cookiesFileForUrl) {
                try {
                    QCoro::Task<std::shared_ptr<const CookieFileLease>> reading = fileForUrl(url);
                    cookies = co_await reading;
                } catch (const std::exception&) {
                    appLogger().debug(QStringLiteral("🍪 [Batch] No cookies for URL: ") + url);
                }
                if (!self)
                    co_return std::nullopt;
            }
            cookieFiles.append(cookies);
        }
        for (qsizetype i = 0; i < pair.size(); ++i) {
            const QString& url = pair.at(i);
            // Each link takes the next proxy of the shared rotation when its analysis begins.
            ExtractVideoInfoOptions one = options;
            if (const auto& proxyRoute = m_context.services().proxyRoute)
                one.proxyUrl = proxyRoute().proxyUrl;
            // Remembered for executeBatchPlans, which puts the same proxy into the settings of the
            // download. Without a rotation this is the proxy of the shared options.
            routes.append(ProxyRouteSnapshot{one.proxyUrl});
            const std::optional<QString> cookiesFile = cookieFiles.at(i) && !cookieFiles.at(i)->path().isEmpty()
                                                           ? std::optional<QString>(cookieFiles.at(i)->path())
                                                           : std::nullopt;
            try {
                // Only analyseWith receives the cookie file and the link's own options; the plain
                // analyse gets the address alone.
                running.append(analyseWith ? analyseWith(url, cookiesFile, one) : analyse(url));
                thrown.append(QString());
            } catch (const std::exception& e) {
                // A call that threw gets an empty future to keep the indexes in step. Its message
                // in thrown makes the next loop pass over that future instead of awaiting it.
                running.append(QFuture<Result<VideoInfo>>());
                thrown.append(readableMessage(e));
            }
        }
        // The futures are awaited in the links' order, whichever ends first, so results line up
        // with links. One link's failure becomes its failure text and leaves the other link
        // untouched.
        for (qsizetype i = 0; i < pair.size(); ++i) {
            BatchAnalysis analysed{pair.at(i), std::nullopt, QString(), routes.at(i)};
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
            // Only an exception from starting or awaiting the analysis gets here with a text. An
            // error carried inside the Result has already filled analysed.failure and keeps its
            // message without the prefix.
            if (!failure.isEmpty()) {
                appLogger().error(QStringLiteral("❌ [Batch] Exception during extraction: ") + analysed.url);
                analysed.failure = QStringLiteral("Extraction failed: ") + failure;
            }
            results.append(analysed);
        }
        // A stop is noticed here only after both analyses have ended; they are not interrupted.
        if (!ours()) {
            if (self)
                AppSnackBar::dismiss(m_context.surface());
            co_return std::nullopt;
        }
        AppSnackBar::progress(m_context.surface(), toastKey, l10n(QStringLiteral("home.startingBatchProgress"), progressArgs(results.size(), total)),
                              double(results.size()) / double(total) * 0.45);
        // The pause lies between pairs, not after the last one: with 5 links the pairs begin at 0,
        // 2 and 4, and 4 + 2 is no longer below 5.
        if (first + 2 < total) {
            QCoro::Task<> pause = pauseFor(std::chrono::milliseconds(500));
            co_await pause;
            if (!ours()) {
                if (self)
                    AppSnackBar::dismiss(m_context.surface());
                co_return std::nullopt;
            }
        }
    }
    co_return results;
}

// A plan for each analysed link, one link at a time: a choice the user makes may serve the links
// after it. None when the batch stopped meanwhile.
QCoro::Task<std::optional<QList<HomeBatchController::BatchPlannedItem>>>
HomeBatchController::planBatchLinks(QList<BatchAnalysis> results, qsizetype total, QString basePath, QString toastKey,
                                    std::function<bool()> ours, std::function<bool()> sessionActive,
                                    std::function<bool()> canContinue, std::function<void()> stopAfterAnalysis)
{
    QPointer<HomeBatchController> self(this);
    // Filled by the first choice the user applies to the remaining links. From then on it comes
    // before the saved choice, which is no longer asked, even for a link where the reused quality
    // finds no match.
    std::optional<BatchReuse> reuse;
    QList<BatchPlannedItem> planned;
    for (qsizetype k = 0; k < results.size(); ++k) {
        if (!ours()) {
            stopAfterAnalysis();
            co_return std::nullopt;
        }
        const BatchAnalysis& analysed = results.at(k);
        // A failed analysis keeps its place in the list and is counted later, when the plans are
        // executed, so links are counted in their own order.
        if (!analysed.info) {
            appLogger().error(QStringLiteral("❌ [Batch] Failed %1/%2: %3").arg(k + 1).arg(total).arg(analysed.failure));
            planned.append({analysed.url, std::nullopt, std::nullopt, analysed.failure, analysed.route});
        } else {
            appLogger().info(QStringLiteral("✅ [Batch] Processing %1/%2: %3").arg(k + 1).arg(total).arg(analysed.info->title));
            if (m_context.services().extractionHistory.remember)
                m_context.services().extractionHistory.remember(analysed.url, *analysed.info);
            // The download keeps the link as it was given.
            VideoInfo info = *analysed.info;
            info.url = analysed.url;
            info.resolvedMediaUrl.reset();
            std::optional<BatchDownloadPlan> plan;
            std::optional<Quality> reused;
            std::optional<QualityFallbackResult> fallback;
            if (reuse) {
                // Without a qualityFallbackEnabled function the fallback counts as on, and the
                // service picks the match. When it is off, text and media type must both agree: a
                // reused "1080p" video is matched only by an offer of type video that reads
                // "1080p".
                const bool fallbackEnabled = !m_services.qualityFallbackEnabled || m_services.qualityFallbackEnabled();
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
                // reuse itself stays. This link falls through to a new decision, and the links
                // after it try the earlier choice again unless the new one is applied to the rest
                // as well.
                if (!reused)
                    appLogger().warning(QStringLiteral("[Batch] Saved quality unavailable; requesting a new choice"));
            } else if (const auto saved = m_services.savedChoiceForBatch) {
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
                    if (m_services.notify)
                        m_services.notify(l10n(QStringLiteral("qualityFallback.notificationTitle")),
                                      l10n(QStringLiteral("qualityFallback.notificationBody"),
                                           {{QStringLiteral("title"), info.title}, {QStringLiteral("reason"), description}}));
                    appLogger().info(QStringLiteral("[Batch] Quality fallback: ") + description);
                }
                // Reworked for each link, so the chapter ranges picked on the first video do not
                // come along and a blank folder does not hide the other one.
                const BatchReuseChoice next = reuseForNextBatchItem(reuse->basePath, reuse->config);
                plan = BatchDownloadPlan::forQuality(next.config, *reused, next.basePath);
                appLogger().info(QStringLiteral("[Batch] Planned quality: ") + reused->qualityText);
            } else if (!plan) {
                // The count includes the link being planned: at the third of 5 links k is 2, and 3
                // are announced.
                QCoro::Task<BatchDownloadPlan> asked =
                    planBatchDownloadDecision(info, canContinue, static_cast<int>(total - k));
                const BatchDownloadPlan chosen = co_await asked;
                if (!self)
                    co_return std::nullopt;
                // A cancelled plan stops the batch. A skipped or unmatched one joins the list like
                // the others, and executeBatchDownloadPlan later turns it into a skip or a
                // failure.
                if (!sessionActive() || chosen.outcome == BatchDownloadPlanOutcome::cancelled) {
                    stopAfterAnalysis();
                    co_return std::nullopt;
                }
                // Taken from the plan before freezeDestination, so the reuse holds just what the
                // user chose and not the batch's folder.
                if (chosen.outcome == BatchDownloadPlanOutcome::ready && chosen.reuseForRemaining && chosen.quality) {
                    reuse = BatchReuse{*chosen.quality, chosen.config, chosen.basePathOverride};
                    appLogger().info(QStringLiteral("[Batch] Planned quality for remaining videos: ") + chosen.quality->qualityText);
                }
                plan = chosen;
            }
            // By this line plan has been set by the saved choice, the reuse or the decision, so it
            // can be dereferenced. Freezing adds the batch's folder only where a ready plan names
            // none.
            planned.append({analysed.url, info, plan->freezeDestination(basePath), std::nullopt, analysed.route});
        }
        if (!ours()) {
            stopAfterAnalysis();
            co_return std::nullopt;
        }
        AppSnackBar::progress(m_context.surface(), toastKey, l10n(QStringLiteral("home.startingBatchProgress"), progressArgs(k + 1, results.size())),
                              0.5 + double(k + 1) / double(results.size()) * 0.2);
    }
    co_return planned;
}

// Starts the planned links one at a time and counts each; false when the batch stopped meanwhile.
QCoro::Task<bool> HomeBatchController::executeBatchPlans(QList<BatchPlannedItem> planned, QString sessionId, QString toastKey,
                                                        SettingsState settings, DownloadCallContext callContext,
                                                        std::function<bool()> ours, std::function<bool()> canContinue,
                                                        std::function<void()> stopAfterAnalysis)
{
    QPointer<HomeBatchController> self(this);
    for (qsizetype j = 0; j < planned.size(); ++j) {
        if (!ours()) {
            stopAfterAnalysis();
            co_return false;
        }
        const BatchPlannedItem& item = planned.at(j);
        BatchDownloadDecision decision;
        if (item.failureMessage) {
            // A failed analysis takes the same road as a failed start, so recordBatchDecision
            // deals with both in one place.
            decision = BatchDownloadDecision::withOutcome(BatchDownloadOutcome::failed, item.failureMessage);
        } else {
            // A copy for this link alone: the proxy its analysis used replaces the shared one, and
            // the next link begins again from the batch's settings.
            SettingsState routed = settings;
            if (m_context.services().proxyRoute)
                routed.proxyUrl = item.route.proxyUrl;
            QCoro::Task<BatchDownloadDecision> execute = executeBatchDownloadPlan(*item.info, *item.plan, canContinue, routed, callContext);
            decision = co_await execute;
        }
        // Asked before recording, so a batch that ended while a download was starting does not
        // count it any more. The download itself is not undone here.
        if (!ours()) {
            stopAfterAnalysis();
            co_return false;
        }
        QCoro::Task<bool> record = recordBatchDecision(decision, sessionId, item.url);
        const bool goesOn = co_await record;
        if (!self)
            co_return false;
        if (!goesOn) {
            stopAfterAnalysis();
            co_return false;
        }
        // After the second of 4 plans the bar stands at 0.7 + 2 / 4 * 0.3 = 0.85.
        AppSnackBar::progress(m_context.surface(), toastKey, l10n(QStringLiteral("home.startingBatchProgress"), progressArgs(j + 1, planned.size())),
                              0.7 + double(j + 1) / double(planned.size()) * 0.3);
    }
    co_return true;
}

// Counts one link's outcome in the session and answers whether the batch may go on. After a start
// or a skip that depends on the session still being active; a cancellation gives false at once; a
// failure is first written down and then counted. The session's functions are optional, and a
// missing one just leaves its count out.
QCoro::Task<bool> HomeBatchController::recordBatchDecision(BatchDownloadDecision decision, QString sessionId, QString url)
{
    const HomeBatchSessions sessions = m_services.batchSessions;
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
    QPointer<HomeBatchController> self(this);
    std::optional<DownloadEntity> written;
    bool newRow = false;
    // Only a link that made no download is recorded: its stamp is still waiting.
    std::shared_ptr<PlaylistContextStamps> context = m_services.playlistContext;
    // Without the stamps, or once this link's stamp has been used, no row is written. The failure
    // is still counted below, then without an id.
    if (context && context->hasPendingUrl(url)) {
        QString message = decision.message.value_or(QString());
        if (message.isEmpty())
            message = decision.outcome == BatchDownloadOutcome::noMatch ? QStringLiteral("Requested format is not available")
                                                                       : l10n(QStringLiteral("downloadStatus.failed"));
        // The ids listed beforehand tell a new row from one that was already there. If 3 and 4 are
        // listed and the written row has id 4, it is not new, and the cleanup below must leave it
        // alone.
        QSet<qint64> before;
        for (const DownloadEntity& download : std::as_const(m_context.downloads()))
            before.insert(download.id);
        QCoro::Task<std::optional<DownloadEntity>> record = m_context.start().recordDownloadExtractionFailure(url, message);
        written = co_await record;
        newRow = written && !before.contains(written->id);
    }
    // Asked after the write, because the session may have ended while the row was being made. The
    // failure is counted only if it has not.
    if (sessionActive()) {
        if (sessions.failed)
            sessions.failed(sessionId, written ? std::optional<qint64>(written->id) : std::nullopt);
        co_return true;
    }
    // The batch is over: a row that no longer belongs to it is taken back.
    std::shared_ptr<DownloadEngineControl> repository = m_context.services().repository;
    // Only a row that this call added is deleted; one that was there before the batch stays, even
    // though its id was returned.
    if (newRow && repository) {
        QCoro::Task<Result<void>> remove = repository->deleteDownload(written->id);
        co_await remove;
    }
    co_return false;
}

} // namespace tarvo
