// A move into the vault killed at its three dangerous points: while sealing the first file, after
// every object was verified, and right after the commit. The next start's repair then leaves
// either the plain files (byte for byte) with the row as it was, or the item whose objects open
// to them; the temporary folder is empty either way.
#include "core/database/app_database.h"
#include "core/database/schema_tables.h"
#include "core/database/table_writes.h"
#include "features/vault/data/default_vault_crypto_service.h"
#include "features/vault/data/vault_capacity_repository_impl.h"
#include "features/vault/data/vault_path_resolver.h"
#include "features/vault/data/vault_reconciliation_service.h"
#include "features/vault/data/vault_repository_impl.h"
#include "support/await.h"
#include "support/file_sha256.h"
#include "support/stopping_driver.h"
#include "support/temp_environment.h"
#include "support/test_paths.h"
#include "support/vault_format_reader.h"

#include "database/database_test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// Runs a separate program that moves one download into the vault until a named stopping point,
// then opens the same database and folders here and lets the start-up repair work on them. The two
// processes share only files: the database, the vault folder, the media folder and a key file. The
// plain files are hashed before the program starts, and those hashes are the measure for either
// ending. The commit divides the outcomes: before it everything is undone, after it the stored
// objects must hold the full content.
class VaultMoveCrashTest : public TempEnvTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(VaultMoveCrashTest, TheNextStartLeavesThePlainFilesOrTheWholeItem)
{
    const QString stopAt = QString::fromUtf8(GetParam());
    const QString database = env.path(QStringLiteral("tarvo.db"));
    const QString vaultRoot = env.path(QStringLiteral("support/Vault"));
    const QString folder = env.path(QStringLiteral("media"));
    const QString clip = folder + QStringLiteral("/clip.mp4");
    const QString subtitle = folder + QStringLiteral("/clip.en.srt");
    QDir().mkpath(folder);
    {
        // The inner scope closes both files, and so flushes them, before they are hashed.
        QFile file(clip);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray block(1 << 20, '\0');
        for (int i = 0; i < 256; ++i) {
            // Each of the 256 blocks of 1 MiB is filled with its own byte value, so a block that
            // is lost, repeated or out of place changes the hash of the 256 MiB file.
            block.fill(char(i));
            file.write(block);
        }
        QFile srt(subtitle);
        ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
        srt.write("1\n00:00:01,000 --> 00:00:02,000\nhello\n");
    }
    const QString clipHash = fileSha256Hex(clip);
    const QString subtitleHash = fileSha256Hex(subtitle);
    DefaultVaultCryptoService crypto;
    // The key is kept here and also written raw to a file for the driver, so the objects it seals
    // can be opened after it is gone.
    SecureBytes key = crypto.generateMasterKey();
    {
        QFile keyFile(env.path(QStringLiteral("key")));
        ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly));
        keyFile.write(reinterpret_cast<const char*>(key.data()), qint64(key.size()));
        // This connection closes at the end of the scope, before the driver opens the same
        // database.
        db::AppDatabase setup{db::AppDatabase::Options{database, {}}};
        db::DownloadsCompanion row;
        row.url = QStringLiteral("https://media.test/clip");
        row.filename = QStringLiteral("clip.mp4");
        row.savePath = folder;
        row.status = QStringLiteral("completed");
        awaitFuture(setup.run<qint64>([row](db::SqliteConnection& c) { return db::insertInto(c, row); }));
    }

    const QString line = runUntilStopped(programsDir() + QStringLiteral("/vault_move_driver"),
                                         {database, vaultRoot, env.path(QStringLiteral("key")), stopAt});
    // Makes sure the driver reached the requested point. Had it finished or failed earlier, the
    // checks below would judge a different state.
    ASSERT_EQ(line, QStringLiteral("STOPPED ") + stopAt);

    db::AppDatabase next{db::AppDatabase::Options{database, {}}};
    auto paths = std::make_shared<VaultPathResolver>(vaultRoot);
    auto items = std::make_shared<VaultRepositoryImpl>(next, std::make_shared<DefaultVaultCryptoService>());
    VaultReconciliationService repair(next, items, std::make_shared<VaultCapacityRepositoryImpl>(next), paths,
                                      env.path(QStringLiteral("cache/tarvo_downloads")));
    // The repair gets no key: it has to decide from the journal, the tables and the folders alone.
    awaitTask(repair.runStartupReconciliation());

    auto value = [&next](const QString& sql) {
        return awaitFuture(next.run<QString>([sql](db::SqliteConnection& c) { return text(c.selectValue(sql)); }));
    };
    // These two hold for all three stopping points: no half-sealed file and no reservation may
    // outlast the repair.
    EXPECT_TRUE(QDir(paths->tmpDir()).isEmpty());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM vault_capacity_reservations")), QStringLiteral("0"));
    if (stopAt != QLatin1String("committed")) {
        EXPECT_EQ(fileSha256Hex(clip), clipHash);
        EXPECT_EQ(fileSha256Hex(subtitle), subtitleHash);
        EXPECT_EQ(value(QStringLiteral("SELECT filename FROM downloads")), QStringLiteral("clip.mp4"));
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM vault_items")), QStringLiteral("0"));
        EXPECT_EQ(value(QStringLiteral("SELECT phase FROM vault_operations")), QStringLiteral("failedBeforeCommit"));
        // At objectsVerified the sealed objects were already complete, yet they must go too, since
        // no committed item refers to them.
        EXPECT_TRUE(QDir(paths->objectsDir()).isEmpty());
        return;
    }
    EXPECT_EQ(value(QStringLiteral("SELECT filename FROM downloads")), QStringLiteral("vaulted"));
    // The stop came before the plain files were cleared away, so the item is complete but flagged,
    // and its journal entry asks for attention.
    EXPECT_EQ(value(QStringLiteral("SELECT status FROM vault_items")), QStringLiteral("publicCopyDeleteFailed"));
    EXPECT_EQ(value(QStringLiteral("SELECT phase FROM vault_operations")), QStringLiteral("needsAttention"));
    QSet<QString> stored;
    for (const QString& name : QDir(paths->objectsDir()).entryList(QDir::Files)) {
        // An object file is named by its id and a four-character suffix. The bare id is needed
        // twice, to build the path and to open the object.
        const QString objectId = name.chopped(4);
        stored.insert(readVaultObjectFile(paths->objectFile(objectId), key, objectId).sha256Hex);
    }
    // Comparing as sets ignores the order of the folder listing, and an object with any other
    // content would show up as an extra hash.
    EXPECT_EQ(stored, (QSet<QString>{clipHash, subtitleHash}));
}

// The first two values take the branch where the move is undone, and only committed reaches the
// checks on the stored item.
INSTANTIATE_TEST_SUITE_P(KilledAt, VaultMoveCrashTest, ::testing::Values("encrypting", "objectsVerified", "committed"));

} // namespace
