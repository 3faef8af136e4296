/*
 * Pins down how AppLogger writes, reads back, scrubs and deletes its log files. The fixture
 * restarts the logger on a fake clock, so the stamps and the day in the file name are known and
 * expected output can be spelled out in full. Tests log through appLogger() and then read the file
 * straight from disk, except where getRecentLogs() is itself under test. The logger and its
 * scrubber outlive a single test, so nothing handed to them may refer to a test's locals once that
 * test has ended.
 */
#include <gtest/gtest.h>
#include "core/logging/app_logger.h"
#include "core/storage/app_paths.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <filesystem>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// One corner character plus 119 dashes makes a rule 120 characters long; the middle rule uses
// another dash character. Tests compare whole lines against these, so a change of frame width in
// the logger has to be made here too.
const QString kTop = QStringLiteral("┌") + QString(119, QChar(0x2500));
const QString kMiddle = QStringLiteral("├") + QString(119, QChar(0x2504));
const QString kBottom = QStringLiteral("└") + QString(119, QChar(0x2500));

class AppLoggerTest : public tarvo::test::TempEnvTest {
protected:
    void SetUp() override
    {
        // The framed-block test expects the stamp [2026-03-09 14:30:05], which comes from this
        // value.
        clock = std::make_shared<tarvo::test::FakeClock>(QDateTime(QDate(2026, 3, 9), QTime(14, 30, 5)));
        // The lambda owns a copy of the shared_ptr, so the clock stays alive for as long as the
        // logger keeps the function, even after the fixture is destroyed. Capturing `this` would
        // not give that.
        AppLogger::reset([c = clock] { return c->now(); });
    }

    QString logPath(const QDate& date) const
    {
        return QDir(env.path(QStringLiteral("support/logs"))).filePath(QStringLiteral("tarvo_") +
                                                                       date.toString(QStringLiteral("yyyy-MM-dd")) +
                                                                       QStringLiteral(".log"));
    }
    QByteArray fileBytes(const QDate& date) const
    {
        // A file that cannot be opened reads as empty, just like an existing empty file. A test
        // that must tell the two apart also checks QFile::exists.
        QFile file(logPath(date));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The lines of today's file without their time stamps, after checking each stamp.
    QStringList blockLines(const QDate& date) const
    {
        QStringList out;
        const QString text = QString::fromUtf8(fileBytes(date));
        static const QRegularExpression stamp(QStringLiteral("^\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\] "));
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
            // helper returns a list. A line with a bad stamp is reported and still cut.
            EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
            // The stamp takes 22 characters: bracket, 10 for the date, space, 8 for the time,
            // bracket, space.
            out << line.mid(22);
        }
        return out;
    }
    QDate today() const { return clock->now().date(); }

    std::shared_ptr<tarvo::test::FakeClock> clock;
};

TEST_F(AppLoggerTest, DebugAndInfoWriteNothing)
{
    // An error argument does not lift a debug event into the file.
    appLogger().debug(QStringLiteral("[Test] debug"), QStringLiteral("error"));
    appLogger().info(QStringLiteral("[Test] info"));
    EXPECT_TRUE(QFile::exists(logPath(today())));  // the day's file is made when the logger starts
    EXPECT_TRUE(fileBytes(today()).isEmpty());
}

TEST_F(AppLoggerTest, WarningIsAFramedBlockWithTheTimeOnEveryLine)
{
    appLogger().warning(QStringLiteral("[Test] disk is slow"));
    const QString text = QString::fromUtf8(fileBytes(today()));
    const QString stamp = QStringLiteral("[2026-03-09 14:30:05] ");
    EXPECT_EQ(text, stamp + kTop + QLatin1Char('\n') + stamp + QStringLiteral("│ ⚠️ [Test] disk is slow\n") + stamp +
                        kBottom + QLatin1Char('\n'));
}

TEST_F(AppLoggerTest, ErrorWithAStackOfTenFramesKeepsThree)
{
    QStringList frames;
    for (int i = 0; i < 10; ++i)
        frames << QStringLiteral("#%1      frame%1 (src/file.cpp:%2)").arg(i).arg(10 + i);
    // After both inserts the list runs frame0, blank, logger frame, frame1, frame2 and on to
    // frame9. Taking the first three entries and then filtering would leave only frame0, so the
    // limit of three has to apply to the frames that survive.
    frames.insert(1, QString());                                              // blank lines are skipped
    frames.insert(2, QStringLiteral("#1      tarvo::AppLogger::warning()"));  // so are the logger's own frames
    appLogger().error(QStringLiteral("[Test] failed"), QStringLiteral("StateError: broken\nsecond line"),
                      frames.join(QLatin1Char('\n')));
    EXPECT_EQ(blockLines(today()), QStringList({kTop, QStringLiteral("│ StateError: broken"),
                                                QStringLiteral("│ second line"), kMiddle,
                                                QStringLiteral("│ #0   frame0 (src/file.cpp:10)"),
                                                QStringLiteral("│ #1   frame1 (src/file.cpp:11)"),
                                                QStringLiteral("│ #2   frame2 (src/file.cpp:12)"), kMiddle,
                                                QStringLiteral("│ ⛔ [Test] failed"), kBottom}));
}

TEST_F(AppLoggerTest, ErrorWithoutAStackTakesTheCurrentOne)
{
    appLogger().fatal(QStringLiteral("[Test] fatal"), QStringLiteral("boom"));
    const QStringList lines = blockLines(today());
    // Seven lines is the smallest block with a stack: top rule, error text, middle rule, one
    // frame, middle rule, message, bottom rule. ASSERT keeps the fixed indexes below within range.
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines.at(2), kMiddle);
    EXPECT_TRUE(lines.at(3).startsWith(QStringLiteral("│ #0   ")));
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(QStringLiteral("AppLogger"))) << line.toStdString();
    // Counted from the end, because the number of frames above the message can vary.
    EXPECT_EQ(lines.at(lines.size() - 2), QStringLiteral("│ 👾 [Test] fatal"));
}

// The first frame of a current stack is the code that logged, never the logger's own helpers,
// whether or not their names reach the symbol table.
TEST_F(AppLoggerTest, TheCurrentStackStartsAtTheCodeThatLogged)
{
    appLogger().error(QStringLiteral("[Test] failed"), QStringLiteral("boom"));
    const QStringList lines = blockLines(today());
    // Index 3 holds the first frame, after the top rule, the single line of error text and the
    // middle rule.
    ASSERT_GE(lines.size(), 4);
    ASSERT_TRUE(lines.at(3).startsWith(QStringLiteral("│ #0   "))) << lines.at(3).toStdString();
    EXPECT_FALSE(lines.at(3).contains(QStringLiteral("libapp"))) << lines.at(3).toStdString();
    EXPECT_TRUE(lines.at(3).contains(QStringLiteral("test_core"))) << lines.at(3).toStdString();
}

TEST_F(AppLoggerTest, EveryMessageLineCarriesTheEmojiAndNoColourReachesTheFile)
{
    // Covers a plain colour code, a reset and a code with two parameters. Each must vanish whole,
    // leaving no "[31m" behind in the text.
    appLogger().warning(QStringLiteral("[Test] first\n\x1b[31msecond\x1b[0m in \x1b[1;33mcolour"));
    EXPECT_EQ(blockLines(today()), QStringList({kTop, QStringLiteral("│ ⚠️ [Test] first"),
                                                QStringLiteral("│ ⚠️ second in colour"), kBottom}));
    EXPECT_FALSE(fileBytes(today()).contains('\x1b'));
}

TEST_F(AppLoggerTest, BlocksFromSeveralThreadsNeverInterleave)
{
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t)
        threads << QThread::create([t] {
            for (int i = 0; i < 50; ++i)
                appLogger().warning(QStringLiteral("[Test] thread %1 line %2").arg(t).arg(i));
        });
    for (QThread* thread : threads)
        thread->start();
    for (QThread* thread : threads) {
        // A QThread must have finished before it is deleted, and the file is complete only once
        // all four writers are done.
        thread->wait();
        delete thread;
    }
    const QStringList lines = blockLines(today());
    // 4 threads with 50 warnings of 3 lines each give 600 lines. ASSERT, because the loop below
    // reads i + 1 and i + 2.
    ASSERT_EQ(lines.size(), 4 * 50 * 3);
    // Blocks may come in any order between threads; what counts is that each group of three lines
    // is one whole block.
    for (qsizetype i = 0; i < lines.size(); i += 3) {
        EXPECT_EQ(lines.at(i), kTop);
        EXPECT_TRUE(lines.at(i + 1).startsWith(QStringLiteral("│ ⚠️ [Test] thread")));
        EXPECT_EQ(lines.at(i + 2), kBottom);
    }
}

TEST_F(AppLoggerTest, RecentLogsAreTheLastLinesOfTodaysFile)
{
    EXPECT_EQ(appLogger().getRecentLogs(), QString());  // file exists but is empty
    QStringList written;
    for (int i = 1; i <= 250; ++i)
        written << QStringLiteral("line %1").arg(i);
    QFile file(logPath(today()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((written.mid(0, 40).join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    file.close();
    EXPECT_EQ(appLogger().getRecentLogs(100), written.mid(0, 40).join(QLatin1Char('\n')));
    EXPECT_EQ(appLogger().getRecentLogs(5), written.mid(35, 5).join(QLatin1Char('\n')));

    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((written.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    file.close();
    EXPECT_EQ(appLogger().getRecentLogs(), written.mid(50).join(QLatin1Char('\n')));  // 200 by default
}

TEST_F(AppLoggerTest, AProcessRunningPastMidnightKeepsItsStartDayFile)
{
    const QDate day1(2026, 3, 9);
    clock->setNow(QDateTime(day1, QTime(23, 59, 30)));
    AppLogger::reset([c = clock] { return c->now(); });
    appLogger().warning(QStringLiteral("[Test] before midnight"));

    // 23:59:30 plus 60 seconds is 00:00:30 on the next day. The stamp follows the clock from here
    // on, while the file stays the one picked at reset.
    clock->advance(60s);
    const QDate day2 = clock->now().date();
    ASSERT_EQ(day2, day1.addDays(1));
    appLogger().warning(QStringLiteral("[Test] after midnight"));
    const QString text = QString::fromUtf8(fileBytes(day1));
    EXPECT_TRUE(text.contains(QStringLiteral("[2026-03-09 23:59:30] │ ⚠️ [Test] before midnight")));
    EXPECT_TRUE(text.contains(QStringLiteral("[2026-03-10 00:00:30] │ ⚠️ [Test] after midnight")));
    EXPECT_FALSE(QFile::exists(logPath(day2)));

    // The reader looks for the new day's file: empty until some window creates it.
    EXPECT_EQ(appLogger().getRecentLogs(), QString());
    env.writeFile(QStringLiteral("support/logs/tarvo_2026-03-10.log"), "from another window\n");
    EXPECT_EQ(appLogger().getRecentLogs(), QStringLiteral("from another window"));
}

TEST_F(AppLoggerTest, RecentLogsPassThroughTheDiagnosticScrubber)
{
    appLogger().warning(QStringLiteral("[Test] token=abc123 for /home/someone"));
    QStringList seen;
    // The scrubber gets the text as it stands in the file, so the secret is replaced on reading
    // and not on writing. It is called once for the whole result, not once per line.
    AppLogger::setDiagnosticScrubber([&seen](const QString& text) {
        seen << text;
        return QString(text).replace(QStringLiteral("abc123"), QStringLiteral("<redacted>"));
    });
    const QString recent = appLogger().getRecentLogs();
    // Cleared before the ASSERT, which may leave the test early: the lambda refers to the local
    // `seen` and must not be called after it is gone.
    AppLogger::setDiagnosticScrubber({});
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.first().contains(QStringLiteral("abc123")));
    EXPECT_TRUE(recent.contains(QStringLiteral("token=<redacted>")));
    EXPECT_FALSE(recent.contains(QStringLiteral("abc123")));
}

TEST_F(AppLoggerTest, AFolderThatCannotBeMadeDropsEventsQuietly)
{
    QDir(env.path(QStringLiteral("support"))).removeRecursively();
    env.writeFile(QStringLiteral("support"), "a file where the folder should be");
    // The logger from SetUp started while the folder could still be made, so it has to start again
    // to meet the blocked path.
    AppLogger::reset([c = clock] { return c->now(); });
    appLogger().error(QStringLiteral("[Test] nowhere to go"), QStringLiteral("e"));
    EXPECT_EQ(appLogger().getRecentLogs(), QString());
    EXPECT_NO_THROW(AppLogger::cleanOldLogs());
}

TEST_F(AppLoggerTest, CleanOldLogsDeletesOnlyLogFilesOlderThanAWeek)
{
    const auto aged = [this](const QString& name, std::chrono::seconds age, bool folder = false) {
        const QString path = env.path(QStringLiteral("support/logs/") + name);
        if (folder)
            QDir().mkpath(path);
        else
            env.writeFile(QStringLiteral("support/logs/") + name, "x");
        // Set after the file is written, since writing would renew the time. Ages count back from
        // the real file clock, not from the fixture's fake one.
        std::filesystem::last_write_time(path.toStdString(), std::filesystem::file_time_type::clock::now() - age);
        return path;
    };
    constexpr auto day = std::chrono::hours(24);
    const QString eightDays = aged(QStringLiteral("tarvo_old.log"), 8 * day);
    const QString otherBrand = aged(QStringLiteral("pelkin_old.log"), 30 * day);
    // Pins the limit: 7 days and 23 hours still counts as 7 whole days and is kept, while 8 days
    // is deleted.
    const QString almost = aged(QStringLiteral("tarvo_recent.log"), 7 * day + std::chrono::hours(23));
    const QString notLog = aged(QStringLiteral("notes.txt"), 30 * day);
    // The name contains ".log" but does not end in it, so it is kept. The prefix plays no part, as
    // the deleted pelkin_old.log shows.
    const QString backup = aged(QStringLiteral("tarvo.log.bak"), 30 * day);
    const QString folder = aged(QStringLiteral("archive.log"), 30 * day, true);

    AppLogger::cleanOldLogs();
    EXPECT_FALSE(QFile::exists(eightDays));
    EXPECT_FALSE(QFile::exists(otherBrand));
    for (const QString& kept : {almost, notLog, backup, folder})
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // With the folder gone there is nothing to list, and cleaning must still not throw.
    QDir(env.path(QStringLiteral("support/logs"))).removeRecursively();
    EXPECT_NO_THROW(AppLogger::cleanOldLogs());
}

} // namespace
