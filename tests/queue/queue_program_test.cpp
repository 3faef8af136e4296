// The queue as the running program composes it: the root container's own providers over a real
// database file in a temporary home, Debian's yt-dlp fetching an ffmpeg-made MP4 trickled from
// 127.0.0.1, and DownloadQueueStartup, which creates the holder and its due-work scheduler.
#include "support/signed_out_sessions.h"
#include "bridge/bridge_test_support.h"
#include "queue/queue_program_fixture.h"
#include "core/binaries/binary_providers.h"
#include "core/database/app_database.h"
#include "core/services/due_work_wake.h"
#include "core/services/process_work_admission_gate.h"
#include "core/auth/data/cookie_snapshot_providers.h"
#include "core/utils/clock_provider.h"
#include "features/downloads/data/cookie_lease_providers.h"
#include "features/downloads/data/link_analysis_providers.h"
#include "features/downloads/domain/entities/recurrence_rule.h"
#include "features/downloads/domain/services/download_scheduler_service.h"
#include "features/downloads/domain/entities/download_slot_statuses.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/downloads/presentation/providers/download_start_providers.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/source_execution/data/source_execution_repository.h"
#include "features/source_execution/presentation/providers/source_execution_providers.h"
#include "core/database/sqlite_connection.h"
#include "startup/download_queue_startup.h"
#include "support/await.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

class QueueProgramTest : public ComposedQueueTest {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("yt-dlp")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            GTEST_SKIP() << "yt-dlp or ffmpeg is not installed";
        ensureNativeBridge();
        ASSERT_TRUE(server.start());
        save = env.path(QStringLiteral("save"));
        QDir().mkpath(save);
        // A clip that keeps yt-dlp busy for a moment, so that a second download has to wait.
        BytesRouteOptions slow;
        slow.trickleBytes = 32 * 1024;
        slow.trickleInterval = 30ms;
        server.routeFile(QStringLiteral("/media/clip.mp4"), TestMedia::mp4(6, QSize(480, 270)), "video/mp4", slow);
        SettingsNotifier& settings = container.read(settingsProvider);
        ASSERT_TRUE(QTest::qWaitFor([&] { return settings.isInitialized(); }, 10000));
    }

    StartDownloadRequest request(const QString& path)
    {
        const Result<VideoInfo> info = awaitFuture(container.read(extractVideoInfoUseCaseProvider).call(server.url(path).toString()));
        EXPECT_TRUE(info.isSuccess()) << info.toString().toStdString();
        StartDownloadRequest r;
        if (!info.isSuccess())
            return r;
        r.videoInfo = *info.dataOrNull();
        for (const Quality& q : r.videoInfo.availableQualities)
            if (q.encryptedUrl == QLatin1String("ytdlp:best:mp4"))
                r.quality = q;
        r.savePath = save;
        return r;
    }
    qint64 record(StartDownloadRequest r)
    {
        const Result<DownloadEntity> started = awaitTask(container.read(startDownloadUseCaseProvider).call(std::move(r)));
        EXPECT_TRUE(started.isSuccess()) << started.toString().toStdString();
        return started.isSuccess() ? started.dataOrNull()->id : -1;
    }
    DownloadEntity read(qint64 id)
    {
        const Result<DownloadEntity> r = awaitTask(container.read(downloadRepositoryProvider).getDownloadById(id));
        EXPECT_TRUE(r.isSuccess()) << r.toString().toStdString();
        return r.isSuccess() ? *r.dataOrNull() : DownloadEntity{};
    }
    static bool finished(const DownloadEntity& d)
    {
        return d.status == DownloadStatus::completed || d.status == DownloadStatus::failed
            || d.status == DownloadStatus::cancelled;
    }
    void expectPlayableFile(qint64 id)
    {
        const DownloadEntity done = read(id);
        ASSERT_EQ(done.status, DownloadStatus::completed) << done.errorMessage.value_or(QString()).toStdString();
        const QString output = QDir(save).filePath(done.filename);
        ASSERT_TRUE(QFileInfo::exists(output)) << output.toStdString();
        EXPECT_EQ(TestMedia::probe(output)[QStringLiteral("streams")].toArray().size(), 2) << output.toStdString();
    }
    void startQueue()
    {
        queue = std::make_unique<DownloadQueueStartup>(container);
        queue->start();
        ASSERT_NE(queue->holder(), nullptr);
        EXPECT_TRUE(queue->scheduler()->isRunning());
        QObject::connect(queue->holder(), &DownloadsNotifier::stateChanged, [this](const DownloadsState& state) {
            int running = 0;
            for (const DownloadEntity& d : state.downloads)
                running += occupiesDownloadSlot(d.status) ? 1 : 0;
            mostRunningPublished = std::max(mostRunningPublished, running);
        });
    }

    // A clip trickled slowly enough that a run is still going while the test changes the limit or
    // starts two more.
    void routeLongClip()
    {
        BytesRouteOptions slower;
        slower.trickleBytes = 8 * 1024;
        slower.trickleInterval = 30ms;
        server.routeFile(QStringLiteral("/media/long.mp4"), TestMedia::mp4(6, QSize(480, 270)), "video/mp4", slower);
    }

    int mostRunningPublished = 0;
};

// The in-app browser's sign-in as the engines get it: one cookie for the test host, and every
// link it was asked about.
class SignedInPages : public tarvo::test::SignedOutSessions {
public:
    QCoro::Task<std::optional<QString>> netscapeForDownloadUrlOrThrow(QString url) override
    {
        asked << url;
        co_return QStringLiteral("# Netscape HTTP Cookie File\n"
                                 "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\ttarvo_session\tsigned-in\n");
    }
    QStringList asked;
};

// Points the user's runtime folder at a private folder of the test while it lives.
class RuntimeFolder {
public:
    explicit RuntimeFolder(const QString& path) : m_path(path), m_saved(qgetenv("XDG_RUNTIME_DIR"))
    {
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path));
    }
    ~RuntimeFolder()
    {
        if (m_saved.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", m_saved);
    }
    QString path() const { return m_path; }

private:
    QString m_path;
    QByteArray m_saved;
};

mode_t modeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// With one slot, the second recorded download waits queued and the queue starts it on the real
// engine once the first has completed; both files are whole.
TEST_F(QueueProgramTest, ARecordedDownloadWaitsForItsSlotAndTheQueueRunsItToTheEnd)
{
    awaitTask(container.read(settingsProvider).updateMaxConcurrentDownloads(1));
    startQueue();
    const StartDownloadRequest r = request(QStringLiteral("/media/clip.mp4"));
    const qint64 first = record(r);
    const qint64 second = record(r);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(read(second).status, DownloadStatus::queued) << "the only slot is taken";

    ASSERT_TRUE(QTest::qWaitFor([&] { return finished(read(first)) && finished(read(second)); }, 180000))
        << toDbString(read(first).status).toStdString() << " " << toDbString(read(second).status).toStdString();
    expectPlayableFile(first);
    expectPlayableFile(second);
    EXPECT_NE(read(first).filename, read(second).filename);
    EXPECT_EQ(mostRunningPublished, 1);
    const DownloadProgressSource& progress = container.read(downloadProgressRegistryProvider);
    ASSERT_TRUE(progress.snapshotFor(second));
    EXPECT_GT(progress.snapshotFor(second)->downloadedBytes, 0) << "the queued run reported its progress";
}

// A download the previous run left downloading is recovered when the queue starts, and the
// queue then runs it to the end.
TEST_F(QueueProgramTest, ADownloadInterruptedByThePreviousRunIsRecoveredAndCompleted)
{
    StartDownloadRequest r = request(QStringLiteral("/media/clip.mp4"));
    r.startPaused = true;
    const qint64 id = record(r);
    ASSERT_GT(id, 0);
    ASSERT_EQ(read(id).status, DownloadStatus::queued);
    // What a run that ended mid-download leaves behind.
    ASSERT_TRUE(awaitTask(container.read(downloadRepositoryProvider).updateDownloadStatus(id, DownloadStatus::downloading))
                    .isSuccess());

    startQueue();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->holder()->pending().startupRecoveryDone; }, 180000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished(read(id)); }, 180000)) << toDbString(read(id).status).toStdString();
    expectPlayableFile(id);
}

// The program's due-work scheduler starts a scheduled download at its time, not before, and the
// engine runs it to the end.
TEST_F(QueueProgramTest, AScheduledDownloadStartsAtItsTimeThroughTheScheduler)
{
    StartDownloadRequest r = request(QStringLiteral("/media/clip.mp4"));
    r.startPaused = true;
    const qint64 id = record(r);
    ASSERT_GT(id, 0);
    startQueue();
    DownloadsNotifier& holder = *queue->holder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return holder.pending().startupRecoveryDone; }, 180000));

    // Times are stored to the second.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime when = now.addMSecs(3000 - now.time().msec());
    // No automatic pass may take the download while it waits for its time.
    holder.dispatch().beginAutomaticDispatchHold();
    ASSERT_TRUE(awaitTask(container.read(downloadRepositoryProvider).updateDownloadStatus(id, DownloadStatus::pending))
                    .isSuccess());
    awaitTask(holder.schedules().scheduleFor(id, when, RecurrenceRule{}));
    holder.dispatch().endAutomaticDispatchHold();
    ASSERT_TRUE(QTest::qWaitFor([&] { return holder.schedules().earliestScheduledDownloadAt() == when; }, 10000));

    // When the download first leaves its wait, on the same clock the schedule was set with; a busy
    // machine may start it late, never early.
    QDateTime leftPending;
    const QMetaObject::Connection watch = QObject::connect(&holder, &DownloadsNotifier::stateChanged, &holder, [&](const DownloadsState& state) {
        for (const DownloadEntity& d : state.downloads)
            if (d.id == id && d.status != DownloadStatus::pending && !leftPending.isValid())
                leftPending = QDateTime::currentDateTime();
    });
    const bool ended = QTest::qWaitFor([&] { return finished(read(id)); }, 180000);
    QObject::disconnect(watch);
    ASSERT_TRUE(ended) << toDbString(read(id).status).toStdString();
    ASSERT_TRUE(leftPending.isValid());
    EXPECT_GE(leftPending, when) << "not started before its time";
    expectPlayableFile(id);
    EXPECT_FALSE(read(id).scheduledAt) << "a one-off schedule is cleared when it starts";
}

// A wake from outside the queue (the machine back from sleep, the program active again) runs the
// due-work check at once: with an install holding the gate the check can only ask to come back,
// which arms the scheduler that had nothing to wait for.
TEST_F(QueueProgramTest, AWakeFromOutsideRunsTheDueWorkCheckAtOnce)
{
    startQueue();
    DownloadsNotifier& holder = *queue->holder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return holder.pending().startupRecoveryDone; }, 180000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queue->scheduler()->isArmed(); }, 10000)) << "nothing is scheduled";

    const ProcessWorkAdmissionGate::Lease install = container.read(processWorkAdmissionGateProvider).tryAcquireInstall();
    ASSERT_TRUE(install);
    QTest::qWait(50);
    EXPECT_FALSE(queue->scheduler()->isArmed()) << "nothing runs the check without a wake";
    container.read(dueWorkWakeProvider).wake();
    EXPECT_TRUE(QTest::qWaitFor([&] { return queue->scheduler()->isArmed(); }, 10000));
}

// The yt-dlp runs below this one, as /proc shows them now: each run's process leads a process
// group of its own, and a copy yt-dlp forks to start a helper program (ffmpeg, file) is briefly
// named yt-dlp too, so the groups are counted, not the processes.
int liveYtDlpRuns()
{
    const qint64 self = QCoreApplication::applicationPid();
    QHash<qint64, qint64> parentOf;
    QHash<qint64, qint64> ytDlpGroupOf;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid pgrp ...": the name may hold spaces and brackets.
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('(');
        const qsizetype close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (rest.size() < 3)
            continue;
        parentOf.insert(pid, rest[1].toLongLong());
        // An exited process waiting to be reaped runs nothing.
        if (text.mid(open + 1, close - open - 1) == "yt-dlp" && rest[0] != "Z")
            ytDlpGroupOf.insert(pid, rest[2].toLongLong());
    }
    QSet<qint64> groups;
    for (auto it = ytDlpGroupOf.cbegin(); it != ytDlpGroupOf.cend(); ++it)
        for (qint64 p = parentOf.value(it.key()); p > 1; p = parentOf.value(p))
            if (p == self) {
                groups.insert(it.value());
                break;
            }
    return int(groups.size());
}

// Twenty recorded downloads with three slots: no published list ever shows more than three
// running nor any sample more than three yt-dlp runs alive, every file is whole, and the waiting
// ones start by priority, then place in the queue, then newest first.
TEST_F(QueueProgramTest, TwentyQueuedDownloadsRunThreeAtATimeInPriorityOrder)
{
    awaitTask(container.read(settingsProvider).updateMaxConcurrentDownloads(3));
    startQueue();
    DownloadsNotifier& holder = *queue->holder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return holder.pending().startupRecoveryDone; }, 180000));

    StartDownloadRequest r = request(QStringLiteral("/media/clip.mp4"));
    r.startPaused = true;
    // All wait before any starts, so that the order is the queue's alone.
    holder.dispatch().beginAutomaticDispatchHold();
    QList<qint64> ids;
    for (int i = 0; i < 20; ++i) {
        ids << record(r);
        ASSERT_GT(ids.last(), 0);
        ASSERT_EQ(read(ids.last()).status, DownloadStatus::queued);
    }
    const QSet<qint64> high{ids[5], ids[12]};
    const QSet<qint64> low{ids[0], ids[1], ids[2]};
    for (qint64 id : high)
        ASSERT_TRUE(awaitTask(holder.control().setPriority(id, DownloadPriority::high)));
    for (qint64 id : low)
        ASSERT_TRUE(awaitTask(holder.control().setPriority(id, DownloadPriority::low)));
    // Two of the normal ones hold a place in the queue, the older one the first place.
    const QList<qint64> placed{ids[3], ids[8]};
    db::AppDatabase& database = container.read(db::databaseProvider);
    for (qsizetype place = 0; place < placed.size(); ++place)
        awaitFuture(database.run<qint64>([id = placed[place], place](db::SqliteConnection& c) {
            return c.execute(QStringLiteral("UPDATE downloads SET queue_position = ? WHERE id = ?"), {qint64(place + 1), id});
        }));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        qsizetype seen = 0;
        for (const DownloadEntity& d : holder.state().downloads)
            seen += placed.contains(d.id) && d.queuePosition ? 1 : 0;
        return seen == placed.size();
    }, 10000)) << "the holder sees the places";
    // Higher priority first; within one, a place in the queue before none, the lower place
    // first; then the newest first.
    QList<qint64> expected;
    for (const QSet<qint64>* band : {&high, static_cast<const QSet<qint64>*>(nullptr), &low}) {
        if (!band)
            expected << placed;
        for (qsizetype i = ids.size() - 1; i >= 0; --i) {
            const bool inBand = band ? band->contains(ids[i])
                                     : !high.contains(ids[i]) && !low.contains(ids[i]) && !placed.contains(ids[i]);
            if (inBand)
                expected << ids[i];
        }
    }

    // The place in the run of published lists at which each download first left the queue.
    QHash<qint64, int> startedAt;
    int published = 0;
    const QMetaObject::Connection follow = QObject::connect(&holder, &DownloadsNotifier::stateChanged, &holder,
                                                            [&](const DownloadsState& state) {
        ++published;
        for (const DownloadEntity& d : state.downloads)
            if (ids.contains(d.id) && d.status != DownloadStatus::queued && !startedAt.contains(d.id))
                startedAt.insert(d.id, published);
    });
    int mostProcesses = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] { mostProcesses = std::max(mostProcesses, liveYtDlpRuns()); });
    sample.start(50);
    holder.dispatch().endAutomaticDispatchHold();

    const bool ended = QTest::qWaitFor([&] {
        for (qint64 id : ids)
            if (!finished(read(id)))
                return false;
        return true;
    }, 600000);
    sample.stop();
    QObject::disconnect(follow);
    ASSERT_TRUE(ended);
    for (qint64 id : ids)
        expectPlayableFile(id);
    EXPECT_LE(mostRunningPublished, 3);
    EXPECT_GT(mostProcesses, 0) << "the sampling saw the engine at work";
    EXPECT_LE(mostProcesses, 3) << "a slot was given away while the previous run's yt-dlp still lived";
    for (qsizetype i = 1; i < expected.size(); ++i)
        EXPECT_LE(startedAt.value(expected[i - 1]), startedAt.value(expected[i]))
            << "download " << expected[i - 1] << " started after " << expected[i];
}

// A queued start's run and a retry's run each get the page's sign-in as a cookie file of their own
// in the user's private runtime folder: yt-dlp sends the cookie to the host, and the file is gone
// once the run has ended.
TEST_F(QueueProgramTest, ARunGetsThePagesCookiesInAPrivateFileThatGoesWithTheRun)
{
    const RuntimeFolder runtime(env.path(QStringLiteral("runtime")));
    const QDir leases(QDir(runtime.path()).filePath(QStringLiteral("tarvo_cookie_leases")));
    auto pages = std::make_shared<SignedInPages>();
    container.overrideWithValue<WebViewCookieSnapshots>(webViewCookieSnapshotServiceProvider, pages);
    startQueue();
    DownloadsNotifier& holder = *queue->holder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return holder.pending().startupRecoveryDone; }, 180000));
    StartDownloadRequest r = request(QStringLiteral("/media/clip.mp4"));
    r.startPaused = true;

    for (const bool retry : {false, true}) {
        SCOPED_TRACE(retry ? "a retry" : "a queued start");
        holder.dispatch().beginAutomaticDispatchHold();
        const qint64 id = record(r);
        ASSERT_GT(id, 0);
        if (retry) {
            awaitTask(holder.control().cancelDownload(id));
            ASSERT_TRUE(QTest::qWaitFor([&] { return read(id).status == DownloadStatus::cancelled; }, 30000));
        }
        server.clearRequests();
        holder.dispatch().endAutomaticDispatchHold();
        if (retry)
            awaitTask(holder.retries().retryDownload(id));

        QStringList seen;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            seen = leases.entryList(QDir::Files | QDir::Hidden | QDir::System);
            return !seen.isEmpty() || finished(read(id));
        }, 60000));
        ASSERT_EQ(seen.size(), 1) << "the run holds its cookie file";
        EXPECT_TRUE(seen.first().startsWith(QLatin1String("tarvo_cookie_lease_"))) << seen.first().toStdString();
        EXPECT_EQ(modeOf(leases.filePath(seen.first())), mode_t(0600));
        EXPECT_EQ(modeOf(leases.path()), mode_t(0700));

        ASSERT_TRUE(QTest::qWaitFor([&] { return finished(read(id)); }, 180000)) << toDbString(read(id).status).toStdString();
        expectPlayableFile(id);
        EXPECT_TRUE(QTest::qWaitFor([&] { return leases.entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty(); },
                                    30000))
            << "the file went with the run";
        bool sent = false;
        for (const HttpRequest& request : server.requests())
            if (request.path == QLatin1String("/media/clip.mp4")
                && request.header("Cookie").contains("tarvo_session=signed-in"))
                sent = true;
        EXPECT_TRUE(sent) << "yt-dlp read the cookie file and sent its cookie";
    }
    EXPECT_EQ(pages->asked.size(), 2) << pages->asked.join(' ').toStdString();
    EXPECT_TRUE(pages->asked.contains(server.url(QStringLiteral("/media/clip.mp4")).toString()));
}

// With one slot and eight downloads waiting, raising the limit to three starts two more at once;
// lowering it to one while three run starts nothing until all three have ended.
TEST_F(QueueProgramTest, ARaisedLimitStartsMoreAndALoweredOneNoneUntilTheRunningEnd)
{
    routeLongClip();
    SettingsNotifier& settings = container.read(settingsProvider);
    awaitTask(settings.updateMaxConcurrentDownloads(1));
    startQueue();
    DownloadsNotifier& holder = *queue->holder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return holder.pending().startupRecoveryDone; }, 180000));
    StartDownloadRequest r = request(QStringLiteral("/media/long.mp4"));
    r.startPaused = true;
    holder.dispatch().beginAutomaticDispatchHold();
    QList<qint64> ids;
    for (int i = 0; i < 8; ++i) {
        ids << record(r);
        ASSERT_GT(ids.last(), 0);
    }
    auto running = [&](const DownloadsState& state) {
        int n = 0;
        for (const DownloadEntity& d : state.downloads)
            n += ids.contains(d.id) && occupiesDownloadSlot(d.status) ? 1 : 0;
        return n;
    };
    // For each published list in which a download that waited when the limit was lowered runs:
    // how many run in it.
    QSet<qint64> waitingWhenLowered;
    int mostRunningAtALaterStart = 0;
    const QMetaObject::Connection follow = QObject::connect(&holder, &DownloadsNotifier::stateChanged, &holder,
                                                            [&](const DownloadsState& state) {
        for (const DownloadEntity& d : state.downloads)
            if (waitingWhenLowered.contains(d.id) && occupiesDownloadSlot(d.status))
                mostRunningAtALaterStart = std::max(mostRunningAtALaterStart, running(state));
    });
    holder.dispatch().endAutomaticDispatchHold();
    ASSERT_TRUE(QTest::qWaitFor([&] { return running(holder.state()) == 1; }, 60000));

    awaitTask(settings.updateMaxConcurrentDownloads(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return running(holder.state()) == 3; }, 60000)) << "a raised limit starts more";
    for (const DownloadEntity& d : holder.state().downloads)
        if (ids.contains(d.id) && d.status == DownloadStatus::queued)
            waitingWhenLowered.insert(d.id);
    ASSERT_FALSE(waitingWhenLowered.isEmpty());
    awaitTask(settings.updateMaxConcurrentDownloads(1));

    const bool ended = QTest::qWaitFor([&] {
        for (qint64 id : ids)
            if (!finished(read(id)))
                return false;
        return true;
    }, 600000);
    QObject::disconnect(follow);
    ASSERT_TRUE(ended);
    for (qint64 id : ids)
        expectPlayableFile(id);
    EXPECT_EQ(mostRunningPublished, 3);
    EXPECT_EQ(mostRunningAtALaterStart, 1) << "after lowering, a waiting download starts only when it runs alone";
}

// Two new downloads handed to the start together while one of two slots is taken: one runs at
// once, the other waits in the queue, and the queue runs it when a slot frees.
TEST_F(QueueProgramTest, TwoStartsRacingForTheLastSlotAdmitOne)
{
    routeLongClip();
    awaitTask(container.read(settingsProvider).updateMaxConcurrentDownloads(2));
    startQueue();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->holder()->pending().startupRecoveryDone; }, 180000));
    const StartDownloadRequest r = request(QStringLiteral("/media/long.mp4"));
    const qint64 first = record(r);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(occupiesDownloadSlot(read(first).status));

    AnalysedDownloadStarts& start = container.read(startDownloadUseCaseProvider);
    QCoro::Task<Result<DownloadEntity>> one = start.call(r);
    QCoro::Task<Result<DownloadEntity>> other = start.call(r);
    const Result<DownloadEntity> a = awaitTask(std::move(one));
    const Result<DownloadEntity> b = awaitTask(std::move(other));
    ASSERT_TRUE(a.isSuccess()) << a.toString().toStdString();
    ASSERT_TRUE(b.isSuccess()) << b.toString().toStdString();
    // The start answers a waiting download as queued; the admitted one's record already runs.
    const bool firstWaits = a.dataOrNull()->status == DownloadStatus::queued;
    const bool secondWaits = b.dataOrNull()->status == DownloadStatus::queued;
    EXPECT_NE(firstWaits, secondWaits) << "exactly one waits";
    const DownloadEntity admitted = read(firstWaits ? b.dataOrNull()->id : a.dataOrNull()->id);
    EXPECT_TRUE(occupiesDownloadSlot(admitted.status) || admitted.status == DownloadStatus::completed)
        << toDbString(admitted.status).toStdString();

    const QList<qint64> ids{first, a.dataOrNull()->id, b.dataOrNull()->id};
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (qint64 id : ids)
            if (!finished(read(id)))
                return false;
        return true;
    }, 300000));
    for (qint64 id : ids)
        expectPlayableFile(id);
    EXPECT_LE(mostRunningPublished, 2);
}

// A live item of a source execution, once its download receives its first bytes on the real engine,
// is recorded as started in the execution's notices through the binding the program composes;
// the notice carries the item's own media and is recorded once for the whole run.
TEST_F(QueueProgramTest, AnExecutionsLiveDownloadRecordsItsStartOnceBytesArrive)
{
    startQueue();
    db::AppDatabase& database = container.read(db::databaseProvider);
    const auto scalar = [&](const QString& statement) {
        return awaitFuture(database.run<QString>([statement](db::SqliteConnection& c) {
            const auto rows = c.select(statement, {});
            if (rows.empty())
                return QString();
            const db::SqlValue& value = rows.front().at(0);
            if (const auto* number = std::get_if<qint64>(&value))
                return QString::number(*number);
            const auto* text = std::get_if<QString>(&value);
            return text ? *text : QString();
        }));
    };
    SourceExecutionAcceptance acceptance;
    acceptance.executionId = QStringLiteral("live-run");
    acceptance.submissionId = QStringLiteral("live-submission");
    acceptance.sourceKind = SourceKind::channel;
    acceptance.sourcePlatform = VideoPlatform::youtube;
    acceptance.sourceUrl = QStringLiteral("https://www.youtube.com/@source/streams");
    acceptance.title = QStringLiteral("Streams");
    acceptance.defaultPresetJson = QStringLiteral(R"({"id":"p"})");
    acceptance.organization.destinationPath = save;
    SourceExecutionAcceptedItem item;
    item.platform = VideoPlatform::youtube;
    item.canonicalMediaId = QStringLiteral("stream-1");
    item.rawUrl = QStringLiteral("https://www.youtube.com/watch?v=stream-1");
    acceptance.items << item;
    awaitFuture(container.read(sourceExecutionRepositoryProvider).acceptExplicit(acceptance));
    const auto liveStarted = [&] {
        const QJsonObject state =
            QJsonDocument::fromJson(scalar(QStringLiteral("SELECT notification_state_json FROM playlist_execution_sessions "
                                                          "WHERE id = 'live-run'"))
                                        .toUtf8())
                .object();
        return state.value(QStringLiteral("liveStarted")).toObject();
    };
    EXPECT_TRUE(liveStarted().isEmpty()) << "nothing is recorded before the download runs";

    // The engine's fetch of the media waits at the server until the item is bound to the download
    // the start created, so that its first bytes arrive for an item known to be live.
    const QString clip = TestMedia::mp4(6, QSize(480, 270));
    QFile clipFile(clip);
    ASSERT_TRUE(clipFile.open(QIODevice::ReadOnly));
    const QByteArray media = clipFile.readAll();
    server.routeBytes(QStringLiteral("/media/stream.mp4"), media, "video/mp4");
    auto armed = std::make_shared<std::atomic<bool>>(false);
    auto bound = std::make_shared<QSemaphore>(0);
    server.route("GET", QStringLiteral("/media/stream.mp4"), [media, armed, bound](const HttpRequest&) {
        if (armed->load())
            bound->tryAcquire(1, 60000);
        HttpResponse response;
        response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("video/mp4")));
        response.body = media;
        response.trickleBytes = 32 * 1024;
        response.trickleInterval = 30ms;
        return response;
    });
    StartDownloadRequest stream = request(QStringLiteral("/media/stream.mp4"));
    armed->store(true);
    const qint64 id = record(std::move(stream));
    ASSERT_GT(id, 0);
    awaitFuture(database.run<qint64>([id](db::SqliteConnection& c) {
        return c.execute(QStringLiteral("UPDATE playlist_execution_items SET download_id = ?, live_status = 'is_live' "
                                        "WHERE execution_id = 'live-run'"),
                         {id});
    }));
    bound->release(100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !liveStarted().isEmpty(); }, 120000)) << "the live start was never recorded";
    const QJsonObject live = liveStarted();
    EXPECT_EQ(live.value(QStringLiteral("fingerprint")).toString(), QStringLiteral("v1:liveStarted:stream-1"));
    EXPECT_EQ(live.value(QStringLiteral("delivery")).toString(), QStringLiteral("pending"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished(read(id)); }, 180000));
    expectPlayableFile(id);
    EXPECT_EQ(liveStarted(), live) << "the later progress of the same run records nothing more";
}

} // namespace
