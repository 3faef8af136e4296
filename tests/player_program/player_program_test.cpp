// The player's settings row as a user meets it in the real program: the settings screen, opened
// from the rail, shows the hardware-decode row once the player is part of the program; switching it
// off is still off after a restart. A finished download chosen in the home list plays and pauses in
// the right panel; a video, a song and a picture open from home's list in their screens and close
// back to it; a finished video goes from the panel to the mini player, into the picture-in-picture
// window and back. Screenshots per brand, light and dark, for a person to look at.
#include "core/l10n/localization.h"
#include "core/utils/formatters.h"
#include "shell/left_nav_rail.h"
#include "support/pelkin_library_root.h"
#include "support/program_brands.h"
#include "support/inner_session.h"
#include "support/picture_share.h"
#include "support/program_session_steps.h"
#include "support/program_session_test.h"
#include "support/raw_texts_check.h"
#include "support/reading_start_on_screen.h"
#include "support/seeded_downloads.h"
#include "support/temp_environment.h"
#include "support/test_paths.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMultiHash>
#include <QRect>
#include <QRegularExpression>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <tuple>

namespace {

using namespace tarvo::test;

class PlayerProgram : public ProgramSessionTest {
protected:
    QProcessEnvironment programEnvironment(const QString& home) const { return programEnvironmentInside(env.path(home)); }

    QString tool(const QProcessEnvironment& environment, const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    int drive(const QProcessEnvironment& environment, const QStringList& arguments)
    {
        return runAtspiDriver(arguments, environment).exitCode;
    }
    QString screenshot(const QProcessEnvironment& environment, const QString& step)
    {
        const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/player_program");
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + step + QStringLiteral(".png");
        tool(environment, QStringLiteral("ffmpeg"),
             {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("x11grab"),
              QStringLiteral("-i"), qEnvironmentVariable("DISPLAY"), QStringLiteral("-frames:v"), QStringLiteral("1"), path});
        return path;
    }
    // Where a widget stands on the screen, as assistive technology reports it.
    QRect extents(const QProcessEnvironment& environment, const QString& name)
    {
        const QStringList parts = runAtspiDriver({QStringLiteral("extents"), name}, environment).output.simplified().split(QLatin1Char(' '));
        if (parts.size() != 4)
            return {};
        return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
    }
    // The last line of the program's logs under that home that holds the text.
    QString lastLogLine(const QString& home, const QString& text)
    {
        QString found;
        QDirIterator it(env.path(home), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
                if (line.contains(text))
                    found = line;
        }
        return found;
    }
    bool start(QProcess& program, const QString& executable, const QProcessEnvironment& environment)
    {
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(executable, {});
        return program.waitForStarted(30000);
    }
    void quit(QProcess& program, const QProcessEnvironment& environment)
    {
        const bool quitByKeyboard = quitFromTheKeyboard(environment, program);
        EXPECT_TRUE(quitByKeyboard) << "Ctrl+Q ends the program";
        if (!quitByKeyboard) {
            program.terminate();
            program.waitForFinished(10000);
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAll().toStdString();
    }
    // A clip of 180 s at few frames a second, so that the program, drawing it, still answers the
    // reader quickly on a busy machine.
    static QString fewFramesClip()
    {
        return TestMedia::make(QStringLiteral("program_clip_180s_8fps.mp4"),
                               {"-f", "lavfi", "-i", "testsrc2=size=480x270:rate=8:duration=180", "-f", "lavfi", "-i",
                                "sine=frequency=440:duration=180", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                "-g", "16", "-c:a", "aac", "-b:a", "32k"});
    }
    // The stored switch, as the program left it in its preferences file.
    std::optional<bool> storedSwitch(const QString& home)
    {
        QStringList found;
        const QString base = env.path(home);
        for (const QString& candidate : {base + QStringLiteral("/.local/share")}) {
            QDir dir(candidate);
            for (const QFileInfo& app : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
                if (QFileInfo::exists(app.filePath() + QStringLiteral("/preferences.json")))
                    found << app.filePath() + QStringLiteral("/preferences.json");
        }
        for (const QString& path : found) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QJsonObject entry = QJsonDocument::fromJson(file.readAll())
                                          .object()
                                          .value(QStringLiteral("values"))
                                          .toObject()
                                          .value(QStringLiteral("player.enableHardwareDecode"))
                                          .toObject();
            if (!entry.isEmpty())
                return entry.value(QStringLiteral("value")).toBool();
        }
        return std::nullopt;
    }
};

TEST_F(PlayerProgram, SettingsShowTheHardwareDecodeRowAndItsSwitchSurvivesARestart)
{
    if (runInside())
        return;
    tarvo::Localization& l10n = tarvo::Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const QString settings = l10n.tr(QStringLiteral("navigation.settings"));
    const QString playerSection = l10n.tr(QStringLiteral("settingsPlayer.cardTitle"));
    const QString row = l10n.tr(QStringLiteral("settingsPlayer.hardwareDecodeTitle"));
    const QString darkTheme = l10n.tr(QStringLiteral("settings.themeDark"));
    const QString lightTheme = l10n.tr(QStringLiteral("settings.themeLight"));

    // The programs of the brands with roads of their own show the row, in both themes.
    const QString bin = tarvo::test::buildDir() + QStringLiteral("/bin/");
    for (const QString& brand : tarvo::test::programBrandsWithRoadsOfTheirOwnList()) {
        if (!QFileInfo::exists(bin + brand))
            continue;
        SCOPED_TRACE(brand.toStdString());
        const QProcessEnvironment environment = programEnvironment(QStringLiteral("home-") + brand);
        QProcess program;
        ASSERT_TRUE(start(program, bin + brand, environment));
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), settings, QStringLiteral("60")}), 0) << program.readAll().toStdString();
        ASSERT_EQ(drive(environment, {QStringLiteral("click"), settings}), 0);
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), playerSection, QStringLiteral("30")}), 0);
        ASSERT_EQ(drive(environment, {QStringLiteral("click"), playerSection}), 0);
        const bool shown = drive(environment, {QStringLiteral("wait"), row, QStringLiteral("30")}) == 0;
        if (!shown)
            screenshot(environment, brand + QStringLiteral("-0-row-missing"));
        ASSERT_TRUE(shown) << runAtspiDriver({QStringLiteral("texts")}, environment).output.toStdString();
        QTest::qWait(500);
        screenshot(environment, brand + QStringLiteral("-1-light"));
        const bool startsDark = drive(environment, {QStringLiteral("wait"), lightTheme, QStringLiteral("2")}) == 0;
        ASSERT_EQ(drive(environment, {QStringLiteral("click"), startsDark ? lightTheme : darkTheme}), 0);
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), startsDark ? darkTheme : lightTheme, QStringLiteral("20")}), 0);
        // The screen is built anew in the other theme, on its first section.
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), playerSection, QStringLiteral("30")}), 0);
        ASSERT_EQ(drive(environment, {QStringLiteral("click"), playerSection}), 0);
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), row, QStringLiteral("30")}), 0);
        QTest::qWait(500);
        screenshot(environment, brand + QStringLiteral("-2-") + (startsDark ? QStringLiteral("light") : QStringLiteral("dark")));
        quit(program, environment);
    }

    // Switched off, it stays off after a restart.
    const QProcessEnvironment environment = programEnvironment(QStringLiteral("home"));
    // The rail's settings, then the player's section, until the row shows.
    auto openPlayerSettings = [&] {
        return drive(environment, {QStringLiteral("wait"), settings, QStringLiteral("60")}) == 0 &&
               drive(environment, {QStringLiteral("click"), settings}) == 0 &&
               drive(environment, {QStringLiteral("wait"), playerSection, QStringLiteral("30")}) == 0 &&
               drive(environment, {QStringLiteral("click"), playerSection}) == 0 &&
               drive(environment, {QStringLiteral("wait"), row, QStringLiteral("30")}) == 0;
    };
    {
        QProcess program;
        ASSERT_TRUE(start(program, bin + QStringLiteral("tarvo"), environment));
        ASSERT_TRUE(openPlayerSettings());
        EXPECT_FALSE(storedSwitch(QStringLiteral("home")).has_value()); // on by default, nothing stored yet
        ASSERT_EQ(drive(environment, {QStringLiteral("click"), row}), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return storedSwitch(QStringLiteral("home")) == false; }, 10000));
        screenshot(environment, QStringLiteral("restart-1-switched-off"));
        quit(program, environment);
    }
    QProcess program;
    ASSERT_TRUE(start(program, bin + QStringLiteral("tarvo"), environment));
    ASSERT_TRUE(openPlayerSettings());
    screenshot(environment, QStringLiteral("restart-2-still-off"));
    // Clicking it again turns it on: it was read as off.
    ASSERT_EQ(drive(environment, {QStringLiteral("click"), row}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedSwitch(QStringLiteral("home")) == true; }, 10000));
    quit(program, environment);
}

// The right panel's player, one brand a run, so that each stays well within the inner session's time.
class PlayerPanelProgram : public PlayerProgram, public ::testing::WithParamInterface<const char*> {};

TEST_P(PlayerPanelProgram, AChosenFinishedDownloadPlaysAndPausesInTheRightPanel)
{
    if (runInside())
        return;
    tarvo::Localization& l10n = tarvo::Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const QString play = l10n.tr(QStringLiteral("player.play"));
    const QString pause = l10n.tr(QStringLiteral("player.pause"));
    const QString dark = l10n.tr(QStringLiteral("settings.themeDark"));
    const QString light = l10n.tr(QStringLiteral("settings.themeLight"));
    TestHttpServer media;
    ASSERT_TRUE(media.start());
    media.routeFile(QStringLiteral("/clip.mp4"), fewFramesClip(), "video/mp4");

    const QString bin = tarvo::test::buildDir() + QStringLiteral("/bin/");
    const QString brand = QString::fromLatin1(GetParam());
    if (!QFileInfo::exists(bin + brand))
        GTEST_SKIP() << "no " << brand.toStdString() << " in this build";
    {
        SCOPED_TRACE(brand.toStdString());
        const QProcessEnvironment environment = programEnvironment(QStringLiteral("panel-") + brand);
        // Pelkin files into its library, whose root its user confirmed at the first start.
        if (brand == QLatin1String("tarvo-pelkin")) {
            const QString panelHome = env.path(QStringLiteral("panel-") + brand);
            ASSERT_NO_FATAL_FAILURE(confirmPelkinLibraryRoot(panelHome, bin + brand, panelHome + QStringLiteral("/Pelkin Library")));
        }
        QProcess program;
        ASSERT_TRUE(start(program, bin + brand, environment));
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("60")}), 0) << program.readAll().toStdString();
        ASSERT_TRUE(typeIntoField(environment, QStringLiteral("Address"), media.url(QStringLiteral("/clip.mp4")).toString()));
        tool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        auto rows = [&] {
            return runAtspiDriver({QStringLiteral("rows"), QStringLiteral("Downloads")}, environment).output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };
        QString row;
        QElapsedTimer waited;
        waited.start();
        while (row.isEmpty() && waited.elapsed() < 90000) {
            const QStringList completed = rows().filter(QStringLiteral("Completed"));
            if (!completed.isEmpty())
                row = completed.first();
            else
                QTest::qWait(500);
        }
        ASSERT_FALSE(row.isEmpty()) << rows().join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(drive(environment, {QStringLiteral("click"), row}), 0) << row.toStdString();

        // The panel's own player: paused, it plays from its button; one that started by itself
        // shows its pause button.
        const bool shown = QTest::qWaitFor([&] {
            return drive(environment, {QStringLiteral("click"), play}) == 0 ||
                   drive(environment, {QStringLiteral("wait"), pause, QStringLiteral("0.3")}) == 0;
        }, 30000);
        if (!shown)
            screenshot(environment, brand + QStringLiteral("-panel-0-no-player"));
        ASSERT_TRUE(shown) << runAtspiDriver({QStringLiteral("texts")}, environment).output.toStdString();
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), pause, QStringLiteral("20")}), 0) << "playing";
        // Away from the button, so that its tooltip does not stand under the next click.
        tool(environment, QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
        QTest::qWait(1500);
        screenshot(environment, brand + QStringLiteral("-panel-1-playing"));
        ASSERT_EQ(drive(environment, {QStringLiteral("click"), pause}), 0);
        const bool paused = drive(environment, {QStringLiteral("wait"), play, QStringLiteral("20")}) == 0;
        screenshot(environment, brand + QStringLiteral("-panel-2-paused"));
        ASSERT_TRUE(paused);

        // A live switch of the theme: the panel's player is drawn again in the other one.
        const bool startsDark = drive(environment, {QStringLiteral("wait"), light, QStringLiteral("1")}) == 0;
        ASSERT_EQ(drive(environment, {QStringLiteral("click"), startsDark ? light : dark}), 0);
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), startsDark ? dark : light, QStringLiteral("20")}), 0);
        tool(environment, QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
        // Built anew, it may take up the clip again by itself: either of its buttons shows it drawn.
        const bool redrawn = QTest::qWaitFor([&] {
            return drive(environment, {QStringLiteral("wait"), play, QStringLiteral("0.3")}) == 0 ||
                   drive(environment, {QStringLiteral("wait"), pause, QStringLiteral("0.3")}) == 0;
        }, 30000);
        QTest::qWait(1000);
        screenshot(environment, brand + (startsDark ? QStringLiteral("-panel-3-light") : QStringLiteral("-panel-3-dark")));
        EXPECT_TRUE(redrawn) << runAtspiDriver({QStringLiteral("texts")}, environment).output.toStdString();
        quit(program, environment);
    }
}

// Finished downloads written into the program's own SQLite file, found in home's list.
class PlayerListProgram : public PlayerProgram {
protected:
    // The finished downloads, written into the program's own database after its first run.
    bool seed(const QString& home, const QString& folder)
    {
        QList<SeededDownload> finished;
        for (const QString& name : {QStringLiteral("Picture.png"), QStringLiteral("Song.mp3"), QStringLiteral("Clip.mp4")}) {
            SeededDownload d;
            d.url = QStringLiteral("https://example.test/") + name;
            d.filename = d.title = name;
            d.savePath = folder;
            d.status = QStringLiteral("completed");
            d.totalBytes = QFileInfo(QDir(folder).filePath(name)).size();
            finished << d;
        }
        return seedProgramDownloads(env.path(home), finished);
    }
    // The clip, a song and a picture in the home's media folder, listed as finished downloads in
    // the program's own database once a first run has made it.
    bool prepareFinishedMedia(const QString& executable, const QString& homeDir, const QProcessEnvironment& environment, const QString& clip)
    {
        const QString media = env.path(homeDir + QStringLiteral("/Media"));
        QDir().mkpath(media);
        QFile::copy(clip, media + QStringLiteral("/Clip.mp4"));
        QFile::copy(TestMedia::mp3(30), media + QStringLiteral("/Song.mp3"));
        QFile::copy(TestMedia::png(QSize(320, 200)), media + QStringLiteral("/Picture.png"));
        QProcess first;
        if (!start(first, executable, environment))
            return false;
        const QString settings = tarvo::Localization::instance().tr(QStringLiteral("navigation.settings"));
        const bool up = drive(environment, {QStringLiteral("wait"), settings, QStringLiteral("60")}) == 0;
        EXPECT_TRUE(up) << first.readAll().toStdString();
        quit(first, environment);
        return up && seed(homeDir, media);
    }
    // A row's menu, then its open entry.
    bool openFromMenu(const QProcessEnvironment& environment, const QString& row, const QString& openEntry)
    {
        if (drive(environment, {QStringLiteral("hover"), row}) != 0) {
            ADD_FAILURE() << "no row " << row.toStdString();
            return false;
        }
        tool(environment, QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("3")});
        QTest::qWait(400);
        // The menu's first entry is the open entry; its items are not in the accessibility tree.
        Q_UNUSED(openEntry);
        tool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Down")});
        tool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        return true;
    }
    // The pointer jiggles while it lives, so that the video screen's bars, which hide 3 s after
    // the last movement, stay up while a slow reader walks the widgets.
    struct Jiggle {
        explicit Jiggle(const QProcessEnvironment& environment)
        {
            mover.setProcessEnvironment(environment);
            mover.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do xdotool mousemove_relative -- 2 2; sleep 0.4; "
                                                                                     "xdotool mousemove_relative -- -2 -2; sleep 0.4; done")});
            mover.waitForStarted(10000);
        }
        ~Jiggle()
        {
            mover.kill();
            mover.waitForFinished(5000);
        }
        QProcess mover;
    };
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
    // The list is named after the language on show.
    QString rowNamed(const QProcessEnvironment& environment, const QString& part, const QString& list = QStringLiteral("Downloads"))
    {
        const QStringList rows =
            runAtspiDriver({QStringLiteral("rows"), list}, environment).output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& row : rows)
            if (row.contains(part))
                return row;
        return {};
    }
};

// The player's screens, opened from home's list and closed back to it, one brand a run.
class PlayerScreensProgram : public PlayerListProgram, public ::testing::WithParamInterface<const char*> {};

TEST_P(PlayerScreensProgram, FromHomesListAVideoASongAndAPictureOpenInTheirScreensAndCloseBackToTheList)
{
    if (runInside())
        return;
    tarvo::Localization& l10n = tarvo::Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const QString settings = l10n.tr(QStringLiteral("navigation.settings"));
    const QString home = l10n.tr(QStringLiteral("navigation.home"));
    const QString openEntry = l10n.tr(QStringLiteral("contextMenu.openFile"));
    const QString videoMark = l10n.tr(QStringLiteral("player.rewind10s"));
    const QString audioMark = l10n.tr(QStringLiteral("player.audioPlayerTitle"));
    const QString imageMark = l10n.tr(QStringLiteral("player.resetZoom"));
    const QString editMark = l10n.tr(QStringLiteral("player.editMode"));
    const QString darkTheme = l10n.tr(QStringLiteral("settings.themeDark"));
    const QString lightTheme = l10n.tr(QStringLiteral("settings.themeLight"));

    const QString bin = tarvo::test::buildDir() + QStringLiteral("/bin/");
    // One brand a run, so that each stays within the inner session's time.
    const QString brand = QString::fromLatin1(GetParam());
    if (!QFileInfo::exists(bin + brand))
        GTEST_SKIP() << "no " << brand.toStdString() << " in this build";
    {
        SCOPED_TRACE(brand.toStdString());
        const QString homeDir = QStringLiteral("home-") + brand;
        const QProcessEnvironment environment = programEnvironmentInside(env.path(homeDir));
        // Long enough that it does not end, and the queue move on to the song, while the test looks
        // at it (the second round resumes where the first left it).
        const QString clip = TestMedia::make(QStringLiteral("program_clip_600s.mp4"),
                                             {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=10:duration=600", "-f", "lavfi", "-i",
                                              "sine=frequency=440:duration=600", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                                              "yuv420p", "-g", "20", "-c:a", "aac", "-b:a", "32k"});
        ASSERT_TRUE(prepareFinishedMedia(bin + brand, homeDir, environment, clip));

        QProcess program;
        ASSERT_TRUE(start(program, bin + brand, environment));
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), settings, QStringLiteral("60")}), 0) << program.readAll().toStdString();
        for (const bool dark : {false, true}) {
            const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            if (dark) {
                ASSERT_EQ(drive(environment, {QStringLiteral("click"), settings}), 0);
                ASSERT_EQ(drive(environment, {QStringLiteral("wait"), darkTheme, QStringLiteral("30")}), 0);
                ASSERT_EQ(drive(environment, {QStringLiteral("click"), darkTheme}), 0);
                // The switch is made once the rail offers the way back; the screens are built anew
                // meanwhile, so the rail's home entry is pressed until it takes.
                ASSERT_EQ(drive(environment, {QStringLiteral("wait"), lightTheme, QStringLiteral("30")}), 0);
                ASSERT_TRUE(QTest::qWaitFor([&] { return drive(environment, {QStringLiteral("click"), home}) == 0; }, 30000));
            }
            QString clipRow;
            ASSERT_TRUE(QTest::qWaitFor([&] { return !(clipRow = rowNamed(environment, QStringLiteral("Clip"))).isEmpty(); }, 30000))
                << runAtspiDriver({QStringLiteral("texts")}, environment).output.toStdString();

            // The video.
            ASSERT_TRUE(openFromMenu(environment, clipRow, openEntry));
            // (A pointer movement brings the bars back after they hid.)
            auto wake = [&] { tool(environment, QStringLiteral("xdotool"), {QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("3"), QStringLiteral("3")}); };
            // The bars hide 3 s after the pointer's last movement: it jiggles while a slow reader
            // walks the widgets.
            const bool videoShown = [&] {
                const Jiggle jiggle(environment);
                return drive(environment, {QStringLiteral("wait"), videoMark, QStringLiteral("40")}) == 0;
            }();
            ASSERT_TRUE(videoShown) << runAtspiDriver({QStringLiteral("texts")}, environment).output.toStdString();
            QTest::qWait(2500);
            wake();
            QTest::qWait(300);
            screenshot(environment, brand + QStringLiteral("-video-") + theme);
            // The quick edit over the video, and away again.
            tool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("e")});
            ASSERT_EQ(drive(environment, {QStringLiteral("wait"), editMark, QStringLiteral("15")}), 0);
            QTest::qWait(500);
            screenshot(environment, brand + QStringLiteral("-video-edit-") + theme);
            tool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("e")});
            ASSERT_TRUE(waitGone(environment, editMark));
            tool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
            wake();
            ASSERT_TRUE(waitGone(environment, videoMark)) << "Escape closes the video screen";
            EXPECT_FALSE(rowNamed(environment, QStringLiteral("Clip")).isEmpty()) << "back on the list";

            // The song.
            ASSERT_TRUE(openFromMenu(environment, rowNamed(environment, QStringLiteral("Song")), openEntry));
            ASSERT_EQ(drive(environment, {QStringLiteral("wait"), audioMark, QStringLiteral("30")}), 0);
            // The song loaded: its length (30 s, give or take the encoder's last frame) shows.
            QStringList shown;
            const bool lengthShown = QTest::qWaitFor([&] {
                shown = runAtspiDriver({QStringLiteral("texts")}, environment).output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                for (const int seconds : {29, 30, 31})
                    if (shown.contains(tarvo::Formatters::formatDuration(std::chrono::seconds(seconds))))
                        return true;
                return false;
            }, 20000);
            QTest::qWait(300);
            screenshot(environment, brand + QStringLiteral("-audio-") + theme);
            EXPECT_TRUE(lengthShown) << shown.join(QLatin1Char('|')).toStdString() << "\n"
                                     << lastLogLine(homeDir, QStringLiteral("Failed to load")).toStdString();
            tool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
            ASSERT_TRUE(waitGone(environment, audioMark));

            // The picture.
            ASSERT_TRUE(openFromMenu(environment, rowNamed(environment, QStringLiteral("Picture")), openEntry));
            ASSERT_EQ(drive(environment, {QStringLiteral("wait"), imageMark, QStringLiteral("30")}), 0);
            QTest::qWait(500);
            screenshot(environment, brand + QStringLiteral("-image-") + theme);
            tool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
            ASSERT_TRUE(waitGone(environment, imageMark));
            EXPECT_FALSE(rowNamed(environment, QStringLiteral("Picture")).isEmpty());
        }
        quit(program, environment);
    }
}

// The player's screens after live switches of language and theme, each switch made with the
// program running, one start a brand.
class PlayerSwitchProgram : public PlayerListProgram, public ::testing::WithParamInterface<const char*> {
protected:
    struct Marks {
        QString settings, video, audio, image, dark, light, list;
    };
    static Marks marksIn(const QString& language)
    {
        tarvo::Localization& l10n = tarvo::Localization::instance();
        EXPECT_TRUE(l10n.load(language));
        return Marks{l10n.tr(QStringLiteral("navigation.settings")), l10n.tr(QStringLiteral("player.rewind10s")),
                     l10n.tr(QStringLiteral("player.audioPlayerTitle")), l10n.tr(QStringLiteral("player.resetZoom")),
                     l10n.tr(QStringLiteral("settings.themeDark")), l10n.tr(QStringLiteral("settings.themeLight")),
                     l10n.tr(QStringLiteral("downloads.title"))};
    }
    void SetUp() override
    {
        PlayerListProgram::SetUp();
        arabic = marksIn(QStringLiteral("ar"));
        english = marksIn(QStringLiteral("en"));
        brand = QString::fromLatin1(GetParam());
    }
    // The program up in English with the clip, the song and the picture in its list.
    void startWithMedia(QProcess& program)
    {
        const QString bin = tarvo::test::buildDir() + QStringLiteral("/bin/");
        if (!QFileInfo::exists(bin + brand))
            GTEST_SKIP() << "no " << brand.toStdString() << " in this build";
        const QString homeDir = QStringLiteral("switch-") + brand;
        environment = programEnvironmentInside(env.path(homeDir));
        ASSERT_TRUE(prepareFinishedMedia(bin + brand, homeDir, environment, fewFramesClip()));
        ASSERT_TRUE(start(program, bin + brand, environment));
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), english.settings, QStringLiteral("60")}), 0)
            << program.readAll().toStdString();
    }
    void chooseLanguage(const QProcess& program, const QString& from, const QString& to, const Marks& marks)
    {
        const qsizetype index = tarvo::railLanguageCodes().indexOf(to);
        ASSERT_GE(index, 0);
        ASSERT_TRUE(chooseRailLanguage(environment, program.processId(), from, index));
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), marks.settings, QStringLiteral("30")}), 0)
            << runAtspiDriver({QStringLiteral("texts")}, environment).output.toStdString();
        QTest::qWait(800);
    }
    void wake()
    {
        tool(environment, QStringLiteral("xdotool"), {QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("3"), QStringLiteral("3")});
    }
    // The video from the list's menu, looked at and closed back to the list; with `all`, the song
    // and the picture after it.
    void openEach(const Marks& marks, const QString& step, bool all)
    {
        QString clipRow;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(clipRow = rowNamed(environment, QStringLiteral("Clip"), marks.list)).isEmpty(); }, 30000))
            << runAtspiDriver({QStringLiteral("texts")}, environment).output.toStdString();
        ASSERT_TRUE(openFromMenu(environment, clipRow, {}));
        const bool videoShown = [&] {
            const Jiggle jiggle(environment);
            return drive(environment, {QStringLiteral("wait"), marks.video, QStringLiteral("40")}) == 0;
        }();
        if (!videoShown)
            screenshot(environment, brand + QStringLiteral("-switch-video-missing-") + step);
        ASSERT_TRUE(videoShown) << runAtspiDriver({QStringLiteral("texts")}, environment).output.toStdString();
        // To four tenths of the clip, so that the seek bar's played part shows on its side (the
        // right one in Arabic).
        QTest::qWait(1000);
        tool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("4")});
        QTest::qWait(1000);
        wake();
        QTest::qWait(300);
        screenshot(environment, brand + QStringLiteral("-switch-video-") + step);
        expectNothingRaw(QStringLiteral("video, ") + step);
        tool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        wake();
        ASSERT_TRUE(waitGone(environment, marks.video));
        if (!all)
            return;

        ASSERT_TRUE(openFromMenu(environment, rowNamed(environment, QStringLiteral("Song"), marks.list), {}));
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), marks.audio, QStringLiteral("30")}), 0);
        QTest::qWait(800);
        screenshot(environment, brand + QStringLiteral("-switch-audio-") + step);
        expectNothingRaw(QStringLiteral("audio, ") + step);
        tool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(waitGone(environment, marks.audio));

        ASSERT_TRUE(openFromMenu(environment, rowNamed(environment, QStringLiteral("Picture"), marks.list), {}));
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), marks.image, QStringLiteral("30")}), 0);
        QTest::qWait(500);
        screenshot(environment, brand + QStringLiteral("-switch-image-") + step);
        expectNothingRaw(QStringLiteral("image, ") + step);
        tool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(waitGone(environment, marks.image));
    }

    // No text, name or tooltip of the screen reads raw: a key, an id, a placeholder, a long
    // decimal or an exception's class.
    void expectNothingRaw(const QString& where)
    {
        const QStringList raw = rawTextsShown(environment);
        EXPECT_TRUE(raw.isEmpty()) << brand.toStdString() << ", " << where.toStdString() << ":\n"
                                   << raw.join(QLatin1Char('\n')).toStdString();
    }

    Marks arabic, english;
    QString brand;
    QProcessEnvironment environment;
};

// Arabic chosen in the rail's language menu with the program running: the video, the song and the
// picture open in their screens in Arabic and close back to the list; the dark theme from the rail:
// they open in the dark look; then English again, and the video screen follows the language back.
// On each screen no text, name or tooltip reads raw.
TEST_P(PlayerSwitchProgram, AfterLiveSwitchesToArabicToTheDarkThemeAndBackToEnglishTheScreensFollow)
{
    if (runInside())
        return;
    ASSERT_NE(arabic.video, english.video);
    SCOPED_TRACE(brand.toStdString());
    QProcess program;
    startWithMedia(program);
    if (HasFatalFailure() || IsSkipped())
        return;
    chooseLanguage(program, QStringLiteral("English"), QStringLiteral("ar"), arabic);
    if (HasFatalFailure())
        return;
    openEach(arabic, QStringLiteral("ar-light"), true);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(drive(environment, {QStringLiteral("click"), arabic.dark}), 0);
    ASSERT_EQ(drive(environment, {QStringLiteral("wait"), arabic.light, QStringLiteral("30")}), 0);
    QTest::qWait(1200);
    openEach(arabic, QStringLiteral("ar-dark"), true);
    if (HasFatalFailure())
        return;
    chooseLanguage(program, tarvo::railLanguageName(QStringLiteral("ar")), QStringLiteral("en"), english);
    if (HasFatalFailure())
        return;
    openEach(english, QStringLiteral("en-dark"), false);
    if (HasFatalFailure())
        return;
    quit(program, environment);
}

// A finished video plays in the right panel, goes on in the video mini player and moves into the
// desktop picture-in-picture window; from there Back to App brings it back to the card, and from
// the card into the window again, the window's own Close ends it. One tour a brand, in its first
// theme and English, then after a live switch to Arabic made while the window is open and a live
// switch to the other theme. The window's file name starts at the reading start of its box on the
// grabbed screen (the right edge in Arabic), and its buttons bear the language's names, also when
// the language turns while it is open.
class PictureInPictureProgram : public PlayerListProgram, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        PlayerListProgram::SetUp();
        EXPECT_TRUE(tarvo::Localization::instance().load(QStringLiteral("en")));
        readNames();
        brand = QString::fromLatin1(GetParam());
        clock.start();
    }
    // The names the tour finds things by, in the language the test has loaded: the one on show.
    void readNames()
    {
        tarvo::Localization& l10n = tarvo::Localization::instance();
        settings = l10n.tr(QStringLiteral("navigation.settings"));
        card = l10n.tr(QStringLiteral("player_surfaces.videoMiniPlayer"));
        pictureInPicture = l10n.tr(QStringLiteral("player.pictureInPicture"));
        backToApp = l10n.tr(QStringLiteral("player.pipBackToApp"));
        openPlayer = l10n.tr(QStringLiteral("player.pipOpenPlayer"));
        close = l10n.tr(QStringLiteral("common.close"));
        play = l10n.tr(QStringLiteral("player.play"));
        pause = l10n.tr(QStringLiteral("player.pause"));
        list = l10n.tr(QStringLiteral("downloads.title"));
    }
    // Where the run stands, for reading a slow or failed run.
    void mark(const char* step) { std::cerr << "[pip " << clock.elapsed() / 1000.0 << " s] " << theme.toStdString() << ": " << step << std::endl; }
    void shot(const QString& step) { screenshot(environment, brand + QStringLiteral("-pip-") + step + QLatin1Char('-') + theme); }
    void away() { tool(environment, QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")}); }
    // The pointer onto the card from outside, so that the card sees it enter. Found by where the
    // card stands rather than by a search that wants the widget in its parents' view: the card
    // floats over the window, and that search walks the whole tree past it first.
    bool hoverTheCard()
    {
        const QRect box = extents(environment, card);
        if (box.isEmpty())
            return false;
        away();
        tool(environment, QStringLiteral("xdotool"),
             {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(box.center().x()), QString::number(box.center().y())});
        return true;
    }
    std::optional<double> cardPerMille()
    {
        const DriverRun run = runAtspiDriver({QStringLiteral("value"), card}, environment);
        if (run.exitCode != 0)
            return std::nullopt;
        return run.output.trimmed().toDouble();
    }

    // The program up on home's list, the clip among its finished downloads.
    void startOnTheList(QProcess& program)
    {
        const QString bin = tarvo::test::buildDir() + QStringLiteral("/bin/");
        if (!QFileInfo::exists(bin + brand))
            GTEST_SKIP() << "no " << brand.toStdString() << " in this build";
        const QString homeDir = QStringLiteral("pip-") + brand;
        environment = programEnvironmentInside(env.path(homeDir));
        ASSERT_TRUE(prepareFinishedMedia(bin + brand, homeDir, environment, fewFramesClip()));
        mark("prepared");
        ASSERT_TRUE(start(program, bin + brand, environment));
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), settings, QStringLiteral("60")}), 0) << program.readAll().toStdString();
        findTheClip();
    }
    void findTheClip()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(clipRow = rowNamed(environment, QStringLiteral("Clip"), list)).isEmpty(); }, 30000))
            << runAtspiDriver({QStringLiteral("texts")}, environment).output.toStdString();
        mark("on the list");
    }
    // The other theme from the settings screen, with the program running, and home's list again.
    // The clip's row, pressed again, first closes the panel left on it: the panel, built anew in
    // the other theme, would come back playing, and the round in that theme starts from the list
    // alone, as one in a program just started does.
    void switchTheme()
    {
        // The row as the language on show names it; the panel, built anew by a language switch,
        // may have let the clip go already.
        findTheClip();
        if (HasFatalFailure())
            return;
        if (drive(environment, {QStringLiteral("wait"), play, QStringLiteral("2")}) == 0 ||
            drive(environment, {QStringLiteral("wait"), pause, QStringLiteral("0.3")}) == 0) {
            ASSERT_EQ(drive(environment, {QStringLiteral("click"), clipRow}), 0);
            ASSERT_TRUE(waitGone(environment, play)) << "the panel closes";
            ASSERT_TRUE(waitGone(environment, pause)) << "the panel closes";
        }
        tarvo::Localization& l10n = tarvo::Localization::instance();
        const QString darkTheme = l10n.tr(QStringLiteral("settings.themeDark"));
        const QString lightTheme = l10n.tr(QStringLiteral("settings.themeLight"));
        ASSERT_EQ(drive(environment, {QStringLiteral("click"), settings}), 0);
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), theme == QStringLiteral("dark") ? lightTheme : darkTheme, QStringLiteral("30")}), 0);
        const bool toDark = drive(environment, {QStringLiteral("wait"), darkTheme, QStringLiteral("1")}) == 0;
        ASSERT_EQ(toDark, theme == QStringLiteral("light"));
        ASSERT_EQ(drive(environment, {QStringLiteral("click"), toDark ? darkTheme : lightTheme}), 0);
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), toDark ? lightTheme : darkTheme, QStringLiteral("20")}), 0);
        theme = toDark ? QStringLiteral("dark") : QStringLiteral("light");
        // The screens are built anew meanwhile: the rail's home entry is pressed until it takes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return drive(environment, {QStringLiteral("click"), l10n.tr(QStringLiteral("navigation.home"))}) == 0; }, 30000));
        findTheClip();
    }
    // While the mini player plays, the panel tells so on a card with the clip's picture. The card
    // and each box it sits in, up to the window, as assistive technology reports them: the card
    // lies whole inside every one, the panel lying over home's list at the end of the lines
    // included, and does not run past the window's edge.
    void expectThePanelsCardInside(const QString& step)
    {
        const QString told = tarvo::Localization::instance().tr(QStringLiteral("player.openMiniPlayer"));
        ASSERT_EQ(drive(environment, {QStringLiteral("as"), QStringLiteral("label"), QStringLiteral("wait"), told, QStringLiteral("20")}), 0)
            << step.toStdString() << "\n" << runAtspiDriver({QStringLiteral("texts")}, environment).output.toStdString();
        const QStringList boxes =
            runAtspiDriver({QStringLiteral("as"), QStringLiteral("label"), QStringLiteral("ancestors"), told}, environment)
                .output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The title, its card, then the boxes around it.
        ASSERT_GE(boxes.size(), 4) << boxes.join(QLatin1Char('\n')).toStdString();
        const QRect card = rectsIn(boxes[1].section(QLatin1Char('|'), -1)).value(0);
        ASSERT_FALSE(card.isEmpty()) << boxes[1].toStdString();
        for (qsizetype i = 2; i < boxes.size(); ++i)
            EXPECT_TRUE(rectsIn(boxes[i].section(QLatin1Char('|'), -1)).value(0).contains(card))
                << step.toStdString() << ": the card " << boxes[1].toStdString() << " runs out of " << boxes[i].toStdString();
    }
    // The card comes into the window: it shows once its first frame is there, and the card gives way.
    void intoTheWindow(QProcess& program, const QString& step)
    {
        expectThePanelsCardInside(step);
        if (HasFatalFailure())
            return;
        // The card's buttons show while the pointer is over it. The card may still be gliding into
        // its place when it is first found: a try that finds no button goes onto the card again,
        // where it stands then.
        ASSERT_TRUE(hoverTheCard());
        shot(step);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            if (drive(environment, {QStringLiteral("click"), pictureInPicture}) == 0)
                return true;
            hoverTheCard();
            return false;
        }, 10000)) << runAtspiDriver({QStringLiteral("dump")}, environment).output.toStdString();
        mark("picture-in-picture pressed");
        const bool windowShown = drive(environment, {QStringLiteral("wait"), backToApp, QStringLiteral("30")}) == 0;
        if (!windowShown)
            shot(QStringLiteral("2-no-window"));
        ASSERT_TRUE(windowShown) << program.readAll().toStdString();
        mark("window shown");
        EXPECT_TRUE(waitGone(environment, card)) << "the card gives way to the window";
        mark("card gone");
    }
    // The panel plays the clip (it may start by itself: the pause button first, then the play
    // button); on in the video mini player, whose picture is the video's, not a black box; into the
    // picture-in-picture window.
    void playInTheWindow(QProcess& program)
    {
        tarvo::Localization& l10n = tarvo::Localization::instance();
        ASSERT_EQ(drive(environment, {QStringLiteral("click"), clipRow}), 0);
        // Paused at first, it plays from its button; one that started by itself shows its pause button.
        bool startedByItself = false;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return drive(environment, {QStringLiteral("click"), play}) == 0 ||
                   (startedByItself = drive(environment, {QStringLiteral("wait"), pause, QStringLiteral("0.3")}) == 0);
        }, 40000)) << runAtspiDriver({QStringLiteral("texts")}, environment).output.toStdString();
        mark(startedByItself ? "panel started by itself" : "panel play pressed");
        const bool playing = drive(environment, {QStringLiteral("wait"), pause, QStringLiteral("20")}) == 0;
        away();
        shot(QStringLiteral("0-panel"));
        ASSERT_TRUE(playing) << runAtspiDriver({QStringLiteral("dump")}, environment).output.toStdString();
        mark("panel playing");

        ASSERT_EQ(drive(environment, {QStringLiteral("click"), l10n.tr(QStringLiteral("player.openMiniPlayer"))}), 0);
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), card, QStringLiteral("20")}), 0)
            << runAtspiDriver({QStringLiteral("dump")}, environment).output.toStdString();
        mark("card shown");
        away();
        const QRect cardBox = extents(environment, card);
        ASSERT_FALSE(cardBox.isEmpty());
        // The first frames may take a moment to reach the card.
        double lit = 0;
        const bool lighted = QTest::qWaitFor([&] {
            lit = litPixelShare(QImage(screenshot(environment, brand + QStringLiteral("-pip-1-mini-unhovered-") + theme)),
                                cardBox.adjusted(4, 4, -4, -8));
            return lit > 0.4;
        }, 10000);
        EXPECT_TRUE(lighted) << "the card shows the video: " << lit;
        mark("mini player");
        intoTheWindow(program, QStringLiteral("1-mini"));
        if (HasFatalFailure())
            return;
        checkTheWindow(QStringLiteral("2-window-looks"));
    }
    // Paused in the window, Back to App: the window goes and the card goes on at the window's place.
    void backToTheCard(QProcess& program)
    {
        // The window's controls show while the pointer is over it.
        ASSERT_EQ(drive(environment, {QStringLiteral("hover"), backToApp}), 0);
        shot(QStringLiteral("2-window"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return drive(environment, {QStringLiteral("click"), pause}) == 0; }, 10000));
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), play, QStringLiteral("10")}), 0);
        // The window's elapsed time, paused: the place the card must come back at. The play button
        // and the clock are set together, so the clock read now is the paused one.
        std::optional<int> windowSeconds;
        const QStringList shownTexts = runAtspiDriver({QStringLiteral("texts")}, environment).output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        static const QRegularExpression clockText(QStringLiteral("^(\\d+):(\\d\\d)$"));
        for (const QString& text : shownTexts)
            if (const QRegularExpressionMatch m = clockText.match(text.trimmed()); m.hasMatch()) {
                const int seconds = m.captured(1).toInt() * 60 + m.captured(2).toInt();
                if (seconds != 180) { // not the clip's length beside it
                    windowSeconds = seconds;
                    break;
                }
            }
        ASSERT_TRUE(windowSeconds) << shownTexts.join(QLatin1Char('|')).toStdString();
        shot(QStringLiteral("2-window-paused"));
        EXPECT_GE(*windowSeconds, 2) << "the video played on before and in the window";
        mark("paused in the window");

        ASSERT_EQ(drive(environment, {QStringLiteral("click"), backToApp}), 0);
        ASSERT_TRUE(waitGone(environment, backToApp));
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), card, QStringLiteral("20")}), 0) << program.readAll().toStdString();
        away();
        // Whole seconds in the window, per mille of the 180 s on the card's bar. The card shows
        // before the hand-over has set its bar: the bar is read until it holds the window's place.
        std::optional<double> perMille;
        const bool atTheWindowsPlace = QTest::qWaitFor([&] {
            perMille = cardPerMille();
            return perMille && std::abs(*perMille / 1000.0 * 180.0 - (*windowSeconds + 0.5)) <= 1.5;
        }, 10000);
        ASSERT_TRUE(perMille);
        EXPECT_TRUE(atTheWindowsPlace) << "card at " << *perMille << " per mille, window at " << *windowSeconds << " s";
        shot(QStringLiteral("3-back"));
        mark("back on the card");
    }
    // Played on from the card and into the window again; out with the window's own Close: the
    // window goes, no card comes back, nothing plays on, and the shell stays up on home's list
    // with the clip in it.
    void closeTheWindow(QProcess& program)
    {
        const std::optional<double> pausedAt = cardPerMille();
        ASSERT_TRUE(pausedAt);
        ASSERT_TRUE(hoverTheCard());
        // The card's own play button: the panel's bears the same name.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            if (drive(environment, {QStringLiteral("click-within"), card, play}) == 0)
                return true;
            hoverTheCard();
            return false;
        }, 10000)) << runAtspiDriver({QStringLiteral("dump")}, environment).output.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return cardPerMille().value_or(0) > *pausedAt; }, 20000)) << "the card plays on";
        mark("card playing");
        intoTheWindow(program, QStringLiteral("3-mini-again"));
        if (HasFatalFailure())
            return;
        languageTurned = false;
        if (!rightToLeft) {
            languageTurned = true;
            // Arabic, chosen while the window is open: the window names its buttons anew, and
            // the tour goes on by the Arabic names.
            chooseArabic(program);
            if (HasFatalFailure())
                return;
            checkTheWindow(QStringLiteral("3-window-renamed"));
            if (HasFatalFailure())
                return;
        }
        // (Its title bar's buttons show while the pointer is over it.)
        ASSERT_EQ(drive(environment, {QStringLiteral("hover"), backToApp}), 0);
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), pause, QStringLiteral("10")}), 0) << "the window plays";
        ASSERT_TRUE(QTest::qWaitFor([&] { return drive(environment, {QStringLiteral("click"), close}) == 0; }, 10000));
        ASSERT_TRUE(waitGone(environment, backToApp)) << "Close ends the window";
        mark("window closed");
        // Nothing to wait for: a card or a player that came back would do so within this time.
        QTest::qWait(1000);
        EXPECT_NE(drive(environment, {QStringLiteral("wait"), card, QStringLiteral("1")}), 0) << "no card comes back";
        // (Where the language turned while the window was open, the panel built anew for it takes
        // the clip up again, as after a theme switch: the round without a switch asks this.)
        if (!languageTurned) {
            EXPECT_NE(drive(environment, {QStringLiteral("wait"), pause, QStringLiteral("1")}), 0) << "nothing plays on";
        }
        EXPECT_EQ(program.state(), QProcess::Running) << program.readAll().toStdString();
        EXPECT_FALSE(rowNamed(environment, QStringLiteral("Clip"), list).isEmpty()) << "the shell is on home's list";
        away();
        shot(QStringLiteral("4-closed"));
    }

    // Arabic from the rail's language menu, with the program running, and its names for the tour.
    void chooseArabic(const QProcess& program)
    {
        const qsizetype index = tarvo::railLanguageCodes().indexOf(QStringLiteral("ar"));
        ASSERT_GE(index, 0);
        ASSERT_TRUE(chooseRailLanguage(environment, program.processId(), QStringLiteral("English"), index));
        ASSERT_TRUE(tarvo::Localization::instance().load(QStringLiteral("ar")));
        readNames();
        rightToLeft = true;
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), settings, QStringLiteral("30")}), 0)
            << runAtspiDriver({QStringLiteral("texts")}, environment).output.toStdString();
        mark("in Arabic");
    }
    // The window, its title bar shown under the pointer: each of its buttons bears the name of the
    // language on show inside the window, and its file name starts at the reading start.
    void checkTheWindow(const QString& step)
    {
        const QString title = QStringLiteral("Clip.mp4");
        ASSERT_EQ(drive(environment, {QStringLiteral("hover"), backToApp}), 0) << step.toStdString();
        // One walk: the smallest window holding Back to App (not the main one under it) and what
        // in it bears the other names.
        QRect window;
        QMultiHash<QString, QRect> inside;
        const bool seen = QTest::qWaitFor([&] {
            const DriverRun run =
                runAtspiDriver({QStringLiteral("window-holding"), backToApp, openPlayer, close, title}, environment);
            inside.clear();
            QStringList lines = run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (run.exitCode != 0 || lines.isEmpty())
                return false;
            window = rectsIn(lines.takeFirst()).value(0);
            for (const QString& line : lines)
                inside.insert(line.section(QLatin1Char('|'), 0, -2), rectsIn(line.section(QLatin1Char('|'), -1)).value(0));
            return inside.contains(title);
        }, 10000);
        const QImage screen(screenshot(environment, brand + QStringLiteral("-pip-") + step + QLatin1Char('-') + theme +
                                                        (rightToLeft ? QStringLiteral("-ar") : QString())));
        ASSERT_TRUE(seen) << step.toStdString() << ": no " << title.toStdString() << " in the window\n"
                          << runAtspiDriver({QStringLiteral("texts")}, environment).output.toStdString();
        for (const QString& name : {openPlayer, close})
            EXPECT_TRUE(inside.contains(name)) << step.toStdString() << ": nothing named " << name.toStdString() << " in the window";
        EXPECT_EQ(readingStartFault(screen, inside.value(title), rightToLeft, true), QString()) << step.toStdString() << ": the window's title";
        EXPECT_TRUE(window.contains(inside.value(title))) << step.toStdString();
        mark("window looked at");
    }

    QString settings, card, pictureInPicture, backToApp, openPlayer, close, play, pause, list;
    QString brand, theme = QStringLiteral("light"), clipRow;
    bool rightToLeft = false;
    bool languageTurned = false;
    QProcessEnvironment environment;
    QElapsedTimer clock;
};

TEST_P(PictureInPictureProgram, AFinishedVideoGoesFromThePanelToTheMiniPlayerToPictureInPictureAndBackAndEndsWithTheWindowsOwnClose)
{
    if (runInside())
        return;
    SCOPED_TRACE(brand.toStdString());
    QProcess program;
    startOnTheList(program);
    if (HasFatalFailure() || IsSkipped())
        return;
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            switchTheme();
            if (HasFatalFailure())
                return;
        }
        SCOPED_TRACE(theme.toStdString());
        playInTheWindow(program);
        if (HasFatalFailure())
            return;
        backToTheCard(program);
        if (HasFatalFailure())
            return;
        closeTheWindow(program);
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(theme, QStringLiteral("dark")) << "both themes were seen";
    quit(program, environment);
}

INSTANTIATE_TEST_SUITE_P(Brands, PlayerPanelProgram, tarvo::test::programBrandsWithRoadsOfTheirOwn());
INSTANTIATE_TEST_SUITE_P(Brands, PlayerScreensProgram, tarvo::test::programBrandsWithRoadsOfTheirOwn());
INSTANTIATE_TEST_SUITE_P(Brands, PlayerSwitchProgram, tarvo::test::programBrandsWithRoadsOfTheirOwn());
INSTANTIATE_TEST_SUITE_P(Brands, PictureInPictureProgram, tarvo::test::programBrandsWithRoadsOfTheirOwn());

} // namespace
