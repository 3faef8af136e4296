#pragma once

#include <QString>

namespace tarvo {

enum class SourceExecutionAggregateNotificationKind { liveStarted, completed, completedWithErrors, failed, needsAttention };

// "liveStarted", "completed", "completedWithErrors", "failed", "needsAttention"
QString sourceExecutionNotificationKindName(SourceExecutionAggregateNotificationKind kind);

// An execution of several items announced as a whole, as one delivery owner claimed it.
struct SourceExecutionAggregateNotification {
    QString executionId;
    QString title;
    SourceExecutionAggregateNotificationKind kind = SourceExecutionAggregateNotificationKind::completed;
    int totalCount = 0;
    int completedCount = 0;
    int skippedCount = 0;
    QString fingerprint;
    QString deliveryOwnerId;
    bool hasDiskFullFailure = false;
    bool operator==(const SourceExecutionAggregateNotification&) const = default;

    QString notificationId() const { return QStringLiteral("source-execution-") + executionId; }
};

// The item counts an execution's completion notice is made once for.
struct SourceExecutionItemCounts {
    int total = 0;
    int completed = 0;
    int failed = 0;
    int skipped = 0;
    int cancelled = 0;
    bool operator==(const SourceExecutionItemCounts&) const = default;
};

// "v1:<kind>:<total>:<completed>:<failed>:<skipped>:<cancelled>:<diskFull>"
QString sourceExecutionCompletionFingerprint(SourceExecutionAggregateNotificationKind kind,
                                             const SourceExecutionItemCounts& counts, bool diskFull);
// "v1:liveStarted:<media id>"
QString sourceExecutionLiveStartFingerprint(const QString& mediaId);

} // namespace tarvo
