#include "startup/startup_service.h"

#include "core/config/brand_config.h"
#include "core/desktop/window_service.h"
#include "core/logging/app_logger.h"
#include "core/services/backend_providers.h"
#include "core/platform/url_scheme_registration.h"
#include "bridge/native_panic_recovery_service.h"
#include "core/errors/instrumentation.h"
#include "core/services/analytics_service.h"
#include "core/services/legacy_cookie_preferences_cleaner.h"
#include "core/storage/preferences_providers.h"
#include "core/update/update_install_ack_service.h"
#include "core/update/update_smoke_handoff.h"

#include <QProcessEnvironment>
#include <QTimer>
#include "core/services/notification_center_service.h"
#include "core/services/ticket_poll_service.h"
#include "core/storage/preferences_providers.h"
#include "core/services/secure_credential_providers.h"
#include "core/update/app_update_check_coordinator.h"
#include "startup/app_update_checks.h"
#include "startup/startup_providers.h"
#include "core/services/subscription_poll_service.h"

#include <QCoreApplication>

namespace tarvo {

namespace {

bool urlSchemeRegistered = false;
std::unique_ptr<SubscriptionPollService> subscriptionPoll;
std::shared_ptr<TicketPollService> ticketPoll;
std::optional<QDateTime> lastHeartbeat;
std::optional<QDateTime> lastAnnouncementsFetch;
TimeSource clock = systemTimeSource();

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

QCoro::Task<> fetchFeatureFlags(ProviderContainer& container)
{
    try {
        auto backend = container.readShared(backendServiceProvider);
        QCoro::Task<Result<QList<FeatureFlagResponse>>> asking = backend->getFlags();
        const Result<QList<FeatureFlagResponse>> flags = co_await asking;
        if (const auto* list = flags.dataOrNull()) {
            container.read(featureFlagsProvider).set(*list);
            appLogger().debug(QStringLiteral("Loaded %1 feature flag(s)").arg(list->size()));
        } else {
            appLogger().debug(QStringLiteral("Feature flags fetch failed (non-critical): ") + flags.exceptionOrNull()->toString());
        }
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Feature flags error: ") + errorText(e));
    }
}

QCoro::Task<> fetchRemoteConfig(ProviderContainer& container)
{
    try {
        QCoro::Task<QList<RemoteConfigResponse>> loading = container.read(remoteConfigCacheServiceProvider).loadIfStale();
        const QList<RemoteConfigResponse> entries = co_await loading;
        container.read(remoteConfigProvider).set(entries);
        appLogger().debug(QStringLiteral("Loaded %1 remote config(s)").arg(entries.size()));
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Remote config error: ") + errorText(e));
    }
}

QCoro::Task<> fetchAnnouncements(ProviderContainer& container)
{
    // Counted before the request: a failed fetch also waits for the next refresh.
    lastAnnouncementsFetch = clock();
    try {
        auto backend = container.readShared(backendServiceProvider);
        QCoro::Task<Result<QList<AnnouncementResponse>>> asking = backend->getAnnouncements();
        const Result<QList<AnnouncementResponse>> announcements = co_await asking;
        const auto* list = announcements.dataOrNull();
        if (!list) {
            appLogger().debug(QStringLiteral("Announcements fetch failed (non-critical): ") +
                              announcements.exceptionOrNull()->toString());
            co_return;
        }
        QSet<QString> remembered;
        try {
            remembered = rememberedAnnouncementDismissals(container.read(sharedPreferencesProvider));
        } catch (...) {
        }
        const QList<AnnouncementResponse> visible =
            visibleAnnouncements(*list, container.read(dismissedAnnouncementIdsProvider).ids, clock(), remembered);
        container.read(announcementsProvider).set(visible);
        if (!visible.isEmpty())
            appLogger().info(QStringLiteral("Loaded %1 active announcement(s)").arg(visible.size()));
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Announcements error: ") + errorText(e));
    }
}

// The heartbeat's outcome does not matter to what follows it.
QCoro::Task<> sendHeartbeat(std::shared_ptr<DeviceAuthService> auth)
{
    try {
        QCoro::Task<> beat = auth->heartbeat();
        co_await beat;
    } catch (...) {
    }
}

QCoro::Task<> heartbeatThenAnnouncements(ProviderContainer& container, std::shared_ptr<DeviceAuthService> auth)
{
    QCoro::Task<> beat = sendHeartbeat(std::move(auth));
    co_await beat;
    QCoro::Task<> fetch = fetchAnnouncements(container);
    co_await fetch;
}

QCoro::Task<> recoverPendingNativePanics(ProviderContainer& container)
{
    try {
        std::weak_ptr<BackendService> weak = container.readShared(backendServiceProvider);
        const NativePanicRecoveryService& recovery = NativePanicRecoveryService::instance();
        QCoro::Task<QString> resolving = recovery.resolvePanicDirectory();
        const QString folder = co_await resolving;
        QCoro::Task<int> recovering = recovery.recoverPending(folder, [weak](NativePanicReport report) -> QCoro::Task<bool> {
            auto backend = weak.lock();
            if (!backend)
                co_return false;
            QCoro::Task<Result<CrashResponse>> submit =
                backend->submitCrash(report.message, report.contextJson, QStringLiteral("critical"), report.backtrace);
            const Result<CrashResponse> answer = co_await submit;
            co_return answer.isSuccess();
        });
        const int handled = co_await recovering;
        if (handled > 0)
            appLogger().info(QStringLiteral("Recovered %1 native panic report(s)").arg(handled));
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Native panic recovery failed: ") + errorText(e));
    }
}

void startTicketPolling(ProviderContainer& container)
{
    try {
        auto* root = &container;
        ticketPoll = std::make_shared<TicketPollService>(
            container.readShared(backendServiceProvider),
            [root](const QString& title, const QString& body, const QVariantMap& metadata) {
                QMap<QString, QString> meta;
                for (auto it = metadata.begin(); it != metadata.end(); ++it)
                    meta.insert(it.key(), it.value().toString());
                root->read(notificationCenterServiceProvider)
                    .add(AppNotificationType::ticketReply, title, body, std::nullopt,
                         meta.isEmpty() ? std::nullopt : std::optional<QMap<QString, QString>>(meta));
            },
            container.readShared(sharedPreferencesProvider));
        ticketPoll->start();
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Ticket polling start failed (non-critical): ") + errorText(e));
    }
}

// Registers when needed; false when the registration failed.
QCoro::Task<bool> ensureRegistered(const std::shared_ptr<DeviceAuthService>& auth, bool announce)
{
    QCoro::Task<bool> asking = auth->isRegistered();
    if (co_await asking)
        co_return true;
    if (announce)
        appLogger().info(QStringLiteral("First launch: registering device with backend..."));
    QCoro::Task<bool> registering = auth->registerDevice();
    co_return co_await registering;
}

QCoro::Task<> initializeGo(ProviderContainer& container)
{
    QCoro::Task<> migration = container.read(secureCredentialStoreProvider).migrateIfNeeded();
    co_await migration;
    auto auth = container.readShared(deviceAuthServiceProvider);
    QCoro::Task<bool> registration = ensureRegistered(auth, true);
    if (!co_await registration) {
        appLogger().warning(QStringLiteral("Device registration failed, will retry next launch"));
        co_return;
    }
    lastHeartbeat = clock();
    QCoro::Task<> heartbeat = heartbeatThenAnnouncements(container, auth);
    Q_UNUSED(heartbeat);
    container.read(errorReporterServiceProvider).setBackendService(container.readShared(backendServiceProvider));
    QCoro::Task<> recovery = recoverPendingNativePanics(container);
    Q_UNUSED(recovery);
    startTicketPolling(container);
    QCoro::Task<> flags = fetchFeatureFlags(container);
    QCoro::Task<> remoteConfig = fetchRemoteConfig(container);
    Q_UNUSED(flags);
    Q_UNUSED(remoteConfig);
    appLogger().info(QStringLiteral("Go backend startup tasks completed"));
}

// The brand on the older backend registers with the operational one for crash reports and flags.
QCoro::Task<> registerCorvantaWithGoBackend(ProviderContainer& container)
{
    try {
        auto auth = container.readShared(deviceAuthServiceProvider);
        QCoro::Task<bool> registration = ensureRegistered(auth, false);
        if (!co_await registration) {
            appLogger().debug(QStringLiteral("Corvanta Go registration deferred \u2014 will retry next launch"));
            co_return;
        }
        lastHeartbeat = clock();
        QCoro::Task<> heartbeat = sendHeartbeat(auth);
        co_await heartbeat;
        container.read(errorReporterServiceProvider).setBackendService(container.readShared(backendServiceProvider));
        QCoro::Task<> recovery = recoverPendingNativePanics(container);
        QCoro::Task<> flags = fetchFeatureFlags(container);
        Q_UNUSED(recovery);
        Q_UNUSED(flags);
        appLogger().info(QStringLiteral("Corvanta registered with Go backend for operational features"));
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Corvanta Go backend registration failed (non-critical): ") + errorText(e));
    }
}

QCoro::Task<> backendStartBody(ProviderContainer& container)
{
    if (BrandConfig::current().backendType() == BackendType::go) {
        QCoro::Task<> go = initializeGo(container);
        co_await go;
        co_return;
    }
    QCoro::Task<> migration = container.read(secureCredentialStoreProvider).migrateIfNeeded();
    co_await migration;
    QCoro::Task<> registration = registerCorvantaWithGoBackend(container);
    co_await registration;
}

void startSubscriptionPolling(ProviderContainer& container)
{
    try {
        auto sources = container.read(startupSubsystemsProvider).followedSources();
        if (!sources)
            throw std::runtime_error("followed channels are not part of this build");
        if (!subscriptionPoll) {
            subscriptionPoll = std::make_unique<SubscriptionPollService>(std::move(sources));
            subscriptionPoll->start();
        }
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Subscription polling start failed (non-critical): ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> registerUrlScheme()
{
    try {
        const BrandConfig& brand = BrandConfig::current();
        QCoro::Task<UrlSchemeRegistration::Result> registration = UrlSchemeRegistration::registerScheme(
            brand.brandWord(), WindowService::windowTitle(), brand.applicationId(), QCoreApplication::applicationFilePath());
        co_await registration;
        appLogger().debug(QStringLiteral("Desktop ") + brand.brandWord() + QStringLiteral(":// URL scheme registered"));
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("URL scheme registration skipped: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

bool StartupService::heartbeatRefreshDue(const std::optional<QDateTime>& lastHeartbeatAt, const QDateTime& now)
{
    return lastHeartbeatAt && lastHeartbeatAt->secsTo(now) >= 6 * 3600;
}

void StartupService::resetForTesting(TimeSource testClock)
{
    urlSchemeRegistered = false;
    subscriptionPoll.reset();
    ticketPoll.reset();
    lastHeartbeat.reset();
    lastAnnouncementsFetch.reset();
    clock = testClock ? std::move(testClock) : systemTimeSource();
}

std::optional<QDateTime> StartupService::lastHeartbeatAt() { return lastHeartbeat; }
std::optional<QDateTime> StartupService::lastAnnouncementsFetchAt() { return lastAnnouncementsFetch; }

QCoro::Task<> StartupService::startBackend(ProviderContainer& container)
{
    const QVariantMap attributes{
        {QStringLiteral("backend"),
         BrandConfig::current().backendType() == BackendType::go ? QStringLiteral("go") : QStringLiteral("php")},
        {QStringLiteral("brand"), BrandConfig::current().brandWord()}};
    auto* root = &container;
    QCoro::Task<> instrumented = instrumentedAsync<void>(
        QStringLiteral("startup.backend_init"), [root] { return backendStartBody(*root); }, attributes,
        [](const Exception& error, const QString&) {
            appLogger().warning(QStringLiteral("Backend startup failed (non-critical): ") + error.message());
        },
        container.readShared(errorReporterServiceProvider));
    co_await instrumented;
}

void StartupService::refreshBackendData(ProviderContainer& container)
{
    const QDateTime now = clock();
    if (announcementsRefreshDue(lastAnnouncementsFetch, now)) {
        QCoro::Task<> fetch = fetchAnnouncements(container);
        Q_UNUSED(fetch);
    }
    if (heartbeatRefreshDue(lastHeartbeat, now)) {
        lastHeartbeat = now;
        QCoro::Task<> beat = sendHeartbeat(container.readShared(deviceAuthServiceProvider));
        Q_UNUSED(beat);
    }
}

QCoro::Task<> StartupService::initialize(ProviderContainer& container, QStringList arguments)
{
    if (std::optional<UpdateSmokeRequest> smoke =
            UpdateSmokeHandoff::parse(arguments, QProcessEnvironment::systemEnvironment())) {
        // An automated check of the installer hand-off; the normal start goes on meanwhile.
        auto* root = &container;
        QTimer::singleShot(3000, QCoreApplication::instance(), [root, request = *smoke] {
            QCoro::Task<void> run = UpdateSmokeHandoff::run(*root, request);
            Q_UNUSED(run);
        });
    }
    {
        // Cookies of earlier builds kept in plain text go before anything else runs; a failure here
        // leaves the rest of this start to the next one.
        QCoro::Task<int> cleanRecords = LegacyCookiePreferencesCleaner::clean(container.read(sharedPreferencesProvider));
        const int records = co_await cleanRecords;
        if (records > 0)
            appLogger().info(QStringLiteral("Removed %1 obsolete plaintext cookie records").arg(records));
        QCoro::Task<int> cleanFiles = LegacyCookiePreferencesCleaner::cleanCookieFiles();
        const int files = co_await cleanFiles;
        if (files > 0)
            appLogger().info(QStringLiteral("Removed %1 obsolete unmanaged cookie files").arg(files));
    }
    if (!urlSchemeRegistered) {
        urlSchemeRegistered = true;
        registerUrlScheme();
    }
    container.read(analyticsServiceProvider).start();
    {
        // Whether the last hand-off to the installer took; not waited for.
        auto reconcile = [](ProviderContainer& root) -> QCoro::Task<> {
            try {
                auto analytics = root.readShared(analyticsServiceProvider);
                QCoro::Task<> acknowledge = UpdateInstallAckService::reconcileOnStartup(
                    root.readShared(sharedPreferencesProvider), AppConstants::appVersion(),
                    [analytics]() { return analytics->flush(); },
                    [analytics, at = &root](const QString& name, const QVariantMap& properties) {
                        analytics->track(name, properties);
                        try {
                            UpdateInstallAckService::postNotAppliedNotice(at->read(notificationCenterServiceProvider), name,
                                                                          properties);
                        } catch (const std::exception& e) {
                            appLogger().debug(QStringLiteral("Update not-applied notice skipped: ") + QString::fromUtf8(e.what()));
                        }
                    });
                co_await acknowledge;
            } catch (const std::exception& e) {
                appLogger().debug(QStringLiteral("Pending update install ack skipped: ") + QString::fromUtf8(e.what()));
            }
        };
        QCoro::Task<> reconciling = reconcile(container);
        Q_UNUSED(reconciling);
    }
    AppUpdateChecks::coordinator(container).start();
    QCoro::Task<> backend = startBackend(container);
    co_await backend;
    startSubscriptionPolling(container);
}

} // namespace tarvo
