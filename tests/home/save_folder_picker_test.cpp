/*
 * Runs SaveFolderPicker against a real temporary directory, with lambdas in place of its dialogs,
 * its default folder and its activity check. A test scripts the answers through the fixture's
 * members, calls choose(), then compares the returned folder, the recorded calls and what exists
 * on disk. The lambdas read those members at the moment they are called, so a value changed
 * between two choose() calls counts for the next one. The recorded lists keep growing, so a test
 * that calls more than once clears the list it compares again.
 */
#include "features/home/data/history/save_folder_picker.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The picker on a real temporary folder; the dialogs are recorded.
class SaveFolderPickerTest : public TempEnvTest {
protected:
    SaveFolderPicker picker()
    {
        SaveFolderPicker::Functions f;
        f.resolveDefaultFolder = [this]() -> QCoro::Task<QString> { co_return QString(defaultFolder); };
        f.pickDirectory = [this](QString folder) -> QCoro::Task<std::optional<QString>> {
            opened << folder;
            // The folder is recorded before this check, so a failed opening also shows in opened.
            // With a count of 1 the first opening throws and the second one answers.
            if (notFoundFailures > 0) {
                --notFoundFailures;
                throw SaveFolderFileSystemError("The dialog could not open its folder", folder, ENOENT);
            }
            co_return std::optional<QString>(answer);
        };
        f.askMissingFolder = [this](QString folder) -> QCoro::Task<std::optional<MissingSaveFolderChoice>> {
            asked << folder;
            co_return std::optional<MissingSaveFolderChoice>(choice);
        };
        f.isActive = [this] { return active; };
        f.onFolderError = [this](const SaveFolderFileSystemError& e) { folderErrors << QString::fromUtf8(e.what()); };
        return SaveFolderPicker(f);
    }

    std::optional<QString> choose(const std::optional<QString>& initial)
    {
        // The picker is a named local so that it outlives the task it hands out until awaitTask
        // has its result.
        SaveFolderPicker p = picker();
        return awaitTask(p.choose(initial));
    }

    QString defaultFolder = env.path("Downloads/Brand");
    std::optional<QString> answer = QString("/chosen");
    std::optional<MissingSaveFolderChoice> choice = MissingSaveFolderChoice::recreate;
    int notFoundFailures = 0;
    bool active = true;
    QStringList opened, asked, folderErrors;
};

TEST_F(SaveFolderPickerTest, AnExistingFolderOpensWithoutQuestions)
{
    QDir().mkpath(env.path("music"));
    EXPECT_EQ(choose(env.path("music/../music")), "/chosen");
    EXPECT_EQ(opened, QStringList{env.path("music")});
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(SaveFolderPickerTest, AMissingFolderIsAskedForOnceAndRecreatedAcrossARetry)
{
    const QString missing = env.path("gone/deep/folder");
    notFoundFailures = 1;
    EXPECT_EQ(choose(missing), "/chosen");
    EXPECT_EQ(asked, QStringList{missing});
    // One question but two openings: the retry after the failure must not ask again.
    EXPECT_EQ(opened, (QStringList{missing, missing}));
    EXPECT_TRUE(QFileInfo(missing).isDir());

    notFoundFailures = 2;
    opened.clear();
    EXPECT_THROW(choose(missing), SaveFolderFileSystemError) << "a second failure reaches the caller";
}

TEST_F(SaveFolderPickerTest, TheDefaultFolderStandsInWhereTheConfiguredOneCannot)
{
    QFile file(env.path("a-file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct Case {
        const char* name;
        std::optional<QString> initial;
        std::optional<MissingSaveFolderChoice> choice;
    };
    const Case cases[] = {
        {"use default", env.path("missing"), MissingSaveFolderChoice::useDefault},
        {"a file", env.path("a-file"), std::nullopt},
        {"relative", QString("relative/folder"), std::nullopt},
        {"home shorthand", QString("~/Videos"), std::nullopt},
        {"blank", QString("  "), std::nullopt},
        {"none", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Taken away before the call, so the directory check below proves that this row created
        // the folder and not an earlier one.
        QDir(env.path("Downloads")).removeRecursively();
        opened.clear();
        choice = c.choice;
        EXPECT_EQ(choose(c.initial), "/chosen") << c.name;
        EXPECT_EQ(opened, QStringList{defaultFolder}) << c.name;
        EXPECT_TRUE(QFileInfo(defaultFolder).isDir()) << c.name << ": the default folder is created";
    }
}

TEST_F(SaveFolderPickerTest, CancellingOrLeavingGivesNothingAndABadDefaultFails)
{
    choice = MissingSaveFolderChoice::cancel;
    EXPECT_FALSE(choose(env.path("missing")));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(QFileInfo(env.path("missing")).exists());

    choice = MissingSaveFolderChoice::recreate;
    // The answer would recreate the folder, so an empty result here comes from the caller no
    // longer being active.
    active = false;
    EXPECT_FALSE(choose(env.path("missing")));

    active = true;
    // Only the parent is created, which leaves the default folder's own name free for the plain
    // file that blocks it.
    QDir().mkpath(env.path("Downloads"));
    QFile file(defaultFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    try {
        choose(std::nullopt);
        ADD_FAILURE() << "a default folder that is a file was used";
    } catch (const SaveFolderFileSystemError& e) {
        EXPECT_TRUE(QString(e.what()).startsWith("The default folder path is not a directory"));
    }
}

} // namespace
