// Downloads entering the vault, the direct-download checks, the start-up repair and the reset,
// over a real database file and real files in a temporary folder.
#include "core/database/queries/query_errors.h"
#include "core/database/queries/vault_queries.h"
#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/widgets/image_cache.h"
#include "core/utils/file_system_exception.h"
#include "features/vault/data/default_vault_crypto_service.h"
#include "features/vault/data/vault_capacity_repository_impl.h"
#include "features/vault/data/vault_direct_download.h"
#include "features/vault/data/vault_key_service_impl.h"
#include "features/vault/data/vault_move_service_impl.h"
#include "features/vault/data/vault_path_resolver.h"
#include "features/vault/data/vault_reconciliation_service.h"
#include "features/vault/data/vault_repository_impl.h"
#include "features/vault/data/vault_reset_coordinator.h"
#include "features/vault/domain/entities/vault_download_destination.h"
#include "support/await.h"
#include "support/file_sha256.h"
#include "support/fake_clock.h"
#include "support/test_http_server.h"
#include "support/vault_format_reader.h"
#include "vault/vault_test_secrets.h"

#include "database_library_queries/library_queries_test_support.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// Moves small real downloads into a vault and compares three views of the result: the database
// rows, the vault folders and the plain files. A move needs a capacity reservation, is entered in
// a journal, seals its files into a temporary folder, takes them into the objects folder, commits
// and only then deletes the plain copies. The tests interrupt or refuse it at different stages and
// check what remains. The mover, the repair, the admission check, the cleanup and the reset are
// built over the same database and paths, so each one acts on what another left there.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

TEST(VaultDownloadDestinationTest, InboxPathsFollowThePathRulesOfTheirKind)
{
    // No value means the override is refused, while an empty string is a valid answer that passes
    // through. The two must not be confused.
    EXPECT_FALSE(VaultDownloadDestination::normalizeRuntimeOverride(QStringLiteral("vault://downloads")).has_value());
    EXPECT_EQ(VaultDownloadDestination::normalizeRuntimeOverride(QString()), QString());
    EXPECT_EQ(VaultDownloadDestination::normalizeRuntimeOverride(QStringLiteral("/media")), QStringLiteral("/media"));

    struct Case {
        const char* path;
        const char* inbox;
        bool inside;
    };
    // Windows paths are compared without regard to case or slash direction. The inbox2 case shows
    // that a shared text prefix is not enough, and the one with two dots that the path is resolved
    // first: inbox/../outside is a sibling of the inbox.
    const Case cases[] = {
        {"c:\\data\\vault\\INBOX\\x", "C:/Data/Vault/inbox", true},
        {"C:/Data/Vault/inbox2/x", "C:/Data/Vault/inbox", false},
        {"/home/u/Vault/inbox/abc/clip.mp4", "/home/u/Vault/inbox", true},
        {"/home/u/Vault/inbox", "/home/u/Vault/inbox", true},
        {"/home/u/Vault/inbox/../outside", "/home/u/Vault/inbox", false},
        // POSIX paths keep their case.
        {"/home/u/Vault/INBOX/abc", "/home/u/Vault/inbox", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VaultDownloadDestination::isInboxPath(QString::fromUtf8(c.path), QString::fromUtf8(c.inbox)), c.inside)
            << c.path;
    // This check knows no configured inbox. It looks for a vault folder directly followed by
    // inbox, in any case and on either platform, so a folder between the two breaks the match.
    EXPECT_TRUE(VaultDownloadDestination::looksLikeInboxPath(QStringLiteral("D:\\Other\\VAULT\\Inbox\\file.mp4")));
    EXPECT_TRUE(VaultDownloadDestination::looksLikeInboxPath(QStringLiteral("/x/vault/inbox/r")));
    EXPECT_FALSE(VaultDownloadDestination::looksLikeInboxPath(QStringLiteral("/x/vault/other/inbox")));
}

TEST(VaultOwnedTempDirTest, OnlyTheDownloadsOwnWorkspaceCounts)
{
    const QString root = QStringLiteral("/tmp/tarvo_downloads");
    EXPECT_TRUE(isOwnedEngineTempDir(root + QStringLiteral("/42_7"), 42, root));
    // The name must be the download id, an underscore and a number. Five digits are still
    // accepted, while the six of the next line are not.
    EXPECT_TRUE(isOwnedEngineTempDir(root + QStringLiteral("/42_12345"), 42, root));
    EXPECT_FALSE(isOwnedEngineTempDir(root + QStringLiteral("/42_123456"), 42, root));
    // In Perl-style patterns a dollar sign also matches just before a final newline, so a check
    // anchored that way would let this name through.
    EXPECT_FALSE(isOwnedEngineTempDir(root + QStringLiteral("/42_7\n"), 42, root));
    EXPECT_FALSE(isOwnedEngineTempDir(root + QStringLiteral("/43_1"), 42, root));
    // Only a direct child of the root counts. Neither a folder deeper inside, nor the root itself,
    // nor a path that climbs out with two dots may be taken for a workspace, because owned
    // workspaces get deleted.
    EXPECT_FALSE(isOwnedEngineTempDir(root + QStringLiteral("/42_1/inner"), 42, root));
    EXPECT_FALSE(isOwnedEngineTempDir(root, 42, root));
    EXPECT_FALSE(isOwnedEngineTempDir(root + QStringLiteral("/../42_1"), 42, root));
    EXPECT_FALSE(isOwnedEngineTempDir(QStringLiteral("/elsewhere/42_1"), 42, root));
}

// Holds one set of vault services over the test database. The members initialize one another in
// the order of declaration, the key and the item repository from crypto, so that order has to
// stay.
class VaultMoveTest : public LibraryQueriesTest {
protected:
    std::shared_ptr<DefaultVaultCryptoService> crypto = std::make_shared<DefaultVaultCryptoService>();
    SecureBytes masterKey = crypto->generateMasterKey();
    std::shared_ptr<VaultPathResolver> paths = std::make_shared<VaultPathResolver>(env.path(QStringLiteral("support/Vault")));
    std::shared_ptr<VaultRepositoryImpl> items = std::make_shared<VaultRepositoryImpl>(database, crypto);
    std::shared_ptr<VaultCapacityRepositoryImpl> capacity = std::make_shared<VaultCapacityRepositoryImpl>(database);
    QString engineRoot = env.path(QStringLiteral("cache/tarvo_downloads"));
    // File names without a folder, for which the mover's delete function reports failure. It is
    // consulted at the moment of deletion, so a test can add names after SetUp.
    QSet<QString> undeletable;
    // The network image cache the download rows load pictures through, over the test's folders.
    ImageCache imageCache;
    std::shared_ptr<VaultMoveServiceImpl> moves;

    void SetUp() override
    {
        // The vault folders must exist before the tests put files straight into them.
        paths->ensureLayout();
        QDir().mkpath(engineRoot);
        VaultMoveServiceImpl::Dependencies deps;
        deps.capacity = capacity;
        deps.paths = paths;
        deps.items = items;
        deps.files = VaultRelatedFileResolverImpl::overDatabase(database);
        deps.crypto = crypto;
        // The name is checked first, so a file listed as undeletable is not touched at all and
        // stays readable for later checks.
        deps.deletePlainFile = [this](const QString& path) {
            return !undeletable.contains(QFileInfo(path).fileName()) && QFile::remove(path);
        };
        // Connects the mover to the same cache object the picture test loads through; otherwise an
        // eviction could not be observed.
        deps.evictCachedImage = [this](const QString& address) { imageCache.remove(address); };
        moves = std::make_shared<VaultMoveServiceImpl>(database, std::move(deps));
    }

    // A completed download of clip.mp4 (and the given companions) in its own folder.
    qint64 completedDownload(const QString& folder, const QStringList& companions = {},
                             const QString& method = QStringLiteral("ytdlp"))
    {
        writeFile(QDir(folder).filePath(QStringLiteral("clip.mp4")), QByteArray(300000, 'v'));
        // A companion's content is its own name, so files with different names have different
        // hashes and cannot be mistaken for one another.
        for (const QString& name : companions)
            writeFile(QDir(folder).filePath(name), name.toUtf8());
        return insertDownload({.url = QStringLiteral("https://media.test/clip"),
                               .filename = QStringLiteral("clip.mp4"),
                               .savePath = folder,
                               .status = QStringLiteral("completed"),
                               .title = QStringLiteral("A private clip"),
                               .downloadMethod = method});
    }

    VaultMoveOutcome move(qint64 id, bool self = true)
    {
        // With self set the mover makes its own reservation. Without it the download must already
        // have one, as the queue's inbox downloads do.
        return awaitTask(moves->moveToVault(id, masterKey, {}, self));
    }

    VaultCapacityToken reserveDirect()
    {
        // The command id is fixed, so further reservations in the same test are made with ids of
        // their own. The result is used directly, which requires that a slot is free.
        const VaultCapacityResult result = awaitTask(capacity->tryReserveDirect({{QStringLiteral("cmd-1"), QStringLiteral("lease")}}));
        return grantedTokens(result)->front();
    }

    qint64 rows(const QString& table) { return count(QStringLiteral("SELECT COUNT(*) FROM ") + table); }
    // The phases are joined with commas, so a comparison with a single word also proves that there
    // is exactly one journal entry.
    QString phaseOfEntries() { return column(QStringLiteral("SELECT phase AS v FROM vault_operations")).join(QLatin1Char(',')); }
    QStringList dirEntries(const QString& dir)
    {
        // Hidden entries are listed too, so a leftover dot file would count. A folder that does
        // not exist gives an empty list.
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(VaultMoveTest, CompanionsAreSortedByTheirNamesAndStrangersBlockTheMove)
{
    const QString folder = env.path(QStringLiteral("media/a"));
    const qint64 id = completedDownload(folder, {QStringLiteral("clip.en.srt"), QStringLiteral("clip.jpg"),
                                                 QStringLiteral("clip.WEBP"), QStringLiteral("clip.info.json"),
                                                 QStringLiteral("clip.description"), QStringLiteral("Clip.srt"),
                                                 QStringLiteral("other.srt")});
    VaultResolution resolution = awaitTask(moves->resolveForConfirmation(id));
    EXPECT_TRUE(resolution.blockers.isEmpty());
    QMap<QString, VaultObjectRole> roles;
    // Files are keyed by name, so the comparison with the expected map also proves that Clip.srt
    // and other.srt are missing. Case matters in the base name but not in the extension, as
    // clip.WEBP shows.
    for (const VaultCandidateFile& candidate : resolution.candidates)
        roles.insert(QFileInfo(candidate.path).fileName(), candidate.role);
    const QMap<QString, VaultObjectRole> expected{{QStringLiteral("clip.mp4"), VaultObjectRole::primary},
                                                  {QStringLiteral("clip.en.srt"), VaultObjectRole::subtitle},
                                                  {QStringLiteral("clip.jpg"), VaultObjectRole::thumbnail},
                                                  {QStringLiteral("clip.WEBP"), VaultObjectRole::thumbnail},
                                                  {QStringLiteral("clip.info.json"), VaultObjectRole::sidecar},
                                                  {QStringLiteral("clip.description"), VaultObjectRole::sidecar}};
    EXPECT_EQ(roles, expected);
    EXPECT_EQ(resolution.candidates.front().role, VaultObjectRole::primary);

    // These names start with the download's base name yet fit no known companion. A language mark
    // is accepted before srt but not before jpg. Such a file blocks the move, while an unrelated
    // name such as other.srt is just left out.
    for (const char* stranger : {"clip.en.jpg", "clip.temp.mp4", "clip.mp4.part"}) {
        // Each name gets its own folder, clip.en.jpg for example media/clip_en_jpg, so a stranger
        // from one round cannot block the next.
        const QString other = env.path(QStringLiteral("media/") + QString::fromUtf8(stranger).replace('.', '_'));
        const qint64 blockedId = completedDownload(other, {QString::fromUtf8(stranger)});
        resolution = awaitTask(moves->resolveForConfirmation(blockedId));
        EXPECT_EQ(resolution.blockers, QList<VaultBlocker>{{VaultBlockerReason::unrecognizedCompanion}}) << stranger;
        // The move checks again for itself and reports the same blockers as the confirmation, so
        // skipping the confirmation gains nothing.
        EXPECT_EQ(std::get<VaultMoveBlocked>(move(blockedId)).blockers, resolution.blockers);
        EXPECT_TRUE(QFile::exists(QDir(other).filePath(QStringLiteral("clip.mp4"))));
    }

    // A gallery with conversion history carries both, the gallery first; a download that has not
    // completed is missing its file whatever the disk holds.
    const qint64 gallery = completedDownload(env.path(QStringLiteral("media/g")), {}, QStringLiteral("gallery"));
    execute(QStringLiteral("INSERT INTO conversion_jobs (id, download_id, input_path, output_path, input_filename, "
                           "output_filename, status, config_json, created_at) VALUES ('job-1', ?, '/in', '/out', 'in', "
                           "'out', 'completed', '{}', 0)"),
            {gallery});
    resolution = awaitTask(moves->resolveForConfirmation(gallery));
    EXPECT_EQ(resolution.blockers, (QList<VaultBlocker>{{VaultBlockerReason::galleryMultiOutput},
                                                        {VaultBlockerReason::conversionHistory}}));
    execute(QStringLiteral("UPDATE downloads SET status = 'downloading' WHERE id = ?"), {id});
    resolution = awaitTask(moves->resolveForConfirmation(id));
    // Its clip.mp4 is still on disk, so the refusal comes from the status in the row. No
    // candidates may be offered either.
    EXPECT_EQ(resolution.blockers, QList<VaultBlocker>{{VaultBlockerReason::primaryFileMissing}});
    EXPECT_TRUE(resolution.candidates.isEmpty());
}

TEST_F(VaultMoveTest, ADownloadWhoseFileIsALinkIsRefusedBeforeAnythingIsReserved)
{
    // The download's file is a link to a big file elsewhere: sealing it would seal the target and
    // delete only the link, leaving the content readable where it lies.
    const QString target = env.path(QStringLiteral("elsewhere/big.mp4"));
    const QByteArray content(3 * 1048576 + 17, 'b');
    writeFile(target, content);
    const QString folder = env.path(QStringLiteral("media/linked"));
    QDir().mkpath(folder);
    const QString link = QDir(folder).filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(QFile::link(target, link));
    writeFile(QDir(folder).filePath(QStringLiteral("clip.en.srt")), "1\n");
    const qint64 id = insertDownload({.url = QStringLiteral("https://media.test/clip"), .filename = QStringLiteral("clip.mp4"),
                                      .savePath = folder, .status = QStringLiteral("completed")});
    const VaultResolution resolution = awaitTask(moves->resolveForConfirmation(id));
    // The subtitle beside the link is a regular file, but without a usable primary file there is
    // nothing to offer.
    EXPECT_TRUE(resolution.candidates.isEmpty());
    EXPECT_EQ(resolution.blockers, (QList<VaultBlocker>{{VaultBlockerReason::primaryFileIsLink}}));
    EXPECT_EQ(blockerReasons(resolution.blockers), QStringLiteral("This file is a link; move the file itself."));

    // The check has to come before the reservation: the self-reserving move and the queue's move
    // give the same answer, and not a capacity error for the one without a reservation.
    for (const bool self : {true, false}) {
        SCOPED_TRACE(self);
        EXPECT_EQ(move(id, self), VaultMoveOutcome(VaultMoveBlocked{{{VaultBlockerReason::primaryFileIsLink}}}));
    }
    EXPECT_EQ(rows(QStringLiteral("vault_capacity_reservations")), 0);
    EXPECT_EQ(rows(QStringLiteral("vault_operations")), 0);
    EXPECT_EQ(rows(QStringLiteral("vault_items")), 0);
    EXPECT_TRUE(dirEntries(paths->objectsDir()).isEmpty());
    // Both the link and its target must be left alone, so the target is compared byte for byte.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), content);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM downloads WHERE is_vaulted = 0")), 1);

    // Nor does the sealing itself follow a link put in the file's place after the check.
    EXPECT_THROW(awaitTask(crypto->encryptFile(link, paths->objectTmpFile(QStringLiteral("obj-link")), masterKey,
                                               QStringLiteral("obj-link"))),
                 FileSystemException);
    // The refused sealing must not leave an empty or partial output file behind.
    EXPECT_TRUE(dirEntries(paths->tmpDir()).isEmpty());
}

TEST_F(VaultMoveTest, AMovedDownloadsPictureLeavesTheImageCacheInMemoryAndOnDisk)
{
    QImage picture(96, 54, QImage::Format_RGB32);
    // The first two channels stay within a byte, at most 190 and 212, and the third is masked to
    // one. The picture is varied enough for its encoded bytes to be recognized in a file.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 2, y * 4, (x * y) & 0xFF));
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.routeBytes(QStringLiteral("/thumb.png"), png, "image/png");
    const QString address = server.url(QStringLiteral("/thumb.png")).toString();
    // Shown in the download's row once, as the list shows it: fetched, kept on disk and decoded.
    QObject row;
    auto show = [&] {
        QImage shown;
        // The bound of 96 equals the picture's width, so the decoded image keeps its size and can
        // be compared with the original. A failed load is turned into a 1 x 1 image, which ends
        // the wait at once and then fails the size comparison.
        imageCache.load(address, DecodeBound{96, std::nullopt, false}, &row,
                        [&shown](const QImage& image, const QString&) { shown = image.isNull() ? QImage(1, 1, QImage::Format_RGB32) : image; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isNull(); }, 30000));
        return shown;
    };
    EXPECT_EQ(show().size(), picture.size());
    ASSERT_TRUE(QFile::exists(imageCache.cacheFileFor(address)));
    EXPECT_EQ(show().size(), picture.size());
    // Two showings and one request: the second was served from the cache, so the higher count at
    // the end can only come from the eviction.
    EXPECT_EQ(imageCache.networkFetchCount(), 1);

    const qint64 id = completedDownload(env.path(QStringLiteral("media/pictured")));
    // The move is given only the row's id, so the address to evict has to be found through this
    // row.
    execute(QStringLiteral("UPDATE downloads SET thumbnail = ? WHERE id = ?"), {address, id});
    ASSERT_TRUE(std::holds_alternative<VaultMoveSuccess>(move(id)));

    EXPECT_FALSE(QFile::exists(imageCache.cacheFileFor(address)));
    // No file anywhere below the test's home and folders holds the picture in the clear.
    QDirIterator files(env.path(QString()), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // Every file must open, or an unreadable one would slip past the search. Searching for the
        // bytes inside the content also finds the picture embedded in a larger file.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        EXPECT_FALSE(file.readAll().contains(png)) << file.fileName().toStdString();
    }
    // Nor in memory: the picture would have to be fetched again.
    show();
    // The file check alone would miss a decoded copy kept in memory, which would have served this
    // showing without a second request.
    EXPECT_EQ(imageCache.networkFetchCount(), 2);
}

// What the queue logs of a finished inbox download's move that did not happen, one line per outcome.
TEST(VaultInboxMoveSettling, EachOutcomeIsLoggedInItsOwnWords)
{
    // The blocked case checks only the fixed beginning of its line, because the reasons follow it.
    // The failed case includes the code, which has to reach the log unchanged.
    const struct {
        VaultMoveOutcome outcome;
        const char* line;
    } cases[] = {
        {VaultMoveBlocked{{VaultBlocker{VaultBlockerReason::primaryFileMissing}}}, "Vault inbox ingestion blocked: "},
        {VaultMoveFailed{QStringLiteral("io_error_5")}, "Vault inbox ingestion failed: io_error_5"},
        {VaultMoveCapacityExceeded{}, "Vault inbox ingestion lost its capacity permit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        settleInboxMove(c.outcome, QString());
        // The log still holds the lines of earlier rounds. Since the three texts differ, an
        // earlier line cannot satisfy a later case.
        const QString log = appLogger().getRecentLogs();
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.line))) << log.toStdString();
    }
}

TEST_F(VaultMoveTest, AMoveStoresEveryFileEncryptedAndLeavesOnlyTheStub)
{
    const QString folder = env.path(QStringLiteral("media/clip"));
    const qint64 id = completedDownload(folder, {QStringLiteral("clip.en.srt")});
    // Hashed before the move, because the plain files are gone afterwards.
    const QString primaryHash = fileSha256Hex(QDir(folder).filePath(QStringLiteral("clip.mp4")));
    const QString subtitleHash = fileSha256Hex(QDir(folder).filePath(QStringLiteral("clip.en.srt")));

    // Without a reservation the queue's move is refused; the state holder's reserves for itself.
    EXPECT_TRUE(std::holds_alternative<VaultMoveCapacityExceeded>(move(id, false)));
    // The refused attempt just above must have changed nothing, or this second one could not start
    // from the same plain files.
    ASSERT_TRUE(std::holds_alternative<VaultMoveSuccess>(move(id)));

    const QString itemId = textValue(QStringLiteral("SELECT id FROM vault_items"));
    // The stub's address carries the item's id in place of the media address, and its file name
    // becomes a fixed word, so the row no longer tells what was downloaded.
    EXPECT_EQ(textValue(QStringLiteral("SELECT url FROM downloads WHERE id = ?"), {id}), QStringLiteral("vault://") + itemId);
    EXPECT_EQ(textValue(QStringLiteral("SELECT filename FROM downloads WHERE id = ?"), {id}), QStringLiteral("vaulted"));
    EXPECT_EQ(rows(QStringLiteral("vault_capacity_reservations")), 0);
    EXPECT_EQ(phaseOfEntries(), QStringLiteral("committed"));
    EXPECT_TRUE(dirEntries(folder).isEmpty());
    EXPECT_TRUE(dirEntries(paths->tmpDir()).isEmpty());

    QSet<QString> hashes;
    const QStringList objectIds = column(QStringLiteral("SELECT id AS v FROM vault_objects"));
    ASSERT_EQ(objectIds.size(), 2);
    // The object's own id goes to the reader together with the key, so each file is opened under
    // the id its row gives it.
    for (const QString& objectId : objectIds)
        hashes.insert(readVaultObjectFile(paths->objectFile(objectId), masterKey, objectId).sha256Hex);
    EXPECT_EQ(hashes, (QSet<QString>{primaryHash, subtitleHash}));
}

TEST_F(VaultMoveTest, TwoCallsShareOneMoveAndAResetTurnsMovesAway)
{
    const qint64 id = completedDownload(env.path(QStringLiteral("media/twice")));
    // Both calls are made before either is awaited. The second must join the running move: a move
    // of its own would find the file gone or store a second item.
    QCoro::Task<VaultMoveOutcome> first = moves->moveToVault(id, masterKey, {}, true);
    QCoro::Task<VaultMoveOutcome> second = moves->moveToVault(id, masterKey, {}, true);
    EXPECT_TRUE(std::holds_alternative<VaultMoveSuccess>(awaitTask(std::move(first))));
    EXPECT_TRUE(std::holds_alternative<VaultMoveSuccess>(awaitTask(std::move(second))));
    EXPECT_EQ(rows(QStringLiteral("vault_items")), 1);

    const qint64 other = completedDownload(env.path(QStringLiteral("media/later")));
    // From here until resumeAfterReset every new move is turned away with a code and leaves its
    // file in place. The same download moves normally afterwards, so the refusal leaves no mark on
    // it.
    awaitTask(moves->quiesceForReset());
    EXPECT_EQ(std::get<VaultMoveFailed>(move(other)).code, QStringLiteral("vault_reset_in_progress"));
    EXPECT_TRUE(QFile::exists(env.path(QStringLiteral("media/later/clip.mp4"))));
    moves->resumeAfterReset();
    EXPECT_TRUE(std::holds_alternative<VaultMoveSuccess>(move(other)));
}

// Seals like the real service, then lets the vault lock (and sweep its tmp folder) before the
// sealed file is taken into objects, as a lock during a long encryption would.
class LockingWhileSealing : public VaultCryptoService {
public:
    std::shared_ptr<DefaultVaultCryptoService> real = std::make_shared<DefaultVaultCryptoService>();
    // Must be set before the first encryptFile, since calling an empty std::function throws.
    std::function<void()> lockNow;
    SecureBytes generateMasterKey() override { return real->generateMasterKey(); }
    QCoro::Task<QByteArray> wrapMasterKey(const SecureBytes& k, const SecureBytes& s) override { return real->wrapMasterKey(k, s); }
    QCoro::Task<SecureBytes> unwrapMasterKey(const SecureBytes& s, QByteArray d) override { return real->unwrapMasterKey(s, d); }
    QCoro::Task<QByteArray> encryptMetadata(const SecureBytes& k, QByteArray p) override { return real->encryptMetadata(k, p); }
    QCoro::Task<VaultEncryptResult> encryptFile(QString source, QString destination, const SecureBytes& key,
                                                QString objectId) override
    {
        // The strings are held by value in this coroutine, but the key is a reference and has to
        // outlive the whole task.
        QCoro::Task<VaultEncryptResult> sealing = real->encryptFile(source, destination, key, objectId);
        const VaultEncryptResult result = co_await sealing;
        // Runs after the sealed file is complete and before the mover learns of it, the moment
        // when only the mover's list of files in use protects that file from a sweep.
        lockNow();
        co_return result;
    }
};

TEST_F(VaultMoveTest, ALockDuringAMoveSparesTheFileBeingSealed)
{
    // Hides the fixture's crypto within this test. The item repository keeps the fixture's own
    // service, so only the sealing of files is intercepted.
    auto crypto = std::make_shared<LockingWhileSealing>();
    // The delete and eviction functions are left unset, and the move is still expected to succeed.
    VaultMoveServiceImpl::Dependencies deps;
    deps.capacity = capacity;
    deps.paths = paths;
    deps.items = items;
    deps.files = VaultRelatedFileResolverImpl::overDatabase(database);
    deps.crypto = crypto;
    auto locking = std::make_shared<VaultMoveServiceImpl>(database, std::move(deps));
    // A file no move has claimed. Its absence at the end shows that the sweep really ran and
    // spared only what was in use.
    writeFile(QDir(paths->tmpDir()).filePath(QStringLiteral("stale.vlt.tmp")), "left by a crash");
    // The list is fetched anew on each call, so it names the file being sealed at that very
    // moment.
    crypto->lockNow = [this, locking] { paths->sweepTmp(locking->temporaryFilesInUse()); };

    const qint64 id = completedDownload(env.path(QStringLiteral("media/long")));
    EXPECT_TRUE(std::holds_alternative<VaultMoveSuccess>(awaitTask(locking->moveToVault(id, masterKey, {}, true))));
    EXPECT_EQ(rows(QStringLiteral("vault_items")), 1);
    EXPECT_TRUE(dirEntries(paths->tmpDir()).isEmpty());
    // The name must leave the list once the move is over, or later sweeps would go on sparing it.
    EXPECT_TRUE(locking->temporaryFilesInUse().isEmpty());
}

TEST_F(VaultMoveTest, APlainFileThatWillNotGoLeavesTheItemFlaggedAndTheInboxInPlace)
{
    const VaultCapacityToken token = reserveDirect();
    const QString inbox = paths->reservationInboxDir(token.id);
    const qint64 id = completedDownload(inbox, {QStringLiteral("clip.en.srt")});
    // The queue's move finds its reservation through this binding. The call returns the number of
    // rows changed, so 1 means the reservation was there and has been bound.
    ASSERT_EQ(awaitFuture(db::bindVaultCapacityReservation(database, token.id, id)), 1);
    undeletable.insert(QStringLiteral("clip.en.srt"));

    // The move still counts as a success: the item is committed and sealed, and the plain file
    // that remained is reported through the item's status.
    EXPECT_TRUE(std::holds_alternative<VaultMoveSuccess>(move(id, false)));
    EXPECT_EQ(textValue(QStringLiteral("SELECT status FROM vault_items")), QStringLiteral("publicCopyDeleteFailed"));
    EXPECT_EQ(phaseOfEntries(), QStringLiteral("needsAttention"));
    // The inbox folder may not be removed while a plain file is still in it. The primary file,
    // which could be deleted, is gone all the same.
    EXPECT_TRUE(QFile::exists(QDir(inbox).filePath(QStringLiteral("clip.en.srt"))));
    EXPECT_FALSE(QFile::exists(QDir(inbox).filePath(QStringLiteral("clip.mp4"))));
}

TEST_F(VaultMoveTest, AFailureBeforeTheCommitLeavesThePlainFilesAndFreesTheReservation)
{
    const QString folder = env.path(QStringLiteral("media/refused"));
    const qint64 id = completedDownload(folder);
    // A reservation left "committing" by an interrupted move refuses the next one.
    const VaultCapacityToken token = grantedTokens(awaitTask(capacity->tryReserveExistingMoves({{QStringLiteral("m"), id}})))->front();
    // Puts the reservation into the phase an interrupted move leaves behind. The refusal comes
    // before the journal, so no entry may exist after it.
    ASSERT_TRUE(awaitTask(capacity->markCommitting(id, token.id, token.vaultItemId)));
    EXPECT_EQ(std::get<VaultMoveFailed>(move(id)).code, QStringLiteral("vault_reservation_not_ready"));
    EXPECT_EQ(rows(QStringLiteral("vault_operations")), 0);

    // The tmp folder gone mid-move (what the idle lock's sweep would do) fails the encryption.
    ASSERT_TRUE(awaitTask(capacity->rollbackCommitting(token.id)));
    QDir(paths->tmpDir()).removeRecursively();
    // A file takes the folder's place, so nothing can be created below that path. Merely removing
    // the folder would not be enough if it were made again.
    writeFile(paths->tmpDir(), "not a folder");
    const VaultMoveOutcome outcome = move(id);
    ASSERT_TRUE(std::holds_alternative<VaultMoveFailed>(outcome));
    // This attempt got as far as the journal, so its entry stays as a record of the failure, while
    // the reservation, the item row and any objects are undone.
    EXPECT_EQ(phaseOfEntries(), QStringLiteral("failedBeforeCommit"));
    EXPECT_EQ(rows(QStringLiteral("vault_capacity_reservations")), 0);
    EXPECT_EQ(rows(QStringLiteral("vault_items")), 0);
    EXPECT_TRUE(dirEntries(paths->objectsDir()).isEmpty());
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("clip.mp4"))));
    EXPECT_EQ(textValue(QStringLiteral("SELECT filename FROM downloads WHERE id = ?"), {id}), QStringLiteral("clip.mp4"));
}

TEST_F(VaultMoveTest, AdmissionRefusesWhatDoesNotBelongToItsReservation)
{
    VaultDirectDownloadAdmissionImpl admission(capacity, [this] { return paths; });
    const VaultCapacityToken token = reserveDirect();
    const QString inbox = paths->reservationInboxDir(token.id);
    // The admission compares real locations, so the reservation's folder has to exist on disk, as
    // does the second one that belongs to another id.
    QDir().mkpath(inbox);
    const QString otherId = QStringLiteral("6f1c2c1e-8a8b-4d3e-9a51-1f2d3c4b5a69");
    QDir().mkpath(paths->reservationInboxDir(otherId));
    // A path through this link lies inside the inbox by its text but leads outside, so a
    // comparison of path prefixes alone would accept it.
    QFile::link(env.path(QStringLiteral("media")), QDir(inbox).filePath(QStringLiteral("out")));

    // Success returns a word that is not an error code, so the accepted cases can stand in the
    // same table as the refusals.
    auto codeOf = [](QCoro::Task<void> task) -> QString {
        try {
            awaitTask(std::move(task));
        } catch (const AppException& e) {
            return e.message();
        }
        return QStringLiteral("accepted");
    };
    struct Case {
        std::optional<QString> reservation;
        QString destination;
        const char* code;
    };
    // The destination decides whether a reservation is needed: the inbox requires one, while an
    // ordinary folder requires that none is given. Another reservation's folder is a wrong path
    // inside the inbox, and a folder outside it is a mismatch, so the two codes differ.
    const Case cases[] = {
        {std::nullopt, inbox, "vault_reservation_required"},
        {QStringLiteral("e3b7e0c4-5a1b-4c2d-8e9f-0a1b2c3d4e5f"), inbox, "vault_reservation_invalid"},
        {token.id, paths->reservationInboxDir(otherId), "vault_reservation_path_invalid"},
        {token.id, QDir(inbox).filePath(QStringLiteral("out")), "vault_reservation_path_invalid"},
        {token.id, env.path(QStringLiteral("media")), "vault_reservation_destination_mismatch"},
        {std::nullopt, env.path(QStringLiteral("media")), "accepted"},
        {token.id, inbox, "accepted"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codeOf(admission.validate(c.reservation, c.destination)), QString::fromUtf8(c.code))
            << c.destination.toStdString();

    const qint64 id = insertDownload({.savePath = inbox});
    ASSERT_EQ(awaitFuture(db::bindVaultCapacityReservation(database, token.id, id)), 1);
    // Once bound, the reservation belongs to that download and cannot admit another. The bound
    // download itself is checked through validateBound, which starts from its row id.
    EXPECT_EQ(codeOf(admission.validate(token.id, inbox)), QStringLiteral("vault_reservation_invalid"));
    EXPECT_EQ(codeOf(admission.validateBound(id, inbox)), QStringLiteral("accepted"));
    EXPECT_EQ(codeOf(admission.validateBound(id, env.path(QStringLiteral("media")))),
              QStringLiteral("vault_reservation_destination_mismatch"));
    const qint64 plain = insertDownload({.savePath = env.path(QStringLiteral("media"))});
    // A download without a reservation may go to an ordinary folder, so validateBound can be
    // called for any download and not only for those of the vault.
    EXPECT_EQ(codeOf(admission.validateBound(plain, env.path(QStringLiteral("media")))), QStringLiteral("accepted"));
    EXPECT_TRUE(awaitTask(admission.hasDirectBinding(id)));
    EXPECT_FALSE(awaitTask(admission.hasDirectBinding(plain)));
}

TEST_F(VaultMoveTest, AStoppedDirectDownloadGivesItsReservationBackOrAsksForAttention)
{
    VaultDirectDownloadCleanupServiceImpl cleanup(database, capacity, paths, engineRoot);
    const VaultCapacityToken token = reserveDirect();
    const QString inbox = paths->reservationInboxDir(token.id);
    writeFile(QDir(inbox).filePath(QStringLiteral("part.bin")), "x");
    // The row's id is known only after the insert, so the name is completed later. Id 5 gives 5_1
    // under the engines' root, the form isOwnedEngineTempDir accepts.
    const QString workspace = QDir(engineRoot).filePath(QStringLiteral("%1_1"));
    const qint64 id = insertDownload({.savePath = inbox, .status = QStringLiteral("failed")});
    execute(QStringLiteral("UPDATE downloads SET temp_dir_path = ? WHERE id = ?"), {workspace.arg(id), id});
    writeFile(QDir(workspace.arg(id)).filePath(QStringLiteral("frag")), "x");
    ASSERT_EQ(awaitFuture(db::bindVaultCapacityReservation(database, token.id, id)), 1);

    // True means that nothing is left to do: the inbox and the workspace are gone and the
    // reservation is released. Its row stays readable, which lets the repeated call recognize
    // finished work.
    EXPECT_TRUE(awaitTask(cleanup.releaseAfterFinalStop(id)));
    EXPECT_FALSE(QFileInfo::exists(inbox));
    EXPECT_FALSE(QFileInfo::exists(workspace.arg(id)));
    EXPECT_EQ(awaitTask(capacity->tokenForDownload(id))->phase, VaultReservationPhase::released);
    // Released already: nothing is touched again.
    EXPECT_TRUE(awaitTask(cleanup.releaseAfterFinalStop(id)));

    // A workspace outside the engines' root is never deleted.
    const VaultCapacityToken second =
        grantedTokens(awaitTask(capacity->tryReserveDirect({{QStringLiteral("cmd-2"), QStringLiteral("lease")}})))->front();
    // The name has the form of a workspace, but the folder lies outside the engines' root.
    // Location counts as well as the name, since a wrong path in the row would otherwise have
    // foreign files deleted.
    const QString outside = env.path(QStringLiteral("elsewhere/7_1"));
    writeFile(QDir(outside).filePath(QStringLiteral("keep")), "x");
    const qint64 other = insertDownload({.savePath = paths->reservationInboxDir(second.id), .status = QStringLiteral("failed")});
    execute(QStringLiteral("UPDATE downloads SET temp_dir_path = ? WHERE id = ?"), {outside, other});
    ASSERT_EQ(awaitFuture(db::bindVaultCapacityReservation(database, second.id, other)), 1);
    EXPECT_FALSE(awaitTask(cleanup.releaseAfterFinalStop(other)));
    // A reservation that cannot be cleaned up is kept in a phase of its own instead of being
    // released, so the leftover is not forgotten.
    EXPECT_EQ(awaitTask(capacity->tokenForDownload(other))->phase, VaultReservationPhase::cleanupRequired);
    EXPECT_TRUE(QFile::exists(QDir(outside).filePath(QStringLiteral("keep"))));

    // The direct engine's partial folder inside the inbox goes with the inbox.
    const VaultCapacityToken third =
        grantedTokens(awaitTask(capacity->tryReserveDirect({{QStringLiteral("cmd-3"), QStringLiteral("lease")}})))->front();
    // This folder is not under the engines' root either, but it lies inside the download's own
    // inbox, which is removed as a whole. That is why it is accepted where the path before it was
    // not.
    const QString partial = QDir(paths->reservationInboxDir(third.id)).filePath(QStringLiteral(".tarvo-direct-9-abc"));
    writeFile(QDir(partial).filePath(QStringLiteral("clip.mp4.part")), "x");
    const qint64 direct = insertDownload({.savePath = paths->reservationInboxDir(third.id), .status = QStringLiteral("failed")});
    execute(QStringLiteral("UPDATE downloads SET temp_dir_path = ? WHERE id = ?"), {partial, direct});
    ASSERT_EQ(awaitFuture(db::bindVaultCapacityReservation(database, third.id, direct)), 1);
    EXPECT_TRUE(awaitTask(cleanup.releaseAfterFinalStop(direct)));
    EXPECT_FALSE(QFileInfo::exists(paths->reservationInboxDir(third.id)));
    EXPECT_EQ(awaitTask(capacity->tokenForDownload(direct))->phase, VaultReservationPhase::released);
}

TEST_F(VaultMoveTest, TheStartUpRepairFinishesWhatACrashLeft)
{
    VaultReconciliationService reconciliation(database, items, capacity, paths, engineRoot);

    // A move stopped before its commit: its objects go, the entry fails, the reservation frees.
    const qint64 interrupted = completedDownload(env.path(QStringLiteral("media/interrupted")));
    const VaultCapacityToken moveToken =
        grantedTokens(awaitTask(capacity->tryReserveExistingMoves({{QStringLiteral("m1"), interrupted}})))->front();
    // The journal entry lists the object ids before any file is sealed, so the repair knows what
    // to remove however far the move got.
    const QString prepared = awaitTask(items->beginOperation(QStringLiteral(R"({"objects":["obj-a","obj-b"]})"), moveToken.vaultItemId));
    // One object already in its final place and one still in the temporary folder, as when a move
    // stops between its two files.
    writeFile(paths->objectFile(QStringLiteral("obj-a")), "sealed");
    writeFile(paths->objectTmpFile(QStringLiteral("obj-b")), "half");
    // An entry whose list holds a number cannot be trusted: it stays, start after start.
    const QString strange = awaitTask(items->beginOperation(QStringLiteral(R"({"objects":[7]})"), QStringLiteral("item-x")));

    // A direct reservation of a failed download whose workspace lies outside the engines' root.
    const VaultCapacityToken failedToken = reserveDirect();
    const qint64 failed = insertDownload({.savePath = paths->reservationInboxDir(failedToken.id), .status = QStringLiteral("failed")});
    // The failed download cannot be cleaned up automatically because of this path, so the repair
    // has to mark its reservation and go on with the others.
    execute(QStringLiteral("UPDATE downloads SET temp_dir_path = '/elsewhere/1_1' WHERE id = ?"), {failed});
    ASSERT_EQ(awaitFuture(db::bindVaultCapacityReservation(database, failedToken.id, failed)), 1);

    // A finished direct download left "committing": its output is the only copy and waits.
    const VaultCapacityToken doneToken =
        grantedTokens(awaitTask(capacity->tryReserveDirect({{QStringLiteral("cmd-3"), QStringLiteral("lease")}})))->front();
    const QString doneInbox = paths->reservationInboxDir(doneToken.id);
    const qint64 done = completedDownload(doneInbox);
    ASSERT_EQ(awaitFuture(db::bindVaultCapacityReservation(database, doneToken.id, done)), 1);
    // Puts the finished download into the phase a crash during its own move would leave.
    ASSERT_TRUE(awaitTask(capacity->markCommitting(done, doneToken.id, doneToken.vaultItemId)));

    awaitTask(reconciliation.runStartupReconciliation());

    EXPECT_EQ(textValue(QStringLiteral("SELECT phase FROM vault_operations WHERE id = ?"), {prepared}),
              QStringLiteral("failedBeforeCommit"));
    // The unreadable entry keeps its phase, and it must not keep the repair from dealing with the
    // entries around it.
    EXPECT_EQ(textValue(QStringLiteral("SELECT phase FROM vault_operations WHERE id = ?"), {strange}), QStringLiteral("prepared"));
    EXPECT_TRUE(dirEntries(paths->objectsDir()).isEmpty());
    // The reservation of an ordinary move disappears altogether, because its plain files are where
    // they were. Direct reservations keep a row with a phase, since something in the inbox may
    // still depend on it.
    EXPECT_FALSE(awaitTask(capacity->tokenById(moveToken.id)).has_value());
    EXPECT_EQ(awaitTask(capacity->tokenForDownload(failed))->phase, VaultReservationPhase::cleanupRequired);
    // Back from committing to reserved. Without this step the move below would be refused with
    // vault_reservation_not_ready.
    EXPECT_EQ(awaitTask(capacity->tokenForDownload(done))->phase, VaultReservationPhase::reserved);
    EXPECT_TRUE(QFile::exists(QDir(doneInbox).filePath(QStringLiteral("clip.mp4"))));

    // The finished download then moves in at the next unlock.
    EXPECT_TRUE(std::holds_alternative<VaultMoveSuccess>(move(done, false)));
    // With its only file sealed the reservation's folder has no further use, so the successful
    // move removes it.
    EXPECT_FALSE(QFileInfo::exists(doneInbox));

    // A second start changes nothing more.
    awaitTask(reconciliation.runStartupReconciliation());
    EXPECT_EQ(awaitTask(capacity->tokenForDownload(failed))->phase, VaultReservationPhase::cleanupRequired);
}

TEST_F(VaultMoveTest, ACommittedMoveWhosePlainFilesRemainIsFlaggedAndAnUnadoptableInboxStopsTheRepair)
{
    const QString folder = env.path(QStringLiteral("media/committed"));
    const qint64 id = completedDownload(folder);
    // Makes the real move leave its plain file, so the repair below finds one it cannot explain
    // away.
    undeletable.insert(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(std::holds_alternative<VaultMoveSuccess>(move(id)));
    // As if the program had stopped right after the commit.
    execute(QStringLiteral("UPDATE vault_operations SET phase = 'commitStarted'"));
    // The move has already flagged the item and the entry. Both rows are set back, so the flags
    // checked after the repair can only come from the repair.
    execute(QStringLiteral("UPDATE vault_items SET status = 'active'"));

    VaultReconciliationService reconciliation(database, items, capacity, paths, engineRoot);
    awaitTask(reconciliation.runStartupReconciliation());
    EXPECT_EQ(textValue(QStringLiteral("SELECT status FROM vault_items")), QStringLiteral("publicCopyDeleteFailed"));
    EXPECT_EQ(phaseOfEntries(), QStringLiteral("needsAttention"));
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("clip.mp4"))));

    // The row points at the inbox itself and not at a folder below it, so there is no reservation
    // id to derive from its path. The repair stops with an error instead of guessing where the
    // file belongs.
    insertDownload({.savePath = paths->inboxDir(), .status = QStringLiteral("completed")});
    try {
        awaitTask(reconciliation.runStartupReconciliation());
        ADD_FAILURE() << "an inbox download without a reservation folder was adopted";
    } catch (const tarvo::db::StateError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("legacy_vault_inbox_unadoptable"));
    }
}

TEST_F(VaultMoveTest, AResetWipesTheVaultAndOnlyItsDownloads)
{
    FakeClock clock;
    auto secrets = std::make_shared<VaultMemorySecrets>();
    auto keys = std::make_shared<VaultKeyServiceImpl>(crypto, paths, secrets, clock.timeSource());
    // The reset has to clear a real keystore, so one is set up first. The moves in this test still
    // use the fixture's own key, which the reset does not need.
    awaitTask(keys->setup(VaultUnlockMode::passphrase, QStringLiteral("correct horse battery")));
    ASSERT_TRUE(QFile::exists(paths->keystoreFile()));

    const qint64 vaulted = completedDownload(env.path(QStringLiteral("media/vaulted")));
    ASSERT_TRUE(std::holds_alternative<VaultMoveSuccess>(move(vaulted)));
    // This download is running but lies outside the vault. It must be neither stopped nor deleted.
    const qint64 unrelated = insertDownload({.savePath = env.path(QStringLiteral("media")), .status = QStringLiteral("downloading")});
    // A finished inbox download is in the stop set but needs no stopping.
    const VaultCapacityToken token = reserveDirect();
    const qint64 waiting = completedDownload(paths->reservationInboxDir(token.id));
    ASSERT_EQ(awaitFuture(db::bindVaultCapacityReservation(database, token.id, waiting)), 1);

    auto reconciliation = std::make_shared<VaultReconciliationService>(database, items, capacity, paths, engineRoot);
    QList<qint64> stopped;
    VaultResetCoordinator::Functions functions;
    // Records each id it is asked to stop, so the test can tell that no download was stopped and
    // not merely that the reset succeeded.
    functions.stopDownload = [&stopped](qint64 id) -> QCoro::Task<bool> {
        stopped << id;
        co_return true;
    };
    functions.deleteDirectRequestSecrets = [](qint64) -> QCoro::Task<bool> { co_return true; };
    functions.deleteIntentSecrets = [](QString) -> QCoro::Task<bool> { co_return true; };
    VaultResetCoordinator reset(database, paths, keys, moves, reconciliation, engineRoot, functions);

    // A purged download whose workspace is not its own stops the reset before the tables go.
    execute(QStringLiteral("UPDATE downloads SET temp_dir_path = '/elsewhere/9_1' WHERE id = ?"), {waiting});
    try {
        awaitTask(reset.reset());
        ADD_FAILURE() << "the reset went on past a workspace it does not own";
    } catch (const VaultResetException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("vault_reset_temp_ownership_invalid"));
    }
    // The marker survives the failure, so an unfinished reset can be recognized later. The item
    // row is still there because ownership is checked before the tables are cleared.
    EXPECT_TRUE(paths->isResetPending());
    EXPECT_EQ(rows(QStringLiteral("vault_items")), 1);

    execute(QStringLiteral("UPDATE downloads SET temp_dir_path = NULL WHERE id = ?"), {waiting});
    // The same coordinator is used again: a reset that failed halfway can simply be repeated once
    // the obstacle is gone.
    awaitTask(reset.reset());
    // Covers both attempts: the inbox download had completed and the running one is not part of
    // the vault.
    EXPECT_TRUE(stopped.isEmpty());
    EXPECT_FALSE(paths->isResetPending());
    EXPECT_FALSE(QFile::exists(paths->keystoreFile()));
    for (const char* table : {"vault_items", "vault_objects", "vault_operations", "vault_capacity_reservations"})
        EXPECT_EQ(rows(QString::fromUtf8(table)), 0) << table;
    // The folders are checked as well as the tables, because a sealed object or a plain inbox file
    // without a row would no longer be found by anything else.
    for (const QString& dir : {paths->objectsDir(), paths->tmpDir(), paths->inboxDir()})
        EXPECT_TRUE(dirEntries(dir).isEmpty()) << dir.toStdString();
    // The stub of the moved download and the waiting inbox download are both deleted, and the
    // unrelated row is the only one left.
    EXPECT_EQ(column(QStringLiteral("SELECT id AS v FROM downloads")), QStringList{QString::number(unrelated)});
    EXPECT_FALSE(awaitTask(keys->isConfigured()));
}

} // namespace
