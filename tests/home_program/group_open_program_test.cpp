// A grouped card's "Open" as a user takes it in the real program: a batch of three finished videos
// plays from the member its card shows, and the video screen's next and previous walk the batch in
// the batch's order; a gallery of three finished pictures opens in the image viewer at its first
// picture and pages on to the second. Then the theme is switched live and the gallery opens again
// in the other one. What the screens show is read through AT-SPI (the video screen's and the
// viewer's file name, the viewer's count); screenshots of each step go under the build folder.
//
// The downloads are written into the program's own SQLite file after a first run has made it, each
// made a minute after the one before, so that the program's list of downloads (newest first) and
// the groups' own order (oldest first, by place) differ, as they do after a real batch.
#include "core/l10n/localization.h"
#include "support/inner_session.h"
#include "support/program_database.h"
#include "support/program_session_steps.h"
#include "support/program_session_test.h"
#include "support/program_sql.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace tarvo::test;

class GroupOpenProgram : public ProgramSessionTest {
protected:
    static QString executable() { return tarvo::test::buildDir() + QStringLiteral("/bin/tarvo"); }
    QProcessEnvironment environment() const { return programEnvironmentInside(env.path(QStringLiteral("home"))); }
    int drive(const QStringList& arguments) { return runAtspiDriver(arguments, environment()).exitCode; }
    QStringList shown()
    {
        return runAtspiDriver({QStringLiteral("texts")}, environment()).output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString shownText() { return shown().join(QLatin1Char('|')); }
    void key(const QString& name) { runSessionTool(environment(), QStringLiteral("xdotool"), {QStringLiteral("key"), name}); }
    void screenshot(const QString& step) { grabSessionScreen(environment(), QStringLiteral("home_program"), QStringLiteral("group-open-") + step); }

    // The screen shows `present` and none of `absent`, within the limit.
    bool showsOnly(const QString& present, const QStringList& absent, int limitMs = 40000)
    {
        return QTest::qWaitFor([&] {
            const QStringList texts = shown();
            return texts.contains(present) && std::none_of(absent.begin(), absent.end(), [&](const QString& a) { return texts.contains(a); });
        }, limitMs);
    }
    // The row of the list whose accessible name holds the text.
    QString row(const QString& part)
    {
        QString found;
        const bool listed = QTest::qWaitFor([&] {
            const QStringList rows =
                runAtspiDriver({QStringLiteral("rows"), listName}, environment()).output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString& r : rows)
                if (r.contains(part))
                    found = r;
            return !found.isEmpty();
        }, 30000);
        return listed ? found : QString();
    }
    // The row's menu from a right click (a window of its own, outside the accessibility tree),
    // then its first entry, the group's open.
    bool openFromMenu(const QProcess& program, const QString& part)
    {
        const QString target = row(part);
        if (target.isEmpty() || drive({QStringLiteral("hover"), target}) != 0)
            return false;
        const qsizetype before = shownWindowsOf(environment(), program.processId());
        runSessionTool(environment(), QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("3")});
        if (!QTest::qWaitFor([&] { return shownWindowsOf(environment(), program.processId()) > before; }, 20000))
            return false;
        key(QStringLiteral("Down"));
        key(QStringLiteral("Return"));
        return true;
    }
    bool gone(const QString& name)
    {
        return QTest::qWaitFor([&] { return drive({QStringLiteral("wait"), name, QStringLiteral("0.3")}) != 0; }, 20000);
    }

    // The pointer moves while it lives, so that the screens' bars, which hide three seconds after
    // the pointer's last movement, stay up while a slow reader walks the widgets.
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

    QString listName;
};

TEST_F(GroupOpenProgram, AGroupsOpenPlaysItsVideosAndPagesItsPicturesInTheGroupsOrderInLightAndDark)
{
    if (runInside())
        return;
    tarvo::Localization& l10n = tarvo::Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const QString settings = l10n.tr(QStringLiteral("navigation.settings"));
    const QString next = l10n.tr(QStringLiteral("playbackQueue.skipNext"));
    const QString previous = l10n.tr(QStringLiteral("playbackQueue.skipPrevious"));
    const QString videoMark = l10n.tr(QStringLiteral("player.rewind10s"));
    const QString imageMark = l10n.tr(QStringLiteral("player.resetZoom"));
    const QString dark = l10n.tr(QStringLiteral("settings.themeDark"));
    const QString light = l10n.tr(QStringLiteral("settings.themeLight"));
    listName = l10n.tr(QStringLiteral("downloads.title"));

    // Long enough that no video ends, and the queue moves on by itself, while the test looks.
    const QString clip = TestMedia::make(QStringLiteral("program_clip_300s_4fps.mp4"),
                                         {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=4:duration=300", "-f", "lavfi", "-i",
                                          "sine=frequency=440:duration=300", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                                          "yuv420p", "-g", "8", "-c:a", "aac", "-b:a", "32k"});
    ASSERT_FALSE(clip.isEmpty());
    const QString folder = env.path(QStringLiteral("home/Media"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The batch's videos and the gallery's pictures, in the groups' order.
    const QStringList videos{QStringLiteral("First stop.mp4"), QStringLiteral("Second stop.mp4"), QStringLiteral("Third stop.mp4")};
    const QStringList pictures{QStringLiteral("harbour_01.png"), QStringLiteral("harbour_02.png"), QStringLiteral("harbour_03.png")};
    for (const QString& name : videos)
        ASSERT_TRUE(QFile::copy(clip, QDir(folder).filePath(name)));
    for (const QString& name : pictures)
        ASSERT_TRUE(QFile::copy(TestMedia::png(QSize(480, 320)), QDir(folder).filePath(name)));

    const QString database = firstRunDatabase(env.path(QStringLiteral("home")), executable());
    ASSERT_FALSE(database.isEmpty());
    QStringList inserts;
    const QString insert = QStringLiteral(
        "INSERT INTO downloads (url, filename, save_path, status, title, download_method, total_bytes, playlist_id, "
        "playlist_title, playlist_index, source_kind, source_selection_id, created_at, updated_at) VALUES ('%1', '%2', '%3', "
        "'completed', '%4', '%5', %6, %7, %8, %9, %10, %11, CAST(strftime('%s', 'now') AS INTEGER) - %12, "
        "CAST(strftime('%s', 'now') AS INTEGER) - %12)");
    const auto sizeOf = [&](const QString& name) { return QString::number(QFileInfo(QDir(folder).filePath(name)).size()); };
    const QString batch = QStringLiteral("'batch_tour'");
    for (qsizetype i = 0; i < videos.size(); ++i)
        inserts << insert.arg(QStringLiteral("https://media.test/stop-%1.mp4").arg(i), videos[i], folder, QString(videos[i]).chopped(4),
                              QStringLiteral("ytdlp"), sizeOf(videos[i]), batch, QStringLiteral("'Harbour tour'"), QString::number(i),
                              QStringLiteral("'batch'"), batch)
                       .arg(QString::number(3600 - 60 * i));
    for (qsizetype i = 0; i < pictures.size(); ++i)
        inserts << insert.arg(QStringLiteral("https://gallery.test/harbour"), pictures[i], folder, QStringLiteral("Harbour pictures"),
                              QStringLiteral("gallerydl"), sizeOf(pictures[i]), QStringLiteral("NULL"), QStringLiteral("NULL"),
                              QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("NULL"))
                       .arg(QString::number(1800 - 60 * i));
    programSql(database, inserts.join(QStringLiteral(";\n")));
    ASSERT_EQ(programSql(database, QStringLiteral("SELECT COUNT(*) FROM downloads")), QStringList{QStringLiteral("6")});

    QProcess program;
    program.setProcessEnvironment(environment());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(executable(), {});
    ASSERT_TRUE(program.waitForStarted(30000));
    ASSERT_EQ(drive({QStringLiteral("wait"), settings, QStringLiteral("60")}), 0) << program.readAll().toStdString();
    ASSERT_FALSE(row(QStringLiteral("Harbour tour")).isEmpty()) << shownText().toStdString();
    ASSERT_FALSE(row(QStringLiteral("Harbour pictures")).isEmpty()) << shownText().toStdString();
    const bool startsDark = drive({QStringLiteral("wait"), light, QStringLiteral("1")}) == 0;
    const QString theme = startsDark ? QStringLiteral("dark") : QStringLiteral("light");
    const QString otherTheme = startsDark ? QStringLiteral("light") : QStringLiteral("dark");
    screenshot(QStringLiteral("1-list-") + theme);

    // The batch plays from its first video; next and previous keep to the batch, in its order.
    ASSERT_TRUE(openFromMenu(program, QStringLiteral("Harbour tour")));
    {
        const Jiggle jiggle(environment());
        ASSERT_EQ(drive({QStringLiteral("wait"), videoMark, QStringLiteral("40")}), 0) << shownText().toStdString();
        EXPECT_TRUE(showsOnly(videos[0], {videos[1], videos[2]})) << shownText().toStdString();
        screenshot(QStringLiteral("2-first-video-") + theme);
        struct Step {
            QString button;
            qsizetype shows;
        };
        for (const Step& step : {Step{next, 1}, Step{next, 2}, Step{previous, 1}}) {
            SCOPED_TRACE((step.button + QLatin1Char(' ') + videos[step.shows]).toStdString());
            ASSERT_EQ(drive({QStringLiteral("click"), step.button}), 0) << shownText().toStdString();
            QStringList others = videos;
            others.removeAt(step.shows);
            EXPECT_TRUE(showsOnly(videos[step.shows], others)) << shownText().toStdString();
        }
        key(QStringLiteral("Escape"));
        ASSERT_TRUE(gone(videoMark)) << "Escape closes the video screen";
    }

    // The gallery opens at its first picture, counted of three, and pages on to the second.
    const auto viewPictures = [&](const QString& step) {
        ASSERT_TRUE(openFromMenu(program, QStringLiteral("Harbour pictures")));
        const Jiggle jiggle(environment());
        ASSERT_EQ(drive({QStringLiteral("wait"), imageMark, QStringLiteral("30")}), 0) << shownText().toStdString();
        EXPECT_TRUE(showsOnly(pictures[0], {pictures[1], pictures[2]})) << shownText().toStdString();
        EXPECT_TRUE(shown().contains(QStringLiteral("1 / 3"))) << shownText().toStdString();
        screenshot(step + QStringLiteral("-first-picture"));
        key(QStringLiteral("Right"));
        EXPECT_TRUE(showsOnly(pictures[1], {pictures[0], pictures[2]})) << shownText().toStdString();
        EXPECT_TRUE(shown().contains(QStringLiteral("2 / 3"))) << shownText().toStdString();
        screenshot(step + QStringLiteral("-second-picture"));
        key(QStringLiteral("Escape"));
        ASSERT_TRUE(gone(imageMark)) << "Escape closes the image viewer";
    };
    viewPictures(QStringLiteral("3-") + theme);

    // A live switch of the theme; the list and the viewer come back drawn in the other one.
    ASSERT_EQ(drive({QStringLiteral("click"), startsDark ? light : dark}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), startsDark ? dark : light, QStringLiteral("30")}), 0) << shownText().toStdString();
    ASSERT_FALSE(row(QStringLiteral("Harbour pictures")).isEmpty()) << shownText().toStdString();
    screenshot(QStringLiteral("4-list-") + otherTheme);
    viewPictures(QStringLiteral("5-") + otherTheme);

    const bool quitByKeyboard = quitFromTheKeyboard(environment(), program);
    EXPECT_TRUE(quitByKeyboard) << "Ctrl+Q ends the program";
    if (!quitByKeyboard) {
        program.terminate();
        program.waitForFinished(10000);
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAll().toStdString();
}

} // namespace
