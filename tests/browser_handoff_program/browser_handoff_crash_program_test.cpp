// The real `tarvo` killed with SIGKILL in the middle of a companion browser's hand-off, and what the
// next start answers the same link. The program is held at the chosen point by a trigger that the
// test lays on its own SQLite file: the trigger's statement never ends, so the write it guards never
// commits, and the kill lands after every earlier write and before that one.
#include "browser_handoff_program/browser_handoff_program_fixture.h"
#include "core/l10n/localization.h"
#include "support/program_sql.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <csignal>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// Each of the two tests starts the program, lays the hold, hands over, kills, releases and starts
// again on one home, so the restarted program meets the database and inbox that the killed one
// left. holdAt() has to come before the hand-over, and release() between the kill and the next
// start. The tests read the program's tables from outside through sql(), so what they see there is
// committed. They judge a restart by three things together: the download row, the journal state
// and the written answer.
class BrowserHandoffCrashProgram : public BrowserHandoffProgram {
protected:
    void SetUp() override
    {
        BrowserHandoffProgram::SetUp();
        // Outside the inner session neither the clip nor the server is set up, so a test body has
        // to leave at runInside() before it uses them.
        if (IsSkipped() || !insideInnerSession())
            return;
        const QString clip = TestMedia::make(QStringLiteral("handoff-crash.mp4"),
                                             {"-f", "lavfi", "-i", "testsrc=s=320x240:d=2", "-f", "lavfi", "-i", "sine=d=2",
                                              "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
        ASSERT_FALSE(clip.isEmpty());
        ASSERT_TRUE(site.start());
        site.routeFile(QStringLiteral("/media/crash.mp4"), clip, "video/mp4");
        Localization& l10n = Localization::instance();
        ASSERT_TRUE(l10n.load(QStringLiteral("en")));
        // startProgram() takes this text on the screen as the sign that the window is up, so it
        // has to be in the language the program shows.
        homeLabel = l10n.tr(QStringLiteral("navigation.home"));
    }

    QString database() const { return programDatabaseIn(env.path(kHome)); }
    QStringList sql(const QString& statements) const { return programSql(database(), statements); }
    int rowsOf(const QString& intent) const
    {
        // No output at all reads as 0, since value(0) of an empty list is an empty string. The id
        // is pasted into the SQL as text, so it must hold no quote; the tests use "intent_" and 24
        // equal letters.
        return sql(QStringLiteral("SELECT COUNT(*) FROM downloads WHERE browser_intent_id = '%1'").arg(intent)).value(0).toInt();
    }
    QString journalStateOf(const QString& intent) const
    {
        // An intent without a journal entry gives an empty string, which differs from each state
        // the tests wait for.
        return sql(QStringLiteral("SELECT state FROM browser_intent_journal_entries WHERE intent_id = '%1'").arg(intent)).value(0);
    }
    // A statement that never ends, guarding the write `when` names.
    void holdAt(const QString& when) const
    {
        // The recursive part fills test_hold with 1 to 2000, and the trigger counts the cross join
        // of four copies, 2000^4 or 16 million million combinations. Its WHERE is true for each of
        // them but needs a value from all four, so the count has to walk them. Table and trigger
        // live in the database file: they act on the program's own connection and outlast its
        // kill.
        sql(QStringLiteral("CREATE TABLE test_hold (x INTEGER);"
                           "INSERT INTO test_hold WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                           "SELECT i FROM n;"
                           "CREATE TRIGGER test_hold_write %1 BEGIN SELECT COUNT(*) FROM test_hold a, test_hold b, test_hold c, "
                           "test_hold d WHERE a.x + b.x + c.x + d.x > 0; END;")
                .arg(when));
    }
    // Dropping needs SQLite's single write lock, which the held statement keeps for as long as the
    // program lives, so this comes after the kill.
    void release() const { sql(QStringLiteral("DROP TRIGGER test_hold_write; DROP TABLE test_hold;")); }
    // The program gets no chance to commit or tidy up. A failed assertion in here leaves only this
    // method, so the callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test too.
    void killHard(RunningProgram& running) const
    {
        ::kill(pid_t(running.process->processId()), SIGKILL);
        ASSERT_TRUE(running.process->waitForFinished(30000));
        // CrashExit shows that the signal ended it; a program that had left by itself would give
        // NormalExit.
        EXPECT_EQ(running.process->exitStatus(), QProcess::CrashExit);
    }
    // The link a second start hands over, without writing the request again.
    bool sendLink(const RunningProgram& running, const QString& id) const
    {
        QProcess second;
        second.setProcessEnvironment(running.environment);
        second.start(tarvo::test::buildDir() + QStringLiteral("/bin/tarvo"), {QStringLiteral("tarvo://download?id=") + id});
        // Only the end of the second start is reported, not its exit code; the answer file tells
        // the rest.
        return second.waitForFinished(60000);
    }
    bool answered(const RunningProgram& running, const QString& id, const QString& expected) const
    {
        // Comparing with the expected text, not just waiting for any answer, lets an older answer
        // in the same file pass until the new one replaces it.
        return QTest::qWaitFor([&] { return answerIn(running.inbox, id) == expected; }, 90000);
    }
    QString rows(const RunningProgram& running) const
    {
        return runAtspiDriver({QStringLiteral("rows"), QStringLiteral("Downloads")}, running.environment).output;
    }

    static constexpr const char* kHome = "handoff-crash";
    TestHttpServer site;
    QString homeLabel;
};

TEST_F(BrowserHandoffCrashProgram, KilledBetweenTheRowAndItsJournalMarkTheRestartAnswersAlreadyQueued)
{
    if (runInside())
        return;
    const QString id = QStringLiteral("handoff-crash-queued-01");
    // The letter has to be the one given to handoffRequest() below, or the trigger and the queries
    // would look for another intent.
    const QString intent = QStringLiteral("intent_") + handoffHex('c');
    const QString title = QStringLiteral("Crash queued clip");
    std::optional<RunningProgram> first = startProgram(QStringLiteral("tarvo"), kHome, homeLabel);
    ASSERT_TRUE(first);
    ASSERT_FALSE(database().isEmpty());
    // Only the step to 'queued' of this one intent is held, so the claim and the insert of the
    // download row go through.
    holdAt(QStringLiteral("BEFORE UPDATE OF state ON browser_intent_journal_entries WHEN NEW.state = 'queued' AND "
                          "NEW.intent_id = '%1'")
               .arg(intent));
    ASSERT_TRUE(handOver(*first, QStringLiteral("tarvo"), id,
                         handoffRequest(id, site.url(QStringLiteral("/media/crash.mp4")).toString(),
                                        site.url(QStringLiteral("/page")).toString(), title, 'c')));
    // The row is in; its journal mark can never commit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowsOf(intent) == 1; }, 90000)) << first->process->readAll().toStdString();
    ASSERT_NO_FATAL_FAILURE(killHard(*first));
    // The held update was never committed, so the journal still shows the claim beside a finished
    // row: the state in which the restart must not queue again.
    EXPECT_EQ(journalStateOf(intent), QStringLiteral("processing"));
    release();

    std::optional<RunningProgram> second = startProgram(QStringLiteral("tarvo"), kHome, homeLabel);
    ASSERT_TRUE(second);
    // Only the link is sent again, so the program has to answer from what the first run left
    // behind.
    ASSERT_TRUE(sendLink(*second, id));
    EXPECT_TRUE(answered(*second, id, QStringLiteral("accepted/already_queued"))) << answerIn(second->inbox, id).toStdString();
    EXPECT_EQ(rowsOf(intent), 1);
    // The journal has caught up with the row, which the killed run could not do.
    EXPECT_EQ(journalStateOf(intent), QStringLiteral("queued"));
    EXPECT_TRUE(QTest::qWaitFor([&] { const QString r = rows(*second); return r.contains(title) && r.contains(QStringLiteral("Completed")); },
                                120000))
        << rows(*second).toStdString() << " / "
        << sql(QStringLiteral("SELECT status || ' ' || IFNULL(error_message, '') FROM downloads WHERE browser_intent_id = '%1'").arg(intent)).join(QStringLiteral("|")).toStdString();
    grabSessionScreen(second->environment, QStringLiteral("browser_handoff_program"), QStringLiteral("tarvo-after-kill-queued"));
    // Counted again after the download has completed, as a late second row would have been missed
    // by the first count.
    EXPECT_EQ(rowsOf(intent), 1);
    quit(*second);
}

TEST_F(BrowserHandoffCrashProgram, KilledBeforeTheRowARedeliveryIsStillProcessingAndOneAfterTheLeaseQueuesOnce)
{
    if (runInside())
        return;
    const QString id = QStringLiteral("handoff-crash-claimed-01");
    const QString intent = QStringLiteral("intent_") + handoffHex('d');
    const QString title = QStringLiteral("Crash claimed clip");
    const QJsonObject request = handoffRequest(id, site.url(QStringLiteral("/media/crash.mp4")).toString(),
                                               site.url(QStringLiteral("/page")).toString(), title, 'd');
    std::optional<RunningProgram> first = startProgram(QStringLiteral("tarvo"), kHome, homeLabel);
    ASSERT_TRUE(first);
    ASSERT_FALSE(database().isEmpty());
    // The insert itself is held here, one step earlier than in the test above: the claim commits
    // and the row does not.
    holdAt(QStringLiteral("BEFORE INSERT ON downloads WHEN NEW.browser_intent_id = '%1'").arg(intent));
    ASSERT_TRUE(handOver(*first, QStringLiteral("tarvo"), id, request));
    // The claim is in the journal; the row can never commit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return journalStateOf(intent) == QLatin1String("processing"); }, 90000))
        << first->process->readAll().toStdString();
    // It does not matter whether the insert has begun at this moment, since with the trigger in
    // place it cannot commit before the kill.
    ASSERT_NO_FATAL_FAILURE(killHard(*first));
    EXPECT_EQ(rowsOf(intent), 0);
    release();

    std::optional<RunningProgram> second = startProgram(QStringLiteral("tarvo"), kHome, homeLabel);
    ASSERT_TRUE(second);
    ASSERT_TRUE(sendLink(*second, id));
    EXPECT_TRUE(answered(*second, id, QStringLiteral("processing/intent_already_processing")))
        << answerIn(second->inbox, id).toStdString();
    // The claim left by the killed run still counts, so this delivery must be turned away without
    // adding a row.
    EXPECT_EQ(rowsOf(intent), 0);
    quit(*second);

    // The claim's lease of 900 s runs out: its time is moved back past it, as a clock 901 s later
    // would see it.
    sql(QStringLiteral("UPDATE browser_intent_journal_entries SET updated_at = updated_at - 901 WHERE intent_id = '%1'")
            .arg(intent));
    // The claim now looks at least 901 s old against a lease of 900 s, so this start may take it
    // over.
    std::optional<RunningProgram> third = startProgram(QStringLiteral("tarvo"), kHome, homeLabel);
    ASSERT_TRUE(third);
    // Unlike the delivery to the second start, this one writes the request file again before it
    // sends the link.
    ASSERT_TRUE(handOver(*third, QStringLiteral("tarvo"), id, request));
    EXPECT_TRUE(answered(*third, id, QStringLiteral("accepted/queue_created"))) << answerIn(third->inbox, id).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { const QString r = rows(*third); return r.contains(title) && r.contains(QStringLiteral("Completed")); },
                                120000))
        << rows(*third).toStdString();
    // Three deliveries of one intent, the first of them killed, end in a single row.
    EXPECT_EQ(rowsOf(intent), 1);
    EXPECT_EQ(journalStateOf(intent), QStringLiteral("queued"));
    quit(*third);
}

} // namespace
