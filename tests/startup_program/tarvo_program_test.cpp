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
#include <QTest>

#include <gtest/gtest.h>
#include <sodium.h>
#include "support/test_paths.h"

namespace {

using tarvo::test::TempEnvTest;

const QString kTarvo = (tarvo::test::buildDir() + QStringLiteral("/bin/tarvo"));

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
        const QString statusFile = env.path(QStringLiteral("exit-status"));
        QFile::remove(statusFile);
        process.setArguments(QStringList{QStringLiteral("-rn"), QStringLiteral("--"), QStringLiteral("dbus-run-session"),
                                         QStringLiteral("--"), QStringLiteral("xvfb-run")} + tarvo::test::xvfbAnyDisplay() +
                             tarvo::test::recordingExitStatus(statusFile) + QStringList{program} + arguments);
        process.start();
        ProgramRun result;
        if (!process.waitForFinished(90000)) {
            process.kill();
            process.waitForFinished();
        }
        result.exitCode = tarvo::test::exitStatusFrom(
            statusFile, process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1);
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
    // Cookie files an older build left in the temporary folder go; a look-alike stays.
    const QString temp = env.path(QStringLiteral("home/tmp"));
    const QString oldCookies = env.writeFile(QStringLiteral("home/tmp/ytdlp_cookies_1734512345.txt"), "# Netscape HTTP Cookie File\n");
    const QString lookAlike = env.writeFile(QStringLiteral("home/tmp/ytdlp_cookies_1734512345.txt.keep"), "x");
    const ProgramRun result = run(kTarvo, {QStringLiteral("tarvo://download?url=https%3A%2F%2Fvideos.example%2Fclip&quality=1080p")}, true,
                                  {{QStringLiteral("TMPDIR"), temp}});
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_FALSE(QFile::exists(oldCookies));
    EXPECT_TRUE(QFile::exists(lookAlike));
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

TEST_F(TarvoProgram, ASecondaryWindowOfAnUnknownKindHidesAndStartsNothingElse)
{
    for (const QString& launch : {QStringLiteral("not json"), QStringLiteral("{\"windowType\":\"settings\"}")}) {
        SCOPED_TRACE(launch.toStdString());
        const ProgramRun result = run(kTarvo, {QStringLiteral("multi_window"), QStringLiteral("1"), launch});
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        EXPECT_TRUE(result.output.contains(QStringLiteral("[MultiWindow] Unknown child arguments: ") + launch)) << result.output.toStdString();
        // Only the common head ran: no main-engine step, no window of the main engine.
        const QStringList seen = marks(result.log);
        EXPECT_FALSE(seen.contains(QStringLiteral("app_constants_ready"))) << result.log.toStdString();
        EXPECT_FALSE(result.log.contains(QStringLiteral("[App] screen:")));
    }
}

// The steps a run of the entry recorded through the program's own subsystems, and whether the web
// engine's library and the archive library were loaded into it (printed by the stand-in program
// once its loop has ended).
struct StepsRun {
    QStringList steps;
    bool webEngineLoaded = true;
    bool archiveLoaded = true;
};

StepsRun stepsOf(const QString& output)
{
    StepsRun run;
    static const QRegularExpression steps(QStringLiteral("^steps: (.*)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = steps.match(output);
    if (match.hasMatch() && !match.captured(1).isEmpty())
        run.steps = match.captured(1).split(QLatin1Char(','));
    run.webEngineLoaded = !output.contains(QStringLiteral("web engine loaded: no"));
    run.archiveLoaded = !output.contains(QStringLiteral("archive library loaded: no"));
    return run;
}

TEST_F(TarvoProgram, TheProgramsSubsystemsRunTheirStepsInOrderInBothKindsOfProcess)
{
    const QString program = tarvo::test::programsDir() + QStringLiteral("/startup_steps");
    // The main window's process: its first window opens without the web engine, and nothing in its
    // start unpacks an archive.
    const ProgramRun main = run(program, {});
    ASSERT_EQ(main.exitCode, 0) << main.output.toStdString();
    EXPECT_TRUE(main.output.contains(QStringLiteral("first frame"))) << main.output.toStdString();
    const StepsRun steps = stepsOf(main.output);
    EXPECT_FALSE(steps.webEngineLoaded) << main.output.toStdString();
    EXPECT_FALSE(steps.archiveLoaded) << main.output.toStdString();
    // Before the first frame, then the post-frame reads, then the phased background start (the
    // start-up service, which starts the followed-channel poll, comes before the vault).
    const QStringList chain = {QStringLiteral("browser_vault_purge"),   QStringLiteral("media_engine"),
                               QStringLiteral("extraction_history"),    QStringLiteral("clipboard_radar"),
                               QStringLiteral("followed_channel_poll"), QStringLiteral("vault_maintenance"),
                               QStringLiteral("browser_inbox_cleanup"), QStringLiteral("library_recovery")};
    QStringList seen = steps.steps;
    // The floating capture boots from the second post-frame callback, beside the background chain.
    ASSERT_EQ(seen.count(QStringLiteral("floating_capture")), 1) << main.output.toStdString();
    EXPECT_GT(seen.indexOf(QStringLiteral("floating_capture")), seen.indexOf(QStringLiteral("clipboard_radar")));
    seen.removeAll(QStringLiteral("floating_capture"));
    EXPECT_EQ(seen, chain) << main.output.toStdString();

    // A secondary window's process runs its window's entry and no step of the main window's start.
    const struct {
        QString launch;
        QStringList steps;
    } secondary[] = {
        {QStringLiteral("{\"windowType\":\"floating_capture\"}"), {QStringLiteral("floating_capture_window")}},
        {QStringLiteral("{\"windowType\":\"picture_in_picture\"}"), {QStringLiteral("picture_in_picture_window")}},
        {QStringLiteral("{\"windowType\":\"settings\"}"), {}},
    };
    for (const auto& c : secondary) {
        SCOPED_TRACE(c.launch.toStdString());
        const ProgramRun child = run(program, {QStringLiteral("multi_window"), QStringLiteral("1"), c.launch});
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        EXPECT_EQ(stepsOf(child.output).steps, c.steps) << child.output.toStdString();
        EXPECT_FALSE(stepsOf(child.output).webEngineLoaded) << child.output.toStdString();
    }
}

TEST_F(TarvoProgram, EachBrandsProgramServesItsOwnBrandFromTheSameLibrary)
{
    const struct {
        QString brand;
        QString applicationId;
    } brands[] = {{QStringLiteral("corvanta"), QStringLiteral("com.mirobel.corvanta")},
                  {QStringLiteral("norpeqx"), QStringLiteral("com.norpeqx.app")},
                  {QStringLiteral("pelkin"), QStringLiteral("com.pelkin.app")}};
    for (const auto& b : brands) {
        SCOPED_TRACE(b.brand.toStdString());
        const QString program = tarvo::test::buildDir() + QStringLiteral("/bin/tarvo-") + b.brand;
        if (!QFileInfo::exists(program))
            continue; // the build's own brand: that is `tarvo`
        QDir(env.path(QStringLiteral("home"))).removeRecursively();
        const ProgramRun result = run(program, {});
        ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
        // The log file and the scheme's desktop entry carry the brand's names.
        QStringList logs;
        QDirIterator files(env.path(QStringLiteral("home")), {QStringLiteral("*.log")}, QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext())
            logs << QFileInfo(files.next()).fileName();
        ASSERT_FALSE(logs.isEmpty());
        for (const QString& log : logs)
            EXPECT_TRUE(log.startsWith(b.brand + QLatin1Char('_'))) << log.toStdString();
        QFile desktop(env.path(QStringLiteral("home/.local/share/applications/") + b.applicationId + QStringLiteral(".desktop")));
        ASSERT_TRUE(desktop.open(QIODevice::ReadOnly)) << desktop.fileName().toStdString();
        const QString entry = QString::fromUtf8(desktop.readAll());
        EXPECT_TRUE(entry.contains(QStringLiteral("MimeType=x-scheme-handler/") + b.brand + QLatin1Char(';'))) << entry.toStdString();
        EXPECT_TRUE(entry.contains(QStringLiteral("Exec=\"") + program + QStringLiteral("\" %u"))) << entry.toStdString();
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

// The whole hand-off through the real programs, from an install root laid out by the build's own
// install rules: `tarvo` hands a signed 1.0.1 over and ends with 0, the installer waits for it,
// puts 1.0.1 beside 1.0.0, points `current` at it and starts the new `tarvo`. This build pins no
// key, so the run stands in for a keyed one: the fixture's key is preloaded into `tarvo` and the
// installer is the one compiled with it.
TEST_F(TarvoProgram, ASignedUpdateIsHandedOverFromAnInstallRootAndPutInPlace)
{
    const QString programs = tarvo::test::programsDir();
    const QString root = env.path(QStringLiteral("root"));
    const QString installed = root + QStringLiteral("/versions/1.0.0");
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral("cmake"), {QStringLiteral("--install"), tarvo::test::buildDir(),
                                            QStringLiteral("--prefix"), installed});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    const QString installer = installed + QStringLiteral("/bin/tarvo-update-installer");
    ASSERT_TRUE(QFile::remove(installer));
    ASSERT_TRUE(QFile::copy(programs + QStringLiteral("/tarvo-update-installer-fixture-key"), installer));
    QFile(installer).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(QFile::link(QStringLiteral("versions/1.0.0"), root + QStringLiteral("/current")));

    // 1.0.1: a tree whose `tarvo` says that it was started.
    const QString started = env.path(QStringLiteral("new-version-started"));
    const QString tree = env.path(QStringLiteral("tree"));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/bin")));
    QFile script(tree + QStringLiteral("/bin/tarvo"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ntouch '" + QFile::encodeName(started) + "'\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString package = env.path(QStringLiteral("tarvo_update_1.0.1.tar.xz"));
    QProcess pack;
    pack.start(QStringLiteral("tar"), {QStringLiteral("-cJf"), package, QStringLiteral("-C"), tree, QStringLiteral(".")});
    ASSERT_TRUE(pack.waitForFinished(30000));
    ASSERT_EQ(pack.exitCode(), 0);

    // Signed with the fixture's key (from its seed).
    ASSERT_GE(sodium_init(), 0);
    const QByteArray seed = QByteArray::fromHex("545b626970777e858c939aa1a8afb6bdc4cbd2d9e0e7eef5fc030a11181f262d");
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                             reinterpret_cast<unsigned char*>(secretKey.data()),
                             reinterpret_cast<const unsigned char*>(seed.constData()));
    QFile packed(package);
    ASSERT_TRUE(packed.open(QIODevice::ReadOnly));
    const QByteArray content = packed.readAll();
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(content.constData()), content.size(),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    QFile signatureFile(package + QStringLiteral(".sig"));
    ASSERT_TRUE(signatureFile.open(QIODevice::WriteOnly));
    signatureFile.write(signature);
    signatureFile.close();

    const ProgramRun handedOver = run(
        QStringLiteral("/usr/bin/env"),
        {QStringLiteral("LD_PRELOAD=") + programs + QStringLiteral("/libfixture_signing_key.so"),
         installed + QStringLiteral("/bin/tarvo"), QStringLiteral("--update-smoke-install=") + package,
         QStringLiteral("--update-smoke-version=1.0.1")},
        false, {{QStringLiteral("TARVO_UPDATE_SMOKE"), QStringLiteral("1")}});
    EXPECT_EQ(handedOver.exitCode, 0) << handedOver.output.toStdString();
    EXPECT_TRUE(handedOver.log.contains(QStringLiteral("Update: cleanup done, terminating")))
        << handedOver.output.toStdString() << handedOver.log.toStdString();

    const QString installLog = env.path(QStringLiteral("tarvo_update_1.0.1.install.log"));
    const auto logText = [&] {
        QFile file(installLog);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no install log)");
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(started); }, 60000))
        << "the new version was not started: " << logText().toStdString();
    EXPECT_EQ(QFileInfo(root + QStringLiteral("/current")).canonicalFilePath(),
              QFileInfo(root + QStringLiteral("/versions/1.0.1")).canonicalFilePath());
    EXPECT_TRUE(QFileInfo(installed + QStringLiteral("/bin/tarvo")).isExecutable()) << "the previous version is kept";
    EXPECT_TRUE(logText().contains("update_install_completed")) << logText().toStdString();

    // The marker the next start settles by version was written before the hand-off.
    QString marker;
    QDirIterator files(env.path(QStringLiteral("home")), {QStringLiteral("*.json")}, QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.peek(1 << 20).contains("app_update_pending_install_v1"))
            marker = QString::fromUtf8(file.readAll());
    }
    EXPECT_TRUE(marker.contains(QStringLiteral("1.0.1"))) << marker.toStdString();
}

TEST_F(TarvoProgram, TheTrayMenuOfADesktopHostQuitsTheProgram)
{
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import dbus, gi")}) != 0)
        GTEST_SKIP() << "python3-dbus or python3-gi is not installed";
    const QString host = (tarvo::test::fixturesDir() + QStringLiteral("/startup_program/status_notifier_host.py"));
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
