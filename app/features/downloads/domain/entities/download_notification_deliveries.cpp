/*
 * Joins a notice's type name, title and body into one comparison text; id and metadata stay out.
 */
#include "features/downloads/domain/entities/download_notification_deliveries.h"

namespace tarvo {

QString DownloadNotificationMessage::fingerprint() const
{
    return appNotificationTypeName(type) + QLatin1Char('|') + title + QLatin1Char('|') + body;
}

} // namespace tarvo
