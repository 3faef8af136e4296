#include "startup/source_execution_notices_composition.h"

#include "core/desktop/notification_service.h"
#include "core/logging/app_logger.h"
#include "core/utils/clock_provider.h"
#include <QCoroFuture>
#include "core/desktop/window_service.h"
#include "core/navigation/navigation_notifier.h"
#include "core/providers/provider_container.h"
#include "core/services/notification_center_service.h"
#include "features/settings/presentation/settings_providers.h"
#include "features/source_execution/data/source_execution_notification_delivery.h"
#include "features/source_execution/data/source_execution_providers.h"
#include "features/source_execution/presentation/source_execution_notification_body.h"

#include <QUuid>

namespace tarvo {

namespace {

AppNotificationType secnCentreType(SourceExecutionAggregateNotificationKind kind)
{
    switch (kind) {
    case SourceExecutionAggregateNotificationKind::liveStarted:
        return AppNotificationType::downloadStarted;
    case SourceExecutionAggregateNotificationKind::completed:
        return AppNotificationType::downloadComplete;
    default:
        return AppNotificationType::downloadFailed;
    }
}

} // namespace

std::function<QCoro::Task<int>()> sourceExecutionNoticePublisher(ProviderRef& ref)
{
    ProviderContainer* root = &ref.container();
    SourceExecutionNotificationDeliveryService::Dependencies deps;
    deps.repository = ref.readShared(sourceExecutionRepositoryProvider);
    deps.deliveryOwnerId = QStringLiteral("app-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const std::shared_ptr<SettingsNotifier> settings = ref.readShared(settingsProvider);
    deps.notificationsEnabled = [settings] { return settings->state().notificationsEnabled; };
    deps.body = &sourceExecutionNotificationBody;
    deps.show = [root](SourceExecutionAggregateNotification notice, QString body, std::function<void()> open) -> QCoro::Task<> {
        const QString id = notice.notificationId();
        if (WindowService::isFocused()) {
            QCoro::Task<> dismissing = NotificationService::instance().dismissIdentified(id);
            co_await std::move(dismissing);
        } else {
            QCoro::Task<bool> showing = NotificationService::instance().showIdentified(id, notice.title, body, open);
            co_await std::move(showing);
        }
        root->read(notificationCenterServiceProvider)
            .add(secnCentreType(notice.kind), notice.title, body, id,
                 QMap<QString, QString>{{QStringLiteral("executionId"), notice.executionId}});
    };
    deps.openExecution = [root](QString) { root->read(navigationProvider).navigateToHome(); };
    auto service = std::make_shared<SourceExecutionNotificationDeliveryService>(std::move(deps));
    return [service] { return service->publishPending(); };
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
