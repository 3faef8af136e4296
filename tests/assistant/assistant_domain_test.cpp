/*
 * Runs the assistant's Markdown parser and its time, greeting and history functions on fixed
 * inputs, with no widget and no backend. The Markdown cases describe the parsed runs and the
 * wanted runs as text and compare the two strings, so a failure prints both lists in full. The
 * time cases hand in their own "now", so no result depends on the day of the run. The history
 * cases send one list of sessions through the filter and the grouping and compare the ids that
 * come out, in order.
 */
#include "features/assistant/domain/assistant_markdown.h"
#include "features/assistant/domain/assistant_times.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

using K = AssistantRunKind;

// A reply and the runs it must split into, in order; the name is printed when the case fails.
struct MarkdownCase {
    const char* name;
    QString text;
    QList<AssistantRun> runs;
};

// Turns kinds, texts, order and count into one string, so that a single comparison covers them all
// and a failure can be read.
QString describe(const QList<AssistantRun>& runs)
{
    QString out;
    // The text goes in last, so a percent sign and digit inside a reply are not taken for a place
    // marker.
    for (const AssistantRun& run : runs)
        out += QStringLiteral("[%1:%2]").arg(int(run.kind)).arg(run.text);
    // No runs give an empty string, which is what the empty text has to match.
    return out;
}

} // namespace

TEST(AssistantMarkdown, ParsesOnlyTheFourAlternativesAndLeavesEverythingElseLiteral)
{
    // Marks pair from the left. In ***x*** the first two asterisks open a strong run that ends at
    // the next two, so its text is "*x" and one asterisk is left over as plain text. An emphasis
    // that opens before a backquote takes it in as text, and the later backquote then has no
    // partner. Empty pairs, a strong pair split by a newline and a code pair split by U+2028 stay
    // as typed.
    const QList<MarkdownCase> cases{
        {"strong between plain", QStringLiteral("a **b** c"), {{K::plain, "a "}, {K::strong, "b"}, {K::plain, " c"}}},
        {"times signs are emphasis", QStringLiteral("2 * 3 * 4"), {{K::plain, "2 "}, {K::emphasis, " 3 "}, {K::plain, " 4"}}},
        {"file patterns stay", QStringLiteral("*.mp4 and *.mkv"), {{K::plain, "*.mp4 and *.mkv"}}},
        {"backslash keeps a single asterisk", QStringLiteral("\\*a* b"), {{K::plain, "\\*a* b"}}},
        {"backslash before the closer", QStringLiteral("*a\\* b"), {{K::plain, "*a\\* b"}}},
        {"backslash does not stop strong", QStringLiteral("\\**b**"), {{K::plain, "\\"}, {K::strong, "b"}}},
        {"strong across a line stays", QStringLiteral("**a\nb**"), {{K::plain, "**a\nb**"}}},
        {"code keeps asterisks", QStringLiteral("run `*.mp4 **x**` now"), {{K::plain, "run "}, {K::code, "*.mp4 **x**"}, {K::plain, " now"}}},
        {"three asterisks", QStringLiteral("***x***"), {{K::strong, "*x"}, {K::plain, "*"}}},
        {"unpartnered marks", QStringLiteral("a * b ` c"), {{K::plain, "a * b ` c"}}},
        {"a lone closer after emphasis", QStringLiteral("a * b ` c **"), {{K::plain, "a "}, {K::emphasis, " b ` c "}, {K::plain, "*"}}},
        {"markup and links literal", QStringLiteral("<b>x</b> [l](http://e) # h _u_"), {{K::plain, "<b>x</b> [l](http://e) # h _u_"}}},
        {"backquote inside emphasis", QStringLiteral("*a `b* c`"), {{K::emphasis, "a `b"}, {K::plain, " c`"}}},
        {"empty pairs are not runs", QStringLiteral("**** ``"), {{K::plain, "**** ``"}}},
        {"code across a line stays", QStringLiteral("`a\u2028b`"), {{K::plain, QStringLiteral("`a\u2028b`")}}},
        {"empty text", QString(), {}},
    };
    for (const MarkdownCase& c : cases)
        EXPECT_EQ(describe(parseAssistantMarkdown(c.text)), describe(c.runs)) << c.name;
}

TEST(AssistantTimes, GreetingsRelativeTimesAndCreationDates)
{
    const QDate day(2026, 3, 10);
    // Both sides of the bounds: 11:59 is still morning and 12:00 is afternoon, 17:59 is afternoon
    // and 18:00 is evening. Midnight counts as morning.
    const std::pair<QTime, const char*> greetings[] = {{QTime(0, 0), "assistant.greetingMorning"},
                                                       {QTime(11, 59), "assistant.greetingMorning"},
                                                       {QTime(12, 0), "assistant.greetingAfternoon"},
                                                       {QTime(17, 59), "assistant.greetingAfternoon"},
                                                       {QTime(18, 0), "assistant.greetingEvening"}};
    for (const auto& [time, key] : greetings)
        EXPECT_EQ(assistantGreetingKey(QDateTime(day, time)), QLatin1String(key)) << time.toString().toStdString();

    const QDateTime now(day, QTime(12, 0));
    // Gives the moment that many minutes before now as ISO text without a zone, which reads as
    // local time.
    auto ago = [&now](qint64 minutes) { return now.addSecs(-minutes * 60).toString(Qt::ISODate); };
    // The columns are the age in minutes, the relative time and the creation date. Units are cut,
    // not rounded: 23 h 59 min reads "23h ago". The two part at 24 hours, where the relative time
    // goes on in days and the creation date turns into a date. Noon on 10 March less 6 days 23
    // hours is 13:00 on 3 March, so the creation date reads 3/3/2026 while the other still says
    // "6d ago"; at 7 days both give the date.
    const std::tuple<qint64, const char*, const char*> ages[] = {
        {0, "0m ago", "0m ago"},          {59, "59m ago", "59m ago"},       {60, "1h ago", "1h ago"},
        {23 * 60 + 59, "23h ago", "23h ago"}, {24 * 60, "1d ago", "9/3/2026"}, {6 * 1440 + 23 * 60, "6d ago", "3/3/2026"},
        {7 * 1440, "3/3/2026", "3/3/2026"}};
    for (const auto& [minutes, card, created] : ages) {
        EXPECT_EQ(assistantRelativeTime(ago(minutes), now), QLatin1String(card)) << minutes;
        EXPECT_EQ(assistantCreationDate(ago(minutes), now), QLatin1String(created)) << minutes;
    }
    // A zone designator gives the UTC date; unparseable text is shown as it is.
    EXPECT_EQ(assistantRelativeTime(QStringLiteral("2025-03-07T23:30:00-05:00"), now), QStringLiteral("3/8/2025"));
    // The two dates differ in order. The relative time above puts the month first: 23:30 at five
    // hours behind UTC is 04:30 on 8 March, so 3/8/2025. The creation date puts the day first, so
    // 7/3/2025 is 7 March.
    EXPECT_EQ(assistantCreationDate(QStringLiteral("2025-03-07T10:00:00Z"), now), QStringLiteral("7/3/2025"));
    // A time ahead of now, here by an hour, counts as no time ago instead of giving a negative
    // age.
    EXPECT_EQ(assistantRelativeTime(now.addSecs(3600).toString(Qt::ISODate), now), QStringLiteral("0m ago"));
    EXPECT_EQ(assistantRelativeTime(QStringLiteral("yesterday-ish"), now), QStringLiteral("yesterday-ish"));
    EXPECT_EQ(assistantCreationDate(QString(), now), QString());
}

TEST(AssistantTimes, HistoryFiltersAndDateGroups)
{
    auto row = [](const char* id, const char* title, const char* status, QString updated) {
        SessionListResponse s;
        s.id = QLatin1String(id);
        s.title = QLatin1String(title);
        s.status = QLatin1String(status);
        s.updatedAt = std::move(updated);
        return s;
    };
    const QDateTime now(QDate(2026, 3, 10), QTime(9, 0));
    const QDateTime midnight(QDate(2026, 3, 10), QTime(0, 0));
    // The rows sit on the bounds of the groups: a is 1 ms after midnight, b exactly at it, c, d
    // and e whole days before it, and f has a time that cannot be parsed.
    const QList<SessionListResponse> rows{
        row("a", "xABCy", "active", midnight.addMSecs(1).toString(Qt::ISODateWithMs)),
        row("b", "", "active", midnight.toString(Qt::ISODateWithMs)),
        row("c", "two  spaces", "escalated", midnight.addDays(-1).toString(Qt::ISODate)),
        row("d", "closed one", "closed", midnight.addDays(-3).toString(Qt::ISODate)),
        row("e", "old", "active", midnight.addDays(-7).toString(Qt::ISODate)),
        row("f", "broken", "active", QStringLiteral("not a time")),
        // A server that writes microseconds: one after midnight is today's.
        row("g", "micro", "closed", midnight.toString(Qt::ISODateWithMs).replace(QStringLiteral(".000"), QStringLiteral(".000001"))),
    };
    auto ids = [](const QList<SessionListResponse>& list) {
        QStringList out;
        for (const auto& s : list)
            out << s.id;
        return out.join(u',');
    };
    // The search ignores case and is not trimmed: two spaces find the one title with two in a row,
    // and a single space finds both titles that hold one.
    EXPECT_EQ(ids(filterAssistantSessions(rows, QStringLiteral("abc"), AssistantHistoryFilter::all)), QStringLiteral("a"));
    EXPECT_EQ(ids(filterAssistantSessions(rows, QStringLiteral("  "), AssistantHistoryFilter::all)), QStringLiteral("c"));
    EXPECT_EQ(ids(filterAssistantSessions(rows, QStringLiteral(" "), AssistantHistoryFilter::all)), QStringLiteral("c,d"));
    // An empty search lets even the untitled b through, so the status alone decides here. The
    // closed rows d and g come out under "all" and under neither of the other two.
    EXPECT_EQ(ids(filterAssistantSessions(rows, {}, AssistantHistoryFilter::active)), QStringLiteral("a,b,e,f"));
    EXPECT_EQ(ids(filterAssistantSessions(rows, {}, AssistantHistoryFilter::escalated)), QStringLiteral("c"));
    EXPECT_EQ(ids(filterAssistantSessions(rows, {}, AssistantHistoryFilter::all)), QStringLiteral("a,b,c,d,e,f,g"));

    // A row belongs to a group when it is later than that group's bound, so b, exactly at today's
    // midnight, is yesterday's. Row g shows that the microseconds count: cut to milliseconds it
    // would equal midnight and land beside b. The unreadable f goes to the oldest group.
    const QList<AssistantSessionGroup> groups = groupAssistantSessions(rows, now);
    QStringList shape;
    for (const auto& g : groups)
        shape << g.labelKey + QLatin1Char('=') + ids(g.sessions);
    // Exactly at a bound falls into the older group.
    EXPECT_EQ(shape.join(u' '), QStringLiteral("assistant.today=a,g assistant.yesterday=b assistant.thisWeek=c,d assistant.older=e,f"));
    EXPECT_EQ(toString(AssistantViewMode::history), QStringLiteral("AssistantViewMode.history"));
    EXPECT_EQ(toString(AssistantHistoryFilter::escalated), QStringLiteral("AssistantHistoryFilter.escalated"));
}
