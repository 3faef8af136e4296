#include "support/inner_session.h"

#include "support/program_environment.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>
#include <optional>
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
    // A loaded machine took more than 20 s to import pyatspi, and the test was skipped as if the
    // module were missing: the limit only keeps a hanging probe from holding the test for ever.
    return probe.waitForFinished(180000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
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
    command << QStringLiteral("dbus-run-session") << QStringLiteral("--") << QStringLiteral("xvfb-run") << xvfbAnyDisplay()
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

namespace {

// A reader started for one command, as a command run beside a served one needs.
DriverRun runDriverOnce(const QStringList& arguments, const QProcessEnvironment& environment, int limitMs)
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

// One reader that serves every command of a test (atspi_driver.py serve): importing pyatspi and
// starting python3 took a second or more a query on a loaded machine. It is started again after it
// died or a command ran out of time.
class ServedDriver {
public:
    explicit ServedDriver(const QProcessEnvironment& environment) : m_environment(environment) {}
    ~ServedDriver() { stop(); }

    bool busy() const { return m_busy; }

    DriverRun run(const QStringList& arguments, int limitMs)
    {
        m_busy = true;
        DriverRun run;
        if (!m_process || m_process->state() == QProcess::NotRunning)
            start();
        m_process->write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n');
        std::optional<DriverRun> reply;
        const bool answered = QTest::qWaitFor(
            [&] {
                m_pending += m_process->readAllStandardOutput();
                reply = takeReply();
                return reply || m_process->state() == QProcess::NotRunning;
            },
            limitMs);
        // What it reports on stderr was never read by anyone.
        m_process->readAllStandardError();
        if (answered && reply && !m_outOfStep)
            run = *reply;
        else
            stop();
        m_busy = false;
        return run;
    }

    void stop()
    {
        if (!m_process)
            return;
        if (m_process->state() != QProcess::NotRunning) {
            m_process->closeWriteChannel();
            if (!m_process->waitForFinished(2000)) {
                m_process->kill();
                m_process->waitForFinished();
            }
        }
        m_process.reset();
        m_pending.clear();
        m_outOfStep = false;
    }

private:
    void start()
    {
        m_pending.clear();
        m_outOfStep = false;
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(m_environment);
        m_process->start(QStringLiteral("/usr/bin/python3"), {kDriver, QStringLiteral("serve")});
    }

    // A reply is a line "<exit status> <length>" and that many bytes of output.
    std::optional<DriverRun> takeReply()
    {
        const qsizetype end = m_pending.indexOf('\n');
        if (end < 0)
            return std::nullopt;
        const QList<QByteArray> head = m_pending.left(end).split(' ');
        bool statusRead = false;
        bool lengthRead = false;
        const int status = head.value(0).toInt(&statusRead);
        const qsizetype length = head.value(1).toLongLong(&lengthRead);
        if (head.size() != 2 || !statusRead || !lengthRead || length < 0) {
            // Not a reply: the reader is no longer in step with its commands.
            m_outOfStep = true;
            return DriverRun{};
        }
        if (m_pending.size() < end + 1 + length)
            return std::nullopt;
        DriverRun run{status, QString::fromUtf8(m_pending.mid(end + 1, length))};
        m_pending.remove(0, end + 1 + length);
        return run;
    }

    QProcessEnvironment m_environment;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_pending;
    bool m_outOfStep = false;
    bool m_busy = false;
};

// The readers of this process, one per accessibility bus and display; they end with the
// application, before the test's folders go.
std::map<QString, std::unique_ptr<ServedDriver>>* servedDrivers()
{
    static auto* drivers = [] {
        auto* made = new std::map<QString, std::unique_ptr<ServedDriver>>;
        qAddPostRoutine([] { servedDrivers()->clear(); });
        return made;
    }();
    return drivers;
}

QString driverKey(const QProcessEnvironment& environment)
{
    QStringList key;
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "DISPLAY", "XAUTHORITY"})
        key << environment.value(QString::fromLatin1(name));
    return key.join(QLatin1Char('\n'));
}

} // namespace

DriverRun runAtspiDriver(const QStringList& arguments, const QProcessEnvironment& environment, int limitMs)
{
    if (!QCoreApplication::instance())
        return runDriverOnce(arguments, environment, limitMs);
    auto& driver = (*servedDrivers())[driverKey(environment)];
    if (!driver)
        driver = std::make_unique<ServedDriver>(environment);
    // A command asked for from the event loop while another waits for its reply.
    if (driver->busy())
        return runDriverOnce(arguments, environment, limitMs);
    return driver->run(arguments, limitMs);
}

} // namespace tarvo::test
