// The real Pelkin program: the rail's playlist entry opens the playlist workspace, which lists a
// user playlist stored in the database; opening it shows its media, and the folders entry's tree
// leads back to the same workspace.
#include "core/database/app_database.h"
#include "core/database/queries/media_identity_queries.h"
#include "core/database/queries/user_playlist_queries.h"
#include "core/database/table_writes.h"
#include "core/l10n/localization.h"

#include "library_program/pelkin_program_test.h"
#include "support/await.h"
#include "support/test_media.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

class PlaylistWorkspaceProgram : public PelkinProgramTest {
protected:
    // A finished download of a clip in the root, in a user playlist of its own.
    void storePlaylist(const QString& clipName, const QString& id, const QString& title)
    {
        // The root must already exist, since QFile::copy makes no folders, and clipName must be
        // new there, since it does not overwrite either.
        ASSERT_TRUE(QFile::copy(TestMedia::mp4(1), QDir(root()).filePath(clipName)));
        db::AppDatabase database(db::AppDatabase::Options{databaseFile(), {}});
        db::DownloadsCompanion values;
        // Nothing is fetched from this address: the file was copied above and the row is stored as
        // already completed. The row gets no title and no playing time.
        values.url = QStringLiteral("https://media.test/") + clipName;
        values.filename = clipName;
        values.savePath = root();
        values.status = QStringLiteral("completed");
        values.downloadMethod = QStringLiteral("native");
        // The task takes its own copy of the values, and the wait is needed because the playlist
        // is built from the row id it returns.
        const qint64 download = awaitFuture(database.run<qint64>(std::function<qint64(db::SqliteConnection&)>(
            [values](db::SqliteConnection& c) {
                // The row comes first because mediaItemIdForDownload is given its id. That call's
                // result is dropped; the download's id is what the playlist call needs.
                const qint64 row = db::insertInto(c, values);
                db::mediaItemIdForDownload(c, row);
                return row;
            })));
        // The list holds this one download, so the playlist has exactly one item, which the last
        // check of the test counts under the same id.
        awaitFuture(db::createUserPlaylistWithDownloads(database, {download}, id, title));
    }
};

TEST_F(PlaylistWorkspaceProgram, ThePlaylistEntryListsAndOpensAStoredPlaylist)
{
    if (runCurrentTestInside(session()))
        return;
    Localization& l10n = Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    // The entries and theme names are looked up in the English texts, because the driver finds
    // things on screen by the words they show.
    const QString playlistsEntry = l10n.tr(QStringLiteral("navigation.playlist"));
    const QString folders = l10n.tr(QStringLiteral("navigation.folders"));
    const QString lightTheme = l10n.tr(QStringLiteral("settings.themeLight"));
    const QString darkTheme = l10n.tr(QStringLiteral("settings.themeDark"));
    const QString settings = l10n.tr(QStringLiteral("navigation.settings"));
    confirmRootAfterAFirstRun();
    // The place between the first run and the real start matters: the first run leaves the
    // database and the root to write into, and the program started below finds the playlist
    // already stored.
    storePlaylist(QStringLiteral("road-clip.mp4"), QStringLiteral("user_road"), QStringLiteral("Road trip"));

    QProcess pelkin;
    pelkin.setProcessEnvironment(programEnvironment());
    pelkin.setProcessChannelMode(QProcess::MergedChannels);
    pelkin.start(program(), {});
    ASSERT_TRUE(pelkin.waitForStarted(30000));
    ASSERT_EQ(drive({QStringLiteral("wait"), playlistsEntry, QStringLiteral("60")}), 0) << pelkin.readAll().toStdString();
    ASSERT_EQ(drive({QStringLiteral("click"), playlistsEntry}), 0);
    // Kept in a variable so that the screenshot is taken even when the playlist is missing; the
    // assertion follows it and adds the texts on screen.
    const bool listed = drive({QStringLiteral("wait"), QStringLiteral("Road trip"), QStringLiteral("30")}) == 0;
    // A probe, not a check: finding the light theme's name is read as the dark theme being in use.
    // It only picks the ending of the screenshot's name.
    const bool dark = drive({QStringLiteral("wait"), lightTheme, QStringLiteral("1")}) == 0;
    screenshot(QStringLiteral("pelkin-playlists-1-overview-") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
    ASSERT_TRUE(listed) << runAtspiDriver({QStringLiteral("texts")}, programEnvironment()).output.toStdString();
    EXPECT_EQ(drive({QStringLiteral("wait"), QStringLiteral("New playlist"), QStringLiteral("5")}), 0);

    // Opening it shows its one clip and the play button.
    ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Road trip")}), 0);
    // The playlist's page is searched for the file name with its extension; the folders view
    // further down is searched for the name without it.
    const bool opened = drive({QStringLiteral("wait"), QStringLiteral("road-clip.mp4"), QStringLiteral("30")}) == 0;
    screenshot(QStringLiteral("pelkin-playlists-2-detail"));
    EXPECT_TRUE(opened) << runAtspiDriver({QStringLiteral("texts")}, programEnvironment()).output.toStdString();
    EXPECT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Play all"), QStringLiteral("5")}), 0);
    // One stored item gives the count, and the total is expected to read zero, as storePlaylist
    // sets no playing time on the row.
    EXPECT_EQ(drive({QStringLiteral("wait"), QStringLiteral("1 item  ·  00:00"), QStringLiteral("5")}), 0);

    // The folders entry's tree has a playlists node that leads back to the workspace.
    ASSERT_EQ(drive({QStringLiteral("click"), folders}), 0);
    EXPECT_EQ(drive({QStringLiteral("wait"), QStringLiteral("road-clip"), QStringLiteral("30")}), 0);
    screenshot(QStringLiteral("pelkin-playlists-3-folders"));

    // The other theme, switched live in the settings, then the workspace again.
    ASSERT_EQ(drive({QStringLiteral("click"), settings}), 0);
    // Dark is chosen if its name turns up within the wait, otherwise light. The choice also names
    // the last screenshot, so it has to be kept past the click.
    const QString other = drive({QStringLiteral("wait"), darkTheme, QStringLiteral("20")}) == 0 ? darkTheme : lightTheme;
    ASSERT_EQ(drive({QStringLiteral("click"), other}), 0);
    // Gives the live switch time to settle before the next click.
    QTest::qWait(800);
    ASSERT_EQ(drive({QStringLiteral("click"), playlistsEntry}), 0);
    EXPECT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Road trip"), QStringLiteral("30")}), 0);
    QTest::qWait(300);
    screenshot(QStringLiteral("pelkin-playlists-4-overview-") + (other == darkTheme ? QStringLiteral("dark") : QStringLiteral("light")));

    // The program is stopped before the count, so the value is what the whole session left behind:
    // opening the playlist, leaving it and coming back neither dropped its item nor doubled it.
    pelkin.kill();
    pelkin.waitForFinished();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM user_playlist_items WHERE playlist_id = 'user_road'")),
              QStringLiteral("1"));
}

} // namespace
