// Two real `tarvo` processes on one display of their own (Xvfb), with a temporary HOME and a
// private runtime folder: the second hands its link or an activation to the first and exits.
#include "support/program_environment.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>
#include <csignal>

namespace {

using tarvo::test::TempEnvTest;

const QString kTarvo = QStringLiteral(TARVO_TEST_BUILD_DIR "/bin/tarvo");
const QString kGrab = QStringLiteral(TARVO_TEST_PROGRAMS_DIR "/screen_grab");

class TarvoInstances : public TempEnvTest {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        // The program talks to the maker's hosts: each start runs in a network namespace of its
        // own, where nothing can be reached, and meets the others through the runtime folder.
        QProcess probe;
        probe.start(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")});
        if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            GTEST_SKIP() << "no network namespace can be made here, and the program must not reach the maker's hosts";
        xvfb.setProgram(QStringLiteral("Xvfb"));
        xvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        xvfb.start();
        ASSERT_TRUE(xvfb.waitForReadyRead(10000));
        display = QStringLiteral(":") + QString::fromLatin1(xvfb.readLine().trimmed());
        runtime = env.path(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override
    {
        for (QProcess* p : owned) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
            delete p;
        }
        xvfb.kill();
        xvfb.waitForFinished(5000);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment e = tarvo::test::programEnvironment(env.path(QStringLiteral("home")));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        e.insert(QStringLiteral("DISPLAY"), display);
        return e;
    }

    QProcess* start(const QStringList& arguments)
    {
        auto* process = new QProcess();
        owned << process;
        process->setProcessEnvironment(environment());
        process->setProcessChannelMode(QProcess::MergedChannels);
        // unshare replaces itself with the program: the process id is the program's.
        process->start(QStringLiteral("unshare"), QStringList{QStringLiteral("-rn"), QStringLiteral("--"), kTarvo} + arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    // A later start: its exit code.
    int runToEnd(const QStringList& arguments)
    {
        QProcess* process = start(arguments);
        if (!process->waitForFinished(30000))
            return -2;
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    }

    QString log() const
    {
        QString text;
        QDirIterator logs(env.path(QStringLiteral("home")), {QStringLiteral("*.log")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (logs.hasNext()) {
            QFile file(logs.next());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    bool waitForLog(const QString& needle, int count = 1, int limitMs = 60000) const
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < limitMs) {
            if (log().count(needle) >= count)
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    QProcess xvfb;
    QString display;
    QString runtime;
    QList<QProcess*> owned;
};

TEST_F(TarvoInstances, LaterStartsHandOverTheirLinkOrActivationAndADeadOwnerIsReplaced)
{
    QProcess* first = start({});
    ASSERT_TRUE(waitForLog(QStringLiteral("[App] screen: shell"))) << log().toStdString() << first->readAll().toStdString() << " state " << int(first->state()) << " display " << display.toStdString() << " home " << env.path(QStringLiteral("home")).toStdString();

    const QString link = QStringLiteral("tarvo://download?url=http%3A%2F%2F127.0.0.1%3A8123%2Fclip.mp4");
    EXPECT_EQ(runToEnd({link}), 0);
    // Routed to home, which shows it; the log carries its length only.
    ASSERT_TRUE(waitForLog(QStringLiteral("[Home] website download request received: valid=true url_len=30")))
        << log().toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("127.0.0.1:8123")));

    // What the user sees: a PNG of the display, with the shell drawn on it.
    const QString shots = QStringLiteral(TARVO_TEST_BUILD_DIR "/screenshots");
    QDir().mkpath(shots);
    const QString png = shots + QStringLiteral("/handoff_home.png");
    QProcess grab;
    grab.setProcessEnvironment(environment());
    grab.start(kGrab, {png});
    ASSERT_TRUE(grab.waitForFinished(20000));
    EXPECT_EQ(grab.exitCode(), 0);
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_NE(image.pixel(960, 540), image.pixel(5, 5)) << "the window is not on the screen";

    EXPECT_EQ(runToEnd({}), 0);
    // A link of 16,384 bytes is 16,385 with its NUL: refused twice, the start reports it.
    EXPECT_EQ(runToEnd({QStringLiteral("tarvo://") + QString(16384 - 8, QLatin1Char('a'))}), 1);
    EXPECT_EQ(first->state(), QProcess::Running);

    // The owner dies without a word; the next start owns the instance and takes its own link.
    ::kill(pid_t(first->processId()), SIGKILL);
    first->waitForFinished(5000);
    QProcess* second = start({link});
    ASSERT_TRUE(waitForLog(QStringLiteral("[App] screen: shell"), 2)) << second->readAll().toStdString();
    EXPECT_TRUE(waitForLog(QStringLiteral("[Home] website download request received: valid=true url_len=30"), 2));
    EXPECT_EQ(second->state(), QProcess::Running);
    EXPECT_EQ(runToEnd({QStringLiteral("TARVO://download?url=http%3A%2F%2F127.0.0.1%3A8123%2Fother.mp4")}), 0);
    EXPECT_TRUE(waitForLog(QStringLiteral("[Home] website download request received: valid=true url_len=31")));

    // A normal end reports success.
    ::kill(pid_t(second->processId()), SIGTERM);
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
}

// With a tray on the desktop and minimize-to-tray on (its default), the close button hides the
// window and the program runs on; the tray's "show" brings it back and its "quit" ends it with
// exit code 0, the window's geometry stored for the next start.
TEST_F(TarvoInstances, CloseHidesToTheTrayWhichShowsAndQuits)
{
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import dbus, gi")}) != 0)
        GTEST_SKIP() << "python3-dbus or python3-gi is not installed";
    const QString gate = env.path(QStringLiteral("gate"));
    QDir().mkpath(gate);
    const QString host = QStringLiteral(TARVO_TEST_FIXTURES_DIR "/startup_program/status_notifier_host.py");
    auto* desktop = new QProcess();
    owned << desktop;
    desktop->setProcessEnvironment(environment());
    desktop->setProcessChannelMode(QProcess::MergedChannels);
    desktop->start(QStringLiteral("unshare"),
                   {QStringLiteral("-rn"), QStringLiteral("--"), QStringLiteral("dbus-run-session"), QStringLiteral("--"),
                    QStringLiteral("/usr/bin/python3"), host, QStringLiteral("--gate"), gate, QStringLiteral("--click"),
                    QStringLiteral("Show Tarvo"), QStringLiteral("--click"), QStringLiteral("Quit Tarvo"), QStringLiteral("--"), kTarvo});
    QString output;
    const auto waitOutput = [&](const QString& needle) {
        return QTest::qWaitFor([&] {
            output += QString::fromUtf8(desktop->readAll());
            return output.contains(needle);
        }, 60000);
    };
    const auto windowState = [&] {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(QStringLiteral(TARVO_TEST_PROGRAMS_DIR "/x11_window"), {QStringLiteral("Tarvo"), QStringLiteral("state")});
        tool.waitForFinished(10000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    };
    const auto waitState = [&](const QString& wanted) {
        return QTest::qWaitFor([&] { return windowState() == wanted; }, 20000);
    };
    ASSERT_TRUE(waitOutput(QStringLiteral("\"menu\""))) << output.toStdString();
    ASSERT_TRUE(waitForLog(QStringLiteral("[App] screen: shell"))) << log().toStdString();
    // The tray is set up after the first frame; a close before that has no tray to hide to.
    ASSERT_TRUE(waitForLog(QStringLiteral("desktop_integrations_ready"))) << log().toStdString();
    ASSERT_TRUE(waitState(QStringLiteral("mapped"))) << windowState().toStdString();

    QProcess close;
    close.setProcessEnvironment(environment());
    close.start(QStringLiteral(TARVO_TEST_PROGRAMS_DIR "/x11_window"), {QStringLiteral("Tarvo"), QStringLiteral("close")});
    ASSERT_TRUE(close.waitForFinished(10000));
    EXPECT_TRUE(waitState(QStringLiteral("unmapped"))) << windowState().toStdString();
    QTest::qWait(500);
    EXPECT_EQ(desktop->state(), QProcess::Running);
    EXPECT_FALSE(log().contains(QStringLiteral("Quit: close requested")));

    QFile(gate + QStringLiteral("/click-0")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitOutput(QStringLiteral("clicked Show Tarvo"))) << output.toStdString();
    EXPECT_TRUE(waitState(QStringLiteral("mapped"))) << windowState().toStdString();

    QFile(gate + QStringLiteral("/click-1")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitOutput(QStringLiteral("exit "))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("exit 0"))) << output.toStdString();
    const QString quitLog = log();
    EXPECT_TRUE(quitLog.contains(QStringLiteral("Quit: close requested (tray menu)"))) << quitLog.toStdString();
    EXPECT_TRUE(quitLog.contains(QStringLiteral("Quit: flush complete")));
    // The window's place and size are in the preferences for the next start.
    bool stored = false;
    QDirIterator files(env.path(QStringLiteral("home")), {QStringLiteral("*.json")}, QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains("\"window_width\""))
            stored = true;
    }
    EXPECT_TRUE(stored);
}

} // namespace
