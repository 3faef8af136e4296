#include "features/source_execution/presentation/source_execution_notice_display.h"

#include "core/desktop/notification_service.h"
#include "core/desktop/window_service.h"
#include "core/services/notification_center_service.h"

#include <QMap>
#include <QPointer>

namespace tarvo {

namespace {

AppNotificationType sendCentreType(SourceExecutionAggregateNotificationKind kind)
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

QCoro::Task<> showSourceExecutionNotice(NotificationService& desktop, NotificationCenterService& centre,
                                        SourceExecutionAggregateNotification notice, QString body,
                                        std::function<void()> open)
{
    QPointer<NotificationCenterService> holder(&centre);
    const QString id = notice.notificationId();
    if (WindowService::isFocused()) {
        QCoro::Task<> dismissing = desktop.dismissIdentified(id);
        co_await std::move(dismissing);
    } else {
        QCoro::Task<bool> showing = desktop.showIdentified(id, notice.title, body, std::move(open));
        co_await std::move(showing);
    }
    if (holder)
        holder->add(sendCentreType(notice.kind), notice.title, body, id,
                    QMap<QString, QString>{{QStringLiteral("executionId"), notice.executionId}});
}

} // namespace tarvo
