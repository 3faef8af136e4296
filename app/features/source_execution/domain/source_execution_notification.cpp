#include "features/source_execution/domain/source_execution_notification.h"

#include <QStringList>

namespace tarvo {

QString sourceExecutionNotificationKindName(SourceExecutionAggregateNotificationKind kind)
{
    switch (kind) {
    case SourceExecutionAggregateNotificationKind::liveStarted:
        return QStringLiteral("liveStarted");
    case SourceExecutionAggregateNotificationKind::completed:
        return QStringLiteral("completed");
    case SourceExecutionAggregateNotificationKind::completedWithErrors:
        return QStringLiteral("completedWithErrors");
    case SourceExecutionAggregateNotificationKind::failed:
        return QStringLiteral("failed");
    case SourceExecutionAggregateNotificationKind::needsAttention:
        return QStringLiteral("needsAttention");
    }
    return QStringLiteral("completed");
}

QString sourceExecutionCompletionFingerprint(SourceExecutionAggregateNotificationKind kind,
                                             const SourceExecutionItemCounts& counts, bool diskFull)
{
    return QStringList{QStringLiteral("v1"),
                       sourceExecutionNotificationKindName(kind),
                       QString::number(counts.total),
                       QString::number(counts.completed),
                       QString::number(counts.failed),
                       QString::number(counts.skipped),
                       QString::number(counts.cancelled),
                       diskFull ? QStringLiteral("true") : QStringLiteral("false")}
        .join(QLatin1Char(':'));
}

QString sourceExecutionLiveStartFingerprint(const QString& mediaId)
{
    return QStringLiteral("v1:liveStarted:") + mediaId;
}

} // namespace tarvo
