// The program's one start of an analysed link, as every road reaches it: the cookies it hands the
// engine, the proxy route it takes, the vault inbox it gives back whenever nothing was created, the
// running copy it refuses and the folder it makes.
#include "core/config/brand_config.h"
#include "core/errors/app_exception.h"
#include "features/downloads/domain/repositories/download_starts.h"
#include "features/vault/domain/entities/vault_download_destination.h"

#include "support/await.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// The engines' side of the start: keeps each request, creates a record or fails as told.
class RecordingUseCase : public AnalysedDownloadStarts {
public:
    // Holds the requests in call order, so tests read them by index. A request is appended before
    // the failure check, so a refused one is listed too.
    QList<StartDownloadRequest> requests;
    // Stays in force for every later call until a test resets it; unset means each call creates a
    // record.
    std::optional<QString> failWith;
    // Travels as the extra data of the exception and matters only while failWith is set; a null
    // QVariant stands for a plain failure.
    QVariant failData;
    // Takes the request by value, so the coroutine owns its copy. It never suspends and touches no
    // network or disk: the recorded request and the returned result are all it produces.
    QCoro::Task<Result<DownloadEntity>> call(StartDownloadRequest request) override
    {
        requests.append(request);
        if (failWith)
            co_return Result<DownloadEntity>::failure(AppException::download(*failWith, std::nullopt, failData));
        DownloadEntity created;
        // The id is the number of requests so far: 1 for the first call, 2 for the second. A test
        // that clears the list between rows starts again at 1.
        created.id = requests.size();
        created.savePath = request.savePath;
        co_return Result<DownloadEntity>::success(created);
    }
};

// Only carries a path. No file is created or removed here, so the cookie test compares path
// strings and nothing else.
class FileLease : public CookieFileLease {
public:
    explicit FileLease(QString path) : m_path(std::move(path)) {}
    QString path() const override { return m_path; }

private:
    QString m_path;
};

class OneStartTest : public test::TempEnvTest {
protected:
    // Fills in just the engine and the list of running downloads; a test adds the callbacks it is
    // about, such as cookies, proxy, vault or tracking. Each call returns a fresh set, but all
    // sets share one engine and one running list.
    DownloadStartDependencies deps()
    {
        DownloadStartDependencies d;
        d.useCase = engine;
        // Reads the member when it is called, not when deps() is, so a record added to running
        // afterwards is still seen. It captures the fixture, which must outlive the dependencies.
        d.downloads = [this] { return DownloadList(running); };
        return d;
    }
    // A complete set of choices that starts without further changes. Tests vary one or two fields
    // of it, so a different outcome comes from those fields.
    DownloadStartChoices choices(const QString& url = QStringLiteral("https://example.com/watch?v=1"))
    {
        DownloadStartChoices c;
        c.info.url = url;
        c.info.title = QStringLiteral("Clip");
        c.info.downloadMethod = QStringLiteral("ytdlp");
        c.quality.qualityText = QStringLiteral("720p");
        c.quality.mediaType = MediaType::video;
        c.quality.encryptedUrl = QStringLiteral("ytdlp:720p");
        c.settings.downloadPath = env.path(QStringLiteral("save"));
        // Without the subfolder the save path is the download path itself, which lets the running
        // copies below be given a matching savePath with a plain cleanPath.
        c.settings.usePlatformSubfolders = false;
        return c;
    }
    // Builds a new DownloadStarts for each call and keeps it alive until the task has finished.
    // Callbacks may therefore capture the caller's locals by reference. Whatever must last from
    // one start to the next has to sit in the fixture or in the dependencies.
    DownloadStartOutcome start(DownloadStartDependencies d, DownloadStartChoices c)
    {
        const std::shared_ptr<DownloadStarts> starts = makeDownloadStarts(std::move(d));
        return test::awaitTask(starts->start(std::move(c)));
    }

    // Shared with every set of dependencies, so its requests can still be read after start() has
    // dropped its DownloadStarts.
    std::shared_ptr<RecordingUseCase> engine = std::make_shared<RecordingUseCase>();
    QList<DownloadEntity> running;
};

TEST_F(OneStartTest, TheLinksCookiesFileGoesFirstAndTheBrowserOnlyWithoutItWhileTheFallbackChainAlwaysGoes)
{
    const QString cookies = env.path(QStringLiteral("cookies.txt"));
    struct Row {
        const char* name;
        bool hasFile;
        bool lookupThrows;
        bool roadCarriesItsOwn;
        std::optional<QString> file;
        std::optional<QString> browser;
        QStringList chain;
    };
    // Its first entry equals the browser set below, but the two are separate callbacks: the first
    // row expects the chain with no browser at all.
    const QStringList chain{QStringLiteral("firefox"), QStringLiteral("chromium")};
    const Row rows[] = {
        {"the signed-in session's file", true, false, false, cookies, std::nullopt, chain},
        {"no file: the chosen browser", false, false, false, std::nullopt, QStringLiteral("firefox"), chain},
        {"a failed lookup goes on with the browser", false, true, false, std::nullopt, QStringLiteral("firefox"), chain},
        {"a road with cookies of its own", true, false, true, std::nullopt, std::nullopt, {}},
    };
    for (const Row& row : rows) {
        // The engine is shared by all rows; without this the size check of 1 would fail from the
        // second row on.
        engine->requests.clear();
        QStringList looked;
        DownloadStartDependencies d = deps();
        // The row and the path are captured by copy, the list of looked-up links by reference so
        // that it can be checked after the start.
        d.cookiesFileForUrl = [&looked, row, cookies](QString url) -> QCoro::Task<std::shared_ptr<const CookieFileLease>> {
            looked << url;
            // Thrown inside a coroutine, so the exception reaches the start when it awaits the
            // lookup. The row expects it to be treated like a missing file and not to fail the
            // start.
            if (row.lookupThrows)
                throw AppException::network(QStringLiteral("export failed"));
            co_return row.hasFile ? std::make_shared<FileLease>(cookies) : nullptr;
        };
        d.cookiesFromBrowser = [] { return std::optional<QString>(QStringLiteral("firefox")); };
        d.cookiesFromBrowserFallbackChain = [chain] { return chain; };
        DownloadStartChoices c = choices();
        // In the last row a cookies file exists and a browser is set, yet file, browser and chain
        // must all stay empty and the lookup must not even be asked.
        c.useProgramCookies = !row.roadCarriesItsOwn;
        const DownloadStartOutcome outcome = start(std::move(d), std::move(c));
        ASSERT_TRUE(outcome.result.started) << row.name;
        ASSERT_EQ(engine->requests.size(), 1) << row.name;
        const StartDownloadRequest& sent = engine->requests.first();
        EXPECT_EQ(sent.cookiesFile, row.file) << row.name;
        EXPECT_EQ(sent.cookiesFromBrowser, row.browser) << row.name;
        EXPECT_EQ(sent.cookiesFromBrowserFallbackChain, row.chain) << row.name;
        EXPECT_EQ(looked.isEmpty(), row.roadCarriesItsOwn) << row.name;
    }
}

TEST_F(OneStartTest, AStartWithoutARouteTakesTheNextProxyOfTheSharedRotationAndAGivenRouteStays)
{
    // Two proxies make the turn visible: the first ask gives 8001, the second 8002, and the third
    // wraps round to 8001, the value the last check expects.
    ProxySnapshotResolver rotation([] {
        return ProxySettings{{QStringLiteral("http://127.0.0.1:8001"), QStringLiteral("http://127.0.0.1:8002")}, QString()};
    });
    DownloadStartDependencies d = deps();
    d.proxy = rotation.asResolver();
    const std::shared_ptr<DownloadStarts> starts = makeDownloadStarts(d);
    DownloadStartChoices first = choices(QStringLiteral("https://example.com/watch?v=1"));
    DownloadStartChoices second = choices(QStringLiteral("https://example.com/watch?v=2"));
    DownloadStartChoices routed = choices(QStringLiteral("https://example.com/watch?v=3"));
    routed.route = ProxyRouteSnapshot{QStringLiteral("http://127.0.0.1:9000")};
    DownloadStartChoices direct = choices(QStringLiteral("https://example.com/watch?v=4"));
    // A route that is set but holds no proxy differs from one left unset: the unset one asks the
    // rotation, this one goes direct.
    direct.route = ProxyRouteSnapshot::empty();
    // The order matters, because the checks below match requests 0 to 3 to these four. Pointers
    // let the loop walk the locals without copying them into the list.
    for (DownloadStartChoices* c : {&first, &second, &routed, &direct})
        ASSERT_TRUE(test::awaitTask(starts->start(*c)).result.started);
    ASSERT_EQ(engine->requests.size(), 4);
    EXPECT_EQ(engine->requests[0].route.proxyUrl, QStringLiteral("http://127.0.0.1:8001"));
    EXPECT_EQ(engine->requests[1].route.proxyUrl, QStringLiteral("http://127.0.0.1:8002"));
    EXPECT_EQ(engine->requests[2].route.proxyUrl, QStringLiteral("http://127.0.0.1:9000"));
    EXPECT_EQ(engine->requests[3].route.proxyUrl, std::nullopt) << "a route taken as direct stays direct";
    // The rotation moved only for the two starts that asked it.
    EXPECT_EQ(rotation(), QStringLiteral("http://127.0.0.1:8001"));
}

TEST_F(OneStartTest, AVaultInboxGoesBackWheneverTheStartCreatesNothing)
{
    // An ordinary file stands where a parent folder would be needed, so making "blocked/r1"
    // beneath it must fail.
    const QString blocker = env.path(QStringLiteral("blocked"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct Row {
        const char* name;
        QString inbox;
        bool engineFails;
        bool runningCopy;
        bool started;
    };
    const QString inbox = env.path(QStringLiteral("vault/inbox/r1"));
    const Row rows[] = {
        {"the engine refuses", inbox, true, false, false},
        {"the inbox folder cannot be made", blocker + QStringLiteral("/r1"), false, false, false},
        {"a running copy of the same output", inbox, false, true, false},
        {"started: the download keeps it", inbox, false, false, true},
    };
    for (const Row& row : rows) {
        engine->requests.clear();
        // Set anew for every row, so the refusal of the first row does not carry into the later
        // ones.
        engine->failWith = row.engineFails ? std::optional<QString>(QStringLiteral("engine said no")) : std::nullopt;
        running.clear();
        if (row.runningCopy) {
            DownloadEntity copy;
            copy.id = 99;
            copy.url = QStringLiteral("https://example.com/watch?v=1");
            copy.sourceUrl = copy.url;
            // Folder, link, quality and title all agree with what the row asks for, which makes
            // this record the same output as the new start.
            copy.savePath = QDir::cleanPath(row.inbox);
            copy.status = DownloadStatus::downloading;
            copy.qualityLabel = QStringLiteral("720p");
            copy.filename = QStringLiteral("Clip.mp4");
            running << copy;
        }
        QStringList released;
        int asked = 0;
        DownloadStartDependencies d = deps();
        d.reserveVaultInbox = [row]() -> QCoro::Task<std::optional<VaultInboxReservation>> {
            VaultInboxReservation reservation;
            reservation.reservationId = QStringLiteral("r1");
            reservation.inboxDir = row.inbox;
            co_return reservation;
        };
        // Collects ids instead of counting, so the check below catches a wrong id and a double
        // release as well as a missing one.
        d.releaseVaultInbox = [&released](QString id) -> QCoro::Task<void> {
            released << id;
            co_return;
        };
        DownloadStartChoices c = choices();
        // This marker in place of a folder sends the start to the vault; the real folder then
        // comes from the reservation.
        c.basePathOverride = VaultDownloadDestination::kMarker;
        c.unlockVault = [&asked]() -> QCoro::Task<bool> {
            ++asked;
            co_return true;
        };
        const DownloadStartOutcome outcome = start(std::move(d), std::move(c));
        // The vault is unlocked exactly once in every row, also in those that end without a
        // download.
        EXPECT_EQ(asked, 1) << row.name;
        EXPECT_EQ(outcome.result.started, row.started) << row.name;
        // An inbox is given back once when nothing was created, and not at all when the download
        // started, since its files still have to arrive there.
        EXPECT_EQ(released, row.started ? QStringList() : QStringList{QStringLiteral("r1")}) << row.name;
        if (row.started) {
            ASSERT_EQ(engine->requests.size(), 1) << row.name;
            EXPECT_EQ(engine->requests.first().vaultReservationId, QStringLiteral("r1")) << row.name;
            EXPECT_EQ(engine->requests.first().savePath, QDir::cleanPath(row.inbox)) << row.name;
        }
    }
}

TEST_F(OneStartTest, ARunningCopyIsRefusedWithItsNoticeWhileAnotherQualityStartsAndTheFailureSaysWhy)
{
    DownloadStartChoices c = choices();
    // The same choices start while nothing is running, so the refusal further down can only come
    // from the record added next.
    ASSERT_TRUE(start(deps(), c).result.started);
    DownloadEntity copy;
    copy.id = 1;
    copy.url = c.info.url;
    copy.sourceUrl = c.info.url;
    copy.savePath = QDir::cleanPath(c.settings.downloadPath);
    copy.status = DownloadStatus::downloading;
    copy.qualityLabel = QStringLiteral("720p");
    copy.filename = QStringLiteral("Clip.mp4");
    running << copy;

    const DownloadStartOutcome again = start(deps(), c);
    EXPECT_FALSE(again.result.started);
    // A refused copy is not an error: the result has no message, and the user gets an information
    // notice instead.
    EXPECT_FALSE(again.result.errorMessage);
    EXPECT_EQ(again.notice, DownloadStartOutcome::Notice::info);
    EXPECT_FALSE(again.noticeText.isEmpty());

    // Same link and folder as the running copy, but 1080p against its 720p label, so it counts as
    // a different output.
    DownloadStartChoices other = c;
    other.quality.qualityText = QStringLiteral("1080p");
    other.quality.encryptedUrl = QStringLiteral("ytdlp:1080p");
    EXPECT_TRUE(start(deps(), other).result.started);

    engine->failWith = QStringLiteral("engine said no");
    DownloadStartChoices third = c;
    // A link that is not running, so the start gets past the copy check and reaches the engine,
    // whose failure is what is tested here.
    third.info.url = QStringLiteral("https://example.com/watch?v=9");
    const DownloadStartOutcome failed = start(deps(), third);
    EXPECT_EQ(failed.result.errorMessage, QStringLiteral("engine said no"));
    EXPECT_EQ(failed.notice, DownloadStartOutcome::Notice::error);
    ASSERT_TRUE(failed.failure);
    EXPECT_EQ(failed.failure->message(), QStringLiteral("engine said no"));
}

// A page that published several media: each is started on its own while another of them runs,
// and the running one is refused whether it is asked for through the page or at its own address.
TEST_F(OneStartTest, APagesOtherMediaStartsBesideItsRunningOneWhichStaysRefused)
{
    const QString page = QStringLiteral("https://news.example/story");
    const auto mediaOf = [](int n) { return QStringLiteral("https://media.example/clip%1.mp4").arg(n); };
    DownloadStartChoices base = choices(page);
    DownloadEntity running1;
    running1.id = 1;
    // Here the two addresses differ: url is the media itself and sourceUrl the page it came from.
    // Comparing the page alone would wrongly refuse clip2.
    running1.url = mediaOf(1);
    running1.sourceUrl = page;
    running1.savePath = QDir::cleanPath(base.settings.downloadPath);
    running1.status = DownloadStatus::downloading;
    running1.qualityLabel = QStringLiteral("720p");
    running1.filename = QStringLiteral("Clip.mp4");
    running << running1;

    const struct {
        const char* name;
        QString link;
        std::optional<QString> media;
        bool starts;
    } cases[] = {
        {"another media of the page", page, mediaOf(2), true},
        {"the running media through the page", page, mediaOf(1), false},
        {"the running media at its own address", mediaOf(1), std::nullopt, false},
    };
    // Title, quality and folder are the same in all cases; only the link and the resolved media
    // decide.
    for (const auto& c : cases) {
        DownloadStartChoices asked = base;
        asked.info.url = c.link;
        asked.info.resolvedMediaUrl = c.media;
        const DownloadStartOutcome outcome = start(deps(), asked);
        EXPECT_EQ(outcome.result.started, c.starts) << c.name;
        // A notice appears exactly when the start is refused.
        EXPECT_EQ(outcome.noticeText.isEmpty(), c.starts) << c.name;
    }
}

// The home road counts the chosen quality before it starts and the created download after; a
// start withdrawn at once counts nothing, and another road counts only what it created.
TEST_F(OneStartTest, TheHomeRoadCountsTheChosenQualityAndEveryRoadItsCreatedDownload)
{
    struct Row {
        const char* name;
        std::optional<QString> entryPoint;
        bool announce;
        bool withdrawn;
        QStringList events;
    };
    const Row rows[] = {
        {"home", QStringLiteral("home"), true, false, {QStringLiteral("quality_selected"), QStringLiteral("download_entry")}},
        {"home, withdrawn before it began", QStringLiteral("home"), true, true, {}},
        {"the browser", QStringLiteral("browser"), false, false, {QStringLiteral("download_entry")}},
    };
    for (const Row& row : rows) {
        QStringList events;
        QList<QVariantMap> properties;
        DownloadStartDependencies d = deps();
        // Appends to both lists in one call, so an event and its properties share an index.
        d.track = [&](QString event, QVariantMap props) {
            events << event;
            properties << props;
        };
        DownloadStartChoices c = choices();
        c.info.platform = QStringLiteral("youtube");
        c.entryPoint = row.entryPoint;
        c.announceQualityChoice = row.announce;
        if (row.withdrawn)
            c.canContinue = [] { return false; };
        // The outcome is ignored on purpose: the events are the result, and the withdrawn row must
        // leave none.
        start(std::move(d), std::move(c));
        EXPECT_EQ(events, row.events) << row.name;
        // Keeps first() and last() away from empty lists and limits the property checks to the row
        // that announced its quality, where last() is the download_entry event.
        if (!events.isEmpty() && events.first() == QLatin1String("quality_selected")) {
            EXPECT_EQ(properties.first().value(QStringLiteral("quality")).toString(), QStringLiteral("720p")) << row.name;
            EXPECT_EQ(properties.first().value(QStringLiteral("platform")).toString(), QStringLiteral("youtube")) << row.name;
            EXPECT_EQ(properties.last().value(QStringLiteral("entry_point")).toString(), QStringLiteral("home")) << row.name;
        }
    }
}

// Media without the chosen language or container is told as a warning in the rule's words; any
// other refusal of the engines is an error.
TEST_F(OneStartTest, ALanguageOrContainerRuleRefusalIsAWarningInItsOwnWords)
{
    engine->failWith = QStringLiteral("The preferred audio language is not available.");
    // This value makes the refusal a warning. The second half keeps the message and drops only the
    // value, and the same words then arrive as an error behind a prefix.
    engine->failData = QStringLiteral("language_container_rule_blocked");
    const DownloadStartOutcome blocked = start(deps(), choices());
    EXPECT_FALSE(blocked.result.started);
    EXPECT_EQ(blocked.result.errorMessage, QStringLiteral("The preferred audio language is not available."));
    EXPECT_EQ(blocked.notice, DownloadStartOutcome::Notice::warning);
    EXPECT_EQ(blocked.noticeText, QStringLiteral("The preferred audio language is not available."));

    engine->failData = QVariant();
    const DownloadStartOutcome failed = start(deps(), choices(QStringLiteral("https://example.com/watch?v=2")));
    EXPECT_EQ(failed.notice, DownloadStartOutcome::Notice::error);
    EXPECT_TRUE(failed.noticeText.endsWith(QStringLiteral(": The preferred audio language is not available.")));
}

TEST_F(OneStartTest, TheFolderIsMadeUnderTheBrandsPlatformSubfolderUnlessTheLibraryFilesIt)
{
    DownloadStartChoices c = choices();
    c.settings.usePlatformSubfolders = true;
    ASSERT_TRUE(start(deps(), c).result.started);
    const QString made = engine->requests.last().savePath;
    EXPECT_TRUE(made.startsWith(c.settings.downloadPath + QStringLiteral("/") + BrandConfig::current().displayName()))
        << made.toStdString();
    EXPECT_TRUE(QFileInfo(made).isDir());

    const QString collection = env.path(QStringLiteral("library/Music"));
    // The outer lambda hands the folder to the inner coroutine as an argument. A coroutine keeps
    // its parameters in its own frame, whereas captures live in the lambda object, and the inner
    // one is a temporary that is gone once the task is returned.
    c.destination = [collection](QString, std::optional<QString>, DownloadCallContext) {
        return [](QString folder) -> QCoro::Task<Result<std::optional<DownloadStartDestination>>> {
            co_return Result<std::optional<DownloadStartDestination>>::success(DownloadStartDestination{folder, {}});
        }(collection);
    };
    c.info.url = QStringLiteral("https://example.com/watch?v=2");
    ASSERT_TRUE(start(deps(), c).result.started);
    // Platform subfolders are still switched on, yet the path is exactly the collection: a given
    // destination replaces the subfolder rule.
    EXPECT_EQ(engine->requests.last().savePath, QDir::cleanPath(collection));
    EXPECT_TRUE(QFileInfo(collection).isDir());

    // A filing that fails stops the start with its message.
    c.destination = [](QString, std::optional<QString>, DownloadCallContext) -> QCoro::Task<Result<std::optional<DownloadStartDestination>>> {
        co_return Result<std::optional<DownloadStartDestination>>::failure(AppException::storage(QStringLiteral("root not confirmed")));
    };
    const DownloadStartOutcome refused = start(deps(), c);
    EXPECT_EQ(refused.result.errorMessage, QStringLiteral("root not confirmed"));
}

TEST_F(OneStartTest, ATikTokPostStartedAloneIsOneSelectionOfItsPostAndAGivenIdentityStays)
{
    const QString post = QStringLiteral("https://www.tiktok.com/@someone/video/7301234567890123456");
    DownloadStartChoices first = choices(post);
    DownloadStartChoices second = choices(post);
    second.quality.qualityText = QStringLiteral("Audio");
    second.quality.mediaType = MediaType::audio;
    second.quality.encryptedUrl = QStringLiteral("ytdlp:audio");
    ASSERT_TRUE(start(deps(), first).result.started);
    ASSERT_TRUE(start(deps(), second).result.started);
    ASSERT_EQ(engine->requests.size(), 2);
    // These references point into the engine's list, and a further start appends to it and may
    // move its elements. They are therefore read only before the next start.
    const std::optional<DownloadSourceIdentityScope>& one = engine->requests[0].callContext.sourceIdentity;
    const std::optional<DownloadSourceIdentityScope>& other = engine->requests[1].callContext.sourceIdentity;
    ASSERT_TRUE(one && other);
    EXPECT_EQ(one->sourceKind, QStringLiteral("tiktok_post"));
    EXPECT_EQ(one->sourceId, std::optional<QString>(QStringLiteral("7301234567890123456")));
    EXPECT_NE(one->sourceSelectionId, other->sourceSelectionId) << "two starts are two selections";

    DownloadStartChoices grouped = choices(post);
    grouped.context = DownloadCallContext{}.forTikTokPost(post);
    // Copied before the start, so the check compares the identity as it was given with the one
    // that reached the engine.
    const QString selection = grouped.context.sourceIdentity->sourceSelectionId;
    ASSERT_TRUE(start(deps(), grouped).result.started);
    EXPECT_EQ(engine->requests.last().callContext.sourceIdentity->sourceSelectionId, selection);

    ASSERT_TRUE(start(deps(), choices(QStringLiteral("https://example.com/watch?v=5"))).result.started);
    EXPECT_FALSE(engine->requests.last().callContext.sourceIdentity) << "other links carry no post";
}

} // namespace
