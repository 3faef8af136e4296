#include "features/downloads/domain/repositories/download_starts.h"

#include "core/config/brand_look.h"
#include "core/database/sql_value.h"
#include "core/errors/app_exception.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "features/downloads/data/services/download_output_folders.h"
#include "features/downloads/domain/entities/download_config_request.h"
#include "features/downloads/domain/entities/download_intent_key.h"
#include "features/downloads/domain/rules/adaptive_segment_service.h"
#include "features/downloads/domain/rules/download_path_suggestion_service.h"
#include "features/downloads/domain/services/download_telemetry.h"
#include "features/vault/domain/entities/vault_download_destination.h"

#include <QDir>

namespace tarvo {

namespace {

DownloadStartOutcome withdrawnStart()
{
    DownloadStartOutcome outcome;
    outcome.result = DownloadStartResult::cancelledStart();
    return outcome;
}

DownloadStartOutcome failedStart(QString message, DownloadStartOutcome::Notice notice, QString shown,
                                 std::shared_ptr<const Exception> failure = {})
{
    DownloadStartOutcome outcome;
    outcome.result = DownloadStartResult::failed(message);
    outcome.notice = notice;
    outcome.noticeText = std::move(shown);
    outcome.failure = failure ? std::move(failure) : AppException::download(message).clone();
    return outcome;
}

DownloadStartOutcome failedStart(QString message, DownloadStartOutcome::Notice notice)
{
    return failedStart(message, notice, message);
}

bool goesOn(const std::function<bool()>& canContinue)
{
    return !canContinue || canContinue();
}

// The program's one start of an analysed link (see DownloadStarts).
class DownloadStartService : public DownloadStarts, public std::enable_shared_from_this<DownloadStartService> {
public:
    using Dependencies = DownloadStartDependencies;

    explicit DownloadStartService(Dependencies deps) : m_deps(std::move(deps)) {}

    QCoro::Task<DownloadStartOutcome> start(DownloadStartChoices choices) override;
    QString outputFolder(const QString& base, VideoPlatform platform, std::optional<MediaType> mediaType,
                         bool usePlatformSubfolders) override;

private:
    struct Starting;
    using Step = QCoro::Task<std::optional<DownloadStartOutcome>>;

    // The start's steps, in their order; each answers the outcome that ends the start, none to go on.
    void announceQualityChoice(const DownloadStartChoices& choices) const;
    Step unlockVault(Starting& starting);
    Step requireWifi(Starting& starting);
    Step reserveVaultInbox(Starting& starting);
    Step fileInLibrary(Starting& starting);
    Step makeFolder(Starting& starting);
    Step refuseRunningCopy(Starting& starting);
    Step findCookies(Starting& starting);
    StartDownloadRequest buildRequest(Starting& starting) const;
    ProxyRouteSnapshot proxyRouteFor(const DownloadStartChoices& choices) const;
    QCoro::Task<DownloadStartOutcome> createRecord(Starting& starting, StartDownloadRequest request);
    // The outcome that ends the start once the vault's inbox (if one was reserved) went back.
    QCoro::Task<DownloadStartOutcome> endGivingInboxBack(const Starting& starting, DownloadStartOutcome outcome);
    QCoro::Task<void> giveInboxBack(std::optional<QString> reservationId);

    Dependencies m_deps;
    // Starts between their duplicate test and the use case's answer: a second start of the same
    // output in that window is refused as well, whichever road it took.
    QList<DownloadIntentKey> m_startingIntents;
};

// What one start has settled so far, handed from step to step.
struct DownloadStartService::Starting {
    DownloadStartChoices& choices;
    std::weak_ptr<DownloadStartService> alive;
    // A start into the vault asks for the vault first and writes into its reservation's inbox.
    bool intoVault = false;
    std::optional<QString> basePathOverride;
    std::optional<DownloadConfig> config;
    std::optional<VaultInboxReservation> inbox;
    std::optional<QString> reservation;
    std::optional<DownloadStartDestination> destination;
    DownloadCallContext context;
    QString savePath;
    // One look at the queue serves the running-copy test and the segment count.
    DownloadList downloads;
    // The output reserved between the running-copy test and the use case's answer.
    std::optional<DownloadIntentKey> intent;
    std::shared_ptr<const CookieFileLease> cookies;
};

} // namespace

QString downloadStartFailureMessage(const Exception* failure)
{
    // Told by its type: a file or a title may well hold the word "sqlite".
    if (dynamic_cast<const db::DatabaseException*>(failure))
        return l10n(QStringLiteral("downloads.databaseUnavailable"));
    const QString message = failure ? failure->message() : QString();
    return message.trimmed().isEmpty() ? l10n(QStringLiteral("downloads.startFailedGeneric")) : message;
}

QString DownloadStartService::outputFolder(const QString& base, VideoPlatform platform, std::optional<MediaType> mediaType,
                                           bool usePlatformSubfolders)
{
    const QString subfolder = mediaType ? DownloadPathSuggestionService::suggestSubdirectory(platform, *mediaType)
                                        : QStringLiteral("Browser Downloads");
    return QDir::cleanPath(DownloadOutputFolders::create(QDir::cleanPath(base), subfolder,
                                                         usePlatformSubfolders && currentBrandLook().home.usesPlatformSubfolders));
}

QCoro::Task<void> DownloadStartService::giveInboxBack(std::optional<QString> reservationId)
{
    if (reservationId && m_deps.releaseVaultInbox) {
        QCoro::Task<void> releasing = m_deps.releaseVaultInbox(*reservationId);
        co_await releasing;
    }
}

QCoro::Task<DownloadStartOutcome> DownloadStartService::endGivingInboxBack(const Starting& starting, DownloadStartOutcome outcome)
{
    QCoro::Task<void> back = giveInboxBack(starting.reservation);
    co_await back;
    co_return outcome;
}

void DownloadStartService::announceQualityChoice(const DownloadStartChoices& choices) const
{
    if (choices.announceQualityChoice && m_deps.track)
        m_deps.track(QStringLiteral("quality_selected"),
                     {{QStringLiteral("quality"), choices.quality.qualityText},
                      {QStringLiteral("platform"), choices.info.platform ? QVariant(*choices.info.platform) : QVariant()}});
}

// A start into the vault asks for the vault first; closing its dialog starts nothing.
DownloadStartService::Step DownloadStartService::unlockVault(Starting& starting)
{
    const DownloadStartChoices& choices = starting.choices;
    starting.intoVault = choices.unlockVault
                         && (VaultDownloadDestination::isMarker(choices.basePathOverride)
                             || (choices.config && VaultDownloadDestination::isMarker(choices.config->savePathOverride)));
    if (starting.intoVault) {
        QCoro::Task<bool> asking = choices.unlockVault();
        const bool open = co_await asking;
        if (starting.alive.expired() || !open)
            co_return withdrawnStart();
    }
    starting.basePathOverride = VaultDownloadDestination::normalizeRuntimeOverride(choices.basePathOverride);
    starting.config = choices.config;
    if (starting.config)
        starting.config->savePathOverride = VaultDownloadDestination::normalizeRuntimeOverride(starting.config->savePathOverride);
    co_return std::nullopt;
}

DownloadStartService::Step DownloadStartService::requireWifi(Starting& starting)
{
    if (!starting.choices.settings.wifiOnlyMode || !m_deps.isWifi)
        co_return std::nullopt;
    QCoro::Task<bool> probe = m_deps.isWifi();
    const bool onWifi = co_await probe;
    if (starting.alive.expired() || !goesOn(starting.choices.canContinue))
        co_return withdrawnStart();
    if (!onWifi) {
        // Coded as the engines' own refusal, so that a road answering a caller can name it.
        const QString text = l10n(QStringLiteral("wifiOnly.notOnWifi"));
        co_return failedStart(text, DownloadStartOutcome::Notice::warning, text,
                              AppException::network(text, std::nullopt, QStringLiteral("wifi_only_required")).clone());
    }
    co_return std::nullopt;
}

// A download into the vault writes into its reservation's inbox, never into a public folder;
// the reservation goes back whenever the start does not create the download.
DownloadStartService::Step DownloadStartService::reserveVaultInbox(Starting& starting)
{
    if (starting.intoVault) {
        if (m_deps.reserveVaultInbox) {
            QCoro::Task<std::optional<VaultInboxReservation>> reserving = m_deps.reserveVaultInbox();
            starting.inbox = co_await reserving;
        }
        if (starting.alive.expired() || !starting.inbox)
            co_return failedStart(l10n(QStringLiteral("downloads.startFailedGeneric")), DownloadStartOutcome::Notice::error);
        starting.basePathOverride = starting.inbox->inboxDir;
        if (starting.config)
            starting.config->savePathOverride.reset();
    }
    starting.reservation = starting.inbox ? std::optional<QString>(starting.inbox->reservationId) : std::nullopt;
    co_return std::nullopt;
}

DownloadStartService::Step DownloadStartService::fileInLibrary(Starting& starting)
{
    const DownloadStartChoices& choices = starting.choices;
    // A download into the vault is never filed into the library.
    const DownloadStartDestinationRoad filing = choices.destination ? choices.destination : m_deps.destination;
    if (!starting.inbox && !choices.exactFolder && filing) {
        QCoro::Task<Result<std::optional<DownloadStartDestination>>> resolving =
            filing(choices.settings.downloadPath, starting.basePathOverride, choices.context);
        const Result<std::optional<DownloadStartDestination>> resolved = co_await resolving;
        if (starting.alive.expired())
            co_return withdrawnStart();
        if (const Exception* failure = resolved.exceptionOrNull())
            co_return failedStart(failure->message(), DownloadStartOutcome::Notice::error, failure->message(),
                                  resolved.exceptionPtr());
        starting.destination = resolved.dataOrThrow();
    }
    if (!goesOn(choices.canContinue)) {
        QCoro::Task<DownloadStartOutcome> ending = endGivingInboxBack(starting, withdrawnStart());
        co_return co_await ending;
    }
    co_return std::nullopt;
}

// The folder, made on disk, and the room for the expected size in it.
DownloadStartService::Step DownloadStartService::makeFolder(Starting& starting)
{
    const DownloadStartChoices& choices = starting.choices;
    const SettingsState& settings = choices.settings;
    const QString baseFolder = QDir::cleanPath(
        choices.exactFolder  ? *choices.exactFolder
        : starting.destination ? starting.destination->folder
                               : DownloadPathSuggestionService::baseFolder(starting.basePathOverride, settings.downloadPath));
    // Platform subfolders file each platform's media apart; the library brand files by collection.
    starting.context = choices.context.classifying(choices.info.url);
    const VideoPlatform platform = starting.context.platformOf(choices.info.url);
    // Every start of a TikTok post is one selection of that post; a road that starts several
    // outputs of one post hands them one identity, any other start gets a fresh one.
    if (platform == VideoPlatform::tiktok && !starting.context.sourceIdentity)
        starting.context = starting.context.forTikTokPost(choices.info.url);
    const bool platformSubfolders = settings.usePlatformSubfolders && currentBrandLook().home.usesPlatformSubfolders
                                    && !starting.inbox && !starting.destination && !choices.exactFolder;
    std::optional<DownloadStartOutcome> folderFailure;
    try {
        starting.savePath = QDir::cleanPath(DownloadOutputFolders::create(
            baseFolder, DownloadPathSuggestionService::suggestSubdirectory(platform, choices.quality.mediaType),
            platformSubfolders));
    } catch (const Exception& e) {
        folderFailure = failedStart(e.message(), DownloadStartOutcome::Notice::error,
                                    QStringLiteral("%1: %2").arg(l10n(QStringLiteral("common.error")), e.message()), e.clone());
    }
    if (folderFailure) {
        QCoro::Task<DownloadStartOutcome> ending = endGivingInboxBack(starting, *folderFailure);
        co_return co_await ending;
    }
    if (choices.expectedSizeBytes && *choices.expectedSizeBytes > 0 && m_deps.hasRoom) {
        QCoro::Task<std::optional<bool>> measuring = m_deps.hasRoom(starting.savePath, *choices.expectedSizeBytes);
        const std::optional<bool> room = co_await measuring;
        if (starting.alive.expired())
            co_return withdrawnStart();
        if (room == false) {
            const QString text = choices.insufficientSpaceText;
            QCoro::Task<DownloadStartOutcome> ending = endGivingInboxBack(
                starting, failedStart(text, DownloadStartOutcome::Notice::error, text,
                                      StorageException(AppException::storage(text, starting.savePath)).clone()));
            co_return co_await ending;
        }
    }
    co_return std::nullopt;
}

// A second copy of an output still in flight is refused, whatever folder (or the vault) it
// would go to; another quality, kind of file or section of the same link is a different output
// and starts.
DownloadStartService::Step DownloadStartService::refuseRunningCopy(Starting& starting)
{
    const DownloadStartChoices& choices = starting.choices;
    const SettingsState& settings = choices.settings;
    const DownloadIntentKey intent = DownloadIntentKey::fromRequest(starting.config, settings.audioCodecPreference,
                                                                    settings.containerFormatPreference, choices.quality,
                                                                    choices.info, starting.context);
    bool duplicate = std::any_of(m_startingIntents.cbegin(), m_startingIntents.cend(),
                                 [&](const DownloadIntentKey& other) { return intent.matches(other); });
    starting.downloads = m_deps.downloads ? m_deps.downloads() : DownloadList();
    if (!duplicate)
        duplicate = findInFlightDuplicateAmong(intent, starting.downloads.toList()).has_value();
    if (duplicate) {
        DownloadStartOutcome refused;
        refused.result = DownloadStartResult::refused();
        refused.notice = DownloadStartOutcome::Notice::info;
        refused.noticeText = l10n(QStringLiteral("downloads.existingCopyRunning"));
        QCoro::Task<DownloadStartOutcome> ending = endGivingInboxBack(starting, std::move(refused));
        co_return co_await ending;
    }
    // Reserved from here until the use case answers, so that an identical start made meanwhile on
    // any road cannot pass the test as well.
    m_startingIntents.append(intent);
    starting.intent = intent;
    co_return std::nullopt;
}

DownloadStartService::Step DownloadStartService::findCookies(Starting& starting)
{
    const DownloadStartChoices& choices = starting.choices;
    if (choices.useProgramCookies && m_deps.cookiesFileForUrl) {
        try {
            QCoro::Task<std::shared_ptr<const CookieFileLease>> lookup = m_deps.cookiesFileForUrl(choices.info.url);
            starting.cookies = co_await lookup;
            if (starting.cookies)
                appLogger().debug(QStringLiteral("🍪 [Download] Using cookies: ") + starting.cookies->path());
        } catch (const std::exception& e) {
            appLogger().debug(QStringLiteral("🍪 [Download] No cookies available: ") + readableMessage(e));
            starting.cookies.reset();
        }
        if (starting.alive.expired())
            co_return withdrawnStart();
    }
    if (!goesOn(choices.canContinue)) {
        m_startingIntents.removeOne(*starting.intent);
        QCoro::Task<DownloadStartOutcome> ending = endGivingInboxBack(starting, withdrawnStart());
        co_return co_await ending;
    }
    co_return std::nullopt;
}

// The route the analysis took, else the next of the shared rotation, else the settings' single proxy.
ProxyRouteSnapshot DownloadStartService::proxyRouteFor(const DownloadStartChoices& choices) const
{
    return choices.route ? *choices.route
           : m_deps.proxy ? captureProxyRoute(m_deps.proxy)
                          : ProxyRouteSnapshot{choices.settings.proxyUrl};
}

StartDownloadRequest DownloadStartService::buildRequest(Starting& starting) const
{
    const DownloadStartChoices& choices = starting.choices;
    const SettingsState& settings = choices.settings;
    const DownloadCallContext& context = starting.context;
    StartRequestRun run;
    run.savePath = starting.savePath;
    run.startPaused = choices.forceStartPaused || (!choices.forceStartNow && !settings.autoStartDownloads);
    run.speedLimitBytes = m_deps.speedLimitBytes ? m_deps.speedLimitBytes() : std::nullopt;
    run.numSegments =
        AdaptiveSegmentService::recommendedSegmentCount(settings.adaptiveSegments, settings.maxSegments, starting.downloads);
    StartDownloadRequest request = buildStartDownloadRequest(choices.info, choices.quality, starting.config, settings, run, context);
    request.route.proxyUrl = proxyRouteFor(choices).proxyUrl;
    if (starting.cookies) {
        request.cookiesFile = starting.cookies->path();
        request.cookiesFromBrowser.reset();
    } else if (choices.useProgramCookies && m_deps.cookiesFromBrowser) {
        request.cookiesFromBrowser = m_deps.cookiesFromBrowser();
    }
    if (choices.useProgramCookies && m_deps.cookiesFromBrowserFallbackChain)
        request.cookiesFromBrowserFallbackChain = m_deps.cookiesFromBrowserFallbackChain();
    if (starting.inbox)
        request.vaultReservationId = starting.inbox->reservationId;
    if (context.sourceIdentity)
        request.callContext.sourceIdentity = context.sourceIdentity;
    if (context.playlist)
        request.callContext.playlist = context.playlist;
    if (starting.destination)
        request.callContext.organization = starting.destination->context.organization;
    else if (context.organization)
        request.callContext.organization = context.organization;
    request.callContext.link = context.link;
    return request;
}

// The record made by the use case, and the outcome the start ends with.
QCoro::Task<DownloadStartOutcome> DownloadStartService::createRecord(Starting& starting, StartDownloadRequest request)
{
    using Notice = DownloadStartOutcome::Notice;
    const DownloadStartChoices& choices = starting.choices;
    const std::weak_ptr<DownloadStartService> alive = starting.alive;
    auto warning = std::make_shared<std::optional<QString>>();
    request.onContainerChangeWarning = [warning](QString text) { *warning = text; };
    if (choices.adjustRequest)
        choices.adjustRequest(request);

    std::shared_ptr<AnalysedDownloadStarts> useCase = m_deps.useCase;
    QCoro::Task<Result<DownloadEntity>> call = useCase->call(std::move(request));
    const Result<DownloadEntity> result = co_await call;
    if (!alive.expired())
        m_startingIntents.removeOne(*starting.intent);
    if (const DownloadEntity* download = result.dataOrNull()) {
        appLogger().info(QStringLiteral("Download started successfully"));
        if (choices.entryPoint && m_deps.track)
            m_deps.track(QStringLiteral("download_entry"),
                         {{QStringLiteral("entry_point"), *choices.entryPoint},
                          {QStringLiteral("download_key"),
                           download_telemetry::buildDownloadTelemetryKey(download->createdAt, download->id)}});
        DownloadStartOutcome started;
        started.result = DownloadStartResult::startedWith(download->id, *warning);
        started.download = *download;
        if (*warning) {
            started.notice = Notice::warning;
            started.noticeText = **warning;
        }
        co_return started;
    }
    const QString message = downloadStartFailureMessage(result.exceptionOrNull());
    appLogger().error(QStringLiteral("Download start failed"));
    if (!alive.expired()) {
        QCoro::Task<void> back = giveInboxBack(starting.reservation);
        co_await back;
    }
    // Media that lacks the chosen language, or a container that cannot be made, is a warning in
    // the rule's own words, not an error of the start.
    const auto* refusal = dynamic_cast<const AppException*>(result.exceptionOrNull());
    if (refusal && refusal->data().toString() == QLatin1String("language_container_rule_blocked"))
        co_return failedStart(message, Notice::warning, message, result.exceptionPtr());
    co_return failedStart(message, Notice::error, l10n(QStringLiteral("common.error")) + QStringLiteral(": ") + message,
                          result.exceptionPtr());
}

QCoro::Task<DownloadStartOutcome> DownloadStartService::start(DownloadStartChoices choices)
{
    Starting starting{.choices = choices, .alive = weak_from_this()};
    if (!goesOn(choices.canContinue))
        co_return withdrawnStart();
    announceQualityChoice(choices);
    // Each step may end the start; the ones after the inbox's reservation give it back when they do.
    using StepOf = Step (DownloadStartService::*)(Starting&);
    static const StepOf steps[] = {&DownloadStartService::unlockVault,       &DownloadStartService::requireWifi,
                                   &DownloadStartService::reserveVaultInbox, &DownloadStartService::fileInLibrary,
                                   &DownloadStartService::makeFolder,        &DownloadStartService::refuseRunningCopy,
                                   &DownloadStartService::findCookies};
    for (const StepOf step : steps) {
        Step stepping = (this->*step)(starting);
        const std::optional<DownloadStartOutcome> ended = co_await stepping;
        if (ended)
            co_return *ended;
    }
    QCoro::Task<DownloadStartOutcome> creating = createRecord(starting, buildRequest(starting));
    co_return co_await creating;
}

std::shared_ptr<DownloadStarts> makeDownloadStarts(DownloadStartDependencies deps)
{
    return std::make_shared<DownloadStartService>(std::move(deps));
}

} // namespace tarvo
