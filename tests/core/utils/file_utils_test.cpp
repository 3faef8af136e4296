/*
 * Tests the file helpers: names and paths computed as plain text, and operations on real files,
 * folders and volumes. The text tests use tables whose inputs sit right at the byte limits, so a
 * result changes if a limit moves by one. The file tests work in a temporary environment; one
 * fixture mounts a small volume to control its free space, another sets folder ages for the sweep
 * of left-over credential folders. The operations are checked for what they must leave alone as
 * well as for what they do.
 */
#include <gtest/gtest.h>
#include "core/services/disk_space_service.h"
#include "core/utils/file_system_exception.h"
#include "core/utils/file_utils.h"
#include "core/utils/no_replace_promotion.h"
#include "core/services/stale_credential_temp_sweeper.h"
#include "core/utils/validators.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"

#include <QFile>
#include <QFileInfo>

#include <QDir>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/mount.h>

using namespace tarvo;
using tarvo::test::TempEnvTest;

namespace {

QString repeat(const QString& unit, int times) { return unit.repeated(times); }

TEST(FileUtilsTest, SanitizeFilename)
{
    // Blanks at the ends go before characters are replaced, so " * " becomes a single "_". A
    // reserved name is judged by the part before the dot: "AUX.mp4" gets a prefix, "console" does
    // not. The NUL in the last input is dropped, not replaced, and the remaining "null" is not a
    // reserved name.
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        {QString(), QStringLiteral("download")},
        {QStringLiteral("..."), QStringLiteral("download")},
        {QStringLiteral(" * "), QStringLiteral("_")},
        {QStringLiteral("a:b"), QStringLiteral("a_b")},
        {QStringLiteral("name. "), QStringLiteral("name")},
        {QStringLiteral("AUX.mp4"), QStringLiteral("_AUX.mp4")},
        {QStringLiteral("con"), QStringLiteral("_con")},
        {QStringLiteral("lpt1"), QStringLiteral("_lpt1")},
        {QStringLiteral("console"), QStringLiteral("console")},
        {QStringLiteral("a<b>c\"d/e\\f|g?h*i"), QStringLiteral("a_b_c_d_e_f_g_h_i")},
        {QStringLiteral("line\r\none\ttwo   three"), QStringLiteral("line one two three")},
        {QStringLiteral("nul\u0000l"), QStringLiteral("null")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileUtils::sanitizeFilename(c.input), c.expected) << c.input.toStdString();
}

TEST(FileUtilsTest, SanitizeFilenameKeepsWholeCodePointsWithinTheByteLimit)
{
    // The limit is 204 bytes of UTF-8, not characters: "é" takes 2 bytes, so 102 fit.
    EXPECT_EQ(FileUtils::sanitizeFilename(repeat(QStringLiteral("é"), 300)), repeat(QStringLiteral("é"), 102));
    const QString emoji = QString::fromUtf8("😀");
    // At 4 bytes each, 51 of these make the same 204 bytes.
    EXPECT_EQ(FileUtils::sanitizeFilename(repeat(emoji, 300)), repeat(emoji, 51));
    // A cut that ends on a blank leaves no trailing blank.
    EXPECT_EQ(FileUtils::sanitizeFilename(repeat(QStringLiteral("a"), 203) + QStringLiteral(" b")),
              repeat(QStringLiteral("a"), 203));
}

TEST(FileUtilsTest, BoundFilenameToPathLimit)
{
    // Builds a path of exactly the given number of bytes: one slash and the rest one-byte letters.
    const auto folderOf = [](int bytes) { return QStringList{QLatin1Char('/') + repeat(QStringLiteral("f"), bytes - 1)}; };
    const QString longStem = repeat(QStringLiteral("x"), 300);
    // The path budget (4047 bytes for folder and name) mirrors the cases of the 211-character one.
    EXPECT_EQ(FileUtils::boundFilenameToPathLimit(folderOf(4036), longStem + ".mp4"), QStringLiteral("xxxxxxx.mp4"));
    // 4047 - 4043 leaves 4 bytes, which ".mp4" uses up; with no room for a stem there is no name
    // to give.
    EXPECT_EQ(FileUtils::boundFilenameToPathLimit(folderOf(4043), longStem + ".mp4"), std::nullopt);
    // 12 bytes are left, 8 of them for the stem. The cut keeps eight dots, which are trimmed away
    // to nothing, and "download" has exactly 8 letters to fill in.
    EXPECT_EQ(FileUtils::boundFilenameToPathLimit(folderOf(4035), repeat(QStringLiteral("."), 10) + "abc.mp4"),
              QStringLiteral("download.mp4"));
    // One byte less than above: the blanks vanish as well, but "download" no longer fits into the
    // 7 bytes for the stem.
    EXPECT_EQ(FileUtils::boundFilenameToPathLimit(folderOf(4036), repeat(QStringLiteral(" "), 10) + "abc.mp4"),
              std::nullopt);
    // A short folder: the 255-byte name limit less the reserve decides.
    EXPECT_EQ(FileUtils::boundFilenameToPathLimit({QStringLiteral("/tmp")}, longStem + ".mp4")->toUtf8().size(), 207);
    // The name has to fit in all the folders given. The longer one leaves 4047 - 4000 = 47 bytes,
    // enough for the 13 of the result, so nothing is cut; the suffix goes before the extension.
    EXPECT_EQ(FileUtils::boundFilenameToPathLimit({QStringLiteral("/tmp"), folderOf(4000).first()}, "name.mp4",
                                                  QStringLiteral(".f137")),
              QStringLiteral("name.f137.mp4"));
    // Without a folder there is nothing to measure against, so even a 300-letter stem stays whole.
    EXPECT_EQ(FileUtils::boundFilenameToPathLimit({}, longStem + ".mp4", QStringLiteral(".part")),
              longStem + ".part.mp4");
    // Cuts never split a code point.
    const QString cut = *FileUtils::boundFilenameToPathLimit(folderOf(4036), repeat(QString::fromUtf8("😀"), 10) + ".mp4");
    // 11 bytes less the extension leave 7 for the stem. One emoji takes 4 and a second would need
    // 8, so the last 3 bytes stay unused.
    EXPECT_EQ(cut, QString::fromUtf8("😀.mp4"));
}

TEST(FileUtilsTest, TrimFilenamesArguments)
{
    const auto folderOf = [](int bytes) { return QStringList{QLatin1Char('/') + repeat(QStringLiteral("f"), bytes - 1)}; };
    // 4047 - 4031 = 16 bytes is the smallest budget still passed on; one byte less gives no
    // argument at all.
    EXPECT_EQ(FileUtils::windowsTrimFilenamesArgs(folderOf(4031)), QStringList({"--trim-filenames", "16"}));
    EXPECT_TRUE(FileUtils::windowsTrimFilenamesArgs(folderOf(4032)).isEmpty());
    // The longer folder leaves 3947 bytes, so the name limit of 207 is the tighter one and
    // decides.
    EXPECT_EQ(FileUtils::windowsTrimFilenamesArgs({QStringLiteral("/tmp"), folderOf(100).first()}),
              QStringList({"--trim-filenames", "207"}));
    EXPECT_TRUE(FileUtils::windowsTrimFilenamesArgs({}).isEmpty());
}

TEST(FileUtilsTest, ResolvePathWithinRoot)
{
    const QString root = QStringLiteral("/data/library");
    EXPECT_EQ(FileUtils::resolvePathWithinRoot(QStringLiteral("a/b.mp4"), root), QStringLiteral("/data/library/a/b.mp4"));
    // Dots are resolved and a slash at the end of the root makes no difference.
    EXPECT_EQ(FileUtils::resolvePathWithinRoot(QStringLiteral("a/./c/../b.mp4"), root + "/"),
              QStringLiteral("/data/library/a/b.mp4"));
    // Goes down one level and up two, so it ends in /data/x, outside the root, although it starts
    // with a harmless name.
    EXPECT_EQ(FileUtils::resolvePathWithinRoot(QStringLiteral("sub/../../x"), root), std::nullopt);
    // Resolves to /data/library2/x, which begins with the same characters as the root. A bare
    // prefix comparison would let it through; the match has to end at a path separator.
    EXPECT_EQ(FileUtils::resolvePathWithinRoot(QStringLiteral("../library2/x"), root), std::nullopt);
    // The root itself is no valid result; the path has to lie below it.
    EXPECT_EQ(FileUtils::resolvePathWithinRoot(QStringLiteral("."), root), std::nullopt);
    EXPECT_EQ(FileUtils::resolvePathWithinRoot(QStringLiteral("/etc/passwd"), root), std::nullopt);
    EXPECT_EQ(FileUtils::resolvePathWithinRoot(QStringLiteral("  "), root), std::nullopt);
    EXPECT_EQ(FileUtils::resolvePathWithinRoot(QStringLiteral("a"), QStringLiteral(" ")), std::nullopt);
}

TEST(FileUtilsTest, ExtensionsAndKinds)
{
    EXPECT_EQ(FileUtils::getExtension(QStringLiteral("/a/B.MP4")), QStringLiteral(".mp4"));
    // The dot belongs to the folder's name, so only the last part of the path may be searched for
    // an extension.
    EXPECT_EQ(FileUtils::getExtension(QStringLiteral("/a.b/c")), QString());
    // A leading dot marks a hidden file and does not start an extension.
    EXPECT_EQ(FileUtils::getExtension(QStringLiteral("/a/.hidden")), QString());
    EXPECT_TRUE(FileUtils::isImageFile(QStringLiteral("x.WEBP")));
    EXPECT_TRUE(FileUtils::isVideoFile(QStringLiteral("x.m4v")));
    EXPECT_TRUE(FileUtils::isAudioFile(QStringLiteral("x.m4a")));
    EXPECT_FALSE(FileUtils::isVideoFile(QStringLiteral("x.m4a")));

    for (const char* ok : {"en", "en-US", "zh-Hans", "pt_BR", "live_chat", "a", "en.orig"})
        EXPECT_TRUE(FileUtils::isSafeSubtitleLanguageCode(QString::fromLatin1(ok))) << ok;
    // A separator has to stand between two letters or digits, which rules out "-en", "en-" and
    // "a..b". The last entry consists of allowed characters, so its length of 36 is what is
    // refused.
    for (const char* bad : {"", "-en", "en-", "a..b", "../x", "en/US", "en US", "abcdefghijklmnopqrstuvwxyz0123456789"})
        EXPECT_FALSE(FileUtils::isSafeSubtitleLanguageCode(QString::fromLatin1(bad))) << bad;
}

TEST(FileUtilsTest, FormatBytes)
{
    EXPECT_EQ(FileUtils::formatBytes(0), QStringLiteral("0 B"));
    // A negative size is shown like zero, without decimals, while 500 bytes get the usual two.
    EXPECT_EQ(FileUtils::formatBytes(-5), QStringLiteral("0 B"));
    EXPECT_EQ(FileUtils::formatBytes(500), QStringLiteral("500.00 B"));
    EXPECT_EQ(FileUtils::formatBytes(1024), QStringLiteral("1.00 KB"));
    // The second argument is the number of decimals; 1536 / 1024 is 1.5.
    EXPECT_EQ(FileUtils::formatBytes(1536, 1), QStringLiteral("1.5 KB"));
    EXPECT_EQ(FileUtils::formatBytes(5LL * 1024 * 1024 * 1024), QStringLiteral("5.00 GB"));
    // TB is the largest unit, so 1024 to the fifth power stays at 1024 TB instead of moving up.
    EXPECT_EQ(FileUtils::formatBytes(1024LL * 1024 * 1024 * 1024 * 1024), QStringLiteral("1024.00 TB"));
}

TEST(ValidatorsTest, SavePathsOfThisPlatform)
{
    EXPECT_TRUE(Validators::isValidPath(QStringLiteral("/home/u/Videos")));
    EXPECT_TRUE(Validators::isValidPath(QStringLiteral("/home/u/a:b?*<>|")));   // legal names here
    // 255 bytes is the longest single name accepted; 256 is refused below, also when 128 two-byte
    // letters make it up.
    EXPECT_TRUE(Validators::isValidPath(QLatin1Char('/') + repeat(QStringLiteral("n"), 255)));
    EXPECT_FALSE(Validators::isValidPath(QString()));
    EXPECT_FALSE(Validators::isValidPath(QStringLiteral("relative/path")));
    // Has no leading slash, so on this platform it counts as a relative path.
    EXPECT_FALSE(Validators::isValidPath(QStringLiteral("C:\\Users\\x")));
    EXPECT_FALSE(Validators::isValidPath(QStringLiteral("/a\tb")));
    EXPECT_FALSE(Validators::isValidPath(QStringLiteral("/a\nb")));
    EXPECT_FALSE(Validators::isValidPath(QStringLiteral("/a") + QChar(0) + QStringLiteral("b")));
    EXPECT_FALSE(Validators::isValidPath(QLatin1Char('/') + repeat(QStringLiteral("n"), 256)));
    EXPECT_FALSE(Validators::isValidPath(QLatin1Char('/') + repeat(QString::fromUtf8("é"), 128)));  // 256 bytes
    // Each part is just 7 letters long, so the total of 512 × 8 bytes is the sole reason to refuse
    // it.
    EXPECT_FALSE(Validators::isValidPath(repeat(QStringLiteral("/abcdefg"), 512)));                 // 4096 bytes
}

class FileOperationsTest : public TempEnvTest {};

TEST_F(FileOperationsTest, UniqueFilenamesCountOnlyFiles)
{
    const QString dir = env.path(QStringLiteral("downloads"));
    env.writeFile(QStringLiteral("downloads/a.mp4"), "x");
    env.writeFile(QStringLiteral("downloads/a (1).mp4"), "x");
    // A folder carrying the wanted name does not count as taken, which is why "b.mp4" comes back
    // without a number.
    QDir().mkpath(env.path(QStringLiteral("downloads/b.mp4")));
    // Both "a.mp4" and "a (1).mp4" exist, so the count goes on to 2.
    EXPECT_EQ(FileUtils::getUniqueFilename(dir, QStringLiteral("a.mp4")), QStringLiteral("a (2).mp4"));
    EXPECT_EQ(FileUtils::getUniqueFilename(dir, QStringLiteral("b.mp4")), QStringLiteral("b.mp4"));
    EXPECT_EQ(FileUtils::getUniqueFilename(dir, QStringLiteral("c.mp4")), QStringLiteral("c.mp4"));
    // Without an extension the number goes at the very end.
    env.writeFile(QStringLiteral("downloads/noext"), "x");
    EXPECT_EQ(FileUtils::getUniqueFilename(dir, QStringLiteral("noext")), QStringLiteral("noext (1)"));
}

// A name's own "%1" is text: numbering a taken name must not read it as a place to fill.
TEST_F(FileOperationsTest, TakenNamesHoldingPercentDigitsAreNumberedAsTheyAre)
{
    // The number goes before the last extension only: "100%.en.vtt" is split at ".vtt", so ".en"
    // stays with the stem.
    const struct {
        QString name;
        QString numbered;
    } cases[] = {
        {QStringLiteral("Sale 50%1.mp4"), QStringLiteral("Sale 50%1 (1).mp4")},
        {QStringLiteral("%1%2%3.mkv"), QStringLiteral("%1%2%3 (1).mkv")},
        {QStringLiteral("%2 of %1"), QStringLiteral("%2 of %1 (1)")},
        {QStringLiteral("100%.en.vtt"), QStringLiteral("100%.en (1).vtt")},
    };
    int folder = 0;
    for (const auto& c : cases) {
        // A folder for each case keeps the names apart, so every numbering starts at 1.
        const QString relative = QStringLiteral("downloads/") + QString::number(folder++);
        const QString dir = env.path(relative);
        env.writeFile(QDir(relative).filePath(c.name), "first");
        // Asking for a free name creates nothing, so the promotion below finds the same situation
        // and has to settle on the same number.
        EXPECT_EQ(FileUtils::getUniqueFilename(dir, c.name), c.numbered) << c.name.toStdString();

        const QString second = env.writeFile(QStringLiteral("incoming/") + c.name, "second");
        EXPECT_EQ(NoReplacePromotion::promote(second, dir, c.name), QDir(dir).filePath(c.numbered)) << c.name.toStdString();
        // The file that held the name first must still have its own contents; promotion may not
        // write over it.
        QFile kept(QDir(dir).filePath(c.name));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArrayLiteral("first"));
    }
}

TEST_F(FileOperationsTest, DeleteFileRemovesFilesAndLinksButNotFolders)
{
    const QString file = env.writeFile(QStringLiteral("f.txt"), "x");
    const QString target = env.writeFile(QStringLiteral("target.txt"), "x");
    const QString link = env.path(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(target, link));
    const QString dangling = env.path(QStringLiteral("dangling"));
    // Points to nothing. Deleting must act on the link itself, as looking through it would find no
    // file and leave the link behind.
    ASSERT_TRUE(QFile::link(env.path(QStringLiteral("missing")), dangling));
    QDir().mkpath(env.path(QStringLiteral("folder")));

    EXPECT_TRUE(FileUtils::deleteFile(file));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(FileUtils::deleteFile(link));
    // isSymLink asks about the link itself. exists() follows it, so for the dangling link it would
    // be false whether or not the link was still there.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_TRUE(FileUtils::deleteFile(dangling));
    EXPECT_FALSE(QFileInfo(dangling).isSymLink());
    // A file that is already gone counts as deleted, whereas a folder on the next line is refused
    // and stays.
    EXPECT_TRUE(FileUtils::deleteFile(env.path(QStringLiteral("never-there"))));
    EXPECT_FALSE(FileUtils::deleteFile(env.path(QStringLiteral("folder"))));
    EXPECT_TRUE(QFileInfo(env.path(QStringLiteral("folder"))).isDir());
}

TEST_F(FileOperationsTest, WritabilityProbeLeavesNothingBehind)
{
    const QString dir = env.path(QStringLiteral("downloads"));
    EXPECT_TRUE(FileUtils::canWriteToDirectory(dir));
    // Hidden is part of the filter because a left-over probe file with a leading dot would
    // otherwise not be listed.
    EXPECT_TRUE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // The probe does not create a missing folder, and a plain file or an empty path is no folder
    // to write to.
    EXPECT_FALSE(FileUtils::canWriteToDirectory(env.path(QStringLiteral("missing"))));
    EXPECT_FALSE(FileUtils::canWriteToDirectory(env.writeFile(QStringLiteral("plain"), "x")));
    EXPECT_FALSE(FileUtils::canWriteToDirectory(QString()));
}

TEST_F(FileOperationsTest, EnsureDirectoryExistsCreatesParentsOrExplains)
{
    const QString nested = env.path(QStringLiteral("a/b/c"));
    EXPECT_EQ(FileUtils::ensureDirectoryExists(nested).absolutePath(), nested);
    EXPECT_TRUE(QFileInfo(nested).isDir());
    // A second call finds the folder in place and must take that as success.
    EXPECT_NO_THROW(FileUtils::ensureDirectoryExists(nested));

    // A plain file where a parent folder is needed makes creation fail, whatever rights the user
    // running the test has.
    const QString blocker = env.writeFile(QStringLiteral("blocker"), "x");
    try {
        FileUtils::ensureDirectoryExists(blocker + QStringLiteral("/inside"));
        FAIL() << "expected a FileSystemException";
    } catch (const FileSystemException& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot create directory ("))) << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith(QLatin1Char(')')));
        EXPECT_NE(e.osErrorCode(), 0);
        EXPECT_EQ(e.path(), blocker + QStringLiteral("/inside"));
        // The readable message is the full text form without its type name, so path and system
        // error stay in what the user sees.
        EXPECT_EQ(readableMessage(e), e.toString().mid(QStringLiteral("FileSystemException: ").size()));
    }
    // The path exists, but as a file: existence alone is not enough.
    EXPECT_THROW(FileUtils::ensureDirectoryExists(blocker), FileSystemException);
}

TEST_F(FileOperationsTest, FreeSpaceThroughTheVolume)
{
    const auto available = FileUtils::getAvailableBytes(env.root());
    ASSERT_TRUE(available.has_value());
    EXPECT_GT(*available, 0);
    // A folder that can't be measured gives no value, which is different from a full volume's
    // zero.
    EXPECT_EQ(FileUtils::getAvailableBytes(env.path(QStringLiteral("missing"))), std::nullopt);

    // A folder a download will create is measured at its nearest existing ancestor.
    const auto free = DiskSpaceService::freeBytesAt(env.path(QStringLiteral("not/yet/made/file.mp4")));
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0);
    EXPECT_EQ(DiskSpaceService::freeBytesAt(QStringLiteral("   ")), std::nullopt);
    // The measuring variant must come to the same answer as the pure calculation does for the
    // space just measured.
    EXPECT_EQ(DiskSpaceService::hasEnoughSpace(env.root(), 1), DiskSpaceService::hasEnoughSpaceFor(free, 1));

    constexpr qint64 MiB = 1024 * 1024;
    // 200 MiB wanted plus the 500 MiB reserve make 700: 600 is too little, and exactly 700 is
    // enough.
    EXPECT_EQ(DiskSpaceService::hasEnoughSpaceFor(600 * MiB, 200 * MiB), false);  // the 500 MiB reserve
    EXPECT_EQ(DiskSpaceService::hasEnoughSpaceFor(700 * MiB, 200 * MiB), true);
    // Unknown free space gives an unknown answer, neither yes nor no, so callers have to decide
    // for themselves.
    EXPECT_EQ(DiskSpaceService::hasEnoughSpaceFor(std::nullopt, 1), std::nullopt);
}

// A 4 MiB tmpfs gives a volume whose free space the test controls.
class SmallVolumeTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        volume = env.path(QStringLiteral("volume"));
        QDir().mkpath(volume);
        const QByteArray target = QFile::encodeName(volume);
        // Skipping here leaves out the test body, but TearDown still runs, hence the flag that
        // tells it whether there is anything to unmount.
        if (::mount("tmpfs", target.constData(), "tmpfs", 0, "size=4m") != 0)
            GTEST_SKIP() << "mounting a tmpfs needs root: " << std::strerror(errno);
        mounted = true;
    }
    void TearDown() override
    {
        if (mounted)
            ::umount2(QFile::encodeName(volume).constData(), MNT_DETACH);
        TempEnvTest::TearDown();
    }
    // The ASSERT macros return from the function they stand in, which therefore has to be void; a
    // failure here does not end the calling test by itself.
    void fill(qint64 bytes)
    {
        QFile file(volume + QStringLiteral("/filler"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(QByteArray(bytes, 'x')), bytes);
    }
    QString volume;
    bool mounted = false;
};

TEST_F(SmallVolumeTest, EnoughSpaceIsAnsweredByTheVolume)
{
    constexpr qint64 MiB = 1024 * 1024;
    // Leaves 1 MiB of the 4 free. Asking for exactly that succeeds below, so no reserve is held
    // back here, unlike in DiskSpaceService.
    fill(3 * MiB);
    const struct {
        QString folder;
        qint64 required;
        bool expected;
    } cases[] = {
        {volume, 512 * 1024, true},
        {volume, MiB, true},
        {volume, 2 * MiB, false},
        {volume, 64 * MiB, false},
        {volume + QStringLiteral("/not/made/yet"), 2 * MiB, false},  // measured at the nearest existing folder
        {volume + QStringLiteral("/not/made/yet"), 512 * 1024, true},
        {volume + QStringLiteral("/filler"), 2 * MiB, false},  // a file stands for its folder
        {volume, 0, true},
        {QStringLiteral("  "), 64 * MiB, true},  // no folder: free space unknown, nothing to refuse on
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileUtils::hasEnoughSpace(c.folder, c.required), c.expected)
            << c.folder.toStdString() << " needs " << c.required;
    // The same question has the other answer once room is made.
    QFile::remove(volume + QStringLiteral("/filler"));
    // The full 4 MiB are free again, so the 2 MiB refused above now fit; the answer is measured
    // anew and not remembered.
    EXPECT_TRUE(FileUtils::hasEnoughSpace(volume, 2 * MiB));
}

class StaleCredentialSweepTest : public TempEnvTest {
protected:
    QString makeFolder(const QString& name, const QStringList& files, qint64 ageSeconds)
    {
        const QString dir = env.path(QStringLiteral("tmp/") + name);
        QDir().mkpath(dir);
        for (const QString& file : files)
            env.writeFile(QStringLiteral("tmp/") + name + QLatin1Char('/') + file, "secret");
        // Set last, because creating a file in the folder renews its modification time and would
        // make it young again.
        setAge(dir, ageSeconds);
        return dir;
    }
    void setAge(const QString& path, qint64 ageSeconds)
    {
        // Counts back from the file clock's own now, as last_write_time takes a time of that
        // clock.
        const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(ageSeconds);
        std::filesystem::last_write_time(path.toStdString(), when);
    }
};

TEST_F(StaleCredentialSweepTest, RemovesOnlyOldFoldersHoldingNothingButTheirCredentialFile)
{
    // Seven hours is past the age limit, while the five hours of the young folder below are not.
    constexpr qint64 old = 7 * 3600;
    const QString gone[] = {
        makeFolder(QStringLiteral(".tarvo-ytdlp-auth-empty"), {}, old),
        makeFolder(QStringLiteral(".tarvo-ytdlp-auth-1"), {QStringLiteral("headers.conf")}, old),
        makeFolder(QStringLiteral(".pelkin-gallery-proxy-2"), {QStringLiteral("proxy.json")}, old),
        // A crashed yt-dlp run leaves the exported cookies beside its configuration.
        makeFolder(QStringLiteral(".tarvo-ytdlp-auth-4"), {QStringLiteral("headers.conf"), QStringLiteral("cookies.txt")}, old),
        makeFolder(QStringLiteral(".tarvo-ytdlp-auth-5"), {QStringLiteral("cookies.txt")}, old),
    };
    // Here one condition fails at a time: age, an extra file, or a file that belongs to the other
    // prefix. The last ones hold a subfolder, have nothing after the prefix, lack the leading dot
    // or carry an unrelated name.
    const QString kept[] = {
        makeFolder(QStringLiteral(".tarvo-ytdlp-auth-young"), {QStringLiteral("headers.conf")}, 5 * 3600),
        makeFolder(QStringLiteral(".tarvo-ytdlp-auth-two"), {QStringLiteral("headers.conf"), QStringLiteral("x")}, old),
        makeFolder(QStringLiteral(".tarvo-ytdlp-auth-other"), {QStringLiteral("proxy.json")}, old),
        makeFolder(QStringLiteral(".tarvo-ytdlp-auth-three"),
                   {QStringLiteral("headers.conf"), QStringLiteral("cookies.txt"), QStringLiteral("x")}, old),
        makeFolder(QStringLiteral(".pelkin-gallery-proxy-cookies"), {QStringLiteral("cookies.txt")}, old),
        makeFolder(QStringLiteral(".pelkin-gallery-proxy-sub"), {QStringLiteral("d/proxy.json")}, old),
        makeFolder(QStringLiteral(".tarvo-ytdlp-auth-"), {}, old),
        makeFolder(QStringLiteral("tarvo-ytdlp-auth-3"), {}, old),
        makeFolder(QStringLiteral("user-folder"), {QStringLiteral("headers.conf")}, old),
    };
    // A credential-named link to a user's folder is never followed.
    const QString userData = makeFolder(QStringLiteral("user-data"), {}, old);
    const QString link = env.path(QStringLiteral("tmp/.tarvo-ytdlp-auth-link"));
    ASSERT_TRUE(QFile::link(userData, link));
    // A credential file that is a link does not qualify its folder.
    const QString linked = makeFolder(QStringLiteral(".tarvo-ytdlp-auth-linked"), {}, old);
    ASSERT_TRUE(QFile::link(env.writeFile(QStringLiteral("elsewhere"), "x"), linked + QStringLiteral("/headers.conf")));
    // Adding the link has renewed the folder's time. Without a second ageing it would be kept for
    // being young, and the link would not be put to the test.
    setAge(linked, old);

    // Starts at the real present because the ages above were counted back from the real time.
    tarvo::test::FakeClock clock(QDateTime::currentDateTime());
    // The result is the number of folders removed, here the five listed in gone. No folder is
    // passed, so the sweep has to find the environment's tmp by itself.
    EXPECT_EQ(StaleCredentialTempSweeper::run(clock), 5);
    for (const QString& dir : gone)
        EXPECT_FALSE(QFileInfo::exists(dir)) << dir.toStdString();
    for (const QString& dir : kept)
        EXPECT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
    // Link and target are checked separately: neither may the link be removed nor the folder
    // behind it be emptied or deleted.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(userData).isDir());
    EXPECT_TRUE(QFileInfo(linked).isDir());

    // Six hours later the young one is old too.
    clock.setNow(clock.now().addSecs(2 * 3600));
    // The young folder is now 5 + 2 = 7 hours old by the clock passed in and goes. The others stay
    // however old they get, since age was not what kept them.
    EXPECT_EQ(StaleCredentialTempSweeper::run(clock), 1);
    // A missing folder means nothing to sweep: the count is 0 and nothing is thrown.
    EXPECT_EQ(StaleCredentialTempSweeper::run(clock, env.path(QStringLiteral("missing"))), 0);
}

} // namespace
