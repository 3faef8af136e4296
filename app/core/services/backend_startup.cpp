#include "core/services/backend_startup.h"

#include "core/logging/app_logger.h"
#include "core/services/backend_providers.h"
#include "core/utils/pii_scrubber.h"

namespace tarvo {

void installTelemetry(ProviderContainer& container, const std::shared_ptr<PreferencesStore>& preferences)
{
    installDiagnosticScrubber();
    TelemetryService::clearLegacyPingState(*preferences);
    auto policy = std::make_shared<TelemetryPolicy>(TelemetryService::isEnabledIn(*preferences));
    auto reporter = std::make_shared<NoOpErrorReporter>();
    reporter->setEnabled(policy->optionalTelemetryEnabled());
    std::weak_ptr<NoOpErrorReporter> weakReporter = reporter;
    policy->addListener([weakReporter](bool enabled) {
        if (auto r = weakReporter.lock())
            r->setEnabled(enabled);
    });
    reporter->init();
    container.overrideWithValue(telemetryPolicyProvider, policy);
    container.overrideWithValue(errorReporterServiceProvider, std::static_pointer_cast<ErrorReporterService>(reporter));
}

QCoro::Task<std::shared_ptr<TicketPollService>> runBackendStartup(ProviderContainer& container,
                                                                  TicketPollService::Notify notify)
{
    auto credentials = container.readShared(secureCredentialStoreProvider);
    co_await credentials->migrateIfNeeded();
    auto auth = container.readShared(deviceAuthServiceProvider);
    QCoro::Task<bool> registeredCheck = auth->isRegistered();
    if (!co_await registeredCheck) {
        QCoro::Task<bool> registration = auth->registerDevice();
        if (!co_await registration)
            co_return std::shared_ptr<TicketPollService>();
    }
    co_await auth->heartbeat();

    auto backend = container.readShared(backendServiceProvider);
    auto poll = std::make_shared<TicketPollService>(backend, std::move(notify), container.readShared(sharedPreferencesProvider));
    poll->start();

    const auto flags = co_await backend->getFlags();
    if (const auto* list = flags.dataOrNull())
        container.read(featureFlagsProvider).set(*list);
    const QList<RemoteConfigResponse> remoteConfig = co_await container.read(remoteConfigCacheServiceProvider).loadIfStale();
    container.read(remoteConfigProvider).set(remoteConfig);
    const auto announcements = co_await backend->getAnnouncements();
    if (const auto* list = announcements.dataOrNull()) {
        auto& preferences = container.read(sharedPreferencesProvider);
        container.read(announcementsProvider)
            .set(visibleAnnouncements(*list, container.read(dismissedAnnouncementIdsProvider).ids, QDateTime::currentDateTime(),
                                      rememberedAnnouncementDismissals(preferences)));
    }
    container.read(errorReporterServiceProvider).setBackendService(backend);
    co_return poll;
}

} // namespace tarvo
