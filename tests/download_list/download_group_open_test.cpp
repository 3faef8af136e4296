// Opening a grouped row: its open entry puts the group's own media into the play queue and opens
// the player's screen at the start, or pages its images in the viewer; a tap on the row beside a
// detail pane seeds the queue the same way and shows the first member there. Real files in a
// temporary folder; the player's side is what the list hands over.
#include "core/l10n/localization.h"
#include "features/downloads/domain/entities/download_source_identity_scope.h"
#include "features/home/presentation/list/download_group_card.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "features/home/presentation/list/downloads_list.h"
#include "support/await.h"
#include "support/scripted_download_queue.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// What the player's side was asked to do in one open, kept as ids so that it compares with plain
// lists. Each call adds one element, so {{1, 2}} is one queue of two members and {} means that no
// call came. Assigning {} starts a new recording; the callbacks reach the member through `this`
// and need no new setup.
struct Opened {
    QList<QList<qint64>> queues;
    QList<std::pair<qint64, bool>> screens; // start, video
    QList<std::pair<qint64, QList<qint64>>> viewers;
    QList<qint64> singles, details, posts, revalidated;
};

// Keeps the given order, so a comparison checks the order of the members as well as which ones
// they are.
QList<qint64> idsOf(const QList<DownloadEntity>& downloads)
{
    QList<qint64> ids;
    for (const DownloadEntity& d : downloads)
        ids << d.id;
    return ids;
}

class DownloadGroupOpenTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        // The folder has to exist before file() runs, because QFile creates a file but not its
        // parent folder.
        QDir().mkpath(folder);
    }

    // A finished download whose file is in the folder (unless `present` is false).
    DownloadEntity file(qint64 id, const QString& name, bool present = true)
    {
        DownloadEntity d;
        d.id = id;
        d.status = DownloadStatus::completed;
        d.filename = name;
        d.savePath = folder;
        d.url = QStringLiteral("https://site.test/%1").arg(id);
        // With `present` false the entity still says completed and still names a path, but nothing
        // is on the disk there: a file that was removed after its download.
        if (present) {
            // Leaving this block closes the file, so its bytes are on the disk before a test opens
            // the group.
            QFile f(QDir(folder).filePath(name));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("media");
        }
        return d;
    }
    // The id written here must equal the groupId given to group(). It is what lets a member that
    // is in the queue but not in the row be counted to the batch.
    DownloadEntity inBatch(DownloadEntity d, int index)
    {
        d.playlistId = QStringLiteral("batch_g1");
        d.playlistIndex = index;
        return d;
    }
    // Marks the download by source kind and selection id instead of a playlist id; the selection
    // id repeats the groupId the tests give the post.
    DownloadEntity inPost(DownloadEntity d)
    {
        d.sourceKind = QString::fromLatin1(kTikTokPostSourceKind);
        d.sourceSelectionId = QStringLiteral("tiktok_post_1");
        return d;
    }
    static GroupedItem group(QList<DownloadEntity> downloads, GroupedItemKind kind, QString id)
    {
        GroupedItem g;
        g.downloads = std::move(downloads);
        g.kind = kind;
        g.groupId = std::move(id);
        return g;
    }

    // The list's actions with the player's side recorded; `screens`: whether the player's
    // screens are there at all.
    DownloadListActions& makeActions(bool screens = true)
    {
        // `live` is read when the actions ask for it, not here, so a test may change the queue
        // after makeActions().
        parts->on.currentDownloads = [this] { return DownloadList(live); };
        parts->on.revalidateFile = [this](qint64 id, QString, QString) { opened.revalidated << id; };
        DownloadListQueue queue;
        queue.snapshot = parts;
        queue.files = parts;
        // A second call destroys the actions of the first, so a reference returned earlier must
        // not be used after it.
        actions = std::make_unique<DownloadListActions>(std::move(queue), &host);
        DownloadItemMenuServices menu;
        // Set in either form, so that an open taking the single download's road shows up in
        // `singles` even where the screens exist.
        menu.openPlayer = [this](DownloadEntity d, QList<DownloadEntity>) -> QCoro::Task<> {
            opened.singles << d.id;
            co_return;
        };
        // Without the screens these three callbacks stay unset, and that absence is what the
        // actions have to cope with.
        if (screens) {
            menu.replacePlayQueue = [this](QList<DownloadEntity> items) { opened.queues << idsOf(items); };
            menu.openPlayerScreen = [this](DownloadEntity d, bool video) -> QCoro::Task<> {
                opened.screens << std::pair{d.id, video};
                co_return;
            };
            menu.openImageViewer = [this](DownloadEntity start, QList<DownloadEntity> images) {
                opened.viewers << std::pair{start.id, idsOf(images)};
            };
        }
        actions->setMenuServices(menu);
        return *actions;
    }

    QString folder = env.path(QStringLiteral("media"));
    QWidget host;
    QList<DownloadEntity> live;
    std::shared_ptr<ScriptedDownloadQueue> parts = std::make_shared<ScriptedDownloadQueue>();
    Opened opened;
    // Declared last and so destroyed first, while the host, the queue and the recording that its
    // callbacks use still exist.
    std::unique_ptr<DownloadListActions> actions;
};

TEST_F(DownloadGroupOpenTest, OpenPlaysTheGroupsOwnQueueOrPagesItsImages)
{
    DownloadListActions& a = makeActions();
    // The queue holds an unrelated finished video besides the batch: it stays out of the queue.
    const DownloadEntity other = file(9, QStringLiteral("other.mp4"));
    const DownloadEntity first = inBatch(file(1, QStringLiteral("b1.mp3")), 1);
    const DownloadEntity second = inBatch(file(2, QStringLiteral("b2.mp3")), 2);
    // The first case's row holds member 1 alone, yet {1, 2} is expected: member 2 has to come from
    // here by its batch id, while 9, which has no batch, stays out.
    live = {other, first, second};

    struct Case {
        const char* name;
        GroupedItem group;
        QList<QList<qint64>> queues;
        QList<std::pair<qint64, bool>> screens;
        QList<std::pair<qint64, QList<qint64>>> viewers;
    };
    // The same two pictures serve both posts. With a song among them the song alone is played;
    // without one the pictures go to the viewer.
    const DownloadEntity picture1 = file(21, QStringLiteral("p1.jpg")), picture2 = file(22, QStringLiteral("p2.jpg"));
    const QList<Case> cases{
        // A batch plays as a video queue whatever its files are; only the loaded member is in the row.
        {"batch of songs", group({first}, GroupedItemKind::batch, QStringLiteral("batch_g1")), {{1, 2}}, {{1, true}}, {}},
        {"post with a song and pictures",
         group({inPost(picture1), inPost(file(23, QStringLiteral("song.m4a"))), inPost(picture2)}, GroupedItemKind::tiktokPost,
               QStringLiteral("tiktok_post_1")),
         {{23}}, {{23, false}}, {}},
        {"post of pictures", group({inPost(picture1), inPost(picture2)}, GroupedItemKind::tiktokPost, QStringLiteral("tiktok_post_1")),
         {}, {}, {{21, {21, 22}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened = {};
        // A post is opened against a queue of just its own members; the batch case needs the queue
        // set above, with the unrelated video in it.
        if (c.group.kind == GroupedItemKind::tiktokPost)
            live = c.group.downloads;
        // Waits for the whole task, so the checks below see each call the open made.
        awaitTask(a.openGroup(c.group));
        EXPECT_EQ(opened.queues, c.queues);
        EXPECT_EQ(opened.screens, c.screens);
        EXPECT_EQ(opened.viewers, c.viewers);
        EXPECT_TRUE(opened.singles.isEmpty()) << "not the single download's road";
    }

    // A list with its own post view shows a post there and nothing else.
    a.setPostOpener([this](const GroupedItem& post) {
        opened.posts << post.first().id;
        return true;
    });
    opened = {};
    awaitTask(a.openGroup(cases[1].group));
    EXPECT_EQ(opened.posts, QList<qint64>{21});
    EXPECT_TRUE(opened.queues.isEmpty() && opened.screens.isEmpty() && opened.viewers.isEmpty());
}

TEST_F(DownloadGroupOpenTest, AMissingStartFileOpensNothingAndWithoutTheScreensTheSingleRoadStays)
{
    DownloadListActions& a = makeActions();
    // Member 1 starts the batch but has no file, while member 2 has one. The open stops at the
    // missing start and does not move on to member 2.
    const GroupedItem gone = group({inBatch(file(1, QStringLiteral("gone.mp4"), false), 1), inBatch(file(2, QStringLiteral("b2.mp4")), 2)},
                                   GroupedItemKind::batch, QStringLiteral("batch_g1"));
    live = gone.downloads;
    awaitTask(a.openGroup(gone));
    EXPECT_EQ(opened.revalidated, QList<qint64>{1}) << "the row learns that the file is gone";
    EXPECT_TRUE(opened.queues.isEmpty() && opened.screens.isEmpty());

    // A build without the player's screens opens the start as a single download.
    opened = {};
    // This replaces the actions behind `a`; from here on `plain` alone is valid.
    DownloadListActions& plain = makeActions(false);
    const GroupedItem there = group({inBatch(file(3, QStringLiteral("b3.mp4")), 1)}, GroupedItemKind::batch, QStringLiteral("batch_g1"));
    live = there.downloads;
    awaitTask(plain.openGroup(there));
    EXPECT_EQ(opened.singles, QList<qint64>{3});
}

TEST_F(DownloadGroupOpenTest, ARowTapBesideADetailPaneSeedsTheQueueAndShowsTheFirstMember)
{
    DownloadListActions& a = makeActions();
    // With a detail handler set, a tap shows the member beside the list. autoPlay must be false,
    // since a tap selects and does not start playing.
    a.setDetailHandler([this](const DownloadEntity& d, bool autoPlay) {
        EXPECT_FALSE(autoPlay);
        opened.details << d.id;
    });
    DownloadsList list;
    DownloadsList::Callbacks callbacks;
    // Recorded so that a tap which fell through to the list's ordinary open would be seen;
    // `singles` has to stay empty.
    callbacks.openDownload = [this](const DownloadEntity& d) { opened.singles << d.id; };
    list.setCallbacks(callbacks);
    // The queue holds none of the tapped members, so {4, 5} can come from the row alone.
    live = {file(9, QStringLiteral("other.mp4"))};

    struct Case {
        const char* name;
        GroupedItem group;
        QList<QList<qint64>> queues;
    };
    GroupedItem user = group({file(4, QStringLiteral("u1.mp4")), file(5, QStringLiteral("u2.mp4"))}, GroupedItemKind::userPlaylist,
                             QStringLiteral("u7"));
    DownloadEntity image1 = file(6, QStringLiteral("g1.png")), image2 = file(7, QStringLiteral("g2.png"));
    // The gallery's images share the method and the address, and the address is the group's id as
    // well. Images are shown beside the list but do not go into the play queue, hence the empty
    // expectation.
    image1.downloadMethod = image2.downloadMethod = download_method::gallerydl;
    image1.url = image2.url = QStringLiteral("https://site.test/gallery");
    const QList<Case> cases{
        {"user playlist without a playlist handler", user, {{4, 5}}},
        {"gallery", group({image1, image2}, GroupedItemKind::imageCarousel, image1.url), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened = {};
        openGroupRow(list, a, c.group);
        EXPECT_EQ(opened.queues, c.queues);
        // One call with the first member: 4 for the user playlist, 6 for the gallery.
        EXPECT_EQ(opened.details, QList<qint64>{c.group.first().id});
        EXPECT_TRUE(opened.singles.isEmpty() && opened.screens.isEmpty() && opened.viewers.isEmpty())
            << "the row shows the member beside the list, it opens no screen";
    }
}

} // namespace
