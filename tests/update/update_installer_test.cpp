// The update installer on a temporary install root: a signed package becomes the current version
// with one rename; anything tampered, foreign or escaping its folder leaves `current` as it was.

#include "core/update/update_install_scope.h"
#include "update_installer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>
#include <sys/stat.h>
#include "support/test_paths.h"

using namespace tarvo;
using namespace tarvo::installer;

namespace {

// The flags are tried in a fixed order by writePackage: directory, then hardLink, then a non-empty
// linkTarget, and what is left is a regular file. Rows can therefore stay short: {"bin/tarvo",
// body} is a file, {"lib", {}, "../../.."} a symbolic link.
struct Entry {
    QByteArray path;
    QByteArray content;    // file body
    QByteArray linkTarget; // non-empty: a symbolic link
    bool directory = false;
    // Turns linkTarget into the hard link's target. It is tested before linkTarget, or such an
    // entry would be written as a symbolic link.
    bool hardLink = false;
};

// Started from <root>/versions/1.0.1/bin, the script climbs three folders and appends to
// <root>/started.log. That file's absence therefore shows that no packed program was run.
const QByteArray kRecordingTarvo = "#!/bin/sh\necho \"started $*\" >> \"$(dirname \"$0\")/../../../started.log\"\n";

// Writes a tar.xz with exactly these entries (also ones a careful packer would never make).
void writePackage(const QString& path, const QList<Entry>& entries)
{
    archive* out = archive_write_new();
    archive_write_add_filter_xz(out);
    archive_write_set_format_pax_restricted(out);
    // A failed ASSERT returns from this helper only, which is why it has to return void; the
    // calling test goes on and fails at its own checks.
    ASSERT_EQ(archive_write_open_filename(out, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.constData());
        if (e.directory) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
        } else if (e.hardLink) {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.linkTarget.constData());
        } else if (!e.linkTarget.isEmpty()) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.linkTarget.constData());
            archive_entry_set_perm(entry, 0777);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0755);
            // The size belongs to the header, so it must be set before archive_write_header;
            // libarchive takes no more body bytes than the header announced.
            archive_entry_set_size(entry, e.content.size());
        }
        archive_write_header(out, entry);
        if (!e.content.isEmpty())
            archive_write_data(out, e.content.constData(), size_t(e.content.size()));
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and flushes the xz filter. Only then does the file
    // hold its final bytes, which the callers go on to hash and sign.
    archive_write_close(out);
    archive_write_free(out);
}

// A file that can't be opened reads as empty, just like one without content.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The result is 64 lower-case hex digits. The file is read afresh on each call, so the moment of
// the call decides which content the checksum stands for.
QString sha256Of(const QString& path)
{
    return QString::fromLatin1(QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256).toHex());
}

// A new random pair for each object. Two Keys objects therefore never vouch for each other's
// files, which is how the foreign signature case gets its wrong key.
struct Keys {
    // Both arrays have their full length from the start, because libsodium writes through the bare
    // pointer and can't grow them.
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');
    Keys()
    {
        // sodium_init returns 0 the first time, 1 when it has already run and -1 on failure, so
        // every further Keys object in the process passes too.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    // Signs the whole file as it is now and puts the raw signature beside it as <path>.sig. Call
    // it after writePackage; a byte changed later no longer matches.
    void signFile(const QString& path) const
    {
        const QByteArray content = readAll(path);
        QByteArray signature(crypto_sign_BYTES, '\0');
        // The length output may be null, since a detached signature has the fixed size
        // crypto_sign_BYTES.
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(content.constData()), content.size(),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        QFile out(path + QStringLiteral(".sig"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(signature);
    }
};

// Mixes the shapes a package may have: a "./" entry for the root itself, a folder with its own
// entry (bin), a folder that exists only through its files (lib), and a relative link between two
// libraries.
QList<Entry> goodTree()
{
    return {{"./", {}, {}, true},
            {"./bin/", {}, {}, true},
            {"./bin/tarvo", kRecordingTarvo},
            {"./lib/libapp.so", "not really a library"},
            {"./lib/libapp.so.1", {}, "libapp.so"}};
}

class UpdateInstallerTest : public ::testing::Test {
protected:
    // Builds <root>/versions/1.0.0/bin/tarvo and the link <root>/current. The package gets only
    // its path here; each test writes and signs the file itself.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.filePath(QStringLiteral("root"));
        // The installed 1.0.0, as the installer itself would have left it.
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/versions/1.0.0/bin")));
        QFile old(root + QStringLiteral("/versions/1.0.0/bin/tarvo"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("#!/bin/sh\nexit 0\n");
        old.close();
        // The owner's execute bit makes the old version a startable program, as an installed one
        // would be.
        old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The link's text is relative to the root, so it reads versions/1.0.0 and not a path
        // through the temporary folder.
        ASSERT_TRUE(QFile::link(QStringLiteral("versions/1.0.0"), root + QStringLiteral("/current")));
        package = dir.filePath(QStringLiteral("tarvo_update_1.0.1.tar.xz"));
    }

public:
    // symLinkTarget gives an absolute path even for the relative link, so tests compare with
    // <root>/versions/<version>. A new QFileInfo each time avoids a cached answer from before the
    // install.
    QString currentTarget() const { return QFileInfo(root + QStringLiteral("/current")).symLinkTarget(); }

    // The checksum is passed in rather than computed here, so that a test can take it before it
    // changes the package.
    InstallRequest request(const QString& checksum) const
    {
        InstallRequest r;
        r.package = package;
        r.checksum = checksum;
        r.root = root;
        r.version = QStringLiteral("1.0.1");
        return r;
    }

    // Removed with everything below it when the test ends. These members are public because the
    // spoil functions reach them through an UpdateInstallerTest&, which a derived test class can't
    // do with protected ones.
    QTemporaryDir dir;
    QString root;
    QString package;
    // Its public half is what the tests hand to installUpdate, so a package counts as signed only
    // if this pair signed it.
    Keys maker;
    QStringList logLines;
    InstallLog log = [this](const QString& line) { logLines.append(line); };
};

TEST_F(UpdateInstallerTest, SignedPackageBecomesCurrentAndKeepsThePreviousVersion)
{
    writePackage(package, goodTree());
    maker.signFile(package);

    // sha256Of gives lower case and the request carries upper case: an install that succeeds shows
    // that the letter case of the checksum doesn't matter.
    const auto problem = installUpdate(request(sha256Of(package).toUpper()), maker.publicKey, log);
    ASSERT_FALSE(problem) << problem->toStdString();
    EXPECT_EQ(currentTarget(), QDir(root).filePath(QStringLiteral("versions/1.0.1")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/current/bin/tarvo")).isExecutable());
    // Canonical paths follow each link on the way, here first current and then libapp.so.1, so
    // both sides must end at the same real file.
    EXPECT_EQ(QFileInfo(root + QStringLiteral("/current/lib/libapp.so.1")).canonicalFilePath(),
              QFileInfo(root + QStringLiteral("/versions/1.0.1/lib/libapp.so")).canonicalFilePath());
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/versions/1.0.0/bin/tarvo")));
    // The staging folder and the link's temporary name are steps on the way; neither may remain
    // once current has moved.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/versions/1.0.1.staging")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/current.next")));

    // The program now runs from the install root it owns, so it may update itself there.
    EXPECT_EQ(updateInstallScope(root + QStringLiteral("/current/bin/tarvo")), QStringLiteral("user"));
    EXPECT_EQ(updateInstallRoot(root + QStringLiteral("/current/bin/tarvo")), QDir(root).absolutePath());
}

TEST_F(UpdateInstallerTest, RefusedPackagesLeaveCurrentAsItWas)
{
    struct Case {
        const char* name;
        QList<Entry> entries;
        // Runs between signing and installing. An empty function leaves the signed package as it
        // was written.
        std::function<void(UpdateInstallerTest&)> spoil; // after signing
        bool foreignKey = false;
        // A part of the expected message, so that a package refused for some other reason fails
        // its row.
        const char* reason;
    };
    const QList<Case> cases = {
        {"tampered after verification", goodTree(),
         [](UpdateInstallerTest& t) {
             // One byte more after the checksum and signature were made: the request still carries
             // the old hash.
             QFile f(t.package);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("x");
         },
         false, "changed after it was verified"},
        {"signature missing", goodTree(), [](UpdateInstallerTest& t) { QFile::remove(t.package + ".sig"); }, false,
         "has no signature"},
        {"foreign signature", goodTree(), {}, true, "not signed by the maker"},
        {"climbs out with ..", {{"bin/tarvo", kRecordingTarvo}, {"../../escaped", "x"}}, {}, false,
         "outside its folder"},
        {"absolute path", {{"bin/tarvo", kRecordingTarvo}, {"/tmp/tarvo-installer-escaped", "x"}}, {}, false,
         "outside its folder"},
        {"link to outside", {{"bin/tarvo", kRecordingTarvo}, {"lib", {}, "../../.."}}, {}, false,
         "link leading outside"},
        {"absolute link", {{"bin/tarvo", kRecordingTarvo}, {"etc", {}, "/etc"}}, {}, false, "link leading outside"},
        {"hard link", {{"bin/tarvo", kRecordingTarvo}, {"passwd", {}, "/etc/passwd", false, true}}, {}, false,
         "hard link"},
        {"no program inside", {{"lib/only", "x"}}, {}, false, "no bin/tarvo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one package path and one root, so the last row's package and signature go
        // first; a leftover .sig could otherwise answer for the wrong package.
        QFile::remove(package);
        QFile::remove(package + ".sig");
        writePackage(package, c.entries);
        // Taken before spoil runs, as a download's checksum would be known before the file is
        // touched.
        const QString checksum = sha256Of(package);
        if (c.foreignKey)
            Keys().signFile(package);
        else
            maker.signFile(package);
        if (c.spoil)
            c.spoil(*this);

        const auto problem = installUpdate(request(checksum), maker.publicKey, log);
        ASSERT_TRUE(problem);
        EXPECT_TRUE(problem->contains(QLatin1String(c.reason))) << problem->toStdString();
        EXPECT_EQ(currentTarget(), QDir(root).filePath(QStringLiteral("versions/1.0.0")));
        // Neither the finished nor the staging folder may stay behind. This also gives the next
        // row the same starting point.
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/versions/1.0.1")));
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/versions/1.0.1.staging")));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("escaped"))));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/tarvo-installer-escaped")));
    }
}

TEST_F(UpdateInstallerTest, InstallerProgramWaitsForTheProgramAndRefusesWithoutTheBuildsKey)
{
    // This test build carries no signing key: the real program must then install nothing.
    writePackage(package, goodTree());
    maker.signFile(package);
    // A short-lived process stands for the running program: the installer gets its pid and has
    // something to wait for.
    QProcess running;
    running.start(QStringLiteral("sleep"), {QStringLiteral("0.3")});
    ASSERT_TRUE(running.waitForStarted());
    const QString logPath = dir.filePath(QStringLiteral("tarvo_update_1.0.1.install.log"));

    QProcess installer;
    installer.start((tarvo::test::buildDir() + QStringLiteral("/bin/tarvo-update-installer")),
                    {QStringLiteral("--package"), package, QStringLiteral("--checksum"), sha256Of(package),
                     QStringLiteral("--root"), root, QStringLiteral("--version"), QStringLiteral("1.0.1"),
                     QStringLiteral("--pid"), QString::number(running.processId()), QStringLiteral("--log"), logPath});
    ASSERT_TRUE(installer.waitForStarted());
    // Also reaps the child. On Unix an ended child keeps its pid until its parent has collected
    // it, and here that parent is this test.
    running.waitForFinished();
    ASSERT_TRUE(installer.waitForFinished(30000));
    EXPECT_EQ(installer.exitCode(), 1);
    // The log must show both steps: the wait for the process, then the refusal for want of a key.
    const QString written = QString::fromUtf8(readAll(logPath));
    EXPECT_TRUE(written.contains(QLatin1String("Waiting for process"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QLatin1String("update_install_failed: this build has no signing key")))
        << written.toStdString();
    EXPECT_EQ(currentTarget(), QDir(root).filePath(QStringLiteral("versions/1.0.0")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/started.log")));
}

TEST(UpdateInstallScopeTest, BuildFolderAndStrayPathsAreSystem)
{
    EXPECT_EQ(updateInstallScope((tarvo::test::buildDir() + QStringLiteral("/bin/tarvo"))), QStringLiteral("system"));
    EXPECT_EQ(updateInstallScope(QStringLiteral("/usr/bin/sh")), QStringLiteral("system"));
    // The path has the versions/<version>/bin/tarvo shape of an install, but nothing exists there,
    // so the shape alone doesn't make it a user install.
    EXPECT_EQ(updateInstallScope(QStringLiteral("/no/such/versions/1.0.0/bin/tarvo")), QStringLiteral("system"));
}

} // namespace
