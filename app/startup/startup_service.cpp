#include "startup/startup_service.h"

#include "core/config/brand_config.h"
#include "core/desktop/window_service.h"
#include "core/logging/app_logger.h"
#include "core/services/backend_providers.h"
#include "core/platform/url_scheme_registration.h"
#include "core/services/analytics_service.h"
#include "core/services/backend_startup.h"
#include "core/services/notification_center_service.h"
#include "core/update/app_update_check_coordinator.h"
#include "startup/app_update_checks.h"
#include "startup/startup_providers.h"
#include "startup/subscription_poll_service.h"

#include <QCoreApplication>

namespace tarvo {

namespace {

bool urlSchemeRegistered = false;
std::unique_ptr<SubscriptionPollService> subscriptionPoll;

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

void StartupService::resetForTesting()
{
    urlSchemeRegistered = false;
    subscriptionPoll.reset();
}

QCoro::Task<> StartupService::initialize(ProviderContainer& container, QStringList arguments)
{
    Q_UNUSED(arguments);
    if (!urlSchemeRegistered) {
        urlSchemeRegistered = true;
        registerUrlScheme();
    }
    container.read(analyticsServiceProvider).start();
    AppUpdateChecks::coordinator(container).start();
    try {
        auto* root = &container;
        QCoro::Task<std::shared_ptr<TicketPollService>> backend =
            runBackendStartup(container, [root](const QString& title, const QString& body, const QVariantMap& metadata) {
                QMap<QString, QString> meta;
                for (auto it = metadata.begin(); it != metadata.end(); ++it)
                    meta.insert(it.key(), it.value().toString());
                root->read(notificationCenterServiceProvider)
                    .add(AppNotificationType::ticketReply, title, body, std::nullopt,
                         meta.isEmpty() ? std::nullopt : std::optional<QMap<QString, QString>>(meta));
            });
        co_await backend;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Backend startup failed (non-critical): ") + QString::fromUtf8(e.what()));
    }
    startSubscriptionPolling(container);
}

} // namespace tarvo
