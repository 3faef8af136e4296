// A finished download plays in the right panel of the real program: the `tarvo` binary in a display
// of its own fetches an ffmpeg-made clip from 127.0.0.1, the user chooses its row in the home list,
// and the panel's player starts and pauses from its own button, all read through AT-SPI.
#include "core/l10n/localization.h"
#include "support/inner_session.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo::test;

class PanelPlaybackProgram : public TempEnvTest {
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
    QProcessEnvironment environment() const { return programEnvironmentInside(env.path(QStringLiteral("home-") + brand)); }
    void tool(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program, arguments);
        process.waitForFinished(60000);
    }
    int drive(const QStringList& arguments) { return runAtspiDriver(arguments, environment()).exitCode; }
    QStringList rows()
    {
        return runAtspiDriver({QStringLiteral("rows"), QStringLiteral("Downloads")}, environment()).output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void screenshot(const QString& step)
    {
        const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/panel_playback_program");
        QDir().mkpath(folder);
        tool(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                                        QStringLiteral("x11grab"), QStringLiteral("-i"), qEnvironmentVariable("DISPLAY"),
                                        QStringLiteral("-frames:v"), QStringLiteral("1"),
                                        folder + QLatin1Char('/') + brand + QLatin1Char('-') + step + QStringLiteral(".png")});
    }
    void playInThePanel(const QUrl& link);

    QString brand;
};

TEST_F(PanelPlaybackProgram, AChosenFinishedDownloadPlaysAndPausesInTheRightPanel)
{
    if (runCurrentTestInside(session()))
        return;
    tarvo::Localization& l10n = tarvo::Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));

    TestHttpServer media;
    ASSERT_TRUE(media.start());
    media.routeFile(QStringLiteral("/clip.mp4"), TestMedia::mp4(20, QSize(320, 180)), "video/mp4");

    const QString bin = tarvo::test::buildDir() + QStringLiteral("/bin/");
    for (const QString& name : {QStringLiteral("tarvo"), QStringLiteral("tarvo-corvanta"), QStringLiteral("tarvo-norpeqx"),
                                QStringLiteral("tarvo-pelkin")}) {
        if (!QFileInfo::exists(bin + name))
            continue;
        SCOPED_TRACE(name.toStdString());
        brand = name;
        playInThePanel(media.url(QStringLiteral("/clip.mp4")));
        if (HasFatalFailure())
            return;
    }
}

void PanelPlaybackProgram::playInThePanel(const QUrl& link)
{
    tarvo::Localization& l10n = tarvo::Localization::instance();
    const QString play = l10n.tr(QStringLiteral("player.play"));
    const QString pause = l10n.tr(QStringLiteral("player.pause"));
    const QString dark = l10n.tr(QStringLiteral("settings.themeDark"));
    const QString light = l10n.tr(QStringLiteral("settings.themeLight"));
    QProcess tarvo;
    tarvo.setProcessEnvironment(environment());
    tarvo.setProcessChannelMode(QProcess::MergedChannels);
    tarvo.start(tarvo::test::buildDir() + QStringLiteral("/bin/") + brand, {});
    ASSERT_TRUE(tarvo.waitForStarted(30000));
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("60")}), 0) << tarvo.readAll().toStdString();
    ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Address")}), 0);
    tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"),
                                     link.toString()});
    tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});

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
    ASSERT_EQ(drive({QStringLiteral("click"), row}), 0) << row.toStdString();

    // The panel's own player: paused or already playing, it answers its button.
    const bool shown = drive({QStringLiteral("wait"), play, QStringLiteral("30")}) == 0 || drive({QStringLiteral("wait"), pause, QStringLiteral("1")}) == 0;
    if (!shown)
        screenshot(QStringLiteral("0-no-player"));
    ASSERT_TRUE(shown) << runAtspiDriver({QStringLiteral("texts")}, environment()).output.toStdString();
    if (drive({QStringLiteral("wait"), pause, QStringLiteral("1")}) != 0) {
        ASSERT_EQ(drive({QStringLiteral("click"), play}), 0);
    }
    ASSERT_EQ(drive({QStringLiteral("wait"), pause, QStringLiteral("20")}), 0) << "playing";
    // Away from the button, so that its tooltip does not stand under the next click.
    tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
    QTest::qWait(1500);
    screenshot(QStringLiteral("1-playing"));
    ASSERT_EQ(drive({QStringLiteral("click"), pause}), 0);
    const bool paused = drive({QStringLiteral("wait"), play, QStringLiteral("20")}) == 0;
    screenshot(QStringLiteral("2-paused"));
    ASSERT_TRUE(paused);

    // A live switch of the theme: the panel's player is drawn again in the other one.
    const bool startsDark = drive({QStringLiteral("wait"), light, QStringLiteral("1")}) == 0;
    ASSERT_EQ(drive({QStringLiteral("click"), startsDark ? light : dark}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), startsDark ? dark : light, QStringLiteral("20")}), 0);
    tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
    const bool redrawn = drive({QStringLiteral("wait"), play, QStringLiteral("30")}) == 0;
    QTest::qWait(1000);
    screenshot(startsDark ? QStringLiteral("3-light") : QStringLiteral("3-dark"));
    EXPECT_TRUE(redrawn) << runAtspiDriver({QStringLiteral("texts")}, environment()).output.toStdString();

    tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")});
    if (!tarvo.waitForFinished(30000)) {
        tarvo.terminate();
        tarvo.waitForFinished(10000);
    }
    EXPECT_EQ(tarvo.exitStatus(), QProcess::NormalExit) << tarvo.readAll().toStdString();
}

} // namespace
