// The order a grouped row opens in. The queue holds the downloads newest first, as the program's
// list of downloads does; the group's open hands the player and the image viewer its members in
// the group's own order: by place in the playlist, members without one after, then oldest first,
// and a user playlist in the order its row gives. Real files in a temporary folder; the player's
// side is what the list hands over.
#include "core/l10n/localization.h"
#include "features/home/presentation/list/download_group_card.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "support/await.h"
#include "support/scripted_download_queue.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class DownloadGroupOpenOrderTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        QDir().mkpath(folder);
    }

    // A finished download whose file is in the folder, made `second` seconds into the day.
    DownloadEntity file(qint64 id, const QString& name, int second)
    {
        DownloadEntity d;
        d.id = id;
        d.status = DownloadStatus::completed;
        d.filename = name;
        d.savePath = folder;
        d.url = QStringLiteral("https://site.test/%1").arg(id);
        d.createdAt = QDateTime::fromSecsSinceEpoch(1'800'000'000 + second);
        QFile f(QDir(folder).filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("media");
        return d;
    }
    static DownloadEntity inBatch(DownloadEntity d, std::optional<int> index)
    {
        d.playlistId = QStringLiteral("batch_g1");
        d.playlistIndex = index;
        return d;
    }
    static DownloadEntity inGallery(DownloadEntity d)
    {
        d.downloadMethod = download_method::gallerydl;
        d.url = QStringLiteral("https://site.test/album");
        return d;
    }
    static QList<qint64> orderOf(const QList<DownloadEntity>& downloads)
    {
        QList<qint64> ids;
        for (const DownloadEntity& d : downloads)
            ids << d.id;
        return ids;
    }
    static GroupedItem group(QList<DownloadEntity> downloads, GroupedItemKind kind, QString id)
    {
        GroupedItem g;
        g.downloads = std::move(downloads);
        g.kind = kind;
        g.groupId = std::move(id);
        return g;
    }
    // The queue's order: newest first, the later id first within a second.
    static QList<DownloadEntity> newestFirst(QList<DownloadEntity> downloads)
    {
        std::stable_sort(downloads.begin(), downloads.end(), [](const DownloadEntity& a, const DownloadEntity& b) {
            const qint64 ca = a.createdAt.toSecsSinceEpoch(), cb = b.createdAt.toSecsSinceEpoch();
            return ca != cb ? ca > cb : a.id > b.id;
        });
        return downloads;
    }

    DownloadListActions& makeActions()
    {
        parts->on.currentDownloads = [this] { return DownloadList(live); };
        DownloadListQueue queue;
        queue.snapshot = parts;
        actions = std::make_unique<DownloadListActions>(std::move(queue), &host);
        DownloadItemMenuServices menu;
        menu.openPlayer = [](DownloadEntity, QList<DownloadEntity>) -> QCoro::Task<> { co_return; };
        menu.replacePlayQueue = [this](QList<DownloadEntity> items) { queues << orderOf(items); };
        menu.openPlayerScreen = [this](DownloadEntity d, bool) -> QCoro::Task<> {
            starts << d.id;
            co_return;
        };
        menu.openImageViewer = [this](DownloadEntity start, QList<DownloadEntity> images) {
            starts << start.id;
            queues << orderOf(images);
        };
        actions->setMenuServices(menu);
        return *actions;
    }

    QString folder = env.path(QStringLiteral("media"));
    QWidget host;
    QList<DownloadEntity> live;
    std::shared_ptr<ScriptedDownloadQueue> parts = std::make_shared<ScriptedDownloadQueue>();
    QList<QList<qint64>> queues;
    QList<qint64> starts;
    std::unique_ptr<DownloadListActions> actions;
};

TEST_F(DownloadGroupOpenOrderTest, AGroupOpensAtItsFirstMemberAndKeepsItsOwnOrderWhateverTheQueuesOrder)
{
    DownloadListActions& a = makeActions();
    const DownloadEntity unrelated = file(99, QStringLiteral("other.mp4"), 500);
    struct Case {
        const char* name;
        QList<DownloadEntity> members; // as the row holds them
        GroupedItemKind kind;
        QString groupId;
        QList<qint64> order;
    };
    const QList<Case> cases{
        // Made in the playlist's order: the newest is its last.
        {"batch made in order",
         {inBatch(file(1, QStringLiteral("b0.mp4"), 10), 0), inBatch(file(2, QStringLiteral("b1.mp4"), 20), 1),
          inBatch(file(3, QStringLiteral("b2.mp4"), 30), 2)},
         GroupedItemKind::batch, QStringLiteral("batch_g1"), {1, 2, 3}},
        // A retried member is made again later, at its old place; one without a place goes last.
        {"batch with a later member at an earlier place",
         {inBatch(file(4, QStringLiteral("c1.mp4"), 10), 1), inBatch(file(5, QStringLiteral("c2.mp4"), 20), 2),
          inBatch(file(6, QStringLiteral("cx.mp4"), 25), std::nullopt), inBatch(file(7, QStringLiteral("c0.mp4"), 30), 0)},
         GroupedItemKind::batch, QStringLiteral("batch_g1"), {7, 4, 5, 6}},
        // Several made within one second keep the order they were made in.
        {"gallery within one second",
         {inGallery(file(11, QStringLiteral("g1.png"), 40)), inGallery(file(12, QStringLiteral("g2.png"), 40)),
          inGallery(file(13, QStringLiteral("g3.png"), 41))},
         GroupedItemKind::imageCarousel, QStringLiteral("https://site.test/album"), {11, 12, 13}},
        // A user playlist's own order is its row's, not the downloads' age.
        {"user playlist",
         {file(23, QStringLiteral("u3.mp4"), 70), file(21, QStringLiteral("u1.mp4"), 50), file(22, QStringLiteral("u2.mp4"), 60)},
         GroupedItemKind::userPlaylist, QStringLiteral("u7"), {23, 21, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        live = newestFirst(c.members + QList<DownloadEntity>{unrelated});
        queues.clear();
        starts.clear();
        // The row holds only the member its card shows, as a row of the history does (a user
        // playlist's row holds all of them).
        QList<DownloadEntity> held = c.members;
        if (c.kind != GroupedItemKind::userPlaylist)
            held.removeIf([&c](const DownloadEntity& d) { return d.id != c.order.first(); });
        awaitTask(a.openGroup(group(held, c.kind, c.groupId)));
        EXPECT_EQ(queues, QList<QList<qint64>>{c.order});
        EXPECT_EQ(starts, QList<qint64>{c.order.first()});
    }
}

} // namespace
