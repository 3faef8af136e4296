/*
 * Turns the stored state of followed sources and their uploads into the labels, order and dates
 * the workspace shows. The functions keep no state of their own: the clock, the unread counts and
 * the sort come in as arguments, so equal input gives equal output in one language and time zone.
 * statusText builds on the two predicates for sign-in and auto-download settings, and the order of
 * its tests decides which condition a source reports.
 */
#include "features/youtube_channel/presentation/following_workspace/following_rules.h"

#include "core/l10n/localization.h"
#include "features/youtube_channel/domain/entities/followed_source_identity.h"
#include "features/youtube_channel/domain/subscription_auto_download_config.h"

#include <QMap>
#include <QTime>

#include <algorithm>

namespace tarvo {

// Built on the first call and shared by reference after that. The order matters beyond display:
// the workspace uses a position in this list as the index in its schedule box, in both directions.
const QList<SubscriptionScanSchedule>& FollowingRules::schedules()
{
    static const QList<SubscriptionScanSchedule> all{
        SubscriptionScanSchedule::hourly,       SubscriptionScanSchedule::every3Hours, SubscriptionScanSchedule::every6Hours,
        SubscriptionScanSchedule::every12Hours, SubscriptionScanSchedule::daily,       SubscriptionScanSchedule::every3Days,
        SubscriptionScanSchedule::manual};
    return all;
}

// A value that matches no case, such as one cast from a stray number, gets the hourly label.
QString FollowingRules::scheduleLabel(SubscriptionScanSchedule schedule)
{
    switch (schedule) {
    case SubscriptionScanSchedule::hourly: return l10n(QStringLiteral("following.scheduleHourly"));
    case SubscriptionScanSchedule::every3Hours: return l10n(QStringLiteral("following.schedule3Hours"));
    case SubscriptionScanSchedule::every6Hours: return l10n(QStringLiteral("following.schedule6Hours"));
    case SubscriptionScanSchedule::every12Hours: return l10n(QStringLiteral("following.schedule12Hours"));
    case SubscriptionScanSchedule::daily: return l10n(QStringLiteral("following.scheduleDaily"));
    case SubscriptionScanSchedule::every3Days: return l10n(QStringLiteral("following.schedule3Days"));
    case SubscriptionScanSchedule::manual: return l10n(QStringLiteral("following.scheduleManual"));
    }
    return l10n(QStringLiteral("following.scheduleHourly"));
}

// Sorts its own copy, so the caller's list stays as it was. The sorts are stable: sources that
// compare equal keep the order they came in and don't swap places between rebuilds.
QList<SubscribedChannel> FollowingRules::sortedSources(QList<SubscribedChannel> sources, FollowingChannelSort sort,
                                                       const QMap<qint64, qint64>& unread)
{
    // A source that was never checked counts as time 0, which puts it last among those with the
    // same unread count.
    const auto checkedAt = [](const SubscribedChannel& s) {
        return s.lastChecked ? s.lastChecked->toMSecsSinceEpoch() : qint64(0);
    };
    switch (sort) {
    case FollowingChannelSort::recentActivity:
        // Unread count first, then the latest check. With A (2 unread, checked yesterday), B
        // (none, checked now) and C (2 unread, checked now) the order is C, A, B.
        std::stable_sort(sources.begin(), sources.end(), [&](const SubscribedChannel& a, const SubscribedChannel& b) {
            const qint64 ua = unread.value(a.id, 0);
            const qint64 ub = unread.value(b.id, 0);
            if (ua != ub)
                return ua > ub;
            return checkedAt(a) > checkedAt(b);
        });
        break;
    case FollowingChannelSort::name:
        // Lower case on both sides puts "apple" before "Banana"; a plain comparison would put
        // capitals first.
        std::stable_sort(sources.begin(), sources.end(), [](const SubscribedChannel& a, const SubscribedChannel& b) {
            return a.channelName.toLower() < b.channelName.toLower();
        });
        break;
    case FollowingChannelSort::newestFollowed:
        std::stable_sort(sources.begin(), sources.end(), [](const SubscribedChannel& a, const SubscribedChannel& b) {
            return a.subscribedAt > b.subscribedAt;
        });
        break;
    }
    return sources;
}

bool FollowingRules::needsInstagramSignIn(const SubscribedChannel& source)
{
    return FollowedSourceIdentity::platformOf(source.channelId) == FollowedSourcePlatform::instagram
           && source.lastCheckErrorCode == subscriptionCheckCode::authenticationRequired;
}

bool FollowingRules::hasInvalidAutoDownloadConfiguration(const SubscribedChannel& source)
{
    // The options matter only while the mode downloads by itself; in other modes stale or empty
    // ones are no reason to report anything.
    if (source.watchMode != SubscriptionWatchMode::notifyAndAutoDownload)
        return false;
    // A value from validate counts as a problem found, so has_value means invalid.
    return SubscriptionAutoDownloadPolicy::validate(SubscriptionAutoDownloadConfig::tryParse(source.autoDownloadOptionsJson),
                                                    source.autoDownloadEnabledAt, source.autoDownloadLookbackHours)
        .has_value();
}

// The first condition that holds wins. A paused source with 3 failures and 5 unread uploads reads
// as paused, and an incomplete check is named even before the pause.
QString FollowingRules::statusText(const SubscribedChannel& source, qint64 unread, const QDateTime& now)
{
    if (source.lastCheckErrorCode == subscriptionCheckCode::boundedCursorMiss)
        return l10n(QStringLiteral("following.statusIncomplete"));
    if (source.isPaused)
        return l10n(QStringLiteral("following.statusPaused"));
    if (needsInstagramSignIn(source))
        return l10n(QStringLiteral("following.statusSignIn"));
    if (source.consecutiveFailureCount > 0)
        return l10n(QStringLiteral("following.statusFailed"));
    if (hasInvalidAutoDownloadConfiguration(source))
        return l10n(QStringLiteral("following.statusReview"));
    if (unread >= 1)
        return l10n(QStringLiteral("following.unreadCount"), {{QStringLiteral("count"), QString::number(unread)}});
    if (!source.lastChecked)
        return l10n(QStringLiteral("following.statusNeverChecked"));
    return l10n(QStringLiteral("following.statusChecked"), {{QStringLiteral("time"), source.lastCheckedDisplay(now)}});
}

QString FollowingRules::admissionLabel(const SubscriptionDiscoveredItem& item)
{
    // The admission state is tested before the download's, so a failed admission is shown whatever
    // download status the item carries.
    if (item.admissionState == SubscriptionAdmissionState::admitting)
        return l10n(QStringLiteral("following.admitting"));
    if (item.admissionState == SubscriptionAdmissionState::failed)
        return l10n(QStringLiteral("following.admitFailed"));
    static const QMap<QString, QString> keyByStatus{{QStringLiteral("pending"), QStringLiteral("following.rowQueued")},
                                                    {QStringLiteral("downloading"), QStringLiteral("following.rowDownloading")},
                                                    {QStringLiteral("paused"), QStringLiteral("following.rowPaused")},
                                                    {QStringLiteral("completed"), QStringLiteral("following.rowDownloaded")},
                                                    {QStringLiteral("failed"), QStringLiteral("following.rowFailed")},
                                                    {QStringLiteral("cancelled"), QStringLiteral("following.rowCancelled")}};
    // No status, or one the map doesn't know, falls through to the history label.
    if (item.downloadStatus && keyByStatus.contains(*item.downloadStatus))
        return l10n(keyByStatus.value(*item.downloadStatus));
    return l10n(QStringLiteral("following.rowInHistory"));
}

QDateTime FollowingRules::recentCutOff(const QDateTime& now, int windowHours)
{
    // With now at 15:30 UTC on the 10th and a window of 24 hours, this gives 00:00 UTC on the 9th,
    // so the window can reach back almost a day further than asked. The qint64 keeps the product
    // from overflowing an int.
    return QDateTime(now.toUTC().addSecs(-qint64(windowHours) * 3600).date(), QTime(0, 0), Qt::UTC);
}

QDateTime FollowingRules::publishedDateForDisplay(const QDateTime& publishedAt)
{
    const QDateTime utc = publishedAt.toUTC();
    // Exactly midnight UTC is taken as a date without a time, and its calendar day is kept.
    // Converted as a moment, midnight on the 10th would show as the 9th at UTC-5.
    if (utc.time() == QTime(0, 0))
        return QDateTime(utc.date(), QTime(0, 0), Qt::LocalTime);
    return publishedAt.toLocalTime();
}

} // namespace tarvo
