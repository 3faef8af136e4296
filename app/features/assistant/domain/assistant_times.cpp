/*
 * Turns backend timestamps into short ages, dates and day groups, and filters sessions for the
 * history. The present moment comes in as an argument and no clock is read here, so the caller
 * fixes the time. Text that does not parse is returned as it is by the two age functions and put
 * in the last group by the grouping. Both age functions share the minute and hour steps and differ
 * in what follows.
 */
#include "features/assistant/domain/assistant_times.h"

#include <QTimeZone>

#include <algorithm>

namespace tarvo {

namespace {

QDateTime assistantParse(const QString& text)
{
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    return at;
}

// Microseconds since the epoch: the clock keeps milliseconds, so digits of the fraction beyond
// the third are read from the text itself (a stamp a microsecond after a bound is past it).
qint64 assistantMicrosSinceEpoch(const QString& text, const QDateTime& at)
{
    const qint64 micros = at.toMSecsSinceEpoch() * 1000;
    const qsizetype dot = text.indexOf(QLatin1Char('.'), text.indexOf(QLatin1Char('T')));
    if (dot < 0)
        return micros;
    QString digits;
    for (qsizetype i = dot + 1; i < text.size() && text.at(i).isDigit(); ++i)
        digits += text.at(i);
    // Three digits or fewer are already held by the millisecond value.
    if (digits.size() <= 3)
        return micros;
    // Padded or cut to six digits: "1234" becomes 123400 and "1234567" becomes 123456
    // microseconds.
    const qint64 fraction = digits.left(6).leftJustified(6, QLatin1Char('0')).toLongLong();
    // The clock's own milliseconds come off first, or the fraction would be counted twice.
    return (at.toMSecsSinceEpoch() - at.time().msec()) * 1000 + fraction;
}

// The calendar date a timestamp carries: its UTC date when it names a zone, its local one otherwise.
QDate assistantCalendarDate(const QDateTime& at)
{
    return at.timeSpec() == Qt::LocalTime ? at.date() : at.toUTC().date();
}

// Minutes and hours as the first two steps both dates share; empty from 24 hours on.
QString assistantRecentAge(const QDateTime& at, const QDateTime& now)
{
    // A stamp ahead of the local clock (a clock set behind the server's) reads as just now.
    const qint64 seconds = std::max<qint64>(0, (now.toMSecsSinceEpoch() - at.toMSecsSinceEpoch()) / 1000);
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("%1m ago").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QStringLiteral("%1h ago").arg(hours);
    return {};
}

} // namespace

QString assistantGreetingKey(const QDateTime& now)
{
    const int hour = now.toLocalTime().time().hour();
    if (hour < 12)
        return QStringLiteral("assistant.greetingMorning");
    if (hour < 18)
        return QStringLiteral("assistant.greetingAfternoon");
    return QStringLiteral("assistant.greetingEvening");
}

QString assistantRelativeTime(const QString& timestamp, const QDateTime& now)
{
    const QDateTime at = assistantParse(timestamp);
    if (!at.isValid())
        return timestamp;
    const QString recent = assistantRecentAge(at, now);
    if (!recent.isEmpty())
        return recent;
    // At least one day here, since assistantRecentAge has answered for everything under 24 hours,
    // stamps ahead of `now` included; 47 hours still give "1d ago".
    const qint64 days = (now.toMSecsSinceEpoch() - at.toMSecsSinceEpoch()) / 86'400'000;
    if (days < 7)
        return QStringLiteral("%1d ago").arg(days);
    const QDate date = assistantCalendarDate(at);
    return QStringLiteral("%1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year());
}

QString assistantCreationDate(const QString& timestamp, const QDateTime& now)
{
    const QDateTime at = assistantParse(timestamp);
    if (!at.isValid())
        return timestamp;
    const QString recent = assistantRecentAge(at, now);
    if (!recent.isEmpty())
        return recent;
    // No step in days here: from 24 hours on the date follows at once, with the day first where
    // assistantRelativeTime puts the month first.
    const QDate date = assistantCalendarDate(at);
    return QStringLiteral("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year());
}

QList<SessionListResponse> filterAssistantSessions(const QList<SessionListResponse>& sessions, const QString& search,
                                                   AssistantHistoryFilter filter)
{
    QList<SessionListResponse> kept;
    const QString needle = search.toLower();
    // An empty needle skips the title test, and the filter value `all` passes both status tests.
    for (const SessionListResponse& session : sessions) {
        if (!needle.isEmpty() && !session.title.toLower().contains(needle))
            continue;
        if (filter == AssistantHistoryFilter::active && session.status != QLatin1String("active"))
            continue;
        if (filter == AssistantHistoryFilter::escalated && session.status != QLatin1String("escalated"))
            continue;
        kept << session;
    }
    return kept;
}

QList<AssistantSessionGroup> groupAssistantSessions(const QList<SessionListResponse>& sessions, const QDateTime& now)
{
    const QDateTime local = now.toLocalTime();
    // Local midnight as an instant; the other two bounds lie 24 and 168 hours before it.
    const qint64 day = QDateTime(local.date(), QTime(0, 0)).toMSecsSinceEpoch();
    const qint64 yesterday = day - 86'400'000;
    const qint64 week = day - 604'800'000;
    QList<AssistantSessionGroup> groups{{QStringLiteral("assistant.today"), {}},
                                        {QStringLiteral("assistant.yesterday"), {}},
                                        {QStringLiteral("assistant.thisWeek"), {}},
                                        {QStringLiteral("assistant.older"), {}}};
    for (const SessionListResponse& session : sessions) {
        const QDateTime at = assistantParse(session.updatedAt);
        // A stamp that does not parse stays in the last group rather than being dropped.
        int group = 3;
        if (at.isValid()) {
            const qint64 us = assistantMicrosSinceEpoch(session.updatedAt, at);
            // The bounds are exclusive: a stamp at exactly midnight falls in the second group, one
            // a microsecond later in the first.
            group = us > day * 1000 ? 0 : us > yesterday * 1000 ? 1 : us > week * 1000 ? 2 : 3;
        }
        // Within a group the sessions keep the order they came in.
        groups[group].sessions << session;
    }
    QList<AssistantSessionGroup> shown;
    for (const AssistantSessionGroup& g : groups)
        if (!g.sessions.isEmpty())
            shown << g;
    return shown;
}

} // namespace tarvo
