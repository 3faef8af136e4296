#include "features/source_execution/presentation/source_execution_notification_body.h"

#include "core/l10n/localization.h"
#include "features/downloads/domain/entities/download_error_code.h"

namespace tarvo {

QString sourceExecutionNotificationBody(const SourceExecutionAggregateNotification& notice)
{
    const int processed = notice.completedCount + notice.skippedCount;
    const TrNamedArgs counts{{QStringLiteral("processed"), QString::number(processed)},
                             {QStringLiteral("total"), QString::number(notice.totalCount)},
                             {QStringLiteral("remaining"), QString::number(notice.totalCount - processed)}};
    QString text;
    switch (notice.kind) {
    case SourceExecutionAggregateNotificationKind::liveStarted:
        text = l10n(QStringLiteral("youtubeSearch.downloadStarted"));
        break;
    case SourceExecutionAggregateNotificationKind::completed:
        text = l10n(QStringLiteral("playlistExecution.notificationCompleted"), counts);
        break;
    case SourceExecutionAggregateNotificationKind::completedWithErrors:
        text = l10n(QStringLiteral("playlistExecution.notificationCompletedWithErrors"), counts);
        break;
    case SourceExecutionAggregateNotificationKind::failed:
        text = l10n(QStringLiteral("playlistExecution.notificationFailed"), counts);
        break;
    case SourceExecutionAggregateNotificationKind::needsAttention:
        text = l10n(QStringLiteral("playlistExecution.notificationNeedsAttention"));
        break;
    }
    if (notice.hasDiskFullFailure)
        text = l10n(DownloadErrorCodeX::hintKey(DownloadErrorCode::diskFull)) + QLatin1Char('\n') + text;
    return text;
}

} // namespace tarvo
