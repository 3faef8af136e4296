// Which downloads a played download queues: its playlist-library entry, else its source
// execution's selection, else only itself; and the list's play action handing that on.
#include "features/downloads/domain/entities/gallery_download_plan.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "features/home/presentation/list/playlist_queue_seed.h"
#include "support/await.h"
#include "support/scripted_download_queue.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// A selection's id: the source playlist's id, "__sel_" and sixteen lower-case hex digits. The
// cases below show that the bare source id, or the same digits in upper case, does not count as
// one.
const QString kSelection = QStringLiteral("yt_PLx__sel_0123456789abcdef");

DownloadEntity member(qint64 id, std::optional<QString> playlist, std::optional<int> index, const QString& name)
{
    DownloadEntity d;
    d.id = id;
    d.playlistId = std::move(playlist);
    d.playlistIndex = index;
    d.filename = name;
    // Finished unless a test overwrites it. No save path is set here; tests that need a file on
    // disk add one.
    d.status = DownloadStatus::completed;
    return d;
}

// Keeps the order, so a comparison of ids checks the order of a queue as well as its members.
QList<qint64> idsOf(const QList<DownloadEntity>& downloads)
{
    QList<qint64> ids;
    for (const DownloadEntity& d : downloads)
        ids << d.id;
    return ids;
}

TEST(PlaylistQueueSeed, ASelectionQueuesItsMembersInPlaylistOrder)
{
    const DownloadEntity played = member(3, kSelection, std::nullopt, "c.mp4");
    // The list order differs from the playlist's: id 1 has index 2, id 2 has index 1, and the
    // played one has no index and goes last. That gives 2, 1, 3 with the played one at position 2,
    // counted from 0; id 4 belongs to another playlist and stays out.
    const QList<DownloadEntity> queue{member(1, kSelection, 2, "a.mp4"), member(2, kSelection, 1, "b.mp4"), played,
                                      member(4, QStringLiteral("other"), 1, "d.mp4")};
    struct Case {
        const char* name;
        DownloadEntity played;
        QList<qint64> ids;
        int start;
    };
    // Where no seed is found the list is empty and the start is 0. A real seed can start at 0 too,
    // so a caller has to look at the list to tell the two apart.
    const std::vector<Case> cases = {
        {"a selection", played, {2, 1, 3}, 2},
        {"a source playlist id", member(5, QStringLiteral("yt_PLx"), 1, "e.mp4"), {}, 0},
        {"upper-case digits", member(6, QStringLiteral("yt_PLx__sel_0123456789ABCDEF"), 1, "f.mp4"), {}, 0},
        {"no playlist", member(7, std::nullopt, std::nullopt, "g.mp4"), {}, 0},
    };
    for (const Case& c : cases) {
        const PlaylistQueueSeed seed = selectPlaylistQueueSeed(queue, c.played);
        EXPECT_EQ(idsOf(seed.downloads), c.ids) << c.name;
        EXPECT_EQ(seed.startIndex, c.start) << c.name;
    }
    EXPECT_TRUE(selectPlaylistQueueSeed({played}, played).downloads.isEmpty()) << "a selection of one seeds nothing";
}

TEST(PlaylistQueueSeed, TheOpenLibraryEntryComesFirstAndAnEntryOfOneIsPassedOver)
{
    const DownloadEntity played = member(1, std::nullopt, std::nullopt, "a.mp4");
    PlaylistLibraryItem alone{QStringLiteral("solo"), QStringLiteral("Solo"), PlaylistLibraryKind::user, {played}};
    PlaylistLibraryItem first{QStringLiteral("p1"), QStringLiteral("One"), PlaylistLibraryKind::user,
                              {member(9, std::nullopt, std::nullopt, "z.mp4"), played}};
    PlaylistLibraryItem open{QStringLiteral("b1"), QStringLiteral("Batch"), PlaylistLibraryKind::batch,
                             {played, member(8, std::nullopt, std::nullopt, "y.mp4"), member(7, std::nullopt, std::nullopt, "x.mp4")}};
    // The played download is in all three entries, so the order here decides. Without a key the
    // search passes over the entry of one and stops at the first with company.
    const QList<PlaylistLibraryItem> items{alone, first, open};
    // The key names the last entry, which wins over the earlier one. Its downloads keep their own
    // order, 1, 8, 7, and the played one is at 0.
    PlaylistQueueSeed seed = selectPlaylistLibraryQueueSeed(open.key(), played, items);
    EXPECT_EQ(idsOf(seed.downloads), (QList<qint64>{1, 8, 7}));
    EXPECT_EQ(seed.startIndex, 0);
    // No entry is open now, so "p1" is taken: 9, 1, with the played download second and the start
    // at 1.
    seed = selectPlaylistLibraryQueueSeed(std::nullopt, played, items);
    EXPECT_EQ(idsOf(seed.downloads), (QList<qint64>{9, 1}));
    EXPECT_EQ(seed.startIndex, 1);
    EXPECT_TRUE(selectPlaylistLibraryQueueSeed(std::nullopt, played, {}).downloads.isEmpty());
}

// Playing a row of the list queues what the row belongs to, not every finished download of the
// queue: the player's queue is made from what the list hands over (nothing: the row alone).
TEST(PlaylistQueueSeed, PlayingARowQueuesItsSelectionOrItselfAlone)
{
    TempEnvironment env;
    QDir().mkpath(env.path("save"));
    // Gives the download a real one-byte file under its save path. The path is set first, because
    // the file's name is built from it.
    const auto made = [&](DownloadEntity d) {
        d.savePath = env.path("save");
        QFile file(QDir(d.savePath).filePath(d.filename));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return d;
    };
    const DownloadEntity a = made(member(1, kSelection, 1, "a.mp4"));
    const DownloadEntity b = made(member(2, kSelection, 2, "b.mp4"));
    const DownloadEntity loose = made(member(3, std::nullopt, std::nullopt, "c.mp4"));
    const DownloadEntity other = made(member(4, std::nullopt, std::nullopt, "d.mp4"));
    auto parts = std::make_shared<ScriptedDownloadQueue>();
    // The snapshot holds an unrelated finished download and lists the selection's members apart,
    // so handing over the whole queue, or only neighbouring rows, would show in the result.
    parts->on.currentDownloads = [&] { return DownloadList{other, a, loose, b}; };
    DownloadListQueue queue;
    // One scripted object plays both parts of the queue, the snapshot and the files.
    queue.snapshot = parts;
    queue.files = parts;
    QWidget host;
    DownloadListActions actions(queue, &host);
    QList<DownloadEntity> handed;
    DownloadItemMenuServices menu;
    // Stands in for the player and keeps only the siblings it is given. It does not suspend, so
    // the captured list is written before the call returns.
    menu.openPlayer = [&](DownloadEntity, QList<DownloadEntity> siblings) -> QCoro::Task<> {
        handed = siblings;
        co_return;
    };
    actions.setMenuServices(menu);
    struct Case {
        const char* name;
        DownloadEntity played;
        QList<qint64> handed;
    };
    const std::vector<Case> cases = {{"a selection's member", b, {1, 2}}, {"a loose download", loose, {}}};
    for (const Case& c : cases) {
        // Filled with an unrelated download before each case: the empty list expected for the
        // loose one can then come only from the player having been called with nothing, not from a
        // call that did not happen.
        handed = {other};
        awaitTask(actions.openDownload(c.played));
        EXPECT_EQ(idsOf(handed), c.handed) << c.name;
    }
}

// Enter on a finished row beside the detail pane shows it there without playing, and the play
// queue follows the list it is in, as after a click on the row; the player opens only where there
// is no pane.
TEST(PlaylistQueueSeed, EnterShowsTheRowBesideTheListAndQueuesItsSelection)
{
    const DownloadEntity a = member(1, kSelection, 1, "a.mp4");
    const DownloadEntity b = member(2, kSelection, 2, "b.mp4");
    const DownloadEntity loose = member(3, std::nullopt, std::nullopt, "c.mp4");
    auto parts = std::make_shared<ScriptedDownloadQueue>();
    // The selection's second member stands first in the list, so a queue in list order would
    // differ from the expected 1, 2.
    parts->on.currentDownloads = [&] { return DownloadList{b, loose, a}; };
    DownloadListQueue queue;
    queue.snapshot = parts;
    queue.files = parts;
    DownloadsList list;
    list.resize(1000, 400);
    list.setDownloads({b, loose, a});
    list.show();
    DownloadListActions actions(queue, &list);
    int players = 0;
    // An optional tells "not called" from "called with an empty list"; the loose download has to
    // leave it unset.
    std::optional<std::pair<QList<qint64>, int>> seeded;
    DownloadItemMenuServices menu;
    menu.openPlayer = [&](DownloadEntity, QList<DownloadEntity>) -> QCoro::Task<> {
        ++players;
        co_return;
    };
    menu.seedPlayQueue = [&](QList<DownloadEntity> downloads, int start) { seeded = std::pair{idsOf(downloads), start}; };
    actions.setMenuServices(menu);
    QList<std::pair<qint64, bool>> shown;
    // The flag is kept beside the id, because Enter has to show the download with autoplay off.
    actions.setDetailHandler([&](const DownloadEntity& d, bool autoPlay) { shown.append({d.id, autoPlay}); });
    attachDownloadListActions(list, actions);

    struct Case {
        const char* name;
        qint64 shown;
        std::optional<std::pair<QList<qint64>, int>> seeded;
    };
    // Id 2 is the first row but has playlist index 2, so its queue is 1, 2 and starts at 1.
    const std::vector<Case> cases = {
        {"a selection's second member", 2, std::pair{QList<qint64>{1, 2}, 1}},
        {"a loose download leaves the queue alone", 3, std::nullopt},
    };
    for (const Case& c : cases) {
        shown.clear();
        seeded.reset();
        // The row is looked up by its identity, "download_" and the id, so the test does not
        // depend on where the list puts it.
        const int row = list.model()->rowOfIdentity(QStringLiteral("download_%1").arg(c.shown));
        ASSERT_GE(row, 0) << c.name;
        list.focusRow(row);
        // True means the key was used. The checks follow without running the event loop, so
        // showing and seeding both have to happen within this call.
        EXPECT_TRUE(list.handleKey(Qt::Key_Return)) << c.name;
        EXPECT_EQ(shown, (QList<std::pair<qint64, bool>>{{c.shown, false}})) << c.name;
        EXPECT_EQ(seeded, c.seeded) << c.name;
        // A click on the row shows it beside the list with the same queue.
        shown.clear();
        seeded.reset();
        // The signal is emitted directly, so no pixel position has to hit the row.
        Q_EMIT list.rowPartClicked(list.model()->itemAt(row), DownloadRowPart::row, QPoint());
        // An ASSERT, as first() below must not be called on an empty list. Only the id is
        // compared; the autoplay flag of a click is left open here.
        ASSERT_EQ(shown.size(), 1) << c.name;
        EXPECT_EQ(shown.first().first, c.shown) << c.name;
        EXPECT_EQ(seeded, c.seeded) << c.name;
    }
    // Not reset between the cases, so it covers the keys and clicks of both rows.
    EXPECT_EQ(players, 0);
}

// A click on a row seeds the queue and first offers the download to an open mini player or
// picture-in-picture window: the panel beside the list shows it only when none took it. A click on
// a finished row's picture opens it in the player instead (an image with its gallery's siblings);
// on a row whose picture opens nothing it is a row click.
TEST(PlaylistQueueSeed, AClickOnARowGoesToAnOpenOverlayFirstAndOnItsPictureOpensThePlayer)
{
    TempEnvironment env;
    QDir().mkpath(env.path("save"));
    const auto made = [&](DownloadEntity d) {
        d.savePath = env.path("save");
        QFile file(QDir(d.savePath).filePath(d.filename));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return d;
    };
    const DownloadEntity video = made(member(1, std::nullopt, std::nullopt, "a.mp4"));
    // Still running, so it gets neither a save path nor a file; its picture has nothing to open.
    DownloadEntity running = member(2, std::nullopt, std::nullopt, "b.mp4");
    running.status = DownloadStatus::downloading;
    auto parts = std::make_shared<ScriptedDownloadQueue>();
    parts->on.currentDownloads = [&] { return DownloadList{video, running}; };
    DownloadListQueue queue;
    queue.snapshot = parts;
    queue.files = parts;
    DownloadsList list;
    list.resize(1000, 400);
    list.setDownloads({video, running});
    list.show();
    DownloadListActions actions(queue, &list);
    QList<qint64> played;
    QList<qint64> offered;
    // Captured by reference and read when the offer is made, so each case can change the answer
    // without setting up the services again.
    bool overlayTakes = false;
    DownloadItemMenuServices menu;
    menu.openPlayer = [&](DownloadEntity d, QList<DownloadEntity>) -> QCoro::Task<> {
        played << d.id;
        co_return;
    };
    menu.routeToActiveOverlay = [&](DownloadEntity d) -> QCoro::Task<bool> {
        offered << d.id;
        co_return overlayTakes;
    };
    actions.setMenuServices(menu);
    QList<qint64> shown;
    actions.setDetailHandler([&](const DownloadEntity& d, bool) { shown << d.id; });
    attachDownloadListActions(list, actions);
    // An ASSERT inside a lambda leaves only the lambda. If the row is missing, no signal goes out
    // and the wait after the click reports the failure.
    const auto click = [&](qint64 id, DownloadRowPart part) {
        const int row = list.model()->rowOfIdentity(QStringLiteral("download_%1").arg(id));
        ASSERT_GE(row, 0);
        Q_EMIT list.rowPartClicked(list.model()->itemAt(row), part, QPoint());
    };

    // The three lists are what each receiver should have got. A running download's picture goes
    // the way of a row click: offered, declined, then shown, with no player opened.
    const struct {
        const char* name;
        qint64 id;
        DownloadRowPart part;
        bool overlayTakes;
        QList<qint64> offered, shown, played;
    } cases[] = {
        {"no overlay open", 1, DownloadRowPart::row, false, {1}, {1}, {}},
        {"an open overlay takes it", 1, DownloadRowPart::row, true, {1}, {}, {}},
        {"the picture of a finished video", 1, DownloadRowPart::thumbnail, false, {}, {}, {1}},
        {"the picture of a running download", 2, DownloadRowPart::thumbnail, false, {2}, {2}, {}},
    };
    for (const auto& c : cases) {
        offered.clear();
        shown.clear();
        played.clear();
        overlayTakes = c.overlayTakes;
        click(c.id, c.part);
        // The offer is a coroutine, so the result may come later than the click. The wait is for
        // the final step: the panel or the player, or the offer itself where the overlay takes it,
        // as nothing follows then. An offer alone must not end the wait in the other cases, since
        // the panel is still to come.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty() || !played.isEmpty() || (c.overlayTakes && !offered.isEmpty()); }))
            << c.name;
        EXPECT_EQ(offered, c.offered) << c.name;
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(played, c.played) << c.name;
    }
}

// In a post's own list a click plays on through the clicked one's kind of output, from it, and a
// photo's picture pages through the post's photos in post order; a list that is not one post's
// seeds the queue as any other.
TEST(PlaylistQueueSeed, APostsOutputsPlayAndPageThroughTheirOwnKind)
{
    TempEnvironment env;
    QDir().mkpath(env.path("save"));
    // Kind and place within the post are stored only in the plan, whose range holds the selector,
    // for example "tiktok:photo:2". There is no playlist id, so outside a post's own list such an
    // output counts as a loose download.
    const auto output = [&](qint64 id, const QString& selector, const QString& name) {
        DownloadEntity d = member(id, std::nullopt, std::nullopt, name);
        d.savePath = env.path("save");
        GalleryDownloadPlan plan;
        plan.outputFilename = name;
        plan.range = selector;
        d.executionPlanJson = plan.toJsonString();
        QFile file(QDir(d.savePath).filePath(d.filename));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return d;
    };
    // The kinds are mixed and stand in another order than the post's: photo 2 is id 2 but photo 1
    // is id 4, and the sd video is id 3 while the hd one is id 5. Queues of 4, 2 and 5, 3
    // therefore cannot come from the list order.
    const QList<DownloadEntity> post{output(1, "tiktok:audio", "a.m4a"), output(2, "tiktok:photo:2", "p2.jpg"),
                                     output(3, "tiktok:video:sd", "sd.mp4"), output(4, "tiktok:photo:1", "p1.jpg"),
                                     output(5, "tiktok:video:hd", "hd.mp4")};
    auto parts = std::make_shared<ScriptedDownloadQueue>();
    parts->on.currentDownloads = [&] { return DownloadList(post); };
    DownloadListQueue queue;
    queue.snapshot = parts;
    queue.files = parts;
    DownloadsList list;
    list.resize(1000, 600);
    list.setDownloads(post);
    list.show();
    DownloadListActions actions(queue, &list);
    std::optional<std::pair<QList<qint64>, int>> seeded;
    QList<std::pair<qint64, QList<qint64>>> played;
    DownloadItemMenuServices menu;
    menu.openPlayer = [&](DownloadEntity d, QList<DownloadEntity> carousel) -> QCoro::Task<> {
        // Keeps the opened download together with the siblings handed over, as both are checked.
        played.append({d.id, idsOf(carousel)});
        co_return;
    };
    menu.seedPlayQueue = [&](QList<DownloadEntity> downloads, int start) { seeded = std::pair{idsOf(downloads), start}; };
    actions.setMenuServices(menu);
    QList<qint64> shown;
    actions.setDetailHandler([&](const DownloadEntity& d, bool) { shown << d.id; });
    attachDownloadListActions(list, actions);
    const auto click = [&](qint64 id, DownloadRowPart part) {
        const int row = list.model()->rowOfIdentity(QStringLiteral("download_%1").arg(id));
        ASSERT_GE(row, 0);
        Q_EMIT list.rowPartClicked(list.model()->itemAt(row), part, QPoint());
    };

    // The same list is switched from a post's own to an ordinary one, so what was recorded has to
    // be cleared before each click.
    for (const bool scoped : {true, false}) {
        list.setScopesPlayback(scoped);
        seeded.reset();
        shown.clear();
        click(3, DownloadRowPart::row);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); })) << scoped;
        // The hd output comes before the sd one, so the clicked id 3 is second and the start is 1.
        if (scoped)
            EXPECT_EQ(seeded, (std::pair{QList<qint64>{5, 3}, 1})) << "the post's videos, from the one clicked";
        else
            EXPECT_EQ(seeded, std::nullopt) << "a loose download leaves the queue alone";
        seeded.reset();
        shown.clear();
        click(1, DownloadRowPart::row);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); })) << scoped;
        // The post's only audio still seeds a queue of one, starting at 0, whereas a selection of
        // one seeds nothing.
        EXPECT_EQ(seeded, scoped ? std::optional(std::pair{QList<qint64>{1}, 0}) : std::nullopt) << scoped;

        played.clear();
        click(2, DownloadRowPart::thumbnail);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !played.isEmpty(); })) << scoped;
        // The player opens on the clicked photo, even though it is second in the scoped carousel.
        EXPECT_EQ(played.first().first, 2);
        // In the post's own list only the photos are handed over, photo 1 (id 4) before photo 2
        // (id 2). Otherwise the siblings are the five downloads in list order, whatever their
        // kind.
        const QList<qint64> carousel = scoped ? QList<qint64>{4, 2} : QList<qint64>{1, 2, 3, 4, 5};
        EXPECT_EQ(played.first().second, carousel) << scoped;
    }
}

} // namespace
