/*
 * Drives the real support screen and its parts through clicks, resizes and searches, and checks
 * what they show and where their actions lead. Most tests set the failures first, build a
 * SupportScreen on the fixture's container, let the event loop run so that layouts and queued
 * refreshes are done, and then look widgets up by object name. Effects are read back through the
 * fixture's retry list, the preferences, the container's providers and signal spies. Layout
 * direction and language are application-wide, so a test that changes the direction sets it back
 * to left to right before it ends. Several tests also save pictures to the screenshot folder.
 */
#include "support_screen_fixture.h"

#include "core/navigation/browser_open_coordinator.h"
#include "core/navigation/full_page_navigator.h"
#include "core/navigation/navigation_notifier.h"
#include "features/settings/presentation/providers/settings_initial_section.h"
#include "features/support/domain/dismissed_failures_notifier.h"
#include "features/support/presentation/create_ticket_dialog.h"
#include "features/support/presentation/recent_problems.h"
#include "features/support/presentation/support_faq_section.h"
#include "features/support/presentation/support_look.h"
#include "features/support/presentation/support_screen.h"
#include "support/drawn_ink.h"
#include "core/l10n/l10n.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QVariantAnimation>
#include <QtMath>

#include <algorithm>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// One hour before the fake clock's noon, so the failures lie in the past for code that reads that
// clock: kAt.addSecs(-300) is 10:55.
const QDateTime kAt(QDate(2026, 3, 10), QTime(11, 0));

// isVisibleTo asks whether the label would show if root did, so this also works on a screen that
// was never shown. Without a match the list is empty, and value(0) on it gives an empty string.
QStringList labelTexts(QWidget* root, const QString& name)
{
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>(name))
        if (label->isVisibleTo(root))
            texts << label->text();
    return texts;
}

// Returns null when no visible button has the name, which lets a test check that an action is
// absent; button() is for those that must be there.
QPushButton* findButton(QWidget* root, const QString& name)
{
    for (QPushButton* b : root->findChildren<QPushButton*>(name))
        if (b->isVisibleTo(root))
            return b;
    return nullptr;
}

// The button, which the test needs: a missing one fails the test instead of crashing it.
QPushButton* button(QWidget* root, const QString& name)
{
    QPushButton* found = findButton(root, name);
    if (!found) {
        ADD_FAILURE() << "no button " << name.toStdString() << " in " << root->objectName().toStdString();
        // Static, so the pointer handed back stays valid after the return; clicking the spare does
        // nothing, and the test goes on to its other checks.
        static QPushButton spare;
        return &spare;
    }
    return found;
}

// The dialog is searched for among the top-level widgets because the click that opens it hands
// nothing back. A hidden one is passed over, so a dialog closed earlier isn't taken for the new
// one.
CreateTicketDialog* openTicketDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<CreateTicketDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

class SupportScreenWidgets : public SupportScreenTest {
protected:
    // Four failures that make three groups. Downloads 1 and 2 share the platform and the code
    // before the colon, and their titles differ just in case and outer spaces, so they fall
    // together. The newest stands for its group, and the groups run from newest to oldest: 2 (50
    // seconds before kAt), 3 (200) and 4 (300).
    void threeGroups()
    {
        setDownloads({supportFailure(1, QStringLiteral("youtube"), QStringLiteral("loginRequired:Sign in to confirm your age"),
                                     QStringLiteral("First"), kAt.addSecs(-100)),
                      supportFailure(2, QStringLiteral("youtube"), QStringLiteral("loginRequired:again"), QStringLiteral(" first "),
                                     kAt.addSecs(-50)),
                      supportFailure(3, QStringLiteral("youtube"), QStringLiteral("networkOffline:no route"), QStringLiteral("Second"),
                                     kAt.addSecs(-200)),
                      supportFailure(4, QStringLiteral("vimeo"), QStringLiteral("diskFull:no space"), QStringLiteral("Third"),
                                     kAt.addSecs(-300), QStringLiteral("https://vimeo.com/1"))});
    }
};

} // namespace

// The tab is chosen when the screen is built: Help without failures, Problems with them. The inner
// block ends the first screen's life before the second one is built on the same container, now
// with failures to show.
TEST_F(SupportScreenWidgets, OpensOnProblemsWithGroupsAndKeepsTheTabWhenTheyChange)
{
    {
        SupportScreen empty(*container, Brand::tarvo);
        EXPECT_FALSE(empty.showsProblems());
        EXPECT_EQ(button(&empty, QStringLiteral("support-tab-problems"))->text(), QStringLiteral("Problems"));
        EXPECT_EQ(labelTexts(&empty, QStringLiteral("support-quick-body")).value(0), QStringLiteral("Some downloads failed recently."));
        // A failure that comes while Help shows changes the count and the card, not the tab.
        threeGroups();
        // Lets refreshes queued by the announcement run before the widgets are read.
        QCoreApplication::processEvents();
        EXPECT_FALSE(empty.showsProblems());
        // The count stands apart from the label, 4 after it, not run into the label's text.
        QPushButton* problems = button(&empty, QStringLiteral("support-tab-problems"));
        EXPECT_EQ(problems->text(), QStringLiteral("Problems"));
        // The badge counts groups, not downloads: four failures give "3". The accessible name
        // joins label and count, since the text alone no longer holds the number.
        EXPECT_EQ(problems->property("count").toString(), QStringLiteral("3"));
        EXPECT_EQ(problems->accessibleName(), QStringLiteral("Problems 3"));
        EXPECT_EQ(labelTexts(&empty, QStringLiteral("support-quick-body")).value(0), QStringLiteral("3 kinds of failure"));
    }
    SupportScreen screen(*container, Brand::tarvo);
    screen.resize(1100, 800);
    EXPECT_TRUE(screen.showsProblems());
    ASSERT_NE(screen.recentProblems(), nullptr);
    // One id for each group, that of its newest download; 1 is missing because 2 stands for both.
    EXPECT_EQ(screen.recentProblems()->shownIds(), (QList<qint64>{2, 3, 4}));
    const QStringList summaries = labelTexts(&screen, QStringLiteral("support-failure-summary"));
    ASSERT_EQ(summaries.size(), 3);
    // A login wall on a platform with a sign-in page takes the sign-in headline; two attempts are counted.
    EXPECT_EQ(summaries[0], QStringLiteral("youtube · %1 · 2 attempts")
                                .arg(Localization::instance().tr(QStringLiteral("downloads.needsSignInTitle"), {QStringLiteral("Youtube")})));
    // A group with a single download has no attempts part, where the first summary ends in "2
    // attempts".
    EXPECT_EQ(summaries[2], QStringLiteral("vimeo · Free up disk space or choose another folder."));

    // Dismissing every group leaves the tab on Problems with the all-clear card and the restore count.
    button(&screen, QStringLiteral("support-dismiss-all"))->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen.showsProblems());
    EXPECT_TRUE(screen.recentProblems()->shownIds().isEmpty());
    // Dismissing works on downloads, not on groups: three cards go, but four ids are stored, and
    // the restore button counts those four.
    EXPECT_EQ(button(&screen, QStringLiteral("support-restore-dismissed"))->text(), QStringLiteral("Show 4 dismissed problems"));
    EXPECT_EQ(preferences->getStringList(DismissedFailuresNotifier::kKey)->size(), 4);
    button(&screen, QStringLiteral("support-restore-dismissed"))->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.recentProblems()->shownIds().size(), 3);
    // Restoring removes the key itself instead of leaving an empty list under it.
    EXPECT_FALSE(preferences->containsKey(DismissedFailuresNotifier::kKey));
}

// The cards stand in the order of the groups, so cards[0] is the login failure (download 2),
// cards[1] the offline one (3) and cards[2] the full disk (4).
TEST_F(SupportScreenWidgets, EachActionReachesItsTarget)
{
    threeGroups();
    SupportScreen screen(*container, Brand::tarvo);
    screen.resize(1100, 900);
    screen.show();
    RecentProblems* problems = screen.recentProblems();
    // The spy is connected before the click, as it records just the signals sent after it was
    // made.
    QSignalSpy opened(&container->read(browserOpenCoordinatorProvider), &BrowserOpenCoordinator::opening);
    const QList<QWidget*> cards = problems->findChildren<QWidget*>(QStringLiteral("support-card"));
    // Guards the indexing below, which reaches as far as cards[2].
    ASSERT_GE(cards.size(), 3);

    // The sign-in failure opens its page in the browser.
    button(cards[0], QStringLiteral("support-action-open-browser"))->click();
    ASSERT_EQ(opened.size(), 1);
    // The link ends in v2, so the page opened belongs to the newest download of the group and not
    // to the first attempt.
    EXPECT_EQ(opened[0][0].toString(), QStringLiteral("https://www.youtube.com/watch?v=v2"));
    // Retry goes to the queue with the newest download of the group.
    button(cards[0], QStringLiteral("support-action-retry"))->click();
    // The fixture's retry callback fills this list; one entry shows that the older attempt isn't
    // queued as well.
    EXPECT_EQ(retried, QList<qint64>{2});
    // Offline points at the advanced section, a full disk at the files section.
    EXPECT_EQ(findButton(cards[0], QStringLiteral("support-action-open-settings")), nullptr);
    button(cards[1], QStringLiteral("support-action-open-settings"))->click();
    // The click does two things: it leaves the section for the settings page to open on, and it
    // moves the navigation there.
    EXPECT_EQ(container->read(settingsInitialSectionProvider).value(), SettingsSection::advanced);
    EXPECT_EQ(container->read(navigationProvider).state(), destination::settings);
    button(cards[2], QStringLiteral("support-action-open-settings"))->click();
    // Just the section is checked this time, because the navigation already stands on settings
    // from the click before.
    EXPECT_EQ(container->read(settingsInitialSectionProvider).value(), SettingsSection::files);

    // A new ticket from a failure is prefilled from it.
    button(cards[1], QStringLiteral("support-action-new-ticket"))->click();
    CreateTicketDialog* dialog = openTicketDialog();
    ASSERT_NE(dialog, nullptr);
    // The subject is made of the platform and the code before the colon in the error message:
    // "networkOffline:no route" gives networkOffline, without the detail.
    EXPECT_EQ(dialog->subjectField()->text(), QStringLiteral("youtube — networkOffline"));
    EXPECT_EQ(dialog->selectedCategory(), QStringLiteral("technical"));
    // The failure's link closes the message after a blank line, which leaves the room above it for
    // the user's own words.
    EXPECT_TRUE(dialog->messageField()->toPlainText().endsWith(QStringLiteral("\n\nhttps://www.youtube.com/watch?v=v3")));
    // Closes the dialog so that it doesn't stay open over the checks that follow.
    dialog->reject();

    // The quick-help tickets card pushes the tickets list over the shell.
    screen.setShowProblems(false);
    QCoreApplication::processEvents();
    // The navigator's signal carries the new page as a QWidget pointer, which the spy keeps as a
    // QVariant.
    QSignalSpy pushed(&container->read(fullPageNavigatorProvider), &FullPageNavigator::pushRequested);
    button(&screen, QStringLiteral("support-contact-tickets"))->click();
    ASSERT_EQ(pushed.size(), 1);
    auto* page = pushed[0][0].value<QWidget*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), QStringLiteral("tickets-list-screen"));
    // No shell is listening here to take the page in, so the test frees it.
    delete page;
}

// With no failures set, the screen opens on Help and the FAQ section exists from the start.
TEST_F(SupportScreenWidgets, FaqOpensOnDownloadProblemsAndSearchesEverything)
{
    SupportScreen screen(*container, Brand::tarvo);
    SupportFaqSection* faq = screen.faq();
    ASSERT_NE(faq, nullptr);
    screen.resize(1180, 900);
    screen.show();
    // A new size reaches the cards through events, so the test waits a moment after showing and
    // after each resize before it reads positions.
    QTest::qWait(20);
    // On a wide page the three quick-help cards stand in one row; on a narrow one they stack.
    QWidget* quick = screen.findChild<QWidget*>(QStringLiteral("support-quick-help"));
    // Direct children alone, so that the three positions share one parent and their y values can
    // be compared.
    const QList<QWidget*> cards = quick->findChildren<QWidget*>(QStringLiteral("support-quick-card"), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(cards.size(), 3);
    // Equal tops of the first and the last card mean a single row; after the narrowing, the last
    // one must lie lower.
    EXPECT_EQ(cards[0]->y(), cards[2]->y());
    screen.resize(640, 900);
    QTest::qWait(20);
    EXPECT_LT(cards[0]->y(), cards[2]->y());
    screen.resize(1180, 900);
    QTest::qWait(20);
    // The section starts on one category with 13 entries, while the count label speaks of the
    // whole set of 60.
    EXPECT_EQ(faq->shownIds().size(), 13);
    EXPECT_EQ(faq->findChild<QLabel*>(QStringLiteral("faq-count"))->text(), QStringLiteral("60 questions"));
    EXPECT_FALSE(faq->clearButton()->isVisible());
    faq->searchField()->setText(QStringLiteral("compression"));
    EXPECT_EQ(faq->shownIds(), QStringList{QStringLiteral("compressVideo")});
    // While searching, the clear button stands inside the field at its end, and the text keeps clear of it.
    QCoreApplication::processEvents();
    ASSERT_TRUE(faq->clearButton()->isVisible());
    EXPECT_EQ(faq->clearButton()->parentWidget(), faq->searchField());
    EXPECT_TRUE(faq->searchField()->rect().contains(faq->clearButton()->geometry()));
    // The left edge lies past the middle of the field, which puts the button at the right end in a
    // left-to-right layout.
    EXPECT_GT(faq->clearButton()->geometry().left(), faq->searchField()->width() / 2);
    // The field's right text margin has to be at least as wide as the button, or typed text would
    // run beneath it.
    EXPECT_GE(faq->searchField()->textMargins().right(), faq->clearButton()->width());
    faq->grab().save(screenshotFolder() + QStringLiteral("/faq-searching.png"));
    // During a search the label changes from the size of the whole set to the number of matches.
    EXPECT_EQ(faq->findChild<QLabel*>(QStringLiteral("faq-count"))->text(), QStringLiteral("1 matching questions"));
    // Choosing a category ends the search: the field empties and the list holds that category's
    // three entries, not the matches within it.
    faq->selectCategory(FaqCategory::network);
    EXPECT_TRUE(faq->searchField()->text().isEmpty());
    EXPECT_EQ(faq->shownIds().size(), 3);
    // At most one entry is open at a time. Opening the second closes the first, and toggling the
    // open one leaves none.
    faq->toggle(QStringLiteral("useProxy"));
    faq->toggle(QStringLiteral("limitBandwidth"));
    EXPECT_EQ(faq->expandedId(), QStringLiteral("limitBandwidth"));
    faq->toggle(QStringLiteral("limitBandwidth"));
    EXPECT_FALSE(faq->expandedId().has_value());
    // No category means every question, so the number shown now equals the 60 the label gave at
    // the start.
    faq->selectCategory(std::nullopt);
    EXPECT_EQ(faq->shownIds().size(), 60);
}

// A press on a question that is dragged off it and let go elsewhere opens nothing, on the row and
// on its text alike; a press let go on it opens it.
TEST_F(SupportScreenWidgets, AFaqPressLetGoOffItsRowOpensNothing)
{
    SupportScreen screen(*container, Brand::tarvo);
    screen.resize(900, 900);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    SupportFaqSection* faq = screen.faq();
    ASSERT_NE(faq, nullptr);
    faq->selectCategory(FaqCategory::network);
    // Looked up afresh at each use, because opening an entry makes new rows and a kept pointer
    // could belong to an old one.
    const auto row = [&] { return faq->findChild<QFrame*>(QStringLiteral("faq-row-useProxy")); };
    ASSERT_NE(row(), nullptr);
    // The press that opens the entry has to stay last: each pass begins by asserting that nothing
    // is open, and no pass closes what it opened.
    const struct {
        const char* what;
        bool onText;
        bool letGoInside;
        bool opens;
    } presses[] = {
        {"on the row, let go outside", false, false, false},
        {"on its question, let go outside", true, false, false},
        {"on the row, let go on it", false, true, true},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.what);
        ASSERT_FALSE(faq->expandedId().has_value());
        // The cast gives both branches one type, as a QLabel pointer and a QFrame pointer have no
        // common type of their own.
        QWidget* target = press.onText ? static_cast<QWidget*>(row()->findChild<QLabel*>(QStringLiteral("faq-question"))) : row();
        ASSERT_NE(target, nullptr);
        const QPoint at = target->rect().center();
        QTest::mousePress(target, Qt::LeftButton, {}, at);
        // The point is relative to the target. Going up by the row's whole height leaves the row
        // from its question too, since the label's top lies less than that below the row's top: in
        // a row 48 high, y is -48.
        QTest::mouseRelease(target, Qt::LeftButton, {}, press.letGoInside ? at : QPoint(at.x(), -row()->height()));
        QCoreApplication::processEvents();
        EXPECT_EQ(faq->expandedId().has_value(), press.opens);
    }
}

// A tap on the tab already shown keeps the page as it is: the search, the open entry and the scroll.
TEST_F(SupportScreenWidgets, TappingTheShownTabKeepsTheSearchTheOpenEntryAndTheScroll)
{
    SupportScreen screen(*container, Brand::tarvo);
    // A low window with every category listed makes the page taller than its view, so that there
    // is something to scroll.
    screen.resize(900, 500);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    // A QPointer turns null when its widget is deleted, so a page that was thrown away and built
    // again can't pass for the one kept.
    QPointer<SupportFaqSection> faq = screen.faq();
    ASSERT_NE(faq, nullptr);
    faq->selectCategory(std::nullopt);
    faq->toggle(QStringLiteral("useProxy"));
    QPointer<QScrollArea> scroll = screen.findChild<QScrollArea*>(QStringLiteral("support-content-help"));
    ASSERT_NE(scroll, nullptr);
    QCoreApplication::processEvents();
    // Half of the range keeps the position away from both ends, so a jump to the top or the bottom
    // would show: of 1200, it is 600.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
    const int scrolled = scroll->verticalScrollBar()->value();
    // A position of 0 would match a page that had been reset, and the comparison after the tap
    // would prove nothing.
    ASSERT_GT(scrolled, 0);
    const auto tapHelp = [&] {
        QTest::mouseClick(button(&screen, QStringLiteral("support-tab-help")), Qt::LeftButton);
        // The tap is carried out on the next turn of the event loop.
        QCoreApplication::processEvents();
        // A second pass handles what the first one queued, so a rebuild started by the tap would
        // have happened by now.
        QCoreApplication::processEvents();
    };
    tapHelp();
    // First the same section must still be there; its open entry and its scroll position are
    // compared after that.
    ASSERT_EQ(screen.faq(), faq);
    ASSERT_FALSE(scroll.isNull());
    EXPECT_EQ(faq->expandedId(), QStringLiteral("useProxy"));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
    EXPECT_TRUE(button(&screen, QStringLiteral("support-tab-help"))->isChecked());
    // The search is tried in a second round, apart from the open entry, so that typing can't
    // disturb the checks on the entry and the scroll.
    faq->searchField()->setText(QStringLiteral("proxy"));
    tapHelp();
    ASSERT_EQ(screen.faq(), faq);
    EXPECT_EQ(faq->searchField()->text(), QStringLiteral("proxy"));
}

// The question and the answer are selectable text, and a click on them opens and closes the row.
TEST_F(SupportScreenWidgets, AClickOnAFaqRowsTextOpensAndClosesIt)
{
    // The section needs neither container nor screen, so it's tested alone as a window of its own.
    SupportFaqSection faq;
    faq.resize(700, 900);
    faq.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&faq));
    faq.selectCategory(FaqCategory::network);
    const auto question = [&] { return faq.findChild<QWidget*>(QStringLiteral("faq-row-useProxy"))->findChild<QLabel*>(QStringLiteral("faq-question")); };
    // The click lands on the label, not on the row around it, so the label's text selection must
    // not swallow it.
    QTest::mouseClick(question(), Qt::LeftButton);
    EXPECT_EQ(faq.expandedId(), QStringLiteral("useProxy"));
    // The rows made before the click go on the next turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The old row has the same object name as the new one. With the deferred deletions carried
    // out, the lookup can't find the old row, which has no answer.
    auto* answer = faq.findChild<QWidget*>(QStringLiteral("faq-row-useProxy"))->findChild<QLabel*>(QStringLiteral("faq-answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->textInteractionFlags() & Qt::TextSelectableByMouse);
    QTest::mouseClick(answer, Qt::LeftButton);
    EXPECT_FALSE(faq.expandedId().has_value());
}

// The saved sign-in cookies are asked again each time the list is shown: a sign-in made meanwhile
// turns "sign in" into "your sign-in expired".
TEST_F(SupportScreenWidgets, TheProblemsListFollowsASignInMadeSinceItWasBuilt)
{
    // Both locals are captured by reference and declared before the screen, so they're still alive
    // for as long as the screen can ask.
    QStringList signedIn;
    int asks = 0;
    host->signedInPlatforms = [&]() -> QCoro::Task<QStringList> {
        ++asks;
        // The answer is a copy of the list at the time of asking; a sign-in added later reaches
        // the screen through a new question alone.
        QStringList answer = signedIn;
        co_return answer;
    };
    setDownloads({supportFailure(1, QStringLiteral("youtube"), QStringLiteral("loginRequired:Sign in to confirm your age"),
                                 QStringLiteral("First"), kAt.addSecs(-100))});
    SupportScreen screen(*container, Brand::tarvo);
    screen.resize(1000, 800);
    screen.show();
    // Polls until a visible label has exactly the translated text, because the sign-in answer
    // comes from a coroutine and may reach the labels later. It returns false when the wait runs
    // out.
    const auto shows = [&](const QString& key) {
        const QString text = l10nArgs(key, {QStringLiteral("Youtube")});
        return QTest::qWaitFor([&] {
            for (QLabel* label : screen.findChildren<QLabel*>())
                if (label->isVisibleTo(&screen) && label->text() == text)
                    return true;
            return false;
        });
    };
    EXPECT_TRUE(shows(QStringLiteral("downloads.needsSignIn")));
    // The spelling differs from the download's "youtube", so the match between the two must not
    // depend on case.
    signedIn = {QStringLiteral("YouTube")};
    // The number of questions so far. Waiting for a higher one proves that showing the screen
    // again asked anew, before the changed text is looked for.
    const int before = asks;
    screen.hide();
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return asks > before; }));
    EXPECT_TRUE(shows(QStringLiteral("downloads.signInExpired")));
}

// The quick-help cards' arrows point on in the reading direction, turned by a live switch of it.
TEST_F(SupportScreenWidgets, TheQuickHelpArrowsPointTheReadingWayAfterALiveSwitch)
{
    SupportScreen screen(*container, Brand::tarvo);
    screen.resize(1180, 900);
    screen.show();
    QCoreApplication::processEvents();
    const QList<QLabel*> arrows = screen.findChildren<QLabel*>(QStringLiteral("support-quick-arrow"));
    ASSERT_EQ(arrows.size(), 3);
    // The pictures in the left-to-right layout serve as the reference for both switches.
    QList<QImage> upright;
    for (QLabel* arrow : arrows)
        upright << arrow->pixmap().toImage();
    ASSERT_NE(upright.front(), upright.front().mirrored(true, false)) << "an arrow that is its own mirror proves nothing";
    // Set on the application while the screen stands, so the arrows have to be redrawn by the
    // change itself and not by a rebuild in the test.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    QCoreApplication::processEvents();
    // mirrored(true, false) flips from left to right and not top to bottom, so the arrow must be
    // the exact mirror image, pixel for pixel.
    for (qsizetype i = 0; i < arrows.size(); ++i)
        EXPECT_EQ(arrows[i]->pixmap().toImage(), upright[i].mirrored(true, false)) << i;
    // Checks the way back, and also returns the application to the direction the other tests start
    // from.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QCoreApplication::processEvents();
    for (qsizetype i = 0; i < arrows.size(); ++i)
        EXPECT_EQ(arrows[i]->pixmap().toImage(), upright[i]) << "and back again " << i;
}

// The Pelkin row card holds its bold title to one line: narrow, the title's end gives way to an
// ellipsis and the card stays inside the screen; wide, the whole title shows.
TEST_F(SupportScreenWidgets, APelkinQuickHelpTitleKeepsToOneLineAndEndsInAnEllipsisWhenShort)
{
    // The two widths stand for the two outcomes: at 240 some title has to be cut, at 1100 none may
    // be.
    for (int width : {240, 1100}) {
        SupportScreen screen(*container, Brand::pelkin);
        screen.resize(width, 900);
        screen.show();
        QCoreApplication::processEvents();
        // No failures are set, so Help, which holds the quick-help cards, is the tab shown.
        ASSERT_FALSE(screen.showsProblems());
        const QList<QLabel*> titles = screen.findChildren<QLabel*>(QStringLiteral("support-quick-title"));
        ASSERT_EQ(titles.size(), 3);
        int cut = 0;
        for (QLabel* title : titles) {
            // The class keeps two texts: text() is what is drawn, perhaps cut, and fullText() the
            // whole title. A difference between them is how the test knows that a title was cut.
            auto* line = dynamic_cast<OneLineLabel*>(title);
            ASSERT_NE(line, nullptr) << title->text().toStdString();
            EXPECT_TRUE(title->font().bold());
            EXPECT_FALSE(title->wordWrap());
            EXPECT_FALSE(line->fullText().isEmpty());
            // The title's right edge in the screen's coordinates: a title at x 60 that is 170 wide
            // ends at 230, which fits in 240.
            EXPECT_LE(title->mapTo(&screen, QPoint(title->width(), 0)).x(), width) << line->fullText().toStdString();
            if (title->text() != line->fullText()) {
                EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << title->text().toStdString();
                ++cut;
            }
        }
        // Not every title needs cutting on the narrow screen, so one is enough there; on the wide
        // one a single cut title is a failure.
        if (width < 300)
            EXPECT_GE(cut, 1) << "the titles are longer than a card this narrow";
        else
            EXPECT_EQ(cut, 0);
    }
}

// A failure's title that is longer than its card ends with an ellipsis where the header's buttons
// begin, and no button lies over it, in either reading direction, in the card and the Pelkin row,
// wide and narrow; the buttons keep their square and are named for readers.
TEST_F(SupportScreenWidgets, AFailuresLongTitleGivesWayToItsHeaderButtonsInBothDirections)
{
    // Longer than any of the widths below and without an ellipsis of its own, so an ellipsis at
    // the end of the label shows that the title was cut.
    const QString longTitle = QStringLiteral("A clip whose title runs on and on, far past the end of any card it is shown in, "
                                             "and then some more words besides, and after them still more, which no screen of this size holds on one line");
    setDownloads({supportFailure(1, QStringLiteral("youtube"), QStringLiteral("networkOffline:no route"), longTitle, kAt)});
    AppTheme::install(*qApp, AppTheme::darkTheme());
    const struct {
        Brand brand;
        Qt::LayoutDirection direction;
        int width;
    } cases[] = {{Brand::tarvo, Qt::LeftToRight, 1100}, {Brand::tarvo, Qt::RightToLeft, 1100}, {Brand::tarvo, Qt::LeftToRight, 420},
                 {Brand::tarvo, Qt::RightToLeft, 420},  {Brand::pelkin, Qt::LeftToRight, 1100}, {Brand::pelkin, Qt::RightToLeft, 420}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << brandName(c.brand).toStdString() << " " << c.width
                                        << (c.direction == Qt::RightToLeft ? " right to left" : " left to right"));
        // The direction is set before the screen is built, so the header is laid out in it from
        // the start.
        QGuiApplication::setLayoutDirection(c.direction);
        SupportScreen screen(*container, c.brand);
        screen.resize(c.width, 800);
        screen.show();
        QCoreApplication::processEvents();
        QLabel* title = screen.findChild<QLabel*>(QStringLiteral("support-failure-title"));
        ASSERT_NE(title, nullptr);
        // Title and buttons may have different parents, so their boxes are compared in the
        // screen's coordinates.
        const QRect titleBox(title->mapTo(&screen, QPoint()), title->size());
        const QString shown = title->text();
        // Measures the text as drawn against the room inside the label. A title that has its
        // ellipsis but is still too wide would be clipped.
        EXPECT_LE(title->fontMetrics().horizontalAdvance(shown), title->contentsRect().width()) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        int headerButtons = 0;
        for (const char* name : {"support-dismiss-problem", "support-failure-expand"})
            for (QPushButton* b : screen.findChildren<QPushButton*>(QString::fromLatin1(name))) {
                // Buttons that exist but don't show have no meaningful place, and are neither
                // measured nor counted.
                if (!b->isVisibleTo(&screen))
                    continue;
                ++headerButtons;
                SCOPED_TRACE(name);
                const QRect box(b->mapTo(&screen, QPoint()), b->size());
                EXPECT_FALSE(box.intersects(titleBox)) << "button at " << box.x() << ".." << box.right() << ", title at "
                                                       << titleBox.x() << ".." << titleBox.right();
                // When room is short the title has to give way, not the buttons, so they keep 32
                // by 32 even at a width of 420.
                EXPECT_EQ(b->size(), QSize(32, 32));
                EXPECT_FALSE(b->accessibleName().isEmpty());
            }
        // Makes sure that the loop found the buttons: the Pelkin row shows both of the named ones,
        // the card one of them. Without the count, renamed buttons would let the checks above pass
        // unseen.
        EXPECT_EQ(headerButtons, c.brand == Brand::pelkin ? 2 : 1);
        // Whatever else shares the header line stays clear of the title too.
        for (QPushButton* b : screen.findChildren<QPushButton*>()) {
            // Matched by the start of the name, so the check holds for whichever actions this
            // failure offers.
            if (b->isVisibleTo(&screen) && b->objectName().startsWith(QStringLiteral("support-action-"))) {
                EXPECT_FALSE(QRect(b->mapTo(&screen, QPoint()), b->size()).intersects(titleBox)) << b->objectName().toStdString();
            }
        }
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// A failure's summary in Arabic starts at the right: the platform's Latin name is one isolated
// run, so that it neither turns the whole line left to right nor pulls it to the card's left.
TEST_F(SupportScreenWidgets, AFailuresSummaryInArabicStartsAtTheRightWithThePlatformAsOneRun)
{
    setDownloads({supportFailure(1, QStringLiteral("unknown"), QStringLiteral("videoNotFound:HTTP Error 404"), QStringLiteral("Directlink video"),
                                 kAt, QStringLiteral("http://127.0.0.1:9/missing.mp4"))});
    // The language needs no restoring here: TearDown unloads it, and the next SetUp loads English.
    Localization::instance().load(QStringLiteral("ar"));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    // A failed ASSERT leaves the test at once, and the guard still sets the direction back. It's
    // declared before the screen, so the screen is gone by the time it runs.
    const auto restored = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
    SupportScreen screen(*container, Brand::tarvo);
    screen.resize(1100, 800);
    screen.show();
    QCoreApplication::processEvents();
    QLabel* summary = screen.findChild<QLabel*>(QStringLiteral("support-failure-summary"));
    ASSERT_NE(summary, nullptr);
    const QString text = summary->text();
    // U+2066 opens a left-to-right isolate and U+2069 closes it, so the name keeps its own
    // direction without affecting the text around it.
    EXPECT_TRUE(text.startsWith(QChar(0x2066) + QStringLiteral("unknown") + QChar(0x2069))) << text.toStdString();
    // The direction comes from the first strong character outside an isolate. The Latin name is
    // passed over, and the Arabic after it decides.
    EXPECT_TRUE(text.isRightToLeft()) << text.toStdString();
    const auto drawn = drawnColumns(summary);
    ASSERT_TRUE(drawn.has_value());
    // Looks at the drawn pixels, since a label can be as wide as the card with its text at the
    // wrong end: in a label 1000 wide, the ink has to begin after column 500.
    EXPECT_GT(drawn->first, summary->width() / 2) << "drawn from " << drawn->first << " to " << drawn->second << " of " << summary->width();
}

// Checks the same distance in Arabic and in English, where count and button change sides.
TEST_F(SupportScreenWidgets, TheProblemsCountEndsItsHeadingRightBeforeDismissAllInBothDirections)
{
    threeGroups();
    const auto restored = qScopeGuard([] {
        Localization::instance().load(QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    });
    // Each pass sets both language and direction, so the English one doesn't depend on what the
    // Arabic one left behind.
    for (const bool arabic : {true, false}) {
        Localization::instance().load(arabic ? QStringLiteral("ar") : QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        SupportScreen screen(*container, Brand::tarvo);
        screen.resize(1100, 800);
        screen.show();
        QCoreApplication::processEvents();
        QLabel* count = screen.findChild<QLabel*>(QStringLiteral("support-section-trailing"));
        QPushButton* all = findButton(&screen, QStringLiteral("support-dismiss-all"));
        ASSERT_NE(count, nullptr);
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(count->text(), QStringLiteral("3"));
        // The ink of the count is measured, not its box, because empty space inside the label
        // would hide a gap that the reader sees.
        const auto countInk = drawnColumns(count);
        ASSERT_TRUE(countInk);
        const int countLeft = count->mapTo(&screen, QPoint(countInk->first, 0)).x();
        const int countRight = count->mapTo(&screen, QPoint(countInk->second, 0)).x();
        const int buttonLeft = all->mapTo(&screen, QPoint()).x();
        // The last column that belongs to the button: with its left edge at 900 and a width of
        // 100, that is 999.
        const int buttonRight = buttonLeft + all->width() - 1;
        // The count is the heading's last word and the button's box follows it at the reading
        // end: the button's own inside space is all that parts their texts.
        const int gap = arabic ? countLeft - buttonRight : buttonLeft - countRight;
        // More than 0 means that the two don't overlap, and up to 4 that they stand together. In
        // English, ink that ends at 900 and a button that starts at 903 give 3; in Arabic the
        // button ends where the count begins, so the sides are swapped.
        EXPECT_GT(gap, 0) << (arabic ? "ar" : "en");
        EXPECT_LE(gap, 4) << (arabic ? "ar" : "en") << ": count " << countLeft << ".." << countRight << ", button "
                           << buttonLeft << ".." << buttonRight;
    }
}

// Three parts: a single label cut and widened by hand, the wrapping texts of the Pelkin screen,
// and the tips of a failure card.
TEST_F(SupportScreenWidgets, MutedTextsKeepTheirLineHeightAndALongSummaryEndsInAnEllipsis)
{
    // One line, its end cut with an ellipsis when the room is short; the whole text stays the label's text.
    const QString summaryText = QStringLiteral("vimeo \u00B7 Try again. If it keeps failing, contact support.");
    // The label has no parent, so the test owns it and deletes it below.
    QLabel* oneLine = supportMutedLabel(summaryText);
    oneLine->setWordWrap(false);
    // Half of the text's own width is sure to be too little for one line.
    oneLine->resize(oneLine->fontMetrics().horizontalAdvance(summaryText) / 2, oneLine->sizeHint().height());
    auto* spaced = qobject_cast<SupportSpacedLabel*>(oneLine);
    ASSERT_NE(spaced, nullptr);
    ASSERT_EQ(spaced->shownLines().size(), 1);
    EXPECT_TRUE(spaced->shownLines().first().endsWith(QChar(0x2026))) << spaced->shownLines().first().toStdString();
    // Here text() keeps the whole sentence and shownLines() holds what is drawn, so shortening
    // never loses the original.
    EXPECT_EQ(spaced->text(), summaryText);
    // At its size hint the label has room for everything, and the ellipsis must go again.
    oneLine->resize(oneLine->sizeHint());
    EXPECT_EQ(spaced->shownLines(), QStringList{summaryText});
    delete oneLine;

    setDownloads({supportFailure(1, QStringLiteral("vimeo"), QStringLiteral("unknown:closed"), QStringLiteral("Long story"), kAt,
                                 QStringLiteral("http://127.0.0.1:9/long.mp4"))});
    SupportScreen screen(*container, Brand::pelkin);
    screen.resize(900, 800);
    screen.show();
    QCoreApplication::processEvents();
    // Every wrapping muted text stands its lines 1.5 (or 1.45 in the quick help) times its font's
    // size apart: 18 pixels for a 12-pixel text, not half again the font's taller line box.
    QSet<double> heights;
    int checked = 0;
    for (SupportSpacedLabel* label : screen.findChildren<SupportSpacedLabel*>()) {
        // Hidden, single-line and empty labels have no line distance to compare, so they're left
        // out.
        if (!label->isVisibleTo(&screen) || !label->wordWrap() || label->text().isEmpty())
            continue;
        // pixelSize() is -1 for a font sized in points, which would make the distance computed
        // next meaningless.
        ASSERT_GT(label->font().pixelSize(), 0) << label->text().toStdString();
        // The font's own line box is the lower limit. For a 12-pixel font at 1.5 the product is
        // 18, so a box of 15 gives 18 and a box of 20 gives 20; at 13 pixels and 1.45, 18.85 is
        // rounded up to 19.
        const int pitch = std::max(label->fontMetrics().height(), qCeil(label->font().pixelSize() * label->lineHeight()));
        EXPECT_EQ(label->pitch(), pitch) << label->text().toStdString();
        EXPECT_EQ(label->heightForWidth(label->width()), int(label->shownLines().size()) * pitch) << label->text().toStdString();
        // The layout may give a label more room than that but not less, or its last line would be
        // cut off.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        heights.insert(label->lineHeight());
        ++checked;
    }
    // Shows that the loop compared something; if every label were skipped, the checks inside it
    // would never have run.
    EXPECT_GE(checked, 2);
    EXPECT_TRUE(heights.contains(1.5));
    EXPECT_TRUE(heights.contains(1.45));

    // A failure card's tips, each led by its dot, wrap with their lines 1.45 times the font's size apart.
    setDownloads({supportFailure(2, QStringLiteral("youtube"), QStringLiteral("networkOffline:no route"), QStringLiteral("Offline"),
                                 kAt, QStringLiteral("http://127.0.0.1:9/offline.mp4"))});
    // A second screen in the card look, as it's the card whose tips are checked here.
    SupportScreen cards(*container, Brand::tarvo);
    cards.resize(900, 800);
    cards.show();
    QCoreApplication::processEvents();
    // Looked up as plain labels and cast one by one, so a tip of another class fails the test
    // instead of dropping out of the list.
    const QList<QLabel*> tips = cards.findChildren<QLabel*>(QStringLiteral("support-failure-tip"));
    ASSERT_FALSE(tips.isEmpty());
    for (QLabel* tip : tips) {
        auto* spaced = qobject_cast<SupportSpacedLabel*>(tip);
        ASSERT_NE(spaced, nullptr) << tip->text().toStdString();
        EXPECT_TRUE(spaced->wordWrap());
        EXPECT_EQ(spaced->lineHeight(), 1.45);
        // The dot, U+2022, is part of the label's own text.
        EXPECT_TRUE(spaced->text().startsWith(QChar(0x2022)));
    }
}

// Draws four brands in two shades on both tabs, which makes 16 pictures, and checks the colours of
// the tab buttons on the way.
TEST_F(SupportScreenWidgets, BothLooksAreDrawnLightAndDark)
{
    threeGroups();
    const QString folder = screenshotFolder();
    for (Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        // The theme follows this override and the screen follows the brand it's given, so both are
        // set to the same one. TearDown clears the override.
        setThemeBrandOverride(brand);
        for (Brightness brightness : {Brightness::light, Brightness::dark}) {
            AppTheme::install(*qApp, brightness == Brightness::light ? AppTheme::lightTheme() : AppTheme::darkTheme());
            const char* shade = brightness == Brightness::light ? "light" : "dark";
            // A new screen for each look, built after the theme is installed, so no style from the
            // look before remains.
            SupportScreen screen(*container, brand);
            screen.resize(1180, 900);
            screen.show();
            QTest::qWait(20);
            EXPECT_TRUE(screen.grab().save(QStringLiteral("%1/%2-%3-problems.png").arg(folder, brandName(brand), shade)));
            screen.setShowProblems(false);
            // The segments ease into the new choice, and the picture is taken once they have.
            EXPECT_FALSE(screen.findChildren<QVariantAnimation*>(QStringLiteral("support-tab-change")).isEmpty());
            // The animation object goes away when it's done, so an empty search means that the
            // colours have settled.
            EXPECT_TRUE(QTest::qWaitFor([&] { return screen.findChildren<QVariantAnimation*>(QStringLiteral("support-tab-change")).isEmpty(); }));
            // The accent in the form #AARRGGBB, as the style sheets write it: an opaque 3366cc
            // becomes #ff3366cc. It must be in the chosen tab's sheet and not in the other's.
            const QString accent = QColor::fromRgba(AppTheme::installed().roles.accent).name(QColor::HexArgb);
            EXPECT_TRUE(button(&screen, QStringLiteral("support-tab-help"))->styleSheet().contains(accent));
            EXPECT_FALSE(button(&screen, QStringLiteral("support-tab-problems"))->styleSheet().contains(accent));
            QTest::qWait(20);
            EXPECT_TRUE(screen.grab().save(QStringLiteral("%1/%2-%3-help.png").arg(folder, brandName(brand), shade)));
        }
    }
}

// The Pelkin row's details open and close on its expand button: grown to the height their text
// needs, and gone once closed.
TEST_F(SupportScreenWidgets, ThePelkinRowsDetailsOpenToTheirHeightAndCloseAgain)
{
    // Two failures of different platforms make two rows; the test works on the second, which
    // doesn't start open.
    setDownloads({supportFailure(1, QStringLiteral("youtube"), QStringLiteral("networkOffline:no route"), QStringLiteral("Clip"), kAt),
                  supportFailure(2, QStringLiteral("vimeo"), QStringLiteral("diskFull:no room"), QStringLiteral("Other"), kAt)});
    SupportScreen screen(*container, Brand::pelkin);
    screen.resize(1100, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    // Finds the row and its details anew at each call and gives null when either is missing. A
    // closed row has no details widget, so null is how the test recognises the closed state.
    auto details = [&] {
        for (QWidget* row : screen.findChildren<QWidget*>(QStringLiteral("support-failure-2")))
            if (row->isVisibleTo(&screen))
                return row->findChild<QWidget*>(QStringLiteral("support-failure-details"));
        return static_cast<QWidget*>(nullptr);
    };
    // Also looked up at each call, so that a row made again while opening or closing doesn't leave
    // the test with an old button.
    auto expandOf = [&] {
        for (QWidget* row : screen.findChildren<QWidget*>(QStringLiteral("support-failure-2")))
            if (row->isVisibleTo(&screen))
                return row->findChild<QPushButton*>(QStringLiteral("support-failure-expand"));
        return static_cast<QPushButton*>(nullptr);
    };
    // The older group starts closed.
    ASSERT_NE(expandOf(), nullptr);
    ASSERT_EQ(details(), nullptr);
    expandOf()->click();
    // The height is capped while the details grow. The cap back at QWIDGETSIZE_MAX, Qt's value for
    // no limit, marks the end of the opening.
    ASSERT_TRUE(QTest::qWaitFor([&] { return details() && details()->maximumHeight() == QWIDGETSIZE_MAX; }));
    // The layout may settle a little after the cap is lifted, so the height is waited for and not
    // read once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return details()->height() == details()->heightForWidth(details()->width()); }))
        << details()->height() << " of " << details()->heightForWidth(details()->width());
    // Rules out details that match their needed height just because both are 0.
    EXPECT_GT(details()->height(), 0);
    expandOf()->click();
    // A second press while it closes changes nothing.
    if (expandOf())
        expandOf()->click();
    // The details stay for a while as they shrink, so the test waits until they're gone; had the
    // second press opened them again, the wait would run out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return details() == nullptr; }));
    EXPECT_EQ(details(), nullptr);
}

// A Pelkin row narrower than 860 puts its action strip 12 below its header line, starting under
// the title; from 860 the strip sits in the header line, level with the title.
TEST_F(SupportScreenWidgets, APelkinRowsActionStripSits12BelowItsHeaderWhenNarrowAndInItWhenWide)
{
    setDownloads({supportFailure(1, QStringLiteral("youtube"), QStringLiteral("networkOffline:no route"), QStringLiteral("Clip"), kAt)});
    // One width for each side of the limit.
    for (const int width : {620, 1300}) {
        SCOPED_TRACE(width);
        SupportScreen screen(*container, Brand::pelkin);
        screen.resize(width, 800);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        QWidget* row = nullptr;
        for (QWidget* shown : screen.findChildren<QWidget*>(QStringLiteral("support-failure-1")))
            if (shown->isVisibleTo(&screen))
                row = shown;
        ASSERT_NE(row, nullptr);
        // The row's own width decides and not the screen's, as margins take a part of it. The next
        // line makes sure that 620 and 1300 really fall on different sides of 860.
        const bool wide = row->width() >= 860;
        ASSERT_EQ(wide, width > 1000) << row->width();
        // Gives a widget's box in the row's coordinates, so parts nested at different depths can
        // be compared.
        const auto box = [row](QWidget* w) { return QRect(w->mapTo(row, QPoint()), w->size()); };
        QLabel* title = row->findChild<QLabel*>(QStringLiteral("support-failure-title"));
        QLabel* summary = row->findChild<QLabel*>(QStringLiteral("support-failure-summary"));
        ASSERT_TRUE(title && summary);
        // The header's lower edge is the lowest of the summary and the two header buttons,
        // whichever reaches furthest down.
        int headerBottom = box(summary).bottom();
        for (const char* name : {"support-failure-expand", "support-dismiss-problem"})
            headerBottom = std::max(headerBottom, box(row->findChild<QPushButton*>(QString::fromLatin1(name))).bottom());
        // The search starts from the new-ticket button and moves to any action button that lies
        // higher, so the strip is measured from its top line even when its buttons wrap.
        QPushButton* first = row->findChild<QPushButton*>(QStringLiteral("support-action-new-ticket"));
        for (QPushButton* b : row->findChildren<QPushButton*>())
            if (b->objectName().startsWith(QStringLiteral("support-action-")) && box(b).top() < box(first).top())
                first = b;
        ASSERT_NE(first, nullptr);
        if (wide) {
            // In the wide row the strip begins above the summary's lower edge and to the right of
            // the title's start, so it shares the header's line.
            EXPECT_LT(box(first).top(), box(summary).bottom());
            EXPECT_GT(box(first).left(), box(title).left());
        } else {
            // bottom() is the last row of pixels inside the box, hence the extra 1: a header that
            // ends at 47 and a button that starts at 60 leave 12 free.
            EXPECT_EQ(box(first).top() - headerBottom - 1, 12);
            EXPECT_EQ(box(row->findChild<QWidget*>(QStringLiteral("support-failure-actions"))).left(), box(title).left());
        }
    }
    // Pictures of the narrow row: light, dark, and in Arabic.
    const QString folder = screenshotFolder();
    setThemeBrandOverride(Brand::pelkin);
    // Puts language, direction and brand back however the test ends, also after a failed ASSERT in
    // the loop.
    const auto restored = qScopeGuard([] {
        Localization::instance().load(QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        setThemeBrandOverride(std::nullopt);
    });
    // Arabic comes last because its language and direction stay set; a look after it would be
    // drawn in them too.
    for (const char* look : {"light", "dark", "ar"}) {
        // The Arabic picture uses the light theme, so it differs from the first one in language
        // and direction alone.
        AppTheme::install(*qApp, QLatin1String(look) == QLatin1String("dark") ? AppTheme::darkTheme() : AppTheme::lightTheme());
        if (QLatin1String(look) == QLatin1String("ar")) {
            Localization::instance().load(QStringLiteral("ar"));
            QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        }
        SupportScreen screen(*container, Brand::pelkin);
        screen.resize(620, 420);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        QTest::qWait(20);
        // save() returns false when the file can't be written, so a missing picture fails the
        // test.
        EXPECT_TRUE(screen.grab().save(QStringLiteral("%1/pelkin-narrow-row-%2.png").arg(folder, QLatin1String(look))));
    }
}
