// The real Pelkin program with a confirmed Library Root: the rail's folders entry opens the
// library, which lists what lies in the root, and a file copied into the root while the library is
// open shows there too, in the light and the dark theme.
#include "core/l10n/localization.h"
#include "shell/left_nav_rail.h"

#include "library_program/pelkin_program_test.h"
#include "support/program_session_steps.h"
#include "support/test_media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo::test;

using LibraryScreenProgram = PelkinProgramTest;

TEST_F(LibraryScreenProgram, TheFoldersEntryOpensTheLibraryAndAFileCopiedIntoTheRootShows)
{
    if (runCurrentTestInside(session()))
        return;
    tarvo::Localization& l10n = tarvo::Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const QString folders = l10n.tr(QStringLiteral("navigation.folders"));
    const QString settings = l10n.tr(QStringLiteral("navigation.settings"));
    const QString darkTheme = l10n.tr(QStringLiteral("settings.themeDark"));
    const QString lightTheme = l10n.tr(QStringLiteral("settings.themeLight"));
    ASSERT_TRUE(l10n.load(QStringLiteral("ar")));
    const QString arabicNewFolder = l10n.tr(QStringLiteral("library.newFolder"));
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const qsizetype arabic = tarvo::railLanguageCodes().indexOf(QStringLiteral("ar"));
    ASSERT_GE(arabic, 0);

    const QString clip = TestMedia::mp4(1);
    copyInto(clip, root() + QStringLiteral("/Holiday/first.mp4"));
    copyInto(clip, root() + QStringLiteral("/top.mp4"));
    confirmRootAfterAFirstRun();

    QProcess pelkin;
    startProgram(pelkin);
    ASSERT_EQ(drive({QStringLiteral("wait"), folders, QStringLiteral("60")}), 0) << pelkin.readAll().toStdString();
    ASSERT_EQ(drive({QStringLiteral("click"), folders}), 0);
    // The root's own file, and its folder in the tree.
    const bool listed = drive({QStringLiteral("wait"), QStringLiteral("top"), QStringLiteral("30")}) == 0;
    screenshot(QStringLiteral("pelkin-library-1-opened"));
    ASSERT_TRUE(listed) << runAtspiDriver({QStringLiteral("texts")}, programEnvironment()).output.toStdString();
    EXPECT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Holiday"), QStringLiteral("10")}), 0);

    // Copied in while the library is open: the watch brings it in.
    copyInto(clip, root() + QStringLiteral("/copied.mp4"));
    const bool copiedShows = drive({QStringLiteral("wait"), QStringLiteral("copied"), QStringLiteral("30")}) == 0;
    QTest::qWait(300);
    const bool startsDark = drive({QStringLiteral("wait"), lightTheme, QStringLiteral("1")}) == 0;
    screenshot(QStringLiteral("pelkin-library-2-") + (startsDark ? QStringLiteral("dark") : QStringLiteral("light")));
    EXPECT_TRUE(copiedShows);

    // The other theme, switched live in the settings, then back to the library.
    ASSERT_EQ(drive({QStringLiteral("click"), settings}), 0);
    const QString other = drive({QStringLiteral("wait"), darkTheme, QStringLiteral("20")}) == 0 ? darkTheme : lightTheme;
    ASSERT_EQ(drive({QStringLiteral("click"), other}), 0);
    QTest::qWait(800);
    ASSERT_EQ(drive({QStringLiteral("wait"), folders, QStringLiteral("20")}), 0);
    ASSERT_EQ(drive({QStringLiteral("click"), folders}), 0);
    EXPECT_EQ(drive({QStringLiteral("wait"), QStringLiteral("copied"), QStringLiteral("30")}), 0);
    QTest::qWait(300);
    screenshot(QStringLiteral("pelkin-library-3-") + (other == darkTheme ? QStringLiteral("dark") : QStringLiteral("light")));

    // Arabic, switched live from the rail: the library's own words follow at once.
    ASSERT_TRUE(chooseRailLanguage(programEnvironment(), pelkin.processId(), QStringLiteral("English"), arabic));
    EXPECT_EQ(drive({QStringLiteral("wait"), arabicNewFolder, QStringLiteral("30")}), 0)
        << runAtspiDriver({QStringLiteral("texts")}, programEnvironment()).output.toStdString();
    EXPECT_EQ(drive({QStringLiteral("wait"), QStringLiteral("copied"), QStringLiteral("10")}), 0);
    QTest::qWait(300);
    screenshot(QStringLiteral("pelkin-library-4-arabic-") + (other == darkTheme ? QStringLiteral("dark") : QStringLiteral("light")));

    pelkin.kill();
    pelkin.waitForFinished();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM physical_assets WHERE availability = 'available'")),
              QStringLiteral("3"));
    EXPECT_EQ(value(QStringLiteral("SELECT c.name FROM library_collections c JOIN library_collection_assignments s ON "
                                   "s.collection_id = c.id JOIN physical_assets a ON a.media_item_id = s.media_item_id "
                                   "WHERE a.filename = 'first.mp4'")),
              QStringLiteral("Holiday"));
}

} // namespace
