/*
 * Drives the tiles and menus of the downloads list through DownloadListActions and compares what
 * comes out with exact lists of strings. Scripted queue callbacks, the desktop opener and the
 * player service append to plain lists, so both the calls and their order become visible without
 * real downloads. Some tests build a group menu directly and trigger its actions; others attach
 * the actions to a shown DownloadsList and send mouse events to its viewport. Much of the work
 * finishes in coroutines or on the event loop, so checks follow an await, a bounded wait or a
 * short poll. Language, layout direction, theme and desktop opener belong to the whole process and
 * are put back after use.
 */
#include "core/l10n/localization.h"
#include "core/process/process_helper.h"
#include "core/theme/app_theme.h"
#include "core/widgets/tinted_menu.h"
#include "support/test_paths.h"
#include <QGuiApplication>
#include <QScopeGuard>
#include "support/await.h"
#include "support/scripted_download_queue.h"
#include "support/temp_environment.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Gives every download the same playlistId, which lets a list with grouping on fold several of
// them into one group tile. The file name comes from the id, so id 1 becomes "m1.mp4"; a test that
// needs a download standing alone has to reset playlistId.
DownloadEntity member(qint64 id, DownloadStatus status)
{
    DownloadEntity d;
    d.id = id;
    d.status = status;
    d.filename = QStringLiteral("m%1.mp4").arg(id);
    d.playlistId = QStringLiteral("batch_b");
    return d;
}

// Reads the id kept in each action's data, not its visible text, so one expected list holds in
// every language. A separator becomes "|", which makes the divider's position part of the
// comparison.
QStringList entries(const QMenu* menu)
{
    QStringList out;
    for (const QAction* action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("|") : action->data().toString());
    return out;
}

// A group tile's menu has entries 48 high; deleting reads in the theme's error colour, and no other
// entry is tinted. Light, dark and Arabic; PNGs under screenshots/download_list.
TEST(DownloadGroupGridMenu, EntriesStandTallAndDeletingReadsInTheErrorColour)
{
    QWidget host;
    DownloadListActions actions(DownloadListQueue{}, &host);
    // One failed and one downloading member plus a running session bring out the retry and the
    // cancel entry together, so the menu is checked at its fullest.
    GroupedItem group{{member(1, DownloadStatus::failed), member(2, DownloadStatus::downloading)}, QStringLiteral("Batch"),
                      QStringLiteral("batch_b"), GroupedItemKind::batch, PlaylistSession::begin("s", "Batch", "batch_b", 2), {}, {}};
    const struct {
        const char* name;
        bool dark;
        const char* language;
    } looks[] = {{"light", false, "en"}, {"dark", true, "en"}, {"arabic", false, "ar"}};
    // A guard rather than code at the end, because a failing ASSERT returns from the test early
    // and later tests would then inherit Arabic, right-to-left layout or the dark theme.
    const auto restore = qScopeGuard([] {
        Localization::instance().load(QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        AppTheme::install(*qApp, AppTheme::lightTheme());
    });
    // Saving an image does not create missing folders, so without this the save below would return
    // false.
    QDir().mkpath(buildDir() + QStringLiteral("/screenshots/download_list"));
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(look.language)));
        const AppThemeData theme = look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme();
        AppTheme::install(*qApp, theme);
        QGuiApplication::setLayoutDirection(Localization::layoutDirection(QString::fromLatin1(look.language)));
        // Built anew for each look, after language, theme and direction are set. The menu has both
        // a unique_ptr and a parent; it goes at the end of the loop body, before host, and so
        // takes itself off host's children and is not deleted twice.
        std::unique_ptr<QMenu> menu(actions.buildGroupGridMenu(group, {}, &host));
        ASSERT_EQ(entries(menu.get()), (QStringList{"open", "retryFailed", "cancel", "|", "deleteAll"}));
        menu->popup(QPoint(40, 40));
        // The entries' geometry and the grabbed picture are taken once the popup is really on
        // screen and laid out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            SCOPED_TRACE(action->data().toString().toStdString());
            EXPECT_GE(menu->actionGeometry(action).height(), 48);
            const bool deleting = action->data().toString() == QLatin1String("deleteAll");
            // A default QColor is invalid and stands for "no tint", so this one line checks both
            // that the delete entry has the current theme's error colour and that the other
            // entries have none.
            EXPECT_EQ(TintedMenu::tintOf(action), deleting ? QColor::fromRgba(theme.scheme.error) : QColor());
        }
        EXPECT_TRUE(menu->grab().save(buildDir() + QStringLiteral("/screenshots/download_list/group-tile-menu-%1.png")
                                                       .arg(QString::fromLatin1(look.name))));
        menu->close();
    }
}

// Cancelling a running batch takes the members that can still be cancelled, in the group's order,
// after the batch has ended: the row stops the batch, the tile closes it as finished. A batch that
// finished meanwhile is left alone, whoever asks.
TEST(DownloadGroupCancel, EndsARunningBatchThenCancelsItsMembersInOrder)
{
    QWidget host;
    QStringList calls;
    // One object serves as control and as playlistSessions, and its callbacks write to one list,
    // so the order of calls across the two interfaces can be compared. The list is declared first
    // because the callbacks hold it by reference.
    auto parts = std::make_shared<ScriptedDownloadQueue>();
    parts->on.cancelDownload = [&calls](qint64 id) -> QCoro::Task<> {
        calls << QStringLiteral("cancel %1").arg(id);
        co_return;
    };
    parts->on.endPlaylistSession = [&calls](QString id) { calls << QStringLiteral("end ") + id; };
    parts->on.cancelPlaylistSession = [&calls](QString id) { calls << QStringLiteral("stop ") + id; };
    DownloadListQueue queue;
    queue.control = parts;
    queue.playlistSessions = parts;
    DownloadListActions actions(queue, &host);
    // The ids are deliberately out of order: 3, 1, 2. Expecting "cancel 3" before "cancel 2" tells
    // the group's order from a sort by id, and the completed member 1 must not appear.
    const QList<DownloadEntity> members{member(3, DownloadStatus::downloading), member(1, DownloadStatus::completed),
                                        member(2, DownloadStatus::queued)};
    PlaylistSession running = PlaylistSession::begin("s", "Batch", "batch_b", 3);
    // A copy, so the two sessions differ in isActive alone and any difference in the calls comes
    // from that flag.
    PlaylistSession finished = running;
    finished.isActive = false;
    struct Case {
        const char* name;
        PlaylistSession session;
        bool fromTile;
        QStringList calls;
    };
    // The session calls take the session id "s", not the playlist id "batch_b". The row gives
    // "stop s" and the tile "end s", while a finished session gives no call at all, not even for
    // the members still downloading or queued.
    const Case cases[] = {
        {"the row", running, false, {"stop s", "cancel 3", "cancel 2"}},
        {"the tile", running, true, {"end s", "cancel 3", "cancel 2"}},
        {"a finished batch from the row", finished, false, {}},
        {"a finished batch from the tile", finished, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        const GroupedItem group{members, QStringLiteral("Batch"), QStringLiteral("batch_b"), GroupedItemKind::batch, c.session, {}, {}};
        if (c.fromTile && c.session.isActive) {
            std::unique_ptr<QMenu> menu(actions.buildGroupGridMenu(group, {}, &host));
            QAction* cancel = menu->findChild<QAction*>(QStringLiteral("download_group_grid_action_cancel"));
            ASSERT_NE(cancel, nullptr);
            cancel->trigger();
            // Triggering an action hands back no task to await, so this waits for the expected
            // number of calls; the comparison after the branches then checks their content and
            // order.
            ASSERT_TRUE(QTest::qWaitFor([&] { return calls.size() >= c.calls.size(); }));
        } else if (c.fromTile) {
            // The tile's menu offers no cancel for a finished batch; one opened while it ran still may.
            awaitTask(actions.cancelGroup(group, true));
        } else {
            awaitTask(actions.runGroupPrimaryAction(GroupedPrimaryAction::cancelSession, group));
        }
        EXPECT_EQ(calls, c.calls);
    }
}

// A group tile's menu: open, retry the failed members one by one, cancel a running batch, and
// delete after a divider; the tile's right click opens nothing.
TEST(DownloadGroupGridMenu, EntriesFollowTheGroupAndRetryTakesEachFailedMember)
{
    QWidget host;
    // Filled by the scripted retry, which answers that the retry was accepted. Of members 1, 2 and
    // 3 the completed 2 is passed over, leaving {1, 3} in the group's order.
    QList<qint64> retried;
    auto parts = std::make_shared<ScriptedDownloadQueue>();
    parts->on.retryDownloadAccepted = [&](qint64 id) -> QCoro::Task<bool> {
        retried << id;
        co_return true;
    };
    DownloadListQueue queue;
    queue.retries = parts;
    DownloadListActions actions(queue, &host);
    // The session is left empty, which is why the expected entries have no cancel.
    GroupedItem group{{member(1, DownloadStatus::failed), member(2, DownloadStatus::completed), member(3, DownloadStatus::failed)},
                      QStringLiteral("Batch"), QStringLiteral("batch_b"), GroupedItemKind::batch, {}, {}, {}};
    int opened = 0;
    std::unique_ptr<QMenu> menu(actions.buildGroupGridMenu(group, [&] { ++opened; }, &host));
    EXPECT_EQ(entries(menu.get()), (QStringList{"open", "retryFailed", "|", "deleteAll"}));
    menu->findChild<QAction*>(QStringLiteral("download_group_grid_action_open"))->trigger();
    menu->findChild<QAction*>(QStringLiteral("download_group_grid_action_retryFailed"))->trigger();
    // Polls for at most 20 times 5 ms, about 100 ms, and stops as soon as two retries are in. If
    // they do not come, the comparison below fails instead of the test hanging.
    for (int i = 0; i < 20 && retried.size() < 2; ++i)
        QTest::qWait(5);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(retried, (QList<qint64>{1, 3}));

    // A batch still being prepared: counts from its session, cancel offered, nothing to delete.
    GroupedItem preparing{{}, QStringLiteral("Batch"), QStringLiteral("batch_c"), GroupedItemKind::batch,
                          PlaylistSession::begin("s", "Batch", "batch_c", 4), {}, {}};
    std::unique_ptr<QMenu> second(actions.buildGroupGridMenu(preparing, {}, &host));
    EXPECT_EQ(entries(second.get()), (QStringList{"open", "cancel"}));

    // Declared after actions and therefore destroyed before it, so the list does not outlive the
    // object it is attached to.
    DownloadsList list;
    list.resize(1000, 500);
    list.setDownloads(group.downloads);
    list.setLiveGrouping(std::nullopt, true);
    attachDownloadListActions(list, actions);
    list.setViewMode(QStringLiteral("grid"));
    list.show();
    QCoreApplication::processEvents();
    ASSERT_GE(list.model()->rowCount(), 1);
    // Makes sure the click lands on a group; on a single download's tile the check for menus would
    // say nothing about groups.
    ASSERT_TRUE(std::holds_alternative<GroupedItem>(list.model()->itemAt(0)));
    QTest::mouseClick(list.view()->viewport(), Qt::RightButton, {}, list.view()->visualRect(list.model()->index(0)).center());
    QCoreApplication::processEvents();
    for (QMenu* shown : list.findChildren<QMenu*>())
        EXPECT_FALSE(shown->isVisible()) << "a right click on a group tile opens no menu";
}

// Replaces the process-wide desktop opener with one that records the path and reports success, so
// no real application starts. The opener holds this fixture's pointer, so the destructor removes
// it while the opened list still exists.
class GridTileDoubleClick : public TempEnvTest {
protected:
    GridTileDoubleClick()
    {
        ProcessHelper::setDesktopOpener(DesktopOpener{
            [this](const QString& path) {
                opened << path;
                return true;
            },
            [](QString, std::chrono::milliseconds) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }});
    }
    ~GridTileDoubleClick() override { ProcessHelper::setDesktopOpener(std::nullopt); }
    // Collects paths from both ways a file can open, the desktop opener and the player service set
    // in the test, so the check does not depend on which one is taken.
    QStringList opened;
};

// A double click on a finished tile opens its file; not in selection mode, not a file that is gone,
// and a list row has no double click.
TEST_F(GridTileDoubleClick, OpensAFinishedFileOutsideSelectionMode)
{
    QDir().mkpath(env.path("save"));
    DownloadEntity done = member(1, DownloadStatus::completed);
    // Without a playlist id the download does not belong to a batch and keeps a tile of its own.
    done.playlistId.reset();
    done.savePath = env.path("save");
    QFile file(QDir(done.savePath).filePath(done.filename));
    // The file has to exist on disk for the double click to open it; the second download's
    // "gone.mp4" is never created.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    DownloadEntity other = done;
    other.id = 2;
    other.filename = QStringLiteral("gone.mp4");

    QWidget host;
    DownloadListActions actions(DownloadListQueue{}, &host);
    // A single click shows the download beside the list; only the double click opens the file.
    actions.setDetailHandler([](const DownloadEntity&, bool) {});
    DownloadsList list;
    list.resize(1000, 500);
    list.setDownloads({done, other});
    DownloadItemMenuServices menu;
    menu.openPlayer = [this](DownloadEntity download, QList<DownloadEntity>) -> QCoro::Task<> {
        opened << QDir(download.savePath).filePath(download.filename);
        co_return;
    };
    actions.setMenuServices(menu);
    attachDownloadListActions(list, actions);
    list.show();
    // Looks up the position on every call, because the same row lies elsewhere once the view turns
    // from list to grid. The full 50 ms wait afterwards gives an opening that should not happen
    // time to show up before the list is checked for being empty.
    auto doubleClick = [&](int row) {
        QCoreApplication::processEvents();
        const QPoint at = list.view()->visualRect(list.model()->index(row)).center();
        QTest::mouseDClick(list.view()->viewport(), Qt::LeftButton, {}, at);
        for (int i = 0; i < 10; ++i)
            QTest::qWait(5);
    };
    doubleClick(0);
    EXPECT_TRUE(opened.isEmpty()) << "a list row has no double click";
    list.setViewMode(QStringLiteral("grid"));
    // Selecting id 2 while double clicking row 0 shows that the mode itself holds the opening
    // back, not the clicked tile's own selection.
    list.model()->setSelectedIds({2});
    doubleClick(0);
    EXPECT_TRUE(opened.isEmpty()) << "selection mode";
    // Empties the selection whatever the previous double click did to it, so the last step starts
    // outside selection mode.
    list.model()->setSelectedIds({});
    doubleClick(0);
    // Comparing the whole list also catches a file opened twice, for instance once by each route.
    EXPECT_EQ(opened, QStringList{QDir(done.savePath).filePath(done.filename)});
}

} // namespace

namespace {

// A batch whose downloads have not come yet is a group tile in the grid: a click on it opens the
// batch view, and its more button, under the pointer, opens the group menu (open, cancel) whose
// cancel ends the batch.
TEST(DownloadGroupGridTile, ABatchWithoutDownloadsYetOpensOnAClickAndFromItsMoreButton)
{
    QWidget host;
    QStringList calls;
    auto parts = std::make_shared<ScriptedDownloadQueue>();
    // Ending and stopping are recorded under different words, so the wait at the end can tell that
    // the tile's cancel ends the session.
    parts->on.endPlaylistSession = [&calls](QString id) { calls << QStringLiteral("end ") + id; };
    parts->on.cancelPlaylistSession = [&calls](QString id) { calls << QStringLiteral("stop ") + id; };
    DownloadListQueue queue;
    queue.control = parts;
    queue.playlistSessions = parts;
    DownloadListActions actions(queue, &host);
    DownloadsList list;
    list.resize(1000, 500);
    list.setLiveGrouping(std::nullopt, true);
    list.setActiveSession(PlaylistSession::begin("s", "Batch", "batch_c", 4));
    // Takes the present callbacks, changes one and sets them back, which keeps the others. The
    // click check below relies on this handler still being in effect after the actions are
    // attached.
    DownloadsList::Callbacks callbacks = list.callbacks();
    callbacks.openPlaylist = [&calls](QString key) { calls << QStringLiteral("open ") + key; };
    list.setCallbacks(callbacks);
    attachDownloadListActions(list, actions);
    list.setViewMode(QStringLiteral("grid"));
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    ASSERT_EQ(list.model()->rowCount(), 1);
    // Before downloads arrive the row holds a PlaylistSessionItem, not a GroupedItem, so the
    // tile's click and menu must work for this type too.
    const auto* session = std::get_if<PlaylistSessionItem>(&list.model()->itemAt(0));
    ASSERT_TRUE(session && session->downloads.isEmpty());
    QWidget* viewport = list.view()->viewport();
    const QRect tile = list.view()->visualRect(list.model()->index(0));

    QTest::mouseClick(viewport, Qt::LeftButton, {}, tile.center());
    // The key passed on is the playlist id with "batch:" in front. Comparing the whole list also
    // shows that the plain click ended or stopped nothing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == QStringList{"open batch:batch_c"}; }, 2000)) << calls.join(", ").toStdString();

    // The button is 32 wide and high, 8 in from the tile's top and right edges, so its centre is 8
    // + 16 from both. With a tile whose top is 0 and right is 199 that gives (175, 24), and the
    // bottom edge where the menu must start is at 8 + 32 = 40.
    const QPoint more(tile.right() - 8 - 16, tile.top() + 8 + 16);
    // The button takes part while the pointer is over the tile, so the pointer moves there first
    // and the hover gets time to register before the click.
    QTest::mouseMove(viewport, more);
    QTest::qWait(200);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, more);
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The menu's object name ends in the playlist id, so this finds the menu of this batch.
        // The lookup repeats inside the wait because the menu does not exist until the click has
        // been handled.
        menu = list.findChild<QMenu*>(QStringLiteral("download_group_grid_menu_batch_c"));
        return menu && menu->isVisible();
    }, 2000)) << "the more button opens the group menu";
    // It hangs from the button's bottom centre, wherever on the button the pointer pressed.
    EXPECT_EQ(menu->geometry().top(), viewport->mapToGlobal(QPoint(0, tile.top() + 8 + 32)).y());
    EXPECT_EQ(entries(menu), (QStringList{"open", "cancel"}));
    menu->findChild<QAction*>(QStringLiteral("download_group_grid_action_cancel"))->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls.contains("end s"); }, 2000)) << calls.join(", ").toStdString();
    menu->close();
}

} // namespace
