// The assistant in the real program, its backend faked on 127.0.0.1 (TARVO_BACKEND_URL): the
// rail's Assistant item, right after Support, opens the assistant's screen.
#include "core/l10n/localization.h"
#include "support/fake_backend.h"
#include "support/inner_session.h"
#include "support/program_session_steps.h"
#include "support/program_session_test.h"
#include "support/program_tools.h"
#include "support/temp_environment.h"
#include "support/test_paths.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo::test;

// Both drive and shownTexts pass environment to the driver, so a test must fill it in before
// calling either.
class AssistantRailProgram : public ProgramSessionTest {
protected:
    void SetUp() override
    {
        // The base class sets up first, and the texts are loaded only in the inner session, where
        // the test looks them up.
        ProgramSessionTest::SetUp();
        if (insideInnerSession())
            tarvo::Localization::instance().load(QStringLiteral("en"));
    }
    // Labels are found by translation key, so rewording one does not break the test. The program
    // must show the same language as the one loaded here.
    static QString text(const char* key) { return tarvo::Localization::instance().tr(QString::fromLatin1(key)); }
    int drive(const QStringList& arguments) { return runAtspiDriver(arguments, environment).exitCode; }
    QString shownTexts() { return runAtspiDriver({QStringLiteral("texts")}, environment).output; }

    FakeBackend backend;
    QProcessEnvironment environment;
};

TEST_F(AssistantRailProgram, TheRailsAssistantItemOpensTheAssistant)
{
    // The steps below run only in the process where runInside returns false.
    if (runInside())
        return;
    environment = programEnvironmentInside(env.path(QStringLiteral("home")));
    // Must come before setProcessEnvironment, which takes a copy; a later insert would not reach
    // the program.
    environment.insert(QStringLiteral("TARVO_BACKEND_URL"), backend.baseUrl().toString());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(buildDir() + QStringLiteral("/bin/tarvo"), {});
    ASSERT_TRUE(program.waitForStarted(30000));
    // The long wait covers the program's start-up, not just the drawing of the rail.
    ASSERT_EQ(drive({QStringLiteral("wait"), text("navigation.assistant"), QStringLiteral("60")}), 0) << shownTexts().toStdString();

    ASSERT_EQ(drive({QStringLiteral("click"), text("navigation.assistant")}), 0);
    // The outcome is kept and tested after the screenshot, so a failing run leaves a picture too.
    const bool shown = drive({QStringLiteral("wait"), text("assistant.greetingQuestion"), QStringLiteral("30")}) == 0;
    screenshotDisplay(environment, buildDir() + QStringLiteral("/screenshots/support_program"), QStringLiteral("assistant-from-rail"));
    EXPECT_TRUE(shown) << shownTexts().toStdString();

    // The event loop keeps running while the program ends: the fake backend answers from it.
    focusMainWindow(environment, program.processId());
    runProgramTool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")});
    const bool quitByKeyboard = QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 30000);
    EXPECT_TRUE(quitByKeyboard) << "Ctrl+Q ends the program";
    // EXPECT lets the test go on to here, so a program that ignored the keys is still asked to
    // end.
    if (!quitByKeyboard) {
        program.terminate();
        program.waitForFinished(10000);
    }
    // A crash also counts as not running, so the exit status is what tells it from an orderly
    // quit.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAll().toStdString();
}

} // namespace
