#include "startup/source_execution_notices_composition.h"

#include "core/desktop/desktop_service_providers.h"
#include "core/logging/app_logger.h"
#include "core/utils/clock_provider.h"
#include <QCoroFuture>
#include "core/navigation/navigation_notifier.h"
#include "core/providers/provider_container.h"
#include "core/services/notification_center_service.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/source_execution/data/source_execution_repository.h"
#include "features/source_execution/data/source_execution_notification_delivery.h"
#include "features/source_execution/presentation/providers/source_execution_providers.h"
#include "features/source_execution/presentation/source_execution_notification_body.h"
#include "features/source_execution/presentation/source_execution_notice_display.h"

#include <QUuid>

namespace tarvo {

std::function<QCoro::Task<int>()> sourceExecutionNoticePublisher(ProviderRef& ref)
{
    ProviderContainer* root = &ref.container();
    SourceExecutionNotificationDeliveryService::Dependencies deps;
    deps.repository = ref.readShared(sourceExecutionRepositoryProvider);
    deps.deliveryOwnerId = QStringLiteral("app-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const std::shared_ptr<SettingsNotifier> settings = ref.readShared(settingsProvider);
    deps.notificationsEnabled = [settings] { return settings->state().notificationsEnabled; };
    deps.body = &sourceExecutionNotificationBody;
    deps.show = [root](SourceExecutionAggregateNotification notice, QString body, std::function<void()> open) {
        return showSourceExecutionNotice(root->read(notificationServiceProvider), root->read(notificationCenterServiceProvider), std::move(notice), std::move(body),
                                         std::move(open));
    };
    deps.openExecution = sourceExecutionNoticeOpener(*root);
    auto service = std::make_shared<SourceExecutionNotificationDeliveryService>(std::move(deps));
    return [service] { return service->publishPending(); };
}

std::function<void(QString executionId)> sourceExecutionNoticeOpener(ProviderContainer& container)
{
    ProviderContainer* root = &container;
    return [root](QString executionId) {
        root->read(navigationProvider).navigateToHome();
        root->read(pendingPlaylistExecutionOpenProvider).set(executionId);
    };
}

std::function<QCoro::Task<void>(qint64 downloadId)> sourceExecutionLiveStartRecorder(ProviderContainer& container)
{
    ProviderContainer* root = &container;
    return [root](qint64 downloadId) -> QCoro::Task<void> {
        try {
            const std::shared_ptr<SourceExecutionRepository> repository = root->readShared(sourceExecutionRepositoryProvider);
            QFuture<bool> recording = repository->markLiveDownloadStarted(downloadId, root->read(clockProvider).now());
            co_await recording;
        } catch (const std::exception& error) {
            appLogger().warning(QStringLiteral("[Source execution] The live start of download %1 was not recorded: %2")
                                    .arg(downloadId)
                                    .arg(QString::fromUtf8(error.what())));
        }
    };
}

} // namespace tarvo
