// The vault's folder layout and its inbox path tests on a real folder with real links.
#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"
#include "core/utils/file_system_exception.h"
#include "features/vault/data/vault_path_resolver.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// Checks how VaultPathResolver turns ids into paths, guards its inbox and cleans up, on real
// folders, permissions and links. The tests go from the rules for ids, through folder modes and
// the two inbox checks, one by path text and one that follows links, to sweeping and resetting.
// The last test swaps vault folders for links to a foreign folder and compares that folder's
// listing before and after. This id is the valid reservation that the tests share and vary.
const QString kReservation = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

// The resolver is built with the fixture, and its folders are made before each test body, so the
// tests can link and write into them directly.
class VaultPaths : public TempEnvTest {
protected:
    VaultPathResolver paths{env.path(QStringLiteral("support/Vault"))};
    void SetUp() override { paths.ensureLayout(); }
    // Makes missing parent folders first and empties a file that already exists. A failed ASSERT
    // in here ends this helper but not the test that called it.
    void touch(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
};

TEST_F(VaultPaths, IdentifiersFollowTheirRules)
{
    // Pairs each id with whether it is accepted. The length limit is tested on both sides, 128 and
    // 129 characters, and the underscore and hyphen are fine inside an id but not at its start.
    const QList<std::pair<QString, bool>> objects = {
        {QStringLiteral("a"), true},
        {QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"), true},
        {QStringLiteral("A_b-9"), true},
        {QString(128, QLatin1Char('x')), true},
        {QString(129, QLatin1Char('x')), false},
        {QStringLiteral("_leading"), false},
        {QStringLiteral("-leading"), false},
        {QStringLiteral("../escape"), false},
        {QStringLiteral("dot.ted"), false},
        // A line break after an otherwise valid id is no part of any id.
        {QStringLiteral("trailing\n"), false},
        {QString(), false},
    };
    for (const auto& [id, valid] : objects) {
        SCOPED_TRACE(id.toStdString());
        if (valid) {
            // For the id A_b-9 this gives A_b-9.vlt in the objects folder and A_b-9.vlt.tmp in the
            // temporary one.
            EXPECT_EQ(paths.objectFile(id), paths.objectsDir() + QLatin1Char('/') + id + QStringLiteral(".vlt"));
            EXPECT_EQ(paths.objectTmpFile(id), paths.tmpDir() + QLatin1Char('/') + id + QStringLiteral(".vlt.tmp"));
        } else {
            // A try block instead of EXPECT_THROW, because the message is checked as well as the
            // type.
            try {
                paths.objectFile(id);
                ADD_FAILURE() << "accepted";
            } catch (const FormatException& e) {
                EXPECT_EQ(e.message(), QStringLiteral("invalid_vault_object_id"));
            }
        }
    }
    // Upper-case hexadecimal digits are accepted and kept as written.
    const QString upper = kReservation.toUpper();
    EXPECT_EQ(paths.reservationInboxDir(upper), paths.inboxDir() + QLatin1Char('/') + upper);
    // The first two differ from the valid id in one digit each: 0 for 4 at the start of the third
    // group and c for a at the start of the fourth, the places where a UUID holds its version and
    // variant.
    for (const QString& bad : {QStringLiteral("0f8fad5b-d9cb-069f-a165-70867728950e"), QStringLiteral("0f8fad5b-d9cb-469f-c165-70867728950e"),
                               QStringLiteral("../../etc"), QStringLiteral(""), kReservation + QLatin1Char('\n')}) {
        EXPECT_THROW(paths.reservationInboxDir(bad), FormatException) << bad.toStdString();
        // On a malformed id the path builder throws, while the check answers false, so callers can
        // use it on unverified ids without catching.
        EXPECT_FALSE(paths.isReservationInboxPath(paths.inboxDir() + QStringLiteral("/x"), bad));
    }
}

TEST_F(VaultPaths, TheLayoutIsTheOwnersOnly)
{
    for (const QString& dir : {paths.root(), paths.objectsDir(), paths.tmpDir(), paths.inboxDir()}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &info), 0) << dir.toStdString();
        // The mask drops the file type bits and leaves the permissions, which must be exactly
        // 0700: nothing for group or others.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << dir.toStdString();
    }
}

TEST_F(VaultPaths, InboxPathsLexicallyAndThroughLinks)
{
    // None of these paths exists yet, so the answers come from the text alone. Dots are resolved
    // first: /a/../file.mp4 stays inside, /../other leaves. Appending x gives a neighbour whose
    // name merely begins with the id, which a plain prefix comparison would accept.
    const QString reservation = paths.reservationInboxDir(kReservation);
    EXPECT_TRUE(paths.isReservationInboxPath(reservation, kReservation));
    EXPECT_TRUE(paths.isReservationInboxPath(reservation + QStringLiteral("/sub/file.mp4"), kReservation));
    EXPECT_TRUE(paths.isReservationInboxPath(reservation + QStringLiteral("/a/../file.mp4"), kReservation));
    EXPECT_FALSE(paths.isReservationInboxPath(reservation + QStringLiteral("/../other"), kReservation));
    EXPECT_FALSE(paths.isReservationInboxPath(reservation + QStringLiteral("x/file"), kReservation));
    EXPECT_FALSE(paths.isReservationInboxPath(paths.inboxDir(), kReservation));

    // Folders that do not exist yet: the nearest existing one decides.
    EXPECT_TRUE(paths.isSecureReservationInboxPath(reservation + QStringLiteral("/not/yet/there.mp4"), kReservation));

    // A link inside the reservation that leads out of the inbox fails the secure test only.
    QDir().mkpath(reservation);
    // Lies in the test's own temporary folder but beside the vault, so it counts as foreign.
    const QString outside = env.path(QStringLiteral("outside"));
    QDir().mkpath(outside);
    ASSERT_TRUE(QFile::link(outside, reservation + QStringLiteral("/escape")));
    const QString through = reservation + QStringLiteral("/escape/file.mp4");
    EXPECT_TRUE(paths.isReservationInboxPath(through, kReservation));
    EXPECT_FALSE(paths.isSecureReservationInboxPath(through, kReservation));
    EXPECT_FALSE(paths.isSecureReservationInboxPath(reservation + QStringLiteral("/escape"), kReservation));
    // An existence check that follows links reports a dangling link as missing. Falling back to
    // the nearest existing folder would then accept it, so the link itself has to be noticed.
    ASSERT_TRUE(QFile::link(env.path(QStringLiteral("nowhere")), reservation + QStringLiteral("/dangling")));
    EXPECT_FALSE(paths.isSecureReservationInboxPath(reservation + QStringLiteral("/dangling"), kReservation));
    // An ordinary name still passes with the bad links beside it, so the refusals concern the path
    // asked about and not the whole reservation.
    EXPECT_TRUE(paths.isSecureReservationInboxPath(reservation + QStringLiteral("/plain.mp4"), kReservation));

    // The reservation folder itself a link out of the inbox.
    const QString other = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
    ASSERT_TRUE(QFile::link(outside, paths.inboxDir() + QLatin1Char('/') + other));
    EXPECT_FALSE(paths.isSecureReservationInboxPath(paths.reservationInboxDir(other) + QStringLiteral("/f.mp4"), other));
}

TEST_F(VaultPaths, SweepsAndResetsRemoveWhatTheyCanAndSaySo)
{
    // A vault whose folder was never made is swept without an error and counts nothing.
    EXPECT_EQ(VaultPathResolver(env.path(QStringLiteral("none"))).sweepTmp(), 0);
    touch(paths.tmpDir() + QStringLiteral("/a.vlt.tmp"));
    touch(paths.tmpDir() + QStringLiteral("/b.vlt.tmp"));
    touch(paths.tmpDir() + QStringLiteral("/locked/c.vlt.tmp"));
    // A folder whose contents cannot be removed (no write permission on it).
    ::chmod(QFile::encodeName(paths.tmpDir() + QStringLiteral("/locked")).constData(), 0500);
    const bool root = ::geteuid() == 0;
    // The superuser is not held back by the missing write permission and removes the third file
    // too. The result counts files and not folders: three even though the locked folder was there
    // as well.
    EXPECT_EQ(paths.sweepTmp(), root ? 3 : 2);
    ::chmod(QFile::encodeName(paths.tmpDir() + QStringLiteral("/locked")).constData(), 0700);
    // With the permission restored, a second sweep can take the file that the first had to leave.
    paths.sweepTmp();

    const QString reservation = paths.reservationInboxDir(kReservation);
    touch(reservation + QStringLiteral("/part.mp4"));
    EXPECT_TRUE(paths.deleteReservationInbox(kReservation));
    EXPECT_FALSE(QFileInfo::exists(reservation));
    // Deleting an inbox that is already gone also reports success, so the call can be repeated.
    EXPECT_TRUE(paths.deleteReservationInbox(kReservation));

    touch(paths.keystoreFile());
    touch(paths.objectsDir() + QStringLiteral("/o.vlt"));
    touch(paths.inboxDir() + QLatin1Char('/') + kReservation + QStringLiteral("/x.mp4"));
    // The reset runs in three steps: mark, delete the payload, clear the mark. The deletion keeps
    // both the marker and the keystore, so a reset that stops halfway is still seen as pending.
    paths.markResetPending();
    EXPECT_TRUE(paths.isResetPending());
    QFile marker(paths.resetPendingMarker());
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    EXPECT_EQ(marker.readAll(), QByteArray("v1"));
    paths.deletePayloadForReset();
    for (const QString& dir : {paths.objectsDir(), paths.tmpDir(), paths.inboxDir()}) {
        // The three folders are emptied but must still exist afterwards.
        EXPECT_TRUE(QFileInfo(dir).isDir());
        EXPECT_TRUE(QDir(dir).isEmpty()) << dir.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(paths.keystoreFile()));
    EXPECT_TRUE(paths.isResetPending());
    paths.clearResetPending();
    EXPECT_FALSE(paths.isResetPending());
}

// Everything below a folder, each entry with its size and mode.
QStringList contentsOf(const QString& folder)
{
    QStringList out;
    // Hidden and System bring in dot files and broken links, which a default listing leaves out.
    // Links to folders are listed but not entered.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // lstat describes a link itself and not its target, so replacing an entry by a link shows
        // up. A 15-byte file with mode 0644 gives a line such as obj.vlt 15 100644.
        struct stat info {};
        ::lstat(QFile::encodeName(path).constData(), &info);
        out << QDir(folder).relativeFilePath(path) + QLatin1Char(' ') + QString::number(info.st_size) + QLatin1Char(' ')
                   + QString::number(info.st_mode, 8);
    }
    // Directory order is not fixed, so the list is sorted to make two snapshots comparable.
    out.sort();
    return out;
}

TEST_F(VaultPaths, AFolderThatIsALinkIsLeftAloneAndReportedByEveryWalk)
{
    for (const char* which : {"tmp", "inbox", "objects", "root"}) {
        SCOPED_TRACE(which);
        const QString name = QString::fromUtf8(which);
        const QString parent = env.path(QStringLiteral("support-") + name);
        VaultPathResolver vault(parent + QStringLiteral("/Vault"));
        vault.ensureLayout();
        // Someone else's folder, with files, a sub-folder and names the vault would use.
        const QString outside = env.path(QStringLiteral("outside-") + name);
        // The names give each clean-up something to find through the link: obj.vlt for the
        // objects, obj.vlt.tmp for the temporary folder, the reservation's folder for the inbox.
        for (const QString& file : {QStringLiteral("/keep.txt"), QStringLiteral("/sub/inner.txt"), QStringLiteral("/obj.vlt"),
                                    QStringLiteral("/obj.vlt.tmp"), QLatin1Char('/') + kReservation + QStringLiteral("/part.mp4")}) {
            touch(outside + file);
            QFile bytes(outside + file);
            ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
            bytes.write("not the vault's");
        }
        // Differs from the vault's own 0700, so a layout step that tightened permissions through
        // the link would be noticed.
        ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), 0755), 0);
        const QStringList before = contentsOf(outside);
        const QString replaced = name == QLatin1String("root") ? vault.root() : vault.root() + QLatin1Char('/') + name;
        // The real folder has to go first, since a link cannot be created over an existing name.
        ASSERT_TRUE(QDir(replaced).removeRecursively());
        ASSERT_TRUE(QFile::link(outside, replaced));
        // Empties the log, so the message looked for at the end of the pass cannot come from an
        // earlier one.
        AppLogger::reset();

        EXPECT_EQ(vault.sweepTmp(), 0);
        // True where the inbox is still a real folder: there is nothing to delete, which counts as
        // success. It is false when the inbox, or the root above it, is the link.
        EXPECT_EQ(vault.deleteReservationInbox(kReservation), name != QLatin1String("inbox") && name != QLatin1String("root"));
        // Discarding an object concerns both the objects and the temporary folder, so a link at
        // either one or at the root makes it fail. Just the inbox pass leaves both intact.
        EXPECT_EQ(vault.discardObjectFiles(QStringLiteral("obj")), name == QLatin1String("inbox"));
        try {
            vault.deletePayloadForReset();
            ADD_FAILURE() << "the reset called itself complete";
        } catch (const FileSystemException& e) {
            EXPECT_EQ(e.message(), QStringLiteral("vault_reset_cleanup_incomplete"));
        }
        try {
            vault.ensureLayout();
            ADD_FAILURE() << "the layout took the link for a folder";
        } catch (const FileSystemException& e) {
            EXPECT_EQ(e.message(), QStringLiteral("vault_folder_damaged"));
        }
        // Refused in all four passes, also where the inbox itself is sound and another vault
        // folder is the link. The same goes for the secure path check that follows.
        EXPECT_THROW(vault.createReservationInbox(QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7")), FileSystemException);
        EXPECT_FALSE(vault.isSecureReservationInboxPath(vault.reservationInboxDir(kReservation) + QStringLiteral("/f.mp4"),
                                                        kReservation));

        EXPECT_EQ(contentsOf(outside), before) << "nothing outside the vault was removed or made";
        // The snapshot lists what lies below the folder and not the folder itself, so its own mode
        // is checked separately.
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(outside).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0755u) << "the other folder's mode is its own";
        EXPECT_TRUE(QFileInfo(replaced).isSymLink()) << "the link itself stays as it was found";
        EXPECT_TRUE(appLogger().getRecentLogs().contains(QStringLiteral("left alone")));
    }
}

} // namespace
