// The player's screens as a user meets them in the real program: finished downloads in the
// program's own SQLite file, a row's menu in the home list opens the video, the song and the
// picture in their full screens, and Escape goes back to the list. Screenshots per brand, light and
// dark, for a person to look at.
#include "core/l10n/localization.h"
#include "support/inner_session.h"
#include "support/temp_environment.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using namespace tarvo::test;

// Steers the built program from outside, inside a nested desktop session: xdotool sends keys and
// pointer events, and the accessibility driver finds controls by their names. Every brand present
// in the bin folder gets its own home, a first run that creates the database, rows written
// straight into that database, then a light run and a dark run that open three files and return to
// the list. The order matters: the media files are copied before seed reads their sizes, and the
// first run is told to quit before seed opens its database. The outer process relaunches the test
// through runInside and returns.
class PlayerScreensProgram : public TempEnvTest {
protected:
    // The availability check in SetUp and the relaunch in runInside both take this one
    // description, so a tool that the test starts to use belongs in this list.
    static InnerSession session()
    {
        InnerSession s;
        s.tools = {QStringLiteral("xdotool"), QStringLiteral("ffmpeg")};
        return s;
    }
    void SetUp() override
    {
        TempEnvTest::SetUp();
        // The inner process already runs in the session, so the question whether one can be
        // started is left to the outer one.
        if (insideInnerSession())
            return;
        // An empty answer means that nothing is missing; a filled one becomes the reason printed
        // with the skip.
        const QString unavailable = innerSessionUnavailable(session());
        if (!unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
    }
    // True sends the test body straight back, because the work was done by the relaunched process;
    // false means that this is that process and the body goes on.
    bool runInside() { return runCurrentTestInside(session()); }

    // Hands back standard output alone. The exit code is dropped, so a tool that fails looks like
    // one that printed nothing, and callers have to look for its effect on the screen.
    QString runTool(const QProcessEnvironment& environment, const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        // Blocks for up to 60 seconds. A tool still running after that is killed when the local
        // QProcess is destroyed on return.
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    // Zero is read as success throughout: the name was found, or the hover or click was carried
    // out.
    int drive(const QProcessEnvironment& environment, const QStringList& arguments)
    {
        return runAtspiDriver(arguments, environment).exitCode;
    }
    // A picture that cannot be taken does not fail the test, since the result of the tool is not
    // looked at.
    void shoot(const QProcessEnvironment& environment, const QString& step)
    {
        const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/player_screens_program");
        QDir().mkpath(folder);
        // "-y" replaces the picture of an earlier run without asking, and one video frame ends the
        // grab. The display is read from this process's own variables, not from the environment
        // passed in.
        runTool(environment, QStringLiteral("ffmpeg"),
                {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("x11grab"),
                 QStringLiteral("-i"), qEnvironmentVariable("DISPLAY"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                 folder + QLatin1Char('/') + step + QStringLiteral(".png")});
    }
    bool startProgram(QProcess& program, const QString& executable, const QProcessEnvironment& environment)
    {
        program.setProcessEnvironment(environment);
        // With both channels merged, the readAll in a failed assertion shows the program's error
        // output as well as its normal output.
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(executable, {});
        // A started process does not yet have a window, so callers go on to wait for the settings
        // entry before they send any input.
        return program.waitForStarted(30000);
    }
    // The shortcut lets the program leave by its own route; terminate follows if it still runs
    // after 30 seconds. The next step opens the same home and database, so this waits for the end
    // instead of returning at once.
    void quitProgram(QProcess& program, const QProcessEnvironment& environment)
    {
        runTool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")});
        if (!program.waitForFinished(30000)) {
            program.terminate();
            program.waitForFinished(10000);
        }
    }
    // The finished downloads, written into the program's own database after its first run.
    bool seed(const QString& home, const QString& folder)
    {
        QString database;
        // The database is searched for by its ending anywhere below the home, so the test needs no
        // knowledge of the program's folder layout. It relies on the home holding one such file.
        QDirIterator it(env.path(home), {QStringLiteral("*.db")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext() && database.isEmpty())
            database = it.next();
        if (database.isEmpty())
            return false;
        sqlite3* db = nullptr;
        if (sqlite3_open(database.toUtf8().constData(), &db) != SQLITE_OK)
            return false;
        // After a failed insert the && below skips the remaining ones, yet the database is still
        // closed before the result goes back.
        bool ok = true;
        for (const QString& name : {QStringLiteral("Picture.png"), QStringLiteral("Song.mp3"), QStringLiteral("Clip.mp4")}) {
            const QString sql = QStringLiteral("INSERT INTO downloads (url, filename, save_path, status, total_bytes, title) VALUES "
                                               "('https://example.test/%1', '%1', '%2', 'completed', %3, '%1')")
                                    .arg(name, folder)
                                    .arg(QFileInfo(QDir(folder).filePath(name)).size());
            ok = ok && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        }
        sqlite3_close(db);
        return ok;
    }
    // A row's menu, then its open entry.
    bool openFromMenu(const QProcessEnvironment& environment, const QString& row, const QString& openEntry)
    {
        // xdotool clicks wherever the pointer is, so the pointer has to rest on the row before the
        // button is pressed.
        if (drive(environment, {QStringLiteral("hover"), row}) != 0) {
            ADD_FAILURE() << "no row " << row.toStdString();
            return false;
        }
        // Button 3 is the right mouse button in X.
        runTool(environment, QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("3")});
        // The keys that follow are meant for the menu; sent before it is open they would reach the
        // list instead.
        QTest::qWait(400);
        // The menu's first entry is the open entry; its items are not in the accessibility tree.
        Q_UNUSED(openEntry);
        runTool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Down")});
        runTool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        // True says that the keys were sent, not that a screen opened. The callers find that out
        // by waiting for the screen's mark.
        return true;
    }
    // Asks for the name again and again, giving it 0.3 seconds to turn up each time; the first
    // miss counts as gone. The time limit is looked at between rounds, so the last round may run a
    // little past it.
    bool waitGone(const QProcessEnvironment& environment, const QString& name, int timeoutMs = 15000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            if (drive(environment, {QStringLiteral("wait"), name, QStringLiteral("0.3")}) != 0)
                return true;
            QTest::qWait(300);
        }
        return false;
    }
    // Gives back the whole line of the first row that contains the part, because hover is called
    // with the full row name. An empty string means no such row, which lets callers use it as a
    // probe too.
    QString rowNamed(const QProcessEnvironment& environment, const QString& part)
    {
        const QStringList rows =
            runAtspiDriver({QStringLiteral("rows"), QStringLiteral("Downloads")}, environment).output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& row : rows)
            if (row.contains(part))
                return row;
        return {};
    }
};

TEST_F(PlayerScreensProgram, FromHomesListAVideoASongAndAPictureOpenInTheirScreensAndCloseBackToTheList)
{
    if (runInside())
        return;
    tarvo::Localization& l10n = tarvo::Localization::instance();
    // Controls are looked up by the words of the English language file, so they are found only
    // while the program itself shows English.
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const QString settings = l10n.tr(QStringLiteral("navigation.settings"));
    const QString home = l10n.tr(QStringLiteral("navigation.home"));
    const QString openEntry = l10n.tr(QStringLiteral("contextMenu.openFile"));
    // Each of the three marks stands for a whole screen: its appearance means opened and its
    // absence means closed. A replacement must therefore be a text that the home list does not
    // show.
    const QString videoMark = l10n.tr(QStringLiteral("player.rewind10s"));
    const QString audioMark = l10n.tr(QStringLiteral("player.audioPlayerTitle"));
    const QString imageMark = l10n.tr(QStringLiteral("player.resetZoom"));
    const QString darkTheme = l10n.tr(QStringLiteral("settings.themeDark"));

    const QString bin = tarvo::test::buildDir() + QStringLiteral("/bin/");
    for (const QString& brand : {QStringLiteral("tarvo"), QStringLiteral("tarvo-corvanta"), QStringLiteral("tarvo-norpeqx"),
                                 QStringLiteral("tarvo-pelkin")}) {
        // Brands that were not built are passed over, and the environment variable narrows the run
        // to the first brand.
        if (!QFileInfo::exists(bin + brand) || (qEnvironmentVariableIsSet("PLAYER_SCREENS_ONE_BRAND") && brand != QStringLiteral("tarvo")))
            continue;
        SCOPED_TRACE(brand.toStdString());
        const QString homeDir = QStringLiteral("home-") + brand;
        const QProcessEnvironment environment = programEnvironmentInside(env.path(homeDir));
        const QString media = env.path(homeDir + QStringLiteral("/Media"));
        QDir().mkpath(media);
        // QFile::copy does not create folders, hence the mkpath before it. The three target names
        // have to match the ones listed in seed.
        QFile::copy(TestMedia::mp4(30, QSize(640, 360)), media + QStringLiteral("/Clip.mp4"));
        QFile::copy(TestMedia::mp3(30), media + QStringLiteral("/Song.mp3"));
        QFile::copy(TestMedia::png(QSize(320, 200)), media + QStringLiteral("/Picture.png"));
        {
            // The inner block ends the life of this process object before seed writes to the
            // database the run created.
            QProcess first;
            ASSERT_TRUE(startProgram(first, bin + brand, environment));
            ASSERT_EQ(drive(environment, {QStringLiteral("wait"), settings, QStringLiteral("60")}), 0) << first.readAll().toStdString();
            quitProgram(first, environment);
        }
        ASSERT_TRUE(seed(homeDir, media));

        // Light comes first because no step selects it: that run takes the look a new home starts
        // with. The dark run then changes the setting through the settings page.
        for (const bool dark : {false, true}) {
            const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            QProcess program;
            ASSERT_TRUE(startProgram(program, bin + brand, environment));
            ASSERT_EQ(drive(environment, {QStringLiteral("wait"), settings, QStringLiteral("60")}), 0) << program.readAll().toStdString();
            if (dark) {
                ASSERT_EQ(drive(environment, {QStringLiteral("click"), settings}), 0);
                ASSERT_EQ(drive(environment, {QStringLiteral("wait"), darkTheme, QStringLiteral("30")}), 0);
                ASSERT_EQ(drive(environment, {QStringLiteral("click"), darkTheme}), 0);
                QTest::qWait(800);
                ASSERT_EQ(drive(environment, {QStringLiteral("click"), home}), 0);
                // The list is built anew in the new theme: its rows settle first.
                QTest::qWait(1500);
            }
            QString clipRow;
            // The condition also fills clipRow, so the row found by the last poll is the one
            // opened below. If none turns up, the texts on screen are printed.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !(clipRow = rowNamed(environment, QStringLiteral("Clip"))).isEmpty(); }, 30000))
                << runAtspiDriver({QStringLiteral("texts")}, environment).output.toStdString();

            // The video.
            ASSERT_TRUE(openFromMenu(environment, clipRow, openEntry));
            // (A pointer movement brings the bars back after they hid.)
            auto wake = [&] { runTool(environment, QStringLiteral("xdotool"), {QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("3"), QStringLiteral("3")}); };
            // The mark belongs to bars that hide themselves, so the pointer is moved before every
            // look; without that the wait could miss a screen that is open.
            ASSERT_TRUE(QTest::qWaitFor([&] {
                wake();
                return drive(environment, {QStringLiteral("wait"), videoMark, QStringLiteral("1")}) == 0;
            }, 30000)) << runAtspiDriver({QStringLiteral("texts")}, environment).output.toStdString();
            QTest::qWait(2500);
            // The bars may have hidden again during the pause, so they are called back and given
            // 300 ms before the picture is taken.
            wake();
            QTest::qWait(300);
            shoot(environment, brand + QStringLiteral("-video-") + theme);
            runTool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
            // Hidden bars would make the mark vanish even with the video still open. Moving the
            // pointer after Escape makes a missing mark mean a closed screen.
            wake();
            ASSERT_TRUE(waitGone(environment, videoMark)) << "Escape closes the video screen";
            EXPECT_FALSE(rowNamed(environment, QStringLiteral("Clip")).isEmpty()) << "back on the list";

            // The song.
            ASSERT_TRUE(openFromMenu(environment, rowNamed(environment, QStringLiteral("Song")), openEntry));
            // The title is waited for without moving the pointer, unlike the video's mark.
            ASSERT_EQ(drive(environment, {QStringLiteral("wait"), audioMark, QStringLiteral("30")}), 0);
            QTest::qWait(800);
            shoot(environment, brand + QStringLiteral("-audio-") + theme);
            runTool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
            ASSERT_TRUE(waitGone(environment, audioMark));

            // The picture.
            ASSERT_TRUE(openFromMenu(environment, rowNamed(environment, QStringLiteral("Picture")), openEntry));
            ASSERT_EQ(drive(environment, {QStringLiteral("wait"), imageMark, QStringLiteral("30")}), 0);
            QTest::qWait(500);
            shoot(environment, brand + QStringLiteral("-image-") + theme);
            runTool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
            ASSERT_TRUE(waitGone(environment, imageMark));
            EXPECT_FALSE(rowNamed(environment, QStringLiteral("Picture")).isEmpty());
            // The dark run starts on the same home, so the light one has to be over first.
            quitProgram(program, environment);
        }
    }
}

} // namespace
