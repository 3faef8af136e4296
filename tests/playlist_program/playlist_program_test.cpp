// The playlist road as a user walks it: the real `tarvo` in a display of its own, a YouTube
// playlist link typed into the link field opens the playlist sheet, "Download all" makes one
// execution, and its three videos arrive as files ffprobe reads. The listing comes from a stand-in
// yt-dlp first on PATH that answers playlist listings with a recorded page of three entries and
// hands every other call to Debian's yt-dlp with the watch address turned into a clip served on
// 127.0.0.1; nothing leaves the test's own network namespace.
#include "core/l10n/localization.h"
#include "shell/left_nav_rail.h"
#include "support/program_brands.h"
#include "support/playlist_program_fixture.h"
#include "support/program_session_steps.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

namespace {

using namespace tarvo::test;


class PlaylistProgram : public PlaylistProgramTest {
protected:
    void screenshot(const QString& step) { PlaylistProgramTest::screenshot(QStringLiteral("playlist_program"), step); }

    QStringList listRows()
    {
        return runAtspiDriver({QStringLiteral("rows"), listName}, programEnvironment())
            .output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The home list's name in the language on show.
    QString listName = QStringLiteral("Downloads");
    // Clicks the execution's row and waits for its detail dialog over the three items and files.
    void openExecutionDetail(QProcess& tarvo)
    {
        // The row's name follows its progress: a name that changed between the read and the click
        // is read again.
        bool clicked = false;
        for (int attempt = 0; attempt < 10 && !clicked; ++attempt) {
            const QStringList rows = listRows().filter(QStringLiteral("Three clips"));
            clicked = !rows.isEmpty() && drive({QStringLiteral("click"), rows.first()}) == 0;
            if (!clicked)
                QTest::qWait(300);
        }
        ASSERT_TRUE(clicked) << listRows().join('\n').toStdString();
        ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("1 / 1"), QStringLiteral("30")}), 0)
            << shownTexts().toStdString() << tarvo.readAll().toStdString();
        const QString items = runAtspiDriver({QStringLiteral("rows"), QStringLiteral("Three clips")}, programEnvironment()).output;
        for (const QString& title : {QStringLiteral("Clip A"), QStringLiteral("Clip B"), QStringLiteral("Clip C")})
            EXPECT_TRUE(items.contains(title)) << items.toStdString();
        // Rows are read by their titles, never by file names.
        EXPECT_EQ(items.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 3) << items.toStdString();
        EXPECT_EQ(items.count(QStringLiteral(".mp4")), 0) << items.toStdString();
    }

    // Presses Escape and waits until the sheet or dialog that showed the text has gone.
    void escapeFrom(const QString& shown)
    {
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return drive({QStringLiteral("wait"), shown, QStringLiteral("0.2")}) != 0; }, 30000))
            << shownTexts().toStdString();
    }

    // Types the playlist link into the home field, named as the language on show names it, and
    // presses Enter.
    void openSheet(const QString& field = QStringLiteral("Address"))
    {
        ASSERT_TRUE(typeIntoField(programEnvironment(), field, QStringLiteral("https://www.youtube.com/playlist?list=PLthree")))
            << shownTexts().toStdString();
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    }
};

} // namespace

TEST_P(PlaylistProgram, APlaylistLinkOpensTheSheetAndDownloadAllMakesOneExecutionOfThreeFiles)
{
    if (runInside())
        return;

    TestHttpServer media;
    const QStringList clips{QStringLiteral("clipa"), QStringLiteral("clipb"), QStringLiteral("clipc")};
    ASSERT_TRUE(serveClips(media, TestMedia::mp4(2), clips));
    writePlaylistListing(listingsFile(), QStringLiteral("PLthree"), QStringLiteral("Three clips"), clips);

    QProcess tarvo;
    tarvo.setProcessEnvironment(programEnvironment());
    tarvo.setProcessChannelMode(QProcess::MergedChannels);
    const QString brand = QString::fromLatin1(GetParam());
    tarvo.start(buildDir() + QStringLiteral("/bin/") + brand, {});
    ASSERT_TRUE(tarvo.waitForStarted(30000));
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("60")}), 0)
        << tarvo.readAll().toStdString();

    openSheet();
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Download all"), QStringLiteral("60")}), 0)
        << shownTexts().toStdString() << tarvo.readAll().toStdString();
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Three clips")));
    screenshot(QStringLiteral("1-playlist-sheet"));

    ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Download all")}), 0);
    // A folder of its own needs the library root confirmed once.
    if (drive({QStringLiteral("wait"), QStringLiteral("OK"), QStringLiteral("15")}) == 0) {
        screenshot(QStringLiteral("2-confirm-library-root"));
        ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("OK")}), 0);
    }
    // The brand names its database file.
    QString database;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList files = QDir(env.path(QStringLiteral("home/Documents"))).entryList({QStringLiteral("*.db")});
            database = files.isEmpty() ? QString() : env.path(QStringLiteral("home/Documents/") + files.first());
            return countDatabaseRows(database, "SELECT COUNT(*) FROM downloads WHERE status = 'completed'") >= 3;
        },
        180000))
        << shownTexts().toStdString();
    screenshot(QStringLiteral("3-execution-on-home"));
    EXPECT_EQ(countDatabaseRows(database, "SELECT COUNT(*) FROM playlist_execution_sessions"), 1);
    EXPECT_EQ(countDatabaseRows(database, "SELECT COUNT(*) FROM playlist_execution_items WHERE state = 'completed'"), 3);

    // The execution is one row of the home list, whose detail dialog lists its three items with
    // their files.
    const QStringList rows = listRows();
    const QStringList executionRows = rows.filter(QStringLiteral("Three clips"));
    ASSERT_EQ(executionRows.size(), 1) << rows.join(QLatin1Char('\n')).toStdString();
    openExecutionDetail(tarvo);
    screenshot(QStringLiteral("4-execution-detail"));
    ASSERT_NO_FATAL_FAILURE(escapeFrom(QStringLiteral("1 / 1")));

    // The sheet again in the dark theme, then in Arabic.
    ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Dark")}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Light"), QStringLiteral("30")}), 0);
    openSheet();
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Download all"), QStringLiteral("60")}), 0);
    screenshot(QStringLiteral("5-playlist-sheet-dark"));
    ASSERT_NO_FATAL_FAILURE(escapeFrom(QStringLiteral("Download all")));
    screenshot(QStringLiteral("6-execution-row-dark"));
    openExecutionDetail(tarvo);
    screenshot(QStringLiteral("7-execution-detail-dark"));
    ASSERT_NO_FATAL_FAILURE(escapeFrom(QStringLiteral("1 / 1")));

    // After a live switch to Arabic: the sheet and the detail dialog, right to left, in dark and
    // in light.
    tarvo::Localization& l10n = tarvo::Localization::instance();
    ASSERT_TRUE(chooseRailLanguage(programEnvironment(), tarvo.processId(), QStringLiteral("English"),
                                   tarvo::railLanguageCodes().indexOf(QStringLiteral("ar"))));
    ASSERT_TRUE(l10n.load(QStringLiteral("ar")));
    const QString arabicField = l10n.tr(QStringLiteral("home.urlLabel"));
    listName = l10n.tr(QStringLiteral("downloads.title"));
    ASSERT_EQ(drive({QStringLiteral("wait"), arabicField, QStringLiteral("30")}), 0) << shownTexts().toStdString();
    for (const char* theme : {"dark", "light"}) {
        if (QLatin1String(theme) == QLatin1String("light")) {
            ASSERT_EQ(drive({QStringLiteral("click"), l10n.tr(QStringLiteral("settings.themeLight"))}), 0);
            ASSERT_EQ(drive({QStringLiteral("wait"), l10n.tr(QStringLiteral("settings.themeDark")), QStringLiteral("30")}), 0);
        }
        openSheet(arabicField);
        EXPECT_EQ(drive({QStringLiteral("wait"), l10n.tr(QStringLiteral("youtubePlaylistSurface.downloadAll")), QStringLiteral("60")}), 0)
            << shownTexts().toStdString();
        screenshot(QStringLiteral("8-playlist-sheet-arabic-%1").arg(QLatin1String(theme)));
        ASSERT_NO_FATAL_FAILURE(escapeFrom(l10n.tr(QStringLiteral("youtubePlaylistSurface.downloadAll"))));
        openExecutionDetail(tarvo);
        screenshot(QStringLiteral("9-execution-detail-arabic-%1").arg(QLatin1String(theme)));
        ASSERT_NO_FATAL_FAILURE(escapeFrom(QStringLiteral("1 / 1")));
    }
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));

    if (!quitFromTheKeyboard(programEnvironment(), tarvo)) {
        tarvo.terminate();
        tarvo.waitForFinished(10000);
    }
    if (tarvo.exitStatus() != QProcess::NormalExit)
        std::cerr << tarvo.readAll().toStdString();

    EXPECT_EQ(checkedMediaFiles(), 3);
}

INSTANTIATE_TEST_SUITE_P(EachBrand, PlaylistProgram,
                         tarvo::test::programBrandsWithRoadsOfTheirOwn(),
                         playlistProgramBrandName);
