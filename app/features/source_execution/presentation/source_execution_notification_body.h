#pragma once

#include "features/source_execution/domain/source_execution_notification.h"

namespace tarvo {

// The body of a grouped execution's notice: what it came to, after the full-disk hint when an
// item failed for a full disk.
QString sourceExecutionNotificationBody(const SourceExecutionAggregateNotification& notice);

} // namespace tarvo
