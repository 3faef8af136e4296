// The download folder layout: the brand folder and one subfolder per platform and kind.
#include "core/errors/app_exception.h"
#include "features/downloads/data/services/download_output_folders.h"
#include "features/downloads/domain/rules/download_path_suggestion_service.h"
#include "support/await.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Checks how a platform and a media type become a subfolder name, and how a base folder plus that
// name becomes a directory on disk. The first test only compares strings; the other two work
// inside a QTemporaryDir, which removes its contents at scope end, and run the asynchronous call
// to completion through awaitTask. Together they fix the layout of base, brand folder and
// subfolder, used when the last argument is true, and the exception raised when that path cannot
// be made.
TEST(DownloadPathSuggestion, SubfolderNames)
{
    struct Case {
        VideoPlatform platform;
        MediaType type;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {VideoPlatform::youtube, MediaType::audio, "YouTube Music"},
        {VideoPlatform::youtube, MediaType::video, "YouTube Videos"},
        {VideoPlatform::instagram, MediaType::video, "Instagram Reels"},
        {VideoPlatform::facebook, MediaType::audio, "Facebook"},
        {VideoPlatform::tiktok, MediaType::image, "TikTok"},
        {VideoPlatform::pinterest, MediaType::image, "Pinterest Photos"},
        {VideoPlatform::soundcloud, MediaType::audio, "SoundCloud Music"},
        {VideoPlatform::threads, MediaType::subtitle, "Threads Subtitles"},
        {VideoPlatform::unknown, MediaType::image, "Images"},
        {VideoPlatform::unknown, MediaType::audio, "Music"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DownloadPathSuggestionService::suggestSubdirectory(c.platform, c.type), QString::fromUtf8(c.expected));
    // The table above pins ten exact names; this sweep asks only that no listed platform and kind
    // ends up with an empty name.
    for (VideoPlatform platform : kAllVideoPlatforms)
        for (MediaType type : {MediaType::video, MediaType::audio, MediaType::image, MediaType::subtitle})
            EXPECT_FALSE(DownloadPathSuggestionService::suggestSubdirectory(platform, type).isEmpty());
}

TEST(DownloadPathSuggestion, CreatesTheLayoutOrTheBaseFolder)
{
    QTemporaryDir root;
    // Only the root exists at this point, so the isDir check further down proves that the call
    // made the base folder itself.
    const QString base = root.filePath(QStringLiteral("save"));
    EXPECT_EQ(DownloadPathSuggestionService::brandFolder(), QStringLiteral("Tarvo App Downloader"));

    const QString flat = awaitTask(DownloadOutputFolders::resolveAndCreate(base, QStringLiteral("YouTube Music"), false));
    EXPECT_EQ(flat, base);
    EXPECT_TRUE(QFileInfo(base).isDir());
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/Tarvo App Downloader")));

    // The same base is used again, so the layout is added inside a folder that already exists.
    const QString music = awaitTask(DownloadOutputFolders::resolveAndCreate(base, QStringLiteral("YouTube Music"), true));
    EXPECT_EQ(music, base + QStringLiteral("/Tarvo App Downloader/YouTube Music"));
    EXPECT_TRUE(QFileInfo(music).isDir());
    // An existing folder is no error.
    EXPECT_EQ(awaitTask(DownloadOutputFolders::resolveAndCreate(base, QStringLiteral("YouTube Music"), true)), music);
}

TEST(DownloadPathSuggestion, ABlockedFolderIsAPermissionError)
{
    QTemporaryDir root;
    // A regular file where a folder would have to be.
    const QString blocker = root.filePath(QStringLiteral("file"));
    QFile file(blocker);
    // Opening for writing creates the file. Without it the path would be free, the folders could
    // be made and no error would come.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    try {
        awaitTask(DownloadOutputFolders::resolveAndCreate(blocker, QStringLiteral("Videos"), true));
        FAIL() << "no error";
    } catch (const PermissionException& e) {
        const QString path = blocker + QStringLiteral("/Tarvo App Downloader/Videos");
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot create download folder: "))) << e.message().toStdString();
        // Only the start and the end of the message are fixed; the text between them is left open.
        EXPECT_TRUE(e.message().endsWith(QStringLiteral(" at ") + path)) << e.message().toStdString();
        EXPECT_EQ(e.resource(), path);
    }
    // Nothing was made beside the blocker.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{QStringLiteral("file")});
}

} // namespace
} // namespace tarvo::test
