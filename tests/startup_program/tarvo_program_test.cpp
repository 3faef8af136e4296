// Starts the real program as a user would, in a display of its own (xvfb-run) with a private
// session bus (dbus-run-session) and a temporary HOME, and reads what it leaves behind. It runs in
// a network namespace of its own (unshare): the shipped program talks to the maker's hosts, and
// there nothing but a loopback that is down can be reached, so no run leaves the machine.
#include "support/program_environment.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

using tarvo::test::TempEnvTest;

const QString kTarvo = QStringLiteral(TARVO_TEST_BUILD_DIR "/bin/tarvo");

struct ProgramRun {
    int exitCode = -1;
    QString log;
    QString output;
};

class TarvoProgram : public TempEnvTest {
protected:
    void SetUp() override
    {
        for (const char* tool : {"xvfb-run", "dbus-run-session", "xauth"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        QProcess probe;
        probe.start(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")});
        if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            GTEST_SKIP() << "no network namespace can be made here, and the program must not reach the maker's hosts";
    }

    // A smoke run quits on its own once start-up has settled; otherwise the program runs until a
    // user (or a test's stand-in for the desktop) ends it.
    QProcessEnvironment environment(bool smokeQuit = true) const
    {
        QProcessEnvironment e = tarvo::test::programEnvironment(env.path(QStringLiteral("home")));
        if (smokeQuit)
            e.insert(QStringLiteral("TARVO_SMOKE_QUIT"), QStringLiteral("1"));
        return e;
    }

    ProgramRun run(const QString& program, const QStringList& arguments, bool smokeQuit = true,
                   const QMap<QString, QString>& extraEnvironment = {})
    {
        QProcess process;
        QProcessEnvironment e = environment(smokeQuit);
        for (auto it = extraEnvironment.begin(); it != extraEnvironment.end(); ++it)
            e.insert(it.key(), it.value());
        process.setProcessEnvironment(e);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setProgram(QStringLiteral("unshare"));
        process.setArguments(QStringList{QStringLiteral("-rn"), QStringLiteral("--"), QStringLiteral("dbus-run-session"),
                                         QStringLiteral("--"), QStringLiteral("xvfb-run"), QStringLiteral("-a"), program} +
                             arguments);
        process.start();
        ProgramRun result;
        if (!process.waitForFinished(90000)) {
            process.kill();
            process.waitForFinished();
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.output = QString::fromUtf8(process.readAll());
        QDirIterator logs(env.path(QStringLiteral("home")), {QStringLiteral("*.log")}, QDir::Files | QDir::Hidden,
                          QDirIterator::Subdirectories);
        while (logs.hasNext()) {
            QFile file(logs.next());
            if (file.open(QIODevice::ReadOnly))
                result.log += QString::fromUtf8(file.readAll());
        }
        return result;
    }
};

// The names of the profiler's marks, in the order they reached the log.
QStringList marks(const QString& log)
{
    static const QRegularExpression mark(QStringLiteral("\\[Startup\\] cold_start (\\w+): \\+"));
    QStringList names;
    auto it = mark.globalMatch(log);
    while (it.hasNext())
        names << it.next().captured(1);
    return names;
}

TEST_F(TarvoProgram, StartsWithMarksInOrderAndTakesALaunchLink)
{
    const ProgramRun result = run(kTarvo, {QStringLiteral("tarvo://download?url=https%3A%2F%2Fvideos.example%2Fclip&quality=1080p")});
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    const QStringList seen = marks(result.log);
    const QStringList head = {QStringLiteral("binding_ready"), QStringLiteral("brand_ready"), QStringLiteral("app_constants_ready"),
                              QStringLiteral("error_reporter_ready"), QStringLiteral("bootstrap_io_ready"),
                              QStringLiteral("v2_format_preset_migration_done"), QStringLiteral("v2_savedpref_import_done"),
                              QStringLiteral("media_engine_ready")};
    ASSERT_GE(seen.size(), head.size()) << result.log.toStdString();
    EXPECT_EQ(seen.mid(0, head.size()), head) << result.log.toStdString();
    // The window and the bridge settle in either order, then the rest follows.
    for (const QString& name : {QStringLiteral("desktop_shell_ready"), QStringLiteral("bridge_ready")})
        EXPECT_TRUE(seen.indexOf(name) > seen.indexOf(QStringLiteral("media_engine_ready")) &&
                    seen.indexOf(name) < seen.indexOf(QStringLiteral("critical_boot_ready")))
            << name.toStdString();
    const QStringList tail = {QStringLiteral("critical_boot_ready"), QStringLiteral("run_app_dispatched"),
                              QStringLiteral("first_frame_presented"), QStringLiteral("extraction_cache_kicked"),
                              QStringLiteral("clipboard_radar_kicked"), QStringLiteral("launch_uri_checked")};
    const qsizetype at = seen.indexOf(tail.first());
    ASSERT_GE(at, 0);
    EXPECT_EQ(seen.mid(at, tail.size()), tail) << result.log.toStdString();
    for (const QString& later : {QStringLiteral("app_components_ready"), QStringLiteral("backend_startup_ready"),
                                 QStringLiteral("vault_startup_maintenance_done"), QStringLiteral("user_files_checked"),
                                 QStringLiteral("desktop_integrations_ready")})
        EXPECT_GT(seen.indexOf(later), seen.indexOf(QStringLiteral("launch_uri_checked"))) << later.toStdString();
    EXPECT_LT(seen.indexOf(QStringLiteral("backend_startup_ready")), seen.indexOf(QStringLiteral("vault_startup_maintenance_done")));

    // One request, height 1080, and the shell shows the link.
    EXPECT_EQ(result.log.count(QStringLiteral("[DeepLink] website download request")), 1);
    EXPECT_TRUE(result.log.contains(QStringLiteral("valid=true url_len=27 mode=resolution height=1080"))) << result.log.toStdString();
    // The shell, or the tool set-up when this machine lacks one of the tools.
    EXPECT_TRUE(result.log.contains(QStringLiteral("[App] screen: shell")) ||
                result.log.contains(QStringLiteral("[App] screen: tool set-up")))
        << result.log.toStdString();
    EXPECT_FALSE(result.log.contains(QStringLiteral("videos.example")));

    // The brand's scheme now opens this program.
    const QString entry = env.path(QStringLiteral("home/.local/share/applications/com.tarvo.app.desktop"));
    QFile desktop(entry);
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly)) << entry.toStdString();
    const QString text = QString::fromUtf8(desktop.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("MimeType=x-scheme-handler/tarvo;")));
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"") + kTarvo + QStringLiteral("\" %u"))) << text.toStdString();
    if (!QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty()) {
        QProcess query;
        query.setProcessEnvironment(environment());
        query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/tarvo")});
        ASSERT_TRUE(query.waitForFinished(10000));
        EXPECT_EQ(QString::fromUtf8(query.readAllStandardOutput()).trimmed(), QStringLiteral("com.tarvo.app.desktop"));
    }
}

TEST_F(TarvoProgram, ShowsTheBridgeFailureScreenWithoutTheNativeLibrary)
{
    // The program alone in a folder: nothing beside it.
    const QString lonely = env.path(QStringLiteral("lonely/tarvo"));
    QDir().mkpath(QFileInfo(lonely).absolutePath());
    ASSERT_TRUE(QFile::copy(kTarvo, lonely));
    const ProgramRun result = run(lonely, {});
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_TRUE(result.log.contains(QStringLiteral("libnative.so is missing beside the executable"))) << result.log.toStdString();
    EXPECT_TRUE(result.log.contains(QStringLiteral("[App] screen: native bridge failure"))) << result.log.toStdString();
    EXPECT_FALSE(result.log.contains(QStringLiteral("[App] screen: shell")));
    const QStringList seen = marks(result.log);
    EXPECT_FALSE(seen.contains(QStringLiteral("bridge_ready")));
    EXPECT_TRUE(seen.contains(QStringLiteral("critical_boot_ready")));
    EXPECT_TRUE(seen.contains(QStringLiteral("user_files_checked")));
}

TEST_F(TarvoProgram, TheUpdateSmokeHandOffEndsWithItsExitCode)
{
    // This build has no signing key, so even a package that exists is refused: 3. No package: 4.
    const QString package = env.path(QStringLiteral("tarvo_update_1.0.1.tar.xz"));
    QFile file(package);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    QFile signature(package + QStringLiteral(".sig"));
    ASSERT_TRUE(signature.open(QIODevice::WriteOnly));
    signature.write(QByteArray(64, 's'));
    signature.close();
    const QMap<QString, QString> smoke{{QStringLiteral("TARVO_UPDATE_SMOKE"), QStringLiteral("1")}};
    const QString version = QStringLiteral("--update-smoke-version=1.0.1");
    const ProgramRun refused = run(kTarvo, {QStringLiteral("--update-smoke-install=") + package, version}, false, smoke);
    EXPECT_EQ(refused.exitCode, 3) << refused.output.toStdString();
    EXPECT_TRUE(refused.log.contains(QStringLiteral("Update smoke: handoff did not occur"))) << refused.log.toStdString();
    const ProgramRun missing =
        run(kTarvo, {QStringLiteral("--update-smoke-install=") + env.path(QStringLiteral("absent.tar.xz")), version}, false, smoke);
    EXPECT_EQ(missing.exitCode, 4) << missing.output.toStdString();
    EXPECT_TRUE(missing.log.contains(QStringLiteral("Update smoke: installer not found at"))) << missing.log.toStdString();
}

TEST_F(TarvoProgram, TheTrayMenuOfADesktopHostQuitsTheProgram)
{
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import dbus, gi")}) != 0)
        GTEST_SKIP() << "python3-dbus or python3-gi is not installed";
    const QString host = QStringLiteral(TARVO_TEST_FIXTURES_DIR "/startup_program/status_notifier_host.py");
    const ProgramRun result = run(QStringLiteral("/usr/bin/python3"),
                                  {host, QStringLiteral("--click"), QStringLiteral("Quit Tarvo"), QStringLiteral("--"), kTarvo},
                                  false);
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    // The menu as the desktop shows it, in order.
    EXPECT_TRUE(result.output.contains(
        QStringLiteral(R"("menu": ["Show Tarvo", "-", "New download", "Show downloads", "-", "Settings", "-", "Quit Tarvo"])")))
        << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(QStringLiteral(R"("tooltip": "Tarvo - Video Downloader")"))) << result.output.toStdString();
    // Without the click the program would run on (no smoke quit here): it ended because of it.
    const qsizetype clicked = result.output.indexOf(QStringLiteral("clicked Quit Tarvo"));
    ASSERT_GE(clicked, 0) << result.output.toStdString();
    EXPECT_GT(result.output.indexOf(QStringLiteral("exit 0")), clicked) << result.output.toStdString();
}

} // namespace
