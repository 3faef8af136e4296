/*
 * Takes LibraryRootService through confirming a library root and changing it, with and without a
 * copy. The tests compare the files on disk, the stored paths of downloads and assets, and two
 * settings: the confirmed root and the record of a pending change. That record tells how far an
 * attempt got, as a missing value means it was refused before the record was written and an empty
 * one means it was written and then cleared. Tests that rely on denied permissions run again in an
 * unprivileged child process when started as root.
 */
#include <gtest/gtest.h>

#include "core/database/queries/settings_queries.h"
#include "core/database/table_family.h"
#include "features/library/data/services/library_root_service.h"
#include "library/library_test_support.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <grp.h>
#include <unistd.h>

using namespace tarvo;
using tarvo::test::LibraryTest;

namespace {

class LibraryRootServiceTest : public LibraryTest {
protected:
    // Read through this at the time of the call, so a test can refuse the lease after the service
    // is built. A null lease means that other work holds the gate.
    bool leaseGranted = true;
    std::shared_ptr<ProcessWorkAdmissionGate> gate = std::make_shared<ProcessWorkAdmissionGate>();
    // The third argument is the folder the service treats as home. It lies in the test
    // environment, so the refusals of "home itself" do not depend on the user's real home.
    LibraryRootService roots{datasource,
                             [this]() -> ProcessWorkAdmissionGate::Lease {
                                 return leaseGranted ? gate->tryAcquireInstall() : nullptr;
                             },
                             env.path(QStringLiteral("home"))};
    QString target = env.path(QStringLiteral("home/Moved"));

    QString setting(const QString& key)
    {
        // "-" marks a setting without a value, which keeps it apart from one stored as an empty
        // string. The checks on the pending record depend on that difference.
        return onConnection([key](db::SqliteConnection& c) { return db::getSetting(c, key).value_or(QStringLiteral("-")); });
    }
    // Asking has a side effect: a record whose change has already finished is cleared on the way.
    bool confirmed(const QString& path) { return tarvo::test::awaitTask(roots.isConfirmed(path)); }
};

// Runs the current test again in a child process under an unprivileged user, for a behaviour that
// root's permission to read every folder would hide. Skips where the child cannot drop to it.
void rerunCurrentTestUnprivileged()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    // The filter names one test exactly, so the child does not repeat the whole suite, and the
    // summary checked at the end can ask for "1 test".
    child.setArguments({QStringLiteral("--gtest_filter=%1.%2")
                            .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The folders inherited from root may be closed to the unprivileged user, so temporary files,
    // home and working directory all point to /tmp.
    environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    environment.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(QStringLiteral("/tmp"));
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The exit code by which the child reports that it could not give up its rights, so the parent
    // can skip instead of failing.
    constexpr int kCannotDrop = 77;
    // Runs in the child between fork and exec, where few calls are allowed, so it makes bare
    // system calls and leaves with _exit.
    child.setChildProcessModifier([] {
        constexpr uid_t nobody = 65534;
        // Groups go first and the user last, because after setuid the process no longer has the
        // right to change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(kCannotDrop);
    });
    child.start();
    // ASSERT and GTEST_SKIP return from this helper and not from the test, so callers must return
    // right after calling it. The wait ends after 300000 ms, five minutes.
    ASSERT_TRUE(child.waitForFinished(300000)) << child.readAll().toStdString();
    const QByteArray output = child.readAll();
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == kCannotDrop)
        GTEST_SKIP() << "cannot run as an unprivileged user";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // An exit code of 0 is not enough, since a filter that matches no test also ends with 0. The
    // summary line proves that the test ran and passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace

TEST_F(LibraryRootServiceTest, ConfirmingRefusesUnsafeFoldersAndStoresTheRootsIdentity)
{
    EXPECT_EQ(failure(roots.confirm(QStringLiteral("  "))), QStringLiteral("Choose a Library Root before continuing"));
    EXPECT_EQ(failure(roots.confirm(QStringLiteral("/"))), QStringLiteral("Choose a folder instead of a drive or filesystem root"));
    // The trailing slash must not hide that this is the home folder.
    EXPECT_EQ(failure(roots.confirm(env.path(QStringLiteral("home")) + QLatin1Char('/'))),
              QStringLiteral("Choose a folder inside your home directory, not home itself"));
    EXPECT_FALSE(confirmed(root));
    ok(roots.confirm(root + QStringLiteral("/")));
    // The path was given with a trailing slash and is stored without it.
    EXPECT_EQ(setting(kConfirmedRootSetting), root);
    EXPECT_TRUE(confirmed(root));
    // Paths are compared with regard to case, so the upper-case spelling is another folder.
    EXPECT_FALSE(confirmed(root.toUpper()));
    // Hidden entries are listed too, so a leftover from the write check would show even with a
    // leading dot.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});

    // Another root while collections exist is refused; the same root again is fine.
    create(QStringLiteral("Music"));
    EXPECT_EQ(failure(roots.confirm(target)), QStringLiteral("Library Root cannot change while Collections exist"));
    ok(roots.confirm(root));
}

TEST_F(LibraryRootServiceTest, ACopyingChangeMovesTheTreeAndTheRowsThatHaveAVerifiedCopy)
{
    ok(roots.confirm(root));
    const LibraryCollection music = create(QStringLiteral("Music"));
    const qint64 song = completedDownload(root + QStringLiteral("/Music"), QStringLiteral("song.mp3"), music.id);
    // A vaulted download directly in the old root; its row is expected to keep the old path after
    // the change.
    const qint64 vaulted = completedDownload(root, QStringLiteral("secret.mp4"), std::nullopt, {.isVaulted = true});

    // The current root, a folder below it and the test environment's base folder get the same
    // refusal, as source and copy must not overlap.
    for (const QString& bad : {root, root + QStringLiteral("/Music"), env.path(QStringLiteral("."))})
        EXPECT_EQ(failure(roots.changeRoot(true, bad)),
                  QStringLiteral("Choose a folder outside the current Library Root to avoid losing files"))
            << bad.toStdString();
    writeFile(target + QStringLiteral("/occupied.txt"));
    EXPECT_EQ(failure(roots.changeRoot(true, target)), QStringLiteral("Choose an empty folder when moving the Library"));
    // Still "-", so the refusals so far came before a record was written.
    EXPECT_EQ(setting(kRootOperationSetting), QStringLiteral("-"));
    QFile::remove(target + QStringLiteral("/occupied.txt"));

    // A paused download saving into the new root blocks the change, and the record is cleared.
    const qint64 paused = completedDownload(target, QStringLiteral("p.mp4"), std::nullopt, {.status = QStringLiteral("paused")});
    // The helper leaves a file in the target. Without removing it, the check for an empty folder
    // would refuse first and the paused download would not be tested.
    QFile::remove(target + QStringLiteral("/p.mp4"));
    EXPECT_EQ(failure(roots.changeRoot(true, target)),
              QStringLiteral("Finish or cancel active downloads before changing the Library Root"));
    // Empty and not "-": the record was already written when the paused download was found, and
    // was cleared again.
    EXPECT_EQ(setting(kRootOperationSetting), QString());
    // A cancelled download no longer counts as active, so it does not block the next attempts.
    execute(QStringLiteral("UPDATE downloads SET status = 'cancelled' WHERE id = ?"), {paused});

    leaseGranted = false;
    EXPECT_EQ(failure(roots.changeRoot(true, target)),
              QStringLiteral("Wait for the current download action before changing the Library Root"));
    leaseGranted = true;

    ok(roots.changeRoot(true, target));
    EXPECT_EQ(readFile(target + QStringLiteral("/Music/song.mp3")), QByteArrayLiteral("song.mp3"));
    // The change copies and does not move: the old file is still in place while the rows point to
    // the new one.
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Music/song.mp3")).isFile());
    EXPECT_EQ(downloadPath(song), target + QStringLiteral("/Music/song.mp3"));
    EXPECT_EQ(assetPath(song), target + QStringLiteral("/Music/song.mp3"));
    EXPECT_EQ(downloadPath(vaulted), root + QStringLiteral("/secret.mp4"));
    EXPECT_EQ(setting(kConfirmedRootSetting), target);
    EXPECT_EQ(setting(kRootOperationSetting), QString());
    EXPECT_TRUE(confirmed(target));
    // Taking the lease here succeeds if the service has released its own; a lease still held would
    // give null.
    EXPECT_TRUE(gate->tryAcquireInstall()) << "the lease was given back";
}

TEST_F(LibraryRootServiceTest, ALinkBelowTheOldRootRefusesBeforeCopyingAndAStaleRecordClears)
{
    ok(roots.confirm(root));
    writeFile(root + QStringLiteral("/a.txt"));
    // The link points to a file inside the root, and even that is refused.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/a.txt"), root + QStringLiteral("/link.txt")));
    EXPECT_EQ(failure(roots.changeRoot(true, target)),
              QStringLiteral("Library Root contains a symbolic link or reparse point that cannot be copied safely"));
    // a.txt is an ordinary file, so its absence shows that the whole tree is searched for links
    // before the first file is copied.
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/a.txt")));
    EXPECT_EQ(setting(kRootOperationSetting), QString());

    // A fresh start keeps the old files listed where they are.
    ok(roots.changeRoot(false, target));
    EXPECT_TRUE(confirmed(target));

    // A record whose change already finished (its new root is the confirmed one) is cleared.
    execute(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES (?, ?)"),
            {kRootOperationSetting, QStringLiteral(R"({"oldRoot":"%1","newRoot":"%2","phase":"copied"})").arg(root, target)});
    EXPECT_TRUE(confirmed(target));
    EXPECT_EQ(setting(kRootOperationSetting), QString());
}

// A folder the move may not read would pass as an empty one, and the files in it would be left
// behind by a move that looks verified; the move refuses instead and changes nothing.
TEST_F(LibraryRootServiceTest, AFolderTheMoveCannotReadRefusesTheMoveAndKeepsTheRoot)
{
    // In the child the effective user is no longer root, so it goes past this branch and does not
    // start another child.
    if (::geteuid() == 0) {
        rerunCurrentTestUnprivileged();
        return;
    }
    ok(roots.confirm(root));
    const QString locked = root + QStringLiteral("/Music/Locked");
    writeFile(locked + QStringLiteral("/song.mp3"));
    // No permissions at all, so not even the owner can list the folder.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    // The message is kept and the permissions are restored before the first check, so a failed
    // check cannot leave behind a folder that the cleanup is unable to empty.
    const QString message = failure(roots.changeRoot(true, target));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(message, QStringLiteral("Cannot read folder"));
    EXPECT_EQ(setting(kRootOperationSetting), QString());
    EXPECT_TRUE(confirmed(root));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/Music")));
}

// A folder the user may not write into is refused as a root, and the write probe never stays in it.
TEST_F(LibraryRootServiceTest, AFolderThatCannotBeWrittenIsRefusedAndLeavesNoProbe)
{
    if (::geteuid() == 0) {
        rerunCurrentTestUnprivileged();
        return;
    }
    // The folder has to exist, so that the refusal comes from the missing write permission.
    QDir().mkpath(root);
    ASSERT_TRUE(QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString message = failure(roots.confirm(root));
    // Listed before the permissions are restored, to see the folder as the refused attempt left
    // it.
    const QStringList left = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Library Root is not writable: "))) << message.toStdString();
    // The reason after the colon comes from the system and may vary, so the test asks just that
    // there is one.
    EXPECT_GT(message.size(), QStringLiteral("Library Root is not writable: ").size());
    EXPECT_EQ(left, QStringList{});
    EXPECT_EQ(setting(kConfirmedRootSetting), QStringLiteral("-"));
}

namespace {
// Shortens one file of the copy once the copy has been verified, as a disk fault or another
// program would before the stored paths are rewritten.
class ShortenAfterCopy : public LibraryFileOperations {
public:
    QString file;
    // The service calls this with the name of each step it reaches. Acting at this one name places
    // the damage after the copy was verified and before the stored paths are rewritten.
    void step(const QString& name) override
    {
        if (name != QLatin1String("root_change:copied"))
            return;
        QFile f(file);
        // The helper fills a file with its own name, so changed.mp4 has 11 bytes. Truncating and
        // writing "chan" leaves 4, a difference that the length alone reveals.
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write("chan");
    }
};
} // namespace

TEST_F(LibraryRootServiceTest, HomeIsRefusedAsANewRootAndACopyOfAnotherLengthKeepsItsOldPath)
{
    ok(roots.confirm(root));
    EXPECT_EQ(failure(roots.changeRoot(true, env.path(QStringLiteral("home")))),
              QStringLiteral("Choose a folder inside your home directory, not home itself"));
    EXPECT_EQ(failure(roots.changeRoot(false, QStringLiteral("/"))),
              QStringLiteral("Choose a folder instead of a drive or filesystem root"));
    // Both refusals happen before a record is written, so no cleanup is needed.
    EXPECT_EQ(setting(kRootOperationSetting), QStringLiteral("-"));

    const qint64 same = completedDownload(root, QStringLiteral("same.mp4"));
    const qint64 changed = completedDownload(root, QStringLiteral("changed.mp4"));
    auto steps = std::make_shared<ShortenAfterCopy>();
    steps->file = target + QStringLiteral("/changed.mp4");
    // This service gets no lease callback, and the change is expected to work without one. The
    // last argument replaces the file operations with the class that shortens the copy.
    LibraryRootService shortening{datasource, {}, env.path(QStringLiteral("home")), steps};
    ok(shortening.changeRoot(true, target));
    EXPECT_EQ(downloadPath(same), target + QStringLiteral("/same.mp4"));
    EXPECT_EQ(assetPath(same), target + QStringLiteral("/same.mp4"));
    // Each row is judged by its own copy: same.mp4 moves on, while changed.mp4 keeps the old path,
    // where the intact original still is. The new root is confirmed all the same.
    EXPECT_EQ(downloadPath(changed), root + QStringLiteral("/changed.mp4"));
    EXPECT_EQ(assetPath(changed), root + QStringLiteral("/changed.mp4"));
    EXPECT_EQ(setting(kConfirmedRootSetting), target);
}

// While a root change is pending the library is shut: no path is the confirmed root, nothing is
// refreshed, a first confirmation waits, and only the recorded change itself can go on.
TEST_F(LibraryRootServiceTest, APendingRecordShutsTheLibraryAndOnlyItsOwnChangeMayGoOn)
{
    ok(roots.confirm(root));
    const qint64 song = completedDownload(root, QStringLiteral("song.mp3"));
    // Sets the assets to a state that a refresh would turn back to "available", so an unwanted
    // refresh becomes visible.
    execute(QStringLiteral("UPDATE physical_assets SET availability = 'detached'"));
    auto record = [&](const QString& oldRoot, const QString& newRoot, const QString& phase) {
        // Replaces the previous record, so each case below starts from its own.
        execute(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES (?, ?)"),
                {kRootOperationSetting,
                 QStringLiteral(R"({"oldRoot":"%1","newRoot":"%2","phase":"%3"})").arg(oldRoot, newRoot, phase)});
    };
    record(root, target, QStringLiteral("copying"));
    // Even the root that is still confirmed counts as closed while a record is pending.
    EXPECT_FALSE(confirmed(root));
    EXPECT_EQ(textValue(QStringLiteral("SELECT availability FROM physical_assets")), QStringLiteral("detached"));
    EXPECT_EQ(failure(roots.confirm(root)), QStringLiteral("Finish the pending Library Root recovery first"));

    struct Case {
        const char* what;
        QString oldRoot, newRoot, phase, asked, message;
        bool cleared;
    };
    const QString other = env.path(QStringLiteral("home/Elsewhere"));
    // The first three records stay, since they may still describe a copy worth finishing or cannot
    // be understood. The last names an old root that does not exist, so its copy cannot be
    // completed; the record goes, but the partial copy is kept.
    const Case cases[] = {
        {"another target than the record's", root, target, "copying", other,
         "Finish the pending Library Root recovery first", false},
        {"a record without its old root", QString(), target, "copying", target,
         "Finish the pending Library Root recovery first", false},
        {"an unknown phase", root, target, "moving", target, "The pending Library copy state is invalid", false},
        {"a copy whose old root is gone", env.path(QStringLiteral("Gone")), target, "copying", target,
         "The current Library Root is unavailable. The incomplete copy was kept.", true},
    };
    for (const Case& c : cases) {
        record(c.oldRoot, c.newRoot, c.phase);
        EXPECT_EQ(failure(roots.changeRoot(false, c.asked)), c.message) << c.what;
        EXPECT_EQ(setting(kRootOperationSetting).isEmpty(), c.cleared) << c.what;
        // The confirmed root stays as it was in each case, whether the record was cleared or not.
        EXPECT_EQ(setting(kConfirmedRootSetting), root) << c.what;
    }

    // Asking for the recorded change again finishes it, whichever mode is asked for.
    record(root, target, QStringLiteral("copying"));
    // false asks for a fresh start, but the recorded phase is "copying" and that decides: song.mp3
    // is copied and its row follows.
    ok(roots.changeRoot(false, target));
    EXPECT_EQ(readFile(target + QStringLiteral("/song.mp3")), QByteArrayLiteral("song.mp3"));
    EXPECT_EQ(downloadPath(song), target + QStringLiteral("/song.mp3"));
    EXPECT_TRUE(confirmed(target));
    EXPECT_EQ(textValue(QStringLiteral("SELECT availability FROM physical_assets")), QStringLiteral("available"));

    // A journal row left by an unfinished file operation holds the root where it is.
    onConnection([song](db::SqliteConnection& c) {
        db::insertLibraryFileOperation(c, {QStringLiteral("op"), QStringLiteral("moveDownload"), song, std::nullopt,
                                           std::nullopt, std::nullopt});
        return 0;
    });
    EXPECT_EQ(failure(roots.changeRoot(true, other)), QStringLiteral("Finish Library recovery before changing Library Root"));
    // Confirming the root that is already confirmed is refused as well, although it is allowed
    // when no journal row is left.
    EXPECT_EQ(failure(roots.confirm(target)), QStringLiteral("Finish Library recovery before changing Library Root"));
}
