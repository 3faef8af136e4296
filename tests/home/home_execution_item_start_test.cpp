// One item of an execution started through the real home screen: analysed with the execution's
// options, filed in the execution's own player playlist, and, for a one-click execution resumed
// with the user's choice, started from the analysis that choice was made over.
#include "download_start/start_fixture.h"

#include "core/database/queries/user_playlist_queries.h"
#include "core/l10n/localization.h"
#include "core/widgets/app_snack_bar.h"
#include "features/downloads/domain/entities/cookie_file_lease.h"
#include "features/downloads/domain/entities/playlist_group_ids.h"
#include "features/downloads/domain/entities/retry_download_plan.h"
#include "features/home/presentation/composition/home_execution_item_start.h"
#include "features/home/presentation/home/home_screen.h"
#include "core/providers/provider_container.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_values.h"
#include "features/youtube_playlist/presentation/providers/youtube_playlist_providers.h"

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Sends one item of a stored playlist execution through startHomeExecutionItem() on a shown
// HomeScreen and checks the analysis options, the outcome and the stored records. SetUp() builds
// the screen on the base fixture's server, database and use case; accepted() stores an execution
// and item() describes its one video. services() gives the start its hooks, which log what they
// are asked before a real analysis runs. The hooks read fixture members at call time, so a test
// sets sign-in values before it starts the item. TearDown() waits for monitored downloads, because
// they use the base fixture's database.
class HomeExecutionItemStartTest : public StartTest {
protected:
    void SetUp() override
    {
        StartTest::SetUp();
        // A skip raised in the base set-up leaves that function alone, and this one would
        // otherwise go on to use a server and a database that were not prepared.
        if (IsSkipped())
            return;
        server.routeFile(QStringLiteral("/clip.mp4"), TestMedia::mp4(2), "video/mp4");
        settings.downloadPath = save;
        settings.usePlatformSubfolders = false;
        // A decoy: services() hands out rotation addresses, so an analysis carrying this address
        // would show that the single proxy had been taken from the settings instead of the
        // rotation.
        settings.proxyUrl = QStringLiteral("http://single.proxy.test:1");
        // The executions' records in the same database file as the downloads.
        container.overrideWithValue(db::databaseProvider, std::shared_ptr<db::AppDatabase>(database.get(), [](db::AppDatabase*) {}));
        // The read comes after the override so that the repository is resolved against the test's
        // database. The override's pointer has a deleter that does nothing, since the base fixture
        // keeps ownership of the database.
        executions = container.readShared(playlistExecutionRepositoryProvider);
        HomeScreenDependencies deps;
        deps.analyse = [this](QString url) {
            // Counted apart from the analyses made through services(): an item's start is expected
            // to leave this road unused, and two tests check that the count stays at zero.
            ++plainAnalyses;
            return analysis->call(url);
        };
        // The screen borrows the fixture's use case. The empty deleter keeps the shared pointer
        // from destroying an object that useCase still owns when the screen goes.
        deps.start.startDownload = std::shared_ptr<StartDownloadUseCase>(useCase.get(), [](StartDownloadUseCase*) {});
        deps.repository = repository;
        deps.settings = [this] { return settings; };
        deps.extractionHistory.remember = [this](QString url, VideoInfo) { remembered << url; };
        deps.cookieSources = [] {
            // The three browser sources hold different values, so that the first test can tell
            // whether each one arrived in its own option: the browser, its fallback and the
            // fallback chain.
            return ExtractionCookieSources{QStringLiteral("firefox"), QStringLiteral("chromium"),
                                           QStringList{QStringLiteral("chromium"), QStringLiteral("brave")}};
        };
        deps.cookiesFileForUrl = [this](QString url) -> QCoro::Task<std::shared_ptr<const CookieFileLease>> {
            // A lease is given for the one link held in signedInUrl. A test that leaves that
            // member unset therefore runs its item without a sign-in, and the logged cookies path
            // is nullopt.
            co_return url == signedInUrl ? std::make_shared<HeldCookies>(cookiesPath) : nullptr;
        };
        screen = std::make_unique<HomeScreen>(std::move(deps));
        screen->resize(900, 600);
        screen->show();
    }
    void TearDown() override
    {
        // A skipped set-up may leave no use case, and then there is nothing to wait for.
        if (useCase) {
            const Result<QList<DownloadEntity>> all = awaitTask(repository->getAllDownloads());
            const QList<DownloadEntity> started = all.isSuccess() ? *all.dataOrNull() : QList<DownloadEntity>{};
            // The wait runs the event loop, so downloads can go on to their end meanwhile. The
            // list is read once before it, which is enough because the test body is over and
            // starts nothing more.
            EXPECT_TRUE(QTest::qWaitFor([&] {
                return std::none_of(started.begin(), started.end(), [&](const DownloadEntity& d) { return useCase->isMonitoring(d.id); });
            }, 120000));
        }
        // The screen goes first because its hooks read this fixture and borrow its use case; then
        // the repository and the container that supplied it; the base tear-down, with the
        // database, comes last.
        screen.reset();
        executions.reset();
        container.dispose();
        StartTest::TearDown();
    }

    // Stores an execution through the repository, then sets in SQL the two columns the command
    // does not carry, and reads the session back so that the returned value has them. A session
    // that cannot be read fails the expectation and comes back default-made, so the caller does
    // not touch an empty optional.
    PlaylistExecutionSession accepted(const QString& id, const QString& playerPlaylist, bool singleMedia = false)
    {
        PlaylistExecutionCommand c;
        c.id = id;
        c.sourceUrl = server.url(QStringLiteral("/list")).toString();
        c.title = QStringLiteral("Evening talks");
        c.selectionMode = PlaylistExecutionSelectionMode::explicitIds;
        // The same id that item() gives its video, so the item belongs to the execution's
        // selection.
        c.selectedVideoIds = {QStringLiteral("v1")};
        c.defaultPresetJson = QStringLiteral(R"({"id":"p","maxResolution":720})");
        // Awaited before the updates below: they address the session by its id and would change no
        // row if it were not stored yet.
        awaitFuture(executions->accept(c));
        awaitFuture(database->run<qint64>([id, playerPlaylist, singleMedia](db::SqliteConnection& connection) {
            // The playlist is created under the id the session is about to point to, so that the
            // item's download has a playlist to be filed in.
            db::upsertUserPlaylist(connection, playerPlaylist, QStringLiteral("Evening talks"));
            // Marks the session as one made from a single link. The tests that pass true also
            // choose an id beginning with "hero-", and two of them assert isHeroSingleRequest() on
            // the session read back.
            if (singleMedia)
                connection.execute(QStringLiteral("UPDATE playlist_execution_sessions SET source_kind = 'single_media' WHERE id = ?"),
                                   {id});
            return connection.execute(QStringLiteral("UPDATE playlist_execution_sessions SET resolved_player_playlist_id = ? "
                                                     "WHERE id = ?"),
                                      {playerPlaylist, id});
        }));
        const std::optional<PlaylistExecutionSession> session = awaitFuture(executions->getSession(id));
        EXPECT_TRUE(session);
        return session.value_or(PlaylistExecutionSession{});
    }
    // Title and picture are both filled, which is the case where the listing's own values go to
    // the analysis. Tests of an unnamed item, an article or another preset change a copy of this
    // one.
    PlaylistExecutionItem item(const QString& executionId)
    {
        PlaylistExecutionItem i;
        i.executionId = executionId;
        i.videoId = QStringLiteral("v1");
        i.canonicalUrl = server.url(QStringLiteral("/clip.mp4")).toString();
        i.title = QStringLiteral("Listed title");
        i.thumbnail = server.url(QStringLiteral("/thumb.jpg")).toString();
        return i;
    }
    // A new set of hooks for each call, but over the same repository and the same pending choices.
    // A second start in one test therefore finds what the first one left waiting.
    HomeExecutionItemStart services()
    {
        HomeExecutionItemStart s;
        s.repository = executions;
        s.heroChoices = heroChoices;
        s.analyseWith = [this](QString url, std::optional<QString> cookiesFile, ExtractVideoInfoOptions options) {
            // The options are logged as the start asked for them, before the copy below is
            // stripped, so the expectations still see the proxy and the browsers that the real
            // analysis does without.
            analysedWith << options;
            analysedUrls << url;
            analysedCookies << cookiesFile;
            // The stand-in proxy names no real server: the item's own analysis goes direct.
            ExtractVideoInfoOptions direct = options;
            direct.proxyUrl.reset();
            // No browser of the machine is read by the test.
            direct.cookiesFromBrowser.reset();
            direct.cookiesFromBrowserFallback.reset();
            direct.cookiesFromBrowserFallbackChain.reset();
            // The cookies path is logged but not passed on: the tests only name that file and do
            // not create it.
            return analysis->call(url, std::nullopt, direct);
        };
        // Each call takes the next proxy of the rotation, so that a second pick for one item shows.
        s.resolveProxy = [this] {
            // The counter rises before one is added to it, so the first pick gives port 2 and a
            // second would give port 3. The first test expects port 2 both in the analysis and in
            // the stored download.
            return std::optional<QString>(QStringLiteral("http://rotation.proxy.test:%1").arg(++proxyPicks + 1));
        };
        return s;
    }
    // The route the item's download keeps in its stored plan.
    std::optional<QString> downloadRoute(qint64 id)
    {
        // The route is read from the plan in the database, not from the start's result. A plan
        // that cannot be parsed and a plan without a proxy both return nullopt; the expectation
        // below tells the two apart.
        const std::optional<RetryDownloadPlan> plan = RetryDownloadPlan::tryFromJsonString(read(id).executionPlanJson);
        EXPECT_TRUE(plan) << "the download keeps no readable plan";
        return plan ? plan->route.proxyUrl : std::nullopt;
    }

    // A lease that holds nothing but the path. It neither creates nor removes a file, so a test
    // may name one that does not exist.
    class HeldCookies : public CookieFileLease {
    public:
        explicit HeldCookies(QString path) : m_path(std::move(path)) {}
        QString path() const override { return m_path; }

    private:
        QString m_path;
    };

    SettingsState settings;
    ProviderContainer container;
    std::shared_ptr<PlaylistExecutionRepository> executions;
    // Kept outside services() because a one-click execution leaves its analysis here in one start
    // and takes it up in another, under the session's id.
    std::shared_ptr<PendingHeroChoices> heroChoices = std::make_shared<PendingHeroChoices>();
    std::unique_ptr<HomeScreen> screen;
    QList<ExtractVideoInfoOptions> analysedWith;
    QStringList analysedUrls;
    QStringList remembered;
    // An analysis without a sign-in adds a nullopt entry, so the length of this list equals the
    // number of analyses made through services().
    QList<std::optional<QString>> analysedCookies;
    QString signedInUrl;
    QString cookiesPath;
    int plainAnalyses = 0;
    int proxyPicks = 0;
};

TEST_F(HomeExecutionItemStartTest, AnItemIsAnalysedWithTheExecutionsOptionsAndFiledInItsPlayerPlaylist)
{
    const PlaylistExecutionSession session = accepted(QStringLiteral("e1"), QStringLiteral("upl_evening"));
    // The link is taken from the same item that is started, because the cookies hook compares
    // whole links.
    signedInUrl = item(session.id).canonicalUrl;
    cookiesPath = env.path(QStringLiteral("signed-cookies.txt"));
    const PlaylistMaterializationResult result =
        awaitTask(startHomeExecutionItem(screen.get(), services(), session, item(session.id)), std::chrono::seconds(120));
    ASSERT_EQ(result.outcome, PlaylistMaterializationOutcome::queued) << result.errorMessage.value_or(QString()).toStdString();
    ASSERT_EQ(analysedWith.size(), 1);
    EXPECT_EQ(plainAnalyses, 0);
    EXPECT_EQ(analysedWith[0].proxyUrl, QStringLiteral("http://rotation.proxy.test:2")) << "the rotation, not the single proxy";
    EXPECT_EQ(analysedCookies, QList<std::optional<QString>>{cookiesPath}) << "the site's sign-in reaches the analysis";
    EXPECT_EQ(analysedWith[0].sourcePageTitle, QStringLiteral("Listed title"));
    EXPECT_EQ(analysedWith[0].sourcePageThumbnail, server.url(QStringLiteral("/thumb.jpg")).toString());
    EXPECT_EQ(analysedWith[0].engine, settings.downloadEngine);
    EXPECT_EQ(analysedWith[0].cookiesFromBrowser, QStringLiteral("firefox"));
    EXPECT_EQ(analysedWith[0].cookiesFromBrowserFallback, QStringLiteral("chromium"));
    EXPECT_EQ(analysedWith[0].cookiesFromBrowserFallbackChain, (QStringList{QStringLiteral("chromium"), QStringLiteral("brave")}));
    ASSERT_EQ(result.downloadIds.size(), 1);
    // Together with the next check this shows one pick serving both steps. A second pick for the
    // download would raise the count to 2 and store port 3, while the analysis had used port 2.
    EXPECT_EQ(proxyPicks, 1) << "one route per item";
    EXPECT_EQ(downloadRoute(result.downloadIds.first()), analysedWith[0].proxyUrl) << "the download goes the analysis's way";
    const QList<qint64> members = awaitFuture(database->run<QList<qint64>>(
        [](db::SqliteConnection& connection) { return db::userPlaylistDownloadIds(connection, QStringLiteral("upl_evening")); }));
    EXPECT_EQ(members, result.downloadIds);
}

// A one-click execution of a link whose download is still on its way starts nothing: the user is
// told the copy is running, and the item is skipped, so that the execution ends completed and no
// row reading "Cancelled" or "Something went wrong" joins the running copy's.
TEST_F(HomeExecutionItemStartTest, AOneClickItemWhoseOutputIsAlreadyComingIsSkippedWithANotice)
{
    // The two executions differ in id and in player playlist but carry the same item link. What
    // makes the second one a duplicate is therefore the output, not the execution it belongs to.
    const PlaylistExecutionSession first = accepted(QStringLiteral("hero-first"), QStringLiteral("upl_first"), true);
    const PlaylistMaterializationResult started =
        awaitTask(startHomeExecutionItem(screen.get(), services(), first, item(first.id)), std::chrono::seconds(120));
    ASSERT_EQ(started.outcome, PlaylistMaterializationOutcome::queued) << started.errorMessage.value_or(QString()).toStdString();
    ASSERT_EQ(started.downloadIds.size(), 1);
    DownloadEntity running = read(started.downloadIds.first());
    // Set on the copy given to the screen, so the test does not depend on whether the short clip
    // has finished by now. The stored record keeps its real status.
    running.status = DownloadStatus::downloading;
    screen->setDownloads({running});
    const auto records = [this] {
        const Result<QList<DownloadEntity>> all = awaitTask(repository->getAllDownloads());
        return all.isSuccess() ? int(all.dataOrNull()->size()) : -1;
    };
    const int before = records();

    const PlaylistExecutionSession again = accepted(QStringLiteral("hero-again"), QStringLiteral("upl_again"), true);
    const PlaylistMaterializationResult second =
        awaitTask(startHomeExecutionItem(screen.get(), services(), again, item(again.id)), std::chrono::seconds(120));
    // The outcome must be skipped without ids and without an error: deriveTerminalExecutionState()
    // is checked below to turn a lone skipped item into a completed execution.
    EXPECT_EQ(second.outcome, PlaylistMaterializationOutcome::skipped) << second.errorMessage.value_or(QString()).toStdString();
    EXPECT_TRUE(second.downloadIds.isEmpty());
    EXPECT_EQ(second.errorMessage, std::nullopt);
    EXPECT_EQ(records(), before) << "no second download";
    auto* notice = qobject_cast<SnackCard*>(AppSnackBar::currentCard(screen.get()));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->look().message, l10n(QStringLiteral("downloads.existingCopyRunning")));
    // What the coordinator makes of the one skipped item: a completed execution, which the history
    // does not show as a row of its own.
    EXPECT_EQ(deriveTerminalExecutionState({PlaylistExecutionItemState::skipped}), PlaylistExecutionState::completed);
}

// An item its listing did not name is analysed with the title and picture its quick preview found.
TEST_F(HomeExecutionItemStartTest, AnUnnamedItemIsAnalysedWithItsPreviewsTitleAndPicture)
{
    const PlaylistExecutionSession session = accepted(QStringLiteral("e5"), QStringLiteral("upl_unnamed"));
    PlaylistExecutionItem unnamed = item(session.id);
    // Blank instead of missing, which shows that a title made of spaces also gives way to the
    // preview's.
    unnamed.title = QStringLiteral(" ");
    unnamed.thumbnail.reset();
    VideoPreview preview;
    preview.title = QStringLiteral("Previewed title");
    preview.thumbnailUrl = server.url(QStringLiteral("/preview.jpg")).toString();
    const PlaylistMaterializationResult result =
        awaitTask(startHomeExecutionItem(screen.get(), services(), session, unnamed, preview), std::chrono::seconds(120));
    EXPECT_EQ(result.outcome, PlaylistMaterializationOutcome::queued) << result.errorMessage.value_or(QString()).toStdString();
    ASSERT_EQ(analysedWith.size(), 1);
    EXPECT_EQ(analysedWith[0].sourcePageTitle, preview.title);
    EXPECT_EQ(analysedWith[0].sourcePageThumbnail, preview.thumbnailUrl);
    EXPECT_EQ(analysedCookies, QList<std::optional<QString>>{std::nullopt}) << "no sign-in for this site";
}

// In these rows the page is returned when the media id begins with "structured:", the platform is
// unknown, and the page link, once trimmed, is neither blank nor the media link itself. Each row
// after the first breaks one of these conditions and gets nullopt; the first has spaces round the
// page link and gets it back trimmed.
TEST(HomeExecutionArticlePage, OnlyAStructuredItemOfAnUnknownSiteIsAnalysedAtItsPage)
{
    const QString media = QStringLiteral("https://cdn.site.test/a.mp4");
    const QString page = QStringLiteral("https://site.test/story");
    struct Case {
        const char* name;
        std::optional<QString> mediaId;
        std::optional<QString> raw;
        QString platform;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        {"an article's media", QStringLiteral("structured:1"), QStringLiteral("  ") + page + QStringLiteral(" "),
         QStringLiteral("unknown"), page},
        {"the page is the media", QStringLiteral("structured:1"), media, QStringLiteral("unknown"), std::nullopt},
        {"no page", QStringLiteral("structured:1"), QStringLiteral(" "), QStringLiteral("unknown"), std::nullopt},
        {"a known site", QStringLiteral("structured:1"), page, QStringLiteral("youtube"), std::nullopt},
        {"not structured", QStringLiteral("v1"), page, QStringLiteral("unknown"), std::nullopt},
        {"no media id", std::nullopt, page, QStringLiteral("unknown"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(structuredArticleSourcePageUrl(c.mediaId, media, c.raw, c.platform), c.expected) << c.name;
}

// An article's media is analysed at the page it was found on, preferring that media; the analysis
// is remembered like any other.
TEST_F(HomeExecutionItemStartTest, AnArticlesMediaIsAnalysedAtItsPageAndRemembered)
{
    const PlaylistExecutionSession session = accepted(QStringLiteral("e3"), QStringLiteral("upl_article"));
    PlaylistExecutionItem article = item(session.id);
    article.sourcePlatform = QStringLiteral("unknown");
    article.canonicalMediaId = QStringLiteral("structured:clip");
    // The query makes the page a different link from the media while the server still answers it
    // with the same clip, so the analysis succeeds and the two addresses can be told apart.
    const QString page = server.url(QStringLiteral("/clip.mp4")).toString() + QStringLiteral("?story=1");
    article.rawUrl = page;
    const PlaylistMaterializationResult result =
        awaitTask(startHomeExecutionItem(screen.get(), services(), session, article), std::chrono::seconds(120));
    EXPECT_EQ(result.outcome, PlaylistMaterializationOutcome::queued) << result.errorMessage.value_or(QString()).toStdString();
    ASSERT_EQ(analysedUrls, QStringList{page});
    EXPECT_EQ(analysedWith[0].preferredResolvedMediaUrl, article.canonicalUrl);
    EXPECT_EQ(remembered, QStringList{page});
}

// A one-click execution whose preset matches nothing waits for the user; its item shows the
// title the analysis found meanwhile.
TEST_F(HomeExecutionItemStartTest, AOneClickExecutionWithoutAMatchWaitsShowingTheAnalysedTitle)
{
    const PlaylistExecutionSession session = accepted(QStringLiteral("hero-e4"), QStringLiteral("upl_wait"), true);
    ASSERT_TRUE(session.isHeroSingleRequest());
    const PlaylistExecutionItem listed = item(session.id);
    PlaylistExecutionItemSeed seed;
    seed.videoId = listed.videoId;
    seed.canonicalUrl = listed.canonicalUrl;
    seed.title = listed.title;
    // The item has to exist in the repository, because the test later reads its stored title.
    // Claiming it next puts it in the state in which an item is handed to its start.
    ASSERT_TRUE(awaitFuture(executions->materializeItems(session.id, {seed}, 0)));
    std::optional<PlaylistExecutionItem> claimed =
        awaitFuture(executions->claimNextForPreparation(session.id, QStringLiteral("attempt-1"), QStringLiteral("owner-1")));
    ASSERT_TRUE(claimed);
    PlaylistExecutionItem waiting = *claimed;
    // The scope names a platform the local link does not belong to, so the preset does not apply
    // and a one-click execution has to wait for the user.
    waiting.requestedPresetJson = QStringLiteral(R"({"id":"elsewhere","maxResolution":720,"platformScope":"youtube"})");
    const PlaylistMaterializationResult result =
        awaitTask(startHomeExecutionItem(screen.get(), services(), session, waiting), std::chrono::seconds(120));
    ASSERT_EQ(result.outcome, PlaylistMaterializationOutcome::awaitingChoice) << result.errorMessage.value_or(QString()).toStdString();
    ASSERT_TRUE(heroChoices->contains(session.id));
    const QString analysedTitle = heroChoices->value(session.id).info.title;
    ASSERT_FALSE(analysedTitle.isEmpty());
    // Guards the check that follows: if the analysis had found the listed title, an unchanged row
    // would look like an updated one.
    ASSERT_NE(analysedTitle, waiting.title.value_or(QString()));
    const std::optional<PlaylistExecutionItem> stored = awaitFuture(executions->getItem(session.id, waiting.videoId));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, analysedTitle);
    // Claimed again before the user chose, it waits again over the same analysis.
    const PlaylistMaterializationResult again =
        awaitTask(startHomeExecutionItem(screen.get(), services(), session, waiting), std::chrono::seconds(120));
    EXPECT_EQ(again.outcome, PlaylistMaterializationOutcome::awaitingChoice);
    EXPECT_EQ(analysedWith.size(), 1) << "the waiting analysis is used, not a new one";
}

TEST_F(HomeExecutionItemStartTest, AOneClickExecutionResumedWithAChoiceIsNotAnalysedAgain)
{
    PlaylistExecutionSession session = accepted(QStringLiteral("hero-e2"), QStringLiteral("upl_one"), true);
    ASSERT_TRUE(session.isHeroSingleRequest());
    // Made with the fixture's own helper, outside services() and the screen, so it adds to neither
    // count and the zero expected below speaks for the start alone.
    const VideoInfo earlier = analyse(QStringLiteral("/clip.mp4"));
    BatchDownloadPlan plan;
    plan.outcome = BatchDownloadPlanOutcome::ready;
    plan.quality = earlier.availableQualities.first();
    // Filed under the session's id, as a ready plan with the quality the user is taken to have
    // picked. The start looks it up there and goes straight to the download.
    heroChoices->insert(session.id, PendingHeroChoice{earlier, plan, FormatPresetExtended{}});
    const PlaylistMaterializationResult result =
        awaitTask(startHomeExecutionItem(screen.get(), services(), session, item(session.id)), std::chrono::seconds(120));
    EXPECT_EQ(result.outcome, PlaylistMaterializationOutcome::queued) << result.errorMessage.value_or(QString()).toStdString();
    EXPECT_TRUE(analysedWith.isEmpty() && plainAnalyses == 0) << "the stored analysis is used";
    // The choice is used up by the start, so a later start of the same execution would not find it
    // again.
    EXPECT_FALSE(heroChoices->contains(session.id));
}

} // namespace
} // namespace tarvo::test
