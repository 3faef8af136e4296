// Download workspaces (creation, discard, sweep, byte counts) and the no-replace promotion into the
// save folder, on real folders.
#include "core/utils/file_system_exception.h"
#include "core/utils/no_replace_promotion.h"
#include "features/downloads/data/datasources/yt_dlp_workspace.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void age(const QString& path, qint64 seconds)
{
    const time_t then = time(nullptr) - seconds;
    struct timeval times[2] = {{then, 0}, {then, 0}};
    ::lutimes(QFile::encodeName(path).constData(), times);
}

class WorkspaceTest : public test::TempEnvTest {};

} // namespace

TEST_F(WorkspaceTest, CreatesPrivateNumberedFolders)
{
    const QString a = YtDlpWorkspace::create(42);
    const QString b = YtDlpWorkspace::create(42);
    EXPECT_NE(a, b);
    EXPECT_EQ(QFileInfo(a).path(), YtDlpWorkspace::root());
    EXPECT_TRUE(QFileInfo(a).fileName().contains(QRegularExpression(QStringLiteral("^42_[0-9]{5}$"))));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(a).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(YtDlpWorkspace::root().startsWith(env.path(QStringLiteral("cache"))));
    EXPECT_TRUE(YtDlpWorkspace::worstCaseIsolatedTempDir().endsWith(QStringLiteral("_downloads/9999999999999_99999")));
}

TEST_F(WorkspaceTest, DiscardDeletesOnlyTheDownloadsOwnWorkspace)
{
    const QString own = YtDlpWorkspace::create(7);
    const QString other = YtDlpWorkspace::create(8);
    const QString outside = env.writeFile(QStringLiteral("outside/7_12345/keep.txt"), "keep");
    const QString outsideDir = QFileInfo(outside).path();
    // A link inside the root that names the download but points elsewhere.
    const QString link = QDir(YtDlpWorkspace::root()).filePath(QStringLiteral("7_99999"));
    ASSERT_TRUE(QFile::link(outsideDir, link));
    // The workspace holds a link to a file outside: the link goes, the file stays.
    const QString victim = env.writeFile(QStringLiteral("victim.txt"), "victim");
    QFile::link(victim, QDir(own).filePath(QStringLiteral("link")));
    env.writeFile(QDir(env.root()).relativeFilePath(QDir(own).filePath(QStringLiteral("sub/a.part"))), "x");

    const struct {
        const char* what;
        qint64 id;
        QString path;
        bool result;
    } refused[] = {
        {"another download's workspace", 7, other, false},
        {"a folder outside the root", 7, outsideDir, false},
        {"a dot-dot path", 7, YtDlpWorkspace::root() + QStringLiteral("/../outside/7_12345"), false},
        {"a link in the root", 7, link, false},
        {"a relative path", 7, QStringLiteral("7_12345"), false},
        {"the root itself", 7, YtDlpWorkspace::root(), false},
    };
    for (const auto& c : refused)
        EXPECT_EQ(test::awaitTask(YtDlpWorkspace::discard(c.id, c.path)), c.result) << c.what;
    EXPECT_TRUE(QFileInfo(other).isDir());
    EXPECT_EQ(readAll(outside), "keep");
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    EXPECT_TRUE(test::awaitTask(YtDlpWorkspace::discard(7, own)));
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_EQ(readAll(victim), "victim");
    // Gone already counts as discarded.
    EXPECT_TRUE(test::awaitTask(YtDlpWorkspace::discard(7, own)));
}

TEST_F(WorkspaceTest, SweepRemovesOldUnprotectedEntries)
{
    const QString oldOne = YtDlpWorkspace::create(1);
    const QString protectedOld = YtDlpWorkspace::create(2);
    const QString fresh = YtDlpWorkspace::create(3);
    const QString outside = env.writeFile(QStringLiteral("elsewhere/data.bin"), "data");
    const QString oldLink = QDir(YtDlpWorkspace::root()).filePath(QStringLiteral("4_00000"));
    ASSERT_TRUE(QFile::link(QFileInfo(outside).path(), oldLink));
    for (const QString& p : {oldOne, protectedOld, oldLink})
        age(p, YtDlpWorkspace::kSweepAgeSeconds + 60);
    age(fresh, YtDlpWorkspace::kSweepAgeSeconds - 60);

    const int removed = YtDlpWorkspace::sweep({protectedOld + QLatin1Char('/')}, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(removed, 2);
    EXPECT_FALSE(QFileInfo::exists(oldOne));
    EXPECT_FALSE(QFileInfo(oldLink).isSymLink());
    EXPECT_TRUE(QFileInfo(protectedOld).isDir());
    EXPECT_TRUE(QFileInfo(fresh).isDir());
    EXPECT_EQ(readAll(outside), "data");
}

TEST_F(WorkspaceTest, CountsPartialAndIntermediateBytes)
{
    const QString ws = YtDlpWorkspace::create(5);
    auto put = [&](const char* name, qsizetype size) {
        env.writeFile(QDir(env.root()).relativeFilePath(QDir(ws).filePath(QString::fromUtf8(name))), QByteArray(size, 'x'));
    };
    put("a.mp4.part", 100);
    put("a.f137.mp4.part-Frag3", 10);
    put("sub/b.part", 5);
    put("a.mp4.part.tarvo-checkpoint", 1000);
    put("a.f137.mp4", 40);
    put("a.f140.m4a", 2);
    put("a.mp4", 7);
    EXPECT_EQ(YtDlpWorkspace::partialBytesInDirectory(ws), 115);
    EXPECT_EQ(YtDlpWorkspace::intermediateBytesInDirectory(ws), 42);
    EXPECT_EQ(YtDlpWorkspace::partialBytesInDirectory(env.path(QStringLiteral("missing"))), 0);
}

namespace {
class PromotionTest : public test::TempEnvTest {
protected:
    QString save = env.path(QStringLiteral("save"));
    void SetUp() override { QDir().mkpath(save); }
};
} // namespace

TEST_F(PromotionTest, ATakenNameGetsANumberAndTheOldFileStays)
{
    const QString existing = env.writeFile(QStringLiteral("save/clip.mp4"), "old");
    env.writeFile(QStringLiteral("save/clip (1).mp4"), "older");
    const QString source = env.writeFile(QStringLiteral("ws/clip.mp4"), "new");
    const QString placed = NoReplacePromotion::promote(source, save, QStringLiteral("clip.mp4"));
    EXPECT_EQ(placed, QDir(save).filePath(QStringLiteral("clip (2).mp4")));
    EXPECT_EQ(readAll(placed), "new");
    EXPECT_EQ(readAll(existing), "old");
    EXPECT_FALSE(QFileInfo::exists(source));
}

TEST_F(PromotionTest, AGroupMovesUnderOneStem)
{
    env.writeFile(QStringLiteral("save/clip.en.vtt"), "someone else's subtitles");
    const QString video = env.writeFile(QStringLiteral("ws/clip.mp4"), "video");
    const QString subs = env.writeFile(QStringLiteral("ws/clip.en.vtt"), "subs");
    const QString thumb = env.writeFile(QStringLiteral("ws/clip.jpg"), "thumb");
    const QStringList placed = NoReplacePromotion::promoteGroup(
        {{video, QStringLiteral(".mp4")}, {subs, QStringLiteral(".en.vtt")}, {thumb, QStringLiteral(".jpg")}}, save,
        QStringLiteral("clip"));
    EXPECT_EQ(placed, (QStringList{QDir(save).filePath(QStringLiteral("clip (1).mp4")),
                                   QDir(save).filePath(QStringLiteral("clip (1).en.vtt")),
                                   QDir(save).filePath(QStringLiteral("clip (1).jpg"))}));
    EXPECT_FALSE(QFileInfo::exists(QDir(save).filePath(QStringLiteral("clip.mp4"))));
    EXPECT_EQ(readAll(QDir(save).filePath(QStringLiteral("clip.en.vtt"))), "someone else's subtitles");
    EXPECT_EQ(readAll(placed[1]), "subs");
}

TEST_F(PromotionTest, CrossesFileSystemsThroughAHiddenTemporaryFile)
{
    QTemporaryDir shm(QStringLiteral("/dev/shm/tarvo-promote-test-XXXXXX"));
    ASSERT_TRUE(shm.isValid());
    struct stat a {}, b {};
    ::stat(QFile::encodeName(shm.path()).constData(), &a);
    ::stat(QFile::encodeName(save).constData(), &b);
    if (a.st_dev == b.st_dev)
        GTEST_SKIP() << "/dev/shm is on the save folder's file system here";
    env.writeFile(QStringLiteral("save/clip.mp4"), "old");
    const QString source = QDir(shm.path()).filePath(QStringLiteral("clip.mp4"));
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(300000, 'v'));
    f.close();
    const QString placed = NoReplacePromotion::promote(source, save, QStringLiteral("clip.mp4"));
    EXPECT_EQ(placed, QDir(save).filePath(QStringLiteral("clip (1).mp4")));
    EXPECT_EQ(readAll(placed), QByteArray(300000, 'v'));
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(QDir(save).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no hidden temporary file is left";
}

TEST_F(PromotionTest, ParallelPromotionsOfOneNameEndInDistinctFiles)
{
    constexpr int kCount = 50;
    QStringList sources;
    for (int i = 0; i < kCount; ++i)
        sources << env.writeFile(QStringLiteral("ws%1/clip.mp4").arg(i), QByteArray::number(i));
    const QList<QString> placed = QtConcurrent::blockingMapped(sources, [this](const QString& source) {
        return NoReplacePromotion::promote(source, save, QStringLiteral("clip.mp4"));
    });
    EXPECT_EQ(QSet<QString>(placed.begin(), placed.end()).size(), kCount);
    QSet<QByteArray> contents;
    for (const QString& p : placed)
        contents.insert(readAll(p));
    EXPECT_EQ(contents.size(), kCount);
}

TEST_F(PromotionTest, AMissingSourceFailsAndPlacesNothing)
{
    EXPECT_THROW(NoReplacePromotion::promote(env.path(QStringLiteral("nope.mp4")), save, QStringLiteral("nope.mp4")),
                 FileSystemException);
    EXPECT_TRUE(QDir(save).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}
