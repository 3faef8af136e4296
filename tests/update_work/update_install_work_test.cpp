// The window's consent to an update install against the queue as the program composes it: a real
// database file, Debian's yt-dlp fetching an ffmpeg-made clip trickled from 127.0.0.1, a real
// update notifier with a ready, signed package, and the pause journal in the real preferences file.
#include "features/source_execution/data/source_execution_repository.h"
#include "bridge/bridge_test_support.h"
#include "queue/queue_program_fixture.h"
#include "core/config/brand_config.h"
#include "core/database/app_database.h"
#include "core/desktop/notification_service.h"
#include "core/desktop/tray_service.h"
#include "core/l10n/localization.h"
#include "core/database/sqlite_connection.h"
#include "core/network/shared_http_client.h"
#include "core/services/backend_providers.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"
#include "core/update/auto_update_providers.h"
#include "features/downloads/data/link_analysis_providers.h"
#include "features/downloads/presentation/providers/download_start_providers.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "core/desktop/desktop_service_providers.h"
#include "shell/app_scaffold.h"
#include "shell/home_screen_composition.h"
#include "shell/update_install_binding.h"
#include "support/placeholder_home_page.h"
#include "update/release_fixture.h"
#include "desktop/session_bus_fixture.h"
#include "support/conversion_queue_fakes.h"
#include "support/test_media.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include "support/test_paths.h"

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

class UpdateInstallWorkTest : public ComposedQueueTest {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("yt-dlp")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            GTEST_SKIP() << "yt-dlp or ffmpeg is not installed";
        ensureNativeBridge();
        // The installed version is known, so a mandatory offer closes the queue to new work.
        AppConstants::init();
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(folder.isValid());
        save = env.path(QStringLiteral("save"));
        QDir().mkpath(save);
        // Slow enough that a download is still running when the install asks.
        BytesRouteOptions slow;
        slow.trickleBytes = 16 * 1024;
        slow.trickleInterval = 60ms;
        slow.trickleReleased = clipReleased;
        server.routeFile(QStringLiteral("/media/clip.mp4"), TestMedia::mp4(12, QSize(480, 270)), "video/mp4", slow);
        SettingsNotifier& settings = container.read(settingsProvider);
        ASSERT_TRUE(QTest::qWaitFor([&] { return settings.isInitialized(); }, 10000));

        // Run from the build folder: the installer is refused there, so every install fails
        // after the consent and gives its lease back.
        AutoUpdateNotifierConfig config;
        config.updatesFolder = folder.filePath(QStringLiteral("updates"));
        config.brandWord = QStringLiteral("tarvo");
        config.signingPublicKey = maker.publicKey;
        config.executablePath = (tarvo::test::buildDir() + QStringLiteral("/bin/tarvo"));
        config.startDetached = [](const QString&, const QStringList&) { return false; };
        config.endProcess = [] {};
        updater = std::make_shared<AutoUpdateNotifier>(SharedHttpClient::instance(), config);
        container.overrideWithValue(autoUpdateProvider, updater);

        queue = std::make_unique<DownloadQueueStartup>(container);
        queue->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue->holder()->pending().startupRecoveryDone; }, 60000));

        // As the composition root binds it.
        container.overrideWith(sourceExecutionActivityProvider, [](ProviderRef& ref) {
            return std::make_shared<SourceExecutionRepository>(ref.readShared(db::databaseProvider));
        });
        conversions = holdingConversionQueue(container);
        UpdateInstallWorkParts deps = UpdateInstallWorkParts::fromContainer(container);
        deps.brandWord = QStringLiteral("tarvo");
        // No backend here: the offer the test publishes is the current one.
        deps.checkForUpdatesNow = []() -> QCoro::Task<bool> { co_return true; };
        deps.tray = nullptr;
        deps.notifications = nullptr;
        work = std::make_unique<UpdateInstallWork>(deps.bind());
    }
    void TearDown() override
    {
        work.reset();
        // A download left running ends before the queue is settled.
        clipReleased->store(true);
        ComposedQueueTest::TearDown();
    }

    // A signed package of 1.0.1, ready, and the offer it belongs to.
    void offerReadyUpdate(bool mandatory)
    {
        const QString package = writeSignedPackage(folder.filePath(QStringLiteral("tarvo_update_1.0.1.tar.xz")), maker);
        const QString digest = sha256Hex(packageContent());
        updater->seedReadyInstallerForSmoke(package, digest, packageContent().size(), QStringLiteral("1.0.1"));
        UpdateCheckResponse offer;
        offer.updateAvailable = true;
        offer.latestVersion = QStringLiteral("1.0.1");
        offer.currentVersion = QStringLiteral("1.0.0");
        offer.isMandatory = mandatory;
        offer.downloadUrl = QStringLiteral("https://updates.invalid/tarvo_update_1.0.1.tar.xz");
        offer.checksum = digest.toUpper();
        container.read(appUpdateProvider).setOffer(offer);
    }

    qint64 startDownload()
    {
        const Result<VideoInfo> info =
            awaitFuture(container.read(extractVideoInfoUseCaseProvider).call(server.url(QStringLiteral("/media/clip.mp4")).toString()));
        EXPECT_TRUE(info.isSuccess()) << info.toString().toStdString();
        if (!info.isSuccess())
            return -1;
        StartDownloadRequest r;
        r.videoInfo = *info.dataOrNull();
        for (const Quality& q : r.videoInfo.availableQualities)
            if (q.encryptedUrl == QLatin1String("ytdlp:best:mp4"))
                r.quality = q;
        r.savePath = save;
        const Result<DownloadEntity> started = awaitTask(container.read(startDownloadUseCaseProvider).call(std::move(r)));
        EXPECT_TRUE(started.isSuccess()) << started.toString().toStdString();
        if (!started.isSuccess())
            return -1;
        const qint64 id = started.dataOrNull()->id;
        // Running in the holder's own list, as the window sees it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return listed(id) == DownloadStatus::downloading; }, 60000))
            << toDbString(read(id).status).toStdString();
        return id;
    }
    std::optional<DownloadStatus> listed(qint64 id) const
    {
        for (const DownloadEntity& d : queue->holder()->state().downloads)
            if (d.id == id)
                return d.status;
        return std::nullopt;
    }
    DownloadEntity read(qint64 id)
    {
        const Result<DownloadEntity> r = awaitTask(container.read(downloadRepositoryProvider).getDownloadById(id));
        return r.isSuccess() ? *r.dataOrNull() : DownloadEntity{};
    }
    std::optional<QString> journal()
    {
        return container.read(sharedPreferencesProvider).getString(QStringLiteral("app_update_install_paused_work_tarvo_v1"));
    }
    std::optional<UpdateInstallWorkPause> recorded() { return UpdateInstallWorkPause::decode(journal().value_or(QString())); }
    void execution(const QString& id, const QString& intent)
    {
        awaitFuture(container.read(db::databaseProvider).run<void>([=](db::SqliteConnection& c) {
            c.execute(QStringLiteral("INSERT INTO playlist_execution_sessions (id, source_url, title, state, selection_mode, "
                                     "default_preset_json, control_intent) VALUES (?, 'https://a.invalid/p', 't', 'active', 'all', '{}', ?)"),
                      {id, intent});
            c.execute(QStringLiteral("INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, state) "
                                     "VALUES (?, 'v', 'https://a.invalid/v', 0, 'enriching')"),
                      {id});
        }));
    }
    QString intentOf(const QString& id)
    {
        return awaitFuture(container.read(db::databaseProvider).run<QString>([id](db::SqliteConnection& c) {
            const db::SqlValue v = c.selectValue(QStringLiteral("SELECT control_intent FROM playlist_execution_sessions WHERE id = ?"), {id});
            const auto* text = std::get_if<QString>(&v);
            return text ? *text : QString();
        }));
    }
    bool finished(qint64 id)
    {
        const DownloadStatus s = read(id).status;
        return s == DownloadStatus::completed || s == DownloadStatus::failed || s == DownloadStatus::cancelled;
    }

    // Set once what the running download was needed for is seen: its end then comes at once.
    std::shared_ptr<std::atomic<bool>> clipReleased = std::make_shared<std::atomic<bool>>(false);
    QTemporaryDir folder;
    KeyPair maker = KeyPair::make();
    std::shared_ptr<AutoUpdateNotifier> updater;
    std::unique_ptr<UpdateInstallWork> work;
    std::shared_ptr<ConversionQueueNotifier> conversions;
};

// Without running work the lease is answered and nothing is paused or written; with a download
// running an optional update waits and nothing is paused; a running conversion holds back even a
// mandatory update.
TEST_F(UpdateInstallWorkTest, WhatRunsDecidesWhetherTheInstallMayGoAhead)
{
    ProcessWorkAdmissionGate& gate = container.read(processWorkAdmissionGateProvider);
    offerReadyUpdate(false);
    {
        ProcessWorkAdmissionGate::Lease lease = awaitTask(work->updateInstallAdmission());
        ASSERT_TRUE(lease) << "idle: admitted";
        EXPECT_TRUE(gate.installHeld());
        EXPECT_FALSE(journal());
        lease->release();
    }

    const qint64 id = startDownload();
    ASSERT_GT(id, 0);
    EXPECT_FALSE(awaitTask(work->updateInstallAdmission())) << "optional update with a download running";
    EXPECT_FALSE(gate.installHeld()) << "the lease went back";
    EXPECT_EQ(listed(id), DownloadStatus::downloading) << "nothing paused for an optional update";
    EXPECT_FALSE(journal());

    // Queued before the mandatory offer closes the gate to new work.
    holdConversion(*conversions, env.path(QStringLiteral("conversions")));
    offerReadyUpdate(true);
    EXPECT_FALSE(awaitTask(work->updateInstallAdmission())) << "a conversion blocks a mandatory install";
    EXPECT_FALSE(gate.installHeld());
    EXPECT_EQ(read(id).status, DownloadStatus::downloading);
    EXPECT_FALSE(journal());
}

// A mandatory update pauses the running download and execution, records them and installs; the
// install fails here, so the lease goes back and the work is resumed at once, though the mandatory
// offer still closes the gate to new work: nothing stays owed and the download runs to its end.
TEST_F(UpdateInstallWorkTest, AMandatoryUpdatePausesAndRecordsWorkAndAFailedInstallResumesIt)
{
    ProcessWorkAdmissionGate& gate = container.read(processWorkAdmissionGateProvider);
    const qint64 id = startDownload();
    ASSERT_GT(id, 0);
    execution(QStringLiteral("exec-1"), QStringLiteral("run"));
    offerReadyUpdate(true);
    work->attach();

    std::vector<UpdateStatus> phases;
    std::vector<bool> pausedWhileInstalling;
    QObject::connect(updater.get(), &AutoUpdateNotifier::stateChanged, [&] {
        phases.push_back(updater->state().status);
        if (updater->state().status == UpdateStatus::installing) {
            pausedWhileInstalling.push_back(read(id).status == DownloadStatus::paused && intentOf(QStringLiteral("exec-1")) == QLatin1String("pause"));
            EXPECT_EQ(recorded(), (UpdateInstallWorkPause{{QStringLiteral("exec-1")}, {id}}));
        }
    });
    awaitTask(updater->installAndRestart());

    ASSERT_EQ(pausedWhileInstalling, std::vector<bool>{true}) << "installing only with the work paused";
    EXPECT_EQ(updater->state().status, UpdateStatus::readyToInstall);
    EXPECT_EQ(updater->state().error, QStringLiteral("Install failed: update_installer_launch_failed"));
    EXPECT_FALSE(gate.installHeld());
    EXPECT_EQ(intentOf(QStringLiteral("exec-1")), QStringLiteral("run")) << "the execution is resumed at once";
    EXPECT_TRUE(gate.updateRequired()) << "the mandatory offer still closes the gate to new work";
    EXPECT_EQ(read(id).status, DownloadStatus::downloading) << "the download is taken up again inside the recovery";
    EXPECT_FALSE(journal()) << "nothing is owed";

    clipReleased->store(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished(id); }, 180000)) << toDbString(read(id).status).toStdString();
    EXPECT_EQ(read(id).status, DownloadStatus::completed);
}

// The journal outlives the process: resuming at start takes the paused download up again, drops
// downloads that are gone or already finished, and leaves an unreadable journal alone.
TEST_F(UpdateInstallWorkTest, ResumingFromTheJournalKeepsOnlyWhatIsStillOwed)
{
    PreferencesStore& preferences = container.read(sharedPreferencesProvider);
    const QString key = QStringLiteral("app_update_install_paused_work_tarvo_v1");
    ASSERT_TRUE(preferences.setString(key, QStringLiteral("{not json")));
    awaitTask(work->resumeWorkPausedForUpdate());
    EXPECT_EQ(journal(), QStringLiteral("{not json")) << "an unreadable journal is left as it is";

    const qint64 id = startDownload();
    ASSERT_GT(id, 0);
    ASSERT_TRUE(awaitTask(queue->holder()->control().pauseDownload(id)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return read(id).status == DownloadStatus::paused; }, 30000));
    const qint64 done = awaitFuture(container.read(db::databaseProvider).run<qint64>([](db::SqliteConnection& c) {
        c.execute(QStringLiteral("INSERT INTO downloads (url, filename, save_path, status) VALUES ('https://a.invalid/d', 'd.mp4', '/tmp', 'completed')"));
        return c.lastInsertRowId();
    }));
    execution(QStringLiteral("exec-2"), QStringLiteral("pause"));
    ASSERT_TRUE(preferences.setString(
        key, QStringLiteral(R"({"execution_ids":["exec-2"],"download_ids":[%1,%2,999999]})").arg(id).arg(done)));

    awaitTask(work->resumeWorkPausedForUpdate());
    EXPECT_FALSE(journal()) << "nothing owed any more";
    EXPECT_EQ(intentOf(QStringLiteral("exec-2")), QStringLiteral("run"));
    EXPECT_NE(read(id).status, DownloadStatus::paused);
    clipReleased->store(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished(id); }, 180000)) << toDbString(read(id).status).toStdString();
    EXPECT_EQ(read(id).status, DownloadStatus::completed);
}

} // namespace

namespace {

class RecordingTray : public TrayPlatform {
public:
    std::vector<TrayMenuEntry> menu;
    bool setIcon(const QString&) override { return true; }
    void setToolTip(const QString&) override {}
    void setMenu(const std::vector<TrayMenuEntry>& entries) override { menu = entries; }
    void popUpMenu() override {}
    bool isPresent() const override { return true; }
    bool showMessage(const QString&, const QString&) override { return true; }

    // The restart entry as the menu shows it; none when hidden.
    std::optional<TrayMenuEntry> restartEntry() const
    {
        for (const TrayMenuEntry& entry : menu)
            if (entry.key == QLatin1String("restart_update"))
                return entry;
        return std::nullopt;
    }
};

// The tray's restart entry and the desktop's update-ready notice, against python3-dbusmock's
// notification daemon on a private bus and the real preferences file.
class UpdateReadySurfacesTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        Localization::instance().load(QStringLiteral("en"));
        if (!notification_daemon::startDaemon(session))
            GTEST_SKIP() << "no private session bus or python3-dbusmock";
        ASSERT_TRUE(folder.isValid());
        notifications = std::make_unique<NotificationService>(session.bus());
        awaitTask(notifications->initialize());
        ASSERT_TRUE(notifications->hasServer());
        auto platform = std::make_unique<RecordingTray>();
        trayPlatform = platform.get();
        tray = std::make_unique<TrayService>(std::move(platform));
        awaitTask(tray->initialize());

        AutoUpdateNotifierConfig config;
        config.updatesFolder = folder.filePath(QStringLiteral("updates"));
        config.brandWord = QStringLiteral("tarvo");
        config.signingPublicKey = maker.publicKey;
        config.executablePath = (tarvo::test::buildDir() + QStringLiteral("/bin/tarvo"));
        config.startDetached = [](const QString&, const QStringList&) { return false; };
        config.endProcess = [] {};
        config.lifecycleEventSink = [this](const QString& name, const QVariantMap&) { events << name; };
        updater = std::make_shared<AutoUpdateNotifier>(SharedHttpClient::instance(), config);

        UpdateInstallWorkParts deps;
        deps.preferences = container.readShared(sharedPreferencesProvider);
        deps.brandWord = QStringLiteral("tarvo");
        deps.gate = std::make_shared<ProcessWorkAdmissionGate>();
        deps.updater = updater;
        deps.offers = offers;
        deps.database = container.readShared(db::databaseProvider);
        deps.executions = std::make_shared<SourceExecutionRepository>(deps.database);
        conversions = holdingConversionQueue(container);
        deps.conversions = conversions;
        deps.tray = tray.get();
        deps.notifications = notifications.get();
        work = std::make_unique<UpdateInstallWork>(deps.bind());
    }
    void TearDown() override
    {
        work.reset();
        container.dispose();
    }

    void ready(bool mandatory)
    {
        const QString package = writeSignedPackage(folder.filePath(QStringLiteral("tarvo_update_1.0.1.tar.xz")), maker);
        updater->seedReadyInstallerForSmoke(package, sha256Hex(packageContent()), packageContent().size(), QStringLiteral("1.0.1"));
        UpdateCheckResponse offer;
        offer.updateAvailable = true;
        offer.latestVersion = QStringLiteral("1.0.1");
        offer.isMandatory = mandatory;
        offer.checksum = sha256Hex(packageContent());
        offers->setOffer(offer);
    }
    size_t shown() { return notification_daemon::callsNamed(session.bus(), QStringLiteral("Notify")).size(); }
    // One running conversion, or none once it is over.
    void conversion(const QString& status)
    {
        if (status == QLatin1String("converting")) {
            held = holdConversion(*conversions, folder.filePath(QStringLiteral("conversions")));
            return;
        }
        awaitTask(conversions->cancelJob(held.id));
    }

    PrivateSessionBus session;
    // Set once what the running download was needed for is seen: its end then comes at once.
    std::shared_ptr<std::atomic<bool>> clipReleased = std::make_shared<std::atomic<bool>>(false);
    QTemporaryDir folder;
    KeyPair maker = KeyPair::make();
    ProviderContainer container;
    std::unique_ptr<NotificationService> notifications;
    RecordingTray* trayPlatform = nullptr;
    std::unique_ptr<TrayService> tray;
    std::shared_ptr<AutoUpdateNotifier> updater;
    std::shared_ptr<AppUpdateOfferHolder> offers = std::make_shared<AppUpdateOfferHolder>();
    std::unique_ptr<UpdateInstallWork> work;
    std::shared_ptr<ConversionQueueNotifier> conversions;
    ConversionJob held;
    QStringList events;
};

TEST_F(UpdateReadySurfacesTest, TheEntryAndTheNoticeFollowTheReadyPackageAndWhetherARestartMayHappen)
{
    const QString key = QStringLiteral("app_update_ready_notification_tarvo_v1");
    PreferencesStore& preferences = container.read(sharedPreferencesProvider);
    awaitTask(work->refreshUpdateReadySurfaces());
    EXPECT_FALSE(trayPlatform->restartEntry()) << "nothing ready";
    EXPECT_EQ(shown(), 0u);

    // Ready, nothing running: the entry is usable and the notice is shown once per fingerprint.
    ready(false);
    awaitTask(work->refreshUpdateReadySurfaces());
    ASSERT_TRUE(trayPlatform->restartEntry());
    EXPECT_TRUE(trayPlatform->restartEntry()->enabled);
    EXPECT_EQ(shown(), 1u);
    EXPECT_EQ(preferences.getString(key), QStringLiteral("tarvo|1.0.1|") + sha256Hex(packageContent()) + QStringLiteral("|optional"));
    awaitTask(work->refreshUpdateReadySurfaces());
    EXPECT_EQ(shown(), 1u) << "same fingerprint, no second notice";

    // Only the mandatory flag changes: the notice comes again.
    ready(true);
    awaitTask(work->refreshUpdateReadySurfaces());
    EXPECT_EQ(shown(), 2u);
    EXPECT_TRUE(preferences.getString(key).value_or(QString()).endsWith(QLatin1String("|required")));

    // A running conversion: the entry is greyed out and nothing is shown, even for a new fingerprint.
    conversion(QStringLiteral("converting"));
    ready(false);
    awaitTask(work->refreshUpdateReadySurfaces());
    ASSERT_TRUE(trayPlatform->restartEntry());
    EXPECT_FALSE(trayPlatform->restartEntry()->enabled);
    EXPECT_EQ(shown(), 2u);
    // Its restart does not install; it refreshes instead.
    awaitTask(work->restartAndUpdateFromExternalSurface());
    EXPECT_FALSE(events.contains(QStringLiteral("update_install_started")));

    // Once it is done the tray's restart installs (and fails here, from the build folder).
    conversion(QStringLiteral("completed"));
    work->attach();
    tray->dispatch(QStringLiteral("restart_update"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.contains(QStringLiteral("update_install_failed")); }, 10000)) << "waited for: events.contains(QStringLiteral(\"update_install_failed\"))";
    EXPECT_TRUE(events.contains(QStringLiteral("update_install_started")));

    // The offer withdrawn: the entry goes and the notice is taken back.
    offers->setOffer(std::nullopt);
    awaitTask(work->refreshUpdateReadySurfaces());
    EXPECT_FALSE(trayPlatform->restartEntry());
    EXPECT_FALSE(notifications->isRegistered(QString::fromLatin1(NotificationService::kUpdateReadyId)));
}

// A conversion stored but not yet in the queue's list counts for the install's own (authoritative)
// reading: it holds back a mandatory install. The quick reading of the tray and the close counts
// the queue alone.
TEST_F(UpdateReadySurfacesTest, AStoredConversionTheQueueHasNotLoadedCountsForTheInstall)
{
    const std::shared_ptr<db::AppDatabase> database = container.readShared(db::databaseProvider);
    for (const char* status : {"queued", "converting", "completed", "failed", "cancelled"})
        awaitFuture(database->run<void>([status](db::SqliteConnection& c) {
            c.execute(QStringLiteral("INSERT INTO conversion_jobs (id, input_path, output_path, input_filename, output_filename, "
                                     "status, config_json, created_at) VALUES (?, '/in', '/out', 'in.mkv', 'out.mp4', ?, '{}', 0)"),
                      {QStringLiteral("stored-") + QString::fromLatin1(status), QString::fromLatin1(status)});
        }));
    work->attach();
    EXPECT_EQ(awaitTask(work->activeWorkActivity(true)).activeConversionCount, 2);
    EXPECT_EQ(awaitTask(work->activeWorkActivity()).activeConversionCount, 0);
    ready(true);
    EXPECT_FALSE(awaitTask(work->updateInstallAdmission())) << "a stored conversion blocks a mandatory install";
}

// The window's tray refresh reads what runs and hands that reading on: when the last execution
// ends, the restart entry of a ready update becomes usable without any change of the update.
TEST_F(UpdateReadySurfacesTest, AnExecutionEndingMakesTheWindowsRestartEntryUsable)
{
    container.overrideWith(homeDestinationFactoryProvider, [](ProviderRef&) {
        return std::make_shared<HomeDestinationFactory>(HomeDestinationFactory{
            [](ProviderContainer&, QWidget* parent) -> HomeDestination* { return new tarvo::test::PlaceholderHomePage(parent); }});
    });
    auto platform = std::make_unique<RecordingTray>();
    RecordingTray* windowTray = platform.get();
    auto shared = std::make_shared<TrayService>(std::move(platform));
    awaitTask(shared->initialize());
    container.overrideWithValue(trayServiceProvider, shared);
    const std::shared_ptr<db::AppDatabase> database = container.readShared(db::databaseProvider);
    const auto write = [&](const QString& sql) {
        awaitFuture(database->run<void>([sql](db::SqliteConnection& c) { c.execute(sql); }));
    };
    write(QStringLiteral("INSERT INTO playlist_execution_sessions (id, source_url, title, state, selection_mode, default_preset_json, "
                         "control_intent, organization_state) VALUES ('listing', 'https://a.invalid/p', 't', 'preparing', 'all', '{}', "
                         "'run', 'pending')"));
    write(QStringLiteral("INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, state) VALUES "
                         "('listing', 'v0', 'https://a.invalid/v', 0, 'enriching')"));
    ready(false);

    AppScaffold shell(container, Brand::tarvo);
    UpdateInstallWorkParts parts;
    parts.preferences = container.readShared(sharedPreferencesProvider);
    parts.brandWord = QStringLiteral("tarvo");
    parts.gate = std::make_shared<ProcessWorkAdmissionGate>();
    parts.updater = updater;
    parts.offers = offers;
    parts.database = database;
    parts.executions = std::make_shared<SourceExecutionRepository>(database);
    parts.tray = shared.get();
    parts.checkForUpdatesNow = []() -> QCoro::Task<bool> { co_return true; };
    shell.mountUpdateInstallWork(std::move(parts));
    ASSERT_TRUE(QTest::qWaitFor([&] { return windowTray->restartEntry().has_value(); }, 5000));
    EXPECT_FALSE(windowTray->restartEntry()->enabled) << "an execution is listing";

    write(QStringLiteral("UPDATE playlist_execution_sessions SET state = 'completed' WHERE id = 'listing'"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowTray->restartEntry() && windowTray->restartEntry()->enabled; }, 5000));
}

} // namespace
