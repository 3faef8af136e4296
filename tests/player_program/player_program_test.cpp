// The player's settings row as a user meets it in the real program: the settings screen, opened
// from the rail, shows the hardware-decode row once the player is part of the program; switching it
// off is still off after a restart. A finished download chosen in the home list plays and pauses in
// the right panel. Screenshots per brand, light and dark, for a person to look at.
#include "core/l10n/localization.h"
#include "support/inner_session.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo::test;

class PlayerProgram : public TempEnvTest {
protected:
    static InnerSession session()
    {
        InnerSession s;
        s.tools = {QStringLiteral("xdotool"), QStringLiteral("ffmpeg")};
        return s;
    }
    void SetUp() override
    {
        TempEnvTest::SetUp();
        if (insideInnerSession())
            return;
        const QString unavailable = innerSessionUnavailable(session());
        if (!unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
    }
    bool runInside() { return runCurrentTestInside(session()); }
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
    void screenshot(const QProcessEnvironment& environment, const QString& step)
    {
        const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/player_program");
        QDir().mkpath(folder);
        tool(environment, QStringLiteral("ffmpeg"),
             {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("x11grab"),
              QStringLiteral("-i"), qEnvironmentVariable("DISPLAY"), QStringLiteral("-frames:v"), QStringLiteral("1"),
              folder + QLatin1Char('/') + step + QStringLiteral(".png")});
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
        tool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")});
        if (!program.waitForFinished(30000)) {
            program.terminate();
            program.waitForFinished(10000);
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAll().toStdString();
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

    // Every brand's program shows the row, in both themes.
    const QString bin = tarvo::test::buildDir() + QStringLiteral("/bin/");
    for (const QString& brand : {QStringLiteral("tarvo"), QStringLiteral("tarvo-corvanta"), QStringLiteral("tarvo-norpeqx"),
                                 QStringLiteral("tarvo-pelkin")}) {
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

TEST_F(PlayerProgram, AChosenFinishedDownloadPlaysAndPausesInTheRightPanel)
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
    media.routeFile(QStringLiteral("/clip.mp4"), TestMedia::mp4(20, QSize(320, 180)), "video/mp4");

    const QString bin = tarvo::test::buildDir() + QStringLiteral("/bin/");
    for (const QString& brand : {QStringLiteral("tarvo"), QStringLiteral("tarvo-corvanta"), QStringLiteral("tarvo-norpeqx"),
                                 QStringLiteral("tarvo-pelkin")}) {
        if (!QFileInfo::exists(bin + brand))
            continue;
        SCOPED_TRACE(brand.toStdString());
        const QProcessEnvironment environment = programEnvironment(QStringLiteral("panel-") + brand);
        QProcess program;
        ASSERT_TRUE(start(program, bin + brand, environment));
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("60")}), 0) << program.readAll().toStdString();
        ASSERT_EQ(drive(environment, {QStringLiteral("click"), QStringLiteral("Address")}), 0);
        tool(environment, QStringLiteral("xdotool"),
             {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), media.url(QStringLiteral("/clip.mp4")).toString()});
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

        // The panel's own player: paused or already playing, it answers its button.
        const bool shown = drive(environment, {QStringLiteral("wait"), play, QStringLiteral("30")}) == 0 ||
                           drive(environment, {QStringLiteral("wait"), pause, QStringLiteral("1")}) == 0;
        if (!shown)
            screenshot(environment, brand + QStringLiteral("-panel-0-no-player"));
        ASSERT_TRUE(shown) << runAtspiDriver({QStringLiteral("texts")}, environment).output.toStdString();
        if (drive(environment, {QStringLiteral("wait"), pause, QStringLiteral("1")}) != 0) {
            ASSERT_EQ(drive(environment, {QStringLiteral("click"), play}), 0);
        }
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
        const bool redrawn = drive(environment, {QStringLiteral("wait"), play, QStringLiteral("30")}) == 0;
        QTest::qWait(1000);
        screenshot(environment, brand + (startsDark ? QStringLiteral("-panel-3-light") : QStringLiteral("-panel-3-dark")));
        EXPECT_TRUE(redrawn) << runAtspiDriver({QStringLiteral("texts")}, environment).output.toStdString();
        quit(program, environment);
    }
}

} // namespace
