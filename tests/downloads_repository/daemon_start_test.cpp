// Which new direct downloads the download daemon takes over when it is switched on, and how a
// start goes on with a record the daemon already owns.
#include <gtest/gtest.h>
#include "downloads_repository/repository_fixture.h"

#include <QRegularExpression>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class DaemonStartTest : public RepositoryTest {
protected:
    void rebuild(bool switchedOn, std::shared_ptr<DaemonDownloadOwnershipService> service)
    {
        DownloadRepositoryDependencies deps;
        deps.localDataSource = local;
        deps.ytDlp = ytDlp;
        deps.native = native;
        deps.galleryDl = gallery;
        deps.fileIntegrity = integrity;
        deps.daemon = std::move(service);
        deps.daemonDirectEngineEnabled = switchedOn;
        repository = std::make_unique<DownloadRepositoryImpl>(std::move(deps));
    }
    // The calls so far, each reduced to its first word ("daemon.create", "native.start", ...).
    QStringList callKinds() const
    {
        QStringList kinds;
        for (const QString& call : *calls)
            kinds << call.section(QLatin1Char(' '), 0, 0);
        return kinds;
    }
    Result<void> start(qint64 id, DownloadStartOptions options = {})
    {
        return awaitTask(repository->startDownload(id, options));
    }
};

TEST_F(DaemonStartTest, OnlyAPlainNewDirectDownloadIsHandedToTheDaemon)
{
    struct Case {
        const char* name;
        QStringList expected;
        QString column = {};
        db::SqlValue value = {};
        DownloadStartOptions options = {};
        bool switchedOn = true;
        QString method = download_method::native;
        QString folder = QStringLiteral("videos");
    };
    const QStringList toDaemon{QStringLiteral("daemon.create")};
    const QStringList toNative{QStringLiteral("native.start")};
    const QList<Case> cases{
        {"a plain https download", toDaemon},
        {"a speed limit below 1 is none", toDaemon, {}, {}, {.maxSpeedBytes = 0}},
        {"a blank proxy is none", toDaemon, {}, {}, {.proxyUrl = QStringLiteral("  ")}},
        {"a lowered priority", {"daemon.create", "daemon.priority-10"}, "priority", qint64(-2)},
        {"a raised priority", {"daemon.create", "daemon.priority-90"}, "priority", qint64(3)},
        {"the switch is off", toNative, {}, {}, {}, false},
        {"a workspace of an earlier start", toNative, "temp_dir_path", QStringLiteral("/tmp/earlier")},
        {"a speed limit", toNative, {}, {}, {.maxSpeedBytes = 4096}},
        {"a proxy", toNative, {}, {}, {.proxyUrl = QStringLiteral("http://127.0.0.1:9")}},
        {"a section of the media", toNative, "section_start_ms", qint64(1000)},
        {"a browser hand-off", toNative, "browser_intent_id", QStringLiteral("bi_0123456789abcdef")},
        {"a fragment in the address", toNative, "url", QStringLiteral("https://media.test/a.bin#part")},
        {"a user in the address", toNative, "url", QStringLiteral("https://user:secret@media.test/a.bin")},
        {"another scheme", toNative, "url", QStringLiteral("ftp://media.test/a.bin")},
        {"an address without a host", toNative, "url", QStringLiteral("https:///a.bin")},
        {"a vault download", toNative, {}, {}, {}, true, download_method::native, QStringLiteral("vault/inbox/r1")},
        {"a one-shot browser request", {}, {}, {}, {}, true, download_method::nativePostOnce},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild(c.switchedOn, daemon);
        calls->clear();
        const DownloadEntity d = create(c.method, QStringLiteral("a.bin"), c.folder);
        if (!c.column.isEmpty())
            setColumn(d.id, c.column, c.value);
        const Result<void> started = start(d.id, c.options);
        EXPECT_EQ(callKinds(), c.expected) << calls->join(QLatin1Char('|')).toStdString();
        if (c.expected == toDaemon || c.expected.value(0) == QLatin1String("daemon.create")) {
            EXPECT_TRUE(started.isSuccess()) << started.toString().toStdString();
            EXPECT_EQ(read(d.id).status, DownloadStatus::downloading);
            static const QRegularExpression command(QStringLiteral("^daemon\\.create tdm-create-[0-9a-f-]{36} (\\d+) (\\S+) (\\S+)$"));
            const auto match = command.match(calls->first());
            ASSERT_TRUE(match.hasMatch()) << calls->first().toStdString();
            EXPECT_EQ(match.captured(1).toLongLong(), d.id);
            EXPECT_EQ(match.captured(2), QDir(d.savePath).filePath(QStringLiteral("a.bin")));
            EXPECT_EQ(match.captured(3), read(d.id).url);
        } else {
            EXPECT_FALSE(started.isSuccess());
            EXPECT_FALSE(awaitFuture(local->getDaemonOwnership(d.id))) << "nothing binds the record to the daemon";
        }
    }
}

TEST_F(DaemonStartTest, ARecordTheDaemonOwnsGoesOnUnderItsCommand)
{
    rebuild(false, daemon);
    // The create command was prepared by an earlier start, its job never confirmed: the same
    // command creates it now, whatever the switch says.
    const DownloadEntity prepared = create(download_method::native, QStringLiteral("p.bin"));
    awaitFuture(local->prepareDaemonOwnership(QStringLiteral("tdm-create-earlier"), prepared.id));
    ASSERT_TRUE(start(prepared.id).isSuccess());
    ASSERT_EQ(calls->size(), 1);
    EXPECT_TRUE(calls->first().startsWith(QStringLiteral("daemon.create tdm-create-earlier %1 ").arg(prepared.id)));
    EXPECT_EQ(read(prepared.id).status, DownloadStatus::downloading);

    // A record whose job exists is left to the daemon's projection.
    const DownloadEntity running = create(download_method::native, QStringLiteral("r.bin"));
    awaitFuture(local->prepareDaemonOwnership(QStringLiteral("tdm-create-running"), running.id));
    ASSERT_TRUE(awaitFuture(local->confirmDaemonOwnership(QStringLiteral("tdm-create-running"), QStringLiteral("job-r"), 4)));
    calls->clear();
    ASSERT_TRUE(start(running.id).isSuccess());
    EXPECT_TRUE(calls->isEmpty()) << calls->join(QLatin1Char('|')).toStdString();

    // A cancel that lands while the job is being made cancels the new job.
    const DownloadEntity raced = create(download_method::native, QStringLiteral("c.bin"));
    awaitFuture(local->prepareDaemonOwnership(QStringLiteral("tdm-create-raced"), raced.id));
    daemon->onCreate = [this](qint64 id) {
        QFuture<qint64> write = database->run<qint64>([id](db::SqliteConnection& c) {
            return c.execute(QStringLiteral("UPDATE downloads SET status = 'cancelled' WHERE id = ?"), {id});
        });
        write.waitForFinished();
    };
    calls->clear();
    ASSERT_TRUE(start(raced.id).isSuccess());
    EXPECT_EQ(callKinds(), (QStringList{QStringLiteral("daemon.create"), QStringLiteral("daemon.cancel")}));
    EXPECT_EQ(read(raced.id).status, DownloadStatus::cancelled);
    daemon->onCreate = nullptr;

    // A create the daemon refuses fails the record instead of leaving it downloading with
    // nothing running; the prepared command stays for the next start.
    const DownloadEntity refused = create(download_method::native, QStringLiteral("f.bin"));
    awaitFuture(local->prepareDaemonOwnership(QStringLiteral("tdm-create-refused"), refused.id));
    daemon->createFailure = QStringLiteral("daemon refused the job");
    EXPECT_EQ(failureOf(repository->startDownload(refused.id, {})), QStringLiteral("daemon refused the job"));
    const DownloadEntity failed = read(refused.id);
    EXPECT_EQ(failed.status, DownloadStatus::failed);
    EXPECT_TRUE(failed.errorMessage.value_or(QString()).contains(QStringLiteral("daemon refused the job")));
    const std::optional<db::DownloadEngineLink> kept = awaitFuture(local->getDaemonOwnership(refused.id));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->commandId, QStringLiteral("tdm-create-refused"));

    // Without the daemon service nothing can create the job; a record whose job exists still
    // counts as started.
    rebuild(false, nullptr);
    EXPECT_EQ(failureOf(repository->startDownload(refused.id, {})), QStringLiteral("TR Download Manager service is unavailable"));
    ASSERT_TRUE(start(running.id).isSuccess());
}

} // namespace
