// The conversion queue as a user meets it in the real `tarvo`: a finished download's row offers
// Convert, which opens the converter; a job left queued by an earlier run starts with the
// program, and quitting while it converts asks first: "Cancel" keeps it running to an
// output that ffprobe reads.
#include "core/database/app_database.h"
#include "core/database/queries/conversion_job_queries.h"
#include "core/database/sql_value.h"
#include "core/database/sqlite_connection.h"
#include "core/l10n/localization.h"
#include "core/storage/preferences_store.h"

#include "shell/left_nav_rail.h"
#include "support/program_session_test.h"
#include "support/inner_session.h"
#include "support/program_session_steps.h"
#include "support/raw_texts_check.h"
#include "support/temp_environment.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace tarvo::test;

class ConverterProgram : public ProgramSessionTest {
protected:
    InnerSession programSession() const override
    {
        return sessionWithTools({QStringLiteral("xdotool"), QStringLiteral("ffmpeg"), QStringLiteral("ffprobe")});
    }
    QString home(const QString& brand) const { return env.path(QStringLiteral("home-") + brand); }
    QProcessEnvironment programEnvironment(const QString& brand) const { return programEnvironmentInside(home(brand)); }
    int drive(const QString& brand, const QStringList& arguments)
    {
        return runAtspiDriver(arguments, programEnvironment(brand)).exitCode;
    }
    QString shownTexts(const QString& brand)
    {
        return runAtspiDriver({QStringLiteral("texts")}, programEnvironment(brand)).output;
    }
    void screenshot(const QString& brand, const QString& step)
    {
        const QString folder = buildDir() + QStringLiteral("/screenshots/converter_program");
        QDir().mkpath(folder);
        QProcess grab;
        grab.setProcessEnvironment(programEnvironment(brand));
        grab.start(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                              QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-i"),
                                              qEnvironmentVariable("DISPLAY"), QStringLiteral("-frames:v"),
                                              QStringLiteral("1"),
                                              folder + QLatin1Char('/') + brand + QLatin1Char('-') + step + QStringLiteral(".png")});
        grab.waitForFinished(30000);
    }
    // The program's database, made by a first run that quits at once.
    QString makeDatabase(const QString& brand)
    {
        QDir().mkpath(home(brand) + QStringLiteral("/Documents"));
        QProcess first;
        QProcessEnvironment e = programEnvironment(brand);
        e.insert(QStringLiteral("TARVO_SMOKE_QUIT"), QStringLiteral("1"));
        first.setProcessEnvironment(e);
        first.start(program(brand), {});
        EXPECT_TRUE(first.waitForFinished(120000));
        const QStringList files =
            QDir(home(brand) + QStringLiteral("/Documents")).entryList({QStringLiteral("*.db")}, QDir::Files);
        EXPECT_EQ(files.size(), 1) << files.join(QLatin1Char(' ')).toStdString();
        return files.isEmpty() ? QString() : home(brand) + QStringLiteral("/Documents/") + files.first();
    }
    static QString program(const QString& brand)
    {
        return buildDir() + QStringLiteral("/bin/") + (brand == QLatin1String("tarvo") ? QStringLiteral("tarvo")
                                                                                        : QStringLiteral("tarvo-") + brand);
    }
    static QString statusOf(const QString& databaseFile, const QString& id)
    {
        tarvo::db::SqliteConnection c;
        c.open(databaseFile);
        return tarvo::db::sqlValueDebugText(
            c.selectValue(QStringLiteral("SELECT status FROM conversion_jobs WHERE id = ?"), {id}));
    }
    void pressKey(const QString& brand, const QString& key)
    {
        QProcess xdotool;
        xdotool.setProcessEnvironment(programEnvironment(brand));
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
        xdotool.waitForFinished(20000);
    }
    // Keys typed in one go: the widget that holds the keyboard takes them in the order sent.
    void pressKeys(const QString& brand, const QStringList& keys)
    {
        xdotool(brand, QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")} + keys);
    }
    // A menu's popup is a window of its own that the accessibility tree lacks: the count of the
    // program's shown windows tells that it opened or went.
    bool windowsBecome(const QString& brand, qint64 processId, const std::function<bool(qsizetype)>& holds)
    {
        return QTest::qWaitFor([&] { return holds(shownWindowsOf(programEnvironment(brand), processId)); }, 20000);
    }
    qsizetype windowsShown(const QString& brand, qint64 processId)
    {
        return shownWindowsOf(programEnvironment(brand), processId);
    }
    void xdotool(const QString& brand, const QStringList& arguments)
    {
        QProcess run;
        run.setProcessEnvironment(programEnvironment(brand));
        run.start(QStringLiteral("xdotool"), arguments);
        run.waitForFinished(20000);
    }
    // The widget's place on the screen: x, y, width, height.
    QList<int> extents(const QString& brand, const QString& name)
    {
        QList<int> values;
        for (const QString& part : runAtspiDriver({QStringLiteral("extents"), name}, programEnvironment(brand)).output.split(QLatin1Char(' ')))
            values << part.trimmed().toInt();
        return values;
    }
    // The wheel turned over a widget (button 4 up, 5 down), as a user scrolls, where its page can
    // move. The program has taken the turns once the widget moved with its page: the next step
    // reads where things stand after them.
    void turnWheelOver(const QString& brand, const QString& over, int button, int notches)
    {
        ASSERT_EQ(drive(brand, {QStringLiteral("hover"), over}), 0);
        const QList<int> before = extents(brand, over);
        xdotool(brand, {QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(notches), QStringLiteral("--delay"),
                        QStringLiteral("30"), QString::number(button)});
        EXPECT_TRUE(QTest::qWaitFor([&] { return extents(brand, over) != before; }, 20000))
            << "the wheel over " << over.toStdString() << " moved nothing";
    }
    // The studio's page turned down by the wheel over a text it shows.
    void scrollPageDown(const QString& brand, const QString& over) { turnWheelOver(brand, over, 5, 8); }
    // The page under a stage turned down: the wheel turns over the source file's step while the
    // page stands at its top, else over the stage's time, which a page turned down shows (the
    // stage takes the card's width, so its time starts below the fold).
    void scrollStagePageDown(const QString& brand, const QString& stageTime)
    {
        const QString sourceStep = tarvo::Localization::instance().tr(QStringLiteral("converter.studio.step.sourceFile"));
        for (const QString& over : {sourceStep, stageTime}) {
            ASSERT_EQ(drive(brand, {QStringLiteral("hover"), over}), 0);
            const QList<int> before = extents(brand, over);
            xdotool(brand, {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("8"), QStringLiteral("--delay"), QStringLiteral("30"),
                            QStringLiteral("5")});
            if (QTest::qWaitFor([&] { return extents(brand, over) != before; }, 5000))
                return;
        }
        ADD_FAILURE() << "the wheel moved the stage's page nothing";
    }
    // Shows the converter from the rail, in light and then in dark.
    void lightAndDark(const QString& brand, const QString& step)
    {
        const tarvo::Localization& l10n = tarvo::Localization::instance();
        screenshot(brand, step + QStringLiteral("-light"));
        ASSERT_EQ(drive(brand, {QStringLiteral("click"), l10n.tr(QStringLiteral("settings.themeDark"))}), 0)
            << shownTexts(brand).toStdString();
        ASSERT_EQ(drive(brand, {QStringLiteral("wait"), l10n.tr(QStringLiteral("settings.themeLight")), QStringLiteral("20")}), 0);
        QTest::qWait(500);
        screenshot(brand, step + QStringLiteral("-dark"));
        ASSERT_EQ(drive(brand, {QStringLiteral("click"), l10n.tr(QStringLiteral("settings.themeLight"))}), 0);
    }
};

TEST_F(ConverterProgram, ARowOpensTheConverterAndAQueuedJobOutlivesACancelledQuit)
{
    if (runInside())
        return;
    ASSERT_TRUE(tarvo::Localization::instance().load(QStringLiteral("en")));
    const tarvo::Localization& l10n = tarvo::Localization::instance();
    const QString brand = QStringLiteral("tarvo");
    const QString databaseFile = makeDatabase(brand);
    ASSERT_FALSE(databaseFile.isEmpty());

    const QString media = home(brand) + QStringLiteral("/Videos");
    QDir().mkpath(media);
    const QString clip = media + QStringLiteral("/Sample clip.mp4");
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(2), clip));
    const QString longInput = media + QStringLiteral("/Long take.mp4");
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(60, QSize(960, 540)), longInput));
    const QString output = media + QStringLiteral("/Long take_converted.mp4");
    {
        tarvo::db::SqliteConnection c;
        c.open(databaseFile);
        c.execute(QStringLiteral("INSERT INTO downloads (url, title, filename, save_path, status) VALUES "
                                 "('https://media.invalid/clip', 'Sample clip', 'Sample clip.mp4', ?, 'completed')"),
                  {media});
        tarvo::db::insertConversionJob(
            c, tarvo::db::ConversionJobsCompanion{
                   .id = QStringLiteral("seeded-job"),
                   .inputPath = longInput,
                   .outputPath = output,
                   .inputFilename = QStringLiteral("Long take.mp4"),
                   .outputFilename = QFileInfo(output).fileName(),
                   .status = QStringLiteral("queued"),
                   .configJson = QStringLiteral(
                       "{\"outputFormat\":\"mp4\",\"videoCodec\":\"h264\",\"encoderPreset\":\"veryslow\"}"),
                   .createdAt = QDateTime::currentDateTime()});
    }

    QProcess tarvo;
    tarvo.setProcessEnvironment(programEnvironment(brand));
    tarvo.setProcessChannelMode(QProcess::MergedChannels);
    tarvo.start(program(brand), {});
    ASSERT_TRUE(tarvo.waitForStarted(30000));
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("60")}), 0)
        << tarvo.readAll().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusOf(databaseFile, QStringLiteral("seeded-job")) == QLatin1String("converting"); },
                                60000))
        << statusOf(databaseFile, QStringLiteral("seeded-job")).toStdString();

    // Quitting asks while the job converts (the close button only puts the window away while work
    // runs); Cancel keeps the program and the job.
    focusMainWindow(programEnvironment(brand), tarvo.processId());
    pressKey(brand, QStringLiteral("ctrl+q"));
    // The first question counts the conversion among the running work; going on past it, the
    // second names the conversion that runs.
    const QString first = l10n.tr(QStringLiteral("tray.quitDownloadsTitle"));
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), first, QStringLiteral("30")}), 0) << shownTexts(brand).toStdString();
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), l10n.tr(QStringLiteral("tray.quitAnyway"))}), 0)
        << shownTexts(brand).toStdString();
    const QString title = l10n.tr(QStringLiteral("converter.quitWhileConvertingTitle"));
    EXPECT_EQ(drive(brand, {QStringLiteral("wait"), title, QStringLiteral("30")}), 0) << shownTexts(brand).toStdString();
    screenshot(brand, QStringLiteral("quit-question"));
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), l10n.tr(QStringLiteral("common.cancel"))}), 0)
        << shownTexts(brand).toStdString();

    // The finished download's menu offers Convert, which opens the converter.
    const QString row = QStringLiteral("Sample clip, ") + l10n.tr(QStringLiteral("downloadStatus.completed"));
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), row, QStringLiteral("30")}), 0) << shownTexts(brand).toStdString();
    const qsizetype windows = windowsShown(brand, tarvo.processId());
    ASSERT_EQ(drive(brand, {QStringLiteral("menu"), row}), 0);
    // The menu's popups are not in the accessibility tree: the keyboard walks it, as a user may.
    // File is its second entry; Convert follows Show in folder there.
    ASSERT_TRUE(windowsBecome(brand, tarvo.processId(), [&](qsizetype shown) { return shown > windows; }));
    pressKeys(brand, {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right")});
    ASSERT_TRUE(windowsBecome(brand, tarvo.processId(), [&](qsizetype shown) { return shown > windows + 1; }));
    pressKey(brand, QStringLiteral("Down"));
    screenshot(brand, QStringLiteral("row-menu"));
    pressKey(brand, QStringLiteral("Return"));
    // The studio opens on the row's file with its Convert tool.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownTexts(brand).contains(QStringLiteral("Sample clip.mp4")); }, 30000))
        << shownTexts(brand).toStdString();
    EXPECT_TRUE(shownTexts(brand).contains(l10n.tr(QStringLiteral("converter.studio.tool.convert.desc"))));
    lightAndDark(brand, QStringLiteral("converter"));

    const bool completed = QTest::qWaitFor(
        [&] { return statusOf(databaseFile, QStringLiteral("seeded-job")) == QLatin1String("completed"); }, 240000);
    EXPECT_EQ(tarvo.state(), QProcess::Running);
    tarvo.kill();
    tarvo.waitForFinished();
    ASSERT_TRUE(completed) << statusOf(databaseFile, QStringLiteral("seeded-job")).toStdString();
    const QJsonObject probed = TestMedia::probe(output);
    EXPECT_FALSE(probed.isEmpty());
    EXPECT_GT(probed.value(QLatin1String("format")).toObject().value(QLatin1String("duration")).toString().toDouble(), 59.0);
}

TEST_F(ConverterProgram, TheRailOpensTheStudioAndADownloadPickedThereBecomesAnMp3)
{
    if (runInside())
        return;
    ASSERT_TRUE(tarvo::Localization::instance().load(QStringLiteral("en")));
    const tarvo::Localization& l10n = tarvo::Localization::instance();
    const QString brand = QStringLiteral("tarvo");
    const QString databaseFile = makeDatabase(brand);
    ASSERT_FALSE(databaseFile.isEmpty());
    const QString media = home(brand) + QStringLiteral("/Videos");
    QDir().mkpath(media);
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(3), media + QStringLiteral("/Sample clip.mp4")));
    {
        tarvo::db::SqliteConnection c;
        c.open(databaseFile);
        c.execute(QStringLiteral("INSERT INTO downloads (url, title, filename, save_path, status) VALUES "
                                 "('https://media.invalid/clip', 'Sample clip', 'Sample clip.mp4', ?, 'completed')"),
                  {media});
    }
    QProcess tarvo;
    tarvo.setProcessEnvironment(programEnvironment(brand));
    tarvo.setProcessChannelMode(QProcess::MergedChannels);
    tarvo.start(program(brand), {});
    ASSERT_TRUE(tarvo.waitForStarted(30000));
    const QString converter = l10n.tr(QStringLiteral("navigation.converter"));
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), converter, QStringLiteral("60")}), 0) << tarvo.readAll().toStdString();
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), converter}), 0);
    const QString fromDownloads = l10n.tr(QStringLiteral("converter.studio.fromHome"));
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), fromDownloads, QStringLiteral("30")}), 0) << shownTexts(brand).toStdString();
    screenshot(brand, QStringLiteral("studio-empty"));

    ASSERT_EQ(drive(brand, {QStringLiteral("click"), l10n.tr(QStringLiteral("converter.studio.tool.convert.name"))}), 0);
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), fromDownloads}), 0);
    // The picker names the file; one tap takes it.
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), QStringLiteral("Sample clip.mp4"), QStringLiteral("20")}), 0) << shownTexts(brand).toStdString();
    screenshot(brand, QStringLiteral("studio-downloads-picker"));
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), QStringLiteral("Sample clip.mp4")}), 0);
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), QStringLiteral("MP3"), QStringLiteral("30")}), 0) << shownTexts(brand).toStdString();
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), QStringLiteral("MP3")}), 0);
    QTest::qWait(300);
    screenshot(brand, QStringLiteral("studio-chosen-file"));
    // The panel's button stands below the fold.
    scrollPageDown(brand, QStringLiteral("MP3"));
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), l10n.tr(QStringLiteral("converter.panels.convert.action"))}), 0);
    QTest::qWait(200);
    screenshot(brand, QStringLiteral("studio-running-tile"));
    // A finished tile's line reads the sizes before and after.
    const auto finished = [&] {
        for (const QString& line : shownTexts(brand).split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("Sample clip_stereo.mp3, ")) && line.contains(QStringLiteral(" → ")))
                return true;
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(finished, 120000)) << shownTexts(brand).toStdString();
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), l10n.tr(QStringLiteral("converter.studio.mode.library")) + QStringLiteral(" 1")}), 0);
    QTest::qWait(500);
    lightAndDark(brand, QStringLiteral("studio-library"));
    // The library grouped by the tool that made each result, chosen in its grouping list.
    const QString library = l10n.tr(QStringLiteral("converter.studio.mode.library")) + QStringLiteral(" 1");
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), library, QStringLiteral("20")}), 0) << shownTexts(brand).toStdString();
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), library}), 0);
    const QString grouped = l10n.tr(QStringLiteral("studioLibrarySurface.groupBy"));
    const QString byDate = QString(grouped).replace(QStringLiteral("{group}"), l10n.tr(QStringLiteral("studioLibrarySurface.groupDate")));
    const QString byTool = QString(grouped).replace(QStringLiteral("{group}"), l10n.tr(QStringLiteral("studioLibrarySurface.groupTool")));
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), byDate, QStringLiteral("20")}), 0) << shownTexts(brand).toStdString();
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), byDate}), 0);
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), byTool, QStringLiteral("20")}), 0) << shownTexts(brand).toStdString();
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), byTool}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shownTexts(brand).contains(byDate); }, 20000)) << shownTexts(brand).toStdString();
    QTest::qWait(300);
    screenshot(brand, QStringLiteral("studio-library-grouped-by-tool"));
    tarvo.kill();
    tarvo.waitForFinished();

    QStringList outputs;
    QDirIterator it(home(brand), {QStringLiteral("*.mp3")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        outputs << it.next();
    ASSERT_EQ(outputs.size(), 1) << outputs.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(outputs.first().contains(QLatin1String("/Tarvo Studio/"))) << outputs.first().toStdString();
    const QJsonObject probed = TestMedia::probe(outputs.first());
    EXPECT_EQ(probed.value(QLatin1String("streams")).toArray().first().toObject().value(QLatin1String("codec_name")).toString(),
              QStringLiteral("mp3"));
    tarvo::db::SqliteConnection c;
    c.open(databaseFile);
    EXPECT_EQ(tarvo::db::sqlValueDebugText(c.selectValue(QStringLiteral("SELECT status FROM conversion_jobs"), {})),
              QStringLiteral("completed"));
}

} // namespace

namespace {

// The studio's tours run for tarvo and pelkin: pelkin's studio has a layout of its own (a wider
// column and no guide under the tool's name), while corvanta's and norpeqx's differ from tarvo's
// only in their colours and their output folder's name, which their studio built offscreen shows
// (tests/converter/studio_brand_looks_test.cpp).
class StudioPanelsProgram : public ConverterProgram {
protected:
    // A program of the brand whose downloads hold one finished clip of the given length.
    QString seedClip(const QString& brand, int seconds)
    {
        const QString databaseFile = makeDatabase(brand);
        const QString media = home(brand) + QStringLiteral("/Videos");
        QDir().mkpath(media);
        EXPECT_TRUE(QFile::copy(TestMedia::mp4(seconds), media + QStringLiteral("/Sample clip.mp4")));
        tarvo::db::SqliteConnection c;
        c.open(databaseFile);
        c.execute(QStringLiteral("INSERT INTO downloads (url, title, filename, save_path, status) VALUES "
                                 "('https://media.invalid/clip', 'Sample clip', 'Sample clip.mp4', ?, 'completed')"),
                  {media});
        return databaseFile;
    }
    // What a user left behind in the studio: a job stopped part way (paused, which nothing resumes)
    // and a compress preset whose name holds an ampersand.
    static inline const QString kPresetName = QStringLiteral("Voice & music");
    void seedPausedJobAndPreset(const QString& brand, const QString& databaseFile)
    {
        tarvo::db::SqliteConnection c;
        c.open(databaseFile);
        c.execute(QStringLiteral("INSERT INTO conversion_jobs (id, input_path, output_path, input_filename, output_filename, status, "
                                 "progress, config_json, created_at) VALUES ('held', ?, ?, 'Sample clip.mp4', 'Held clip.mp4', "
                                 "'paused', 0.4, '{}', strftime('%s', 'now'))"),
                  {home(brand) + QStringLiteral("/Videos/Sample clip.mp4"), home(brand) + QStringLiteral("/Held clip.mp4")});
        QString file;
        QDirIterator it(home(brand), {QStringLiteral("preferences.json")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext() && file.isEmpty())
            file = it.next();
        ASSERT_FALSE(file.isEmpty());
        const QJsonObject presets{{QStringLiteral("compress"), QJsonArray{QJsonObject{{QStringLiteral("name"), kPresetName},
                                                                                      {QStringLiteral("data"), QJsonObject{}}}}}};
        tarvo::PreferencesStore(file).setString(QStringLiteral("studio.presets"),
                                                QString::fromUtf8(QJsonDocument(presets).toJson(QJsonDocument::Compact)));
    }
    // Nothing on the screen reads raw: no key, id, placeholder, long decimal or exception's class,
    // and the preset's name as it was typed.
    void expectNothingRaw(const QString& brand, const QString& where)
    {
        const QStringList raw = tarvo::test::rawTextsShown(programEnvironment(brand), {kPresetName});
        EXPECT_TRUE(raw.isEmpty()) << brand.toStdString() << ", " << where.toStdString() << ":\n"
                                   << raw.join(QLatin1Char('\n')).toStdString();
    }
    // From the rail to the studio with the tool chosen and the clip taken from the downloads.
    void openToolOnClip(const QString& brand, const QString& toolNameKey)
    {
        const tarvo::Localization& l10n = tarvo::Localization::instance();
        const QString converter = l10n.tr(QStringLiteral("navigation.converter"));
        ASSERT_EQ(drive(brand, {QStringLiteral("wait"), converter, QStringLiteral("60")}), 0);
        ASSERT_EQ(drive(brand, {QStringLiteral("click"), converter}), 0);
        const QString fromDownloads = l10n.tr(QStringLiteral("converter.studio.fromHome"));
        ASSERT_EQ(drive(brand, {QStringLiteral("wait"), fromDownloads, QStringLiteral("30")}), 0) << shownTexts(brand).toStdString();
        ASSERT_EQ(drive(brand, {QStringLiteral("click"), l10n.tr(toolNameKey)}), 0);
        pickClip(brand);
    }
    // The clip taken from the downloads through the file zone. A file still chosen from before a
    // switch of language is removed first: the zone offers the downloads only while it is empty.
    void pickClip(const QString& brand)
    {
        const tarvo::Localization& l10n = tarvo::Localization::instance();
        const QString fromDownloads = l10n.tr(QStringLiteral("converter.studio.fromHome"));
        if (drive(brand, {QStringLiteral("extents"), fromDownloads}) != 0) {
            const QString remove = l10n.tr(QStringLiteral("converter.studio.removeFile"));
            ASSERT_EQ(drive(brand, {QStringLiteral("wait"), remove, QStringLiteral("30")}), 0) << shownTexts(brand).toStdString();
            ASSERT_EQ(drive(brand, {QStringLiteral("click"), remove}), 0);
        }
        ASSERT_EQ(drive(brand, {QStringLiteral("wait"), fromDownloads, QStringLiteral("30")}), 0);
        ASSERT_EQ(drive(brand, {QStringLiteral("click"), fromDownloads}), 0);
        ASSERT_EQ(drive(brand, {QStringLiteral("wait"), QStringLiteral("Sample clip.mp4"), QStringLiteral("20")}), 0);
        ASSERT_EQ(drive(brand, {QStringLiteral("click"), QStringLiteral("Sample clip.mp4")}), 0);
    }
    // The sidebar's last tools sit below its fold: its wheel brings them up, as a user scrolls.
    void scrollSidebarDown(const QString& brand)
    {
        const tarvo::Localization& l10n = tarvo::Localization::instance();
        turnWheelOver(brand, l10n.tr(QStringLiteral("converter.studio.tool.merge.name")), 5, 10);
    }
    // The page turned down to the overlay or blur panel under the stage; on the overlay panel a
    // caption is added and typed, as a user types, and the page turned back up to see it placed.
    void showLowerPanel(const QString& brand, QLatin1String tool, const QString& shot)
    {
        const tarvo::Localization& l10n = tarvo::Localization::instance();
        scrollStagePageDown(brand, stageTime());
        if (tool != QLatin1String("overlay")) {
            screenshot(brand, shot + QStringLiteral("-lower"));
            return;
        }
        const QString add = l10n.tr(QStringLiteral("converter.panels.overlay.addCaption"));
        ASSERT_EQ(drive(brand, {QStringLiteral("click"), add}), 0) << shownTexts(brand).toStdString();
        const QString field = l10n.tr(QStringLiteral("converter.panels.overlay.captionTextHint"));
        ASSERT_EQ(drive(brand, {QStringLiteral("wait"), field, QStringLiteral("20")}), 0) << shownTexts(brand).toStdString();
        ASSERT_TRUE(typeIntoField(programEnvironment(brand), field, QStringLiteral("Hello studio"), 30)) << shownTexts(brand).toStdString();
        QTest::qWait(400);
        screenshot(brand, shot + QStringLiteral("-lower"));
        turnWheelOver(brand, add, 4, 8);
        screenshot(brand, shot + QStringLiteral("-caption"));
    }
    // The stage's time once the engine has opened the seeded clip.
    static constexpr int kClipSeconds = 3;
    static QString stageTime() { return QStringLiteral("0:00 / 0:%1").arg(kClipSeconds, 2, 10, QLatin1Char('0')); }
    bool stagePlaysClip(const QString& brand)
    {
        return drive(brand, {QStringLiteral("wait"), stageTime(), QStringLiteral("30")}) == 0;
    }
    void studioTour(const QString& brand);
    void rowStudioButtonOpensTheStage(const QString& brand, QProcess& app);
    void reopenStage(const QString& brand, const QString& shot);
    void railOpensTheStudio(const QString& brand);
    void showEachPanel(const QString& brand, const QString& theme);
    void showConvertAndCompressInArabic(const QString& brand, const QString& theme);
    void scanForSilences(const QString& brand, const QString& shot);
    void showOverlayAndBlur(const QString& brand, const QString& look);
    void subtitleTour(const QString& brand, const QString& look);
};

TEST_F(StudioPanelsProgram, TheTrimToolsEndThumbDraggedToHalfTheClipGivesThatMuchOutput)
{
    if (runInside())
        return;
    ASSERT_TRUE(tarvo::Localization::instance().load(QStringLiteral("en")));
    const tarvo::Localization& l10n = tarvo::Localization::instance();
    const QString brand = QStringLiteral("tarvo");
    const QString databaseFile = seedClip(brand, 3);
    QProcess tarvo;
    tarvo.setProcessEnvironment(programEnvironment(brand));
    tarvo.setProcessChannelMode(QProcess::MergedChannels);
    tarvo.start(program(brand), {});
    ASSERT_TRUE(tarvo.waitForStarted(30000));
    openToolOnClip(brand, QStringLiteral("converter.studio.tool.trim.name"));
    const QString range = l10n.tr(QStringLiteral("converter.panels.trim.range"));
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), range, QStringLiteral("30")}), 0) << shownTexts(brand).toStdString();
    // The clip's preview stands above the panel: the wheel brings the range up, as a user scrolls.
    turnWheelOver(brand, l10n.tr(QStringLiteral("converter.studio.tool.trim.desc")), 5, 6);
    const QList<int> box = extents(brand, range);
    ASSERT_EQ(box.size(), 4);
    // The slider keeps 12 pixels at each end; its thumbs stand on a line below the middle.
    const int margin = 12;
    const int y = box[1] + box[3] / 2 + 6;
    const int fromX = box[0] + box[2] - margin;
    const int toX = box[0] + margin + (box[2] - 2 * margin) / 2;
    xdotool(brand, {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(fromX), QString::number(y)});
    xdotool(brand, {QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int step = 1; step <= 8; ++step) {
        const int x = fromX + (toX - fromX) * step / 8;
        xdotool(brand, {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x), QString::number(y)});
        QTest::qWait(50);
    }
    xdotool(brand, {QStringLiteral("mouseup"), QStringLiteral("1")});
    QTest::qWait(300);
    screenshot(brand, QStringLiteral("trim-dragged"));
    // The end and the clip's length both read 0:01 now.
    EXPECT_GE(shownTexts(brand).count(QStringLiteral("0:01")), 2) << shownTexts(brand).toStdString();
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), l10n.tr(QStringLiteral("converter.panels.trim.actionTrim"))}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        tarvo::db::SqliteConnection c;
        c.open(databaseFile);
        return tarvo::db::sqlValueDebugText(c.selectValue(QStringLiteral("SELECT status FROM conversion_jobs"), {}))
               == QLatin1String("completed");
    }, 120000)) << shownTexts(brand).toStdString();
    tarvo.kill();
    tarvo.waitForFinished();
    QStringList outputs;
    QDirIterator it(home(brand), {QStringLiteral("*.mp4")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (const QString path = it.next(); path.contains(QLatin1String("/Tarvo Studio/")))
            outputs << path;
    ASSERT_EQ(outputs.size(), 1) << outputs.join(QLatin1Char(' ')).toStdString();
    const double seconds =
        TestMedia::probe(outputs.first()).value(QLatin1String("format")).toObject().value(QLatin1String("duration")).toString().toDouble();
    // A pixel of the drag is a few milliseconds; a frame is 40.
    EXPECT_NEAR(seconds, 1.5, 0.1) << outputs.first().toStdString();
}

// The stage's tools shown on one program of the brand, in turn, as a user goes through them: the
// row's studio button opens the stage on the clip, every tool's panel shows, the overlay and blur
// panels under their stage and the subtitle tool with its dialogs; in light, then in dark, then
// after a live switch to Arabic in dark and in light. Each switch builds the studio anew, without
// its file, so the clip is picked again after each. A paused job and a preset named with an "&"
// are there from the start, and on the compress tool in each look nothing reads raw.
void StudioPanelsProgram::studioTour(const QString& brand)
{
    tarvo::Localization& l10n = tarvo::Localization::instance();
    if (!QFileInfo::exists(program(brand)))
        GTEST_SKIP() << "no program of the brand " << brand.toStdString();
    seedPausedJobAndPreset(brand, seedClip(brand, kClipSeconds));
    if (HasFatalFailure())
        return;
    QProcess app;
    app.setProcessEnvironment(programEnvironment(brand));
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(program(brand), {});
    ASSERT_TRUE(app.waitForStarted(30000));

    rowStudioButtonOpensTheStage(brand, app);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), l10n.tr(QStringLiteral("converter.studio.tool.compress.name"))}), 0);
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), l10n.tr(QStringLiteral("converter.panels.compress.action")), QStringLiteral("30")}), 0)
        << shownTexts(brand).toStdString();
    // The compress tool's preset and the paused job's tile, in the first look.
    EXPECT_EQ(drive(brand, {QStringLiteral("wait"), QStringLiteral("Held clip.mp4"), QStringLiteral("20")}), 0) << shownTexts(brand).toStdString();
    screenshot(brand, QStringLiteral("compress-preset-and-jobs-light"));
    expectNothingRaw(brand, QStringLiteral("compress, light"));
    for (const auto& step : {&StudioPanelsProgram::showEachPanel, &StudioPanelsProgram::showOverlayAndBlur,
                             &StudioPanelsProgram::subtitleTour}) {
        (this->*step)(brand, QStringLiteral("light"));
        if (HasFatalFailure())
            return;
    }
    railOpensTheStudio(brand);
    if (HasFatalFailure())
        return;

    ASSERT_EQ(drive(brand, {QStringLiteral("click"), l10n.tr(QStringLiteral("settings.themeDark"))}), 0);
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), l10n.tr(QStringLiteral("settings.themeLight")), QStringLiteral("20")}), 0);
    screenshot(brand, QStringLiteral("converter-dark"));
    reopenStage(brand, QStringLiteral("stage-dark"));
    if (HasFatalFailure())
        return;
    showEachPanel(brand, QStringLiteral("dark"));
    if (HasFatalFailure())
        return;
    // Every tool of the sidebar had a panel: none said its settings were still to come.
    EXPECT_FALSE(shownTexts(brand).contains(l10n.tr(QStringLiteral("converter.studio.comingSoon"))));
    for (const auto& step : {&StudioPanelsProgram::showOverlayAndBlur, &StudioPanelsProgram::subtitleTour}) {
        (this->*step)(brand, QStringLiteral("dark"));
        if (HasFatalFailure())
            return;
    }

    const qsizetype arabic = tarvo::railLanguageCodes().indexOf(QStringLiteral("ar"));
    ASSERT_GE(arabic, 0);
    ASSERT_TRUE(chooseRailLanguage(programEnvironment(brand), app.processId(), QStringLiteral("English"), arabic));
    ASSERT_TRUE(l10n.load(QStringLiteral("ar")));
    pickClip(brand);
    if (HasFatalFailure())
        return;
    showConvertAndCompressInArabic(brand, QStringLiteral("dark"));
    scrollSidebarDown(brand);
    for (const auto& step : {&StudioPanelsProgram::showOverlayAndBlur, &StudioPanelsProgram::subtitleTour}) {
        if (HasFatalFailure())
            return;
        (this->*step)(brand, QStringLiteral("arabic-dark"));
    }
    if (HasFatalFailure())
        return;
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), l10n.tr(QStringLiteral("settings.themeLight"))}), 0);
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), l10n.tr(QStringLiteral("settings.themeDark")), QStringLiteral("20")}), 0);
    reopenStage(brand, QStringLiteral("stage-ar"));
    if (HasFatalFailure())
        return;
    showConvertAndCompressInArabic(brand, QStringLiteral("light"));
    app.kill();
    app.waitForFinished();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
}

// A finished download's studio button: its menu lists the clip's tools, and Rotate & crop opens
// the converter on the clip, whose stage plays it.
void StudioPanelsProgram::rowStudioButtonOpensTheStage(const QString& brand, QProcess& app)
{
    const tarvo::Localization& l10n = tarvo::Localization::instance();
    const QString row = QStringLiteral("Sample clip, ") + l10n.tr(QStringLiteral("downloadStatus.completed"));
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), row, QStringLiteral("60")}), 0) << app.readAll().toStdString();
    // The row's controls show for the row that holds the focus: the list takes the keyboard with
    // a right click (whose menu Escape closes), and Down focuses the first row.
    const qsizetype windows = windowsShown(brand, app.processId());
    ASSERT_EQ(drive(brand, {QStringLiteral("menu"), row}), 0);
    ASSERT_TRUE(windowsBecome(brand, app.processId(), [&](qsizetype shown) { return shown > windows; }));
    pressKey(brand, QStringLiteral("Escape"));
    ASSERT_TRUE(windowsBecome(brand, app.processId(), [&](qsizetype shown) { return shown == windows; }));
    pressKey(brand, QStringLiteral("Down"));
    const QString folder = l10n.tr(QStringLiteral("contextMenu.showInFolder"));
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), folder, QStringLiteral("20")}), 0)
        << runAtspiDriver({QStringLiteral("dump")}, programEnvironment(brand)).output.toStdString();
    // The row's buttons follow the list in the keyboard's order, left to right: the picture that
    // plays the clip first, then on a finished row the studio button, before the folder button.
    pressKeys(brand, {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
    ASSERT_TRUE(windowsBecome(brand, app.processId(), [&](qsizetype shown) { return shown > windows; }));
    screenshot(brand, QStringLiteral("row-studio-menu"));
    // The menu lists the clip's tools in the studio's order: Rotate & crop is the tenth.
    QStringList keys;
    for (int step = 0; step < 10; ++step)
        keys << QStringLiteral("Down");
    pressKeys(brand, keys << QStringLiteral("Return"));
    const QString turnDesc = l10n.tr(QStringLiteral("converter.studio.tool.transform.desc"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownTexts(brand).contains(turnDesc); }, 30000)) << shownTexts(brand).toStdString();
    ASSERT_TRUE(stagePlaysClip(brand)) << shownTexts(brand).toStdString();
    EXPECT_TRUE(shownTexts(brand).contains(QStringLiteral("Sample clip.mp4")));
    QTest::qWait(500);
    screenshot(brand, QStringLiteral("stage-light"));
}

// After a theme or language switch: the tool and the clip are chosen again, and the stage plays it.
void StudioPanelsProgram::reopenStage(const QString& brand, const QString& shot)
{
    const tarvo::Localization& l10n = tarvo::Localization::instance();
    // The studio made again in the new look or language, still holding the clip or not.
    const QString transform = l10n.tr(QStringLiteral("converter.studio.tool.transform.name"));
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), transform, QStringLiteral("30")}), 0) << shownTexts(brand).toStdString();
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), transform}), 0);
    pickClip(brand);
    ASSERT_TRUE(stagePlaysClip(brand)) << shownTexts(brand).toStdString();
    QTest::qWait(500);
    screenshot(brand, shot);
}

// The studio left for another page of the rail and opened again from the rail's converter entry.
void StudioPanelsProgram::railOpensTheStudio(const QString& brand)
{
    const tarvo::Localization& l10n = tarvo::Localization::instance();
    const QString settings = l10n.tr(QStringLiteral("navigation.settings"));
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), settings}), 0) << shownTexts(brand).toStdString();
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), l10n.tr(QStringLiteral("settingsSection.filesStorage")), QStringLiteral("20")}), 0)
        << shownTexts(brand).toStdString();
    const QString converter = l10n.tr(QStringLiteral("navigation.converter"));
    EXPECT_EQ(drive(brand, {QStringLiteral("wait"), converter, QStringLiteral("60")}), 0);
    EXPECT_EQ(drive(brand, {QStringLiteral("click"), converter}), 0);
    EXPECT_EQ(drive(brand, {QStringLiteral("wait"), l10n.tr(QStringLiteral("converter.studio.tool.compress.name")), QStringLiteral("20")}), 0)
        << shownTexts(brand).toStdString();
    QTest::qWait(400);
    screenshot(brand, QStringLiteral("converter-light"));
}

// Every tool's panel on the clip, in the sidebar's order.
void StudioPanelsProgram::showEachPanel(const QString& brand, const QString& theme)
{
    const tarvo::Localization& l10n = tarvo::Localization::instance();
    const char* const tools[] = {"compress", "convert", "denoise", "volume", "desilence", "vocals", "music", "trim",
                                 "speed", "transform", "resize", "loop", "merge", "subtitles"};
    for (const char* tool : tools) {
        const QString name = l10n.tr(QStringLiteral("converter.studio.tool.%1.name").arg(QLatin1String(tool)));
        // The last tools sit below the sidebar's fold: its wheel brings them up, as a user scrolls.
        if (QLatin1String(tool) == QLatin1String("subtitles"))
            scrollSidebarDown(brand);
        EXPECT_EQ(drive(brand, {QStringLiteral("click"), name}), 0) << brand.toStdString() << " " << tool;
        QTest::qWait(400);
        screenshot(brand, QStringLiteral("panel-%1-%2").arg(QLatin1String(tool), theme));
        if (QLatin1String(tool) == QLatin1String("desilence"))
            scanForSilences(brand, QStringLiteral("panel-desilence-scanned-%1").arg(theme));
        if (QLatin1String(tool) == QLatin1String("compress") && theme != QLatin1String("light"))
            expectNothingRaw(brand, QStringLiteral("compress, ") + theme);
        // The animated image's range shows under the convert panel once GIF is chosen.
        if (QLatin1String(tool) == QLatin1String("convert")) {
            EXPECT_EQ(drive(brand, {QStringLiteral("click"), QStringLiteral("GIF")}), 0);
            EXPECT_EQ(drive(brand, {QStringLiteral("wait"), l10n.tr(QStringLiteral("converter.panels.gif.roughSize")), QStringLiteral("20")}), 0)
                << shownTexts(brand).toStdString();
            scrollPageDown(brand, QStringLiteral("GIF"));
            screenshot(brand, QStringLiteral("panel-convert-gif-%1").arg(theme));
        }
    }
}

// The silence panel's preview button pressed: the scan's result takes its place, with the bar,
// its legend and the rescan.
void StudioPanelsProgram::scanForSilences(const QString& brand, const QString& shot)
{
    const tarvo::Localization& l10n = tarvo::Localization::instance();
    EXPECT_EQ(drive(brand, {QStringLiteral("click"), l10n.tr(QStringLiteral("converter.panels.desilence.previewCuts"))}), 0)
        << shownTexts(brand).toStdString();
    EXPECT_EQ(drive(brand, {QStringLiteral("wait"), l10n.tr(QStringLiteral("converter.panels.desilence.rescan")), QStringLiteral("60")}), 0)
        << shownTexts(brand).toStdString();
    EXPECT_TRUE(shownTexts(brand).contains(l10n.tr(QStringLiteral("converter.panels.desilence.legendKept"))));
    QTest::qWait(300);
    screenshot(brand, shot);
}

// In Arabic the sound panels that changed, the resize panel, the convert panel with its animated
// range and the compress panel.
void StudioPanelsProgram::showConvertAndCompressInArabic(const QString& brand, const QString& theme)
{
    const tarvo::Localization& l10n = tarvo::Localization::instance();
    for (const char* tool : {"desilence", "vocals", "resize"}) {
        EXPECT_EQ(drive(brand, {QStringLiteral("click"), l10n.tr(QStringLiteral("converter.studio.tool.%1.name").arg(QLatin1String(tool)))}), 0)
            << shownTexts(brand).toStdString();
        QTest::qWait(400);
        screenshot(brand, QStringLiteral("arabic-%1-%2").arg(QLatin1String(tool), theme));
        if (QLatin1String(tool) == QLatin1String("desilence"))
            scanForSilences(brand, QStringLiteral("arabic-desilence-scanned-%1").arg(theme));
    }
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), l10n.tr(QStringLiteral("converter.studio.tool.convert.name"))}), 0)
        << shownTexts(brand).toStdString();
    EXPECT_EQ(drive(brand, {QStringLiteral("click"), QStringLiteral("GIF")}), 0);
    EXPECT_EQ(drive(brand, {QStringLiteral("wait"), l10n.tr(QStringLiteral("converter.panels.gif.roughSize")), QStringLiteral("20")}), 0)
        << shownTexts(brand).toStdString();
    scrollPageDown(brand, QStringLiteral("GIF"));
    screenshot(brand, QStringLiteral("arabic-convert-gif-%1").arg(theme));
    EXPECT_EQ(drive(brand, {QStringLiteral("click"), l10n.tr(QStringLiteral("converter.studio.tool.compress.name"))}), 0);
    QTest::qWait(400);
    screenshot(brand, QStringLiteral("arabic-compress-%1").arg(theme));
    expectNothingRaw(brand, QStringLiteral("compress, Arabic, ") + theme);
}

// The overlay and blur panels under their stage, with a caption typed and placed.
void StudioPanelsProgram::showOverlayAndBlur(const QString& brand, const QString& look)
{
    const tarvo::Localization& l10n = tarvo::Localization::instance();
    for (const char* tool : {"overlay", "blur"}) {
        EXPECT_EQ(drive(brand, {QStringLiteral("click"), l10n.tr(QStringLiteral("converter.studio.tool.%1.name").arg(QLatin1String(tool)))}), 0)
            << shownTexts(brand).toStdString();
        // The stage shows its layer once the engine has opened the clip.
        EXPECT_TRUE(stagePlaysClip(brand)) << shownTexts(brand).toStdString();
        QTest::qWait(400);
        const QString shot = QStringLiteral("panel-%1-%2").arg(QLatin1String(tool), look);
        screenshot(brand, shot);
        showLowerPanel(brand, QLatin1String(tool), shot);
    }
}

// The subtitle tool under its stage: the empty track list, the add-track dialog, the language
// picker before and after a search for "de", and a German track opened with a typed line.
void StudioPanelsProgram::subtitleTour(const QString& brand, const QString& look)
{
    const tarvo::Localization& l10n = tarvo::Localization::instance();
    const auto text = [&](const char* key) { return l10n.tr(QStringLiteral("converter.panels.subtitles.") + QLatin1String(key)); };
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), l10n.tr(QStringLiteral("converter.studio.tool.subtitles.name"))}), 0)
        << shownTexts(brand).toStdString();
    EXPECT_TRUE(stagePlaysClip(brand)) << shownTexts(brand).toStdString();
    scrollStagePageDown(brand, stageTime());
    const QString shot = QStringLiteral("subtitles-%1-").arg(look);
    screenshot(brand, shot + QStringLiteral("list"));
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), text("addTrack")}), 0) << shownTexts(brand).toStdString();
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), text("sourceBlank"), QStringLiteral("20")}), 0) << shownTexts(brand).toStdString();
    QTest::qWait(400);
    screenshot(brand, shot + QStringLiteral("add-track"));
    const QString field = text("language") + QStringLiteral(": Vietnamese  \u00B7  Ti\u1EBFng Vi\u1EC7t");
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), field}), 0) << shownTexts(brand).toStdString();
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), QStringLiteral("Afrikaans"), QStringLiteral("20")}), 0) << shownTexts(brand).toStdString();
    QTest::qWait(300);
    screenshot(brand, shot + QStringLiteral("language-picker"));
    xdotool(brand, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("de")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shownTexts(brand).contains(QStringLiteral("Afrikaans")); }, 10000));
    QTest::qWait(300);
    screenshot(brand, shot + QStringLiteral("language-de"));
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), QStringLiteral("German")}), 0) << shownTexts(brand).toStdString();
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), text("language") + QStringLiteral(": German  \u00B7  Deutsch"), QStringLiteral("20")}), 0);
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), text("sourceBlank")}), 0);
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), l10n.tr(QStringLiteral("converter.studio.add"))}), 0) << shownTexts(brand).toStdString();
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), text("addLine"), QStringLiteral("20")}), 0) << shownTexts(brand).toStdString();
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), text("addLine")}), 0);
    // The line's field stands below the table: the page is turned down to it, as a user scrolls.
    scrollPageDown(brand, text("allTracks"));
    const QString lineField = QString(text("lineHint")).replace(QStringLiteral("{index}"), QStringLiteral("1"));
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), lineField, QStringLiteral("20")}), 0) << shownTexts(brand).toStdString();
    ASSERT_TRUE(typeIntoField(programEnvironment(brand), lineField, QStringLiteral("Guten Tag"), 30)) << shownTexts(brand).toStdString();
    QTest::qWait(500);
    screenshot(brand, shot + QStringLiteral("editor"));
    // Done, under the line's timings, goes back to the list.
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), text("doneEditing")}), 0);
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), text("addTrack"), QStringLiteral("20")}), 0);
    QTest::qWait(300);
    screenshot(brand, shot + QStringLiteral("one-track"));
}

TEST_F(StudioPanelsProgram, TarvoShowsEveryToolsPanelTheRowsStudioButtonAndTheSubtitleDialogsInEachLook)
{
    if (runInside())
        return;
    ASSERT_TRUE(tarvo::Localization::instance().load(QStringLiteral("en")));
    studioTour(QStringLiteral("tarvo"));
}

TEST_F(StudioPanelsProgram, PelkinShowsEveryToolsPanelTheRowsStudioButtonAndTheSubtitleDialogsInEachLook)
{
    if (runInside())
        return;
    ASSERT_TRUE(tarvo::Localization::instance().load(QStringLiteral("en")));
    studioTour(QStringLiteral("pelkin"));
}

// Settings, Files: the studio's folder row opens the folder dialog, and the folder typed and
// chosen there is the one the studio saves into.
TEST_F(StudioPanelsProgram, TheSettingsFolderRowSetsTheStudiosOutputFolderThroughTheFolderDialog)
{
    if (runInside())
        return;
    tarvo::Localization& l10n = tarvo::Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const QString brand = QStringLiteral("tarvo");
    makeDatabase(brand);
    const QString chosen = home(brand) + QStringLiteral("/Rendered clips");
    ASSERT_TRUE(QDir().mkpath(chosen));
    QProcess app;
    app.setProcessEnvironment(programEnvironment(brand));
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(program(brand), {});
    ASSERT_TRUE(app.waitForStarted(30000));
    const QString settings = l10n.tr(QStringLiteral("navigation.settings"));
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), settings, QStringLiteral("60")}), 0) << app.readAll().toStdString();
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), settings}), 0);
    const QString files = l10n.tr(QStringLiteral("settingsSection.filesStorage"));
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), files, QStringLiteral("20")}), 0) << shownTexts(brand).toStdString();
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), files}), 0);
    const QString row = l10n.tr(QStringLiteral("settingsFiles.studioOutput"));
    ASSERT_EQ(drive(brand, {QStringLiteral("wait"), row, QStringLiteral("20")}), 0) << shownTexts(brand).toStdString();
    // Before a choice the row reads the default folder under Downloads.
    EXPECT_TRUE(shownTexts(brand).contains(QStringLiteral("Tarvo Studio"))) << shownTexts(brand).toStdString();
    QTest::qWait(300);
    screenshot(brand, QStringLiteral("settings-studio-folder"));
    ASSERT_EQ(drive(brand, {QStringLiteral("click"), row}), 0);
    // The folder dialog takes a typed path in its name field, which holds the keyboard.
    EXPECT_EQ(drive(brand, {QStringLiteral("wait"), QStringLiteral("Files of type:"), QStringLiteral("20")}), 0) << shownTexts(brand).toStdString();
    QTest::qWait(300);
    screenshot(brand, QStringLiteral("settings-studio-folder-dialog"));
    pressKey(brand, QStringLiteral("ctrl+a"));
    xdotool(brand, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), chosen});
    pressKey(brand, QStringLiteral("Return"));
    const bool shown = QTest::qWaitFor([&] { return shownTexts(brand).contains(chosen); }, 20000);
    screenshot(brand, QStringLiteral("settings-studio-folder-chosen"));
    EXPECT_TRUE(shown) << shownTexts(brand).toStdString();
    app.kill();
    app.waitForFinished();
    QString stored;
    QDirIterator it(home(brand), {QStringLiteral("preferences.json")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext() && stored.isEmpty())
        stored = tarvo::PreferencesStore(it.next()).getString(QStringLiteral("studio.output_dir")).value_or(QString());
    EXPECT_EQ(stored, chosen);
}

} // namespace
