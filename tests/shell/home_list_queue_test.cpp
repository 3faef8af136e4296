// The home list's actions over the queue holder's own parts, handed over as the shell composes
// them: the holder over the real repository and database file, its engine start recorded. Each
// road of the list reaches the part that serves it, and once the holder is gone the list offers
// and does nothing of the queue's.
#include "core/widgets/app_snack_bar.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "features/home/presentation/list/download_list_item.h"
#include "queue/queue_holder_fixture.h"
#include "features/home/presentation/providers/home_download_list_composition.h"
#include "support/await.h"

#include <QDir>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Adds to the queue fixture what the list needs around it: answers in place of the menu's dialogs,
// a recording player, and checks that look at the store and the snack bar. The base class supplies
// the holder, the repository and the recorded launcher.
class HomeListOverTheQueue : public QueueHolderTest {
protected:
    HomeListOverTheQueue()
    {
        // Answers at once with 2 January 2040, 03:04 UTC, and a default recurrence. The time lies
        // far ahead, so the planned download does not fall due while the test runs.
        menu.askSchedule = [](QWidget*) -> QCoro::Task<std::optional<std::pair<QDateTime, RecurrenceRule>>> {
            co_return std::make_pair(QDateTime(QDate(2040, 1, 2), QTime(3, 4), Qt::UTC), RecurrenceRule{});
        };
        menu.askNote = [](QWidget*, QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        // Records the siblings handed over and not the opened download itself, since the test asks
        // which list the player was given. It captures the fixture, so the callback must not be
        // run after the fixture is gone.
        menu.openPlayer = [this](DownloadEntity, QList<DownloadEntity> siblings) -> QCoro::Task<> {
            for (const DownloadEntity& d : siblings)
                openedAmong << d.id;
            co_return;
        };
    }
    ~HomeListOverTheQueue() override { AppSnackBar::reset(); }

    // Whether the store still lists the download.
    bool exists(qint64 id)
    {
        // Asks the repository and not the holder, so the check still works once the holder has
        // been released.
        const Result<QList<DownloadEntity>> all = awaitTask(repository->getAllDownloads());
        for (const DownloadEntity& d : *all.dataOrNull())
            if (d.id == id)
                return true;
        return false;
    }
    QString snackText(QWidget* host)
    {
        QStringList texts;
        if (QWidget* card = AppSnackBar::currentCard(host))
            for (QLabel* label : card->findChildren<QLabel*>())
                texts << label->text();
        return texts.join('|');
    }
    DownloadEntity withFile(DownloadStatus status, const QString& filename)
    {
        const DownloadEntity d = createWithStatus(status, filename);
        // The folder is made first because opening a QFile does not create directories. The file
        // closes when it goes out of scope, so its content is written before the download is
        // returned.
        QDir().mkpath(d.savePath);
        QFile file(QDir(d.savePath).filePath(d.filename));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("media");
        return d;
    }

    DownloadItemMenuServices menu;
    QList<qint64> openedAmong;
};

TEST_F(HomeListOverTheQueue, EachRoadReachesItsPartAndNoneOnceTheQueueIsGone)
{
    // With automatic start on, the queue could start the download by itself, and the launcher's
    // record would not prove that the list's own road had done it.
    setSettings([](SettingsState& s) { s.autoStartDownloads = false; });
    const DownloadEntity started = queued(QStringLiteral("started.mp4"));
    const DownloadEntity raised = queued(QStringLiteral("raised.mp4"));
    const DownloadEntity planned = queued(QStringLiteral("planned.mp4"));
    // Neither a picture nor completed, yet expected among the picture's siblings: that shows the
    // player gets the whole queue and not a filtered part.
    const DownloadEntity failed = createWithStatus(DownloadStatus::failed, QStringLiteral("failed.mp4"));
    const DownloadEntity finished = createWithStatus(DownloadStatus::completed, QStringLiteral("finished.mp4"));
    const DownloadEntity lost = withFile(DownloadStatus::completed, QStringLiteral("lost.mp4"));
    const DownloadEntity kept = withFile(DownloadStatus::completed, QStringLiteral("kept.mp4"));
    const DownloadEntity spared = withFile(DownloadStatus::completed, QStringLiteral("spared.mp4"));
    // A picture pages through the queue's pictures: it is handed the queue as the snapshot has it.
    const DownloadEntity picture = withFile(DownloadStatus::completed, QStringLiteral("picture.jpg"));
    makeHolder();
    ASSERT_TRUE(idle());
    // Gone after the holder's own check: only the list's look at it tells the queue.
    ASSERT_FALSE(holder->state().fileMissingIds.contains(lost.id));
    ASSERT_TRUE(QFile::remove(QDir(lost.savePath).filePath(lost.filename)));
    ASSERT_TRUE(holder->playlistSessions().startPlaylistSession(QStringLiteral("batch"), 2, QStringLiteral("batch_g"),
                                                                QStringLiteral("Batch")));

    QWidget host;
    auto actions = std::make_unique<DownloadListActions>(homeDownloadListQueue(holder), &host);
    actions->setMenuServices(menu);
    // Answers false rather than nothing, so no dialog opens. The download is still expected to
    // leave the store, as the bulk road below checks.
    actions->askDeleteFiles = [](QString, QString) -> QCoro::Task<std::optional<bool>> { co_return false; };
    GroupedItem batch{{read(started.id)}, QStringLiteral("Batch"), QStringLiteral("batch_g"), GroupedItemKind::batch, {}, {}, {}};
    // Taken while the holder lives, because the same group is cancelled once more after the holder
    // is gone, when there is no state left to read it from.
    batch.session = *holder->state().activePlaylist;

    // act runs one action of the list and reached tells whether its effect has arrived. Both use
    // the test's locals by reference, and a read inside them happens when the road runs, so it
    // sees the row as the roads before left it.
    struct Road {
        const char* part;
        std::function<QCoro::Task<>()> act;
        std::function<bool()> reached;
    };
    const std::vector<Road> roads{
        {"starts", [&] { return actions->runPrimaryAction(DownloadPrimaryAction::startNow, read(started.id)); },
         [&] { return launcher->started.contains(started.id); }},
        {"control", [&] { return actions->setPriorityWithFeedback(raised.id, DownloadPriority::high); },
         [&] { return read(raised.id).priority == toDbValue(DownloadPriority::high); }},
        {"schedules",
         [&] { return actions->runMenuAction(DownloadContextMenuAction::scheduleFor, read(planned.id), false, DownloadMenuShape::grouped); },
         [&] { return read(planned.id).scheduledAt.has_value(); }},
        // Refused by the queue, which says why; the list shows the queue's own words.
        {"retries and the snapshot's last error", [&] { return actions->retryWithFeedback(finished.id); },
         [&] { return snackText(&host).contains(QStringLiteral("This download is already complete.")); }},
        {"files", [&] { return actions->openDownload(read(lost.id)); },
         [&] { return holder->state().fileMissingIds.contains(lost.id); }},
        {"snapshot", [&] { return actions->openDownload(read(picture.id)); },
         [&] { return openedAmong.contains(picture.id) && openedAmong.contains(failed.id); }},
        {"playlist sessions", [&] { return actions->cancelGroup(batch); },
         [&] { return holder->state().activePlaylist && !holder->state().activePlaylist->isActive; }},
        {"bulk", [&] { return actions->deleteDownload(read(kept.id)); }, [&] { return !exists(kept.id); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.part);
        // The end of the action is not taken as proof, since the effect may reach the store or the
        // snapshot later; settle waits for it. A road that fails does not stop the others.
        awaitTask(road.act());
        EXPECT_TRUE(settle(road.reached)) << "the list's road did not reach the queue";
    }

    // The queue's own entries are offered while it lives.
    const DownloadEntity waiting = read(raised.id);
    // Asks anew at each call but with the same copy of the row, so a different answer after the
    // holder is gone comes from the queue and not from the download.
    const auto offered = [&] { return actions->offeredActions(waiting, false); };
    EXPECT_TRUE(offered().contains(DownloadContextMenuAction::scheduleFor));
    EXPECT_TRUE(offered().contains(DownloadContextMenuAction::editNote));

    // The holder goes while the list stays: nothing of the queue is offered or asked any more.
    ASSERT_TRUE(idle());
    // The order matters: the holder is disposed, its running operations end, and only then is the
    // test's pointer dropped. An operation still under way could otherwise keep the holder alive
    // and be mistaken for the list doing so.
    holder->dispose();
    ASSERT_TRUE(settle([&] { return holder->pending().operationsRunning == 0; }));
    std::weak_ptr<DownloadsNotifier> gone = holder;
    holder.reset();
    ASSERT_TRUE(gone.expired()) << "the list keeps the queue holder alive";
    EXPECT_FALSE(offered().contains(DownloadContextMenuAction::scheduleFor));
    EXPECT_FALSE(offered().contains(DownloadContextMenuAction::editNote));
    // The earlier start is still in the record, so the count is compared and not whether the
    // record is empty.
    const int starts = int(launcher->started.size());
    awaitTask(actions->runPrimaryAction(DownloadPrimaryAction::startNow, waiting));
    awaitTask(actions->retryWithFeedback(finished.id));
    // Asks for low while the store holds high from the control road. A write that still got
    // through would therefore show in the check below.
    awaitTask(actions->setPriorityWithFeedback(raised.id, DownloadPriority::low));
    awaitTask(actions->deleteDownload(read(spared.id)));
    awaitTask(actions->cancelGroup(batch));
    EXPECT_EQ(int(launcher->started.size()), starts);
    EXPECT_EQ(read(raised.id).priority, toDbValue(DownloadPriority::high));
    EXPECT_TRUE(exists(spared.id));
}

} // namespace

TEST_F(HomeListOverTheQueue, CopyingARowsPageUrlPreviewsItOnHome)
{
    const DownloadEntity stored = createWithStatus(DownloadStatus::completed, QStringLiteral("copied.mp4"));
    makeHolder();
    QWidget host;
    DownloadListActions actions(homeDownloadListQueue(holder), &host);
    QStringList previewed;
    actions.setHomePreview([&](const QString& url) { previewed << url; });

    struct Copy {
        const char* name;
        QString url;
        QString sourceUrl;
        QString preview; // empty: nothing is previewed
    };
    const Copy copies[] = {
        {"the page it came from, trimmed", QStringLiteral("https://cdn.example.org/v.mp4"),
         QStringLiteral("  https://vimeo.com/76979871 "), QStringLiteral("https://vimeo.com/76979871")},
        {"its own address when it has no page", QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk"), {},
         QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk")},
        {"text that is no link is copied but not previewed", QStringLiteral("not a link"), {}, {}},
    };
    for (const Copy& c : copies) {
        SCOPED_TRACE(c.name);
        previewed.clear();
        // Only this copy is changed and the stored row keeps its own addresses, so the action has
        // to work from the download it is handed.
        DownloadEntity download = stored;
        download.url = c.url;
        download.sourceUrl = c.sourceUrl;
        awaitTask(actions.copyDownloadUrl(download));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), download.browserUrl());
        // An empty preview stands for no call at all, not for a call with empty text. Otherwise
        // the list must hold exactly one entry, so previewing the same link twice fails too.
        EXPECT_EQ(previewed, c.preview.isEmpty() ? QStringList{} : QStringList{c.preview});
    }
}
