// A vault reset killed part-way: while it stops a running download into the vault, while it
// deletes a purged download's stored request details, and after the objects and tables went but
// before the keys did. The next start (the program's own vault services over the same files)
// runs the reset again and ends with no vault at all, while downloads outside it stay.
#include "core/database/app_database.h"
#include "core/utils/clock_provider.h"
#include "features/vault/data/default_vault_crypto_service.h"
#include "features/vault/data/vault_capacity_repository_impl.h"
#include "features/vault/data/vault_key_service_impl.h"
#include "features/vault/data/vault_move_service_impl.h"
#include "features/vault/data/vault_path_resolver.h"
#include "features/vault/data/vault_repository_impl.h"
#include "features/vault/presentation/vault_providers.h"
#include "support/await.h"
#include "support/stopping_driver.h"
#include "support/test_paths.h"
#include "vault/vault_test_secrets.h"

#include "database_library_queries/library_queries_test_support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

class VaultResetCrashTest : public LibraryQueriesTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The same resolver supplies the root handed to the driver process and the paths checked after
    // the restart.
    std::shared_ptr<VaultPathResolver> paths = VaultPathResolver::forAppSupport();
    QString engineRoot = env.path(QStringLiteral("cache/tarvo_downloads"));
    std::shared_ptr<VaultMemorySecrets> secrets = std::make_shared<VaultMemorySecrets>();

    // A direct download bound to a fresh reservation, writing clip.mp4 into its inbox.
    qint64 inboxDownload(VaultCapacityRepositoryImpl& capacity, const QString& command, const QString& status)
    {
        // The command text serves as both the command key and the lease, so two downloads with
        // different commands can never claim each other's reservation.
        const VaultCapacityResult granted = awaitTask(capacity.tryReserveDirect({{command, command}}));
        const VaultCapacityToken token = grantedTokens(granted)->front();
        // The inbox folder is derived from the reservation id, which means the reservation has to
        // be granted before there is a place to put the file.
        const QString inbox = paths->reservationInboxDir(token.id);
        env.writeFile(QDir(inbox).filePath(QStringLiteral("clip.mp4")), QByteArray(4096, 'p'));
        const qint64 id = insertDownload({.filename = QStringLiteral("clip.mp4"), .savePath = inbox, .status = status});
        // Binding reports the number of rows it changed; 1 means that this reservation, and no
        // other, now belongs to the download.
        EXPECT_EQ(awaitFuture(db::bindVaultCapacityReservation(database, token.id, id)), 1);
        return id;
    }
};

// Builds a vault in this process, lets a separate driver process start the reset and stop at the
// given point, then opens the same files through a new container and waits for the vault state to
// settle. The checks cover the keys, the tables, the folders and the rows that must survive.
TEST_P(VaultResetCrashTest, TheNextStartFinishesTheResetAndKeepsEveryOtherDownload)
{
    const QString stopAt = QString::fromUtf8(GetParam());
    paths->ensureLayout();
    QDir().mkpath(engineRoot);
    auto crypto = std::make_shared<DefaultVaultCryptoService>();
    auto keys = std::make_shared<VaultKeyServiceImpl>(crypto, paths, secrets);
    awaitTask(keys->setup(VaultUnlockMode::passphrase, QStringLiteral("correct horse battery")));
    // The key is cloned before lock(), because the move into the vault further down still needs it
    // after the key service has been locked.
    SecureBytes masterKey = keys->masterKey()->clone();
    keys->lock();

    // An item already in the vault.
    VaultCapacityRepositoryImpl capacity(database);
    VaultMoveServiceImpl::Dependencies deps;
    deps.capacity = std::make_shared<VaultCapacityRepositoryImpl>(database);
    deps.paths = paths;
    deps.items = std::make_shared<VaultRepositoryImpl>(database, crypto);
    deps.files = VaultRelatedFileResolverImpl::overDatabase(database);
    deps.crypto = crypto;
    // The dependencies are moved into the service, so deps must not be used after this line.
    VaultMoveServiceImpl moves(database, std::move(deps));
    const QString vaultedFolder = env.path(QStringLiteral("media/vaulted"));
    env.writeFile(vaultedFolder + QStringLiteral("/clip.mp4"), QByteArray(8192, 'v'));
    const qint64 vaulted = insertDownload({.filename = QStringLiteral("clip.mp4"), .savePath = vaultedFolder,
                                           .status = QStringLiteral("completed")});
    // A real move gives the reset an item with stored objects to delete, in addition to the two
    // inbox downloads, which have only a reservation and a plain file.
    ASSERT_TRUE(std::holds_alternative<VaultMoveSuccess>(awaitTask(moves.moveToVault(vaulted, masterKey, {}, true))));
    // One download into the vault still running, one finished and waiting for an unlock.
    inboxDownload(capacity, QStringLiteral("cmd-running"), QStringLiteral("downloading"));
    inboxDownload(capacity, QStringLiteral("cmd-waiting"), QStringLiteral("completed"));
    // Downloads the vault has nothing to do with.
    const QString publicFile = env.path(QStringLiteral("media/public/song.mp3"));
    env.writeFile(publicFile, "public");
    const qint64 finished = insertDownload({.filename = QStringLiteral("song.mp3"), .savePath = QFileInfo(publicFile).absolutePath(),
                                            .status = QStringLiteral("completed")});
    // Has the same status as the running vault download but no reservation. It shows that a reset
    // picks downloads by their tie to the vault and not by their status.
    const qint64 running = insertDownload({.savePath = env.path(QStringLiteral("media/public")), .status = QStringLiteral("downloading")});

    // The driver works on the same database file and vault folder, and gets the name of the step
    // at which it has to stop. Its last line is compared with that name, so a driver that ended
    // early or stopped elsewhere fails here and not in some later check.
    const QString line = runUntilStopped(programsDir() + QStringLiteral("/vault_reset_driver"),
                                         {env.path(QStringLiteral("library.db")), paths->root(), engineRoot, stopAt});
    ASSERT_EQ(line, QStringLiteral("STOPPED ") + stopAt);
    // At each of the three stopping points the pending mark is already on disk and the key file
    // still is. The mark is what the next start goes by, and the keys are the last thing to go.
    ASSERT_TRUE(paths->isResetPending());
    ASSERT_TRUE(QFile::exists(paths->keystoreFile()));

    // The next start: the program's vault services over the same database file and folder.
    auto next = std::make_shared<db::AppDatabase>(db::AppDatabase::Options{env.path(QStringLiteral("library.db")), {}});
    ProviderContainer container;
    container.overrideWithValue(db::databaseProvider, next);
    // The keyring filled during setup is handed on, so the new key service meets the secrets that
    // the interrupted reset left behind.
    std::shared_ptr<VaultMemorySecrets> keyring = secrets;
    container.overrideWith(vaultKeyServiceProvider, [keyring](ProviderRef& ref) -> std::shared_ptr<VaultKeyService> {
        return std::make_shared<VaultKeyServiceImpl>(std::make_shared<DefaultVaultCryptoService>(),
                                                     ref.readShared(vaultPathsProvider), keyring);
    });
    // Collects the ids the resumed reset asks to stop. The lambda below holds a reference to this
    // list, so the list has to outlive every call the container makes.
    QList<qint64> stopped;
    const QString root = engineRoot;
    container.overrideWith(vaultEnvironmentProvider, [root, &stopped](ProviderRef&) {
        auto environment = std::make_shared<VaultEnvironment>();
        environment->engineTempRoot = root;
        // Answers that the stop succeeded without touching an engine, since no engine runs in this
        // test; the call is only recorded.
        environment->stopDownload = [&stopped](qint64 id) -> QCoro::Task<bool> {
            stopped << id;
            co_return true;
        };
        // These two report success without doing anything. How the stored secrets are really
        // deleted is not what this test checks.
        environment->deleteDirectRequestSecrets = [](qint64) -> QCoro::Task<bool> { co_return true; };
        environment->deleteIntentSecrets = [](QString) -> QCoro::Task<bool> { co_return true; };
        return environment;
    });
    // The first read of the notifier comes after all the overrides, so it is built on the services
    // set above.
    VaultNotifier& vault = container.read(vaultNotifierProvider);
    // The restart work runs through the event loop, so the loop below keeps processing events
    // until the state leaves VaultChecking. The limit of 60 seconds turns a reset that never
    // finishes into a failed expectation instead of a hang.
    QDeadlineTimer deadline(60000);
    while (std::holds_alternative<VaultChecking>(vault.state()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // The variant index is printed on failure because the state has no text form here; it tells
    // which state the vault ended in.
    EXPECT_TRUE(std::holds_alternative<VaultSetupRequired>(vault.state())) << "index " << vault.state().index();
    EXPECT_FALSE(paths->isResetPending());
    EXPECT_FALSE(QFile::exists(paths->keystoreFile()));
    // Reservations are counted along with items, objects and operations, so the entries of the two
    // inbox downloads have to go as well.
    for (const char* table : {"vault_items", "vault_objects", "vault_operations", "vault_capacity_reservations"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromUtf8(table)), 0) << table;
    // Hidden entries are listed too, so a leftover file whose name starts with a dot also counts
    // as something the reset forgot.
    for (const QString& dir : {paths->objectsDir(), paths->tmpDir(), paths->inboxDir()})
        EXPECT_TRUE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty()) << dir.toStdString();
    // The list is exact: the vaulted item and both inbox downloads are gone, and the two public
    // ones remain. Finished was inserted before running, so ascending ids give this order.
    EXPECT_EQ(column(QStringLiteral("SELECT id AS v FROM downloads ORDER BY id")),
              (QStringList{QString::number(finished), QString::number(running)}));
    EXPECT_TRUE(QFile::exists(publicFile));
    // Only the download into the vault that still ran was stopped; the finished one needed nothing.
    EXPECT_EQ(stopped.size(), stopAt == QLatin1String("keys") ? 0 : 1);
    // Disposed while the list of stopped ids still exists. That list is declared after the
    // container and would otherwise be destroyed first, with the environment override still
    // referring to it.
    container.dispose();
}

// Each string goes unchanged to the driver as its stopping point. Only "keys" changes an
// expectation: by then the tables are empty, so the next start finds no running download to stop,
// while the other two still find one.
INSTANTIATE_TEST_SUITE_P(KilledWhile, VaultResetCrashTest, ::testing::Values("stopping", "secrets", "keys"));

} // namespace
