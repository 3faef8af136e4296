/*
 * Drives the download list's actions and its batch bar against a scripted queue, checking what
 * reaches the queue, what is opened or revealed, and which notice the user sees. A shared fixture
 * wires the queue, a host widget, a fake desktop opener and a canned deletion answer, so a test
 * can set an outcome, await the action and read the recorded lists. Asynchronous work runs on Qt's
 * event loop: awaited tasks are finished on return, while clicks and timers need a wait before
 * their effects are checked. Language, theme, layout direction, clipboard and desktop opener are
 * process-wide, so tests that depend on one of them set it themselves.
 */
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/process/process_helper.h"
#include "core/widgets/app_snack_bar.h"
#include "features/home/presentation/list/batch_operations_bar.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "features/home/presentation/right_panel/tiktok_post_detail_view.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/scripted_download_queue.h"
#include "support/shown_english_words.h"
#include "support/temp_environment.h"
#include "support/test_paths.h"

#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include "core/theme/app_theme.h"
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// A queue that records what the list asked of it and accepts what the test says.
struct RecordingQueue {
    // One entry per bulk call, in call order: the ids asked for and whether their files should go
    // too.
    QList<QPair<QList<qint64>, bool>> deletes;
    // Filled by plain retries and by redownloads of missing files alike, so it shows which ids
    // were asked for but not by which route.
    QList<qint64> retried;
    // Ids whose retry is answered with false. They are still added to the retried list, because
    // the request did arrive.
    QSet<qint64> refuseRetry;
    QList<QString> revalidated;

    // Shared rather than owned outright, since each queue handed out points at this same object.
    // Handlers changed here therefore reach the queues that were handed out earlier.
    std::shared_ptr<ScriptedDownloadQueue> parts = std::make_shared<ScriptedDownloadQueue>();

    // Installs the recording handlers and returns a queue whose bulk, retries and files parts are
    // all the one scripted object. The handlers capture this, so the recorder must stay in place
    // and outlive the queues it hands out. Calling it again only reinstalls equal handlers and
    // keeps what was recorded, which is why tests can ask for a second queue.
    DownloadListQueue queue()
    {
        ScriptedDownloadQueue::Script& on = parts->on;
        // Accepts every id it is given and touches no file on disk. A deletion with the files flag
        // set therefore leaves the test's files where they were.
        on.bulkDeleteAcceptedIds = [this](QList<qint64> ids, bool files) -> QCoro::Task<QSet<qint64>> {
            deletes.append({ids, files});
            co_return QSet<qint64>(ids.begin(), ids.end());
        };
        const auto retry = [this](qint64 id) -> QCoro::Task<bool> {
            retried.append(id);
            co_return !refuseRetry.contains(id);
        };
        on.retryDownloadAccepted = retry;
        on.redownloadMissingFileAccepted = retry;
        // Keeps only the joined path and drops the id, so a test compares the full location that
        // was reported missing.
        on.revalidateFile = [this](qint64, QString path, QString name) { revalidated.append(QDir(path).filePath(name)); };
        DownloadListQueue q;
        q.bulk = parts;
        q.retries = parts;
        q.files = parts;
        return q;
    }
};

// Fixture for the tests below. Its lambdas capture this and write into the opened, revealed and
// asked lists, so a test reads those lists after awaiting an action.
class DownloadListActionsTest : public TempEnvTest {
protected:
    DownloadListActionsTest() : actions(recorder.queue(), &host)
    {
        // The folder has to exist before a test asks for a download with a file, because QFile
        // creates the file but not its parent folder.
        QDir().mkpath(env.path("save"));
        // The opener is static state that holds lambdas capturing this fixture. The destructor
        // resets it so that no later test calls into a destroyed object.
        ProcessHelper::setDesktopOpener(DesktopOpener{
            [this](const QString& path) {
                opened.append(path);
                return true;
            },
            [this](QString path, std::chrono::milliseconds) -> QCoro::Task<std::optional<QString>> {
                revealed.append(path);
                co_return std::nullopt;
            }});
        // Finished media opens in the player's screens.
        DownloadItemMenuServices menu;
        // Writes to the same list as the desktop opener, so the tests see that a download was
        // opened whichever of the two routes was taken.
        menu.openPlayer = [this](DownloadEntity download, QList<DownloadEntity>) -> QCoro::Task<> {
            opened.append(QDir(download.savePath).filePath(download.filename));
            co_return;
        };
        actions.setMenuServices(menu);
        // Short enough for tests to let it run out in real time. The test of the real window puts
        // the full length back together with a fake clock.
        actions.setUndoWindow(std::chrono::milliseconds(100));
        // Stands in for the deletion dialog: it records the title and answers at once with the
        // answer field. Without this replacement, awaiting a deletion would wait for a click on a
        // real dialog.
        actions.askDeleteFiles = [this](QString title, QString) -> QCoro::Task<std::optional<bool>> {
            asked.append(title);
            co_return answer;
        };
    }
    ~DownloadListActionsTest() override { ProcessHelper::setDesktopOpener(std::nullopt); }

    // Builds a finished download in the save folder. With withFile a one-byte file is written,
    // closed when the QFile leaves scope; without it the record points at a file that is not
    // there. EXPECT is used because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one.
    DownloadEntity completed(qint64 id, const QString& filename, bool withFile)
    {
        DownloadEntity d;
        d.id = id;
        d.filename = filename;
        d.savePath = env.path("save");
        d.status = DownloadStatus::completed;
        if (withFile) {
            QFile file(QDir(d.savePath).filePath(filename));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        return d;
    }

    // The order of these members matters: actions is constructed from recorder.queue() and the
    // address of host, so both must be declared before it. Destruction runs in reverse, so they
    // also outlive it.
    QWidget host;
    RecordingQueue recorder;
    DownloadListActions actions;
    QStringList opened, revealed, asked;
    // Three answers are possible: false keeps the files, true deletes them too, and an empty
    // optional means the question was cancelled.
    std::optional<bool> answer = false;
};

TEST_F(DownloadListActionsTest, FilesOpenAndRevealOnlyInsideTheirSaveFolder)
{
    // A real file outside the save folder, so that a refusal below cannot be explained by the file
    // merely being absent.
    QFile outside(env.path("x.mp4"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    // Two ways out of the folder: a relative name that climbs up, and an absolute one.
    // QDir::filePath returns an absolute name unchanged, so joining it to the save folder does not
    // by itself keep it inside.
    for (const QString& name : {QStringLiteral("../x.mp4"), env.path("x.mp4")}) {
        const DownloadEntity escaping = completed(1, name, false);
        awaitTask(actions.openDownload(escaping));
        awaitTask(actions.openFileLocation(escaping));
    }
    EXPECT_TRUE(opened.isEmpty()) << opened.join(' ').toStdString();
    EXPECT_TRUE(revealed.isEmpty()) << revealed.join(' ').toStdString();

    // The same two calls with a name that stays inside must succeed, which shows that the empty
    // lists above come from the name and not from an opener that never fires.
    const DownloadEntity inside = completed(2, "clip.mp4", true);
    awaitTask(actions.openDownload(inside));
    awaitTask(actions.openFileLocation(inside));
    EXPECT_EQ(opened, QStringList{QDir(env.path("save")).filePath("clip.mp4")});
    EXPECT_EQ(revealed, QStringList{QDir(env.path("save")).filePath("clip.mp4")});

    // A file that is gone is marked missing instead of opened.
    awaitTask(actions.openDownload(completed(3, "gone.mp4", false)));
    EXPECT_EQ(recorder.revalidated, QStringList{QDir(env.path("save")).filePath("gone.mp4")});
    // Still the one entry from clip.mp4: the missing file was reported to the queue and nothing
    // was opened.
    EXPECT_EQ(opened.size(), 1);

    // A copy of the download that opened a moment ago, with its file still on disk, so the status
    // is the only difference.
    DownloadEntity paused = inside;
    paused.status = DownloadStatus::paused;
    awaitTask(actions.openDownload(paused));
    EXPECT_EQ(opened.size(), 1) << "only finished downloads open";
}

TEST_F(DownloadListActionsTest, ADeletionAsksWhenTheFileIsThereElseStagesWithUndo)
{
    // The fixture's default answer is false, so the question is asked once and the record is
    // deleted with the files flag off.
    awaitTask(actions.deleteDownload(completed(1, "kept.mp4", true)));
    ASSERT_EQ(asked.size(), 1);
    ASSERT_EQ(recorder.deletes.size(), 1);
    EXPECT_EQ(recorder.deletes[0].first, QList<qint64>{1});
    EXPECT_FALSE(recorder.deletes[0].second) << "keep the files";

    answer.reset(); // cancelled
    awaitTask(actions.deleteDownload(completed(2, "kept2.mp4", true)));
    EXPECT_EQ(recorder.deletes.size(), 1);

    // No file: no question, the row hides at once and the record goes after the undo window.
    awaitTask(actions.deleteDownload(completed(3, "gone.mp4", false)));
    // Two questions came from the first two downloads, and the third added none because its file
    // is absent.
    EXPECT_EQ(asked.size(), 2);
    // Checked straight after the await, while the 100 ms window is still open: the id is already
    // pending although the queue has not been asked to delete it.
    EXPECT_EQ(actions.pendingDeletionIds(), QSet<qint64>{3});
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.deletes.size() == 2; }, 3000));
    EXPECT_EQ(recorder.deletes[1], (QPair<QList<qint64>, bool>{{3}, false}));
    // Waited for separately, because the queue records the request when it is called and the
    // pending set need not be emptied at that same moment.
    EXPECT_TRUE(QTest::qWaitFor([&] { return actions.pendingDeletionIds().isEmpty(); }, 3000));

    // Undone within the window: the row returns and nothing is deleted.
    bool undone = false;
    actions.stageHistoryDeletion({completed(4, "gone4.mp4", false)}, [&] { undone = true; });
    EXPECT_EQ(actions.pendingDeletionIds(), QSet<qint64>{4});
    QWidget* card = AppSnackBar::currentCard(&host);
    ASSERT_NE(card, nullptr);
    QPushButton* undo = nullptr;
    // The button is found by its translated text, looked up the same way the test would read it,
    // so the search does not depend on which language is loaded.
    for (QPushButton* b : card->findChildren<QPushButton*>())
        if (b->text() == Localization::instance().tr(QStringLiteral("common.undo")))
            undo = b;
    ASSERT_NE(undo, nullptr);
    undo->click();
    EXPECT_TRUE(undone);
    EXPECT_TRUE(actions.pendingDeletionIds().isEmpty());
    // Three times the 100 ms window, so a deletion still scheduled after the undo would have
    // reached the queue by now and made the count 3.
    QTest::qWait(300);
    EXPECT_EQ(recorder.deletes.size(), 2);
}

// The undo window is six seconds of the clock: at 5,999 ms the record is still there, at 6,000 ms
// it is deleted; an undo inside the window keeps it for good.
TEST_F(DownloadListActionsTest, TheUndoWindowIsSixSecondsOfTheClock)
{
    auto clock = std::make_shared<FakeClock>();
    actions.setClock(clock);
    // Replaces the fixture's 100 ms with the real length. From here the deadline follows the fake
    // clock, and only advance moves it.
    actions.setUndoWindow(DownloadListActions::kUndoWindow);
    actions.stageHistoryDeletion({completed(5, "gone5.mp4", false)});
    clock->advance(std::chrono::milliseconds(5999));
    // Gives work that is already due a chance to run; without it, a deletion coming too early
    // could go unnoticed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.deletes.isEmpty());
    EXPECT_EQ(actions.pendingDeletionIds(), QSet<qint64>{5});
    clock->advance(std::chrono::milliseconds(1));
    // The deadline has been reached, but the deletion still needs the event loop to carry it to
    // the queue. The loop allows up to 50 turns of 5 ms of real time and stops at the first
    // recorded deletion.
    for (int i = 0; i < 50 && recorder.deletes.isEmpty(); ++i)
        QTest::qWait(5);
    ASSERT_EQ(recorder.deletes.size(), 1);
    EXPECT_EQ(recorder.deletes[0], (QPair<QList<qint64>, bool>{{5}, false}));

    bool undone = false;
    // This window opens at 6,000 ms on the fake clock and would close at 12,000. The undo comes at
    // 9,000, and the later jump to 19,000 lies well past the end.
    actions.stageHistoryDeletion({completed(6, "gone6.mp4", false)}, [&] { undone = true; });
    clock->advance(std::chrono::milliseconds(3000));
    QWidget* card = AppSnackBar::currentCard(&host);
    ASSERT_NE(card, nullptr);
    for (QPushButton* b : card->findChildren<QPushButton*>())
        if (b->text() == Localization::instance().tr(QStringLiteral("common.undo")))
            b->click();
    EXPECT_TRUE(undone);
    clock->advance(std::chrono::milliseconds(10000));
    // About 50 ms of real event loop, so that a deletion wrongly left alive would have time to
    // show up before the count is checked.
    for (int i = 0; i < 10; ++i)
        QTest::qWait(5);
    EXPECT_EQ(recorder.deletes.size(), 1) << "undone: nothing more is deleted";
    EXPECT_TRUE(actions.pendingDeletionIds().isEmpty());
}

TEST_F(DownloadListActionsTest, SeveralDownloadsAreAskedAboutOnceWhenAnyFileIsThere)
{
    // Only the second download has its file, which is enough for the whole group to be asked
    // about.
    const QList<DownloadEntity> three{completed(1, "a.mp4", false), completed(2, "b.mp4", true), completed(3, "c.mp4", false)};
    EXPECT_TRUE(awaitTask(actions.deleteDownloadsWithFileAwareness(three)));
    // One question for the group, and its count is 3: it covers every download in the list, not
    // just the one whose file exists.
    EXPECT_EQ(asked, QStringList{Localization::instance().tr(QStringLiteral("batchOps.deleteConfirmTitle"), {},
                                                              {{QStringLiteral("count"), QStringLiteral("3")}})});
    ASSERT_EQ(recorder.deletes.size(), 1);
    // All three ids go in a single bulk call, in the order of the list, including those without a
    // file.
    EXPECT_EQ(recorder.deletes[0].first, (QList<qint64>{1, 2, 3}));
    EXPECT_FALSE(recorder.deletes[0].second);
    EXPECT_TRUE(QFile::exists(QDir(env.path("save")).filePath("b.mp4"))) << "files are the queue's to delete";
    // An empty list gives false, as there is nothing to delete.
    EXPECT_FALSE(awaitTask(actions.deleteDownloadsWithFileAwareness({})));
}

// Walks one bar through several selections. Each setState call passes the list, the selected ids
// and the ids whose files are missing, and the buttons are read after it.
TEST_F(DownloadListActionsTest, TheBatchBarOffersWhatTheSelectionAllowsAndKeepsFailuresSelected)
{
    // English is needed because the last check compares the notice with literal English text.
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    // Runs on every way out of the test, including the early return of a failed ASSERT, so the
    // language does not leak into later tests.
    const auto unloaded = qScopeGuard([] { Localization::instance().unload(); });
    auto make = [](qint64 id, DownloadStatus status) {
        DownloadEntity d;
        d.id = id;
        d.status = status;
        d.filename = "f.mp4";
        return d;
    };
    // The bar receives the address of this queue, so it is declared first and destroyed after the
    // bar.
    const DownloadListQueue queue = recorder.queue();
    BatchOperationsBar bar(&actions, &queue, &host);
    bar.resize(1200, 44);
    QList<DownloadEntity> downloads{make(1, DownloadStatus::downloading), make(2, DownloadStatus::paused),
                                    make(3, DownloadStatus::failed), make(4, DownloadStatus::failed),
                                    make(5, DownloadStatus::failed)};
    bar.setState(downloads, {99}, {});
    // The host is never shown, so isVisible would be false in any case. isVisibleTo asks whether
    // the bar would appear if its host did, and isHidden below likewise reads the widget's own
    // state.
    EXPECT_FALSE(bar.isVisibleTo(&host)) << "selected ids of another host's list take no space";

    bar.setState(downloads, {1, 2}, {});
    EXPECT_FALSE(bar.isHidden());
    // Download 1 is running and 2 is paused, so the mixed selection offers both pause and resume.
    // Neither has failed, hence no retry.
    EXPECT_FALSE(bar.button("pause")->isHidden());
    EXPECT_FALSE(bar.button("resume")->isHidden());
    EXPECT_TRUE(bar.button("retry")->isHidden());
    EXPECT_TRUE(bar.button("delete")->isHidden()) << "running and paused downloads cannot be deleted";

    QSet<qint64> left;
    QObject::connect(&bar, &BatchOperationsBar::selectionChanged, [&](const QSet<qint64>& s) { left = s; });
    // All three are sent to the queue, and only the refused one stays selected: {3, 4, 5} with 4
    // refused leaves {4}.
    recorder.refuseRetry = {4};
    bar.setState(downloads, {3, 4, 5}, {});
    awaitTask(bar.retrySelected());
    EXPECT_EQ(recorder.retried, (QList<qint64>{3, 4, 5}));
    EXPECT_EQ(left, QSet<qint64>{4});

    // Adding to a playlist is offered for any selection; every selected download goes, in the
    // queue's order, and leaves the selection once added. A cancelled dialog keeps it.
    EXPECT_TRUE(bar.button("addToPlaylist")->isHidden()) << "no playlists to add to";
    QList<QList<qint64>> offered;
    // Hides the fixture's answer inside this test. It starts empty, which is what a cancelled
    // playlist dialog returns.
    std::optional<std::pair<qint64, QString>> answer;
    // Starts from the services already set, so adding one handler does not drop the player handler
    // installed by the fixture.
    DownloadItemMenuServices menu = actions.menuServices();
    menu.addToPlaylist = [&](QWidget*, QList<qint64> ids) -> QCoro::Task<std::optional<std::pair<qint64, QString>>> {
        offered << ids;
        co_return answer;
    };
    actions.setMenuServices(menu);
    // The state is set again after the services changed, and the button is read only then. The ids
    // are given out of order on purpose: the dialog must receive 1, 2, 5, the order of the
    // downloads list.
    bar.setState(downloads, {5, 1, 2}, {});
    EXPECT_FALSE(bar.button("addToPlaylist")->isHidden());
    EXPECT_EQ(bar.button("addToPlaylist")->text(), Localization::instance().tr(QStringLiteral("playlist.rowMenu.addTo")));
    // Filled in by hand to match the selection, so that a selectionChanged signal after the
    // cancelled dialog would show up as a difference.
    left = {5, 1, 2};
    bar.button("addToPlaylist")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return offered.size() == 1; }));
    // The handler has recorded the ids, but the code that awaits its answer may still have to run;
    // this lets it finish before the selection is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(offered[0], (QList<qint64>{1, 2, 5}));
    EXPECT_EQ(left, (QSet<qint64>{5, 1, 2})) << "cancelled";
    // The pair's number is the count shown in the notice, not an id: three downloads are selected,
    // yet the text reads "Added 2 items to Trips".
    answer = std::make_pair(qint64(2), QStringLiteral("Trips"));
    awaitTask(bar.addSelectedToPlaylist());
    EXPECT_TRUE(left.isEmpty());
    QWidget* card = AppSnackBar::currentCard(&host);
    ASSERT_NE(card, nullptr);
    QString shown;
    for (QLabel* label : card->findChildren<QLabel*>())
        shown += label->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Added 2 items to Trips"))) << shown.toStdString();
}

// Sending is offered for a selection only when every selected download is finished with its file
// there and a transfer service exists; the selection stays after sending.
TEST_F(DownloadListActionsTest, TheBatchBarSendsOnlyAWhollyFinishedSelectionAndKeepsIt)
{
    // These downloads have no save folder and no file on disk. Whether a file counts as gone is
    // decided by the third argument of setState, which is why the finished ones can be sent.
    auto make = [](qint64 id, DownloadStatus status) {
        DownloadEntity d;
        d.id = id;
        d.status = status;
        d.filename = "f.mp4";
        return d;
    };
    const DownloadListQueue queue = recorder.queue();
    BatchOperationsBar bar(&actions, &queue, &host);
    bar.resize(1200, 44);
    const QList<DownloadEntity> downloads{make(1, DownloadStatus::completed), make(2, DownloadStatus::completed),
                                          make(3, DownloadStatus::failed)};
    QList<QList<qint64>> sent;
    DownloadItemMenuServices withService = actions.menuServices();
    withService.sendToDevice = [&](QWidget*, QList<qint64> ids) -> QCoro::Task<> {
        sent << ids;
        co_return;
    };
    struct Case {
        const char* name;
        bool service;
        QSet<qint64> selection;
        QSet<qint64> missing;
        QList<qint64> sendable;
    };
    // The sendable list follows the downloads' order, so selecting {2, 1} gives 1, 2. One failed
    // or missing member empties the whole list, while an id that is not in the downloads, such as
    // 77, is ignored and 1 alone remains.
    const Case cases[] = {
        {"no service", false, {1, 2}, {}, {}},
        {"all finished", true, {2, 1}, {}, {1, 2}},
        {"one failed among them", true, {1, 3}, {}, {}},
        {"one file gone", true, {1, 2}, {2}, {}},
        {"ids of another list only count for nothing", true, {1, 77}, {}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Services are set before the state in each round; an empty set of services stands for
        // having nothing to send with.
        actions.setMenuServices(c.service ? withService : DownloadItemMenuServices{});
        bar.setState(downloads, c.selection, c.missing);
        EXPECT_EQ(bar.sendableIds(), c.sendable);
        EXPECT_EQ(bar.button("sendToDevice")->isHidden(), c.sendable.isEmpty());
        // Called directly even when the button is hidden, so the method itself must decline to
        // send when nothing is sendable.
        awaitTask(bar.sendSelectedToDevice());
        EXPECT_EQ(sent, c.sendable.isEmpty() ? QList<QList<qint64>>{} : QList<QList<qint64>>{c.sendable});
        sent.clear();
    }
    // Holds the expected selection from the start; a signal that cleared or shrank it after
    // sending would overwrite this value and fail the check.
    QSet<qint64> left = {1, 2};
    QObject::connect(&bar, &BatchOperationsBar::selectionChanged, [&](const QSet<qint64>& s) { left = s; });
    actions.setMenuServices(withService);
    bar.setState(downloads, {1, 2}, {});
    bar.button("sendToDevice")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.size() == 1; }));
    EXPECT_EQ(left, (QSet<qint64>{1, 2}));
    EXPECT_FALSE(bar.isHidden());
}

// The queue may turn a retry, a resume or a stop-and-save down (a Wi-Fi-only gate, a vanished
// record). The notice that says so replaces the one shown and is a plain one, gone after the usual
// reading time: it is the queue's answer, not an error of the list.
TEST_F(DownloadListActionsTest, ARefusedRetryResumeOrStopReplacesTheNoticeWithAPlainOne)
{
    // A separate scripted queue, because this test also needs the control and snapshot parts and
    // has to tell a retry from a redownload, which the recorder does not.
    auto parts = std::make_shared<ScriptedDownloadQueue>();
    QString queueError;
    QStringList asked;
    // Makes a handler that writes down its own name with the id, such as "retry 4", and then turns
    // the request down. The name is captured by value, so each handler keeps its own.
    const auto refuse = [&asked](const char* what) {
        return [&asked, what](qint64 id) -> QCoro::Task<bool> {
            asked << QStringLiteral("%1 %2").arg(QString::fromLatin1(what)).arg(id);
            co_return false;
        };
    };
    parts->on.retryDownloadAccepted = refuse("retry");
    parts->on.redownloadMissingFileAccepted = refuse("redownload");
    parts->on.resumeDownload = refuse("resume");
    parts->on.stopAndSaveDownload = refuse("stop");
    // Reads queueError by reference when it is called, so each round of the loop can change the
    // queue's words without installing the handler again.
    parts->on.lastError = [&queueError] { return queueError; };
    DownloadListQueue queue;
    queue.retries = parts;
    queue.control = parts;
    queue.snapshot = parts;
    DownloadListActions own(queue, &host);
    struct Case {
        const char* name;
        std::function<QCoro::Task<>()> run;
        const char* asked;
        QString queueError;
    };
    // Each action runs from a lambda, so its task starts inside the loop, after the earlier notice
    // has been put up and the queue's words have been set.
    const Case cases[] = {
        {"retry, in the queue's words", [&] { return own.retryWithFeedback(4); }, "retry 4", QStringLiteral("Waiting for Wi-Fi")},
        {"retry of a missing file", [&] { return own.retryWithFeedback(5, true); }, "redownload 5", QString()},
        {"resume", [&] { return own.resumeWithFeedback(6); }, "resume 6", QStringLiteral("The record is gone")},
        {"resume without words", [&] { return own.resumeWithFeedback(7); }, "resume 7", QString()},
        {"stop and save", [&] { return own.stopAndSaveWithFeedback(8); }, "stop 8", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        queueError = c.queueError;
        // An error card is put up first. If the refusal did not replace it, the current card would
        // still carry this text and not be plain.
        AppSnackBar::error(&host, QStringLiteral("an earlier notice"));
        awaitTask(c.run());
        EXPECT_EQ(asked, QStringList{QString::fromLatin1(c.asked)});
        const auto* card = qobject_cast<SnackCard*>(AppSnackBar::currentCard(&host));
        ASSERT_NE(card, nullptr);
        // The queue's own words win when it has any: "Waiting for Wi-Fi" is shown as it stands,
        // while resume 7 and stop 8, with empty words, fall back to the generic text.
        const QString message = c.queueError.isEmpty() ? l10n(QStringLiteral("downloads.startFailedGeneric")) : c.queueError;
        EXPECT_EQ(card->look().message, message);
        EXPECT_TRUE(card->look().plain) << "the message alone, neither an error nor a tone of its own";
        EXPECT_EQ(card->look().durationMs, AppSnackBar::readingTimeMs(message, false));
        // Clears the card so that the next round cannot pass on this round's notice.
        AppSnackBar::dismiss(&host);
    }
}

// Records deleted stay deleted when the history fails to reload after them: the reload's failure
// is said, and the deletion reports once, with what it removed.
TEST_F(DownloadListActionsTest, AFailingHistoryReloadDoesNotUndoTheDeletionsReport)
{
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // exception is therefore kept in the task and comes out when the task is awaited, as a failed
    // reload would, rather than at the call.
    actions.setHistoryRefresh([]() -> QCoro::Task<> {
        throw std::runtime_error("the history is locked");
        co_return;
    });
    QList<QSet<qint64>> reports;
    QObject::connect(&actions, &DownloadListActions::deletionFinished,
                     [&reports](const QList<qint64>&, const QSet<qint64>& removed) { reports << removed; });
    answer = false;
    EXPECT_TRUE(awaitTask(actions.deleteDownloadsWithFileAwareness({completed(21, "a21.mp4", true), completed(22, "a22.mp4", true)})));
    // Exactly one report naming both ids, although the reload that follows the deletion threw.
    EXPECT_EQ(reports, (QList<QSet<qint64>>{{21, 22}}));
    const auto* card = qobject_cast<SnackCard*>(AppSnackBar::currentCard(&host));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->look().message, QStringLiteral("the history is locked"));
}

// Copying a page address previews it on home when it is a downloadable link and says so; a copy
// that fails on the way is logged and shown with what went wrong.
TEST_F(DownloadListActionsTest, ACopiedPageAddressIsPreviewedOnHomeOrItsFailureShown)
{
    QStringList previewed;
    bool previewFails = false;
    // Throws before adding to the list, so the failing case expects no previewed address as well
    // as the error notice.
    actions.setHomePreview([&](const QString& url) {
        if (previewFails)
            throw std::runtime_error("home is gone");
        previewed << url;
    });
    DownloadEntity d = completed(12, "twelve.mp4", false);
    struct Case {
        const char* name;
        QString url;
        bool fails;
        QStringList previewed;
        QString message;
    };
    // An address that is no downloadable link still counts as copied and gets the same notice as
    // the first case, only without a preview. In the failing case the exception's text ends up
    // inside the translated message.
    const Case cases[] = {
        {"a downloadable link", QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"), false,
         {QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ")}, l10n(QStringLiteral("downloads.urlCopied"))},
        {"no downloadable link", QStringLiteral("not a link"), false, {}, l10n(QStringLiteral("downloads.urlCopied"))},
        {"a preview that fails", QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"), true, {},
         l10n(QStringLiteral("downloads.failedToCopyUrl"), {{QStringLiteral("error"), QStringLiteral("home is gone")}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        previewed.clear();
        previewFails = c.fails;
        // Only the address changes between rounds; the list and the failure switch are reset above
        // it, so the rounds do not affect each other.
        d.url = c.url;
        awaitTask(actions.copyDownloadUrl(d));
        EXPECT_EQ(previewed, c.previewed);
        const auto* card = qobject_cast<SnackCard*>(AppSnackBar::currentCard(&host));
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->look().message, c.message);
        AppSnackBar::dismiss(&host);
    }
    EXPECT_TRUE(appLogger().getRecentLogs(400).contains(QStringLiteral("Failed to copy URL")));
}

// A TikTok post's Copy URL is the list's copy: the link goes on the clipboard, previews in the home
// header and the post says so; once the list's actions are gone it is still copied.
TEST_F(DownloadListActionsTest, APostsCopiedLinkPreviewsOnHome)
{
    QStringList previewed;
    actions.setHomePreview([&](const QString& url) { previewed << url; });
    DownloadEntity d = completed(31, "post.mp4", false);
    d.url = QStringLiteral("https://www.tiktok.com/@someone/video/7345");
    TikTokPostDetailView::Callbacks callbacks;
    // Hands the post view a copy function bound to the list's actions, so the view gets the home
    // preview without knowing about the list.
    callbacks.copyUrl = DownloadListActions::homePreviewCopy(&actions);
    TikTokPostDetailView view(QStringLiteral("post31"), QStringLiteral("Walk"), {d}, callbacks);
    view.resize(600, 400);
    view.show();
    // Emptied first, so the text read afterwards can only have come from this copy.
    QGuiApplication::clipboard()->clear();
    view.runMenuAction(QStringLiteral("copyUrl"));
    // The menu action finishes on the event loop, so the card is polled for. It belongs to the
    // post's view, not to the list's host.
    QTRY_VERIFY(AppSnackBar::currentCard(&view) != nullptr);
    EXPECT_EQ(previewed, QStringList{d.url});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), d.url);
    const auto* card = qobject_cast<SnackCard*>(AppSnackBar::currentCard(&view));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->look().message, l10n(QStringLiteral("downloads.urlCopied")));

    QGuiApplication::clipboard()->clear();
    // With no actions to preview through, the function still copies and reports true. The preview
    // count stays at the 1 from the first copy.
    const auto orphaned = DownloadListActions::homePreviewCopy(nullptr);
    EXPECT_TRUE(awaitTask(orphaned(d.url)));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), d.url);
    EXPECT_EQ(previewed.size(), 1);
}

// A browser post whose file is gone opens its page so that it can be captured again; a page that
// will not open is logged and said, and one that opens says nothing.
TEST_F(DownloadListActionsTest, AMissingPostWhosePageWillNotOpenIsLoggedAndShown)
{
    QStringList pages;
    // Switches the page opener's behaviour: empty means the page opens, and any other text is
    // thrown as the reason it did not.
    QString refusal;
    DownloadItemMenuServices menu;
    menu.openSourcePage = [&pages, &refusal](QString url) -> QCoro::Task<> {
        pages << url;
        if (!refusal.isEmpty())
            throw std::runtime_error(refusal.toStdString());
        co_return;
    };
    actions.setMenuServices(menu);
    DownloadEntity post = completed(11, "post11.jpg", false);
    // Marks the download as a browser post, which sends its recovery to the source page.
    post.downloadMethod = download_method::nativePostOnce;
    post.url = QStringLiteral("https://example.test/p/11");

    awaitTask(actions.recoverMissingFile(post));
    EXPECT_EQ(pages, QStringList{post.url});
    EXPECT_EQ(AppSnackBar::currentCard(&host), nullptr) << "an opened page needs no notice";

    refusal = QStringLiteral("the browser window is gone");
    awaitTask(actions.recoverMissingFile(post));
    // The page was tried a second time before the failure was reported, so the notice stems from
    // the attempt itself.
    EXPECT_EQ(pages.size(), 2);
    const auto* card = qobject_cast<SnackCard*>(AppSnackBar::currentCard(&host));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->look().message, l10n(QStringLiteral("downloads.failedToOpenLocation"), {{QStringLiteral("error"), refusal}}));
    EXPECT_EQ(card->look().accent, AppSnackBar::errorAccent);
    // The log must hold both the fixed heading and the reason that was thrown, so a reader of the
    // log learns which step failed and why.
    const QString logs = appLogger().getRecentLogs(400);
    EXPECT_TRUE(logs.contains(QStringLiteral("Failed to open missing-file source"))) << logs.toStdString();
    EXPECT_TRUE(logs.contains(refusal)) << logs.toStdString();
}

// A browser post whose file is gone and whose page address is no web page cannot be recaptured;
// the notice says so in the reader's language, with no English left in it.
TEST_F(DownloadListActionsTest, APostWithoutItsPageSaysSoInTheReadersLanguage)
{
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("ar")));
    const auto unloaded = qScopeGuard([] { Localization::instance().unload(); });
    DownloadEntity post = completed(9, "post9.jpg", false);
    post.downloadMethod = download_method::nativePostOnce;
    // An empty address, one with a scheme that is not a web scheme, and a web scheme with no host:
    // each must end in the same notice.
    for (const QString& page : {QString(), QStringLiteral("file:///tmp/post9"), QStringLiteral("https://")}) {
        SCOPED_TRACE(page.toStdString());
        post.url = page;
        awaitTask(actions.recoverMissingFile(post));
        QWidget* card = AppSnackBar::currentCard(&host);
        ASSERT_NE(card, nullptr);
        QString shown;
        for (QLabel* label : card->findChildren<QLabel*>())
            shown += label->text();
        // A repeat of the same notice carries its count ("×2") beside the message.
        const QString expected = l10n(QStringLiteral("downloads.failedToOpenLocation"),
                                      {{QStringLiteral("error"), l10n(QStringLiteral("downloads.sourceUrlUnavailable"))}});
        EXPECT_TRUE(shown.startsWith(expected)) << shown.toStdString();
        // Checks everything the card shows, the inserted reason included, so an untranslated
        // reason inside a translated sentence would be caught.
        EXPECT_EQ(englishWordsIn(shown), QStringList());
    }
}

} // namespace

// The question reads cancel, keep the files, delete them too, with every label whole: light, dark
// and in Arabic (right to left, the Arabic texts); PNGs under screenshots/download_list.
TEST_F(DownloadListActionsTest, TheDeletionQuestionNamesItsChoicesForOneDownloadOrSeveral)
{
    // A second set of actions on which askDeleteFiles is not replaced, so the real dialog opens.
    // It still uses the recorder, so the deletions can be read as in the other tests.
    DownloadListActions own(recorder.queue(), &host);
    const auto tr = [](const char* key) { return Localization::instance().tr(QString::fromLatin1(key)); };
    struct Case {
        const char* name;
        QList<DownloadEntity> downloads;
        const char* keep;
        const char* remove;
    };
    // Every download here has its file, since without one no question would be asked. The
    // recording queue deletes nothing from disk, so the same files serve all three looks.
    const Case cases[] = {
        {"one download", {completed(1, "one.mp4", true)}, "downloads.deleteRecordOnly", "downloads.deleteFileAndRecord"},
        {"several", {completed(2, "two.mp4", true), completed(3, "three.mp4", true)}, "batchOps.deleteConfirmKeepFiles",
         "batchOps.deleteConfirmDeleteFiles"},
    };
    const struct {
        const char* name;
        bool dark;
        const char* language;
    } looks[] = {{"light", false, "en"}, {"dark", true, "en"}, {"arabic", false, "ar"}};
    QDir().mkpath(buildDir() + QStringLiteral("/screenshots/download_list"));
    for (const auto& look : looks) {
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(look.language)));
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        const bool rtl = Localization::layoutDirection(QString::fromLatin1(look.language)) == Qt::RightToLeft;
        // Set for the whole application before the dialog is created, so the dialog is laid out in
        // the direction of its language.
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(look.name) + " " + c.name);
            // One recorder serves all six rounds, three looks by two cases, so each round starts
            // from an empty list and expects exactly one deletion.
            recorder.deletes.clear();
            bool done = false;
            // The two calls return different task types, so the one for several is wrapped in a
            // coroutine that drops its bool. The wrapper takes parameters instead of captures:
            // parameters live in the coroutine's own frame, while captures would die with the
            // temporary lambda as soon as the task was returned.
            QCoro::Task<> asking = c.downloads.size() == 1 ? own.deleteDownload(c.downloads[0])
                                                           : [](DownloadListActions& a, QList<DownloadEntity> d) -> QCoro::Task<> {
                                                                 QCoro::Task<bool> several = a.deleteDownloadsWithFileAwareness(std::move(d));
                                                                 co_await several;
                                                             }(own, c.downloads);
            // Started without blocking, because the task cannot finish until a button of its
            // dialog is clicked further down.
            QCoro::connect(std::move(asking), &host, [&done] { done = true; });
            QDialog* dialog = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                dialog = host.findChild<QDialog*>(QStringLiteral("download-delete-dialog"));
                return dialog && dialog->isVisible();
            }, 5000));
            auto* keep = dialog->findChild<QPushButton*>(QStringLiteral("download-delete-keep-files"));
            auto* remove = dialog->findChild<QPushButton*>(QStringLiteral("download-delete-files"));
            ASSERT_TRUE(keep && remove);
            EXPECT_EQ(keep->text(), tr(c.keep));
            EXPECT_EQ(remove->text(), tr(c.remove));
            EXPECT_EQ(remove->icon().isNull(), c.downloads.size() == 1) << "several downloads' delete carries its icon";
            QList<QPushButton*> answers = dialog->findChildren<QPushButton*>();
            // Puts the buttons in reading order: by rising x from left to right, by falling x from
            // right to left. Cancel is therefore expected first in Arabic too, where it is the
            // rightmost button.
            std::sort(answers.begin(), answers.end(), [rtl](QPushButton* x, QPushButton* y) { return (x->x() < y->x()) != rtl; });
            ASSERT_EQ(answers.size(), 3);
            EXPECT_EQ(answers[0]->text(), tr("common.cancel"));
            EXPECT_EQ(answers[1], keep);
            EXPECT_EQ(answers[2], remove);
            for (QPushButton* answer : answers) {
                // A button narrower than its size hint would cut its label, and one reaching
                // beyond the dialog's rectangle would be clipped at the edge.
                EXPECT_GE(answer->width(), answer->sizeHint().width()) << answer->text().toStdString();
                EXPECT_TRUE(dialog->rect().contains(answer->geometry())) << answer->text().toStdString();
            }
            // The name joins the look and the number of downloads, for example
            // delete-question-arabic-2.png, so no round overwrites another's picture.
            EXPECT_TRUE(dialog->grab().save(buildDir() + QStringLiteral("/screenshots/download_list/delete-question-%1-%2.png")
                                                            .arg(QString::fromLatin1(look.name))
                                                            .arg(c.downloads.size())));
            remove->click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
            ASSERT_EQ(recorder.deletes.size(), 1);
            // The wait after this check lets the closed dialog leave the host. The next round
            // looks a dialog up by the same object name and could otherwise find the old one.
            EXPECT_TRUE(recorder.deletes[0].second) << "the files go too";
            (void)QTest::qWaitFor([&] { return !host.findChild<QDialog*>(QStringLiteral("download-delete-dialog")); }, 5000);
        }
    }
    // Language, direction and theme outlive the test, so they are put back to English, left to
    // right and light for whatever runs next.
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::install(*qApp, AppTheme::lightTheme());
}
