// The browser's sheets and address suggestions as a user meets them under QTest: the bookmarks
// sheet searches, counts, removes and moves its list through both files; the history sheet groups
// by day and clears after asking; the address dropdown follows the arrows, Enter and Escape; the
// tab model closes tabs as users expect.
#include "core/config/brand_config.h"
#include "core/config/brand_look.h"
#include "core/l10n/l10n.h"
#include "core/l10n/localization.h"
#include "core/storage/preferences_store.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_confirm_dialog.h"
#include "core/widgets/app_snack_bar.h"
#include "features/browser/domain/browser_bookmark_service.h"
#include "features/browser/domain/browser_history_service.h"
#include "features/browser/domain/entities/browser_tabs.h"
#include "features/browser/presentation/widgets/browser_autocomplete_dropdown.h"
#include "features/browser/presentation/widgets/browser_bookmarks_panel.h"
#include "features/browser/presentation/widgets/browser_history_panel.h"
#include "features/browser/presentation/widgets/new_tab_page.h"
#include "support/shown_label_text.h"
#include "support/temp_environment.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QEnterEvent>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QDialog>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Drives the bookmarks and history sheets, the address suggestions and the new tab page with
// synthetic events, and checks both the widgets and the services behind them. A fixture test
// builds its services on the shared preferences store, puts a widget on top and reads the outcome
// from the service's list, from callbacks that record what was opened or searched, or from child
// widgets found by object name. Rows and tiles are replaced when a list changes, so events and
// deferred deletions are flushed and the widgets looked up again before they are used. Language,
// theme, brand and layout direction belong to the whole process, so a test that changes them puts
// them back.
class BrowserPanelsTest : public TempEnvTest {
protected:
    // Loaded before the test body runs, because many expectations compare fixed English texts such
    // as "13H AGO" or "No matching bookmarks".
    BrowserPanelsTest() { Localization::instance().load(QStringLiteral("en")); }
    // The base class is constructed first, so env can already be used here. GoogleTest makes a new
    // fixture object for each test, which gives each its own store object.
    std::shared_ptr<PreferencesStore> prefs = std::make_shared<PreferencesStore>(env.path(QStringLiteral("prefs.json")));

    template <typename T> static QList<T*> visibleOf(QWidget* root)
    {
        QList<T*> shown;
        for (T* child : root->findChildren<T*>())
            if (child->isVisibleTo(root))
                shown << child;
        return shown;
    }

    // Presses on the row at `from` (a share of its width), moves to `to` in four steps and lets go;
    // the farthest the row followed the pointer.
    static int dragRow(BrowserListRow* row, double from, double to)
    {
        const double y = row->height() / 2.0;
        // Sends the event straight to the row and returns once it has been handled, so no real
        // pointer is involved. The event carries the local and the global position, which have to
        // agree for a row that works with either.
        const auto send = [row](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent event(type, at, row->mapToGlobal(at), button, held, Qt::NoModifier);
            QApplication::sendEvent(row, &event);
        };
        send(QEvent::MouseButtonPress, {row->width() * from, y}, Qt::LeftButton, Qt::LeftButton);
        int farthest = 0;
        // From 0.9 to 0.3 the pointer passes 0.75, 0.6 and 0.45 of the width before it arrives, so
        // the row sees a growing drag instead of one jump.
        for (int step = 1; step <= 4; ++step) {
            // A move has no button as its cause but the left one as held; that is how Qt reports a
            // drag, and a handler can tell it from mere hovering.
            send(QEvent::MouseMove, {row->width() * (from + (to - from) * step / 4.0), y}, Qt::NoButton, Qt::LeftButton);
            // Read after each move while the button is still down. The distance is positive in
            // both layout directions, since callers test for more than 0 in right-to-left drags as
            // well.
            farthest = std::max(farthest, row->swipeDistance());
        }
        send(QEvent::MouseButtonRelease, {row->width() * to, y}, Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
        return farthest;
    }

    // Lists the object names of the rows in the order in which the panel holds them as children.
    // There is no filter on visibility, so a row still waiting for its deletion would be counted
    // along with its replacement.
    static QStringList rowIds(QWidget* panel)
    {
        // Rows replaced by a rebuild go at the next turn of the loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList ids;
        for (BrowserListRow* row : panel->findChildren<BrowserListRow*>())
            ids << row->objectName();
        return ids;
    }

    // Gives an empty string when the panel has no such label, so a test can tell the empty state
    // from a filled list by this text alone.
    static QString emptyTitle(QWidget* panel)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* title = panel->findChild<QLabel*>(QStringLiteral("browser_sheet_empty_title"));
        return title ? title->text() : QString();
    }
};

} // namespace

TEST_F(BrowserPanelsTest, BookmarksSheetSearchesCountsRemovesAndRoundTripsItsFiles)
{
    BrowserBookmarkService bookmarks(prefs);
    // New bookmarks go to the front: after the three calls the list reads news.test, example.org,
    // YouTube, which puts the one without a title at index 1.
    bookmarks.add(QStringLiteral("https://www.youtube.com/watch?v=1"), QStringLiteral("Cats & <Dogs>"));
    bookmarks.add(QStringLiteral("https://example.org/page"), QString());
    bookmarks.add(QStringLiteral("https://news.test/Alpha"), QStringLiteral("Morning news"));

    QWidget host;
    // The height matters: the sheet is expected to take 70 % of it, 490 of 700 pixels, give or
    // take 2.
    host.resize(900, 700);
    host.show();
    QString opened;
    // The two pickers below capture these paths by reference, so assigning a new path decides what
    // the next export or import works on.
    QString savePath = env.path(QStringLiteral("out.html"));
    QString openPath;
    BookmarkFilePicker files;
    QStringList suggestions;
    // Takes the place of the save dialog: it checks the suggested name, records it and answers at
    // once with the current path.
    files.saveFile = [&](QWidget*, QString, QString suggested, QString extension) -> std::optional<QString> {
        EXPECT_EQ(suggested, QStringLiteral("tarvo_bookmarks.") + extension) << "the brand's name, not its display name";
        suggestions << suggested;
        return savePath;
    };
    files.openFile = [&](QWidget*, QString) -> std::optional<QString> { return openPath; };
    auto* panel = new BrowserBookmarksPanel(bookmarks, [&opened](const QString& url) { opened = url; }, files, &host);
    // Watches the heap-allocated panel, which goes away by itself after a row is clicked; the
    // guarded pointer turns null then instead of dangling.
    QPointer<BrowserBookmarksPanel> alive(panel);
    panel->placeInWindow();
    panel->show();
    QApplication::processEvents();

    auto* count = panel->findChild<QLabel*>(QStringLiteral("browser_sheet_count"));
    auto* search = panel->findChild<QLineEdit*>(QStringLiteral("browser_sheet_search"));
    // Both labels are used through plain pointers until near the end of the test, so a missing one
    // has to stop it here.
    ASSERT_TRUE(count && search);
    EXPECT_EQ(count->text(), QStringLiteral("3"));
    EXPECT_EQ(rowIds(panel).size(), 3);
    EXPECT_NEAR(panel->height(), 700 * 0.7, 2);

    // Capitals find either the title or the address in any case; the badge keeps counting all.
    QTest::keyClicks(search, QStringLiteral("ALPHA"));
    QApplication::processEvents();
    QStringList ids = rowIds(panel);
    // The title "Morning news" does not contain the typed word, so this one match comes from the
    // address.
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(count->text(), QStringLiteral("3"));
    // The field was not cleared, so the search is now for "ALPHAzzz", which matches nothing.
    QTest::keyClicks(search, QStringLiteral("zzz"));
    QApplication::processEvents();
    EXPECT_TRUE(rowIds(panel).isEmpty());
    EXPECT_EQ(emptyTitle(panel), QStringLiteral("No matching bookmarks"));
    search->clear();
    QApplication::processEvents();

    // The row of a bookmark without a title shows its address; the remove button shows on hover.
    const BrowserBookmark untitled = bookmarks.bookmarks()[1];
    // The variable untitled is a copy, so its id and address stay usable after the bookmark itself
    // has been removed further down.
    auto* row = panel->findChild<BrowserListRow*>(QStringLiteral("bookmark_") + untitled.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("browser_row_title"))->text(), untitled.url);
    // The second line of a row leaves the scheme out of the address.
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("browser_row_address"))->text(), QStringLiteral("example.org/page"));
    EXPECT_FALSE(row->isHovered());

    // Export, empty the list, import the file back: the same addresses and titles, no doubles.
    panel->exportHtml();
    const QList<BrowserBookmark> before = bookmarks.bookmarks();
    QFile exported(savePath);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    // The title's special characters must be escaped in the file, or the import could not give
    // "Cats & <Dogs>" back.
    EXPECT_TRUE(exported.readAll().contains("Cats &amp; &lt;Dogs&gt;"));
    openPath = savePath;
    panel->importFile();
    // All three addresses are already in the list, so importing the file adds none of them.
    EXPECT_EQ(bookmarks.bookmarks().size(), 3);
    // Removing the bookmark replaces the rows, so the row pointer must not be used after this
    // click; the count label stays the same widget.
    QTest::mouseClick(row->removeButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(count->text(), QStringLiteral("2"));
    // The file still has all three links, but only the removed one is new to the list. It is
    // appended, so the order becomes news.test, YouTube, example.org.
    panel->importFile();
    QApplication::processEvents();
    ASSERT_EQ(bookmarks.bookmarks().size(), 3);
    EXPECT_EQ(bookmarks.bookmarks().last().url, untitled.url);
    // A title-less link of a bookmark file takes its address as title.
    EXPECT_EQ(bookmarks.bookmarks().last().title, untitled.url);
    // A file that cannot be written says that the export failed, and why.
    savePath = env.path(QStringLiteral("no-such-folder/out.json"));
    // Clears any message left by the exports and imports above, so the card found next belongs to
    // the failing export.
    AppSnackBar::reset();
    panel->exportJson();
    // The cast gives null both when no card is showing and when it is of another kind; the
    // assertion after it covers the two cases.
    auto* failed = qobject_cast<SnackCard*>(AppSnackBar::currentCard(panel));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->look().accent, AppSnackBar::errorAccent);
    const QString failure = failed->look().message;
    // Filling the placeholder with an empty reason leaves just the fixed part of the message. This
    // works as a prefix because the reason stands at the end of the English text.
    EXPECT_TRUE(failure.startsWith(l10n(QStringLiteral("browser.bookmarkExportFailed"), {{QStringLiteral("error"), QString()}})))
        << failure.toStdString();
    EXPECT_GT(failure.size(), l10n(QStringLiteral("browser.bookmarkExportFailed"), {{QStringLiteral("error"), QString()}}).size())
        << "the file's own reason follows";
    // A failed export leaves no file behind at that path.
    EXPECT_FALSE(QFile::exists(savePath));
    savePath = env.path(QStringLiteral("out.json"));
    panel->exportJson();
    // The failed export asked for a name as well, which is why the JSON suggestion appears twice.
    EXPECT_EQ(suggestions, (QStringList{QStringLiteral("tarvo_bookmarks.html"), QStringLiteral("tarvo_bookmarks.json"),
                                        QStringLiteral("tarvo_bookmarks.json")}));
    for (const BrowserBookmark& b : bookmarks.bookmarks())
        bookmarks.remove(b.id);
    openPath = savePath;
    panel->importFile();
    QStringList titles;
    for (const BrowserBookmark& b : bookmarks.bookmarks())
        titles << b.title;
    // The order is the one left by the second HTML import, so the JSON file keeps order and
    // titles. The last title is the address that the HTML import had filled in.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Morning news"), QStringLiteral("Cats & <Dogs>"), untitled.url}));
    // A file that is not UTF-8 is an error and changes nothing.
    openPath = env.writeFile(QStringLiteral("bad.html"), QByteArray("<A HREF=\"https://x.test/\">\xff\xfe</A>"));
    // The bytes FF and FE cannot occur in UTF-8, while the link around them is well formed. An
    // import that skipped over them would add x.test as a fourth bookmark.
    panel->importFile();
    EXPECT_EQ(bookmarks.bookmarks().size(), before.size());

    // Dragging a row from its end towards its start past 40 % of its width removes it; a shorter
    // drag, or one the other way, leaves it and opens nothing.
    const struct {
        const char* label;
        // In a right-to-left layout the row starts at its right edge, so the drag that removes
        // runs from 0.1 to 0.7 there.
        Qt::LayoutDirection direction;
        // Shares of the width measured from the left edge in both directions. From 0.9 to 0.7
        // covers 20 % and falls short of the limit; from 0.9 to 0.3 covers 60 % and passes it.
        double from, to;
        bool follows;  // the row moves with the pointer, the delete icon showing behind it
        bool removed;
    } swipes[] = {
        {"a short drag towards the start", Qt::LeftToRight, 0.9, 0.7, true, false},
        {"a long drag towards the end", Qt::LeftToRight, 0.1, 0.8, false, false},
        {"a long drag towards the start", Qt::LeftToRight, 0.9, 0.3, true, true},
        {"right to left, a long drag leftwards", Qt::RightToLeft, 0.9, 0.3, false, false},
        {"right to left, a long drag towards the start", Qt::RightToLeft, 0.1, 0.7, true, true},
    };
    // Two of the five drags remove a row, so the three bookmarks shrink to one, which the click
    // test after the loop still needs.
    for (const auto& swipe : swipes) {
        panel->setLayoutDirection(swipe.direction);
        QApplication::processEvents();
        ASSERT_FALSE(rowIds(panel).isEmpty()) << swipe.label;
        // The row name without its prefix is the id the service knows, which allows the check on
        // the service's list after the row is gone.
        const QString id = rowIds(panel).first().mid(QStringLiteral("bookmark_").size());
        auto* swiped = panel->findChild<BrowserListRow*>(QStringLiteral("bookmark_") + id);
        ASSERT_NE(swiped, nullptr) << swipe.label;
        // Taken before the drag, so that the check below can tell that exactly the dragged
        // bookmark went and no other with it.
        const int size = int(bookmarks.bookmarks().size());
        const int moved = dragRow(swiped, swipe.from, swipe.to);
        const bool gone = std::none_of(bookmarks.bookmarks().cbegin(), bookmarks.bookmarks().cend(),
                                       [&id](const BrowserBookmark& b) { return b.id == id; });
        EXPECT_EQ(gone, swipe.removed) << swipe.label;
        EXPECT_EQ(int(bookmarks.bookmarks().size()), swipe.removed ? size - 1 : size) << swipe.label;
        EXPECT_EQ(moved > 0, swipe.follows) << swipe.label;
        // Letting go after a drag must not count as a click on the row, or a cancelled swipe would
        // open the page.
        EXPECT_TRUE(opened.isEmpty()) << swipe.label;
        // Lets the panel finish replacing its rows before the next case looks one up by name.
        QApplication::processEvents();
    }
    panel->setLayoutDirection(Qt::LeftToRight);

    // Clicking a row opens its address and closes the sheet.
    QApplication::processEvents();
    const QString firstId = bookmarks.bookmarks().first().id;
    auto* first = panel->findChild<BrowserListRow*>(QStringLiteral("bookmark_") + firstId);
    ASSERT_NE(first, nullptr);
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(20, 10));
    // The callback given to the panel stored this address, so the click went through the row to
    // the panel's opener.
    EXPECT_EQ(opened, bookmarks.bookmarks().first().url);
    // The sheet does not have to vanish within the click itself, so the test waits up to two
    // seconds for its deletion.
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 2000));

    // An empty list shows the first-run texts.
    bookmarks.clearAll();
    // Declared after its parent, the panel is destroyed first and leaves the parent's child list,
    // so it is not deleted twice.
    BrowserBookmarksPanel empty(bookmarks, {}, files, &host);
    EXPECT_FALSE(emptyTitle(&empty).isEmpty());
    // With nothing saved the badge is hidden instead of showing a zero.
    EXPECT_FALSE(empty.findChild<QLabel*>(QStringLiteral("browser_sheet_count"))->isVisibleTo(&empty));
    EXPECT_EQ(empty.findChild<QLabel*>(QStringLiteral("browser_sheet_empty_detail"))->text(), QStringLiteral("Star pages to save them here"));
}

TEST_F(BrowserPanelsTest, HistorySheetGroupsByDayCountsMatchesAndClearsAfterAsking)
{
    // A fixed moment at noon serves as the panel's clock and as the base of the stored visits, so
    // groups and times do not depend on the day the test runs.
    const QDateTime now(QDate(2026, 3, 20), QTime(12, 0));
    // Builds one entry in the stored form, because the test needs visit times of its own choosing.
    const auto stored = [&](const QString& url, const QString& title, const QDateTime& at) {
        return QJsonObject{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                           {QStringLiteral("url"), url},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("visitedAt"), at.toString(Qt::ISODateWithMs)}};
    };
    // The three visits fall on today, on yesterday at 23:00 (13 hours before noon) and on 11
    // March, nine days back.
    const QJsonArray entries{stored(QStringLiteral("https://www.a.test/x"), QStringLiteral("Now page"), now.addSecs(-30)),
                             stored(QStringLiteral("https://b.test/"), QString(), now.addSecs(-13 * 3600)),
                             stored(QStringLiteral("https://c.test/"), QStringLiteral("Older"), now.addDays(-9))};
    // Written before the service is constructed, which is when it reads the key.
    prefs->setString(QString::fromLatin1(BrowserHistoryService::kDataKey),
                     QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact)));
    BrowserHistoryService history(prefs);
    // Shows that the hand-written entries were accepted; the panel checks and the call to last()
    // below rely on all three.
    ASSERT_EQ(history.entries().size(), 3);

    QWidget host;
    host.resize(900, 700);
    host.show();
    BrowserHistoryPanel panel(history, {}, &host, [now] { return now; });
    panel.show();
    QApplication::processEvents();
    QStringList groups;
    for (QLabel* label : panel.findChildren<QLabel*>())
        if (label->objectName().startsWith(QStringLiteral("history_group_")))
            groups << label->text();
    // One heading for each of the three days; the labels are recognised by the start of their
    // object name.
    EXPECT_EQ(groups.size(), 3);
    QStringList times;
    for (QLabel* label : panel.findChildren<QLabel*>(QStringLiteral("browser_row_trailing")))
        times << label->text();
    // The times follow the order of the entries: 30 seconds count as now, 13 hours are given in
    // hours, and nine days back turns into a date.
    EXPECT_EQ(times, (QStringList{QStringLiteral("NOW"), QStringLiteral("13H AGO"), QStringLiteral("3/11")}));
    auto* count = panel.findChild<QLabel*>(QStringLiteral("browser_sheet_count"));
    auto* clear = panel.findChild<QPushButton*>(QStringLiteral("browser_history_clear"));
    EXPECT_EQ(count->text(), QStringLiteral("3"));

    // A row dragged from its end towards its start is deleted.
    const QString oldest = history.entries().last().id;
    // History rows are named by the bare id, unlike bookmark rows, whose names carry a prefix.
    auto* oldestRow = panel.findChild<BrowserListRow*>(oldest);
    ASSERT_NE(oldestRow, nullptr);
    // The drag covers 70 % of the width, and a result above 0 shows that the row followed the
    // pointer on the way.
    EXPECT_GT(dragRow(oldestRow, 0.9, 0.2), 0);
    EXPECT_EQ(history.entries().size(), 2);
    EXPECT_EQ(count->text(), QStringLiteral("2"));

    QTest::keyClicks(panel.findChild<QLineEdit*>(QStringLiteral("browser_sheet_search")), QStringLiteral("nomatch"));
    QApplication::processEvents();
    EXPECT_FALSE(count->isVisibleTo(&panel));
    // The clear button depends on the history itself, not on the search: two entries are still
    // stored although none matches.
    EXPECT_TRUE(clear->isVisibleTo(&panel));
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("browser_sheet_empty_detail"))->text(), QStringLiteral("Browsed pages will appear here"));

    // Cancelling the question keeps everything; confirming clears.
    // The question carries a warning mark.
    int warned = 0;
    // Must be called before confirmClear, which returns only after the question is answered. The
    // timer fires inside the dialog's own event loop and presses the chosen button there.
    const auto answer = [&warned](bool confirm) {
        // The choice is captured by value because answer() has long returned when the timer fires;
        // the counter lives in the test body and can be captured by reference.
        QTimer::singleShot(50, [confirm, &warned] {
            // The panel hands out no pointer to its dialog, so it is looked for among the
            // top-level windows; hidden ones are passed over.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<AppConfirmDialog*>(top); dialog && dialog->isVisible()) {
                    warned += dialog->findChild<QLabel*>(QStringLiteral("browser_clear_history_warning")) ? 1 : 0;
                    (confirm ? dialog->confirmButton() : dialog->cancelButton())->click();
                }
        });
    };
    answer(false);
    panel.confirmClear();
    EXPECT_EQ(history.entries().size(), 2);
    answer(true);
    panel.confirmClear();
    EXPECT_TRUE(history.entries().isEmpty());
    // One mark for the cancelled and one for the confirmed question, which also shows that a
    // dialog really appeared both times.
    EXPECT_EQ(warned, 2);
    QApplication::processEvents();
    // The button goes once nothing is left to clear, even though the search text is still in the
    // field.
    EXPECT_FALSE(clear->isVisibleTo(&panel));
}

TEST_F(BrowserPanelsTest, AddressSuggestionsFollowArrowsEnterAndEscape)
{
    BrowserBookmarkService bookmarks(prefs);
    BrowserHistoryService history(prefs);
    bookmarks.add(QStringLiteral("https://video.test/b"), QStringLiteral("Bookmarked video"));
    history.addEntry(QStringLiteral("https://video.test/h"), QStringLiteral("Seen video"));
    // The same address as the bookmark, and the newest visit. It must not show up as a second
    // suggestion, so "vid" gives two rows and not three.
    history.addEntry(QStringLiteral("https://video.test/b"), QStringLiteral("Shadowed by the bookmark"));

    QWidget screen;
    screen.resize(900, 600);
    auto* field = new QLineEdit(&screen);
    field->setGeometry(10, 10, 500, 34);
    QStringList submitted;
    // Captured by reference below, so resetting it later changes what Escape restores without
    // building the widget again.
    std::optional<QString> committed = QStringLiteral("https://page.test/now");
    BrowserAddressAutocomplete::Sources sources;
    // The sources are functions, so the suggestions are made from the lists as they stand when
    // asked, not from a copy taken at construction.
    sources.history = [&history] { return history.entries(); };
    sources.bookmarks = [&bookmarks] { return bookmarks.bookmarks(); };
    sources.committedUrl = [&committed] { return committed; };
    sources.submit = [&submitted](const QString& text) { submitted << text; };
    auto* autocomplete = new BrowserAddressAutocomplete(field, &screen, sources);
    screen.show();
    // A widget gets the keyboard focus only inside the active window, so the window is activated
    // before the field asks for it.
    QApplication::setActiveWindow(&screen);
    field->setFocus();
    QApplication::processEvents();

    // A single letter opens no list even though both addresses contain it; with "vid" in the field
    // it is open.
    QTest::keyClicks(field, QStringLiteral("v"));
    EXPECT_FALSE(autocomplete->isOpen());
    QTest::keyClicks(field, QStringLiteral("id"));
    ASSERT_TRUE(autocomplete->isOpen());
    const QList<AutocompleteSuggestion> shown = autocomplete->suggestions();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].isBookmark);
    EXPECT_EQ(shown[1].url, QStringLiteral("https://video.test/h"));
    // The list is placed in the window's coordinates: the field's left edge, and its top edge plus
    // the fixed offset.
    EXPECT_EQ(autocomplete->dropdown()->pos(), QPoint(10, 10 + BrowserAutocompleteDropdown::kOffsetY));
    EXPECT_EQ(autocomplete->dropdown()->width(), 520);

    // Up without a highlight leaves it at -1 and does not wrap to the last row.
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(autocomplete->highlightedIndex(), -1);
    // Three presses for two rows: the highlight goes to 0, then 1, and stays there instead of
    // wrapping or running past the end.
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(autocomplete->highlightedIndex(), 1);
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(autocomplete->highlightedIndex(), 0);
    // Enter on a highlighted row submits that row's address, not the typed "vid", writes it into
    // the field and closes the list.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(submitted, QStringList{QStringLiteral("https://video.test/b")});
    EXPECT_EQ(field->text(), QStringLiteral("https://video.test/b"));
    EXPECT_FALSE(autocomplete->isOpen());

    // Escape puts the page's address back, or empties the field on a blank tab.
    field->setFocus();
    // The field still holds the submitted address; without clearing it the typed word would be
    // added to that text and match nothing.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("seen"));
    ASSERT_TRUE(autocomplete->isOpen());
    QTest::keyClick(field, Qt::Key_Escape);
    // The text comes from the committedUrl source, so the typed word is thrown away.
    EXPECT_EQ(field->text(), QStringLiteral("https://page.test/now"));
    EXPECT_FALSE(autocomplete->isOpen());
    committed.reset();
    field->setFocus();
    // The field still holds the page's address when the letter is typed; with nothing committed,
    // Escape has to remove the whole text.
    QTest::keyClicks(field, QStringLiteral("x"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());

    // A click on a row chooses it.
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("seen"));
    ASSERT_TRUE(autocomplete->isOpen());
    // The word "seen" is found only in the history entry's title, so row 0 is that entry.
    QTest::mouseClick(autocomplete->dropdown()->row(0), Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_EQ(submitted.last(), QStringLiteral("https://video.test/h"));
}

TEST_F(BrowserPanelsTest, TheOpenSuggestionListStaysUnderTheFieldWhenTheToolbarMovesOrHides)
{
    BrowserHistoryService history(prefs);
    history.addEntry(QStringLiteral("https://video.test/h"), QStringLiteral("Seen video"));

    QWidget screen;
    screen.resize(900, 600);
    // The field sits in a toolbar instead of directly in the window, so its place on screen can
    // change while its own geometry stays the same.
    auto* toolbar = new QWidget(&screen);
    toolbar->setGeometry(0, 0, 700, 50);
    auto* field = new QLineEdit(toolbar);
    field->setGeometry(10, 8, 500, 34);
    BrowserAddressAutocomplete::Sources sources;
    sources.history = [&history] { return history.entries(); };
    sources.bookmarks = [] { return QList<BrowserBookmark>{}; };
    // No page is committed and submitting does nothing, since this test looks only at where the
    // list stands.
    sources.committedUrl = [] { return std::optional<QString>{}; };
    sources.submit = [](const QString&) {};
    auto* autocomplete = new BrowserAddressAutocomplete(field, &screen, sources);
    screen.show();
    QApplication::setActiveWindow(&screen);
    field->setFocus();
    QApplication::processEvents();
    QTest::keyClicks(field, QStringLiteral("seen"));
    ASSERT_TRUE(autocomplete->isOpen());
    EXPECT_EQ(autocomplete->dropdown()->pos(), QPoint(10, 8 + BrowserAutocompleteDropdown::kOffsetY));

    // A banner pushing the toolbar down, then the field growing to the left of a new button.
    toolbar->move(0, 40);
    // The toolbar's 40 plus the field's 8 make 48. No events are processed in between, so the list
    // has to follow at once, and the move it follows is the toolbar's, not the field's.
    EXPECT_EQ(autocomplete->dropdown()->pos(), QPoint(10, 48 + BrowserAutocompleteDropdown::kOffsetY));
    field->setGeometry(60, 8, 450, 34);
    EXPECT_EQ(autocomplete->dropdown()->pos(), QPoint(60, 48 + BrowserAutocompleteDropdown::kOffsetY));

    // Off screen with its field, back with it.
    toolbar->hide();
    // The list is no child of the toolbar, so hiding the toolbar does not hide it by itself; it
    // has to watch its field's visibility.
    EXPECT_FALSE(autocomplete->dropdown()->isVisible());
    toolbar->show();
    // The list comes back without a key being typed, at the place it had before.
    EXPECT_TRUE(autocomplete->dropdown()->isVisible());
    EXPECT_EQ(autocomplete->dropdown()->pos(), QPoint(60, 48 + BrowserAutocompleteDropdown::kOffsetY));
}

TEST(BrowserTabs, ClosingFollowsTheNeighbourRulesAndTheLimitHolds)
{
    const QString title = QStringLiteral("New tab");
    BrowserTabState state = BrowserTabState::initial(title);
    // The initial state already has one tab, so counting from 1 fills it exactly to the limit.
    for (int i = 1; i < BrowserTabState::kMaxTabs; ++i)
        ASSERT_TRUE(state.addTab(title));
    // At the limit the call reports false and leaves the tabs as they are.
    EXPECT_FALSE(state.addTab(title));
    EXPECT_EQ(state.tabs.size(), BrowserTabState::kMaxTabs);
    // Looks up the id at a position as it is now. Closing a tab shifts those after it, so an id
    // needed after a close is saved before it.
    const auto idAt = [&state](int i) { return state.tabs[i].id; };

    // Closing the active rightmost tab activates the new rightmost.
    const QString ninth = idAt(8);
    // The tab added last is the active one and stands at the end. Index 8 is its left neighbour
    // only with ten tabs, so changing the limit means changing that index too.
    state.closeTab(state.activeTabId, title);
    EXPECT_EQ(state.activeTabId, ninth);
    // Closing the active middle tab activates its right-hand neighbour.
    state.switchTo(idAt(3));
    // Saved before the close, because this tab then slides from index 4 to index 3.
    const QString right = idAt(4);
    state.closeTab(idAt(3), title);
    EXPECT_EQ(state.activeTabId, right);
    // Closing an inactive tab leaves the active one; an unknown id changes nothing.
    state.closeTab(idAt(0), title);
    EXPECT_EQ(state.activeTabId, right);
    const int size = int(state.tabs.size());
    state.closeTab(QStringLiteral("no-such-tab"), title);
    EXPECT_EQ(state.tabs.size(), size);
    // The active tab is recorded twice, in activeTabId and as a flag on the tab, so after all
    // these closes exactly one flag must be set.
    int active = 0;
    for (const BrowserTab& tab : state.tabs)
        active += tab.isActive ? 1 : 0;
    EXPECT_EQ(active, 1);
    // Closing the only tab leaves a fresh blank one.
    while (state.tabs.size() > 1)
        state.closeTab(idAt(0), title);
    const QString last = idAt(0);
    // Given a real address first, so that the blank one below proves a new tab and not the old one
    // left in place.
    state.updateTabInfo(last, QStringLiteral("https://a.test/"), QStringLiteral("A"));
    state.closeTab(last, title);
    ASSERT_EQ(state.tabs.size(), 1);
    // The replacement has an id of its own, so whoever still holds the closed tab's id will not
    // find it.
    EXPECT_NE(idAt(0), last);
    EXPECT_EQ(state.tabs[0].url, QStringLiteral("about:blank"));
    EXPECT_EQ(state.activeTabId, idAt(0));
}

TEST_F(BrowserPanelsTest, NewTabPageOpensTilesRemovesBookmarksAndAddsOnlyWebAddresses)
{
    BrowserBookmarkService bookmarks(prefs);
    // A bookmark of YouTube's home page takes over the built-in YouTube tile, which is why that
    // tile gets a remove button and the TikTok one does not.
    bookmarks.add(QStringLiteral("https://www.youtube.com/"), QStringLiteral("Mine"));
    bookmarks.add(QStringLiteral("https://news.test/a"), QStringLiteral("News"));
    QStringList opened;
    NewTabPage page(bookmarks, [&opened](const QString& url) { opened << url; }, nullptr);
    page.resize(1000, 800);
    page.show();
    QApplication::processEvents();
    // processEvents alone leaves objects marked with deleteLater in place. Without this flush
    // findChild could return a tile that has already been replaced.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* youtube = page.findChild<QWidget*>(QStringLiteral("new-tab-platform-shortcut-youtube"));
    auto* tiktok = page.findChild<QWidget*>(QStringLiteral("new-tab-platform-shortcut-tiktok"));
    ASSERT_TRUE(youtube && tiktok);
    EXPECT_NE(youtube->findChild<QWidget*>(QStringLiteral("new_tab_tile_remove")), nullptr);
    EXPECT_EQ(tiktok->findChild<QWidget*>(QStringLiteral("new_tab_tile_remove")), nullptr);
    QTest::mouseClick(tiktok, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://www.tiktok.com/")});
    // Removing the user's YouTube bookmark brings the built-in tile back.
    auto* remove = qobject_cast<QToolButton*>(youtube->findChild<QWidget*>(QStringLiteral("new_tab_tile_remove")));
    ASSERT_NE(remove, nullptr);
    // The click removes the bookmark and with it the tile that holds this button, so both pointers
    // are stale after the flush and the tile is looked up again.
    remove->click();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(bookmarks.bookmarks().size(), 1);
    youtube = page.findChild<QWidget*>(QStringLiteral("new-tab-platform-shortcut-youtube"));
    ASSERT_NE(youtube, nullptr);
    EXPECT_EQ(youtube->findChild<QWidget*>(QStringLiteral("new_tab_tile_remove")), nullptr);
    // Still just the TikTok address: removing a tile does not open it as well.
    EXPECT_TRUE(opened.size() == 1);

    // The add dialog keeps web addresses only.
    const auto addThrough = [&page](const QString& typed) {
        // showAddBookmarkDialog does not return until the dialog closes, so typing and accepting
        // are scheduled first and happen inside the dialog's event loop.
        QTimer::singleShot(50, [typed] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == u"new_tab_add_bookmark_dialog" && top->isVisible()) {
                    top->findChild<QLineEdit*>(QStringLiteral("new_tab_add_bookmark_address"))->setText(typed);
                    qobject_cast<QDialog*>(top)->accept();
                }
        });
        page.showAddBookmarkDialog();
    };
    addThrough(QStringLiteral("javascript:alert(1)"));
    addThrough(QStringLiteral("file:///etc/passwd"));
    // The dialog was accepted both times, so the unchanged count shows that the two addresses were
    // turned down after typing.
    EXPECT_EQ(bookmarks.bookmarks().size(), 1);
    addThrough(QStringLiteral("site.test/x"));
    ASSERT_EQ(bookmarks.bookmarks().size(), 2);
    EXPECT_EQ(bookmarks.bookmarks().first().url, QStringLiteral("https://site.test/x"));
    // Named after its host, without "www.".
    addThrough(QStringLiteral("  www.other.test/a/b  "));
    ASSERT_EQ(bookmarks.bookmarks().size(), 3);
    EXPECT_EQ(bookmarks.bookmarks().first().url, QStringLiteral("https://www.other.test/a/b"));
    EXPECT_EQ(bookmarks.bookmarks().first().title, QStringLiteral("other.test"));
}

TEST_F(BrowserPanelsTest, NewTabSearchOpensABareHostSearchesTheRestAndKeepsItsText)
{
    if (!currentBrandLook().screens.newTabHero)
        GTEST_SKIP() << "this brand's new tab page has no search box";
    BrowserBookmarkService bookmarks(prefs);
    QStringList opened;
    QStringList searched;
    // The first callback gets addresses to open and the second gets search queries, so each case
    // can check that the right one was called and the other was not.
    NewTabPage page(bookmarks, [&opened](const QString& url) { opened << url; }, nullptr,
                    [&searched](const QString& query) { searched << query; });
    page.setSearchEngineLabel(QStringLiteral("DuckDuckGo"));
    EXPECT_EQ(page.searchField()->placeholderText(), l10nArgs(QStringLiteral("newTab.searchPlaceholder"), {QStringLiteral("DuckDuckGo")}));
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("browser_new_tab_engine"))->text(), QStringLiteral("DuckDuckGo"));
    struct Case {
        const char* typed;
        // A null pointer here or in the next field means that the callback must not be called at
        // all.
        const char* opens;
        const char* searches;
    };
    // A dot without a space makes an address. A space turns the text into a search even with a dot
    // in it, and so does a missing dot, as in localhost. Blanks alone do nothing.
    const Case cases[] = {
        {"  example.test/a  ", "example.test/a", nullptr},
        {"two words.test", nullptr, "two words.test"},
        {"localhost", nullptr, "localhost"},
        {"   ", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        opened.clear();
        searched.clear();
        page.searchField()->setText(QString::fromUtf8(c.typed));
        QTest::keyClick(page.searchField(), Qt::Key_Return);
        EXPECT_EQ(opened, c.opens ? QStringList{QString::fromUtf8(c.opens)} : QStringList{});
        EXPECT_EQ(searched, c.searches ? QStringList{QString::fromUtf8(c.searches)} : QStringList{});
        // The field keeps the text exactly as typed, outer blanks included, though the callbacks
        // receive it trimmed.
        EXPECT_EQ(page.searchField()->text(), QString::fromUtf8(c.typed));
    }
}

TEST_F(BrowserPanelsTest, TheHeroSearchTakesTheKeysAsSoonAsThePageIsShown)
{
    if (!currentBrandLook().screens.newTabHero)
        GTEST_SKIP() << "this brand's new tab page has no search box";
    BrowserBookmarkService bookmarks(prefs);
    QWidget window;
    window.resize(1000, 800);
    // Takes the focus first, so that the search field has to win it by being shown and cannot have
    // had it from the start.
    auto* other = new QLineEdit(&window);
    auto* page = new NewTabPage(bookmarks, [](const QString&) {}, &window);
    page->setGeometry(0, 40, 1000, 760);
    // Hidden before the window appears, which makes the later show() the event under test.
    page->hide();
    window.show();
    QApplication::setActiveWindow(&window);
    other->setFocus();
    // Focus may arrive only after the window is active, so the test waits for it; going on too
    // early would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }));
    page->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->searchField()->hasFocus(); }));
}

// The hero column stands 48 plus 52 below the top; its search box, header and grid keep to 640 and
// 680 where there is room and narrow with the page instead of scrolling it sideways.
TEST_F(BrowserPanelsTest, TheHeroPageNarrowsWithThePageInsteadOfScrollingSideways)
{
    if (!currentBrandLook().screens.newTabHero)
        GTEST_SKIP() << "this brand's new tab page has no search box";
    BrowserBookmarkService bookmarks(prefs);
    NewTabPage page(bookmarks, [](const QString&) {}, nullptr);
    struct Width {
        int page;
        int search;
        int header;
    };
    // At 1200 pixels both widths stand at their limits. At 600 they share what is left after
    // taking off 96, which is 504.
    for (const Width w : {Width{1200, 640, 680}, Width{600, 600 - 96, 600 - 96}}) {
        SCOPED_TRACE(w.page);
        // The same page is resized from wide to narrow, so the second round also shows that widths
        // once reached are given up again.
        page.resize(w.page, 900);
        page.show();
        QWidget* header = page.findChild<QWidget*>(QStringLiteral("browser_new_tab_header"));
        ASSERT_TRUE(header);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.searchField()->width() == w.search && header->width() == w.header; }, 5000))
            << page.searchField()->width() << " " << header->width();
        auto* scroll = page.findChild<QScrollArea*>();
        ASSERT_TRUE(scroll);
        // A scroll bar whose maximum is 0 has no way to go, which means that the content fits the
        // width.
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
        EXPECT_LE(page.findChild<QWidget*>(QStringLiteral("browser_new_tab_grid"))->width(), w.header);
        EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("browser_new_tab_hero"))->y(), 100);
    }
    QDir().mkpath(tarvo::test::buildDir() + QStringLiteral("/screenshots/browser"));
    page.grab().save(tarvo::test::buildDir() + QStringLiteral("/screenshots/browser/new-tab-narrow.png"));
}

// Pelkin's start page keeps its quick access to the four platforms whatever is bookmarked; the
// user's bookmarks have their own grid below it, every one removable, or an invitation to add one.
TEST_F(BrowserPanelsTest, PelkinsQuickAccessKeepsThePlatformsAndItsBookmarksHaveTheirOwnGrid)
{
    // The override has to come before the page is built. The guard after it lifts the override
    // even when a failed assertion ends the test early.
    BrandConfig::setCurrentOverride(Brand::pelkin);
    const auto restore = qScopeGuard([] { BrandConfig::setCurrentOverride(std::nullopt); });
    BrowserBookmarkService bookmarks(prefs);
    NewTabPage page(bookmarks, [](const QString&) {}, nullptr);
    page.resize(1100, 900);
    page.show();
    const auto settled = [] {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    settled();
    auto* quick = page.findChild<QWidget*>(QStringLiteral("browser_new_tab_grid"));
    auto* own = page.findChild<QWidget*>(QStringLiteral("browser_new_tab_bookmark_grid"));
    auto* empty = page.findChild<QWidget*>(QStringLiteral("browser_new_tab_no_bookmarks"));
    ASSERT_TRUE(quick && own && empty);
    // Lists a grid's own tiles in order and adds "*" to those with a remove button, so one
    // comparison covers order, names and whether a tile can be removed.
    const auto tileNames = [](QWidget* grid) {
        QStringList names;
        for (QWidget* child : grid->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->objectName().startsWith(QStringLiteral("new-tab-")))
                names << child->objectName() + (child->findChild<QWidget*>(QStringLiteral("new_tab_tile_remove")) ? "*" : "");
        return names;
    };
    // No name carries the star: in this layout the platform tiles and the add tile cannot be
    // removed.
    const QStringList platforms{QStringLiteral("new-tab-platform-shortcut-youtube"), QStringLiteral("new-tab-platform-shortcut-tiktok"),
                                QStringLiteral("new-tab-platform-shortcut-instagram"),
                                QStringLiteral("new-tab-platform-shortcut-facebook"), QStringLiteral("new-tab-add-tile")};
    EXPECT_EQ(tileNames(quick), platforms);
    // Without bookmarks the invitation stands in for both the grid and the separate add button;
    // the checks at the end of the test expect the reverse.
    EXPECT_TRUE(empty->isVisibleTo(&page));
    EXPECT_FALSE(own->isVisibleTo(&page));
    EXPECT_FALSE(page.findChild<QPushButton*>(QStringLiteral("new_tab_add_bookmark"))->isVisibleTo(&page));
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("browser_new_tab_no_bookmarks_title"))->text(), l10n(QStringLiteral("browser.noBookmarks")));

    // The invitation's button asks for the address.
    QTimer::singleShot(50, [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == u"new_tab_add_bookmark_dialog" && top->isVisible()) {
                top->findChild<QLineEdit*>(QStringLiteral("new_tab_add_bookmark_address"))->setText(QStringLiteral("www.youtube.com"));
                const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/browser");
                QDir().mkpath(folder);
                // Taken with the address filled in and before Enter closes the dialog.
                top->grab().save(folder + QStringLiteral("/new-tab-add-dialog-pelkin.png"));
                // Enter in the field adds.
                QTest::keyClick(top->findChild<QLineEdit*>(QStringLiteral("new_tab_add_bookmark_address")), Qt::Key_Return);
            }
    });
    // The click returns only after the dialog has closed, so its bookmark is in the list before
    // the next one is added.
    page.findChild<QPushButton*>(QStringLiteral("browser_new_tab_no_bookmarks_add"))->click();
    bookmarks.add(QStringLiteral("https://news.test/a"), QStringLiteral("News"));
    settled();
    ASSERT_EQ(bookmarks.bookmarks().size(), 2);
    // A bookmark of YouTube's home page does not take the platform's quick-access tile.
    EXPECT_EQ(tileNames(quick), platforms);
    // Built from the service's list in its own order, each name with the star, so a missing,
    // misplaced or fixed tile would fail the comparison.
    QStringList mine;
    for (const BrowserBookmark& bookmark : bookmarks.bookmarks())
        mine << QStringLiteral("new-tab-bookmark-") + bookmark.id + QStringLiteral("*");
    EXPECT_EQ(tileNames(own), mine);
    EXPECT_TRUE(own->isVisibleTo(&page));
    EXPECT_FALSE(empty->isVisibleTo(&page));
    EXPECT_TRUE(page.findChild<QPushButton*>(QStringLiteral("new_tab_add_bookmark"))->isVisibleTo(&page));
}

// The pointer over a tile lifts its card and shows its remove button; leaving sets it down again.
TEST_F(BrowserPanelsTest, APointerOverATileLiftsItsCardAndShowsItsRemoveButton)
{
    BrowserBookmarkService bookmarks(prefs);
    bookmarks.add(QStringLiteral("https://news.test/a"), QStringLiteral("News"));
    NewTabPage page(bookmarks, [](const QString&) {}, nullptr);
    page.resize(1100, 900);
    page.show();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget* tile = page.findChild<QWidget*>(QStringLiteral("new-tab-bookmark-") + bookmarks.bookmarks().first().id);
    ASSERT_NE(tile, nullptr);
    QWidget* card = tile->findChild<QWidget*>(QStringLiteral("new_tab_tile_card"));
    QWidget* remove = tile->findChild<QWidget*>(QStringLiteral("new_tab_tile_remove"));
    ASSERT_TRUE(card && remove);
    // The resting height depends on the layout, so it is measured and the lift is checked as 4
    // pixels less.
    const int rest = card->y();
    EXPECT_FALSE(remove->isVisible());
    // Enter and leave are made by hand, so the result does not depend on where the real pointer
    // is.
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), tile->mapToGlobal(QPointF(20, 20)));
    QApplication::sendEvent(tile, &enter);
    EXPECT_TRUE(remove->isVisible());
    // The button shows at once, but the card may take a moment to move, so its position is waited
    // for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->y() == rest - 4; }));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tile, &leave);
    EXPECT_FALSE(remove->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->y() == rest; }));

    // For the eye: each brand layout lifted under the pointer, light, dark and in Arabic.
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/browser");
    QDir().mkpath(folder);
    struct Look {
        const char* name;
        bool dark;
        bool arabic;
        bool pelkin;
    };
    for (const Look& look : {Look{"light", false, false, false}, Look{"dark", true, false, false}, Look{"arabic", false, true, false},
                             Look{"pelkin-light", false, false, true}, Look{"pelkin-dark", true, false, true}}) {
        // Brand, theme, language and direction are set before the page is built, because each
        // picture comes from a new page. No value means the default brand.
        BrandConfig::setCurrentOverride(look.pelkin ? std::optional<Brand>(Brand::pelkin) : std::nullopt);
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        Localization::instance().load(look.arabic ? QStringLiteral("ar") : QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(look.arabic ? Qt::RightToLeft : Qt::LeftToRight);
        NewTabPage shown(bookmarks, [](const QString&) {}, nullptr);
        shown.resize(1100, 800);
        shown.show();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QWidget* lifted = shown.findChild<QWidget*>(QStringLiteral("new-tab-bookmark-") + bookmarks.bookmarks().first().id);
        ASSERT_NE(lifted, nullptr);
        QEnterEvent over(QPointF(20, 20), QPointF(20, 20), lifted->mapToGlobal(QPointF(20, 20)));
        QApplication::sendEvent(lifted, &over);
        QWidget* liftedCard = lifted->findChild<QWidget*>(QStringLiteral("new_tab_tile_card"));
        // Waits until the card has reached the top of its tile, so that the picture does not catch
        // it halfway.
        EXPECT_TRUE(QTest::qWaitFor([&] { return liftedCard->y() == 0; }));
        EXPECT_TRUE(shown.grab().save(folder + QStringLiteral("/new-tab-") + QLatin1String(look.name) + QStringLiteral(".png")));
    }
    // Everything the loop switched applies to the whole process and would otherwise carry over
    // into the tests after this one.
    BrandConfig::setCurrentOverride(std::nullopt);
    AppTheme::install(*qApp, AppTheme::lightTheme());
    Localization::instance().load(QStringLiteral("en"));
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// Pages title themselves in markup: the address suggestions, the history sheet and the new tab's
// tiles show the characters they wrote, never an image, a link or a huge heading.
TEST_F(BrowserPanelsTest, PageTitlesInMarkupAreShownAsWritten)
{
    const QString title = markupName();
    BrowserBookmarkService bookmarks(prefs);
    BrowserHistoryService history(prefs);
    // Two different addresses with the same title: the bookmark and the visit each get a row, so
    // both kinds of suggestion are covered.
    bookmarks.add(QStringLiteral("https://video.test/b"), title);
    history.addEntry(QStringLiteral("https://video.test/h"), title);

    QWidget screen;
    screen.resize(900, 600);
    auto* field = new QLineEdit(&screen);
    field->setGeometry(10, 10, 500, 34);
    BrowserAddressAutocomplete::Sources sources;
    sources.history = [&history] { return history.entries(); };
    sources.bookmarks = [&bookmarks] { return bookmarks.bookmarks(); };
    sources.committedUrl = [] { return std::optional<QString>(); };
    sources.submit = [](const QString&) {};
    auto* autocomplete = new BrowserAddressAutocomplete(field, &screen, sources);
    screen.show();
    QApplication::setActiveWindow(&screen);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("video"));
    ASSERT_TRUE(autocomplete->isOpen());
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        QStringList shown;
        int written = 0;
        for (QLabel* label : autocomplete->dropdown()->row(row)->findChildren<QLabel*>()) {
            shown << shownLabelText(label);
            // A row has other labels besides its title, so the test counts those that show the
            // title literally and expects exactly one; the message lists what all of them showed.
            written += showsAsWritten(label, title) ? 1 : 0;
        }
        EXPECT_EQ(written, 1) << shown.join(QLatin1Char('|')).toStdString();
    }

    BrowserHistoryPanel sheet(history, {}, &screen);
    sheet.show();
    QApplication::processEvents();
    QLabel* row = sheet.findChild<QLabel*>(QStringLiteral("browser_row_title"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(showsAsWritten(row, title)) << shownLabelText(row).toStdString();

    NewTabPage page(bookmarks, [](const QString&) {}, nullptr);
    page.resize(1000, 800);
    page.show();
    QApplication::processEvents();
    QStringList tiles;
    // The built-in tiles use the same label name, so only those showing this title are collected;
    // with one bookmark there must be exactly one.
    for (QLabel* tile : page.findChildren<QLabel*>(QStringLiteral("new_tab_tile_title")))
        if (showsAsWritten(tile, title))
            tiles << tile->text();
    EXPECT_EQ(tiles.size(), 1);
}
