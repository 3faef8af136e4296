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
    QCoro::Task<void> giveInboxBack(std::optional<QString> reservationId);

    Dependencies m_deps;
    // Starts between their duplicate test and the use case's answer: a second start of the same
    // output in that window is refused as well, whichever road it took.
    QList<DownloadIntentKey> m_startingIntents;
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

QCoro::Task<DownloadStartOutcome> DownloadStartService::start(DownloadStartChoices choices)
{
    using Notice = DownloadStartOutcome::Notice;
    const std::weak_ptr<DownloadStartService> alive = weak_from_this();
    if (!goesOn(choices.canContinue))
        co_return withdrawnStart();
    if (choices.announceQualityChoice && m_deps.track)
        m_deps.track(QStringLiteral("quality_selected"),
                     {{QStringLiteral("quality"), choices.quality.qualityText},
                      {QStringLiteral("platform"), choices.info.platform ? QVariant(*choices.info.platform) : QVariant()}});
    const SettingsState& settings = choices.settings;
    // A start into the vault asks for the vault first; closing its dialog starts nothing.
    const bool intoVault = choices.unlockVault
                           && (VaultDownloadDestination::isMarker(choices.basePathOverride)
                               || (choices.config && VaultDownloadDestination::isMarker(choices.config->savePathOverride)));
    if (intoVault) {
        QCoro::Task<bool> asking = choices.unlockVault();
        const bool open = co_await asking;
        if (alive.expired() || !open)
            co_return withdrawnStart();
    }
    std::optional<QString> basePathOverride = VaultDownloadDestination::normalizeRuntimeOverride(choices.basePathOverride);
    std::optional<DownloadConfig> config = choices.config;
    if (config)
        config->savePathOverride = VaultDownloadDestination::normalizeRuntimeOverride(config->savePathOverride);
    if (settings.wifiOnlyMode && m_deps.isWifi) {
        QCoro::Task<bool> probe = m_deps.isWifi();
        const bool onWifi = co_await probe;
        if (alive.expired() || !goesOn(choices.canContinue))
            co_return withdrawnStart();
        if (!onWifi) {
            // Coded as the engines' own refusal, so that a road answering a caller can name it.
            const QString text = l10n(QStringLiteral("wifiOnly.notOnWifi"));
            co_return failedStart(text, Notice::warning, text,
                                  AppException::network(text, std::nullopt, QStringLiteral("wifi_only_required")).clone());
        }
    }
    // A download into the vault writes into its reservation's inbox, never into a public folder;
    // the reservation goes back whenever the start does not create the download.
    std::optional<VaultInboxReservation> inbox;
    if (intoVault) {
        if (m_deps.reserveVaultInbox) {
            QCoro::Task<std::optional<VaultInboxReservation>> reserving = m_deps.reserveVaultInbox();
            inbox = co_await reserving;
        }
        if (alive.expired() || !inbox)
            co_return failedStart(l10n(QStringLiteral("downloads.startFailedGeneric")), Notice::error);
        basePathOverride = inbox->inboxDir;
        if (config)
            config->savePathOverride.reset();
    }
    const std::optional<QString> reservation = inbox ? std::optional<QString>(inbox->reservationId) : std::nullopt;

    std::optional<DownloadStartDestination> destination;
    // A download into the vault is never filed into the library.
    const DownloadStartDestinationRoad filing = choices.destination ? choices.destination : m_deps.destination;
    if (!inbox && !choices.exactFolder && filing) {
        QCoro::Task<Result<std::optional<DownloadStartDestination>>> resolving =
            filing(settings.downloadPath, basePathOverride, choices.context);
        const Result<std::optional<DownloadStartDestination>> resolved = co_await resolving;
        if (alive.expired())
            co_return withdrawnStart();
        if (const Exception* failure = resolved.exceptionOrNull())
            co_return failedStart(failure->message(), Notice::error, failure->message(), resolved.exceptionPtr());
        destination = resolved.dataOrThrow();
    }
    if (!goesOn(choices.canContinue)) {
        QCoro::Task<void> back = giveInboxBack(reservation);
        co_await back;
        co_return withdrawnStart();
    }

    const QString baseFolder = QDir::cleanPath(
        choices.exactFolder ? *choices.exactFolder
        : destination       ? destination->folder
                            : DownloadPathSuggestionService::baseFolder(basePathOverride, settings.downloadPath));
    // Platform subfolders file each platform's media apart; the library brand files by collection.
    DownloadCallContext context = choices.context.classifying(choices.info.url);
    const VideoPlatform platform = context.platformOf(choices.info.url);
    // Every start of a TikTok post is one selection of that post; a road that starts several
    // outputs of one post hands them one identity, any other start gets a fresh one.
    if (platform == VideoPlatform::tiktok && !context.sourceIdentity)
        context = context.forTikTokPost(choices.info.url);
    const bool platformSubfolders =
        settings.usePlatformSubfolders && currentBrandLook().home.usesPlatformSubfolders && !inbox && !destination
        && !choices.exactFolder;
    QString savePath;
    std::optional<DownloadStartOutcome> folderFailure;
    try {
        savePath = QDir::cleanPath(DownloadOutputFolders::create(
            baseFolder, DownloadPathSuggestionService::suggestSubdirectory(platform, choices.quality.mediaType),
            platformSubfolders));
    } catch (const Exception& e) {
        folderFailure = failedStart(e.message(), Notice::error,
                                    QStringLiteral("%1: %2").arg(l10n(QStringLiteral("common.error")), e.message()), e.clone());
    }
    if (folderFailure) {
        QCoro::Task<void> back = giveInboxBack(reservation);
        co_await back;
        co_return *folderFailure;
    }
    if (choices.expectedSizeBytes && *choices.expectedSizeBytes > 0 && m_deps.hasRoom) {
        QCoro::Task<std::optional<bool>> measuring = m_deps.hasRoom(savePath, *choices.expectedSizeBytes);
        const std::optional<bool> room = co_await measuring;
        if (alive.expired())
            co_return withdrawnStart();
        if (room == false) {
            QCoro::Task<void> back = giveInboxBack(reservation);
            co_await back;
            const QString text = choices.insufficientSpaceText;
            co_return failedStart(text, Notice::error, text,
                                  StorageException(AppException::storage(text, savePath)).clone());
        }
    }

    // A second copy of an output still in flight is refused, whatever folder (or the vault) it
    // would go to; another quality, kind of file or section of the same link is a different output
    // and starts.
    const DownloadIntentKey starting = DownloadIntentKey::fromRequest(config, settings.audioCodecPreference,
                                                                      settings.containerFormatPreference, choices.quality,
                                                                      choices.info, context);
    bool duplicate = std::any_of(m_startingIntents.cbegin(), m_startingIntents.cend(),
                                 [&](const DownloadIntentKey& other) { return starting.matches(other); });
    // One look at the queue serves the running-copy test and the segment count.
    const DownloadList downloads = m_deps.downloads ? m_deps.downloads() : DownloadList();
    if (!duplicate)
        duplicate = findInFlightDuplicateAmong(starting, downloads.toList()).has_value();
    if (duplicate) {
        QCoro::Task<void> back = giveInboxBack(reservation);
        co_await back;
        DownloadStartOutcome refused;
        refused.result = DownloadStartResult::refused();
        refused.notice = Notice::info;
        refused.noticeText = l10n(QStringLiteral("downloads.existingCopyRunning"));
        co_return refused;
    }
    // Reserved from here until the use case answers, so that an identical start made meanwhile on
    // any road cannot pass the test as well.
    m_startingIntents.append(starting);
    const auto unreserve = [this, alive, starting] {
        if (!alive.expired())
            m_startingIntents.removeOne(starting);
    };

    std::shared_ptr<const CookieFileLease> cookies;
    if (choices.useProgramCookies && m_deps.cookiesFileForUrl) {
        try {
            QCoro::Task<std::shared_ptr<const CookieFileLease>> lookup = m_deps.cookiesFileForUrl(choices.info.url);
            cookies = co_await lookup;
            if (cookies)
                appLogger().debug(QStringLiteral("🍪 [Download] Using cookies: ") + cookies->path());
        } catch (const std::exception& e) {
            appLogger().debug(QStringLiteral("🍪 [Download] No cookies available: ") + readableMessage(e));
            cookies.reset();
        }
        if (alive.expired())
            co_return withdrawnStart();
    }
    if (!goesOn(choices.canContinue)) {
        unreserve();
        QCoro::Task<void> back = giveInboxBack(reservation);
        co_await back;
        co_return withdrawnStart();
    }

    StartRequestRun run;
    run.savePath = savePath;
    run.startPaused = choices.forceStartPaused || (!choices.forceStartNow && !settings.autoStartDownloads);
    run.speedLimitBytes = m_deps.speedLimitBytes ? m_deps.speedLimitBytes() : std::nullopt;
    run.numSegments = AdaptiveSegmentService::recommendedSegmentCount(settings.adaptiveSegments, settings.maxSegments, downloads);
    StartDownloadRequest request = buildStartDownloadRequest(choices.info, choices.quality, config, settings, run, context);
    const ProxyRouteSnapshot route = choices.route ? *choices.route
                                     : m_deps.proxy ? captureProxyRoute(m_deps.proxy)
                                                    : ProxyRouteSnapshot{settings.proxyUrl};
    request.route.proxyUrl = route.proxyUrl;
    if (cookies) {
        request.cookiesFile = cookies->path();
        request.cookiesFromBrowser.reset();
    } else if (choices.useProgramCookies && m_deps.cookiesFromBrowser) {
        request.cookiesFromBrowser = m_deps.cookiesFromBrowser();
    }
    if (choices.useProgramCookies && m_deps.cookiesFromBrowserFallbackChain)
        request.cookiesFromBrowserFallbackChain = m_deps.cookiesFromBrowserFallbackChain();
    if (inbox)
        request.vaultReservationId = inbox->reservationId;
    if (context.sourceIdentity)
        request.callContext.sourceIdentity = context.sourceIdentity;
    if (context.playlist)
        request.callContext.playlist = context.playlist;
    if (destination)
        request.callContext.organization = destination->context.organization;
    else if (context.organization)
        request.callContext.organization = context.organization;
    request.callContext.link = context.link;
    auto warning = std::make_shared<std::optional<QString>>();
    request.onContainerChangeWarning = [warning](QString text) { *warning = text; };
    if (choices.adjustRequest)
        choices.adjustRequest(request);

    std::shared_ptr<AnalysedDownloadStarts> useCase = m_deps.useCase;
    QCoro::Task<Result<DownloadEntity>> call = useCase->call(std::move(request));
    const Result<DownloadEntity> result = co_await call;
    unreserve();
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
        QCoro::Task<void> back = giveInboxBack(reservation);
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

std::shared_ptr<DownloadStarts> makeDownloadStarts(DownloadStartDependencies deps)
{
    return std::make_shared<DownloadStartService>(std::move(deps));
}

} // namespace tarvo
