// Following as a user meets it in the real Pelkin program, in a display, session bus and network of
// its own: two followed channels with new uploads wait in the program's database; the rail's
// Following entry shows them with their unread counts and feed, in light and dark, and in Arabic
// after a live switch of the language. The screen is grabbed at each step.
//
// And the whole road of a followed channel: its listing comes from a server on 127.0.0.1 through a
// yt-dlp that answers listings from there and hands every other run to Debian's yt-dlp; the
// program's own scheduled scan finds three uploads, downloads them by itself into the watch
// settings' folder and announces them in one desktop notice; a rescan admits nothing more.
#include "core/database/app_database.h"
#include "core/l10n/localization.h"
#include "features/youtube_channel/data/channel_subscription_local_data_source.h"
#include "shell/left_nav_rail.h"
#include "features/settings/domain/entities/format_preset_extended.h"
#include "support/pelkin_library_root.h"
#include "support/program_session_test.h"
#include "support/await.h"
#include "support/inner_session.h"
#include "support/program_session_steps.h"
#include "support/mock_notification_daemon.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <sqlite3.h>

#include <csignal>
#include <memory>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// The program under test, taken from the build folder; SetUp skips the tests when this file does
// not exist.
const QString kPelkin = tarvo::test::buildDir() + QStringLiteral("/bin/tarvo-pelkin");

class FollowingProgram : public ProgramSessionTest {
protected:
    InnerSession programSession() const override
    {
        return sessionWithTools({QStringLiteral("xdotool"), QStringLiteral("ffmpeg"), QStringLiteral("ffprobe"), QStringLiteral("yt-dlp")});
    }
    void SetUp() override
    {
        ProgramSessionTest::SetUp();
        // The base class may have skipped the test already, in which case this second check is
        // left out.
        if (!IsSkipped() && !QFileInfo::exists(kPelkin))
            GTEST_SKIP() << "this build has no Pelkin program";
    }
    // The database, the library and the download folder all lie under this path in the test's
    // temporary environment.
    QString home() const { return env.path(QStringLiteral("home")); }
    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment e = programEnvironmentInside(home());
        if (!toolsFolder.isEmpty())
            e.insert(QStringLiteral("PATH"), toolsFolder + QLatin1Char(':') + e.value(QStringLiteral("PATH")));
        return e;
    }
    QString databasePath() const { return home() + QStringLiteral("/Documents/pelkin.db"); }
    // One statement on the program's database while it runs (it keeps a write-ahead log), the first
    // column of each row as text.
    QStringList sql(const QString& statement) const
    {
        // A failed open or prepare yields an empty list, not an error. Callers take value(0), so a
        // missing row reads as an empty string and as 0 after toInt().
        QStringList rows;
        sqlite3* db = nullptr;
        // Without the create flag a missing database makes the open fail, instead of leaving an
        // empty file where the program expects its own.
        if (sqlite3_open_v2(databasePath().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            // The program may be writing at this moment, so a locked database is waited for up to
            // ten seconds.
            sqlite3_busy_timeout(db, 10000);
            sqlite3_stmt* query = nullptr;
            if (sqlite3_prepare_v2(db, statement.toUtf8().constData(), -1, &query, nullptr) == SQLITE_OK)
                while (sqlite3_step(query) == SQLITE_ROW) {
                    // SQLite's text pointer is valid only until the next step, so it is copied at
                    // once. A NULL column still adds a row, as an empty string.
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
                    rows << (text ? QString::fromUtf8(text) : QString());
                }
            // Finalizing a null statement does nothing, so this also fits a prepare that failed.
            sqlite3_finalize(query);
        }
        // Closed after a failed open too, since SQLite can hand out a handle even then. The
        // statement has to be finalized first, or the close would be refused as busy.
        sqlite3_close(db);
        return rows;
    }
    // A yt-dlp first on the program's PATH: listings come from the listing server, every other run
    // is Debian's yt-dlp.
    void installListingYtDlp(const QUrl& listing)
    {
        // Setting the folder is also what makes programEnvironment() put it on the PATH.
        toolsFolder = env.path(QStringLiteral("tools"));
        // The two strings are Python expressions: which runs to answer, and the text to answer
        // with. The empty ProxyHandler makes the fetch go straight to the test's server, whatever
        // proxy the environment names.
        ASSERT_TRUE(writeYtDlpStandIn(
            toolsFolder, QStringLiteral("'--flat-playlist' in sys.argv"),
            QStringLiteral("urllib.request.build_opener(urllib.request.ProxyHandler({})).open('%1').read().decode()")
                .arg(listing.toString())));
    }
    QString toolsFolder;
    // Marker files of the holding yt-dlp: while hold exists, a run for the held media writes
    // reached and waits until the program that started it is gone.
    QString holdFile() const { return toolsFolder + QStringLiteral("/hold"); }
    // Its appearance tells the test that the held run has really begun.
    QString reachedFile() const { return toolsFolder + QStringLiteral("/reached"); }
    void installHoldingListingYtDlp(const QUrl& listing, const QString& heldMedia)
    {
        toolsFolder = env.path(QStringLiteral("tools"));
        const QString listingRun = QStringLiteral("'--flat-playlist' in sys.argv");
        // True while the hold file exists and some argument contains the media's path, so other
        // media pass on to the real yt-dlp even during a hold.
        const QString held = QStringLiteral("(os.path.exists('%1') and any('%2' in a for a in sys.argv))").arg(holdFile(), heldMedia);
        // A listing run is answered first and so is not held. A held run creates the reached file,
        // then compares its parent's process id every 0.2 seconds; once the starter has died the
        // id changes, the loop ends and the run answers with an empty text.
        ASSERT_TRUE(writeYtDlpStandIn(
            toolsFolder, listingRun + QStringLiteral(" or ") + held,
            QStringLiteral("(urllib.request.build_opener(urllib.request.ProxyHandler({})).open('%1').read().decode() if %2 else "
                           "(lambda parent: (open('%3', 'w').close(), [__import__('time').sleep(0.2) for _ in "
                           "iter(lambda: os.getppid() == parent, False)], '')[2])(os.getppid()))")
                .arg(listing.toString(), listingRun, reachedFile())));
    }
    QString s3State() const
    {
        // Empty while the upload has not been discovered, otherwise the admission state the
        // program last stored.
        return sql(QStringLiteral("SELECT admission_state FROM subscription_discovered_items WHERE remote_media_id = 's3'")).value(0);
    }
    // Following from the rail, then its toolbar's Check now.
    void checkNowFromFollowing()
    {
        Localization& l10n = Localization::instance();
        // The labels are looked up in the test's own copy of the translations, so this works while
        // the program shows English.
        ASSERT_TRUE(l10n.load(QStringLiteral("en")));
        const QString following = l10n.tr(QStringLiteral("navigation.following"));
        const QString checkNow = l10n.tr(QStringLiteral("followingWorkspace.checkNow"));
        // The long limit covers the program's start. A failed assertion leaves just this helper,
        // which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(drive({QStringLiteral("wait"), following, QStringLiteral("60")}), 0) << shownTexts().toStdString();
        ASSERT_EQ(drive({QStringLiteral("click"), following}), 0);
        ASSERT_EQ(drive({QStringLiteral("wait"), checkNow, QStringLiteral("30")}), 0) << shownTexts().toStdString();
        ASSERT_EQ(drive({QStringLiteral("click"), checkNow}), 0);
    }
    QString tool(const QString& program, const QStringList& arguments)
    {
        // Run with the program's environment so that the tool reaches the same display and
        // session.
        return runSessionTool(programEnvironment(), program, arguments);
    }
    // Zero means the driver did what was asked, for instance found the text before the given
    // seconds ran out.
    int drive(const QStringList& arguments) { return runAtspiDriver(arguments, programEnvironment()).exitCode; }
    // Everything the driver can read on screen at this moment, used for checks and to explain a
    // failed wait.
    QString shownTexts() { return runAtspiDriver({QStringLiteral("texts")}, programEnvironment()).output; }
    void screenshot(const QString& step) { grabSessionScreen(programEnvironment(), QStringLiteral("following_program"), step); }

    // The Skyline channel's listing on the server, newest first, each entry a 127.0.0.1 MP4.
    void serveSkyline(TestHttpServer& server, const QStringList& ids)
    {
        // One two-second clip serves for every upload; the entries differ in address and title.
        const QString clip = TestMedia::mp4(2);
        ASSERT_FALSE(clip.isEmpty());
        // The date in the yyyyMMdd form that yt-dlp uses for upload_date, counted in UTC.
        const QString today = QDateTime::currentDateTimeUtc().date().toString(QStringLiteral("yyyyMMdd"));
        QJsonArray entries;
        for (const QString& id : ids) {
            server.routeFile(QStringLiteral("/media/%1.mp4").arg(id), clip, "video/mp4");
            entries << QJsonObject{{"_type", "url"},
                                   {"id", id},
                                   {"url", server.url(QStringLiteral("/media/%1.mp4").arg(id)).toString()},
                                   {"title", QStringLiteral("Skyline Films — episode ") + id},
                                   {"upload_date", today},
                                   {"duration", 2}};
        }
        // The channel id has to equal the one followSkylineDownloadingInto() subscribes to, so
        // that the listing and the subscription speak of the same channel.
        const QByteArray listing = QJsonDocument(QJsonObject{{"_type", "playlist"},
                                                             {"id", "UCskyline"},
                                                             {"channel_id", "UCskyline"},
                                                             {"channel", "Skyline Films"},
                                                             {"uploader_id", "@skyline"},
                                                             {"channel_url", "https://www.youtube.com/@skyline"},
                                                             {"entries", entries}})
                                       .toJson(QJsonDocument::Compact);
        // The listing is captured by value because the route goes on answering after this function
        // has returned.
        server.route("GET", QStringLiteral("/listing.json"),
                     [listing](const HttpRequest&) { return HttpResponse::text(200, listing, "application/json"); });
    }
    // Followed before with s2 and s1 as the baseline, due now, and downloading by itself into a
    // folder of its own with a preset that never asks.
    void followSkylineDownloadingInto(TestHttpServer& server, const QString& folder)
    {
        // A start nobody watches files into the library only once its root is confirmed.
        confirmPelkinLibraryRoot(home(), kPelkin, home() + QStringLiteral("/Library"));
        // The helper above may have failed inside its own body, which does not stop this one by
        // itself.
        ASSERT_FALSE(HasFatalFailure());
        QDir().mkpath(folder);
        QDir().mkpath(home() + QStringLiteral("/Documents"));
        // Local to this function, so the test's connection is closed before the program opens the
        // same file.
        db::AppDatabase database(db::AppDatabase::Options{.path = databasePath()});
        ChannelSubscriptionLocalDataSource local(database);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        awaitTask(local.subscribe({.id = QStringLiteral("UCskyline"),
                                   .title = QStringLiteral("Skyline Films"),
                                   .uploaderId = QStringLiteral("@skyline"),
                                   .webpageUrl = QStringLiteral("https://www.youtube.com/@skyline")}));
        ChannelSubscriptionLocalDataSource::Discovery baseline;
        baseline.sourceId = QStringLiteral("UCskyline");
        // The baseline is dated an hour back, so the scan under test is clearly a later one.
        baseline.now = now.addSecs(-3600);
        // Marked as not new, these two are what the channel already had. A listing of s5 to s1
        // therefore leaves three uploads to find, and one of s3 to s1 leaves one.
        for (const QString& id : {QStringLiteral("s2"), QStringLiteral("s1")})
            baseline.candidates << SubscriptionDiscoveryCandidate{
                .remoteMediaId = id,
                .sourceUrl = server.url(QStringLiteral("/media/%1.mp4").arg(id)).toString(),
                .title = QStringLiteral("Skyline Films — episode ") + id,
                .isNew = false};
        baseline.latestVideoId = QStringLiteral("s2");
        // A minute in the past, so the channel is already due when the program first looks.
        baseline.nextCheckAt = now.addSecs(-60);
        awaitTask(local.reconcileDiscovery(baseline));
        FormatPresetExtended preset;
        preset.id = QStringLiteral("following_best");
        preset.name = QStringLiteral("Best");
        // The mode asks for both the notice and the download. The preset travels as its id and as
        // its full JSON, together with the folder the test later inspects.
        awaitTask(local.setWatchConfiguration(QStringLiteral("UCskyline"),
                                              SubscriptionAutoDownloadConfig{.presetId = preset.id,
                                                                             .preset = preset.toJson(),
                                                                             .destinationPath = folder},
                                              24, SubscriptionWatchMode::notifyAndAutoDownload));
    }
    // The caller owns the returned process. A start that fails gives null, and the object is
    // deleted here.
    QProcess* startProgram()
    {
        auto* program = new QProcess;
        program->setProcessEnvironment(programEnvironment());
        // Error output is merged in, so readAll() in a failure message shows both streams.
        program->setProcessChannelMode(QProcess::MergedChannels);
        program->start(kPelkin, {});
        return program->waitForStarted(30000) ? program : (delete program, nullptr);
    }

    // Two channels followed with a baseline, and three uploads found since on the first.
    void seed()
    {
        // The program has not run yet, so the folder its database belongs in must be made here.
        QDir().mkpath(home() + QStringLiteral("/Documents"));
        db::AppDatabase database(db::AppDatabase::Options{.path = home() + QStringLiteral("/Documents/pelkin.db")});
        ChannelSubscriptionLocalDataSource local(database);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Items are given newest first and must not be empty, because the first one's id is stored
        // as the latest video.
        const auto follow = [&](const QString& id, const QString& name, const QList<std::pair<QString, bool>>& items) {
            awaitTask(local.subscribe({.id = id,
                                       .title = name,
                                       .uploaderId = QStringLiteral("@") + id.toLower(),
                                       .webpageUrl = QStringLiteral("https://www.youtube.com/@") + id.toLower()}));
            ChannelSubscriptionLocalDataSource::Discovery discovery;
            for (const auto& [video, isNew] : items)
                discovery.candidates << SubscriptionDiscoveryCandidate{
                    .remoteMediaId = video,
                    .sourceUrl = QStringLiteral("https://www.youtube.com/watch?v=") + video,
                    .title = name + QStringLiteral(" — episode ") + video,
                    .publishedAt = now.addDays(-1),
                    .isNew = isNew};
            discovery.sourceId = id;
            discovery.now = now;
            discovery.latestVideoId = items.first().first;
            // Not due for a day: the program's poll leaves them alone while the test looks.
            discovery.nextCheckAt = now.addDays(1);
            awaitTask(local.reconcileDiscovery(discovery));
        };
        // Three of the four are new, which is where the "3 new" status and the "New 3" toggle come
        // from.
        follow(QStringLiteral("Skyline"), QStringLiteral("Skyline Films"),
               {{QStringLiteral("s4"), true}, {QStringLiteral("s3"), true}, {QStringLiteral("s2"), true},
                {QStringLiteral("s1"), false}});
        // A channel with nothing new, to show that such a channel is listed as well.
        follow(QStringLiteral("Harbour"), QStringLiteral("Harbour Radio"), {{QStringLiteral("h1"), false}});
    }
};

// The rail's Following shows the followed channels with their new uploads; its Follow source opens
// the search sheet on channels, whose Instagram tab finds a typed profile and offers to follow it.
// In light, in dark, and in Arabic after a live switch of the language.
TEST_F(FollowingProgram, TheRailOpensFollowedChannelsWithTheirNewUploadsAndFollowSourceOffersAnInstagramProfile)
{
    // A true result means this run has nothing left to do, so the body below is skipped.
    if (runInside())
        return;
    // Filled before the program starts, so its first look at the database finds both channels.
    seed();
    Localization& l10n = Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const QString following = l10n.tr(QStringLiteral("navigation.following"));
    const QString followSource = l10n.tr(QStringLiteral("followingWorkspace.followSource"));
    const QString sheetField = l10n.tr(QStringLiteral("youtubeSearch.searchChannelsPlaceholder"));
    const QString follow = l10n.tr(QStringLiteral("youtubeSearch.follow"));
    const QString dark = l10n.tr(QStringLiteral("settings.themeDark"));
    const QString light = l10n.tr(QStringLiteral("settings.themeLight"));
    // Arabic is loaded just long enough to look up one label; English comes back right after, to
    // match the program's first language.
    ASSERT_TRUE(l10n.load(QStringLiteral("ar")));
    const QString arabicSources = l10n.tr(QStringLiteral("followingWorkspace.sources"));
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    // The language is later chosen by its place in the rail's list, so a missing entry, -1, has to
    // stop the test here.
    const qsizetype arabic = tarvo::railLanguageCodes().indexOf(QStringLiteral("ar"));
    ASSERT_GE(arabic, 0);

    QProcess program;
    program.setProcessEnvironment(programEnvironment());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(kPelkin, {});
    ASSERT_TRUE(program.waitForStarted(30000));
    ASSERT_EQ(drive({QStringLiteral("wait"), following, QStringLiteral("60")}), 0) << program.readAll().toStdString();
    ASSERT_EQ(drive({QStringLiteral("click"), following}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Skyline Films"), QStringLiteral("30")}), 0)
        << shownTexts().toStdString();
    // One snapshot serves the checks that follow, apart from the toggle, which is waited for by
    // itself.
    const QString texts = shownTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Harbour Radio"))) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("3 new"))) << "the first channel's status line";
    EXPECT_EQ(drive({QStringLiteral("wait"), QStringLiteral("New 3"), QStringLiteral("10")}), 0) << "the feed's unread toggle";
    EXPECT_TRUE(texts.contains(QStringLiteral("Skyline Films — episode s4"))) << texts.toStdString();
    screenshot(QStringLiteral("pelkin-1-light"));

    // Opens the sheet, finds the profile, takes a picture and closes the sheet, so it can be
    // repeated in the other theme. Its assertions leave just the lambda, hence the
    // ASSERT_NO_FATAL_FAILURE around the calls.
    const auto findProfile = [&](const QString& step) {
        ASSERT_EQ(drive({QStringLiteral("wait"), followSource, QStringLiteral("30")}), 0) << shownTexts().toStdString();
        ASSERT_EQ(drive({QStringLiteral("click"), followSource}), 0);
        ASSERT_EQ(drive({QStringLiteral("wait"), sheetField, QStringLiteral("30")}), 0) << shownTexts().toStdString();
        // The keys go to whatever has the focus, and no click is made on the field: this relies on
        // the opened sheet having put the focus there.
        tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                                         QStringLiteral("@harbour.pics")});
        ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Instagram")}), 0) << shownTexts().toStdString();
        // The profile's row is read as one element named by the profile.
        ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("@harbour.pics, Instagram profile"), QStringLiteral("30")}), 0)
            << shownTexts().toStdString();
        EXPECT_EQ(drive({QStringLiteral("wait"), follow, QStringLiteral("10")}), 0) << shownTexts().toStdString();
        screenshot(step);
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        // Waits until the field can no longer be found. A sheet still closing could otherwise be
        // taken for the newly opened one on the next call.
        ASSERT_TRUE(QTest::qWaitFor([&] { return drive({QStringLiteral("wait"), sheetField, QStringLiteral("0.5")}) != 0; }, 30000));
    };
    ASSERT_NO_FATAL_FAILURE(findProfile(QStringLiteral("pelkin-6-sheet-instagram-light")));

    ASSERT_EQ(drive({QStringLiteral("click"), dark}), 0);
    // The switch is named for the theme it leads to, so the light label appearing shows that dark
    // is now on.
    EXPECT_EQ(drive({QStringLiteral("wait"), light, QStringLiteral("30")}), 0) << shownTexts().toStdString();
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Skyline Films")));
    screenshot(QStringLiteral("pelkin-2-dark"));
    ASSERT_NO_FATAL_FAILURE(findProfile(QStringLiteral("pelkin-7-sheet-instagram-dark")));

    // The rail's language control is found under its present name, "English".
    ASSERT_TRUE(chooseRailLanguage(programEnvironment(), program.processId(), QStringLiteral("English"), arabic));
    // The Arabic label shows in the running program, which proves the switch needs no restart.
    EXPECT_EQ(drive({QStringLiteral("wait"), arabicSources, QStringLiteral("30")}), 0) << shownTexts().toStdString();
    screenshot(QStringLiteral("pelkin-3-arabic-dark"));

    EXPECT_TRUE(quitFromTheKeyboard(programEnvironment(), program)) << "Ctrl+Q ends the program";
    // A program that ignored Ctrl+Q is ended here, so that it does not outlive the test; the
    // expectation above has already recorded the failure.
    if (program.state() != QProcess::NotRunning) {
        program.terminate();
        program.waitForFinished(10000);
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAll().toStdString();
}

TEST_F(FollowingProgram, AScheduledScanDownloadsNewUploadsByItselfAndAnnouncesThemOnce)
{
    if (runInside())
        return;
    // Brought up before the program, so that a notice sent by the first scan has a receiver.
    SessionNotificationDaemon notices;
    ASSERT_TRUE(notices.isUp()) << "python3-dbusmock's notification daemon";

    TestHttpServer server;
    ASSERT_TRUE(server.start());
    // Five uploads against a baseline of two leave s3, s4 and s5 as the new ones.
    ASSERT_NO_FATAL_FAILURE(serveSkyline(server, {QStringLiteral("s5"), QStringLiteral("s4"), QStringLiteral("s3"),
                                                  QStringLiteral("s2"), QStringLiteral("s1")}));
    // Must come before programEnvironment() is read below, or the program would find the system's
    // yt-dlp first.
    installListingYtDlp(server.url(QStringLiteral("/listing.json")));
    const QString folder = home() + QStringLiteral("/Followed");
    ASSERT_NO_FATAL_FAILURE(followSkylineDownloadingInto(server, folder));

    QProcess program;
    program.setProcessEnvironment(programEnvironment());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(kPelkin, {});
    ASSERT_TRUE(program.waitForStarted(30000));
    // Matches names that end in .mp4, so a download still named .part is not counted.
    const auto files = [&] {
        return QDir(folder).entryList({QStringLiteral("*.mp4")}, QDir::Files);
    };
    // The first scheduled pass, a minute after start: three new items, each downloaded once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return files().size() >= 3 && sql(QStringLiteral(
        "SELECT COUNT(*) FROM downloads WHERE status = 'completed'")).value(0).toInt() >= 3; }, 150000))
        << "files: " << files().join(',').toStdString() << "\n" << program.readAll().toStdString();
    // Sorted by id so that the comparison does not depend on the order in which the downloads
    // finished.
    EXPECT_EQ(sql(QStringLiteral("SELECT remote_media_id FROM subscription_discovered_items WHERE read_state = 'unread' "
                                 "AND admission_state = 'admitted' ORDER BY remote_media_id")),
              (QStringList{"s3", "s4", "s5"}));
    // A probe that finds streams shows that the file is real media and not just a name in the
    // folder.
    for (const QString& file : files()) {
        const QJsonObject probe = TestMedia::probe(folder + QLatin1Char('/') + file);
        EXPECT_FALSE(probe.value(QStringLiteral("streams")).toArray().isEmpty()) << file.toStdString();
    }
    // Counts rows of every status, so an extra queued or failed download would be noticed too.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM downloads")).value(0).toInt(), 3);

    // The user's Check now rescans at once: the three are announced in one notice and nothing more
    // is admitted.
    const QString checked = sql(QStringLiteral("SELECT last_checked FROM subscribed_channels")).value(0);
    ASSERT_NO_FATAL_FAILURE(checkNowFromFollowing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sql(QStringLiteral("SELECT last_checked FROM subscribed_channels")).value(0) != checked
                                             && notices.summaries().size() >= 1; }, 90000))
        << "notices: " << notices.summaries().join(',').toStdString();
    // Comparing the whole list rules out a second notice as well as one notice per upload.
    EXPECT_EQ(notices.summaries(), QStringList{QStringLiteral("3 new uploads")});
    // The notice goes out before the rescan's admission: the run is over once Check now takes
    // clicks again.
    const QString checkNow = Localization::instance().tr(QStringLiteral("followingWorkspace.checkNow"));
    // The button is polled until the driver reports it as enabled. Counting sooner could miss a
    // download that the rescan was still about to admit.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return runAtspiDriver({QStringLiteral("enabled"), checkNow}, programEnvironment()).output.trimmed() == "true"; },
        60000))
        << shownTexts().toStdString();
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM downloads")).value(0).toInt(), 3) << "a rescan admits nothing";
    EXPECT_EQ(files().size(), 3);
    EXPECT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Skyline Films — episode s5"), QStringLiteral("30")}), 0)
        << shownTexts().toStdString();
    screenshot(QStringLiteral("pelkin-4-downloaded-by-itself"));

    // Leaving by the keyboard is not what this test checks, so a program that stays open is ended
    // without a failure.
    if (!quitFromTheKeyboard(programEnvironment(), program)) {
        program.terminate();
        program.waitForFinished(10000);
    }
}

} // namespace

namespace {

// Kills the program while it is admitting an upload and starts it again on the same home, then
// checks that the upload ends up with one download row and one file.
TEST_F(FollowingProgram, KilledDuringAnAdmissionTheProgramRecoversItOnceAtTheNextStart)
{
    if (runInside())
        return;
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    // With s2 and s1 in the baseline, s3 is the one upload to be admitted.
    ASSERT_NO_FATAL_FAILURE(serveSkyline(server, {QStringLiteral("s3"), QStringLiteral("s2"), QStringLiteral("s1")}));
    ASSERT_NO_FATAL_FAILURE(installHoldingListingYtDlp(server.url(QStringLiteral("/listing.json")), QStringLiteral("/media/s3.mp4")));
    const QString folder = home() + QStringLiteral("/Followed");
    ASSERT_NO_FATAL_FAILURE(followSkylineDownloadingInto(server, folder));
    QFile hold(holdFile());
    ASSERT_TRUE(hold.open(QIODevice::WriteOnly));
    hold.close();

    // The user's Check now finds s3 and begins its admission, whose yt-dlp run is held: the
    // program is killed there.
    std::unique_ptr<QProcess> first(startProgram());
    ASSERT_TRUE(first);
    ASSERT_NO_FATAL_FAILURE(checkNowFromFollowing());
    // From here on the admission is known to be under way, so the kill does not depend on timing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(reachedFile()); }, 90000)) << first->readAll().toStdString();
    const QString cutAt = s3State();
    // Either state is accepted, as the held run may belong to the admission itself or come just
    // after its state was stored.
    EXPECT_TRUE(cutAt == "admitting" || cutAt == "admitted") << cutAt.toStdString();
    // Kept for the failure message further down; no check depends on it.
    const QString downloadsAtKill = sql(QStringLiteral("SELECT COUNT(*) FROM downloads")).value(0);
    ::kill(pid_t(first->processId()), SIGKILL);
    ASSERT_TRUE(first->waitForFinished(30000));
    // SIGKILL gives the program no chance to tidy up, and the crash status confirms that it ended
    // that way.
    EXPECT_EQ(first->exitStatus(), QProcess::CrashExit);
    // Removed before the second start, because the new program's run for s3 would otherwise be
    // held as well.
    ASSERT_TRUE(QFile::remove(holdFile()));

    // The next start repairs the cut-short admission; then the user's Check now (or, failing that,
    // the first scheduled pass) admits s3 once, downloaded whole.
    std::unique_ptr<QProcess> second(startProgram());
    ASSERT_TRUE(second);
    // The restarted program must move the item out of "admitting" by itself, before the test
    // clicks anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s3State() != QStringLiteral("admitting"); }, 60000)) << "the start-up repair";
    ASSERT_NO_FATAL_FAILURE(checkNowFromFollowing());
    const auto files = [&] { return QDir(folder).entryList({QStringLiteral("*.mp4")}, QDir::Files); };
    // Waits for both signs of success, since the database row and the file need not appear at the
    // same moment.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return sql(QStringLiteral("SELECT COUNT(*) FROM downloads WHERE status = 'completed'")).value(0).toInt() >= 1
                   && files().size() >= 1;
        },
        120000))
        << "downloads at the kill: " << downloadsAtKill.toStdString() << "\n"
        << second->readAll().toStdString();
    // Gives a second, unwanted download two seconds to appear before the rows are counted.
    QTest::qWait(2000);
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM downloads")).value(0).toInt(), 1) << "nothing doubled";
    EXPECT_EQ(files().size(), 1);
    // The comparison inside the query yields 1 when the item points at the sole download row, so
    // "admitted/1" checks the state and the link together.
    EXPECT_EQ(sql(QStringLiteral("SELECT admission_state || '/' || (download_id = (SELECT id FROM downloads)) FROM "
                                 "subscription_discovered_items WHERE remote_media_id = 's3'")),
              QStringList{QStringLiteral("admitted/1")});
    // A file cut short by the kill could still carry the right name, so its streams are probed
    // too.
    const QJsonObject probe = TestMedia::probe(folder + QLatin1Char('/') + files().value(0));
    EXPECT_FALSE(probe.value(QStringLiteral("streams")).toArray().isEmpty());
    screenshot(QStringLiteral("pelkin-5-after-restart"));

    if (!quitFromTheKeyboard(programEnvironment(), *second)) {
        second->terminate();
        second->waitForFinished(10000);
    }
}

} // namespace
