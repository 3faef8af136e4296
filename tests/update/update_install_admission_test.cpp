// The install's consent and give-back on a real notifier with a fixture signing key: the window's
// admission is asked right before the hand-off, its lease is kept by an install that goes ahead and
// given back (with the paused work resumed) by one that fails; and the smoke run's stranded profile
// over a real database file.

#include "core/database/app_database.h"
#include "core/database/sqlite_connection.h"
#include "core/network/shared_http_client.h"
#include "core/providers/provider_container.h"
#include "core/services/backend_providers.h"
#include "core/services/analytics_service.h"
#include "core/errors/general_errors.h"
#include "core/utils/file_system_exception.h"
#include "core/network/telemetry_policy.h"
#include "core/services/process_work_admission_gate.h"
#include "core/storage/preferences_store.h"
#include "core/update/auto_update_providers.h"
#include "features/source_execution/data/source_execution_repository.h"
#include "core/update/update_smoke_handoff.h"
#include "update/release_fixture.h"

#include "support/await.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include "support/test_paths.h"

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Answers with a default-made lease that holds nothing, which the install takes as a refusal.
QCoro::Task<ProcessWorkAdmissionGate::Lease> noLease() { co_return ProcessWorkAdmissionGate::Lease{}; }

// Lays out an install tree in a temporary folder and builds notifiers whose process start, process
// end and lifecycle events are recorded in started, ended and events. Tests that loop over cases
// have to reset these members themselves, because one fixture object serves the whole loop.
class InstallAdmissionTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The path follows the root/versions/<version>/bin layout. A notifier given an executable
        // in here can launch the installer; one pointed at the build folder is refused, as the
        // case table below shows.
        installBin = folder.filePath(QStringLiteral("root/versions/1.0.0/bin"));
        ASSERT_TRUE(QDir().mkpath(installBin));
        // Both files stay empty. Their presence and the owner's execute bit are enough while
        // startDetached is replaced, and the test that really launches the installer depends on
        // the file having no content.
        for (const char* name : {"tarvo", "tarvo-update-installer"}) {
            QFile file(installBin + QLatin1Char('/') + QLatin1String(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    }

    // Builds a notifier that trusts the fixture's key and never starts or ends a real process:
    // without the endProcess replacement a successful install would end the test run. The
    // callbacks capture this, so the notifier must not be used after the fixture is gone.
    std::shared_ptr<AutoUpdateNotifier> notifier(const QString& executable)
    {
        AutoUpdateNotifierConfig config;
        config.updatesFolder = folder.filePath(QStringLiteral("updates"));
        config.brandWord = QStringLiteral("tarvo");
        config.signingPublicKey = maker.publicKey;
        config.executablePath = executable;
        config.startDetached = [this](const QString& program, const QStringList&) {
            // Throws before the program is recorded, so a failed start leaves started empty and
            // counts as no installer.
            if (launchThrows)
                throw std::runtime_error("fork refused");
            started << program;
            return true;
        };
        config.endProcess = [this] { ++ended; };
        config.lifecycleEventSink = [this](const QString& name, const QVariantMap&) { events << name; };
        return std::make_shared<AutoUpdateNotifier>(SharedHttpClient::instance(), config);
    }

    // A verified package of 1.0.1 ready to install.
    void makeReady(AutoUpdateNotifier& n)
    {
        package = writeSignedPackage(folder.filePath(QStringLiteral("tarvo_update_1.0.1.tar.xz")), maker);
        // Puts the notifier into the ready state without a download. Hash and size are computed
        // from the same bytes that were written to the file, and the signature lies beside it, so
        // the package passes when the install looks at it again.
        n.seedReadyInstallerForSmoke(package, sha256Hex(packageContent()), packageContent().size(), QStringLiteral("1.0.1"));
    }

    QTemporaryDir folder;
    QString installBin;
    QString package;
    // The public half goes into the notifier's configuration and the secret half signs the
    // package, so both must come from this one pair. A pair made elsewhere would not verify.
    KeyPair maker = KeyPair::make();
    QStringList started;
    QStringList events;
    int ended = 0;
    bool launchThrows = false;
};

// What the window answers decides whether the installer starts, and what becomes of its lease.
TEST_F(InstallAdmissionTest, TheWindowsAnswerDecidesTheInstallAndTheFateOfItsLease)
{
    // The three outcomes of asking the window: a real lease, an empty one, or an exception while
    // it makes up its mind.
    enum class Answer { lease, none, throws };
    // One row of the table. An empty errorStart means that no error may be set; any other text is
    // only a prefix of the expected message. launchThrows stands last with a default, so just the
    // row that needs it spells it out.
    struct Case {
        const char* name;
        Answer answer;
        bool fromInstallRoot;
        bool removePackage;
        bool installerStarts;
        bool leaseHeldAfter;
        int resumes;
        UpdateStatus status;
        const char* errorStart;
        const char* lastEvent;
        bool launchThrows = false;
    };
    // The rows fall into three groups. The admitted install keeps its lease and resumes nothing,
    // since the process is about to end. Refusal and a throwing admission look the same from
    // outside: still ready, waiting for idle, nothing to resume. The last three fail after
    // consent, so the lease goes back and the paused work is resumed exactly once. Of these only
    // the missing package drops to idle, because there is nothing left to try again with.
    const Case cases[] = {
        {"admitted from an install root", Answer::lease, true, false, true, true, 0, UpdateStatus::installing, "", "update_install_handoff_started"},
        {"refused", Answer::none, true, false, false, false, 0, UpdateStatus::readyToInstall,
         "Waiting for active downloads or conversions to finish before installing", "update_install_waiting_for_idle"},
        {"admission failed", Answer::throws, true, false, false, false, 0, UpdateStatus::readyToInstall,
         "Waiting for active downloads or conversions to finish before installing", "update_install_waiting_for_idle"},
        {"admitted, launch refused (build folder)", Answer::lease, false, false, false, false, 1, UpdateStatus::readyToInstall,
         "Install failed: update_installer_launch_failed", "update_install_failed"},
        {"admitted, package gone", Answer::lease, true, true, false, false, 1, UpdateStatus::idle,
         "Install failed: update_artifact_", "update_install_failed"},
        {"admitted, starting the installer throws", Answer::lease, true, false, false, false, 1, UpdateStatus::readyToInstall,
         "Install failed: fork refused", "update_install_failed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round's records would otherwise count towards this one.
        started.clear();
        events.clear();
        ended = 0;
        launchThrows = c.launchThrows;
        // A new gate for each round: the first row leaves its install lease held, and a shared
        // gate would carry that over into the next rounds.
        ProcessWorkAdmissionGate gate;
        auto n = notifier(c.fromInstallRoot ? installBin + QStringLiteral("/tarvo") : (tarvo::test::buildDir() + QStringLiteral("/bin/tarvo")));
        makeReady(*n);
        // The package is removed only after it was seeded as ready, so the install itself has to
        // notice that it is gone.
        if (c.removePackage) {
            ASSERT_TRUE(QFile::remove(package));
        }
        int asked = 0;
        int resumed = 0;
        // The hook captures the round's locals by reference. That holds because the install is
        // awaited inside the same round, before any of them goes out of scope.
        n->setInstallAdmission([&]() -> QCoro::Task<ProcessWorkAdmissionGate::Lease> {
            ++asked;
            if (c.answer == Answer::throws)
                throw std::runtime_error("snapshot unreadable");
            // Asking the gate, rather than making up a lease, ties the answer to installHeld()
            // below, which then tells whether the notifier kept the lease or let it go.
            co_return c.answer == Answer::lease ? gate.tryAcquireInstall() : ProcessWorkAdmissionGate::Lease{};
        });
        n->setResumePausedWork([&]() -> QCoro::Task<void> {
            ++resumed;
            co_return;
        });
        awaitTask(n->installAndRestart());

        // Consent is asked exactly once, also when the answer is no or an exception; the install
        // does not ask again by itself.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(!started.isEmpty(), c.installerStarts);
        // The process is ended once after a successful start and not at all otherwise, so a failed
        // install leaves the application running.
        EXPECT_EQ(ended, c.installerStarts ? 1 : 0);
        EXPECT_EQ(gate.installHeld(), c.leaseHeldAfter) << "a failed install gives its lease back";
        // Resuming belongs to an install that was admitted and then failed. After a refusal the
        // count stays 0, as no consent was given under which work could have been paused.
        EXPECT_EQ(resumed, c.resumes);
        EXPECT_EQ(n->state().status, c.status);
        // Compares the first character with the terminator, which is true for the empty string
        // only.
        if (*c.errorStart == 0) {
            EXPECT_FALSE(n->state().error);
        } else {
            // A prefix is enough because the missing package's code is left open after
            // "update_artifact_", and value_or turns an absent error into a string that cannot
            // match.
            EXPECT_TRUE(n->state().error.value_or(QString()).startsWith(QLatin1String(c.errorStart)))
                << n->state().error.value_or(QStringLiteral("(none)")).toStdString();
        }
        ASSERT_FALSE(events.isEmpty());
        // Only the final event is fixed, so other events may come before it without breaking the
        // test.
        EXPECT_EQ(events.last(), QLatin1String(c.lastEvent));
        if (c.answer != Answer::lease) {
            EXPECT_FALSE(events.contains(QStringLiteral("update_install_started"))) << "nothing starts without consent";
        }
    }
}

// An installer the system refuses to start is reported with the system's error code and the
// scope, and the package stays ready for another try.
TEST_F(InstallAdmissionTest, AnInstallerTheSystemCannotStartIsReportedWithItsErrorCode)
{
    // Built by hand instead of through notifier(), because startDetached must stay unset here: the
    // notifier then uses its own way of starting a process and meets a real error from the system.
    // endProcess is still replaced, so that an unexpected success would not end the test run.
    AutoUpdateNotifierConfig config;
    config.updatesFolder = folder.filePath(QStringLiteral("updates"));
    config.brandWord = QStringLiteral("tarvo");
    config.signingPublicKey = maker.publicKey;
    // The fixture's installer is an empty file marked executable: no format the system can run.
    config.executablePath = installBin + QStringLiteral("/tarvo");
    config.endProcess = [this] { ++ended; };
    QVariantMap launchFailure;
    // Other events pass through here as well, so the properties are kept only for the launch
    // failure. If that event never came, the map would stay empty and the checks below would fail.
    config.lifecycleEventSink = [&](const QString& name, const QVariantMap& properties) {
        if (name == QLatin1String("update_install_launch_failed"))
            launchFailure = properties;
    };
    auto n = std::make_shared<AutoUpdateNotifier>(SharedHttpClient::instance(), config);
    makeReady(*n);
    // No admission was set, so the install goes straight to the launch without asking.
    awaitTask(n->installAndRestart());
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(n->state().status, UpdateStatus::readyToInstall);
    EXPECT_EQ(n->state().error, QStringLiteral("Install failed: update_installer_launch_failed"));
    EXPECT_EQ(launchFailure.value(QStringLiteral("error_code")), QStringLiteral("installer_launch_failed"));
    EXPECT_EQ(launchFailure.value(QStringLiteral("scope")), QStringLiteral("user"));
    // On Linux execve gives ENOEXEC for a file that may be executed but has no recognised format,
    // which is the case for an empty one. A missing execute permission would give EACCES instead.
    EXPECT_EQ(launchFailure.value(QStringLiteral("os_error")).toInt(), ENOEXEC);
}

// Without an admission the install asks for nothing; a window takes back only hooks it set.
TEST_F(InstallAdmissionTest, HooksBelongToWhoeverSetThem)
{
    auto n = notifier(installBin + QStringLiteral("/tarvo"));
    // Only the addresses of these two variables matter: they serve as owner tokens, and their
    // values are not read.
    int window = 0;
    int other = 0;
    n->setInstallAdmission(noLease, &window);
    n->setResumePausedWork([]() -> QCoro::Task<void> { co_return; }, &window);
    // The wrong owner releases, so both hooks have to survive.
    n->releaseInstallHooks(&other);
    EXPECT_TRUE(n->hasInstallAdmission());
    EXPECT_TRUE(n->hasResumePausedWork());
    // Someone else (the smoke run) replaced the admission: the window's going takes only its resume.
    n->setInstallAdmission({});
    // The admission now belongs to the other token while the resume hook still belongs to window.
    // Ownership is therefore kept for each hook separately, and the release below removes one
    // without touching the other.
    n->setInstallAdmission(noLease, &other);
    n->releaseInstallHooks(&window);
    EXPECT_TRUE(n->hasInstallAdmission());
    EXPECT_FALSE(n->hasResumePausedWork());

    makeReady(*n);
    // noLease would refuse the install, so the admission is cleared first. With no hook to ask,
    // the install goes ahead and the installer starts once.
    n->setInstallAdmission({});
    awaitTask(n->installAndRestart());
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(ended, 1);
}

// The execution records over a real database file: which executions count as running work and
// which live downloads they own.
class ExecutionActivityTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        database = container.readShared(db::databaseProvider);
    }
    void TearDown() override { container.dispose(); }

    // Inserts a download with the given status and returns its row id. The insert and
    // lastInsertRowId run in the same database job on the same connection, so no other insert can
    // slip between them.
    qint64 download(const QString& status)
    {
        return awaitFuture(database->run<qint64>([status](db::SqliteConnection& c) {
            c.execute(QStringLiteral("INSERT INTO downloads (url, filename, save_path, status) VALUES ('https://a.invalid/x', 'x.mp4', '/tmp', ?)"),
                      {status});
            return c.lastInsertRowId();
        }));
    }
    // Adds an execution. The columns the tests vary are state, control intent and organization
    // state; the last defaults to pending, so only the row that waits for attention names it.
    void execution(const QString& id, const QString& state, const QString& intent, const QString& organization = QStringLiteral("pending"))
    {
        awaitFuture(database->run<void>([=](db::SqliteConnection& c) {
            c.execute(QStringLiteral("INSERT INTO playlist_execution_sessions (id, source_url, title, state, selection_mode, "
                                     "default_preset_json, control_intent, organization_state) VALUES (?, 'https://a.invalid/p', 't', ?, 'all', '{}', ?, ?)"),
                      {id, state, intent, organization});
        }));
    }
    // Adds one item to an execution. The video id is derived from the position, 0 giving "v0", so
    // items of one execution differ. An absent download id or an empty id list is stored as SQL
    // NULL and not as zero or empty text.
    void item(const QString& execution, int position, const QString& state, std::optional<qint64> downloadId,
              const QString& idsJson = {})
    {
        awaitFuture(database->run<void>([=](db::SqliteConnection& c) {
            c.execute(QStringLiteral("INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, state, "
                                     "download_id, download_ids_json) VALUES (?, ?, 'https://a.invalid/v', ?, ?, ?, ?)"),
                      {execution, QStringLiteral("v%1").arg(position), qint64(position), state,
                       downloadId ? db::SqlValue(*downloadId) : db::SqlValue(), idsJson.isEmpty() ? db::SqlValue() : db::SqlValue(idsJson)});
        }));
    }

    ProviderContainer container;
    std::shared_ptr<db::AppDatabase> database;
};

TEST_F(ExecutionActivityTest, OnlyExecutionsWithWorkLeftCountAndTheyOwnTheirLiveDownloads)
{
    // Two downloads are finished and three are live. Each live one plays its own part below: owned
    // through an item's column, owned through an item's list, or owned by nobody.
    const qint64 done = download(QStringLiteral("completed"));
    const qint64 cancelled = download(QStringLiteral("cancelled"));
    const qint64 running = download(QStringLiteral("downloading"));
    const qint64 listed = download(QStringLiteral("downloading"));
    const qint64 loose = download(QStringLiteral("downloading"));

    // Leftover: queued items that all point at finished downloads.
    execution(QStringLiteral("stranded"), QStringLiteral("active"), QStringLiteral("run"));
    // The items are still queued, but one download is completed and the other cancelled, so no
    // work is left. Judging by execution and item state alone would count this execution as
    // running for ever.
    item(QStringLiteral("stranded"), 0, QStringLiteral("queued"), done);
    item(QStringLiteral("stranded"), 1, QStringLiteral("queued"), cancelled);
    // Running through its item's own download.
    execution(QStringLiteral("running"), QStringLiteral("active"), QStringLiteral("run"));
    item(QStringLiteral("running"), 0, QStringLiteral("downloading"), running);
    // Running through the download list of an item.
    execution(QStringLiteral("listed"), QStringLiteral("queueing"), QStringLiteral("run"));
    // The item has no download of its own and names it in a JSON array instead: for a download
    // with id 4 the stored text is [4]. Looking only at the download_id column would miss it.
    item(QStringLiteral("listed"), 0, QStringLiteral("post_processing"), std::nullopt, QStringLiteral("[%1]").arg(listed));
    // Still preparing an item that has no download yet.
    execution(QStringLiteral("preparing"), QStringLiteral("preparing"), QStringLiteral("run"));
    item(QStringLiteral("preparing"), 0, QStringLiteral("enriching"), std::nullopt);
    // Not counted: paused by intent, waiting for attention, finished, or an unreadable list.
    execution(QStringLiteral("paused"), QStringLiteral("active"), QStringLiteral("pause"));
    // The item would count as preparing, like the one above, so the pause intent is what keeps
    // this execution out. The attention and finished rows work the same way with their own column.
    item(QStringLiteral("paused"), 0, QStringLiteral("enriching"), std::nullopt);
    execution(QStringLiteral("attention"), QStringLiteral("active"), QStringLiteral("run"), QStringLiteral("needs_attention"));
    item(QStringLiteral("attention"), 0, QStringLiteral("enriching"), std::nullopt);
    execution(QStringLiteral("finished"), QStringLiteral("completed"), QStringLiteral("run"));
    item(QStringLiteral("finished"), 0, QStringLiteral("enriching"), std::nullopt);
    execution(QStringLiteral("garbled"), QStringLiteral("active"), QStringLiteral("run"));
    // The item is queued without a download and its list is not JSON, so no live download can be
    // found for it. The execution is left out and the query still completes.
    item(QStringLiteral("garbled"), 0, QStringLiteral("queued"), std::nullopt, QStringLiteral("{not json"));

    SourceExecutionRepository executions(database);
    // The caller passes the downloads it knows to be live, and the snapshot tells which of them
    // belong to counted executions. The loose one is passed in as well, to show that it is not
    // simply echoed back.
    const SourceExecutionActivitySnapshot snapshot =
        awaitFuture(executions.getActivitySnapshot({running, listed, loose}));
    // The three are running, listed and preparing. The last one counts although it owns no
    // download, so the count can be higher than the number of owning executions.
    EXPECT_EQ(snapshot.activeExecutionCount, 3);
    EXPECT_EQ(snapshot.ownedActiveDownloadIds, (QSet<qint64>{running, listed})) << "the loose download is nobody's";
    QStringList ids = awaitFuture(executions.activeExecutionIds());
    // Sorted before comparing, so the test does not depend on the order in which the query returns
    // the ids.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("listed"), QStringLiteral("preparing"), QStringLiteral("running")}));

    // The result tells whether an execution with that id was there to change: true for "running",
    // false for "absent".
    EXPECT_TRUE(awaitFuture(executions.setControlIntent(QStringLiteral("running"), QStringLiteral("pause"))));
    EXPECT_FALSE(awaitFuture(executions.setControlIntent(QStringLiteral("absent"), QStringLiteral("pause"))));
    // Pausing "running" brings the count from 3 to 2. "listed" is still counted although its
    // download is not in the passed set, so that set limits ownership and not the count.
    EXPECT_EQ(awaitFuture(executions.getActivitySnapshot({running})).activeExecutionCount, 2);
}

// The smoke run's stranded profile seeds its leftover execution into the real database and the
// install still goes ahead through the smoke admission; a really running execution holds it back.
TEST_F(InstallAdmissionTest, TheStrandedProfileDoesNotHoldTheInstallBackButRunningWorkDoes)
{
    for (const bool alsoRunning : {false, true}) {
        SCOPED_TRACE(alsoRunning ? "with a running execution" : "leftover only");
        started.clear();
        ended = 0;
        ProviderContainer container;
        // As the composition root binds it.
        container.overrideWith(sourceExecutionActivityProvider, [](ProviderRef& ref) {
            // Shares the container's database, so the activity check sees the rows that are
            // inserted below and by the smoke run.
            return std::make_shared<SourceExecutionRepository>(ref.readShared(db::databaseProvider));
        });
        auto database = container.readShared(db::databaseProvider);
        // Both rounds use the same test environment, so executions and downloads left by the first
        // are removed before the second begins.
        awaitFuture(database->run<void>([](db::SqliteConnection& c) {
            c.execute(QStringLiteral("DELETE FROM playlist_execution_sessions"));
            c.execute(QStringLiteral("DELETE FROM downloads"));
        }));
        if (alsoRunning)
            awaitFuture(database->run<void>([](db::SqliteConnection& c) {
                c.execute(QStringLiteral("INSERT INTO downloads (url, filename, save_path, status) VALUES ('https://a.invalid/r', 'r.mp4', '/tmp', 'downloading')"));
                // Read before the next insert, which would replace it with the id of another row.
                const qint64 id = c.lastInsertRowId();
                c.execute(QStringLiteral("INSERT INTO playlist_execution_sessions (id, source_url, title, state, selection_mode, default_preset_json) "
                                         "VALUES ('live', 'https://a.invalid/p', 't', 'active', 'all', '{}')"));
                c.execute(QStringLiteral("INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, state, download_id) "
                                         "VALUES ('live', 'v', 'https://a.invalid/v', 0, 'downloading', ?)"),
                          {id});
            }));
        auto n = notifier(installBin + QStringLiteral("/tarvo"));
        // The smoke run finds its notifier through the container. This puts the recording one in
        // its place, so the installer start and the process end land in started and ended.
        container.overrideWithValue(autoUpdateProvider, n);
        makeReady(*n);
        // -1 stands for a callback that was not called, which tells a successful hand-off from a
        // run that ended with a code.
        int exitCode = -1;
        // The last field of the request is true, which asks for the stranded profile. Its leftover
        // execution is seeded in both rounds, so the live execution is the only difference between
        // them.
        awaitTask(UpdateSmokeHandoff::run(container, {package, QStringLiteral("1.0.1"), true}, [&](int code) { exitCode = code; }));

        // With only the leftover, the install reaches endProcess and the exit callback stays
        // untouched. With the live execution the process is not ended and the run gives 3 instead.
        EXPECT_EQ(ended, alsoRunning ? 0 : 1);
        EXPECT_EQ(exitCode, alsoRunning ? 3 : -1);
        // Reads the seeded execution back together with its downloads. Both joins are inner ones,
        // so an item whose download or execution is missing would lower the row count and fail the
        // size check.
        const auto rows = awaitFuture(database->run<std::vector<db::ResultRow>>([](db::SqliteConnection& c) {
            return c.select(QStringLiteral("SELECT i.state AS item, d.status AS download, s.control_intent AS intent "
                                           "FROM playlist_execution_items i JOIN downloads d ON d.id = i.download_id "
                                           "JOIN playlist_execution_sessions s ON s.id = i.execution_id "
                                           "WHERE i.execution_id = 'update-smoke-stranded' ORDER BY i.position"));
        }));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].value(QStringLiteral("download")), db::SqlValue(QStringLiteral("completed")));
        EXPECT_EQ(rows[1].value(QStringLiteral("download")), db::SqlValue(QStringLiteral("cancelled")));
        EXPECT_EQ(rows[0].value(QStringLiteral("item")), db::SqlValue(QStringLiteral("queued")));
        // The intent is still "run", so this execution was passed over because its downloads are
        // finished and not because it had been paused.
        EXPECT_EQ(rows[0].value(QStringLiteral("intent")), db::SqlValue(QStringLiteral("run")));
        container.dispose();
    }
}

} // namespace

namespace {

// At the hand-off the exit watchdog starts before anything else, then the cleanup runs, then the
// process ends; the cleanup flushes analytics and closes the database once its jobs have run.
TEST_F(InstallAdmissionTest, TheHandOffArmsTheWatchdogFirstAndItsCleanupClosesTheDatabase)
{
    // All callbacks write into this one list, so their order relative to each other can be checked
    // and not merely that each was called.
    QStringList steps;
    AutoUpdateNotifierConfig config;
    config.updatesFolder = folder.filePath(QStringLiteral("updates"));
    config.brandWord = QStringLiteral("tarvo");
    config.signingPublicKey = maker.publicKey;
    config.executablePath = installBin + QStringLiteral("/tarvo");
    config.startDetached = [&](const QString&, const QStringList&) {
        steps << QStringLiteral("installer");
        return true;
    };
    config.armExitWatchdog = [&] { steps << QStringLiteral("watchdog"); };
    config.preExitCleanup = [&]() -> QCoro::Task<void> {
        steps << QStringLiteral("cleanup");
        co_return;
    };
    config.endProcess = [&] { steps << QStringLiteral("end"); };
    auto n = std::make_shared<AutoUpdateNotifier>(SharedHttpClient::instance(), config);
    makeReady(*n);
    ProcessWorkAdmissionGate gate;
    n->setInstallAdmission([&]() -> QCoro::Task<ProcessWorkAdmissionGate::Lease> { co_return gate.tryAcquireInstall(); });
    awaitTask(n->installAndRestart());
    // The installer comes first, so a failed start happens before anything has been set up for
    // leaving. The watchdog comes before the cleanup so that a cleanup that hangs is already
    // covered, and the process end comes last.
    EXPECT_EQ(steps, (QStringList{QStringLiteral("installer"), QStringLiteral("watchdog"), QStringLiteral("cleanup"),
                                  QStringLiteral("end")}));

    // The cleanup itself, over a real database file: what was written before it is kept, and
    // nothing is written after it.
    auto database = std::make_shared<db::AppDatabase>(db::AppDatabaseOptions{.path = env.path(QStringLiteral("tarvo.db"))});
    // The returned future is not awaited, so this job may still be waiting when the cleanup
    // begins. The row found at the end shows that closing lets such a job finish instead of
    // dropping it.
    database->run<int>([](db::SqliteConnection& c) {
        c.execute(QStringLiteral("CREATE TABLE handoff_probe (x INTEGER)"));
        return c.execute(QStringLiteral("INSERT INTO handoff_probe VALUES (1)"));
    });
    auto analytics = std::make_shared<AnalyticsService>(nullptr, std::make_shared<TelemetryPolicy>(false));
    // A preference change still waiting for its coalesced write reaches the file too, as the
    // process then ends without its teardown.
    const QString preferencesFile = env.path(QStringLiteral("preferences.json"));
    auto preferences = std::make_shared<PreferencesStore>(preferencesFile);
    // An hour is far longer than the test, so the timer cannot write the second change; only the
    // cleanup can bring it to the file.
    preferences->setCoalesceInterval(std::chrono::hours(1));
    preferences->setStringCoalesced(QStringLiteral("watch_progress_7"), QStringLiteral("first"));
    // The first change goes out at once; the next one waits for the interval.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // A new store is made on every poll because it reads the file, whereas preferences would
        // answer from memory. qWaitFor keeps the event loop running meanwhile, for at most ten
        // seconds.
        return PreferencesStore(preferencesFile).getString(QStringLiteral("watch_progress_7")) == QStringLiteral("first");
    }, 10000));
    preferences->setStringCoalesced(QStringLiteral("watch_progress_7"), QStringLiteral("last"));
    // Makes sure that "last" is not yet on disk. Without this, the check after the cleanup could
    // pass even if the cleanup wrote nothing.
    ASSERT_TRUE(preferences->hasPendingWrites());
    awaitTask(cleanUpBeforeUpdateExit(analytics, database, preferences));
    EXPECT_EQ(PreferencesStore(preferencesFile).getString(QStringLiteral("watch_progress_7")), QStringLiteral("last"));
    EXPECT_TRUE(database->isClosed());
    // A job given to the closed database ends in an exception instead of being quietly ignored, so
    // a late writer learns that its work was not done.
    EXPECT_THROW(awaitFuture(database->run<int>([](db::SqliteConnection&) { return 0; })), std::exception);
    // The closed database object takes no more queries, so the file is opened again through a
    // connection of its own. One row means that the table and its insert both reached the disk.
    db::SqliteConnection reopened;
    reopened.open(env.path(QStringLiteral("tarvo.db")));
    EXPECT_EQ(reopened.select(QStringLiteral("SELECT x FROM handoff_probe")).size(), 1);
}

} // namespace

namespace {

// A failure the download does not know by kind is reported by its type's name; a state failure by
// its message.
TEST(UpdateDownloadFailureCause, UnknownFailuresGoByTheirTypeAndStateFailuresByTheirMessage)
{
    // Each row holds a function that throws, because the classifier needs a caught exception with
    // its real type; std::exception as a stored value would lose it.
    const struct {
        std::function<void()> raise;
        const char* cause;
    } cases[] = {
        {[] { throw std::runtime_error("boom"); }, "std::runtime_error"},
        {[] { throw std::logic_error("already installing"); }, "state:already installing"},
        {[] { throw StateError(QStringLiteral("offer withdrawn")); }, "state:offer withdrawn"},
        {[] { throw TimeoutException(QStringLiteral("slow"), std::chrono::seconds(1)); }, "timeout"},
    };
    for (const auto& c : cases) {
        try {
            c.raise();
        } catch (const std::exception& e) {
            // The reference keeps the dynamic type although it is declared as the base class,
            // which is how "std::runtime_error" can be told. std::logic_error and StateError both
            // take the "state:" prefix, and a timeout has a fixed word without its message.
            EXPECT_EQ(classifyUpdateDownloadFailure(e), QString::fromLatin1(c.cause));
        }
    }
}

// A failed install is reported under the code its failure gives: a state failure by its message,
// a file that cannot be read as an artifact gone, anything else under no code of its own.
TEST(UpdateInstallFailureCode, StateFailuresGiveTheirMessageAndFileFailuresTheArtifact)
{
    // nullopt means that the failure gives no code of its own, which is different from an empty
    // one. A StateError with an empty message falls back to "state_error", so a state failure is
    // not reported under a blank code.
    const struct {
        std::function<void()> raise;
        std::optional<QString> code;
    } cases[] = {
        {[] { throw StateError(QStringLiteral("Update handoff returned without terminating the app")); },
         QStringLiteral("Update handoff returned without terminating the app")},
        {[] { throw StateError(QString()); }, QStringLiteral("state_error")},
        {[] { throw FileSystemException(QStringLiteral("Cannot read"), QStringLiteral("/x")); },
         QStringLiteral("update_artifact_unavailable")},
        {[] { throw std::runtime_error("boom"); }, std::nullopt},
    };
    for (const auto& c : cases) {
        try {
            c.raise();
        } catch (const std::exception& e) {
            // The file failure's own message and path do not appear in its code, so one code
            // covers whichever file could not be read.
            EXPECT_EQ(classifyInstallFailure(e), c.code) << e.what();
        }
    }
}

} // namespace
