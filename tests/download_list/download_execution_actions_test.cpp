/*
 * Checks the rows of playlist executions, from the facts derived for a row, through its menu
 * entries and control geometry, to real mouse clicks in a shown DownloadsList. The first tests
 * call the pure functions and the row painter directly. The ExecutionRowsInTheList fixture then
 * wires the list to callbacks that write each request into the calls list, and its click() finds a
 * control through the delegate's own layout. Its sign-in callback suspends until a test renames
 * the signedIn object, which lets the test look at the list while a sign-in is still running. The
 * last tests open the row's menu under several themes, languages and view modes.
 */
#include "core/widgets/tinted_menu.h"
#include "core/l10n/localization.h"
#include "features/home/domain/history/source_execution_item_view.h"
#include "features/home/presentation/list/download_execution_row.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "converter/studio_app_look.h"
#include "core/theme/app_theme.h"
#include "support/await.h"
#include "support/drawn_ink.h"
#include "support/test_paths.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QSet>
#include <QTest>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

QString tr(const QString& key) { return Localization::instance().tr(key); }

// The projection decides how the execution is listed: "group" as a playlist with its downloads,
// "item" as a single entry. The source address is set because the sign-in request carries it.
PlaylistExecutionSession session(const QString& id, PlaylistExecutionState state, const QString& projection = "group")
{
    PlaylistExecutionSession s;
    s.id = id;
    s.title = "List " + id;
    s.state = state;
    s.historyProjection = projection;
    s.sourceUrl = "https://www.youtube.com/playlist?list=PL1";
    s.sourcePlatform = "youtube";
    return s;
}

DownloadEntity member(qint64 id, DownloadStatus status, const QString& filename = "a.mp4")
{
    DownloadEntity d;
    d.id = id;
    d.status = status;
    d.filename = filename;
    return d;
}

// A failed single item whose failure a sign-in resolves.
PlaylistExecutionListItem signInItem(const QString& id)
{
    PlaylistExecutionSession failed = session(id, PlaylistExecutionState::failed, "item");
    // The error summary is what sets this item apart from any other failed one. It has neither
    // downloads nor a history summary, so there is nothing else to derive the sign-in offer from.
    failed.errorSummary = "Sign in to confirm you're not a bot";
    return PlaylistExecutionListItem{failed, {}, std::nullopt};
}

// Writes a menu as one line so that the order and the dividers are compared together; an entry
// without an action is a divider and becomes "|".
QString names(const QList<std::optional<PlaylistExecutionAction>>& entries)
{
    QStringList out;
    for (const auto& e : entries)
        out << (e ? playlistExecutionActionName(*e) : QStringLiteral("|"));
    return out.join(' ');
}

TEST(DownloadExecutionActions, FactsComeFromCountsDownloadsAndTheCollectionFolder)
{
    // In the order of the braces, the first three facts say that there is something to retry,
    // something to play and a folder to open, as the menu test below shows. The last case there is
    // the sign-in offer.
    struct Case {
        const char* name;
        PlaylistExecutionListItem item;
        PlaylistExecutionRowFacts facts;
    };
    PlaylistExecutionSession collecting = session("e", PlaylistExecutionState::active);
    // The folder is known from the collection path alone, before any download exists, and spaces
    // around the path do not hide it.
    collecting.resolvedCollectionPath = " /media/list ";
    const PlaylistExecutionListItem collected{collecting, {}, std::nullopt};
    // The summary counts 2 completed and 1 missed out of 3 items and no download is listed, so the
    // failure can be learnt only from these counts.
    PlaylistExecutionHistorySummary missed;
    missed.itemCount = 3;
    missed.completedCount = 2;
    missed.missedCount = 1;
    // Completed pictures give a folder to open but nothing to play, unlike the completed video in
    // the case before. The missed live item has a failure to retry but no folder, as neither a
    // download nor a path names one.
    const std::vector<Case> cases = {
        {"running, nothing yet", {session("e", PlaylistExecutionState::active), {}, std::nullopt}, {false, false, false, false}},
        {"a folder to open", collected, {false, false, true, false}},
        {"done with a failure",
         {session("e", PlaylistExecutionState::completed), {member(1, DownloadStatus::completed), member(2, DownloadStatus::failed)}, std::nullopt},
         {true, true, true, false}},
        {"done, all pictures", {session("e", PlaylistExecutionState::completed), {member(1, DownloadStatus::completed, "a.jpg")}, std::nullopt},
         {false, false, true, false}},
        {"a missed live item counts as a failure", {session("e", PlaylistExecutionState::completed), {}, missed}, {true, false, false, false}},
    };
    // The true says that the list is able to run a retry. It matters for the sign-in fact, which
    // is checked with both values below.
    for (const Case& c : cases)
        EXPECT_EQ(playlistExecutionRowFacts(c.item, true), c.facts) << c.name;

    const PlaylistExecutionListItem item = signInItem("s");
    // Makes sure the item's failure really is one that a sign-in resolves; otherwise the false
    // expected two lines on would hold for the wrong reason.
    ASSERT_TRUE(SourceExecutionItemView(item.session, item.summary).signInResolvesFailure());
    EXPECT_TRUE(playlistExecutionRowFacts(item, true).offersSignIn);
    EXPECT_FALSE(playlistExecutionRowFacts(item, false).offersSignIn) << "no retry to run after it, no sign-in";
}

TEST(DownloadExecutionActions, TheMenuFollowsStateIntentAndProjection)
{
    // Pausing is an intent on an execution whose state stays active, so the menu has to look at
    // both to offer resume in place of pause.
    PlaylistExecutionSession paused = session("e", PlaylistExecutionState::active);
    paused.controlIntent = PlaylistExecutionControlIntent::pause;
    struct Case {
        PlaylistExecutionSession session;
        PlaylistExecutionRowFacts facts;
        QString entries;
    };
    // Cancel is offered while the execution is active and goes once it has completed or failed.
    // The failed single item ends with removeRecord alone, while the groups can also delete their
    // files.
    const std::vector<Case> cases = {
        {session("e", PlaylistExecutionState::active), {}, "pause copyUrl openInBrowser | cancel removeRecord deleteFilesAndRecord"},
        {paused, {false, false, true, false}, "resume openFolder copyUrl openInBrowser | cancel removeRecord deleteFilesAndRecord"},
        {session("e", PlaylistExecutionState::completed), {true, true, true, false},
         "retryFailed play openFolder copyUrl openInBrowser | removeRecord deleteFilesAndRecord"},
        {session("e", PlaylistExecutionState::failed, "item"), {true, false, false, false}, "retryFailed copyUrl openInBrowser | removeRecord"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(playlistExecutionMenuEntries(c.session, c.facts)), c.entries);

    // The same action is worded by projection: a single item borrows the ordinary download menu's
    // words, while a group says that the whole playlist is meant.
    const PlaylistExecutionSession item = session("e", PlaylistExecutionState::active, "item");
    EXPECT_EQ(playlistExecutionActionLabel(PlaylistExecutionAction::cancel, item), tr("contextMenu.cancel"));
    EXPECT_EQ(playlistExecutionActionLabel(PlaylistExecutionAction::removeRecord, item), tr("contextMenu.delete"));
    const PlaylistExecutionSession group = session("e", PlaylistExecutionState::active);
    EXPECT_EQ(playlistExecutionActionLabel(PlaylistExecutionAction::cancel, group), tr("playlistExecution.cancelDownloads"));
    EXPECT_EQ(playlistExecutionActionLabel(PlaylistExecutionAction::removeRecord, group), tr("playlistExecution.removeRecord"));
    EXPECT_EQ(playlistExecutionActionLabel(PlaylistExecutionAction::retryFailed, group), tr("batchOps.retry"));
}

TEST(DownloadExecutionActions, ControlsShowOnlyWithTheListsHandlers)
{
    const PlaylistExecutionListItem failed{session("e", PlaylistExecutionState::completed),
                                           {member(1, DownloadStatus::failed)}, std::nullopt};
    const PlaylistExecutionListItem running{session("e", PlaylistExecutionState::active), {}, std::nullopt};
    const QRectF rect(0, 0, 1000, 72);
    // A default state stands for a list without execution handlers. Buttons that nobody would
    // answer must not be laid out, though the open button remains.
    DownloadRowState bare;
    const DownloadRowLayout plain = DownloadExecutionRowPainter::layout(rect, failed, bare);
    EXPECT_FALSE(plain.primaryAction.isValid());
    EXPECT_FALSE(plain.more.isValid());
    // The open button is 48 square, 8 from the right edge and centred in the height: x = 1000 - 8
    // - 48 = 944 and y = (72 - 48) / 2 = 12.
    EXPECT_EQ(plain.openTarget, QRectF(1000 - 8 - 48, 12, 48, 48));

    DownloadRowState handled;
    handled.executionActions = true;
    const DownloadRowLayout withRetry = DownloadExecutionRowPainter::layout(rect, failed, handled);
    const DownloadListRowGeometry geometry;
    // Going left from the open button at 944, the more button ends at 936 after a gap of 8. The
    // retry button ends 4 before that one, and the title keeps at least 8 clear of the retry
    // button.
    EXPECT_EQ(withRetry.more.right(), plain.openTarget.left() - 8);
    EXPECT_EQ(withRetry.more.width(), geometry.actionButtonSize());
    EXPECT_EQ(withRetry.primaryAction.right(), withRetry.more.left() - 4);
    EXPECT_LE(withRetry.title.right(), withRetry.primaryAction.left() - 8);
    const DownloadRowLayout menuOnly = DownloadExecutionRowPainter::layout(rect, running, handled);
    EXPECT_TRUE(menuOnly.more.isValid());
    EXPECT_FALSE(menuOnly.primaryAction.isValid()) << "nothing to retry";

    // A single item: no open button (the row opens by a tap), a 180-wide detail column, or none
    // while a choice is awaited, when the options button stands where retry would.
    PlaylistExecutionListItem choosing{session("c", PlaylistExecutionState::awaitingChoice, "item"), {}, std::nullopt};
    const DownloadRowLayout choose = DownloadExecutionRowPainter::layout(rect, choosing, handled);
    EXPECT_FALSE(choose.openTarget.isValid());
    EXPECT_EQ(choose.statusLane.width(), 0);
    // The options button of an awaited choice uses the startNow action and is at most 200 wide.
    // The detail column shrinks to 0 to make room for it.
    EXPECT_EQ(choose.primary, DownloadPrimaryAction::startNow);
    EXPECT_LE(choose.primaryAction.width(), 200);
    const PlaylistExecutionListItem item = signInItem("s");
    const DownloadRowLayout detail = DownloadExecutionRowPainter::layout(rect, item, handled);
    EXPECT_EQ(detail.statusLane.width(), 180);
    EXPECT_FALSE(detail.signIn.isValid()) << "no retry handler, no sign-in";
    // Retrying has a flag of its own beside executionActions. Without it a sign-in would lead to
    // nothing, so the button appears only now, inside the detail column that was already there.
    handled.executionRetry = true;
    const DownloadRowLayout signIn = DownloadExecutionRowPainter::layout(rect, item, handled);
    EXPECT_TRUE(signIn.signIn.isValid());
    EXPECT_TRUE(detail.statusLane.contains(signIn.signIn));
}

// The list with recording handlers: what a click on each control asks of the home screen.
class ExecutionRowsInTheList : public ::testing::Test {
protected:
    ExecutionRowsInTheList()
    {
        // Fixes the size so that the row rectangles, and with them the points clicked, do not
        // depend on the platform's default window size.
        list.resize(1100, 400);
        DownloadsList::Callbacks callbacks;
        callbacks.openExecution = [this](const PlaylistExecutionSession& s) { calls << "open " + s.id; };
        callbacks.executionAction = [this](const PlaylistExecutionSession& s, PlaylistExecutionAction a) {
            calls << playlistExecutionActionName(a) + " " + s.id;
        };
        // Takes the session by value because this is a coroutine: a parameter kept by value lives
        // in the coroutine's frame, while a reference could outlive what it refers to.
        callbacks.retryExecution = [this](PlaylistExecutionSession s) -> QCoro::Task<> {
            calls << "retryExecution " + s.id;
            co_return;
        };
        callbacks.signInAndRetry = [this](QString key, QString url, std::function<QCoro::Task<>()> retry) -> QCoro::Task<> {
            calls << "signIn " + key + " " + url;
            // Notices if signedIn is destroyed before the coroutine goes on, as it is at the end
            // of a test. No retry is started then.
            QPointer<QObject> gate(&signedIn);
            // Holds the sign-in open until a test renames signedIn. Qt emits this signal only when
            // the name really changes, so every further sign-in in a test needs a new name.
            co_await qCoro(&signedIn, &QObject::objectNameChanged);
            if (gate) {
                // Awaiting the retry keeps this task unfinished until the retry is done, so the
                // list sees sign-in and retry as one piece of work.
                QCoro::Task<> again = retry();
                co_await again;
            }
        };
        list.setCallbacks(callbacks);
        attachDownloadListActions(list, actions);
        list.show();
    }

    // Asks the list's delegate for the layout with the row's current state, so the click follows a
    // control that has moved or changed since the last one.
    void click(int row, DownloadRowPart part)
    {
        QListView* view = list.view();
        const QRect rect = view->visualRect(list.model()->index(row));
        QStyleOptionViewItem option;
        option.rect = rect;
        const DownloadRowLayout l = list.delegate()->layoutFor(rect, list.model()->itemAt(row), list.delegate()->stateFor(option, row));
        // Any part not named here, such as the row itself, is clicked on its title, which belongs
        // to no button.
        const QRectF target = part == DownloadRowPart::primaryAction ? l.primaryAction
                              : part == DownloadRowPart::more        ? l.more
                              : part == DownloadRowPart::signIn      ? l.signIn
                              : part == DownloadRowPart::openTarget  ? l.openTarget
                                                                     : l.title;
        // An invalid rectangle means the control is not shown. The failed assertion leaves only
        // this helper, so the calling test runs on and its own checks report what is missing.
        ASSERT_TRUE(target.isValid()) << int(part);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, target.center().toPoint());
    }

    // Menus are children of the list and a closed one may still exist, so only a visible one
    // counts. Gives null when none is open, which some tests expect.
    QMenu* openMenu() const
    {
        for (QMenu* menu : list.findChildren<QMenu*>())
            if (menu->isVisible())
                return menu;
        return nullptr;
    }

    // The order of declaration matters: actions is built with a pointer to list, so list has to
    // exist first and be destroyed last. The constructor's body runs after all four, so its
    // callbacks can use calls and signedIn.
    DownloadsList list;
    DownloadListActions actions{DownloadListQueue{}, &list};
    QObject signedIn;
    QStringList calls;
};

TEST_F(ExecutionRowsInTheList, RetryMenuAndOpenReachTheHandlers)
{
    // A completed group with one failed download shows all the controls needed here: retry, open
    // and more.
    QList<DownloadListItem> rows{PlaylistExecutionListItem{session("g", PlaylistExecutionState::completed),
                                                           {member(1, DownloadStatus::failed)}, std::nullopt}};
    list.setItems(rows);
    ASSERT_EQ(list.model()->rowCount(), 1);
    click(0, DownloadRowPart::primaryAction);
    click(0, DownloadRowPart::openTarget);
    click(0, DownloadRowPart::row);
    // Clicking the open button and clicking the row both ask for the same thing, hence "open g"
    // twice.
    EXPECT_EQ(calls, (QStringList{"retryFailed g", "open g", "open g"}));

    calls.clear();
    click(0, DownloadRowPart::more);
    QMenu* menu = openMenu();
    ASSERT_TRUE(menu);
    // The object name joins a fixed prefix, the session's id and the action's name, so the entry
    // is found without depending on the language.
    QAction* remove = menu->findChild<QAction*>("playlist-execution-action-g-deleteFilesAndRecord");
    ASSERT_TRUE(remove);
    // Triggering the action from code does not close the menu, so it is closed by hand.
    remove->trigger();
    menu->close();
    EXPECT_EQ(calls, QStringList{"deleteFilesAndRecord g"});
}

TEST_F(ExecutionRowsInTheList, ASignInRunsOnceThenRetriesTheItemItStillShows)
{
    list.setItems(QList<DownloadListItem>{signInItem("s")});
    click(0, DownloadRowPart::primaryAction);
    // Retry did not reach retryExecution. The handler got a key made of "execution:" and the id,
    // together with the source address to sign in to.
    EXPECT_EQ(calls, QStringList{"signIn execution:s https://www.youtube.com/playlist?list=PL1"}) << "retry signs in first";
    EXPECT_TRUE(list.model()->isExecutionSigningIn("s"));
    // While it runs, the controls take nothing.
    click(0, DownloadRowPart::signIn);
    click(0, DownloadRowPart::primaryAction);
    click(0, DownloadRowPart::more);
    // Still one entry, the sign-in from before: a second click must not start a second sign-in or
    // a retry beside it.
    EXPECT_EQ(calls.size(), 1);
    EXPECT_FALSE(openMenu());

    // Ends the sign-in. The coroutine may need some turns of the event loop to finish, so the loop
    // below waits up to 20 times 5 ms and stops as soon as the mark is gone.
    signedIn.setObjectName("done");
    for (int i = 0; i < 20 && list.model()->isExecutionSigningIn("s"); ++i)
        QTest::qWait(5);
    EXPECT_FALSE(list.model()->isExecutionSigningIn("s"));
    EXPECT_EQ(calls.last(), "retryExecution s");

    // A row that shows another execution by the time the sign-in ends runs no retry.
    calls.clear();
    click(0, DownloadRowPart::signIn);
    // The row is replaced while the sign-in for "s" is still open, so at its end row 0 belongs to
    // "other".
    list.setItems(QList<DownloadListItem>{signInItem("other")});
    // Has to differ from "done", or no signal would be sent and the sign-in would never end.
    signedIn.setObjectName("again");
    // Waits the full time, because there is no event to watch for when the point is that nothing
    // happens.
    for (int i = 0; i < 20; ++i)
        QTest::qWait(5);
    EXPECT_EQ(calls.size(), 1) << calls.join(", ").toStdString();
    // The mark is cleared even though "s" is no longer listed. Left behind, it would block the
    // controls if the execution came back.
    EXPECT_FALSE(list.model()->isExecutionSigningIn("s"));
}

TEST_F(ExecutionRowsInTheList, AnAwaitedChoiceOpensTheExecutionToChoose)
{
    list.setItems(QList<DownloadListItem>{PlaylistExecutionListItem{session("c", PlaylistExecutionState::awaitingChoice, "item"), {}, std::nullopt}});
    // A choice can't be made in the row, so the button opens the execution and calls no execution
    // action.
    click(0, DownloadRowPart::primaryAction);
    EXPECT_EQ(calls, QStringList{"open c"});
}

// The paged history lists an item-projected execution as its downloads' group: that group is
// steered as the execution, and a group of no known execution keeps its own actions.
TEST_F(ExecutionRowsInTheList, AHistoryGroupOfAnExecutionCarriesTheExecutionsActions)
{
    PlaylistExecutionSession paused = session("4f0e9a1c-2b3d-4e5f-8a9b-0c1d2e3f4a5b", PlaylistExecutionState::active, "item");
    paused.sourcePlaylistId = "yt_PL1";
    paused.controlIntent = PlaylistExecutionControlIntent::pause;
    DownloadEntity waiting = member(1, DownloadStatus::paused);
    // The download's group id is taken from the session, as is the group's own below, so the two
    // match by construction and the test does not depend on how the id is put together.
    waiting.playlistId = paused.downloadGroupId();
    auto groupOf = [](const QString& groupId, const DownloadEntity& d) {
        GroupedItem group;
        group.groupId = groupId;
        group.kind = GroupedItemKind::ytSourcePlaylist;
        group.downloads = {d};
        group.title = QStringLiteral("List");
        return group;
    };
    // The group row carries no session. The list learns of the execution from here and has to
    // connect the two through the group id.
    list.setLiveExecutions(LiveListExecutions{{paused}, {}});
    list.setItems(QList<DownloadListItem>{groupOf(paused.downloadGroupId(), waiting)});
    const QString id = paused.id;

    click(0, DownloadRowPart::primaryAction);
    // The request comes through executionAction with the session's id, not as a resume of the
    // group's downloads.
    EXPECT_EQ(calls, QStringList{"resume " + id});
    calls.clear();
    click(0, DownloadRowPart::more);
    QMenu* menu = openMenu();
    ASSERT_TRUE(menu);
    QAction* resume = menu->findChild<QAction*>("playlist-execution-action-" + id + "-resume");
    ASSERT_TRUE(resume) << "the execution's menu, with its resume";
    resume->trigger();
    menu->close();
    EXPECT_EQ(calls, QStringList{"resume " + id});

    // Running again: its pause is the execution's pause.
    calls.clear();
    PlaylistExecutionSession running = paused;
    // Only the intent changes; state and id stay the same. The list has to take the new session
    // over the paused one it was given before.
    running.controlIntent = PlaylistExecutionControlIntent::run;
    DownloadEntity downloading = member(1, DownloadStatus::downloading);
    downloading.playlistId = paused.downloadGroupId();
    list.setLiveExecutions(LiveListExecutions{{running}, {}});
    list.setItems(QList<DownloadListItem>{groupOf(paused.downloadGroupId(), downloading)});
    click(0, DownloadRowPart::primaryAction);
    EXPECT_EQ(calls, QStringList{"pause " + id});

    // A group no execution names keeps the group's own menu.
    calls.clear();
    // "yt_PL2" matches no live execution although the download inside still names the first group,
    // so it is the group's id that counts.
    list.setItems(QList<DownloadListItem>{groupOf("yt_PL2", waiting)});
    click(0, DownloadRowPart::more);
    menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), "download-group-menu");
    menu->close();
    EXPECT_TRUE(calls.isEmpty());
}

} // namespace

// The row's menu shows each entry's icon beside its label, and deleting the files with the record
// reads in the theme's error colour, its label as well as its icon, in either theme and reading way.
TEST_F(ExecutionRowsInTheList, EachMenuEntryShowsItsIconAndDeletingTheFilesReadsInTheErrorColour)
{
    const test::ApplicationLookRestorer applicationLook;
    const QString folder = test::buildDir() + QStringLiteral("/screenshots/execution-menu");
    QDir().mkpath(folder);
    const QList<DownloadListItem> rows{PlaylistExecutionListItem{session("g", PlaylistExecutionState::active), {}, std::nullopt}};
    // Arabic covers right-to-left drawing, where icon and label change sides and the label has to
    // be looked for elsewhere.
    for (const auto& [name, language, dark] : {std::tuple{"light", "en", false}, std::tuple{"dark", "en", true}, std::tuple{"arabic", "ar", false}}) {
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(language)));
        QGuiApplication::setLayoutDirection(QString::fromLatin1(language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        list.setItems(rows);
        // Lets pending layout and paint events run, so the picture shows the new theme and
        // language.
        QCoreApplication::processEvents();
        list.grab().save(folder + QStringLiteral("/row-") + QLatin1String(name) + QStringLiteral(".png"));
        click(0, DownloadRowPart::more);
        QMenu* menu = openMenu();
        ASSERT_TRUE(menu) << name;
        // A menu is sure to have its final size and place only once its window is exposed, and the
        // label areas measured below depend on both.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu)) << name;
        const QImage drawn = menu->grab().toImage();
        drawn.save(folder + QStringLiteral("/list-row-") + QLatin1String(name) + QStringLiteral(".png"));
        const QColor error = QColor::fromRgb(AppTheme::installed().scheme.error);
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            EXPECT_FALSE(action->icon().isNull()) << name << " " << action->objectName().toStdString();
            // Gives how far the closest colour in the label is from the error colour, so a small
            // number means the label is drawn in it. Measuring the label's area alone keeps a
            // coloured icon from passing for a coloured label.
            const int ink = test::nearestInk(drawn, test::menuEntryLabelArea(*menu, action), error);
            if (action->objectName().endsWith(QLatin1String("-deleteFilesAndRecord")))
                EXPECT_LT(ink, 40) << name;
            else
                EXPECT_GT(ink, 60) << name << " " << action->objectName().toStdString();
        }
        // Under the pointer the entry takes the menu's highlight and still shows its label.
        QAction* deleting = menu->findChild<QAction*>("playlist-execution-action-g-deleteFilesAndRecord");
        ASSERT_TRUE(deleting) << name;
        // Highlights the entry as the pointer would, without moving a real one.
        menu->setActiveAction(deleting);
        const QImage highlighted = menu->grab().toImage();
        highlighted.save(folder + QStringLiteral("/list-row-highlighted-") + QLatin1String(name) + QStringLiteral(".png"));
        // Counts the different colours in the label's area. A highlight that swallowed the text
        // would leave one flat colour or a few, while smoothed letters bring many shades, hence
        // more than 8.
        QSet<QRgb> inks;
        const QRect label = test::menuEntryLabelArea(*menu, deleting);
        for (int y = label.top(); y <= label.bottom(); ++y)
            for (int x = label.left(); x <= label.right(); ++x)
                inks.insert(highlighted.pixel(x, y));
        EXPECT_GT(inks.size(), 8) << name;
        menu->close();
    }
    // The last pass leaves Arabic and right-to-left order set for the whole process, and later
    // tests expect English and left-to-right.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

// The row's menu stays within a popup's width: a label too long for it (deleting the files, in
// French) is cut with an ellipsis and keeps its whole text as its tooltip.
TEST_F(ExecutionRowsInTheList, ALabelTooLongForTheRowsMenuIsCutWithAnEllipsis)
{
    const test::ApplicationLookRestorer applicationLook;
    const QString folder = test::buildDir() + QStringLiteral("/screenshots/execution-menu");
    QDir().mkpath(folder);
    // French is loaded before the menu is opened, since the entries take their words and are cut
    // when it is built.
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("fr")));
    list.setItems(QList<DownloadListItem>{PlaylistExecutionListItem{session("g", PlaylistExecutionState::active), {}, std::nullopt}});
    click(0, DownloadRowPart::more);
    QMenu* menu = openMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    menu->grab().save(folder + QStringLiteral("/list-row-long-label-fr.png"));
    EXPECT_LE(menu->width(), TintedMenu::kMaxWidth);
    // The divider before cancelling takes a slot of 16.
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            EXPECT_EQ(menu->actionGeometry(action).height(), 16);
        }
    }
    QAction* deleting = menu->findChild<QAction*>("playlist-execution-action-g-deleteFilesAndRecord");
    ASSERT_TRUE(deleting);
    const QString whole = l10n(QStringLiteral("playlistExecution.deleteFilesAndRecord"));
    // U+2026 is a single character, so removing one character in the next check leaves exactly the
    // part of the label that was kept. It has to be the beginning of the whole text.
    EXPECT_TRUE(deleting->text().endsWith(QChar(0x2026))) << deleting->text().toStdString();
    EXPECT_TRUE(whole.startsWith(deleting->text().chopped(1)));
    EXPECT_EQ(deleting->toolTip(), whole);
    menu->close();
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

namespace {

// An execution's row opens its menu on a right click too; its grid tile only from its more button,
// and a right click there opens nothing.
TEST_F(ExecutionRowsInTheList, ARightClickOpensTheRowsMenuButNotTheTiles)
{
    list.resize(1000, 500);
    list.setItems(QList<DownloadListItem>{PlaylistExecutionListItem{session("g", PlaylistExecutionState::completed),
                                                                    {member(1, DownloadStatus::failed)}, std::nullopt}});
    // The same list is switched from rows to tiles, so the view mode is the only thing that
    // differs between the two passes.
    for (const bool grid : {false, true}) {
        SCOPED_TRACE(grid ? "tile" : "row");
        list.setViewMode(grid ? QStringLiteral("grid") : QStringLiteral("list"));
        QCoreApplication::processEvents();
        ASSERT_EQ(list.model()->rowCount(), 1);
        QTest::mouseClick(list.view()->viewport(), Qt::RightButton, {}, list.view()->visualRect(list.model()->index(0)).center());
        QCoreApplication::processEvents();
        QMenu* menu = openMenu();
        // A menu must be open in the row pass and none in the tile pass. It is closed afterwards,
        // or the second pass would find the first one's menu.
        EXPECT_EQ(menu != nullptr, !grid);
        if (menu)
            menu->close();
    }
}

} // namespace
