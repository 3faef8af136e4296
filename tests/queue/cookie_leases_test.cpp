// Cookie files lent to engine runs, on real files: private folder and files, a lease that takes its
// file with it, the day-old sweep, and the per-link cache over a recording snapshot source.
#include "support/signed_out_sessions.h"
#include "core/utils/file_system_exception.h"
#include "features/downloads/data/services/cookie_lease_files.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Uses lstat, so a link would report its own mode and not its target's. The mask drops the file
// type and keeps the permission and special bits: 0100600 becomes 0600. If the call fails the test
// is marked failed and the result is 0, as the struct starts zeroed.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

// Sets access and modification time to whole seconds; a fraction is dropped. With
// AT_SYMLINK_NOFOLLOW a link is aged itself, which the sweep test needs to give a link and its
// target separate times.
void setModified(const QString& path, const QDateTime& when)
{
    const struct timespec times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

// `clock` must stay declared before `folder`, whose initializer takes its time source. Creating
// the folder object makes nothing on disk; the directory appears with the first lease, or when a
// test creates it.
class CookieLeaseFolderTest : public TempEnvTest {
protected:
    QString folderPath() const { return env.path(QStringLiteral("runtime/tarvo_cookie_leases")); }
    FakeClock clock;
    CookieLeaseFolder folder{folderPath(), clock.timeSource()};
};

TEST_F(CookieLeaseFolderTest, ALeaseIsAPrivateNewFileThatGoesWithTheLease)
{
    // No test step has made the directory, so this call creates both it and the file, and the
    // modes checked below are those the lease code gave them.
    std::shared_ptr<const CookieFileLease> lease = folder.lease(QStringLiteral("127.0.0.1\tFALSE\t/\tFALSE\t0\ts\tv\n"));
    ASSERT_TRUE(lease);
    const QString path = lease->path();
    const QFileInfo info(path);
    EXPECT_EQ(info.absolutePath(), QFileInfo(folderPath()).absoluteFilePath());
    EXPECT_TRUE(info.fileName().startsWith(QLatin1String("tarvo_cookie_lease_"))) << path.toStdString();
    EXPECT_TRUE(info.fileName().endsWith(QLatin1String(".txt")));
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(modeOf(folderPath()), mode_t(0700));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("127.0.0.1\tFALSE\t/\tFALSE\t0\ts\tv\n"));
    file.close();

    std::shared_ptr<const CookieFileLease> other = folder.lease(QStringLiteral("x"));
    EXPECT_NE(other->path(), path) << "every lease is a file of its own";
    // The copy shares ownership of one lease. Dropping the first pointer must leave the file,
    // since an engine run may still be reading it; dropping the last one deletes it.
    std::shared_ptr<const CookieFileLease> copy = lease;
    lease.reset();
    EXPECT_TRUE(QFileInfo::exists(path)) << "a holder is left";
    copy.reset();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(other->path()));
}

TEST_F(CookieLeaseFolderTest, AnOpenFolderOfOursIsClosedAndALinkedOneIsRefused)
{
    QDir().mkpath(folderPath());
    // The mode is set explicitly because what mkpath gives depends on the process's umask. An
    // existing folder that is too open is tightened to 0700 rather than refused.
    ASSERT_EQ(::chmod(QFile::encodeName(folderPath()).constData(), 0755), 0);
    const std::shared_ptr<const CookieFileLease> lease = folder.lease(QStringLiteral("x"));
    EXPECT_EQ(modeOf(folderPath()), mode_t(0700));

    // A link in the folder's place, to a folder anyone may read, gets no cookies.
    const QString elsewhere = env.path(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    const QString linked = env.path(QStringLiteral("runtime/linked"));
    ASSERT_TRUE(QFile::link(elsewhere, linked));
    CookieLeaseFolder viaLink(linked, clock.timeSource());
    // The refusal has to come before anything is written or any mode changed; the empty target and
    // its unchanged 0755 check both.
    EXPECT_THROW(viaLink.lease(QStringLiteral("secret")), FileSystemException);
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    EXPECT_EQ(modeOf(elsewhere), mode_t(0755)) << "the link's target is not changed either";
}

TEST_F(CookieLeaseFolderTest, TheSweepRemovesDayOldLeaseFilesOnly)
{
    QDir().mkpath(folderPath());
    const QDir dir(folderPath());
    const QDateTime now = clock.now();
    // One second past the limit. The table also has a file exactly at the limit, which stays, so
    // only files strictly older than the limit go.
    const QDateTime dayAndASecond = now.addSecs(-CookieLeaseFolder::kStaleAfterSecs - 1);
    const QString outside = env.writeFile(QStringLiteral("outside.txt"), "keep");
    // The link's target is old as well, so a sweep that followed the link would take it for stale
    // and could delete a file outside the folder.
    setModified(outside, dayAndASecond);
    struct Case {
        const char* name;
        enum Kind { file, folder, link } kind;
        QDateTime modified;
        bool removed;
    };
    // Age alone is not enough for removal: the week-old file with another prefix, the week-old
    // directory and the week-old link all stay. Only regular files with the lease name go.
    const Case cases[] = {
        {"tarvo_cookie_lease_old.txt", Case::file, dayAndASecond, true},
        {"tarvo_cookie_lease_week.txt", Case::file, now.addDays(-7), true},
        {"tarvo_cookie_lease_day.txt", Case::file, now.addSecs(-CookieLeaseFolder::kStaleAfterSecs), false},
        {"tarvo_cookie_lease_young.txt", Case::file, now.addSecs(-60), false},
        {"other_old.txt", Case::file, now.addDays(-7), false},
        {"tarvo_cookie_lease_folder", Case::folder, now.addDays(-7), false},
        {"tarvo_cookie_lease_link.txt", Case::link, now.addDays(-7), false},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (c.kind == Case::file)
            env.writeFile(QStringLiteral("runtime/tarvo_cookie_leases/") + QLatin1String(c.name), "cookies");
        else if (c.kind == Case::folder)
            dir.mkdir(QString::fromLatin1(c.name));
        else
            ASSERT_TRUE(QFile::link(outside, path));
        // Must come after the entry is made, since creating and writing it sets the current time.
        setModified(path, c.modified);
    }

    folder.removeStale();
    // QFileInfo::exists follows links and is false for one whose target is gone. The extra
    // isSymLink test makes a link count as present whatever happened to its target.
    for (const Case& c : cases)
        EXPECT_EQ(!QFileInfo(dir.filePath(QString::fromLatin1(c.name))).isSymLink()
                      && !QFileInfo::exists(dir.filePath(QString::fromLatin1(c.name))),
                  c.removed)
            << c.name;
    EXPECT_TRUE(QFileInfo::exists(outside)) << "a link is not followed";

    CookieLeaseFolder missing(env.path(QStringLiteral("runtime/none")), clock.timeSource());
    missing.removeStale();  // a folder not made yet is nothing to sweep
}

// Cookie text by link, counting the reads; "timeout" and "broken" links fail.
class RecordingSnapshots : public tarvo::test::SignedOutSessions {
public:
    QCoro::Task<std::optional<QString>> netscapeForDownloadUrlOrThrow(QString url) override
    {
        // Noted before either throw, so failed reads are counted too.
        reads << url;
        if (url.contains(QLatin1String("timeout")))
            throw WebViewCookieSnapshotTimeoutException(QStringLiteral("cookie read took too long"));
        if (url.contains(QLatin1String("broken")))
            throw Exception(QStringLiteral("store unreadable"));
        // A link without an entry yields an optional holding a null string, not an empty optional,
        // so the caller must treat blank text as no cookies.
        co_return texts.value(url);
    }
    QHash<QString, QString> texts;
    QStringList reads;
};

TEST_F(CookieLeaseFolderTest, CookieFilesOfLinksAreSharedWhileHeldAndTakenAnewWhenInvalidated)
{
    auto snapshots = std::make_shared<RecordingSnapshots>();
    const QString signedIn = QStringLiteral("https://site.test/watch/1");
    snapshots->texts.insert(signedIn, QStringLiteral("site.test\tTRUE\t/\tFALSE\t0\tsid\tone\n"));
    snapshots->texts.insert(QStringLiteral("https://blank.test/"), QStringLiteral("  \n"));
    LeasedCookieFiles files(snapshots, std::make_shared<CookieLeaseFolder>(folderPath(), clock.timeSource()));

    // Blank and missing cookies give no file and leave the folder as it was.
    QDir().mkpath(folderPath());
    // This old file serves as a probe: a lease sweeps the folder before it makes its file, so as
    // long as the probe exists, none of the reads so far has made a lease.
    const QString stale = env.writeFile(QStringLiteral("runtime/tarvo_cookie_leases/tarvo_cookie_lease_x.txt"), "c");
    setModified(stale, clock.now().addDays(-2));
    EXPECT_EQ(awaitTask(files.read(QStringLiteral("https://blank.test/"))), nullptr);
    EXPECT_EQ(awaitTask(files.read(QStringLiteral("https://nobody.test/"))), nullptr);
    // An unreadable store counts as having no cookies, while a timeout below is passed on to the
    // caller as an exception.
    EXPECT_EQ(awaitTask(files.read(QStringLiteral("https://broken.test/"))), nullptr);
    EXPECT_TRUE(QFileInfo::exists(stale));
    EXPECT_THROW(awaitTask(files.read(QStringLiteral("https://timeout.test/"))), WebViewCookieSnapshotTimeoutException);

    std::shared_ptr<const CookieFileLease> first = awaitTask(files.read(signedIn));
    ASSERT_TRUE(first);
    EXPECT_FALSE(QFileInfo::exists(stale)) << "a new lease sweeps the day-old ones first";
    // Compares pointers, so the second read must return the same lease and not merely an equal
    // file. The count of one shows the snapshot source was not asked again.
    EXPECT_EQ(awaitTask(files.read(signedIn)), first) << "held: the same file";
    EXPECT_EQ(snapshots->reads.count(signedIn), 1);

    // Only the cache forgets the lease. `first` still holds it, so its file stays for whoever uses
    // it, and the next read makes a second file from a second snapshot.
    files.invalidate(signedIn);
    std::shared_ptr<const CookieFileLease> fresh = awaitTask(files.read(signedIn));
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->path(), first->path());
    EXPECT_EQ(snapshots->reads.count(signedIn), 2);

    const QString freshPath = fresh->path();
    fresh.reset();
    // The file goes as soon as the test lets go, so the cache itself must not keep a lease alive.
    EXPECT_FALSE(QFileInfo::exists(freshPath));
    std::shared_ptr<const CookieFileLease> again = awaitTask(files.read(signedIn));
    ASSERT_TRUE(again);
    EXPECT_EQ(snapshots->reads.count(signedIn), 3) << "nobody held it: a new snapshot";
    // Held since the start, it has outlived the invalidation and two later leases for the same
    // link.
    EXPECT_TRUE(QFileInfo::exists(first->path()));
}

} // namespace
