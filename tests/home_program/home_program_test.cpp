// The home screen's road as a user walks it: the real `tarvo` in a display of its own, a link
// typed into the link field with xdotool, a link pasted from the clipboard, three links as a batch
// and a link that is not there. What the user sees is read through AT-SPI; what is left behind
// (the files, ffprobe on them, the rows of the SQLite file after a normal quit) is read directly.
//
// The program must reach a media server on 127.0.0.1 and nothing else, so the test runs itself
// again inside a network namespace whose loopback is up (unshare), with its own session bus (for
// the accessibility bus) and its own X display; the server then runs in that inner run.
#include "core/l10n/localization.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "shell/left_nav_rail.h"
#include "support/program_session_test.h"
#include "support/inner_session.h"
#include "support/program_session_steps.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <iostream>
#include "support/test_paths.h"

namespace {

using namespace tarvo::test;

const QString kTarvo = (tarvo::test::buildDir() + QStringLiteral("/bin/tarvo"));

struct Row {
    QString url;
    QString status;
    QString savePath;
    QString filename;
    QString errorMessage;
};

// The downloads rows of the program's database, read after it has quit.
QList<Row> readRows(const QString& databasePath)
{
    QList<Row> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT url, status, save_path, filename, error_message FROM downloads ORDER BY id", -1, &statement,
                           nullptr) == SQLITE_OK) {
        auto column = [statement](int i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            return text ? QString::fromUtf8(text) : QString();
        };
        while (sqlite3_step(statement) == SQLITE_ROW)
            rows.append(Row{column(0), column(1), column(2), column(3), column(4)});
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// The states of the one-click executions ("hero-" ids), oldest first.
QStringList readHeroExecutions(const QString& databasePath)
{
    QStringList states;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT state FROM playlist_execution_sessions WHERE id LIKE 'hero-%' ORDER BY rowid", -1,
                               &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                states << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return states;
}

class HomeProgram : public ProgramSessionTest {
protected:
    InnerSession programSession() const override
    {
        return sessionWithTools({QStringLiteral("xdotool"), QStringLiteral("xclip"), QStringLiteral("ffmpeg")});
    }


    QProcessEnvironment programEnvironment() const { return programEnvironmentInside(env.path(QStringLiteral("home"))); }

    QString tool(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(programEnvironment());
        process.start(program, arguments);
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    int drive(const QStringList& arguments) { return runAtspiDriver(arguments, programEnvironment()).exitCode; }
    QStringList listRows()
    {
        return runAtspiDriver({QStringLiteral("rows"), QStringLiteral("Downloads")}, programEnvironment())
            .output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString shownTexts() { return runAtspiDriver({QStringLiteral("texts")}, programEnvironment()).output; }
    void typeAndEnter(const QString& text)
    {
        ASSERT_TRUE(typeIntoField(programEnvironment(), QStringLiteral("Address"), text)) << shownTexts().toStdString();
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    }
    // A PNG of the whole screen per step, under the build folder, for a person to look at.
    void screenshot(const QString& step)
    {
        const QString folder = (tarvo::test::buildDir() + QStringLiteral("/screenshots/home_program"));
        QDir().mkpath(folder);
        tool(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                        QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-i"),
                                        qEnvironmentVariable("DISPLAY"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                                        folder + QLatin1Char('/') + step + QStringLiteral(".png")});
    }
    // Waits until the list shows this many completed downloads.
    bool waitForCompleted(int count, int timeoutMs = 90000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            const QStringList rows = listRows();
            if (rows.filter(QStringLiteral("Completed")).size() >= count)
                return true;
            QTest::qWait(500);
        }
        return false;
    }
};

TEST_F(HomeProgram, TypedPastedAndBatchedLinksDownloadAndAMissingOneBecomesAFailedRow)
{
    if (runInside())
        return;

    TestHttpServer media;
    ASSERT_TRUE(media.start());
    const QString clip = TestMedia::mp4(2);
    for (const QString& name : {QStringLiteral("typed"), QStringLiteral("pasted"), QStringLiteral("one"),
                                QStringLiteral("two"), QStringLiteral("three")})
        media.routeFile(QStringLiteral("/%1.mp4").arg(name), clip, "video/mp4");
    auto link = [&](const QString& name) { return media.url(QStringLiteral("/%1.mp4").arg(name)).toString(); };

    QProcess tarvo;
    tarvo.setProcessEnvironment(programEnvironment());
    tarvo.setProcessChannelMode(QProcess::MergedChannels);
    tarvo.start(kTarvo, {});
    ASSERT_TRUE(tarvo.waitForStarted(30000));
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("60")}), 0)
        << tarvo.readAll().toStdString();
    screenshot(QStringLiteral("1-home"));

    // Typed and Enter.
    typeAndEnter(link(QStringLiteral("typed")));
    ASSERT_TRUE(waitForCompleted(1)) << listRows().join(QLatin1Char('\n')).toStdString();
    screenshot(QStringLiteral("2-typed-completed"));

    // Pasted: the download button on an empty field takes the clipboard's link.
    QProcess clipboard;
    clipboard.setProcessEnvironment(programEnvironment());
    clipboard.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    ASSERT_TRUE(clipboard.waitForStarted());
    clipboard.write(link(QStringLiteral("pasted")).toUtf8());
    clipboard.closeWriteChannel();
    // The empty field's button opens the browser until it sees the copied link. Xvfb does not
    // always announce a clipboard change, so the pointer on the button makes it look (the
    // button may have switched already, then there is no "Open browser" to point at).
    // xclip owns the clipboard a moment after it started.
    QTest::qWait(500);
    drive({QStringLiteral("hover"), QStringLiteral("Open browser")});
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Paste and download"), QStringLiteral("20")}), 0);
    ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Paste and download")}), 0);
    EXPECT_TRUE(waitForCompleted(2)) << listRows().join(QLatin1Char('\n')).toStdString();
    clipboard.kill();
    clipboard.waitForFinished();
    screenshot(QStringLiteral("3-pasted-completed"));

    // Three links at once open the batch import; accepting it starts all three.
    typeAndEnter(QStringList{link(QStringLiteral("one")), link(QStringLiteral("two")), link(QStringLiteral("three"))}
                     .join(QLatin1Char(' ')));
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Download 3"), QStringLiteral("20")}), 0);
    screenshot(QStringLiteral("4-batch-dialog"));
    ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Download 3")}), 0);
    // The batch's downloads are one group row that counts them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return listRows().filter(QStringLiteral("Completed 3")).size() == 1; }, 150000))
        << listRows().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(listRows().filter(QStringLiteral("Completed")).size(), 3) << listRows().join(QLatin1Char('\n')).toStdString();
    screenshot(QStringLiteral("5-batch-completed"));

    // A link that is not there: a failed row named after the host, which tells the failure itself.
    typeAndEnter(media.url(QStringLiteral("/watch/missing")).toString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return listRows().filter(QStringLiteral("Failed")).size() == 1; }, 60000))
        << listRows().join(QLatin1Char('\n')).toStdString();
    const QString shownAfterFailure = shownTexts();
    screenshot(QStringLiteral("6-missing-failed-row"));

    // A media file link that is not there either: analysis fails, the direct fetch takes it and fails
    // too; the program must record the failure and keep running.
    typeAndEnter(media.url(QStringLiteral("/missing.mp4")).toString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return listRows().filter(QStringLiteral("Failed")).size() == 2; }, 60000))
        << listRows().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(tarvo.state(), QProcess::Running);

    // A normal quit, then what is left behind.
    const bool quitByKeyboard = quitFromTheKeyboard(programEnvironment(), tarvo);
    EXPECT_TRUE(quitByKeyboard) << "Ctrl+Q ends the program";
    if (!quitByKeyboard) {
        tarvo.terminate();
        tarvo.waitForFinished(10000);
    }
    if (tarvo.exitStatus() != QProcess::NormalExit)
        std::cerr << tarvo.readAll().toStdString();
    EXPECT_EQ(tarvo.exitStatus(), QProcess::NormalExit);

    QList<Row> rows = readRows(env.path(QStringLiteral("home/Documents/tarvo.db")));
    // A single media link started from the header is an execution of its own: the typed, the
    // pasted and the missing file's; the batch and the page that is not there took the start road.
    const QStringList heroes = readHeroExecutions(env.path(QStringLiteral("home/Documents/tarvo.db")));
    EXPECT_EQ(heroes, (QStringList{QStringLiteral("completed"), QStringLiteral("completed"), QStringLiteral("failed")}));
    ASSERT_EQ(rows.size(), 7);
    const Row missingFile = rows.takeLast();
    EXPECT_EQ(missingFile.status, QStringLiteral("failed"));
    const Row failed = rows.takeLast();
    EXPECT_EQ(failed.status, QStringLiteral("failed"));
    EXPECT_EQ(failed.filename, QStringLiteral("127.0.0.1.url"));
    // The row tells the failure; no notice repeated the hint of its class beside it.
    ASSERT_TRUE(tarvo::Localization::instance().load(QStringLiteral("en")));
    const QString hint = tarvo::Localization::instance().tr(
        tarvo::DownloadErrorCodeX::hintKey(tarvo::DownloadErrorCodeX::fromStoredMessage(failed.errorMessage)
                                               .value_or(tarvo::DownloadErrorCode::unknown)));
    EXPECT_EQ(tarvo::DownloadErrorCodeX::fromStoredMessage(failed.errorMessage), tarvo::DownloadErrorCode::videoNotFound);
    EXPECT_FALSE(hint.isEmpty());
    EXPECT_FALSE(shownAfterFailure.contains(hint)) << shownAfterFailure.toStdString();
    for (const Row& row : rows) {
        EXPECT_EQ(row.status, QStringLiteral("completed")) << row.url.toStdString();
        const QString file = QDir(row.savePath).filePath(row.filename);
        ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        EXPECT_TRUE(file.startsWith(env.path(QStringLiteral("home")))) << file.toStdString();
        const QJsonObject probe = TestMedia::probe(file);
        EXPECT_FALSE(probe.value(QStringLiteral("streams")).toArray().isEmpty()) << file.toStdString();
    }
}

// A database file overwritten by garbage: the program opens its failure screen, the user starts
// again with an empty database, and a download can be made again; the damaged file is kept.
TEST_F(HomeProgram, ADamagedDatabaseIsSetAsideAndDownloadsWorkAgain)
{
    if (runInside())
        return;

    TestHttpServer media;
    ASSERT_TRUE(media.start());
    media.routeFile(QStringLiteral("/after.mp4"), TestMedia::mp4(2), "video/mp4");
    const QByteArray garbage(16384, 'x');
    const QString database = env.writeFile(QStringLiteral("home/Documents/tarvo.db"), garbage);

    QProcess tarvo;
    tarvo.setProcessEnvironment(programEnvironment());
    tarvo.setProcessChannelMode(QProcess::MergedChannels);
    tarvo.start(kTarvo, {});
    ASSERT_TRUE(tarvo.waitForStarted(30000));
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Start again with an empty database"), QStringLiteral("60")}), 0)
        << tarvo.readAll().toStdString();
    EXPECT_TRUE(shownTexts().contains(database));
    screenshot(QStringLiteral("damaged-1-failure"));
    ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Start again with an empty database")}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Continue"), QStringLiteral("30")}), 0);
    const QStringList kept = QDir(env.path(QStringLiteral("home/Documents"))).entryList({QStringLiteral("tarvo.damaged-*.db")});
    ASSERT_EQ(kept.size(), 1);
    const QString keptPath = env.path(QStringLiteral("home/Documents/") + kept.first());
    EXPECT_TRUE(shownTexts().contains(keptPath));
    screenshot(QStringLiteral("damaged-2-kept"));
    ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Continue")}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("60")}), 0);

    typeAndEnter(media.url(QStringLiteral("/after.mp4")).toString());
    EXPECT_TRUE(waitForCompleted(1)) << listRows().join(QLatin1Char('\n')).toStdString();
    if (!quitFromTheKeyboard(programEnvironment(), tarvo)) {
        tarvo.terminate();
        tarvo.waitForFinished(10000);
    }

    const QList<Row> rows = readRows(database);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().status, QStringLiteral("completed"));
    QFile damaged(keptPath);
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged.readAll(), garbage) << "the damaged file is kept whole";
}

} // namespace

// The rail's language and theme switches as a user works them: Arabic picked in the language menu
// renames what is on the screen at once, the dark-theme button then offers the light theme, and
// both choices are still there after a restart.
TEST_F(HomeProgram, TheRailsLanguageAndThemeChoicesHoldAcrossARestart)
{
    if (runInside())
        return;

    tarvo::Localization& l10n = tarvo::Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const QString englishAddress = l10n.tr(QStringLiteral("home.urlLabel"));
    ASSERT_TRUE(l10n.load(QStringLiteral("ar")));
    const QString arabicAddress = l10n.tr(QStringLiteral("home.urlLabel"));
    const QString arabicDark = l10n.tr(QStringLiteral("settings.themeDark"));
    const QString arabicLight = l10n.tr(QStringLiteral("settings.themeLight"));
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    ASSERT_NE(arabicAddress, englishAddress);
    // The menu lists the languages in a fixed order; the keyboard walks it to Arabic.
    const qsizetype arabic = tarvo::railLanguageCodes().indexOf(QStringLiteral("ar"));
    ASSERT_GE(arabic, 0);

    auto start = [&](QProcess& program) {
        program.setProcessEnvironment(programEnvironment());
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(kTarvo, {});
        return program.waitForStarted(30000);
    };
    auto quit = [&](QProcess& program) {
        const bool quitByKeyboard = quitFromTheKeyboard(programEnvironment(), program);
        EXPECT_TRUE(quitByKeyboard) << "Ctrl+Q ends the program";
        if (!quitByKeyboard) {
            program.terminate();
            program.waitForFinished(10000);
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAll().toStdString();
    };
    {
        QProcess program;
        ASSERT_TRUE(start(program));
        ASSERT_EQ(drive({QStringLiteral("wait"), englishAddress, QStringLiteral("60")}), 0) << program.readAll().toStdString();
        // The menu is a window of its own, outside the accessibility tree: the click has opened it
        // once the program shows one window more.
        const auto shownWindows = [&] {
            return tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                                    QString::number(program.processId())})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                .size();
        };
        const qsizetype windowsBefore = shownWindows();
        ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("English")}), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownWindows() > windowsBefore; }, 20000));
        QStringList keys{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")};
        for (qsizetype i = 0; i <= arabic; ++i)
            keys << QStringLiteral("Down");
        tool(QStringLiteral("xdotool"), keys);
        screenshot(QStringLiteral("switch-0-language-menu"));
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        EXPECT_EQ(drive({QStringLiteral("wait"), arabicAddress, QStringLiteral("30")}), 0) << shownTexts().toStdString();
        ASSERT_EQ(drive({QStringLiteral("wait"), arabicDark, QStringLiteral("20")}), 0) << shownTexts().toStdString();
        ASSERT_EQ(drive({QStringLiteral("click"), arabicDark}), 0);
        EXPECT_EQ(drive({QStringLiteral("wait"), arabicLight, QStringLiteral("30")}), 0) << shownTexts().toStdString();
        screenshot(QStringLiteral("switch-1-arabic-dark"));
        quit(program);
    }
    QProcess program;
    ASSERT_TRUE(start(program));
    EXPECT_EQ(drive({QStringLiteral("wait"), arabicAddress, QStringLiteral("60")}), 0) << program.readAll().toStdString();
    // The theme button offers the light theme: the dark one is in effect.
    EXPECT_EQ(drive({QStringLiteral("wait"), arabicLight, QStringLiteral("30")}), 0) << shownTexts().toStdString();
    screenshot(QStringLiteral("switch-2-after-restart"));
    quit(program);
}
