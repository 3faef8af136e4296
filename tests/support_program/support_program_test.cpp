// The support screen in the real program, its backend faked on 127.0.0.1 (TARVO_BACKEND_URL):
// failed downloads written into the program's own database show as groups under the rail's
// Support item, in each brand's light and dark look; a row's New ticket creates a ticket on the
// fake backend without the credentials the failures held; a home row's Report error opens the
// contact dialog. Arabic chosen live on the rail turns the support screen and the assistant into
// Arabic.
#include "core/l10n/localization.h"
#include "shell/left_nav_rail.h"
#include "support/fake_backend.h"
#include "support/inner_session.h"
#include "support/program_session_steps.h"
#include "support/program_session_test.h"
#include "support/program_tools.h"
#include "support/seeded_downloads.h"
#include "support/temp_environment.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo::test;

class SupportProgram : public ProgramSessionTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        ProgramSessionTest::SetUp();
        if (insideInnerSession())
            tarvo::Localization::instance().load(QStringLiteral("en"));
    }

    static QString text(const char* key) { return tarvo::Localization::instance().tr(QString::fromLatin1(key)); }
    int drive(const QStringList& arguments) { return runAtspiDriver(arguments, environment).exitCode; }
    QStringList shownTexts()
    {
        return runAtspiDriver({QStringLiteral("texts")}, environment).output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void key(const QString& keys) { runProgramTool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), keys}); }
    void screenshot(const QString& step)
    {
        runProgramTool(environment, QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
        QTest::qWait(400);
        screenshotDisplay(environment, buildDir() + QStringLiteral("/screenshots/support_program"), brand + QLatin1Char('-') + step);
    }
    bool start(QProcess& program)
    {
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(buildDir() + QStringLiteral("/bin/") + brand, {});
        return program.waitForStarted(30000) && drive({QStringLiteral("wait"), text("navigation.settings"), QStringLiteral("60")}) == 0;
    }
    void quit(QProcess& program)
    {
        // The event loop keeps running while the program ends: the fake backend answers from it.
        focusMainWindow(environment, program.processId());
        key(QStringLiteral("ctrl+q"));
        const bool quitByKeyboard = QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 30000);
        EXPECT_TRUE(quitByKeyboard) << "Ctrl+Q ends the program";
        if (!quitByKeyboard) {
            program.terminate();
            program.waitForFinished(10000);
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAll().toStdString();
    }

    // The brand's program on the fake backend, with three failed downloads in its database (a
    // first run makes the database).
    void prepare()
    {
        brand = QString::fromLatin1(GetParam());
        if (!QFileInfo::exists(buildDir() + QStringLiteral("/bin/") + brand))
            GTEST_SKIP() << "no " << brand.toStdString() << " in this build";
        environment = programEnvironmentInside(env.path(QStringLiteral("home")));
        environment.insert(QStringLiteral("TARVO_BACKEND_URL"), backend.baseUrl().toString());
        {
            QProcess first;
            ASSERT_TRUE(start(first)) << first.readAll().toStdString();
            quit(first);
        }
        const QString folder = env.path(QStringLiteral("home/Videos"));
        QDir().mkpath(folder);
        auto failed = [&](const char* url, const char* title, const char* platform, const char* message) {
            SeededDownload d;
            d.url = QString::fromLatin1(url);
            d.title = QString::fromLatin1(title);
            d.filename = d.title + QStringLiteral(".mp4");
            d.savePath = folder;
            d.status = QStringLiteral("failed");
            d.platform = QString::fromLatin1(platform);
            d.downloadMethod = QStringLiteral("ytdlp");
            d.errorMessage = QString::fromLatin1(message);
            return d;
        };
        ASSERT_TRUE(seedProgramDownloads(
            env.path(QStringLiteral("home")),
            {failed("https://www.youtube.com/watch?v=dQw4", "Lost clip", "youtube", "unknown:could not write /home/alice/Videos/x.mp4"),
             failed("https://www.youtube.com/watch?v=k3y", "Token clip", "youtube",
                    "networkTimeout:GET https://r.example/v?token=SECRET&v=k3y timed out"),
             failed("https://vimeo.com/77", "Cookie clip", "vimeo", "accessDenied:403 sent with Cookie: SID=abc")}));
    }
    // The rail's Support item, until the failures' groups show.
    bool openSupport()
    {
        if (drive({QStringLiteral("click"), text("navigation.support")}) != 0 ||
            drive({QStringLiteral("wait"), text("support.recentProblems"), QStringLiteral("30")}) != 0)
            return false;
        return QTest::qWaitFor([&] {
            const QStringList shown = shownTexts();
            return shown.contains(QStringLiteral("Lost clip")) && shown.contains(QStringLiteral("Token clip")) &&
                   shown.contains(QStringLiteral("Cookie clip"));
        }, 20000);
    }

    FakeBackend backend;
    QString brand;
    QProcessEnvironment environment;
};

// The rail's Support item shows the failed downloads' groups, light and then dark.
TEST_P(SupportProgram, TheRailsSupportItemShowsTheFailedDownloadsGroupsInBothLooks)
{
    if (runInside())
        return;
    prepare();
    if (HasFatalFailure() || IsSkipped())
        return;
    QProcess program;
    ASSERT_TRUE(start(program)) << program.readAll().toStdString();
    const bool shown = openSupport();
    screenshot(QStringLiteral("light"));
    ASSERT_TRUE(shown) << shownTexts().join(QLatin1Char('|')).toStdString();
    // Each group tells its platform and what went wrong.
    const QStringList texts = shownTexts();
    EXPECT_GE(texts.filter(QRegularExpression(QStringLiteral("^(youtube|vimeo) \u00B7 "))).size(), 3) << texts.join(QLatin1Char('|')).toStdString();

    ASSERT_EQ(drive({QStringLiteral("click"), text("navigation.settings")}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), text("settings.themeDark"), QStringLiteral("30")}), 0);
    ASSERT_EQ(drive({QStringLiteral("click"), text("settings.themeDark")}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), text("settings.themeLight"), QStringLiteral("20")}), 0);
    const bool shownDark = openSupport();
    screenshot(QStringLiteral("dark"));
    EXPECT_TRUE(shownDark) << shownTexts().join(QLatin1Char('|')).toStdString();

    // Arabic chosen live on the rail while the support screen shows: it is shown in Arabic with the
    // same failures, and so is the assistant the rail opens next.
    tarvo::Localization& l10n = tarvo::Localization::instance();
    const QString english = text("support.recentProblems");
    const QString englishGreeting = text("assistant.greetingQuestion");
    ASSERT_TRUE(l10n.load(QStringLiteral("ar")));
    const QString arabic = text("support.recentProblems");
    const QString arabicAssistant = text("navigation.assistant");
    const QString arabicGreeting = text("assistant.greetingQuestion");
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    ASSERT_NE(arabic, english);
    const qsizetype arabicIndex = tarvo::railLanguageCodes().indexOf(QStringLiteral("ar"));
    ASSERT_GE(arabicIndex, 0);
    ASSERT_TRUE(chooseRailLanguage(environment, program.processId(), QStringLiteral("English"), arabicIndex));
    EXPECT_EQ(drive({QStringLiteral("wait"), arabic, QStringLiteral("30")}), 0) << shownTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownTexts().contains(QStringLiteral("Token clip")); }, 20000))
        << shownTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(shownTexts().contains(english)) << "no English heading is left";
    screenshot(QStringLiteral("arabic-dark"));
    ASSERT_EQ(drive({QStringLiteral("click"), arabicAssistant}), 0) << shownTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(drive({QStringLiteral("wait"), arabicGreeting, QStringLiteral("30")}), 0) << shownTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(shownTexts().contains(englishGreeting));
    screenshot(QStringLiteral("arabic-dark-assistant"));
    quit(program);
}

// The road itself, in one brand.
class SupportRoadProgram : public SupportProgram {};

// A failure's New ticket creates the ticket on the backend, and none of the credentials the
// failures held goes with it; a home row's Report error opens the contact dialog.
TEST_P(SupportRoadProgram, ARowsNewTicketReachesTheBackendAndReportErrorOpensTheContactDialog)
{
    if (runInside())
        return;
    prepare();
    if (HasFatalFailure() || IsSkipped())
        return;
    QProcess program;
    ASSERT_TRUE(start(program)) << program.readAll().toStdString();
    ASSERT_TRUE(openSupport()) << shownTexts().join(QLatin1Char('|')).toStdString();

    ASSERT_EQ(drive({QStringLiteral("click"), text("support.newTicket")}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), text("support.submit"), QStringLiteral("20")}), 0) << shownTexts().join(QLatin1Char('|')).toStdString();
    QTest::qWait(300);
    screenshot(QStringLiteral("ticket"));
    ASSERT_EQ(drive({QStringLiteral("click"), text("support.submit")}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.tickets.isEmpty(); }, 30000)) << program.readAll().toStdString();
    const QList<RecordedRequest> created = backend.requestsTo(QStringLiteral("/tickets"), QStringLiteral("POST"));
    ASSERT_FALSE(created.isEmpty());
    const QJsonObject sent = created.back().json();
    EXPECT_FALSE(sent.value(QStringLiteral("subject")).toString().isEmpty());
    EXPECT_EQ(sent.value(QStringLiteral("category")).toString(), QStringLiteral("technical"));
    for (const char* secret : {"SECRET", "SID=abc"})
        EXPECT_FALSE(created.back().body.contains(secret)) << secret;

    // Home's list, the failed row's menu, its Report error.
    if (!QTest::qWaitFor([&] { return drive({QStringLiteral("wait"), text("support.submit"), QStringLiteral("0.3")}) != 0; }, 10000))
        key(QStringLiteral("Escape"));
    ASSERT_EQ(drive({QStringLiteral("click"), text("navigation.home")}), 0);
    QString row;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const QString& r : runAtspiDriver({QStringLiteral("rows"), text("downloads.title")}, environment).output.split(QLatin1Char('\n')))
            if (r.contains(QStringLiteral("Token clip")))
                row = r;
        return !row.isEmpty();
    }, 30000)) << shownTexts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(drive({QStringLiteral("hover"), row}), 0);
    runProgramTool(environment, QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("3")});
    // The menu's entries are not in the accessibility tree: a failed yt-dlp download's menu starts
    // with Stop and save and Retry, then Report error.
    QTest::qWait(500);
    runProgramTool(environment, QStringLiteral("xdotool"),
                   {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"), QStringLiteral("Down"), QStringLiteral("Down"),
                    QStringLiteral("Down"), QStringLiteral("Return")});
    const bool contact = drive({QStringLiteral("wait"), text("support.emailTitle"), QStringLiteral("20")}) == 0;
    QTest::qWait(300);
    screenshot(QStringLiteral("contact"));
    ASSERT_TRUE(contact) << shownTexts().join(QLatin1Char('|')).toStdString();
    const QStringList texts = shownTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("youtube — networkTimeout"))) << texts.join(QLatin1Char('|')).toStdString();
    key(QStringLiteral("Escape"));
    quit(program);
}

INSTANTIATE_TEST_SUITE_P(Brands, SupportProgram, ::testing::Values("tarvo", "tarvo-corvanta", "tarvo-norpeqx", "tarvo-pelkin"));
INSTANTIATE_TEST_SUITE_P(Brand, SupportRoadProgram, ::testing::Values("tarvo"));

} // namespace
