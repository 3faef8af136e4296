#include "startup/startup_service.h"

#include "core/theme/app_typography.h"

#include "core/platform/stable_executable_path.h"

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
#include <QPointer>

namespace tarvo {

namespace {

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The heartbeat's outcome does not matter to what follows it.
QCoro::Task<> sendHeartbeat(std::shared_ptr<DeviceAuthService> auth)
{
    try {
        QCoro::Task<> beat = auth->heartbeat();
        co_await beat;
    } catch (...) {
    }
}

QCoro::Task<> recoverPendingNativePanics(ProviderContainer& container)
{
    try {
        std::weak_ptr<BackendService> weak = container.readShared(backendServiceProvider);
        // The native library's own panic folder, set up before the root container exists.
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

QCoro::Task<> registerUrlScheme()
{
    try {
        const BrandConfig& brand = BrandConfig::current();
        QCoro::Task<UrlSchemeRegistration::Result> registration = UrlSchemeRegistration::registerScheme(
            brand.brandWord(), WindowService::windowTitle(), brand.applicationId(), stableExecutablePath(),
            AppAssets::resource(AppAssets::logoMark()));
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

StartupService::StartupService(ProviderContainer& container, Options options)
    : m_container(container), m_options(std::move(options))
{
    if (!m_options.clock)
        m_options.clock = systemTimeSource();
}

StartupService::~StartupService() = default;

QCoro::Task<> StartupService::fetchFeatureFlags()
{
    QPointer<StartupService> self(this);
    try {
        auto backend = m_container.readShared(backendServiceProvider);
        QCoro::Task<Result<QList<FeatureFlagResponse>>> asking = backend->getFlags();
        const Result<QList<FeatureFlagResponse>> flags = co_await asking;
        if (!self)
            co_return;
        if (const auto* list = flags.dataOrNull()) {
            m_container.read(featureFlagsProvider).set(*list);
            appLogger().debug(QStringLiteral("Loaded %1 feature flag(s)").arg(list->size()));
        } else {
            appLogger().debug(QStringLiteral("Feature flags fetch failed (non-critical): ") + flags.exceptionOrNull()->toString());
        }
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Feature flags error: ") + errorText(e));
    }
}

QCoro::Task<> StartupService::fetchRemoteConfig()
{
    QPointer<StartupService> self(this);
    try {
        QCoro::Task<QList<RemoteConfigResponse>> loading = m_container.read(remoteConfigCacheServiceProvider).loadIfStale();
        const QList<RemoteConfigResponse> entries = co_await loading;
        if (!self)
            co_return;
        m_container.read(remoteConfigProvider).set(entries);
        appLogger().debug(QStringLiteral("Loaded %1 remote config(s)").arg(entries.size()));
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Remote config error: ") + errorText(e));
    }
}

QCoro::Task<> StartupService::fetchAnnouncements()
{
    // Counted before the request: a failed fetch also waits for the next refresh.
    m_lastAnnouncementsFetch = m_options.clock();
    QPointer<StartupService> self(this);
    ProviderContainer& container = m_container;
    try {
        auto backend = container.readShared(backendServiceProvider);
        QCoro::Task<Result<QList<AnnouncementResponse>>> asking = backend->getAnnouncements();
        const Result<QList<AnnouncementResponse>> announcements = co_await asking;
        // The service goes with its container: nothing is left to show the answer in.
        if (!self)
            co_return;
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
            visibleAnnouncements(*list, container.read(dismissedAnnouncementIdsProvider).ids, m_options.clock(), remembered);
        container.read(announcementsProvider).set(visible);
        if (!visible.isEmpty())
            appLogger().info(QStringLiteral("Loaded %1 active announcement(s)").arg(visible.size()));
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Announcements error: ") + errorText(e));
    }
}

QCoro::Task<> StartupService::heartbeatThenAnnouncements()
{
    QPointer<StartupService> self(this);
    QCoro::Task<> beat = sendHeartbeat(m_container.readShared(deviceAuthServiceProvider));
    co_await beat;
    if (!self)
        co_return;
    QCoro::Task<> fetch = fetchAnnouncements();
    co_await fetch;
}

void StartupService::startTicketPolling()
{
    try {
        // The poll is this service's and so ends with the container the notice goes to.
        ProviderContainer* root = &m_container;
        m_ticketPoll = std::make_unique<TicketPollService>(
            m_container.readShared(backendServiceProvider),
            [root](const QString& title, const QString& body, const QVariantMap& metadata) {
                QMap<QString, QString> meta;
                for (auto it = metadata.begin(); it != metadata.end(); ++it)
                    meta.insert(it.key(), it.value().toString());
                root->read(notificationCenterServiceProvider)
                    .add(AppNotificationType::ticketReply, title, body, std::nullopt,
                         meta.isEmpty() ? std::nullopt : std::optional<QMap<QString, QString>>(meta));
            },
            m_container.readShared(sharedPreferencesProvider), m_options.ticketPollFirstDelay,
            m_options.ticketPollInterval);
        m_ticketPoll->start();
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Ticket polling start failed (non-critical): ") + errorText(e));
    }
}

// The brand whose own backend is the operational one: registration, heartbeat, crash reports,
// tickets, flags, remote configuration and announcements.
QCoro::Task<> StartupService::startOperationalBackend()
{
    QPointer<StartupService> self(this);
    ProviderContainer& container = m_container;
    QCoro::Task<> migration = container.read(secureCredentialStoreProvider).migrateIfNeeded();
    co_await migration;
    if (!self)
        co_return;
    auto auth = container.readShared(deviceAuthServiceProvider);
    QCoro::Task<bool> registration = ensureRegistered(auth, true);
    const bool registered = co_await registration;
    if (!self)
        co_return;
    if (!registered) {
        appLogger().warning(QStringLiteral("Device registration failed, will retry next launch"));
        co_return;
    }
    m_lastHeartbeat = m_options.clock();
    QCoro::Task<> heartbeat = heartbeatThenAnnouncements();
    Q_UNUSED(heartbeat);
    container.read(errorReporterServiceProvider).setBackendService(container.readShared(backendServiceProvider));
    QCoro::Task<> recovery = recoverPendingNativePanics(container);
    Q_UNUSED(recovery);
    startTicketPolling();
    QCoro::Task<> flags = fetchFeatureFlags();
    QCoro::Task<> remoteConfig = fetchRemoteConfig();
    Q_UNUSED(flags);
    Q_UNUSED(remoteConfig);
    appLogger().info(QStringLiteral("Go backend startup tasks completed"));
}

// The brand on the older backend registers with the operational one for crash reports and flags.
QCoro::Task<> StartupService::registerForOperationalFeatures()
{
    QPointer<StartupService> self(this);
    ProviderContainer& container = m_container;
    try {
        auto auth = container.readShared(deviceAuthServiceProvider);
        QCoro::Task<bool> registration = ensureRegistered(auth, false);
        const bool registered = co_await registration;
        if (!self)
            co_return;
        if (!registered) {
            appLogger().debug(QStringLiteral("Corvanta Go registration deferred \u2014 will retry next launch"));
            co_return;
        }
        m_lastHeartbeat = m_options.clock();
        QCoro::Task<> heartbeat = sendHeartbeat(auth);
        co_await heartbeat;
        if (!self)
            co_return;
        container.read(errorReporterServiceProvider).setBackendService(container.readShared(backendServiceProvider));
        QCoro::Task<> recovery = recoverPendingNativePanics(container);
        QCoro::Task<> flags = fetchFeatureFlags();
        Q_UNUSED(recovery);
        Q_UNUSED(flags);
        appLogger().info(QStringLiteral("Corvanta registered with Go backend for operational features"));
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Corvanta Go backend registration failed (non-critical): ") + errorText(e));
    }
}

QCoro::Task<> StartupService::backendStartBody()
{
    if (BrandConfig::current().backendType() == BackendType::go) {
        QCoro::Task<> operational = startOperationalBackend();
        co_await operational;
        co_return;
    }
    QPointer<StartupService> self(this);
    QCoro::Task<> migration = m_container.read(secureCredentialStoreProvider).migrateIfNeeded();
    co_await migration;
    if (!self)
        co_return;
    QCoro::Task<> registration = registerForOperationalFeatures();
    co_await registration;
}

void StartupService::startSubscriptionPolling()
{
    try {
        auto sources = m_container.read(startupSubsystemsProvider).followedSources(m_container);
        if (!sources)
            throw std::runtime_error("followed channels are not part of this build");
        if (!m_subscriptionPoll) {
            m_subscriptionPoll = std::make_unique<SubscriptionPollService>(std::move(sources));
            m_subscriptionPoll->start();
        }
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Subscription polling start failed (non-critical): ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> StartupService::startBackend()
{
    const QVariantMap attributes{
        {QStringLiteral("backend"),
         BrandConfig::current().backendType() == BackendType::go ? QStringLiteral("go") : QStringLiteral("php")},
        {QStringLiteral("brand"), BrandConfig::current().brandWord()}};
    QCoro::Task<> instrumented = instrumentedAsync<void>(
        QStringLiteral("startup.backend_init"), [this] { return backendStartBody(); }, attributes,
        [](const Exception& error, const QString&) {
            appLogger().warning(QStringLiteral("Backend startup failed (non-critical): ") + error.message());
        },
        m_container.readShared(errorReporterServiceProvider));
    co_await instrumented;
}

void StartupService::refreshBackendData()
{
    const QDateTime now = m_options.clock();
    if (announcementsRefreshDue(m_lastAnnouncementsFetch, now)) {
        QCoro::Task<> fetch = fetchAnnouncements();
        Q_UNUSED(fetch);
    }
    if (heartbeatRefreshDue(m_lastHeartbeat, now)) {
        m_lastHeartbeat = now;
        QCoro::Task<> beat = sendHeartbeat(m_container.readShared(deviceAuthServiceProvider));
        Q_UNUSED(beat);
    }
}

QCoro::Task<> StartupService::initialize(QStringList arguments)
{
    QPointer<StartupService> self(this);
    ProviderContainer& container = m_container;
    if (std::optional<UpdateSmokeRequest> smoke =
            UpdateSmokeHandoff::parse(arguments, QProcessEnvironment::systemEnvironment())) {
        // An automated check of the installer hand-off; the normal start goes on meanwhile.
        auto* root = &container;
        QTimer::singleShot(3000, this, [root, request = *smoke] {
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
        if (!self)
            co_return;
    }
    if (!m_urlSchemeRegistered) {
        m_urlSchemeRegistered = true;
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
    QCoro::Task<> backend = startBackend();
    co_await backend;
    if (self)
        startSubscriptionPolling();
}

} // namespace tarvo
