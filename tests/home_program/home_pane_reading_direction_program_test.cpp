// Home's detail pane as a user meets it through one program start: a clip downloaded from
// 127.0.0.1, its row chosen, then the theme switched to dark and the language to Arabic live.
// Through AT-SPI: the pane lies at the end of the lines (the right in English, the left in
// Arabic) and the list keeps its start side; the pane's player writes the clip's length as the
// full player does; its tabs are named and lie whole inside the pane. Screenshots of each step
// under screenshots/home_program.
#include "core/l10n/localization.h"
#include "shell/left_nav_rail.h"
#include "support/inner_session.h"
#include "support/program_session_steps.h"
#include "support/program_session_test.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>
#include "support/test_paths.h"

namespace {

using namespace tarvo::test;

class HomePaneDirectionProgram : public ProgramSessionTest {
protected:
    int drive(const QStringList& arguments) { return runAtspiDriver(arguments, environment).exitCode; }
    QString texts() { return runAtspiDriver({QStringLiteral("texts")}, environment).output; }
    // Where the widget of that role and name stands on the screen.
    QRect extents(const QString& role, const QString& name)
    {
        const QStringList parts = runAtspiDriver({QStringLiteral("as"), role, QStringLiteral("extents"), name}, environment)
                                      .output.simplified()
                                      .split(QLatin1Char(' '));
        if (parts.size() != 4)
            return {};
        return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
    }
    QStringList rows(const QString& list)
    {
        return runAtspiDriver({QStringLiteral("as"), QStringLiteral("list"), QStringLiteral("rows"), list}, environment)
            .output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void screenshot(const QString& step)
    {
        grabSessionScreen(environment, QStringLiteral("home_program"), step);
        // A run stopped at its time limit shows how far it came.
        std::cerr << "step " << step.toStdString() << std::endl;
    }

    QProcessEnvironment environment;
};

// The texts of one language the tour reads.
struct PaneWords {
    QString play, pause, downloads, playlist, subsAudio, chapters;

    static PaneWords of(const QString& language)
    {
        tarvo::Localization& l10n = tarvo::Localization::instance();
        l10n.load(language);
        return {l10n.tr(QStringLiteral("player.play")),           l10n.tr(QStringLiteral("player.pause")),
                l10n.tr(QStringLiteral("downloads.title")),       l10n.tr(QStringLiteral("rightPanel.tabs.playlist")),
                l10n.tr(QStringLiteral("rightPanel.tabs.subsAudio")), l10n.tr(QStringLiteral("rightPanel.tabs.chapters"))};
    }
};

TEST_F(HomePaneDirectionProgram, ThePaneKeepsToTheEndOfTheLinesAndItsTimesAndTabsReadWholeThroughDarkAndArabic)
{
    if (runInside())
        return;
    tarvo::Localization& l10n = tarvo::Localization::instance();
    const PaneWords arabic = PaneWords::of(QStringLiteral("ar"));
    const PaneWords english = PaneWords::of(QStringLiteral("en"));
    const QString dark = l10n.tr(QStringLiteral("settings.themeDark"));
    const QString light = l10n.tr(QStringLiteral("settings.themeLight"));
    const qsizetype arabicIndex = tarvo::railLanguageCodes().indexOf(QStringLiteral("ar"));
    ASSERT_GE(arabicIndex, 0);
    TestHttpServer media;
    ASSERT_TRUE(media.start());
    media.routeFile(QStringLiteral("/clip.mp4"), TestMedia::mp4(20, QSize(320, 180)), "video/mp4");

    environment = programEnvironmentInside(env.path(QStringLiteral("home")));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(tarvo::test::buildDir() + QStringLiteral("/bin/tarvo"), {});
    ASSERT_TRUE(program.waitForStarted(30000));
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("60")}), 0) << program.readAll().toStdString();
    ASSERT_TRUE(typeIntoField(environment, QStringLiteral("Address"), media.url(QStringLiteral("/clip.mp4")).toString()))
        << texts().toStdString();
    runSessionTool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    QString row;
    QElapsedTimer waited;
    waited.start();
    while (row.isEmpty() && waited.elapsed() < 90000) {
        const QStringList completed = rows(english.downloads).filter(QStringLiteral("Completed"));
        if (!completed.isEmpty())
            row = completed.first();
        else
            QTest::qWait(500);
    }
    ASSERT_FALSE(row.isEmpty()) << rows(english.downloads).join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(drive({QStringLiteral("click"), row}), 0) << row.toStdString();

    // The pane's player in English: at the right of the list, and the clip's length as a clock.
    const auto playButton = [&](const PaneWords& words) {
        const QRect pause = extents(QStringLiteral("push button"), words.pause);
        return pause.isValid() ? pause : extents(QStringLiteral("push button"), words.play);
    };
    const bool shown = drive({QStringLiteral("wait"), english.play, QStringLiteral("30")}) == 0 ||
                       drive({QStringLiteral("wait"), english.pause, QStringLiteral("1")}) == 0;
    screenshot(QStringLiteral("pane-1-english"));
    ASSERT_TRUE(shown) << texts().toStdString();
    EXPECT_EQ(drive({QStringLiteral("wait"), QStringLiteral("00:20"), QStringLiteral("30")}), 0) << texts().toStdString();
    std::cerr << "step length read" << std::endl;
    const QRect list = extents(QStringLiteral("list"), english.downloads);
    ASSERT_TRUE(list.isValid());
    EXPECT_GT(playButton(english).center().x(), list.center().x()) << "the pane stands at the right in English";
    std::cerr << "step extents read" << std::endl;

    // Dark, switched live from the rail's theme entry.
    const bool startsDark = drive({QStringLiteral("wait"), light, QStringLiteral("2")}) == 0;
    if (!startsDark) {
        ASSERT_EQ(drive({QStringLiteral("click"), dark}), 0);
        ASSERT_EQ(drive({QStringLiteral("wait"), light, QStringLiteral("20")}), 0);
    }
    screenshot(QStringLiteral("pane-2-dark"));

    // Arabic, switched live from the rail: the pane moves to the left, the list keeps the right.
    ASSERT_TRUE(chooseRailLanguage(environment, program.processId(), QStringLiteral("English"), arabicIndex));
    std::cerr << "step Arabic chosen" << std::endl;
    ASSERT_EQ(drive({QStringLiteral("as"), QStringLiteral("list"), QStringLiteral("wait"), arabic.downloads, QStringLiteral("30")}), 0)
        << texts().toStdString();
    const bool arabicShown = drive({QStringLiteral("wait"), arabic.play, QStringLiteral("30")}) == 0 ||
                             drive({QStringLiteral("wait"), arabic.pause, QStringLiteral("1")}) == 0;
    QTest::qWait(500);
    screenshot(QStringLiteral("pane-3-arabic-dark"));
    ASSERT_TRUE(arabicShown) << texts().toStdString();
    const QRect arabicList = extents(QStringLiteral("list"), arabic.downloads);
    const QRect arabicPlay = playButton(arabic);
    ASSERT_TRUE(arabicList.isValid() && arabicPlay.isValid());
    EXPECT_LT(arabicPlay.center().x(), arabicList.center().x()) << "the pane stands at the left in Arabic";
    EXPECT_LT(arabicPlay.right(), arabicList.right() - arabicList.width() / 2) << "the rows' start side stays clear";

    // Each tab is named in Arabic and lies whole inside the strip, none behind its arrows.
    // The strip bears the name of its current tab.
    QRect strip;
    for (const QString& tab : {arabic.playlist, arabic.subsAudio, arabic.chapters})
        if (!strip.isValid())
            strip = extents(QStringLiteral("page tab list"), tab);
    EXPECT_TRUE(strip.isValid()) << texts().toStdString();
    for (const QString& tab : {arabic.playlist, arabic.subsAudio, arabic.chapters}) {
        SCOPED_TRACE(tab.toStdString());
        const QRect shownTab = extents(QStringLiteral("page tab"), tab);
        ASSERT_TRUE(shownTab.isValid()) << texts().toStdString();
        EXPECT_LT(shownTab.center().x(), arabicList.center().x()) << "in the pane";
        EXPECT_GT(shownTab.width(), 0);
        if (strip.isValid()) {
            EXPECT_GE(shownTab.left(), strip.left());
            EXPECT_LE(shownTab.right(), strip.right());
        }
    }
    program.kill();
    program.waitForFinished(10000);
}

} // namespace
