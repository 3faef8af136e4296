// Bookmarks and history kept in a real preferences file: round trips, damaged values, limits and
// calendar-day grouping.
#include "core/l10n/localization.h"
#include "core/storage/preferences_store.h"
#include "features/browser/domain/browser_bookmark_service.h"
#include "features/browser/domain/browser_history_service.h"
#include "support/temp_environment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Runs the bookmark and history services over a preferences file in the fixture's temporary
// environment and checks both the lists they hold and the raw strings they store. A test hands one
// store to a service, changes the list through it, then reads the list, the count of changed
// signals or the stored key. A second service built on the same store has to read back what the
// first one wrote. Damaged text has to be in the store before the service is constructed, because
// its reading is checked straight after. The date test needs no store: it gives the grouping
// functions a fixed moment and a time zone of its own.
class BrowserListsTest : public TempEnvTest {
protected:
    // Every call makes a new store object over the same path, so a test calls it once and shares
    // the pointer between services that must see each other's writes.
    std::shared_ptr<PreferencesStore> store() { return std::make_shared<PreferencesStore>(env.path(QStringLiteral("prefs.json"))); }
};

} // namespace

TEST_F(BrowserListsTest, BookmarksToggleImportAndExportBothFormatsWithoutDoubles)
{
    auto prefs = store();
    BrowserBookmarkService service(prefs);
    // Construction alone has already written an empty list and set the four flags; a key that was
    // never written would fail the comparison too.
    EXPECT_EQ(prefs->getString(QStringLiteral("browser_bookmarks_data")), QStringLiteral("[]"));
    for (const char* flag : {"browser_bookmarks_seeded_v1", "browser_bookmarks_yt_deseed_v1", "browser_bookmarks_copyright_deseed_v1",
                             "browser_bookmarks_bilibili_deseed_v1"})
        EXPECT_EQ(prefs->getBool(QLatin1String(flag)), true) << flag;

    // Attached after construction, so a signal sent while the service was being set up is not
    // counted.
    QSignalSpy changes(&service, &BrowserBookmarkService::changed);
    // The result tells whether the address is bookmarked afterwards: true here, false for the
    // second toggle, which removes it.
    EXPECT_TRUE(service.toggle(QStringLiteral("https://a.test/"), QStringLiteral("A & <b> \"q\"")));
    service.add(QStringLiteral("https://a.test/"), QStringLiteral("again"));
    EXPECT_EQ(changes.count(), 1);
    const QString firstId = service.bookmarks().first().id;
    EXPECT_FALSE(service.toggle(QStringLiteral("https://a.test/"), QString()));
    EXPECT_TRUE(service.toggle(QStringLiteral("https://a.test/"), QStringLiteral("A & <b> \"q\"")));
    // Adding an address again makes a new bookmark with a new id, so an id kept from before the
    // removal no longer finds it.
    EXPECT_NE(service.bookmarks().first().id, firstId);
    service.add(QStringLiteral("https://b.test/?x=1&y=\"2\""), QStringLiteral("B"));
    service.remove(QStringLiteral("no-such-id"));
    service.clearAll();
    service.add(QStringLiteral("https://a.test/"), QStringLiteral("A & <b> \"q\""));
    service.add(QStringLiteral("https://b.test/?x=1&y=\"2\""), QStringLiteral("B"));
    // Counted once the list has its final two bookmarks, so that the imports below, which add
    // nothing, can be shown to send no signal.
    const int published = int(changes.count());

    const QString html = service.exportToNetscapeHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("HREF=\"https://b.test/?x=1&amp;y=&quot;2&quot;\"")));
    EXPECT_TRUE(html.contains(QStringLiteral(">A &amp; &lt;b&gt; \"q\"</A>")));
    EXPECT_EQ(service.importFromNetscapeHtml(html), 0);
    EXPECT_EQ(service.importFromJson(service.exportToJson()), 0);
    EXPECT_EQ(changes.count(), published);

    // A fresh list reads both exports back unchanged.
    auto other = std::make_shared<PreferencesStore>(env.path(QStringLiteral("other.json")));
    BrowserBookmarkService copy(other);
    EXPECT_EQ(copy.importFromNetscapeHtml(html), 2);
    // A new bookmark goes to the front, so the exported list reads B, A; the import keeps that
    // order.
    EXPECT_EQ(copy.bookmarks()[0].title, QStringLiteral("B"));
    EXPECT_EQ(copy.bookmarks()[1].url, QStringLiteral("https://a.test/"));
    EXPECT_EQ(copy.bookmarks()[1].title, QStringLiteral("A & <b> \"q\""));
    EXPECT_EQ(copy.bookmarks()[0].url, QStringLiteral("https://b.test/?x=1&y=\"2\""));
    copy.clearAll();
    EXPECT_EQ(copy.importFromJson(service.exportToJson()), 2);
    EXPECT_EQ(copy.bookmarks()[0].createdAt.toSecsSinceEpoch(), service.bookmarks()[0].createdAt.toSecsSinceEpoch());

    // Netscape files: flat, lower-case anchors, doubles once, empty text takes the address, only web links.
    copy.clearAll();
    // Of the five anchors two are taken, c.test and d.test: the second c.test is a double, the
    // javascript address is no web link, and the e.test anchor has a tag inside its text.
    const QString file = QStringLiteral(
        "<DL><DT><H3>Folder</H3><DL><p><DT><a href=\"https://c.test/\" ADD_DATE=\"1\">C</a>\n"
        "<DT><A HREF=\"https://c.test/\">C again</A><DT><A HREF=\"https://d.test/\"></A>"
        "<DT><A HREF=\"javascript:alert(1)\">bad</A><DT><A HREF=\"https://e.test/\">x <b>y</b></A></DL></DL>");
    EXPECT_EQ(copy.importFromNetscapeHtml(file), 2);
    EXPECT_EQ(copy.bookmarks()[1].title, QStringLiteral("https://d.test/"));

    // A JSON import that fails anywhere adds nothing; a missing title is empty.
    const int before = int(copy.bookmarks().size());
    // The second element has no createdAt. That alone makes the result 0, although the first
    // element is good: on its own it is imported just below.
    EXPECT_EQ(copy.importFromJson(QStringLiteral(
                  R"([{"id":"1","url":"https://f.test/","createdAt":"2024-01-01T00:00:00"},{"id":"2","url":"https://g.test/"}])")),
              0);
    EXPECT_EQ(copy.bookmarks().size(), before);
    EXPECT_EQ(copy.importFromJson(QStringLiteral(R"([{"id":"1","url":"https://f.test/","createdAt":"2024-01-01T00:00:00"}])")), 1);
    EXPECT_EQ(copy.bookmarks().last().title, QString());
}

TEST_F(BrowserListsTest, DamagedStoredListsKeepTheirReadableElementsAndTheTextAside)
{
    auto prefs = store();
    // One good element with a null title and a six-digit fraction, one object with a numeric id
    // and no address, and one bare string.
    prefs->setString(QStringLiteral("browser_bookmarks_data"),
                     QStringLiteral(R"([{"id":"1","url":"https://ok.test/","title":null,"createdAt":"2024-05-01T13:45:12.123456"},)"
                                    R"({"id":2},"text"])"));
    prefs->setString(QStringLiteral("browser_history_data"), QStringLiteral("{not json"));
    BrowserBookmarkService bookmarks(prefs);
    ASSERT_EQ(bookmarks.bookmarks().size(), 1);
    // The six digits .123456 come back as 123 milliseconds.
    EXPECT_EQ(bookmarks.bookmarks()[0].createdAt.time().msec(), 123);
    EXPECT_TRUE(prefs->getString(QStringLiteral("browser_bookmarks_data.unreadable"))->contains(QStringLiteral("\"id\":2")));
    BrowserHistoryService history(prefs);
    EXPECT_TRUE(history.entries().isEmpty());
    EXPECT_EQ(prefs->getString(QStringLiteral("browser_history_data.unreadable")), QStringLiteral("{not json"));

    // Kept once: the first unreadable text is not replaced by a later one.
    history.addEntry(QStringLiteral("https://a.test/"), QStringLiteral("A"));
    // This text is valid JSON whose element is no history entry, a different kind of damage from
    // the first.
    prefs->setString(QStringLiteral("browser_history_data"), QStringLiteral("[1]"));
    BrowserHistoryService again(prefs);
    EXPECT_EQ(prefs->getString(QStringLiteral("browser_history_data.unreadable")), QStringLiteral("{not json"));
}

TEST_F(BrowserListsTest, HistoryMovesRevisitsUpKeepsTwoHundredAndSkipsWhatIsNotAPage)
{
    auto prefs = store();
    BrowserHistoryService history(prefs);
    history.addEntry(QString(), QStringLiteral("x"));
    history.addEntry(QStringLiteral("https://p.test/"), QStringLiteral("x"), true);
    EXPECT_TRUE(history.entries().isEmpty());
    // This adds 201 pages, 0 to 200, newest first; page 0 falls off the end and page 1 becomes the
    // last.
    for (int i = 0; i < 201; ++i)
        history.addEntry(QStringLiteral("https://site.test/%1").arg(i), QStringLiteral("Page %1").arg(i));
    EXPECT_EQ(history.entries().size(), 200);
    EXPECT_EQ(history.entries().last().url, QStringLiteral("https://site.test/1"));
    history.addEntry(QStringLiteral("https://site.test/5"), QStringLiteral("again"));
    EXPECT_EQ(history.entries().first().title, QStringLiteral("again"));
    EXPECT_EQ(history.search(QStringLiteral("site.test/199")).size(), 1);
    // The address is kept exactly as given, capital letter and closing slash included, as the
    // reread list shows.
    history.addEntry(QStringLiteral("https://Site.test/5/"), QStringLiteral("other"));
    EXPECT_EQ(history.search(QStringLiteral("PAGE 123")).size(), 1);
    BrowserHistoryService reread(prefs);
    EXPECT_EQ(reread.entries().size(), 200);
    EXPECT_EQ(reread.entries().first().url, QStringLiteral("https://Site.test/5/"));
    QSignalSpy changes(&reread, &BrowserHistoryService::changed);
    reread.clearAll();
    // Clearing an empty list sends no second signal.
    reread.clearAll();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(prefs->getString(QStringLiteral("browser_history_data")), QStringLiteral("[]"));
}

TEST(BrowserHistoryDates, GroupsByCalendarDayAcrossADaylightSavingChange)
{
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    const QByteArray savedZone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // The C library takes up the changed TZ when tzset is called, so the dates below must be built
    // after it.
    tzset();
    // The day after the spring change (31 March 2024): yesterday had 23 hours.
    const QDateTime now(QDate(2024, 4, 1), QTime(0, 30));
    const auto at = [](int day, int hour, int month = 3) { return QDateTime(QDate(2024, month, day), QTime(hour, 0)); };
    // At 00:30 on 1 April, y1 is 23.5 hours old and y2 only 1.5, yet both belong to yesterday
    // because the calendar date decides. The 26th is six days back and still this week; the 25th,
    // seven days back, is not.
    const QList<BrowserHistoryEntry> entries{
        {QStringLiteral("t"), QString(), QString(), QDateTime(QDate(2024, 4, 1), QTime(0, 10))},
        {QStringLiteral("y1"), QString(), QString(), at(31, 0)},
        {QStringLiteral("y2"), QString(), QString(), at(31, 23)},
        {QStringLiteral("w"), QString(), QString(), at(26, 12)},
        {QStringLiteral("o"), QString(), QString(), at(25, 12)},
        {QStringLiteral("f"), QString(), QString(), QDateTime(QDate(2024, 4, 3), QTime(9, 0))},
    };
    const QList<HistoryDateGroup> groups = groupHistoryByDate(entries, now);
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(groups[0].group, HistoryGroup::today);
    EXPECT_EQ(groups[1].group, HistoryGroup::yesterday);
    EXPECT_EQ(groups[1].entries.size(), 2);
    EXPECT_EQ(groups[2].group, HistoryGroup::thisWeek);
    EXPECT_EQ(groups[2].entries.size(), 2); // six days back, and the one dated after today
    EXPECT_EQ(groups[3].entries.first().id, QStringLiteral("o"));

    // Units are cut, not rounded: 90 seconds give one minute and 25 hours one day. The negative
    // age puts the visit 50 seconds after now, which reads as NOW.
    struct Ago {
        qint64 seconds;
        const char* text;
    } agos[] = {{90, "1M AGO"}, {59 * 60, "59M AGO"}, {25 * 3600, "1D AGO"}, {-50, "NOW"}, {30, "NOW"}};
    for (const Ago& a : agos)
        EXPECT_EQ(formatHistoryRelativeTime(now.addSecs(-a.seconds), now), QLatin1String(a.text));
    // Eight days before 1 April is 24 March, written as month and day without leading zeros.
    EXPECT_EQ(formatHistoryRelativeTime(now.addDays(-8), now), QStringLiteral("3/24"));
    if (savedZone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedZone);
    tzset();
}
