// A playlist execution that outlives a killed program, as a user would meet it: an execution of a
// six-entry playlist left in the database starts from start-up recovery as a row of the home list,
// prepares at most three items ahead of one concurrent download, is killed with SIGKILL during its
// third download, and after the restart resumes that download where it stopped and finishes with
// six files, none of them a second copy. The listing comes from the stand-in yt-dlp; Debian's
// yt-dlp downloads the clips, trickled from 127.0.0.1.
#include "core/database/sqlite_connection.h"
#include "core/storage/preferences_store.h"
#include "features/settings/domain/entities/format_preset_extended.h"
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

const QStringList kSixClips{QStringLiteral("clipa"), QStringLiteral("clipb"), QStringLiteral("clipc"),
                            QStringLiteral("clipd"), QStringLiteral("clipe"), QStringLiteral("clipf")};

class PlaylistRecoveryProgram : public PlaylistProgramTest {
protected:
    QStringList listRows()
    {
        return runAtspiDriver({QStringLiteral("rows"), QStringLiteral("Downloads")}, programEnvironment())
            .output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Opens the menu of the row that names the text, as a right click does, and picks its first
    // entry with the keyboard once the menu holds it: the menu's popup is not in the accessibility
    // tree. The row's name follows its progress, so a name that changed in between is read again.
    bool chooseFirstRowMenuEntry(const QProcess& tarvo, const QString& rowText, const QString& step)
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            const QStringList rows = listRows().filter(rowText);
            const QStringList before = shownWindowIdsOf(programEnvironment(), tarvo.processId());
            if (!rows.isEmpty() && drive({QStringLiteral("menu"), rows.first()}) == 0) {
                if (!focusWindowShownAfter(programEnvironment(), tarvo.processId(), before))
                    return false;
                tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Down")});
                screenshot(step);
                tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
                return true;
            }
            QTest::qWait(300);
        }
        return false;
    }
    void screenshot(const QString& step)
    {
        PlaylistProgramTest::screenshot(QStringLiteral("playlist_recovery_program"), step);
    }
    // The largest partial download under the home folder, work folders included.
    qint64 largestPartialFile() const
    {
        qint64 largest = 0;
        for (QDirIterator it(env.path(QStringLiteral("home")), {QStringLiteral("*.part")}, QDir::Files | QDir::Hidden,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            largest = std::max(largest, QFileInfo(it.next()).size());
        return largest;
    }

};

} // namespace

TEST_P(PlaylistRecoveryProgram, AKilledExecutionResumesItsDownloadAfterTheRestartAndEndsWithSixFiles)
{
    if (runInside())
        return;

    // The third clip, the one the kill interrupts, trickles slowly enough that the kill lands
    // mid-way; the others come ten times faster, still slow enough that the items prepared ahead
    // are seen waiting on the one download.
    TestHttpServer media;
    BytesRouteOptions trickled;
    trickled.trickleBytes = 32 * 1024;
    trickled.trickleInterval = std::chrono::milliseconds(100);
    BytesRouteOptions quicker = trickled;
    quicker.trickleBytes = 320 * 1024;
    const QString clip = TestMedia::mp4(6, QSize(640, 360));
    ASSERT_TRUE(serveClips(media, clip, kSixClips, quicker));
    media.routeFile(QStringLiteral("/clipc.mp4"), clip, "video/mp4", trickled);
    writePlaylistListing(listingsFile(), QStringLiteral("PLsix"), QStringLiteral("Six clips"), kSixClips);

    // A first run makes the database and the preferences; then the execution a killed run left
    // behind is written into them, with one concurrent download.
    {
        QProcess first;
        startProgram(first);
        quitProgram(first);
    }
    // A program that never came up (its display went away, say) ends the test instead of every
    // later wait.
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(database().isEmpty());
    {
        tarvo::db::SqliteConnection c;
        c.open(database());
        c.execute(QStringLiteral(
                      "INSERT INTO playlist_execution_sessions (id, source_url, source_playlist_id, title, state, "
                      "selection_mode, default_preset_json, created_at, updated_at) VALUES ('exec-six', "
                      "'https://www.youtube.com/playlist?list=PLsix', 'yt_PLsix', 'Six clips', 'enumerating', "
                      "'entire_playlist', ?, strftime('%s','now'), strftime('%s','now'))"),
                  {tarvo::FormatPresetExtended{}.toJsonText()});
    }
    QString preferences;
    for (QDirIterator it(env.path(QStringLiteral("home/.local/share")), {QStringLiteral("preferences.json")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        preferences = it.next();
    ASSERT_FALSE(preferences.isEmpty());
    {
        tarvo::PreferencesStore store(preferences);
        store.setInt(QStringLiteral("settings_max_concurrent_downloads"), 1);
    }

    QProcess tarvo;
    startProgram(tarvo);
    if (HasFatalFailure())
        return;
    // Start-up recovery runs the execution: it is one row of the home list.
    QStringList rows;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(rows = listRows()).filter(QStringLiteral("Six clips")).isEmpty(); }, 60000))
        << rows.join(QLatin1Char('\n')).toStdString() << executionState();
    screenshot(QStringLiteral("1-execution-row"));

    // Its menu pauses the execution and its downloads, and resumes them.
    {
        ASSERT_TRUE(chooseFirstRowMenuEntry(tarvo, QStringLiteral("Six clips"), QStringLiteral("1a-menu-pause")))
            << listRows().join('\n').toStdString();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return count("SELECT COUNT(*) FROM playlist_execution_sessions WHERE id = 'exec-six' AND control_intent = 'pause'") == 1 &&
                       count("SELECT COUNT(*) FROM downloads WHERE status = 'downloading'") == 0;
            },
            30000))
            << executionState();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !listRows().filter(QStringLiteral("Six clips")).filter(QStringLiteral("Paused")).isEmpty(); },
                                    30000))
            << listRows().join('\n').toStdString();
        screenshot(QStringLiteral("1b-execution-paused"));
        ASSERT_TRUE(chooseFirstRowMenuEntry(tarvo, QStringLiteral("Six clips"), QStringLiteral("1c-menu-resume")))
            << listRows().join('\n').toStdString();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return count("SELECT COUNT(*) FROM playlist_execution_sessions WHERE id = 'exec-six' AND control_intent = 'run'") == 1;
            },
            30000))
            << executionState();
    }

    // At most three items hold unfinished downloads, all the way to the third download.
    int mostUnfinished = 0;
    const bool third = QTest::qWaitFor(
        [&] {
            mostUnfinished = std::max(mostUnfinished, count("SELECT COUNT(*) FROM playlist_execution_items WHERE "
                                                            "download_id IS NOT NULL AND state <> 'completed'"));
            return count("SELECT COUNT(*) FROM downloads WHERE status = 'completed'") == 2 &&
                   largestPartialFile() > 64 * 1024;
        },
        180000);
    ASSERT_TRUE(third) << shownTexts().toStdString() << executionState();
    EXPECT_LE(mostUnfinished, 3);
    EXPECT_GE(count("SELECT COUNT(*) FROM playlist_execution_items"), 6);
    screenshot(QStringLiteral("2-third-download"));
    tarvo.kill();
    tarvo.waitForFinished(10000);
    media.clearRequests();

    QProcess again;
    startProgram(again);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            mostUnfinished = std::max(mostUnfinished, count("SELECT COUNT(*) FROM playlist_execution_items WHERE "
                                                            "download_id IS NOT NULL AND state <> 'completed'"));
            return count("SELECT COUNT(*) FROM playlist_execution_items WHERE state = 'completed'") == 6;
        },
        240000))
        << shownTexts().toStdString() << again.readAll().toStdString();
    EXPECT_LE(mostUnfinished, 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM playlist_execution_sessions WHERE id = 'exec-six' AND state = 'completed'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM downloads"), 6) << "no second download of an item";

    // The interrupted download went on from where it stopped.
    qint64 resumedFrom = 0;
    for (const HttpRequest& request : media.requests()) {
        const QByteArray range = request.header("Range");
        if (range.startsWith("bytes="))
            resumedFrom = std::max(resumedFrom, range.mid(6, range.indexOf('-') - 6).toLongLong());
    }
    EXPECT_GT(resumedFrom, 0);

    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            rows = listRows().filter(QStringLiteral("Six clips"));
            return rows.size() == 1 && rows.first().contains(QStringLiteral("Completed 6")) &&
                   !rows.first().contains(QStringLiteral("Downloading"));
        },
        30000))
        << rows.join(QLatin1Char('\n')).toStdString();
    screenshot(QStringLiteral("3-execution-completed"));
    ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Dark")}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Light"), QStringLiteral("30")}), 0);
    screenshot(QStringLiteral("4-execution-completed-dark"));
    quitProgram(again);

    EXPECT_EQ(checkedMediaFiles(), 6);
}

INSTANTIATE_TEST_SUITE_P(EachBrand, PlaylistRecoveryProgram,
                         tarvo::test::programBrandsWithRoadsOfTheirOwn(),
                         playlistProgramBrandName);
