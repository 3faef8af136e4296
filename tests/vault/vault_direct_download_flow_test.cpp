// A download sent straight into the vault, from its reservation to its item: the real native
// engine fetches an MP4 from a server on 127.0.0.1 through the real repository into the
// reservation's inbox, and the queue holder and the vault's state holder of one container (as the
// program binds them) take it from there, across a restart of that container.
#include "bridge/native_download_operations.h"
#include "core/database/app_database.h"
#include "core/l10n/localization.h"
#include "core/providers/provider_container.h"
#include "features/downloads/data/datasources/download_local_data_source.h"
#include "features/downloads/data/datasources/download_native_data_source_impl.h"
#include "features/downloads/data/repositories/download_repository_impl.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/vault/data/default_vault_crypto_service.h"
#include "features/vault/data/vault_key_service_impl.h"
#include "features/vault/data/vault_path_resolver.h"
#include "features/vault/domain/vault_capacity.h"
#include "features/vault/domain/repositories/vault_gate.h"
#include "features/vault/presentation/vault_gate_impl.h"
#include "features/vault/presentation/vault_providers.h"
#include "support/await.h"
#include "core/utils/clock_provider.h"
#include "support/file_sha256.h"
#include "support/native_binding.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"
#include "support/vault_format_reader.h"
#include "vault/vault_test_secrets.h"

#include "downloads_repository/repository_fixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// One value for setup and unlock, so that a vault set up before a restart can be opened after it.
const QString kPassphrase = QStringLiteral("a long private passphrase");

// Runs the event loop until the condition holds; false after a generous deadline.
bool eventually(const std::function<bool()>& condition)
{
    // Ninety seconds leave room for a slow machine. The condition is tested before the deadline,
    // so one that already holds succeeds without running the event loop.
    QDeadlineTimer deadline(90000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The fixture keeps the things that must survive a restart, such as the keyring, the server and
// the folders, as members of the test. What belongs to one run of the program is built by start
// and dropped by stop.
class VaultDirectDownloadFlow : public TempEnvTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        // The engine belongs to the process and not to a test, so it is bound and initialised
        // once, in that order, and stays up for the tests that follow.
        static bool engineReady = false;
        if (!engineReady) {
            bindNativeLibraryOnce();
            awaitTask(downloadManagerInit(10));
            engineReady = true;
        }
        media = TestMedia::mp4();
        ASSERT_FALSE(media.isEmpty());
        // Taken from the served file itself, and compared later with the file in the inbox and
        // with the decrypted object.
        mediaHash = fileSha256Hex(media);
        ASSERT_TRUE(server.start());
        server.routeFile(QStringLiteral("/clip.mp4"), media, "video/mp4");
        QDir().mkpath(engineRoot);
    }
    // Also covers a test that an ASSERT ended early. After a stop of its own there is no container
    // left and this does nothing.
    void TearDown() override { stop(); }

    // One run of the program's download and vault services over the database file; the queue
    // holder comes with it unless told to wait for openQueue.
    void start(bool withQueue = true)
    {
        // The path is the same on each call, so a second start finds the rows of the first, as a
        // restarted program would.
        database = std::make_shared<db::AppDatabase>(db::AppDatabase::Options{env.path(QStringLiteral("tarvo.db")), {}});
        container = std::make_unique<ProviderContainer>();
        container->overrideWithValue(db::databaseProvider, database);
        // A copy of the pointer, so that the provider does not need the fixture. The keyring
        // itself is a member of the test and stays the same over a restart, or the vault could not
        // be unlocked again.
        std::shared_ptr<VaultMemorySecrets> keyring = secrets;
        container->overrideWith(vaultKeyServiceProvider, [keyring](ProviderRef& ref) -> std::shared_ptr<VaultKeyService> {
            std::shared_ptr<Clock> time = ref.readShared(clockProvider);
            return std::make_shared<VaultKeyServiceImpl>(std::make_shared<DefaultVaultCryptoService>(),
                                                         ref.readShared(vaultPathsProvider), keyring,
                                                         [time] { return time->now(); });
        });
        const QString root = engineRoot;
        container->overrideWith(vaultEnvironmentProvider, [root](ProviderRef&) {
            auto environment = std::make_shared<VaultEnvironment>();
            environment->engineTempRoot = root;
            environment->stopDownload = [](qint64) -> QCoro::Task<bool> { co_return true; };
            environment->deleteDirectRequestSecrets = [](qint64) -> QCoro::Task<bool> { co_return true; };
            environment->deleteIntentSecrets = [](QString) -> QCoro::Task<bool> { co_return true; };
            return environment;
        });
        container->overrideWith(vaultGateProvider, [](ProviderRef& ref) { return std::make_shared<VaultGateImpl>(ref.container()); });

        // Polls the engine every 50 milliseconds, so that a change of status is seen soon.
        DownloadNativeDataSourceImpl::Timing timing;
        timing.pollInterval = std::chrono::milliseconds(50);
        DownloadRepositoryDependencies deps;
        // Holds the database by reference, which is why stop lets the repository go before the
        // database.
        deps.localDataSource = std::make_shared<DownloadLocalDataSource>(*database);
        deps.ytDlp = std::make_shared<RecordingYtDlp>(calls);
        deps.native = std::make_shared<DownloadNativeDataSourceImpl>(timing);
        deps.galleryDl = std::make_shared<RecordingGalleryDl>(calls);
        deps.fileIntegrity = std::make_shared<FixedIntegrity>();
        // The repository asks the vault through these two, and the queue and the vault ask for the
        // repository. The circle is closed in this order: the admission and the cleanup are read
        // first, the repository is built with them, and then it is put into the container, before
        // anything reads its provider.
        deps.vaultAdmission = container->readShared(vaultDirectDownloadAdmissionProvider);
        deps.vaultCleanup = container->readShared(vaultDirectDownloadCleanupProvider);
        repository = std::make_shared<DownloadRepositoryImpl>(std::move(deps));
        container->overrideWithValue<DownloadRepository>(downloadRepositoryProvider, repository);

        SettingsNotifier& settings = container->read(settingsProvider);
        // The settings load through the event loop; the queue is opened only when they are there.
        ASSERT_TRUE(eventually([&] { return settings.isInitialized(); }));
        if (withQueue)
            openQueue();
        vault = container->readShared(vaultNotifierProvider);
        gate = container->readShared(vaultGateProvider);
        paths = container->readShared(vaultPathsProvider);
        capacity = container->readShared(vaultCapacityRepositoryProvider);
        // The vault first has to find out whether it is set up. A test that looked earlier would
        // see neither setup required nor locked.
        ASSERT_TRUE(eventually([&] { return !std::holds_alternative<VaultChecking>(vault->state()); }));
    }

    // Reading the provider creates the queue holder, and from then on it follows the downloads. A
    // test that starts without it must call this before using queue.
    void openQueue() { queue = container->readShared(downloadsNotifierProvider); }

    void stop()
    {
        if (!container)
            return;
        if (queue) {
            queue->dispose();
            // Disposing stops new work, but operations already running still use the repository
            // and the database, so they are waited for before anything is let go.
            eventually([&] { return queue->pending().operationsRunning == 0; });
        }
        // The handles go before the container, and the repository and the database after it, so
        // that nothing is taken away while something built on it is still in use.
        queue.reset();
        vault.reset();
        gate.reset();
        paths.reset();
        capacity.reset();
        container->dispose();
        container.reset();
        repository.reset();
        database.reset();
    }

    bool unlocked() const { return std::holds_alternative<VaultUnlocked>(vault->state()); }

    // A download of path on the server into a fresh reservation's inbox, made through the
    // repository, which admits it; answers its id and its inbox.
    std::pair<qint64, QString> createInboxDownload(const QString& path)
    {
        const std::optional<VaultInboxReservation> reservation = awaitTask(gate->reserveDownloadInbox());
        EXPECT_TRUE(reservation.has_value());
        // The EXPECT above only records the failure. Id 0 tells the test that there is no
        // download, and the tests stop on it.
        if (!reservation)
            return {0, {}};
        CreateDownloadRequest request;
        request.url = server.url(path).toString();
        request.sourceUrl = request.url;
        request.title = QStringLiteral("A private clip");
        // The name comes from the address, so /clip.mp4 is saved as clip.mp4 in the inbox.
        request.filename = QFileInfo(path).fileName();
        request.savePath = reservation->inboxDir;
        request.platform = QStringLiteral("unknown");
        request.downloadMethod = download_method::native;
        // Ties the row to its reservation. The save path alone would only say where the file goes.
        request.vaultReservationId = reservation->reservationId;
        const Result<DownloadEntity> created = awaitTask(repository->createDownload(request));
        EXPECT_TRUE(created.isSuccess()) << created.toString().toStdString();
        return {created.isSuccess() ? created.dataOrNull()->id : 0, reservation->inboxDir};
    }

    // A read that fails answers pending. The tests wait for completed or failed, so such a read
    // only makes them look again.
    DownloadStatus statusOf(qint64 id)
    {
        const Result<DownloadEntity> read = awaitTask(repository->getDownloadById(id));
        return read.isSuccess() ? read.dataOrNull()->status : DownloadStatus::pending;
    }
    // The statement takes the id as its one parameter. NULL, or a value that is not text, comes
    // back as an empty string.
    QString textOf(const QString& sql, qint64 id)
    {
        return awaitFuture(database->run<QString>([sql, id](db::SqliteConnection& c) {
            const db::SqlValue value = c.selectValue(sql, {id});
            const QString* text = std::get_if<QString>(&value);
            return text ? *text : QString();
        }));
    }
    // No value means that no token is left for the download, which differs from a token in the
    // released phase: the first follows a move into the vault, the second a failure.
    std::optional<VaultReservationPhase> phaseOf(qint64 id)
    {
        const std::optional<VaultCapacityToken> token = awaitTask(capacity->tokenForDownload(id));
        return token ? std::optional<VaultReservationPhase>(token->phase) : std::nullopt;
    }
    bool queueLists(qint64 id) const
    {
        for (const DownloadEntity& d : queue->state().downloads)
            if (d.id == id)
                return true;
        return false;
    }
    // The item the download became: its row points at it and its objects open to the served file.
    void expectInTheVault(qint64 id, const QString& inbox, const SecureBytes& key)
    {
        const QString url = textOf(QStringLiteral("SELECT url FROM downloads WHERE id = ?"), id);
        ASSERT_TRUE(url.startsWith(QStringLiteral("vault://"))) << url.toStdString();
        const QString itemId = url.mid(8);
        // The row must not keep the name the file had outside the vault.
        EXPECT_EQ(textOf(QStringLiteral("SELECT filename FROM downloads WHERE id = ?"), id), QStringLiteral("vaulted"));
        EXPECT_FALSE(QFileInfo::exists(inbox)) << inbox.toStdString();
        EXPECT_FALSE(phaseOf(id).has_value());
        // The ids arrive as one text joined by commas. Without objects group_concat gives NULL,
        // which becomes an empty text and, with the empty parts skipped, an empty list, so the
        // size check stops before front is called.
        const QStringList objects = awaitFuture(database->run<QString>([itemId](db::SqliteConnection& c) {
                                        const db::SqlValue value = c.selectValue(
                                            QStringLiteral("SELECT group_concat(id) FROM vault_objects WHERE vault_item_id = ?"), {itemId});
                                        const QString* text = std::get_if<QString>(&value);
                                        return text ? *text : QString();
                                    })).split(QLatin1Char(','), Qt::SkipEmptyParts);
        ASSERT_EQ(objects.size(), 1);
        // The object's id serves twice, for the path and as the identity the file was encrypted
        // under. Equal hashes show that the whole file came through.
        EXPECT_EQ(readVaultObjectFile(paths->objectFile(objects.front()), key, objects.front()).sha256Hex, mediaHash);
        // The queue's list follows the database a little later, so this one is waited for.
        EXPECT_TRUE(eventually([&] { return !queueLists(id); })) << "a vaulted download left the queue's list";
    }

    TestHttpServer server;
    QString media;
    QString mediaHash;
    // Set from env, which the base class has ready before this member is made. The vault
    // environment is given the same folder as the engine's temporary root.
    QString engineRoot = env.path(QStringLiteral("cache/tarvo_downloads"));
    CallLog calls = std::make_shared<QStringList>();
    std::shared_ptr<VaultMemorySecrets> secrets = std::make_shared<VaultMemorySecrets>();
    std::shared_ptr<db::AppDatabase> database;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<DownloadRepositoryImpl> repository;
    std::shared_ptr<DownloadsNotifier> queue;
    std::shared_ptr<VaultNotifier> vault;
    std::shared_ptr<VaultGate> gate;
    std::shared_ptr<VaultPathResolver> paths;
    std::shared_ptr<VaultCapacityRepository> capacity;
};

TEST_F(VaultDirectDownloadFlow, ADownloadFinishedWhileLockedWaitsAcrossARestartAndMovesInAtTheUnlock)
{
    start();
    ASSERT_TRUE(std::holds_alternative<VaultSetupRequired>(vault->state()));
    awaitTask(vault->setup(VaultUnlockMode::passphrase, kPassphrase));
    ASSERT_TRUE(unlocked());
    // Locking leaves the unlocked state behind and the key with it, so the test keeps its own copy
    // for reading the object at the end.
    const SecureBytes key = std::get<VaultUnlocked>(vault->state()).masterKey->clone();

    const auto [id, inbox] = createInboxDownload(QStringLiteral("/clip.mp4"));
    ASSERT_NE(id, 0);
    // The vault locks before the download runs: the file lands in the inbox and stays there.
    awaitTask(vault->lock());
    const Result<void> started = awaitTask(repository->startDownload(id, {}));
    ASSERT_TRUE(started.isSuccess()) << started.toString().toStdString();
    ASSERT_TRUE(eventually([&] { return statusOf(id) == DownloadStatus::completed; }));
    // The queue has to have seen the finished download while the vault is locked; otherwise the
    // reservation could be intact only because nobody had looked yet.
    ASSERT_TRUE(eventually([&] { return queueLists(id); }));
    const QString file = QDir(inbox).filePath(QStringLiteral("clip.mp4"));
    EXPECT_EQ(fileSha256Hex(file), mediaHash);
    // Still reserved and not released: a release would give up the inbox and the file in it.
    EXPECT_EQ(phaseOf(id), VaultReservationPhase::reserved);

    // The next start repairs nothing away: the finished download is the only copy.
    stop();
    start();
    // Locked, not setup required: the new container found the vault that the first one made.
    ASSERT_TRUE(std::holds_alternative<VaultLocked>(vault->state()));
    // The file and the reservation are checked again before the unlock, so that a loss during the
    // start is not taken for a fault of the move.
    EXPECT_EQ(fileSha256Hex(file), mediaHash);
    EXPECT_EQ(phaseOf(id), VaultReservationPhase::reserved);
    EXPECT_EQ(statusOf(id), DownloadStatus::completed);

    awaitTask(vault->unlock(kPassphrase));
    ASSERT_TRUE(unlocked());
    // The unlock returns before the waiting download has been moved. The change of the url marks
    // the end of that move, and the checks below read the row only once.
    ASSERT_TRUE(eventually([&] {
        return textOf(QStringLiteral("SELECT url FROM downloads WHERE id = ?"), id).startsWith(QStringLiteral("vault://"));
    }));
    expectInTheVault(id, inbox, key);
}

// The same row goes through both outcomes: the 404 releases its reservation and removes the inbox,
// and the retry has to take the reservation again before the engine can save there.
TEST_F(VaultDirectDownloadFlow, AFailedDownloadGivesItsReservationBackAndARetryTakesItAgain)
{
    start();
    awaitTask(vault->setup(VaultUnlockMode::passphrase, kPassphrase));
    ASSERT_TRUE(unlocked());
    const SecureBytes key = std::get<VaultUnlocked>(vault->state()).masterKey->clone();

    // Not there yet: the server answers 404 until the file is routed.
    const auto [id, inbox] = createInboxDownload(QStringLiteral("/later.mp4"));
    ASSERT_NE(id, 0);
    const Result<void> started = awaitTask(repository->startDownload(id, {}));
    ASSERT_TRUE(started.isSuccess()) << started.toString().toStdString();
    ASSERT_TRUE(eventually([&] { return statusOf(id) == DownloadStatus::failed; }));
    // Waited for separately from the status, because the queue lets the reservation go only after
    // it has seen the failure.
    ASSERT_TRUE(eventually([&] { return phaseOf(id) == VaultReservationPhase::released; }));
    EXPECT_FALSE(QFileInfo::exists(inbox));

    server.routeFile(QStringLiteral("/later.mp4"), media, "video/mp4");
    // Only says that the retry was taken on. The download and the move into the vault go on in the
    // event loop, with the vault still unlocked.
    EXPECT_TRUE(awaitTask(queue->retries().retryDownloadAccepted(id)));
    ASSERT_TRUE(eventually([&] {
        return textOf(QStringLiteral("SELECT url FROM downloads WHERE id = ?"), id).startsWith(QStringLiteral("vault://"));
    })) << "status " << toDbString(statusOf(id)).toStdString();
    // The inbox is the path from the first attempt, and it must be gone again after the second.
    expectInTheVault(id, inbox, key);
}

TEST_F(VaultDirectDownloadFlow, ADownloadThatFailedBeforeTheQueueSawItGivesItsReservationBackToo)
{
    // Leaves the queue out, so that the download can fail with nobody watching for the change.
    start(false);
    awaitTask(vault->setup(VaultUnlockMode::passphrase, kPassphrase));
    const auto [id, inbox] = createInboxDownload(QStringLiteral("/missing.mp4"));
    ASSERT_NE(id, 0);
    const Result<void> started = awaitTask(repository->startDownload(id, {}));
    ASSERT_TRUE(started.isSuccess()) << started.toString().toStdString();
    ASSERT_TRUE(eventually([&] { return statusOf(id) == DownloadStatus::failed; }));
    // Shows that the failure alone releases nothing. Without this check the release below might
    // have happened before the queue was opened.
    EXPECT_EQ(phaseOf(id), VaultReservationPhase::reserved);

    // The queue's first list already holds it failed: no transition, and yet it lets go.
    openQueue();
    ASSERT_TRUE(eventually([&] { return phaseOf(id) == VaultReservationPhase::released; }));
    EXPECT_FALSE(QFileInfo::exists(inbox));
}

} // namespace
