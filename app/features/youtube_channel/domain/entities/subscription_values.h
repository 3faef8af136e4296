#pragma once

#include "core/database/queries/discovered_item_queries.h"
#include "core/services/followed_sources.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tarvo {

// What happens to the new items of a source. Anything stored other than "notifyAndAutoDownload"
// reads as notifyOnly.
enum class SubscriptionWatchMode { notifyOnly, notifyAndAutoDownload };
QString toDbString(SubscriptionWatchMode mode);
SubscriptionWatchMode watchModeFromDbString(const QString& text);

// Anything stored other than "seen" reads as unread.
enum class SubscriptionReadState { unread, seen };
QString toDbString(SubscriptionReadState state);
SubscriptionReadState readStateFromDbString(const QString& text);

// Anything stored other than "admitting", "admitted" or "failed" reads as notRequested.
enum class SubscriptionAdmissionState { notRequested, admitting, admitted, failed };
QString toDbString(SubscriptionAdmissionState state);
SubscriptionAdmissionState admissionStateFromDbString(const QString& text);

// The stored text of a schedule ("hourly", ... "manual"); parsing anything else, or nothing,
// gives hourly.
QString toDbString(SubscriptionScanSchedule schedule);
SubscriptionScanSchedule parseScanSchedule(const std::optional<QString>& text);

// The scan's candidates are stored as the database layer declares them.
using SubscriptionDiscoveryCandidate = db::SubscriptionDiscoveryCandidate;

// One item of a source's feed.
struct SubscriptionDiscoveredItem {
    qint64 id = 0;
    qint64 subscriptionId = 0;
    QString channelId;
    QString channelName;
    QString videoId;
    QString sourceUrl;
    QString title;
    std::optional<QString> thumbnailUrl;
    std::optional<QDateTime> publishedAt;
    SubscriptionReadState readState = SubscriptionReadState::unread;
    SubscriptionAdmissionState admissionState = SubscriptionAdmissionState::notRequested;
    // The linked download's stored status, in the feed only.
    std::optional<QString> downloadStatus;
    bool operator==(const SubscriptionDiscoveredItem&) const = default;
};

struct SubscriptionCheckResult {
    int newItemCount = 0;
    bool operator==(const SubscriptionCheckResult&) const = default;
};

// Outcome codes of a scan, as stored in last_check_error_code.
namespace subscriptionCheckCode {
inline const QString network = QStringLiteral("network");
inline const QString authenticationRequired = QStringLiteral("authentication_required");
inline const QString invalidSubscription = QStringLiteral("invalid_subscription");
inline const QString sourceCheckFailed = QStringLiteral("source_check_failed");
inline const QString boundedCursorMiss = QStringLiteral("bounded_cursor_miss");
} // namespace subscriptionCheckCode

// The cursor stored after a scan that listed nothing.
inline const QString kEmptyChannelBaseline = QStringLiteral("__empty_channel_baseline__");

} // namespace tarvo
