/*
 * Looks for a newer release and turns what it finds into a published offer. The coordinator's
 * callback refreshes the backend data and runs the check, which asks the backend first and reads
 * the version file only when that answer settles nothing. Both sources end in the same resolving
 * step, which validates the metadata, asks the updater to accept the version and then publishes
 * the offer. The boolean passed back up means "handled", and a handled offer ends the search.
 */
#include "startup/app_update_checks.h"

#include "core/config/brand_config.h"
#include "core/logging/app_logger.h"
#include "core/services/backend_providers.h"
#include "core/network/shared_http_client_providers.h"
#include "core/update/app_update_check_coordinator.h"
#include "core/update/app_updater.h"
#include "core/update/release_version_file.h"
#include "startup/startup_service.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTimer>

#include <memory>

namespace tarvo {

namespace {

// Extra attributes go in last, so one with the same key replaces a common one. Every exception is
// swallowed here, so a failure in analytics cannot stop the offer being presented.
void trackUpdateOffer(ProviderContainer& container, const QString& event, const UpdateCheckResponse& response,
                      const QVariantMap& extra)
{
    try {
        QVariantMap attributes;
        attributes.insert(QStringLiteral("current_version"), AppConstants::appVersion());
        if (response.latestVersion)
            attributes.insert(QStringLiteral("latest_version"), *response.latestVersion);
        attributes.insert(QStringLiteral("platform"), QStringLiteral("linux"));
        for (auto it = extra.begin(); it != extra.end(); ++it)
            attributes.insert(it.key(), it.value());
        container.read(analyticsServiceProvider).track(event, attributes);
    } catch (...) {
    }
}

// Publishes the offer before the analytics call and the download, so listeners have it whatever
// happens to those. It returns true in every case that returns, which lets the resolving step pass
// its result straight on as "handled".
bool notifyUpdate(ProviderContainer& container, const UpdateCheckResponse& offer)
{
    appLogger().info(QStringLiteral("Update available: ") + offer.latestVersion.value_or(QString()) +
                     QStringLiteral(" (mandatory: ") + (offer.isMandatory ? QStringLiteral("true") : QStringLiteral("false")) +
                     QLatin1Char(')'));
    container.read(appUpdateProvider).setOffer(offer);
    try {
        container.read(analyticsServiceProvider)
            .track(QStringLiteral("update_available"), {{QStringLiteral("latest_version"), offer.latestVersion.value_or(QString())},
                                                        {QStringLiteral("is_mandatory"), offer.isMandatory}});
    } catch (...) {
    }
    AppUpdater& updater = container.read(appUpdaterProvider);
    // Only an idle updater gets the automatic download, so an operation in any other state is not
    // started over. The test for an empty address also covers a missing one, which makes the
    // dereference below valid.
    if (offer.isMandatory && updater.status() == AppUpdateStatus::idle && !offer.downloadUrl.value_or(QString()).isEmpty()) {
        appLogger().info(QStringLiteral("Mandatory update \u2014 starting background download"));
        updater.downloadUpdate(*offer.downloadUrl, offer.checksum.value_or(QString()), offer.latestVersion.value_or(QString()),
                               offer.fileSize, QStringLiteral("startup_mandatory"));
    }
    return true;
}


} // namespace

ReleaseHost ReleaseHost::forCurrentBrand() { return ReleaseHost{QUrl(BrandConfig::current().websiteOrigin())}; }

QUrl AppUpdateChecks::versionFileUrl(const ReleaseHost& host)
{
    QUrl url = host.origin;
    // setPath replaces whatever path the origin carries and keeps its scheme, host and port, so an
    // override on a local port still works.
    url.setPath(QStringLiteral("/releases/") + BrandConfig::current().brandWord() + QStringLiteral("/stable/version.json"));
    return url;
}

const Provider<AppUpdateCheckCoordinator> appUpdateCheckCoordinatorProvider{
    [](ProviderRef& ref) {
        const auto jitter = std::chrono::seconds(QRandomGenerator::global()->bounded(61));
        // The coordinator lives in the root container and so never checks for a container that is gone.
        ProviderContainer* root = &ref.container();
        return std::make_shared<AppUpdateCheckCoordinator>(
            [root] {
                root->read(startupServiceProvider).refreshBackendData();
                return AppUpdateChecks::performUpdateCheck(*root);
            },
            jitter);
    },
    "appUpdateCheckCoordinatorProvider"};

AppUpdateCheckCoordinator& AppUpdateChecks::coordinator(ProviderContainer& container)
{
    return container.read(appUpdateCheckCoordinatorProvider);
}

QCoro::Task<bool> AppUpdateChecks::checkForUpdatesNow(ProviderContainer& container)
{
    QFuture<bool> check = coordinator(container).checkNow();
    co_return co_await check;
}



// Withdraws the published offer, but resets the updater only from the three resting states listed.
// In any other state, such as an active operation, the updater is left as it is.
void AppUpdateChecks::clearUpdateOffer(ProviderContainer& container)
{
    container.read(appUpdateProvider).setOffer(std::nullopt);
    AppUpdater& updater = container.read(appUpdaterProvider);
    const AppUpdateStatus status = updater.status();
    if (status == AppUpdateStatus::waitingToRetry || status == AppUpdateStatus::readyToInstall ||
        status == AppUpdateStatus::failed)
        updater.reset();
}

// Returns false only when the metadata is invalid; a presented offer and a deferred one both
// return true. Callers read false as "this source gave nothing usable".
bool AppUpdateChecks::resolveAndNotifyUpdate(ProviderContainer& container, const UpdateCheckResponse& response,
                                             bool mandatoryAllowed)
{
    if (!response.hasValidArtifactMetadata()) {
        appLogger().warning(QStringLiteral("Ignoring incomplete update metadata for ") + response.latestVersion.value_or(QString()));
        trackUpdateOffer(container, QStringLiteral("update_offer_rejected"), response,
                         {{QStringLiteral("error_code"), QStringLiteral("metadata_invalid")}});
        return false;
    }
    // The changes go to a copy, because the backend check still reads the authoritative flag of
    // its own response afterwards. A response marked mandatory becomes optional when
    // mandatoryAllowed is false, and so starts no download by itself.
    UpdateCheckResponse offer = response;
    offer.updateAvailable = true;
    offer.authoritative = false;
    offer.isMandatory = mandatoryAllowed && response.isMandatory;
    const QString version = offer.latestVersion.value_or(QString());
    if (container.read(appUpdaterProvider).prepareForOffer(version)) {
        trackUpdateOffer(container, QStringLiteral("update_offer_presented"), offer,
                         {{QStringLiteral("mandatory"), offer.isMandatory}});
        return notifyUpdate(container, offer);
    }
    appLogger().info(QStringLiteral("Deferring update ") + version + QStringLiteral(" while another update operation is active"));
    // A deferred version counts as handled: the caller then neither clears the current offer nor
    // asks the version file about it.
    return true;
}

// The container is held by reference across the suspensions, so it must outlive the task. Standard
// exceptions are logged and end as false, the same result as finding no update.
QCoro::Task<bool> AppUpdateChecks::performUpdateCheck(ProviderContainer& container)
{
    try {
        if (!AppConstants::isAppVersionKnown()) {
            appLogger().warning(
                QStringLiteral("App update check skipped: installed version is unknown (package metadata unavailable)"));
            clearUpdateOffer(container);
            co_return false;
        }
        auto backend = container.readShared(backendServiceProvider);
        QCoro::Task<Result<UpdateCheckResponse>> asking = backend->checkUpdate(AppConstants::appVersion());
        const Result<UpdateCheckResponse> result = co_await asking;
        bool handled = false;
        bool authoritativeNone = false;
        if (const UpdateCheckResponse* response = result.dataOrNull()) {
            if (response->updateAvailable) {
                handled = resolveAndNotifyUpdate(container, *response, true);
                // The offer is unhandled here only when its metadata was rejected. If the backend
                // is authoritative, the old offer is withdrawn and the check stops; if not, the
                // version file gets its turn.
                if (!handled && response->authoritative)
                    clearUpdateOffer(container);
                authoritativeNone = !handled && response->authoritative;
            } else {
                if (response->authoritative)
                    clearUpdateOffer(container);
                authoritativeNone = response->authoritative;
            }
        } else {
            appLogger().debug(QStringLiteral("Backend update check failed: ") + result.exceptionOrNull()->toString());
        }
        if (handled)
            co_return true;
        if (authoritativeNone)
            co_return false;
        // Reached when the backend call failed, or when its answer was not authoritative and gave
        // no usable offer. For example, a non-authoritative "no update" leaves any earlier offer
        // in place and continues here.
        QCoro::Task<bool> fallback = checkVersionJsonFallback(container);
        co_return co_await fallback;
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Update check error: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}


QCoro::Task<bool> AppUpdateChecks::checkVersionJsonFallback(ProviderContainer& container)
{
    try {
        // Repeated from the main check because this method is public and can be called by itself;
        // without an installed version the parser has nothing to compare with.
        if (!AppConstants::isAppVersionKnown())
            co_return false;
        const QString installed = AppConstants::appVersion();
        QNetworkRequest request(versionFileUrl(container.read(releaseHostProvider)));
        // The limit is ten seconds without data moving, not ten seconds in total. A stalled
        // transfer is aborted and ends in the error branch below.
        request.setTransferTimeout(10'000);
        // The network manager leaves the reply to its caller; the pointer keeps it alive across
        // the wait and deletes it on every way out.
        std::unique_ptr<QNetworkReply> reply(container.read(sharedHttpClientProvider).get(request));
        auto finished = qCoro(reply.get()).waitForFinished();
        co_await finished;
        // Both tests are needed: a reply can finish without a network error and still have a
        // status other than 200, such as 204 with no body to parse.
        if (reply->error() != QNetworkReply::NoError ||
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            co_return false;
        const std::optional<UpdateCheckResponse> offer = ReleaseVersionFile::parse(reply->readAll(), installed);
        if (!offer)
            co_return false;
        const UpdateCheckResponse& response = *offer;
        appLogger().info(QStringLiteral("Update found via version.json: ") + response.latestVersion.value_or(QString()) + QStringLiteral(" (current: ") +
                         installed + QLatin1Char(')'));
        // The version file may never make an update mandatory, so the last argument is false and
        // the user starts the download.
        co_return resolveAndNotifyUpdate(container, response, false);
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("version.json fallback failed (non-critical): ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

} // namespace tarvo
