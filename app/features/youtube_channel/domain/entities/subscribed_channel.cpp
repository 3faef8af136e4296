/*
 * Turns a followed source into text for people and for comparison. The display methods derive a
 * handle and a relative check time from the stored fields, with the current time passed in so that
 * the result depends on the arguments and the fields, apart from the language. The record text of
 * toString also feeds qHash, so a change to its fields or format changes hash values as well.
 */
#include "features/youtube_channel/domain/entities/subscribed_channel.h"

#include "core/l10n/l10n.h"
#include "features/source_analysis/domain/entities/followed_source_text.h"

#include <QHash>

namespace tarvo {

QString SubscribedChannel::displayHandle() const
{
    // A missing and an empty handle are treated alike. Otherwise "name" and "@name" both show as
    // "@name".
    if (!channelHandle || channelHandle->isEmpty())
        return channelName;
    return channelHandle->startsWith(QLatin1Char('@')) ? *channelHandle : QStringLiteral("@") + *channelHandle;
}

QString SubscribedChannel::lastCheckedDisplay(const QDateTime& now) const
{
    if (!lastChecked)
        return l10n(QStringLiteral("following.statusNeverChecked"));
    // Whole units are cut, not rounded: 119 seconds are 1 minute and 5400 seconds are 1 hour. A
    // check time later than now gives a negative number, which the first test below shows as just
    // now.
    const qint64 seconds = lastChecked->secsTo(now);
    const qint64 minutes = seconds / 60;
    const qint64 hours = seconds / 3600;
    const qint64 days = seconds / 86400;
    const auto counted = [](const char* key, qint64 count) {
        return l10n(QStringLiteral("following.") + QLatin1String(key), {{QStringLiteral("count"), QString::number(count)}});
    };
    // The tests run from the smallest unit up, and each relies on the earlier ones having failed;
    // reordered, 2 hours could show as 0 days.
    if (minutes < 1)
        return l10n(QStringLiteral("following.checkedJustNow"));
    if (minutes < 60)
        return counted("checkedMinutesAgo", minutes);
    if (hours < 24)
        return counted("checkedHoursAgo", hours);
    // A month is a flat 30 days: 29 days still show as days, 59 as 1 month and 60 as 2. There is
    // no larger unit, so 400 days show as 13 months.
    if (days >= 30)
        return l10nPlural(QStringLiteral("following.checkedMonthsAgo"), days / 30,
                                   {{QStringLiteral("count"), QString::number(days / 30)}});
    return counted("checkedDaysAgo", days);
}

QString SubscribedChannel::toString() const
{
    using followedText::of;
    // The fields follow the order of the struct. A new field has to be added here by hand, or it
    // is missing from both the text and the hash.
    return followedText::record(
        QStringLiteral("SubscribedChannel"),
        {{QStringLiteral("id"), of(id)},
         {QStringLiteral("channelId"), channelId},
         {QStringLiteral("channelName"), channelName},
         {QStringLiteral("channelHandle"), of(channelHandle)},
         {QStringLiteral("thumbnail"), of(thumbnail)},
         {QStringLiteral("subscriberCount"), of(subscriberCount)},
         {QStringLiteral("videoCount"), of(videoCount)},
         {QStringLiteral("webpageUrl"), webpageUrl},
         {QStringLiteral("description"), of(description)},
         {QStringLiteral("subscribedAt"), of(subscribedAt)},
         {QStringLiteral("lastChecked"), of(lastChecked)},
         {QStringLiteral("latestVideoId"), of(latestVideoId)},
         {QStringLiteral("latestVideoTitle"), of(latestVideoTitle)},
         {QStringLiteral("latestVideoDate"), of(latestVideoDate)},
         {QStringLiteral("hasNewVideos"), of(hasNewVideos)},
         {QStringLiteral("isPaused"), of(isPaused)},
         {QStringLiteral("watchMode"), toDbString(watchMode)},
         {QStringLiteral("autoDownloadLookbackHours"), of(autoDownloadLookbackHours)},
         {QStringLiteral("autoDownloadOptionsJson"), of(autoDownloadOptionsJson)},
         {QStringLiteral("autoDownloadEnabledAt"), of(autoDownloadEnabledAt)},
         {QStringLiteral("lastSuccessfulCheck"), of(lastSuccessfulCheck)},
         {QStringLiteral("nextCheckAt"), of(nextCheckAt)},
         {QStringLiteral("consecutiveFailureCount"), of(consecutiveFailureCount)},
         {QStringLiteral("lastCheckErrorCode"), of(lastCheckErrorCode)}});
}

size_t qHash(const SubscribedChannel& channel, size_t seed)
{
    // The text form lists every field, so equal values hash alike.
    return qHash(channel.toString(), seed);
}

} // namespace tarvo
