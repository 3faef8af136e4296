// Two real `tarvo` processes on one display of their own (Xvfb), with a temporary HOME and a
// private runtime folder: the second hands its link or an activation to the first and exits.
//
// The test runs itself again inside a network namespace whose only link is the loopback, with a
// session bus and a display of its own: the programs, the clip's server on 127.0.0.1 and the
// AT-SPI reader meet there (the accessibility bus is the session's), and nothing else is reached.
#include "hand_off_frames.h"
#include "single_instance.h"

#include "core/l10n/localization.h"
#include "desktop/session_bus_fixture.h"
#include "support/inner_session.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include "support/test_paths.h"

namespace {

using namespace tarvo::test;

const QString kTarvo = (tarvo::test::buildDir() + QStringLiteral("/bin/tarvo"));
const QString kGrab = (tarvo::test::programsDir() + QStringLiteral("/screen_grab"));
const QString kReceived = QStringLiteral("[Home] website download request received: valid=true url_len=");

// url -> status of the program's downloads rows, read from its SQLite file while it runs.
QMap<QString, QString> downloadRows(const QString& databasePath)
{
    QMap<QString, QString> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT url, status FROM downloads", -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                rows.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))),
                            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1))));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

class TarvoInstances : public TempEnvTest {
protected:
    static InnerSession session()
    {
        InnerSession s;
        s.screen = QStringLiteral("1920x1080x24");
        s.tools = {QStringLiteral("ffmpeg"), QStringLiteral("xdotool")};
        return s;
    }

    void SetUp() override
    {
        if (!insideInnerSession()) {
            const QString unavailable = innerSessionUnavailable(session());
            if (!unavailable.isEmpty())
                GTEST_SKIP() << unavailable.toStdString();
            return;
        }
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
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment e = programEnvironmentInside(env.path(QStringLiteral("home")));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        return e;
    }

    QProcess* start(const QStringList& arguments)
    {
        auto* process = new QProcess();
        owned << process;
        process->setProcessEnvironment(environment());
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(kTarvo, arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    // A later start: its exit code.
    int runToEnd(const QStringList& arguments)
    {
        QProcess* process = start(arguments);
        if (!process->waitForFinished(60000))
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

    bool waitForLog(const QString& needle, int count = 1, int limitMs = 90000) const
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

    // The running instance's socket, for a client that speaks the frames itself.
    QString handOffSocket() const
    {
        QDirIterator files(runtime, {QStringLiteral("handoff")}, QDir::System | QDir::Files, QDirIterator::Subdirectories);
        return files.hasNext() ? files.next() : QString();
    }

    QString databasePath() const { return env.path(QStringLiteral("home/Documents/tarvo.db")); }

    QString windowState()
    {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start((tarvo::test::programsDir() + QStringLiteral("/x11_window")), {QStringLiteral("Tarvo"), QStringLiteral("state")});
        tool.waitForFinished(20000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }
    bool waitState(const QString& wanted) { return QTest::qWaitFor([&] { return windowState() == wanted; }, 30000); }
    void closeWindow()
    {
        QProcess close;
        close.setProcessEnvironment(environment());
        close.start((tarvo::test::programsDir() + QStringLiteral("/x11_window")), {QStringLiteral("Tarvo"), QStringLiteral("close")});
        EXPECT_TRUE(close.waitForFinished(20000));
    }

    QString runtime;
    QList<QProcess*> owned;
};

TEST_F(TarvoInstances, LaterStartsHandOverTheirLinkOrActivationAndADeadOwnerIsReplaced)
{
    if (runCurrentTestInside(session()))
        return;
    ASSERT_TRUE(tarvo::Localization::instance().load(QStringLiteral("en")));

    TestHttpServer media;
    ASSERT_TRUE(media.start());
    media.routeFile(QStringLiteral("/clip.mp4"), TestMedia::mp4(2), "video/mp4");

    QProcess* first = start({});
    ASSERT_TRUE(waitForLog(QStringLiteral("[App] screen: shell"))) << log().toStdString() << first->readAll().toStdString();
    // Options are chosen before each download: home keeps the link it got in its link field until
    // the user has chosen, however long the analysis takes.
    const QString automatic = tarvo::Localization::instance().tr(QStringLiteral("home.automaticDownload"));
    ASSERT_EQ(runAtspiDriver({QStringLiteral("wait"), automatic, QStringLiteral("90")}, environment()).exitCode, 0);
    const auto automaticOff = [&] {
        return runAtspiDriver({QStringLiteral("checked"), automatic}, environment()).output.trimmed() == QLatin1String("false");
    };
    // A click the window was not ready for is clicked again once it has plainly not taken.
    for (int click = 0; click < 3 && !automaticOff(); ++click) {
        EXPECT_EQ(runAtspiDriver({QStringLiteral("click"), automatic}, environment()).exitCode, 0);
        if (QTest::qWaitFor(automaticOff, 30000))
            break;
    }
    ASSERT_TRUE(automaticOff());

    const QString clip = media.url(QStringLiteral("/clip.mp4")).toString();
    const QString link = QStringLiteral("tarvo://download?url=") + QString::fromLatin1(QUrl::toPercentEncoding(clip));
    EXPECT_EQ(runToEnd({link}), 0);
    // Routed to home; the log carries its length only.
    ASSERT_TRUE(waitForLog(kReceived + QString::number(clip.size()))) << log().toStdString();
    EXPECT_FALSE(log().contains(clip.mid(QStringLiteral("http://").size())));

    // What the user sees, read as assistive technology reads it: home took the link into its link field.
    const QString field = tarvo::Localization::instance().tr(QStringLiteral("home.urlLabel"));
    ASSERT_EQ(runAtspiDriver({QStringLiteral("wait"), field, QStringLiteral("90")}, environment()).exitCode, 0);
    const DriverRun shown = runAtspiDriver({QStringLiteral("text"), field}, environment());
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.output.trimmed().toStdString(), clip.toStdString());
    // Analysed, the clip waits for its options under the link it came from.
    EXPECT_EQ(runAtspiDriver({QStringLiteral("wait"), clip, QStringLiteral("120")}, environment()).exitCode, 0)
        << runAtspiDriver({QStringLiteral("texts")}, environment()).output.toStdString();

    // And a PNG of the display, with the shell and the analysed clip drawn on it.
    const QString shots = (tarvo::test::buildDir() + QStringLiteral("/screenshots"));
    QDir().mkpath(shots);
    const QString png = shots + QStringLiteral("/handoff_home.png");
    QProcess grab;
    grab.setProcessEnvironment(environment());
    grab.start(kGrab, {png});
    ASSERT_TRUE(grab.waitForFinished(30000));
    EXPECT_EQ(grab.exitCode(), 0);
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_NE(image.pixel(960, 540), image.pixel(5, 5)) << "the window is not on the screen";

    EXPECT_EQ(runToEnd({}), 0);
    // A link of 16,384 bytes is 16,385 with its NUL: refused twice, the start reports it.
    EXPECT_EQ(runToEnd({QStringLiteral("tarvo://") + QString(16384 - 8, QLatin1Char('a'))}), 1);

    // A client that speaks the frames itself: every malformed frame, and half a frame followed by
    // silence, is refused; the instance keeps going and takes the next good one.
    const QString socket = handOffSocket();
    ASSERT_FALSE(socket.isEmpty());
    for (const MalformedFrame& malformed : malformedFrames())
        EXPECT_EQ(tarvo::sendHandOffFrame(socket, malformed.frame, 10000), tarvo::HandOffResult::refused) << malformed.name;
    EXPECT_EQ(tarvo::sendHandOffFrame(socket, frameHeader("TRVO", 40) + "tarvo"_qba, 10000), tarvo::HandOffResult::refused);
    EXPECT_EQ(first->state(), QProcess::Running);
    const QByteArray raw = "tarvo://download?url=http%3A%2F%2F127.0.0.1%3A8123%2Fraw.mp4";
    EXPECT_EQ(tarvo::sendHandOffFrame(socket, rawLinkFrame(raw + '\0'), 10000), tarvo::HandOffResult::taken);
    // Taken by the instance; it waits its turn behind the clip whose options are still open.
    EXPECT_TRUE(waitForLog(QStringLiteral("[DeepLink] website download request: valid=true url_len=29")));
    EXPECT_EQ(first->state(), QProcess::Running);

    // The owner dies without a word; the next start owns the instance and takes its own link.
    ::kill(pid_t(first->processId()), SIGKILL);
    first->waitForFinished(5000);
    const QString again = QStringLiteral("tarvo://download?url=http%3A%2F%2F127.0.0.1%3A8123%2Fagain.mp4");
    QProcess* second = start({again});
    ASSERT_TRUE(waitForLog(QStringLiteral("[App] screen: shell"), 2)) << second->readAll().toStdString();
    EXPECT_TRUE(waitForLog(kReceived + QStringLiteral("31")));
    EXPECT_EQ(second->state(), QProcess::Running);
    EXPECT_EQ(runToEnd({QStringLiteral("TARVO://download?url=http%3A%2F%2F127.0.0.1%3A8123%2Fother.mp4")}), 0);
    EXPECT_TRUE(waitForLog(kReceived + QStringLiteral("31"), 2));

    // A normal end reports success.
    ::kill(pid_t(second->processId()), SIGTERM);
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
}

// A user who clicks download on every video of a page: thirty later starts hand their links over
// within a moment. Each exits 0 and every link becomes a download of its own, none turned away
// because the one before it was still being analysed.
TEST_F(TarvoInstances, ThirtyLinksHandedOverAtOnceAllBecomeCompletedDownloads)
{
    if (runCurrentTestInside(session()))
        return;
    ASSERT_TRUE(tarvo::Localization::instance().load(QStringLiteral("en")));
    TestHttpServer media;
    ASSERT_TRUE(media.start());
    const QString clip = TestMedia::mp4(1, QSize(160, 120));
    constexpr int kLinks = 30;
    QStringList clips;
    for (int n = 1; n <= kLinks; ++n) {
        const QString path = QStringLiteral("/page/video-%1.mp4").arg(n, 2, 10, QLatin1Char('0'));
        media.routeFile(path, clip, "video/mp4");
        clips << media.url(path).toString();
    }

    QProcess* owner = start({});
    ASSERT_TRUE(waitForLog(QStringLiteral("[App] screen: shell"))) << log().toStdString() << owner->readAll().toStdString();
    // Every link is downloaded without asking for options first.
    const QString automatic = tarvo::Localization::instance().tr(QStringLiteral("home.automaticDownload"));
    ASSERT_EQ(runAtspiDriver({QStringLiteral("wait"), automatic, QStringLiteral("90")}, environment()).exitCode, 0);
    ASSERT_EQ(runAtspiDriver({QStringLiteral("checked"), automatic}, environment()).output.trimmed(), QStringLiteral("true"));

    // All thirty at once: the later starts run side by side and hand over in whatever order.
    QList<QProcess*> later;
    for (const QString& url : clips)
        later << start({QStringLiteral("tarvo://download?url=") + QString::fromLatin1(QUrl::toPercentEncoding(url))});
    for (QProcess* p : later) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
    }
    ASSERT_TRUE(waitForLog(kReceived, kLinks, 180000)) << log().count(kReceived);

    const auto allCompleted = [&] {
        const QMap<QString, QString> rows = downloadRows(databasePath());
        return rows.size() >= kLinks && rows.values().count(QStringLiteral("completed")) == kLinks;
    };
    const bool completed = QTest::qWaitFor(allCompleted, 200000);
    const QMap<QString, QString> rows = downloadRows(databasePath());
    QStringList seen;
    for (auto it = rows.begin(); it != rows.end(); ++it)
        seen << it.key() + QLatin1Char(' ') + it.value();
    EXPECT_TRUE(completed) << seen.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rows.size(), kLinks) << seen.join(QLatin1Char('\n')).toStdString();
    for (const QString& url : clips)
        EXPECT_EQ(rows.value(url).toStdString(), "completed") << url.toStdString();
    EXPECT_EQ(owner->state(), QProcess::Running);

    ::kill(pid_t(owner->processId()), SIGTERM);
    EXPECT_TRUE(owner->waitForFinished(30000));
}

// With a tray on the desktop and minimize-to-tray on (its default), the close button hides the
// window and the program runs on; a linkless later start brings it back, as the tray's "show"
// does; the tray's "quit" ends it with exit code 0, the window's geometry stored for the next start.
TEST_F(TarvoInstances, CloseHidesToTheTrayWhichShowsAndQuits)
{
    if (runCurrentTestInside(session()))
        return;
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import dbus, gi")}) != 0)
        GTEST_SKIP() << "python3-dbus or python3-gi is not installed";
    const QString gate = env.path(QStringLiteral("gate"));
    QDir().mkpath(gate);
    const QString host = (tarvo::test::fixturesDir() + QStringLiteral("/startup_program/status_notifier_host.py"));
    auto* desktop = new QProcess();
    owned << desktop;
    desktop->setProcessEnvironment(environment());
    desktop->setProcessChannelMode(QProcess::MergedChannels);
    desktop->start(QStringLiteral("/usr/bin/python3"), {host, QStringLiteral("--gate"), gate, QStringLiteral("--click"),
                                                        QStringLiteral("Show Tarvo"), QStringLiteral("--click"),
                                                        QStringLiteral("Quit Tarvo"), QStringLiteral("--"), kTarvo});
    QString output;
    const auto waitOutput = [&](const QString& needle) {
        return QTest::qWaitFor([&] {
            output += QString::fromUtf8(desktop->readAll());
            return output.contains(needle);
        }, 90000);
    };
    ASSERT_TRUE(waitOutput(QStringLiteral("\"menu\""))) << output.toStdString();
    ASSERT_TRUE(waitForLog(QStringLiteral("[App] screen: shell"))) << log().toStdString();
    // The tray is set up after the first frame; a close before that has no tray to hide to.
    ASSERT_TRUE(waitForLog(QStringLiteral("desktop_integrations_ready"))) << log().toStdString();
    ASSERT_TRUE(waitState(QStringLiteral("mapped"))) << windowState().toStdString();

    closeWindow();
    EXPECT_TRUE(waitState(QStringLiteral("unmapped"))) << windowState().toStdString();
    QTest::qWait(500);
    EXPECT_EQ(desktop->state(), QProcess::Running);
    EXPECT_FALSE(log().contains(QStringLiteral("Quit: close requested")));

    // A start without a link activates the hidden window and leaves.
    EXPECT_EQ(runToEnd({}), 0);
    EXPECT_TRUE(waitState(QStringLiteral("mapped"))) << windowState().toStdString();
    closeWindow();
    EXPECT_TRUE(waitState(QStringLiteral("unmapped"))) << windowState().toStdString();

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

// logind's PrepareForSleep, from python3-dbusmock's logind on a bus standing in for the system
// bus, reaches the running program's shell: it lets its video surfaces go before each sleep.
TEST_F(TarvoInstances, EachSleepFromLogindReachesTheRunningShell)
{
    if (runCurrentTestInside(session()))
        return;
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import dbusmock")}) != 0)
        GTEST_SKIP() << "python3-dbusmock is not installed";
    PrivateSessionBus system;
    ASSERT_TRUE(system.isUp());
    ASSERT_TRUE(system.startTemplate(QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1")));

    auto* program = new QProcess();
    owned << program;
    QProcessEnvironment e = environment();
    e.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), system.address());
    program->setProcessEnvironment(e);
    program->setProcessChannelMode(QProcess::MergedChannels);
    program->start(kTarvo, {});
    ASSERT_TRUE(program->waitForStarted(10000));
    ASSERT_TRUE(waitForLog(QStringLiteral("[App] screen: shell"))) << log().toStdString();
    // The runner listens from the application's start on; the shell takes the events once it is up.
    ASSERT_TRUE(waitForLog(QStringLiteral("desktop_integrations_ready"))) << log().toStdString();

    const auto emitPrepareForSleep = [&](bool sleeping) {
        const QDBusMessage reply = logind::emitPrepareForSleep(system.bus(), sleeping);
        EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    };
    emitPrepareForSleep(true);
    EXPECT_TRUE(waitForLog(QStringLiteral("Quiescing video surfaces: system suspend")))
        << log().toStdString();
    // The wake says nothing in the log (it only looks for due work); the program takes it and runs on.
    emitPrepareForSleep(false);
    emitPrepareForSleep(true);
    EXPECT_TRUE(waitForLog(QStringLiteral("Quiescing video surfaces: system suspend"), 2))
        << log().toStdString();
    EXPECT_EQ(program->state(), QProcess::Running);
}

} // namespace
