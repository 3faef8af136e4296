#pragma once

#include "features/source_execution/domain/source_execution_notification.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace tarvo {

class NotificationCenterService;
class NotificationService;

// Shows one grouped execution's notice: on the desktop, replacing the execution's earlier one,
// unless the main window has the focus (its desktop notice is then taken away); always in the
// notification centre.
QCoro::Task<> showSourceExecutionNotice(NotificationService& desktop, NotificationCenterService& centre,
                                        SourceExecutionAggregateNotification notice, QString body,
                                        std::function<void()> open);

} // namespace tarvo
