/*
 * Checks where converted files go by default and how a bundled model file reaches disk, using
 * files under the test's temporary environment. The output folder comes from a stored preference
 * when there is one; otherwise it is worked out after construction from two folder lookups and a
 * brand name, so the tests spin the event loop before reading it. The model test asks for a path,
 * checks the bytes found there, then swaps in its own file to see that a second request leaves it
 * alone.
 */
#include "features/converter/presentation/providers/studio_output_dir_notifier.h"

#include "core/storage/preferences_store.h"
#include "support/temp_environment.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

using StudioOutputDir = TempEnvTest;

TEST_F(StudioOutputDir, StoredChosenAndDefaultFolders)
{
    const QString file = env.path(QStringLiteral("preferences.json"));
    auto preferences = std::make_shared<PreferencesStore>(file);
    StudioOutputDirNotifier::Folders noDownloads{[] { return std::optional<QString>(); },
                                                 [] { return std::optional<QString>(QStringLiteral("/home/u/Documents")); }};
    {
        StudioOutputDirNotifier dir(preferences, Brand::tarvo, noDownloads);
        // The default is not ready on construction: state stays empty until the event loop has
        // run, so readers must handle nullopt.
        EXPECT_EQ(dir.state(), std::nullopt);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dir.state().has_value(); }, 5000));
        EXPECT_EQ(dir.state(), QStringLiteral("/home/u/Documents/Tarvo Studio"));
        // The choice must reach the file while this shared store is still alive, because the next
        // reader opens the file separately.
        dir.setDir(QStringLiteral("/media/out"));
    }
    // Kept in the file: the next holder starts with it and computes nothing.
    PreferencesStore reread(file);
    EXPECT_EQ(reread.getString(StudioOutputDirNotifier::kKey), QStringLiteral("/media/out"));
    // A different brand would give a different default, so an unchanged path shows that the stored
    // choice wins.
    StudioOutputDirNotifier again(std::make_shared<PreferencesStore>(file), Brand::norpeqx, noDownloads);
    EXPECT_EQ(again.state(), QStringLiteral("/media/out"));
    // Leaves time for a late default to arrive and wrongly replace the stored folder.
    QTest::qWait(50);
    EXPECT_EQ(again.state(), QStringLiteral("/media/out"));

    // A separate preferences file holds no choice, so the default is computed; with both lookups
    // answering, Downloads wins over Documents.
    StudioOutputDirNotifier downloads(std::make_shared<PreferencesStore>(env.path(QStringLiteral("other.json"))),
                                      Brand::norpeqx,
                                      {[] { return std::optional<QString>(QStringLiteral("/d")); }, noDownloads.documents});
    ASSERT_TRUE(QTest::qWaitFor([&] { return downloads.state().has_value(); }, 5000));
    EXPECT_EQ(downloads.state(), QStringLiteral("/d/NORPE Studio"));
    EXPECT_EQ(StudioOutputDirNotifier::folderName(Brand::corvanta), QStringLiteral("Corvanta Studio"));
    EXPECT_EQ(StudioOutputDirNotifier::folderName(Brand::pelkin), QStringLiteral("Pelkin Studio"));
}

} // namespace
} // namespace tarvo::test

#include "core/storage/app_paths.h"
#include "features/converter/data/services/rnnoise_model.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace tarvo::test {
namespace {

TEST_F(StudioOutputDir, TheVoiceModelIsTheShippedAssetWrittenOnce)
{
    RnnoiseModel model;
    const std::optional<QString> path = model.path();
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("models/rnnoise.rnnn")));
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex(),
              QByteArray("70bb6685eb0c2a1d18e2918dca3fbfbd39317010b1802eb1b6ea73a92f3fdec0"));
    file.close();
    // A file already there is the user's or an earlier write: it stays.
    ASSERT_TRUE(QFile::remove(*path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept");
    file.close();
    // A new instance cannot answer from anything the first one remembered, so it has to deal with
    // the file on disk.
    RnnoiseModel later;
    EXPECT_EQ(later.path(), path);
    // Four bytes is the length of "kept"; rewriting the model would change the size.
    EXPECT_EQ(QFileInfo(*path).size(), 4);
}

} // namespace
} // namespace tarvo::test
