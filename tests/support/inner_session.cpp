#include "support/inner_session.h"

#include "support/program_environment.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>
#include "support/test_paths.h"

namespace tarvo::test {

namespace {

const char* kInside = "TARVO_TEST_INSIDE";
// The test main points the session bus nowhere unless the inner run hands the private bus over
// under this name.
const char* kPrivateBus = "TARVO_TEST_PRIVATE_BUS";
const QString kDriver = (tarvo::test::fixturesDir() + QStringLiteral("/../support/atspi_driver.py"));

bool succeeds(const QString& program, const QStringList& arguments)
{
    QProcess probe;
    probe.start(program, arguments);
    return probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

} // namespace

QString innerSessionUnavailable(const InnerSession& session)
{
    QStringList tools{QStringLiteral("xvfb-run"), QStringLiteral("xauth"), QStringLiteral("dbus-run-session")};
    if (session.ownNetwork)
        tools << QStringLiteral("unshare") << QStringLiteral("ip");
    tools << session.tools;
    for (const QString& tool : std::as_const(tools))
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool + QStringLiteral(" is not installed");
    if (!succeeds(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import pyatspi")}))
        return QStringLiteral("python3-pyatspi is not installed");
    if (session.ownNetwork &&
        !succeeds(QStringLiteral("unshare"),
                  {QStringLiteral("-rn"), QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"),
                   QStringLiteral("lo"), QStringLiteral("up")}))
        return QStringLiteral("no network namespace with a loopback can be made here");
    return {};
}

bool insideInnerSession() { return qEnvironmentVariableIsSet(kInside); }

QString innerSessionBus() { return qEnvironmentVariable(kPrivateBus); }

bool runCurrentTestInside(const InnerSession& session)
{
    if (insideInnerSession())
        return false;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QString::fromLatin1(kInside), QStringLiteral("1"));
    e.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    e.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    for (const auto& [name, value] : session.environment)
        e.insert(name, value);
    // The test's own status, beside the one its wrappers end with.
    QTemporaryDir statusFolder;
    const QString statusFile = statusFolder.filePath(QStringLiteral("exit-status"));
    QStringList command;
    if (session.ownNetwork)
        command << QStringLiteral("unshare") << QStringLiteral("-rn") << QStringLiteral("--") << QStringLiteral("sh")
                << QStringLiteral("-c") << QStringLiteral("ip link set lo up && exec \"$@\"") << QStringLiteral("sh");
    command << QStringLiteral("dbus-run-session") << QStringLiteral("--") << QStringLiteral("xvfb-run") << QStringLiteral("-a")
            << QStringLiteral("-s") << QStringLiteral("-screen 0 ") + session.screen
            // The private bus's address travels under another name: the test main would point a
            // plain session bus address nowhere.
            << QStringLiteral("sh") << QStringLiteral("-c")
            << QStringLiteral("%1=\"$DBUS_SESSION_BUS_ADDRESS\" exec \"$@\"").arg(QString::fromLatin1(kPrivateBus))
            << QStringLiteral("sh") << recordingExitStatus(statusFile) << QCoreApplication::applicationFilePath()
            << QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(info->test_suite_name()),
                                                         QString::fromLatin1(info->name()));
    QProcess inner;
    inner.setProcessEnvironment(e);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    // A group of its own, so that a run that hangs goes with its display, bus and programs.
    inner.setChildProcessModifier([] { ::setsid(); });
    inner.start(command.takeFirst(), command);
    const bool finished = inner.waitForFinished(280000);
    if (!finished) {
        ::kill(-pid_t(inner.processId()), SIGKILL);
        inner.waitForFinished();
    }
    const QString output = QString::fromUtf8(inner.readAll());
    EXPECT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(exitStatusFrom(statusFile, inner.exitCode()), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    return true;
}

QProcessEnvironment programEnvironmentInside(const QString& home)
{
    QProcessEnvironment e = programEnvironment(home);
    e.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), innerSessionBus());
    e.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // The data folders are the home's alone, where GLib would find no schemas.
    e.insert(QStringLiteral("GSETTINGS_SCHEMA_DIR"), QStringLiteral("/usr/share/glib-2.0/schemas"));
    return e;
}

DriverRun runAtspiDriver(const QStringList& arguments, const QProcessEnvironment& environment, int limitMs)
{
    QProcess reader;
    reader.setProcessEnvironment(environment);
    reader.start(QStringLiteral("/usr/bin/python3"), QStringList{kDriver} + arguments);
    DriverRun run;
    if (!QTest::qWaitFor([&] { return reader.state() == QProcess::NotRunning; }, limitMs)) {
        reader.kill();
        reader.waitForFinished();
        return run;
    }
    run.exitCode = reader.exitStatus() == QProcess::NormalExit ? reader.exitCode() : -1;
    run.output = QString::fromUtf8(reader.readAllStandardOutput());
    return run;
}

} // namespace tarvo::test
