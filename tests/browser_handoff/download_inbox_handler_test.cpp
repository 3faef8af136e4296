#include <gtest/gtest.h>

#include "core/database/queries/download_rows.h"
#include "core/errors/general_errors.h"
#include "core/storage/secure_credential_store.h"
#include "features/browser/data/handoff/browser_intent_journal.h"
#include "features/browser/data/handoff/download_inbox_handler.h"
#include "features/browser/data/handoff/secure_browser_direct_request_vault.h"
#include "features/browser/data/handoff/secure_browser_session_cookie_vault.h"
#include "features/browser/domain/handoff/direct_file_handoff.h"
#include "features/downloads/domain/repositories/download_starts.h"
#include "features/downloads/presentation/providers/download_referer_providers.h"

#include "database_queries/download_query_fixture.h"
#include "support/await.h"
#include "support/refusing_secure_store.h"
#include "support/fake_clock.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace tarvo;
using test::awaitFuture;
using test::awaitTask;

namespace {

// The engines' side of the one start, as each test records it.
class HandoffEngine : public AnalysedDownloadStarts {
public:
    // Has to be set before the engine is used, since calling an empty std::function throws. The
    // coroutine assigned here reads its captures through the closure stored in this field, so the
    // field must not be replaced while a call is still suspended.
    std::function<QCoro::Task<Result<DownloadEntity>>(StartDownloadRequest)> run;
    QCoro::Task<Result<DownloadEntity>> call(StartDownloadRequest request) override
    {
        // The request is moved into the recorded coroutine, which owns it as a parameter from then
        // on. The task is held in this frame until it has been awaited to its end.
        QCoro::Task<Result<DownloadEntity>> running = run(std::move(request));
        co_return co_await running;
    }
};

// Repeats one character 24 times, so hexId('a') is a run of 24 letters a. Tests tell identifiers
// apart by that single character, and two calls with the same character name the same thing.
QString hexId(char c) { return QString(24, QLatin1Char(c)); }

// Builds a complete version 2 envelope that the handler accepts as it stands, so a test changes
// just the part it is about. The id has to equal the name of the file it is delivered under. The
// last parameter varies the intent id alone: two envelopes with the same character are the same
// intent even under different hand-off ids, which is how the duplicate cases are made.
QJsonObject inboxEnvelope(const QString& handoffId, char intent = '1')
{
    // The plain choice: a remux to mp4 with no separate audio and no cut. Tests that want another
    // container, operation or trim replace fields in this object.
    const QJsonObject selection{{"mode", "video"}, {"videoOptionId", "opt_" + hexId('a')},
                                {"audioOptionIds", QJsonArray{}}, {"container", "mp4"},
                                {"operation", "remux"},           {"trim", QJsonValue::Null}};
    // The capabilities go with the selection above. A test that adds a fast trim to the selection
    // also adds its capability to this list.
    const QJsonObject compatibility{{"recipeSchema", 1},
                                    {"analyzerId", "page-scan"},
                                    {"analyzerVersion", "1.0"},
                                    {"requiredDownloaderCapabilities",
                                     QJsonArray{"direct-download-v1", "stream-copy-v1"}}};
    return {{"v", 2},
            {"id", handoffId},
            {"intent",
             QJsonObject{{"schemaVersion", 1}, {"type", "DownloadIntent"}, {"intentId", "intent_" + hexId(intent)},
                         {"analysisId", "analysis_" + hexId('2')}, {"candidateId", "candidate_" + hexId('3')},
                         {"catalogRevision", 1}, {"selection", selection}, {"recipeCompatibility", compatibility},
                         {"userGestureId", "gesture_" + hexId('4')}}},
            {"recipe", QJsonObject{{"kind", "direct"},
                                   {"sourceUrl", "http://127.0.0.1:9/clip.mp4"},
                                   {"pageUrl", "http://127.0.0.1:9/page.html"},
                                   {"mimeType", "video/mp4"},
                                   {"title", "Clip"}}},
            {"cookies", QJsonArray{QJsonObject{{"name", "sid"}, {"value", "cookie-secret-value"},
                                               {"domain", "127.0.0.1"}, {"path", "/"}}}}};
}

// Holds the state that the recording lambdas write and the tests read. The lambdas capture the
// fixture and read its fields when they are called, so a test sets things like the failure,
// auto-start or settings first and then calls handle. GoogleTest builds a new fixture for each
// test, which resets every field here.
class DownloadInboxHandlerTest : public test::DownloadQueryTest {
protected:
    // The handler's memory of ids is static and so outlives both handlers and fixtures. Ids are
    // reused between tests, "handoff-post" for one, and a remembered id is passed over without an
    // answer, so a test must not inherit what an earlier one left behind.
    DownloadInboxHandlerTest() { DownloadInboxHandler::forgetRememberedIds(); }

    // Asks the claim store for the folder instead of spelling out the path, so the tests write and
    // read where the handler looks.
    QString inbox() const { return DownloadInboxClaimStore::inboxDirectoryOf(env.path("support")); }
    // Plays the browser's part by writing the request under its id. Opening for writing truncates,
    // so a second delivery replaces an unclaimed first one. The file is flushed and closed when
    // the function returns, before the handler can read it. A failed ASSERT here leaves this
    // helper but not the test that called it.
    void deliver(const QString& id, const QJsonObject& request) const
    {
        QDir().mkpath(inbox());
        QFile f(QDir(inbox()).filePath(id + ".json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(request).toJson(QJsonDocument::Compact));
    }
    QString answerOf(const QString& id) const
    {
        QFile f(QDir(inbox()).filePath(id + ".ack.json"));
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("<none>");
        const QJsonObject a = QJsonDocument::fromJson(f.readAll()).object();
        return a["status"].toString() + "/" + a["code"].toString();
    }
    // Builds a new handler with new vault objects for each link, as after a restart of the
    // program. What carries over is the database, the secret store, the inbox folder, the referer
    // memory and the static memory of ids. The store and library are read here, so replacing
    // either field takes effect from the next call.
    void handle(const QString& id)
    {
        DownloadInboxHandler handler(DownloadInboxHandlerDependencies{
            .database = db.get(),
            .applicationSupportDir = env.path("support"),
            .cookieVault = std::make_shared<SecureBrowserSessionCookieVault>(store, clock.timeSource()),
            .materializer = std::make_shared<BrowserDownloadIntentMaterializer>(materializerDeps()),
            .referers = referers,
            .now = clock.timeSource(),
            .directFiles = directFiles(),
            .pageRequests = pageRequests(),
            .library = library});
        // Waits for the task to finish while the handler is still in scope, so the answer and the
        // recorded calls can be checked as soon as this returns.
        awaitTask(handler.handle(QUrl("tarvo://download?id=" + id)));
    }
    // The envelope road through the program's one start, whose engines' side is recorded: rows go
    // into the real table.
    BrowserDownloadMaterializerDependencies materializerDeps()
    {
        auto engine = std::make_shared<HandoffEngine>();
        // The request is recorded before the failure is considered, so a start that was refused
        // here still counts in the list. On success the row gets the request's intent id, the mark
        // by which a later delivery can find a download that already exists.
        engine->run = [this](StartDownloadRequest request) -> QCoro::Task<Result<DownloadEntity>> {
            starts.append(request);
            if (startFailure)
                co_return Result<DownloadEntity>::failure(*startFailure);
            auto values = download(request.videoInfo.url);
            values.browserIntentId = request.browserIntentId;
            DownloadEntity entity;
            entity.id = rawDownload(values);
            co_return Result<DownloadEntity>::success(entity);
        };
        // The queue and the Wi-Fi state are passed as functions over the fixture's fields, so a
        // test can change them after this object is built. The recorded engine stands behind the
        // real start, which means that a refusal made by the start itself leaves the recorded list
        // unchanged.
        DownloadStartDependencies one;
        one.useCase = engine;
        one.isWifi = [this]() -> QCoro::Task<bool> { co_return onWifi; };
        one.downloads = [this] { return DownloadList(running); };
        std::shared_ptr<DownloadStarts> oneStart = makeDownloadStarts(std::move(one));
        // The returned function holds the start by shared pointer, which keeps it alive after this
        // method returns. Whatever settings came with the choices are replaced by the fixture's,
        // and the download folder is pointed into the test's own directory so that no test writes
        // elsewhere.
        return {.start = [this, oneStart](DownloadStartChoices choices) -> QCoro::Task<Result<DownloadEntity>> {
                    choices.settings = settings;
                    choices.settings.downloadPath = env.path("downloads");
                    const DownloadStartOutcome outcome = co_await oneStart->start(std::move(choices));
                    if (outcome.download)
                        co_return Result<DownloadEntity>::success(*outcome.download);
                    // A start can end with a notice text and no exception. That case is turned
                    // into a download failure carrying the text, because the materializer expects
                    // a Result and would otherwise have no failure to report.
                    co_return Result<DownloadEntity>::failure(
                        outcome.failure ? outcome.failure : AppException::download(outcome.noticeText).clone());
                },
                .referers = referers,
                .library = library};
    }

    // The repository's side of a direct file, recorded: rows go into the real table.
    DownloadInboxDirectFiles directFiles()
    {
        DownloadInboxDirectFiles direct;
        direct.vault = std::make_shared<SecureBrowserDirectRequestVault>(store, clock.timeSource());
        // Stores the fields that later queries look at. The source address and the organization
        // are not copied into the row, so tests check those on the recorded request instead.
        direct.create = [this](CreateDownloadRequest request) -> QCoro::Task<Result<DownloadEntity>> {
            creates.append(request);
            auto values = download(request.url);
            values.downloadMethod = request.downloadMethod;
            values.filename = request.filename;
            values.savePath = request.savePath;
            DownloadEntity entity;
            entity.id = rawDownload(values);
            co_return Result<DownloadEntity>::success(entity);
        };
        // Really deletes the row, so a test can tell a record that was taken back (one recorded
        // create, no rows) from one that was never made (no recorded create).
        direct.remove = [this](qint64 id) -> QCoro::Task<Result<void>> {
            exec(QStringLiteral("DELETE FROM downloads WHERE id = %1").arg(id));
            co_return Result<void>::success();
        };
        // Notes the id before it reports any failure. Tests use the first noted id to look up the
        // secrets kept for that record, even after a start that failed.
        direct.start = [this](qint64 id) -> QCoro::Task<Result<void>> {
            directStarts.append(id);
            if (startFailure)
                co_return Result<void>::failure(*startFailure);
            co_return Result<void>::success();
        };
        // Marks the row as failed and keeps the message, so both the stored status and the number
        // of reports can be checked.
        direct.fail = [this](qint64 id, QString message) -> QCoro::Task<Result<void>> {
            exec(QStringLiteral("UPDATE downloads SET status = 'failed' WHERE id = %1").arg(id));
            failures.append(message);
            co_return Result<void>::success();
        };
        direct.autoStart = [this] { return autoStart; };
        // Made by downloads' own folder rule.
        direct.libraryFolder = [](QString folder) {
            return makeDownloadStarts({})->outputFolder(folder, VideoPlatform::unknown, std::nullopt, false);
        };
        // The type becomes the folder's name, so a video goes to "downloads/video", and a file
        // without a known type goes to "downloads/Browser Downloads". The folder is created before
        // its path is returned.
        direct.folder = [this](VideoPlatform, std::optional<MediaType> type) {
            const QString folder = env.path(type ? QStringLiteral("downloads/") + toDbString(*type)
                                                 : QStringLiteral("downloads/Browser Downloads"));
            QDir().mkpath(folder);
            return folder;
        };
        return direct;
    }

    // The analysis and start of a page request, recorded; the analysis offers one quality.
    DownloadInboxPageRequests pageRequests()
    {
        DownloadInboxPageRequests page;
        // Takes its observations while the analysis is running, because the cookie file is gone by
        // the time the test could look. The file's path is recorded if the file exists at this
        // moment, and the referer is looked up with the same call context that the analysis was
        // given.
        page.analyse = [this](QString target, std::optional<QString> cookieFile, DownloadCallContext context,
                              ProxyRouteSnapshot route) -> QCoro::Task<Result<VideoInfo>> {
            analysed.append(target);
            analysisRoutes.append(route);
            cookieFileSeen = cookieFile && QFile::exists(*cookieFile) ? cookieFile : std::nullopt;
            refererSeen = referers->lookup(target, context);
            VideoInfo info;
            info.url = target;
            info.title = "clip.mp4";
            Quality quality;
            quality.qualityText = "720p";
            info.availableQualities = {quality};
            co_return Result<VideoInfo>::success(info);
        };
        // The row gets the address that was analysed, which can be the page and not the media
        // file. Tests must use that same address when they read the record's secrets back.
        page.start = [this](DownloadInboxPageStart start) -> QCoro::Task<Result<DownloadEntity>> {
            pageStarts.append(start);
            DownloadEntity entity;
            entity.id = rawDownload(download(start.info.url));
            co_return Result<DownloadEntity>::success(entity);
        };
        // Reports any id as a download that is under way, without asking the table.
        page.find = [](qint64 id) -> QCoro::Task<std::optional<DownloadEntity>> {
            DownloadEntity entity;
            entity.id = id;
            entity.status = DownloadStatus::downloading;
            co_return entity;
        };
        return page;
    }

    QStringList analysed;
    std::optional<QString> cookieFileSeen;
    std::optional<QString> refererSeen;
    QList<DownloadInboxPageStart> pageStarts;
    QList<CreateDownloadRequest> creates;
    QList<qint64> directStarts;
    QStringList failures;
    bool autoStart = true;
    // Starts at the real time but moves when a test sets it. The handler, the journal and the
    // vaults share it, so moving it ages all of them together.
    test::FakeClock clock{QDateTime::currentDateTime()};
    // Tests replace this with a store that refuses to write. Vaults are built from it on demand,
    // so one made after the change sees the new store.
    std::shared_ptr<InMemorySecureCredentialStore> store = std::make_shared<InMemorySecureCredentialStore>();
    QList<StartDownloadRequest> starts;
    QList<ProxyRouteSnapshot> analysisRoutes;
    // While set, both the envelope start and the direct file start fail with it. A test resets it
    // before a case that should get through.
    std::optional<AppException> startFailure;
    // The settings the envelope road's one start is submitted with (its folder is the test's).
    SettingsState settings = [] {
        SettingsState state;
        // Without platform subfolders the save path is the download folder itself, which lets
        // tests compare it with a fixed path. Auto-start is off to show that an envelope still
        // starts at once and is not left paused by that setting.
        state.usePlatformSubfolders = false;
        state.autoStartDownloads = false;
        return state;
    }();
    bool onWifi = true;
    // The queue's downloads as the one start sees them.
    QList<DownloadEntity> running;
    // The library brand's destination; unset for the brands without a library.
    BrowserHandoffLibrary library;
    // Must stay declared before the referer memory, because members are initialized in the order
    // of declaration and the next one is read out of this container.
    ProviderContainer providers;
    std::shared_ptr<DownloadRefererMemory> referers = providers.readShared(downloadRefererMemoryProvider);
};

// The collection a library brand files into, as the record layer reads it.
class TestCollectionScope : public DownloadOrganizationScope {
public:
    // Names a collection and leaves the playlist fields empty. The library test compares pointers
    // to this object, so what it checks is that the same scope reaches the start, not merely an
    // equal one.
    std::optional<QString> collectionId() const override { return QStringLiteral("col_trips"); }
    std::optional<QString> userPlaylistId() const override { return std::nullopt; }
    std::optional<QString> newUserPlaylistId() const override { return std::nullopt; }
    std::optional<QString> newUserPlaylistTitle() const override { return std::nullopt; }
};

// Follows one envelope through its whole life and then sends it again in two ways. The cookie must
// reach the engine and the vault, but not the envelope text in the journal. The vault entry is
// keyed by the intent id and not by the hand-off id, and the claimed inbox file is gone once the
// answer is written.
TEST_F(DownloadInboxHandlerTest, AnEnvelopeBecomesOneDownloadWithItsCookiesOnlyInTheVault)
{
    deliver("handoff-aaaa1", inboxEnvelope("handoff-aaaa1"));
    handle("handoff-aaaa1");
    EXPECT_EQ(answerOf("handoff-aaaa1"), "accepted/queue_created");
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts[0].browserIntentId, "intent_" + hexId('1'));
    EXPECT_EQ(starts[0].videoInfo.title, "Clip");
    EXPECT_EQ(starts[0].quality.encryptedUrl, "ytdlp:raw:best");
    EXPECT_TRUE(starts[0].cookiesNetscapeContent->contains("cookie-secret-value"));
    EXPECT_EQ(count("downloads"), 1);
    EXPECT_EQ(text("SELECT state FROM browser_intent_journal_entries"), "queued");
    EXPECT_EQ(text("SELECT envelope_json FROM browser_intent_journal_entries").contains("cookie-secret-value"), false);
    EXPECT_TRUE(store->values().count(SecureBrowserSessionCookieVault::recordKey("intent_" + hexId('1'))));
    EXPECT_FALSE(QFile::exists(QDir(inbox()).filePath("handoff-aaaa1.claimed")));

    // The same link again does nothing; the same intent under a new hand-off is already queued.
    deliver("handoff-aaaa1", inboxEnvelope("handoff-aaaa1"));
    // Removes the first run's answer. Otherwise the old "accepted/queue_created" would still be
    // read below and would hide whether the repeated link was answered again.
    QFile::remove(QDir(inbox()).filePath("handoff-aaaa1.ack.json"));
    handle("handoff-aaaa1");
    EXPECT_EQ(answerOf("handoff-aaaa1"), "<none>");
    // The hand-off id is new but the intent character is still the default '1'. The memory of ids
    // can't catch this one, so it is the intent that is recognised as queued.
    deliver("handoff-aaaa2", inboxEnvelope("handoff-aaaa2"));
    handle("handoff-aaaa2");
    EXPECT_EQ(answerOf("handoff-aaaa2"), "accepted/already_queued");
    EXPECT_EQ(starts.size(), 1);
    EXPECT_EQ(count("downloads"), 1);
}

// Shows that a claimed intent belongs to its first attempt until that attempt has grown old. A
// delivery at the same clock time is told that the intent is being processed and starts nothing.
// One that comes after the clock has moved on takes the intent over as attempt 2.
TEST_F(DownloadInboxHandlerTest, RedeliveryAfterACrashWaitsForTheStaleAttempt)
{
    // A run that died after claiming the intent, before its download existed.
    const QJsonObject request = inboxEnvelope("handoff-crash");
    BrowserIntentJournal journal(*db, clock.timeSource());
    // Rebuilds the journal text from the intent and recipe alone, so the cookies stay out of it.
    // QJsonObject keeps its keys sorted and the compact form adds no spaces, so equal objects give
    // equal text however they were put together.
    const QString envelopeText =
        QStringLiteral("{\"intent\":%1,\"recipe\":%2}")
            .arg(QString::fromUtf8(QJsonDocument(request["intent"].toObject()).toJson(QJsonDocument::Compact)),
                 QString::fromUtf8(QJsonDocument(request["recipe"].toObject()).toJson(QJsonDocument::Compact)));
    ASSERT_EQ(awaitFuture(journal.claim(envelopeText, "handoff-crash", 2, "intent_" + hexId('1'))).attempt, 1);

    deliver("handoff-crash", request);
    handle("handoff-crash");
    EXPECT_EQ(answerOf("handoff-crash"), "processing/intent_already_processing");
    EXPECT_TRUE(starts.isEmpty());

    // Moves the clock 900 seconds on, enough for the claim to count as abandoned. The memory of
    // ids has to be cleared too, since this id was handled a moment ago and would otherwise be
    // passed over whatever its age.
    clock.setNow(clock.now().addSecs(900));
    DownloadInboxHandler::forgetRememberedIds();
    deliver("handoff-crash", request);
    handle("handoff-crash");
    EXPECT_EQ(answerOf("handoff-crash"), "accepted/queue_created");
    EXPECT_EQ(count("downloads"), 1);
    EXPECT_EQ(text("SELECT attempts FROM browser_intent_journal_entries"), "2");
}

// The counterpart to waiting for a stale attempt. The clock doesn't move here, yet the answer is
// "already_queued" and not "processing", because a row with the intent's id already exists. The
// existing row settles the matter at once, and the journal is brought up to "queued" without a
// second start.
TEST_F(DownloadInboxHandlerTest, ARowMadeBeforeACrashIsTheAnswerOfTheRedelivery)
{
    // A run that died after its download row was inserted, before the journal heard of it.
    const QJsonObject request = inboxEnvelope("handoff-row");
    BrowserIntentJournal journal(*db, clock.timeSource());
    const QString envelopeText =
        QStringLiteral("{\"intent\":%1,\"recipe\":%2}")
            .arg(QString::fromUtf8(QJsonDocument(request["intent"].toObject()).toJson(QJsonDocument::Compact)),
                 QString::fromUtf8(QJsonDocument(request["recipe"].toObject()).toJson(QJsonDocument::Compact)));
    ASSERT_EQ(awaitFuture(journal.claim(envelopeText, "handoff-row", 2, "intent_" + hexId('1'))).attempt, 1);
    auto values = download("http://127.0.0.1:9/clip.mp4");
    values.browserIntentId = "intent_" + hexId('1');
    rawDownload(values);

    deliver("handoff-row", request);
    handle("handoff-row");
    EXPECT_EQ(answerOf("handoff-row"), "accepted/already_queued");
    EXPECT_TRUE(starts.isEmpty());
    EXPECT_EQ(count("downloads"), 1);
    EXPECT_EQ(text("SELECT state FROM browser_intent_journal_entries"), "queued");
}

// Each case spoils one thing in an envelope that would otherwise be accepted, so the code in the
// answer belongs to that one change. The closing part shows that neither a missing nor an
// unreadable file uses up its id.
TEST_F(DownloadInboxHandlerTest, RefusalsAreAnsweredWithTheirCodes)
{
    struct Case {
        const char* id;
        std::function<void(QJsonObject&)> edit;
        const char* answer;
    };
    // The deadline case lies one millisecond before the fixture's clock, the smallest step that
    // counts as late. The plan case is well formed and passes validation, so it fails later and
    // with a different code from its neighbours.
    const std::vector<Case> cases{
        {"handoff-bad-v", [](QJsonObject& r) { r["v"] = 1; }, "rejected/envelope_validation_failed"},
        {"handoff-post", [](QJsonObject& r) { r["sensitiveRequest"] = QJsonObject{{"method", "POST"}}; },
         "rejected/envelope_validation_failed"},
        {"handoff-other-id", [](QJsonObject& r) { r["id"] = "handoff-elsewhere"; }, "rejected/envelope_validation_failed"},
        {"handoff-both",
         [](QJsonObject& r) {
             // The cookies have to go first. Cookies together with a sensitive header are refused
             // on their own, as the next case shows, and would hide that sensitive headers and
             // header scopes can't be combined either.
             r.remove("cookies");
             r["sensitiveHeaders"] = QJsonObject{{"authorization", "Bearer x"}};
             r["requestHeaderScopes"] = QJsonObject{{"http://127.0.0.1:9", QJsonObject{{"x-a", "1"}}}};
         },
         "rejected/envelope_validation_failed"},
        {"handoff-cookie-and-header",
         [](QJsonObject& r) { r["sensitiveHeaders"] = QJsonObject{{"authorization", "Bearer x"}}; },
         "rejected/envelope_validation_failed"},
        {"handoff-late", [this](QJsonObject& r) { r["_acceptBeforeEpochMs"] = double(clock.now().toMSecsSinceEpoch() - 1); },
         "rejected/acceptance_deadline_expired"},
        {"handoff-plan",
         [](QJsonObject& r) {
             // toObject returns a copy, so a change deep inside has to be put back level by level:
             // the selection into the intent, then the intent into the request. Leaving out either
             // step would deliver the envelope unchanged.
             QJsonObject intent = r["intent"].toObject();
             QJsonObject selection = intent["selection"].toObject();
             selection["operation"] = "transcode";
             intent["selection"] = selection;
             r["intent"] = intent;
         },
         "rejected/materialization_failed"},
    };
    for (const auto& c : cases) {
        QJsonObject request = inboxEnvelope(c.id);
        c.edit(request);
        deliver(c.id, request);
        handle(c.id);
        EXPECT_EQ(answerOf(c.id), QString::fromLatin1(c.answer)) << c.id;
    }
    EXPECT_TRUE(starts.isEmpty());

    // Missing, then present: the same id works once the file is there.
    handle("handoff-later");
    EXPECT_EQ(answerOf("handoff-later"), "<none>");
    QDir().mkpath(inbox());
    QFile broken(QDir(inbox()).filePath("handoff-later.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Valid JSON, but an array and not an object, so the payload is refused before any of its
    // fields is looked at. Closing the file makes sure that the handler sees the text and not an
    // empty file.
    broken.write("[]");
    broken.close();
    handle("handoff-later");
    EXPECT_EQ(answerOf("handoff-later"), "rejected/payload_read_failed");
    // Uses intent '5', which no earlier case in this test has used, so nothing the journal may
    // hold from the refused envelopes can affect the result.
    deliver("handoff-later", inboxEnvelope("handoff-later", '5'));
    handle("handoff-later");
    EXPECT_EQ(answerOf("handoff-later"), "accepted/queue_created");
}

TEST_F(DownloadInboxHandlerTest, AFailedStartLeavesNoSecretsAndAnUnwritableVaultRefuses)
{
    // The third argument is the failure's code, and it is what appears after "rejected/" in the
    // answer. The message is not part of the answer.
    startFailure = AppException::download("No room", std::nullopt, QStringLiteral("insufficient_disk_space"));
    deliver("handoff-full", inboxEnvelope("handoff-full"));
    handle("handoff-full");
    EXPECT_EQ(answerOf("handoff-full"), "rejected/insufficient_disk_space");
    // A failed start must not leave the session cookies behind: the vault has no entry for this
    // intent, while the journal keeps it as "failed".
    EXPECT_FALSE(store->values().count(SecureBrowserSessionCookieVault::recordKey("intent_" + hexId('1'))));
    EXPECT_EQ(text("SELECT state FROM browser_intent_journal_entries"), "failed");

    startFailure.reset();
    store = std::make_shared<test::RefusingSecureStore>();
    // Needs another intent, since the default one is now marked as failed in the journal. The
    // count of one start at the end is the earlier failed attempt, which shows that the vault's
    // refusal comes before the engine is reached.
    deliver("handoff-locked", inboxEnvelope("handoff-locked", '6'));
    handle("handoff-locked");
    EXPECT_EQ(answerOf("handoff-locked"), "rejected/cookie_vault_unavailable");
    EXPECT_EQ(starts.size(), 1);
}

// The kind "file" selects the direct road. There is no file name, so the name comes from the
// address unless a test adds one.
QJsonObject directFile(const QString& id, const QString& url)
{
    return {{"kind", "file"}, {"id", id}, {"url", url}, {"pageUrl", "http://127.0.0.1:9/page.html"}};
}

// Checks how a direct file is cleaned up on its way in. The spaces around the address go. The name
// "clip" has no extension, so "clip.mp4" is taken from the address, and that makes it a video
// saved under "downloads/video".
TEST_F(DownloadInboxHandlerTest, ADirectFileIsQueuedAtOnceWithItsRequestContextInTheVault)
{
    QJsonObject request = directFile("handoff-file1", "  http://127.0.0.1:9/media/clip.mp4  ");
    request["filename"] = "clip";
    // Header names are stored in lower case and empty values are dropped, so a single "x-trace"
    // entry is left in the vault.
    request["headers"] = QJsonObject{{"X-Trace", "t1"}, {"X-Empty", ""}};
    // The first cookie's path "/media" covers "/media/clip.mp4", so it is kept. The second expired
    // 1000 seconds after the epoch and is left out, which is why the stored header is exactly one
    // pair.
    request["cookies"] = QJsonArray{
        QJsonObject{{"name", "sid"}, {"value", "cookie-secret-value"}, {"domain", "127.0.0.1"}, {"path", "/media"}},
        QJsonObject{{"name", "gone"}, {"value", "x"}, {"domain", "127.0.0.1"}, {"expirationDate", 1000.0}}};
    deliver("handoff-file1", request);
    handle("handoff-file1");
    EXPECT_EQ(answerOf("handoff-file1"), "accepted/queue_created");
    ASSERT_EQ(creates.size(), 1);
    EXPECT_EQ(creates[0].url, "http://127.0.0.1:9/media/clip.mp4");
    EXPECT_EQ(creates[0].filename, "clip.mp4");
    EXPECT_EQ(creates[0].downloadMethod, download_method::native);
    EXPECT_EQ(creates[0].savePath, env.path("downloads/video"));
    EXPECT_EQ(creates[0].sourceUrl, "http://127.0.0.1:9/page.html");
    EXPECT_EQ(directStarts.size(), 1);
    // The cookie and header live in the vault only, under the record's id.
    const qint64 id = directStarts[0];
    // Reads through a new vault object over the same store, so the context must really have been
    // written and not just be held by the handler. The lookup needs the record's id together with
    // the cleaned address.
    const auto context = awaitTask(SecureBrowserDirectRequestVault(store, clock.timeSource())
                                       .read(id, "http://127.0.0.1:9/media/clip.mp4"));
    ASSERT_TRUE(context);
    EXPECT_EQ(context->cookies, QString("sid=cookie-secret-value"));
    EXPECT_EQ(context->headers, (BrowserHeaderEntries{{"x-trace", "t1"}}));
    EXPECT_FALSE(text("SELECT url || filename || source_url FROM downloads").contains("cookie-secret"));

    // A file of no known type lands in "Browser Downloads"; without auto-start it stays queued.
    autoStart = false;
    // The query isn't part of the name, so "/get?f=1" gives "get". That has no extension and so no
    // media type. The number of direct starts stays at one from the first file, as auto-start is
    // off.
    deliver("handoff-file2", directFile("handoff-file2", "http://127.0.0.1:9/get?f=1"));
    handle("handoff-file2");
    EXPECT_EQ(answerOf("handoff-file2"), "accepted/queue_created");
    ASSERT_EQ(creates.size(), 2);
    EXPECT_EQ(creates[1].filename, "get");
    EXPECT_EQ(creates[1].savePath, env.path("downloads/Browser Downloads"));
    EXPECT_EQ(directStarts.size(), 1);
}

// The first group is refused before any record is made, and the last case only after one was made.
// Together they show the order of the direct road: check the request, create the row, store its
// secrets under the row's id, then start.
TEST_F(DownloadInboxHandlerTest, ADirectFileThatCannotBeKeptSafelyLeavesNoRecord)
{
    struct Case {
        const char* id;
        const char* url;
        // May be empty for a case whose address alone is the problem. The loop tests it before the
        // call, since calling an empty std::function throws.
        std::function<void(QJsonObject&)> edit;
    };
    // These addresses and page addresses can't be used as they are: a user name and password, a
    // fragment, a scheme other than http, a script as the page. The last two are about the request
    // itself, a body sent with GET and a POST body together with cookies.
    const std::vector<Case> cases{
        {"handoff-userinfo", "http://user:pw@127.0.0.1:9/clip.mp4", {}},
        {"handoff-fragment", "http://127.0.0.1:9/clip.mp4#t=1", {}},
        {"handoff-ftp", "ftp://127.0.0.1/clip.mp4", {}},
        {"handoff-badpage", "http://127.0.0.1:9/clip.mp4", [](QJsonObject& r) { r["pageUrl"] = "javascript:alert(1)"; }},
        {"handoff-post-get", "http://127.0.0.1:9/clip.mp4",
         [](QJsonObject& r) { r["sensitiveRequest"] = QJsonObject{{"method", "GET"}, {"bodyBase64", "eA=="}}; }},
        {"handoff-cookie-post", "http://127.0.0.1:9/clip.mp4",
         [](QJsonObject& r) {
             r["sensitiveRequest"] = QJsonObject{{"method", "POST"}, {"bodyBase64", "eA=="}};
             r["cookies"] = QJsonArray{QJsonObject{{"name", "a"}, {"value", "1"}, {"domain", "127.0.0.1"}}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QJsonObject request = directFile(c.id, c.url);
        if (c.edit)
            c.edit(request);
        deliver(c.id, request);
        handle(c.id);
        EXPECT_EQ(answerOf(c.id), "rejected/materialization_not_queued");
    }
    EXPECT_TRUE(creates.isEmpty());

    // The vault cannot keep the context: the row it was made for goes again.
    store = std::make_shared<test::RefusingSecureStore>();
    QJsonObject request = directFile("handoff-locked-file", "http://127.0.0.1:9/clip.mp4");
    // Gives the request a context that has to be kept. Without a header, cookie or body there
    // might be nothing to store, and the refusing store would not be put to the test.
    request["sensitiveHeaders"] = QJsonObject{{"authorization", "Bearer secret"}};
    deliver("handoff-locked-file", request);
    handle("handoff-locked-file");
    EXPECT_EQ(answerOf("handoff-locked-file"), "rejected/materialization_not_queued");
    // One recorded create with no rows left means that the record was made and then deleted. No
    // start was recorded, so the vault is written before the download is allowed to begin.
    EXPECT_EQ(creates.size(), 1);
    EXPECT_EQ(count("downloads"), 0);
    EXPECT_TRUE(directStarts.isEmpty());
}

// The answer is "accepted" even though the start fails, because a direct file is accepted once it
// is queued. The row stays and is marked as failed, unlike the case where the vault refuses and
// the row is deleted.
TEST_F(DownloadInboxHandlerTest, AOneShotPostWhoseStartFailsIsLeftFailed)
{
    startFailure = AppException::download("refused", std::nullopt, QVariant());
    QJsonObject request = directFile("handoff-post", "http://127.0.0.1:9/manifest");
    request["sensitiveRequest"] = QJsonObject{{"method", "POST"}, {"bodyBase64", "eyJxIjoxfQ=="}};
    deliver("handoff-post", request);
    handle("handoff-post");
    EXPECT_EQ(answerOf("handoff-post"), "accepted/queue_created");
    ASSERT_EQ(creates.size(), 1);
    EXPECT_EQ(creates[0].downloadMethod, download_method::nativePostOnce);
    EXPECT_EQ(text("SELECT status FROM downloads"), "failed");
    EXPECT_EQ(failures.size(), 1);
    // The recorded start doesn't take the body, so it is still in the vault and can be taken here.
    // The failed start has therefore not thrown away the one-shot request, and its body comes back
    // exactly as it was sent.
    const auto taken = awaitTask(SecureBrowserDirectRequestVault(store, clock.timeSource())
                                     .consumeOneShotPost(directStarts[0], "http://127.0.0.1:9/manifest"));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->bodyBase64, QString("eyJxIjoxfQ=="));
}

TEST(DirectFileHandoffRules, NamesTypesAndCookieHeaders)
{
    struct NameCase {
        QJsonObject request;
        const char* name;
        std::optional<MediaType> type;
    };
    // A given name wins if it has an extension, even an unknown one like ".xyz", which then has no
    // media type. A name without an extension gives way to the one in the address, and so does a
    // title. Percent escapes are decoded, so "track%20one.flac" becomes "track one.flac". With no
    // name anywhere the result is "browser_download". The extension's case doesn't matter for the
    // type: "Photo.JPG" is an image.
    const std::vector<NameCase> names{
        {{{"filename", "Photo.JPG"}, {"url", "http://h/x"}}, "Photo.JPG", MediaType::image},
        {{{"filename", "clip"}, {"url", "http://h/a/b/movie.mp4"}}, "movie.mp4", MediaType::video},
        {{{"title", "Song"}, {"url", "http://h/a/track%20one.flac"}}, "track one.flac", MediaType::audio},
        {{{"url", "http://h/sub.vtt"}}, "sub.vtt", MediaType::subtitle},
        {{{"url", "http://h/"}}, "browser_download", std::nullopt},
        {{{"filename", "notes.xyz"}, {"url", "http://h/"}}, "notes.xyz", std::nullopt},
    };
    for (const NameCase& c : names) {
        const QString name = DirectFileHandoff::filenameForPayload(c.request);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(DirectFileHandoff::mediaTypeForFilename(name), c.type) << c.name;
    }

    // In seconds, the same unit as the cookies' expiry. The cookie named "old" ends at
    // 1700000000.5, well before this moment, and shows that fractions are accepted.
    const qint64 now = 1'800'000'000;
    // A domain without a leading dot belongs to that exact host, while one with a dot covers its
    // subdomains too. The last two cookies have a semicolon in the name and a line break in the
    // value. Either would change the structure of a Cookie header, so they must not appear in any
    // result.
    const QJsonArray cookies{
        QJsonObject{{"name", "host"}, {"value", "1"}, {"domain", "example.test"}},
        QJsonObject{{"name", "parent"}, {"value", "2"}, {"domain", ".example.test"}},
        QJsonObject{{"name", "seg"}, {"value", "3"}, {"domain", ".example.test"}, {"path", "/media"}},
        QJsonObject{{"name", "safe"}, {"value", "4"}, {"domain", ".example.test"}, {"secure", true}},
        QJsonObject{{"name", "old"}, {"value", "5"}, {"domain", ".example.test"}, {"expirationDate", 1700000000.5}},
        QJsonObject{{"name", "b;ad"}, {"value", "6"}, {"domain", ".example.test"}},
        QJsonObject{{"name", "crlf"}, {"value", "7\r\n"}, {"domain", ".example.test"}},
    };
    struct CookieCase {
        const char* url;
        std::optional<QString> header;
    };
    // On the plain http address "host", "parent" and "seg" match, and the secure cookie stays out.
    // On the https subdomain "host" drops out and "safe" comes in, while "seg" is missing because
    // "/media" has to end at a path segment and "/mediafile" is another one. With no match the
    // result is no header at all, not an empty one.
    const std::vector<CookieCase> headers{
        {"http://example.test/media/clip.mp4", "host=1; parent=2; seg=3"},
        {"https://cdn.example.test/mediafile", "parent=2; safe=4"},
        {"http://other.test/", std::nullopt},
    };
    for (const CookieCase& c : headers)
        EXPECT_EQ(DirectFileHandoff::cookieHeaderForUrl(cookies, c.url, now), c.header) << c.url;
}

// Carries no kind, which puts it on the page road. Tests that need a manifest add the kind
// themselves.
QJsonObject pageRequest(const QString& id, const QString& url, const QString& pageUrl)
{
    return {{"id", id}, {"url", url}, {"pageUrl", pageUrl}, {"title", "Page clip"}};
}

TEST_F(DownloadInboxHandlerTest, APageRequestIsAnalysedAndItsFirstQualityStartedWithThePageAsReferer)
{
    // The last path segment has 24 characters, enough for the page to count as naming a single
    // video. That is why the page is analysed here and not the media address.
    const QString page = "http://127.0.0.1:9/watch/a-specific-video-page-20";
    QJsonObject request = pageRequest("handoff-page1", "http://127.0.0.1:9/media/clip.mp4", page);
    request["cookies"] = QJsonArray{QJsonObject{{"name", "sid"}, {"value", "cookie-secret-value"},
                                                {"domain", "127.0.0.1"}, {"path", "/"}}};
    deliver("handoff-page1", request);
    handle("handoff-page1");
    EXPECT_EQ(answerOf("handoff-page1"), "processing/extraction_started");
    EXPECT_EQ(analysed, QStringList{page});
    EXPECT_EQ(refererSeen, page);
    ASSERT_TRUE(cookieFileSeen);
    // The path was recorded while the file existed, so this shows that the cookie file was removed
    // once the hand-off was done with it.
    EXPECT_FALSE(QFile::exists(*cookieFileSeen));
    ASSERT_EQ(pageStarts.size(), 1);
    EXPECT_TRUE(pageStarts[0].cookieText->contains("cookie-secret-value"));
    // Its cookie jar is kept for retries beside the record, never in it.
    const auto context = awaitTask(
        SecureBrowserDirectRequestVault(store, clock.timeSource()).read(text("SELECT id FROM downloads").toLongLong(), page));
    ASSERT_TRUE(context);
    EXPECT_TRUE(context->netscapeCookies->contains("cookie-secret-value"));

    // A YouTube page gets no cookie file and no cookie text from "cookies".
    request = pageRequest("handoff-page2", "https://www.youtube.com/watch?v=abcdefghijk", "https://www.youtube.com/watch?v=abcdefghijk");
    request["cookies"] = QJsonArray{QJsonObject{{"name", "SID"}, {"value", "yt"}, {"domain", ".youtube.com"}, {"path", "/"}}};
    cookieFileSeen.reset();
    deliver("handoff-page2", request);
    handle("handoff-page2");
    EXPECT_EQ(answerOf("handoff-page2"), "processing/extraction_started");
    ASSERT_EQ(pageStarts.size(), 2);
    EXPECT_FALSE(cookieFileSeen);
    EXPECT_FALSE(pageStarts[1].cookieText);
}

// Page requests are checked before they are analysed or started, and the code tells which rule was
// broken. The later parts let two valid header scopes through and then look at a record whose
// secrets can't be kept.
TEST_F(DownloadInboxHandlerTest, PageRequestsThatCannotRunAreAnsweredWithTheirCodes)
{
    struct Case {
        const char* id;
        QJsonObject request;
        const char* answer;
    };
    // No kind is set, so a request body is refused on that ground. The next request is a manifest,
    // where a body is possible, and fails for the fragment in its address. That is why the two
    // codes differ.
    QJsonObject postOnPage = pageRequest("handoff-pg-post", "http://127.0.0.1:9/m.m3u8", "");
    postOnPage["sensitiveRequest"] = QJsonObject{{"method", "POST"}, {"bodyBase64", "eA=="}};
    QJsonObject postWithFragment = pageRequest("handoff-pg-frag", "http://127.0.0.1:9/m.m3u8#x", "");
    postWithFragment["kind"] = "hls";
    postWithFragment["sensitiveRequest"] = QJsonObject{{"method", "POST"}, {"bodyBase64", "eA=="}};
    // Header scopes belong to a manifest and must name the address they are sent to.
    const auto scoped = [](const QString& id, const QString& url, const QString& kind, const QString& scope) {
        QJsonObject request = pageRequest(id, url, "");
        request["kind"] = kind;
        request["requestHeaderScopes"] = QJsonObject{{scope, QJsonObject{{"x-token", "t1"}}}};
        return request;
    };
    // The scope cases differ from the accepted ones below in a single point each: the kind is
    // "page", the port is 10 and not 9, or the address has a fragment.
    const std::vector<Case> cases{
        {"handoff-pg-empty", pageRequest("handoff-pg-empty", "", ""), "rejected/download_url_missing"},
        {"handoff-pg-post", postOnPage, "rejected/sensitive_headers_invalid"},
        {"handoff-pg-frag", postWithFragment, "rejected/sensitive_header_scope_invalid"},
        {"handoff-pg-scope-page", scoped("handoff-pg-scope-page", "http://127.0.0.1:9/m.m3u8", "page", "http://127.0.0.1:9"),
         "rejected/sensitive_headers_invalid"},
        {"handoff-pg-scope-other",
         scoped("handoff-pg-scope-other", "http://127.0.0.1:9/m.m3u8", "hls", "http://127.0.0.1:10"),
         "rejected/sensitive_headers_invalid"},
        {"handoff-pg-scope-frag", scoped("handoff-pg-scope-frag", "http://127.0.0.1:9/m.m3u8#t", "hls", "http://127.0.0.1:9"),
         "rejected/sensitive_headers_invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        deliver(c.id, c.request);
        handle(c.id);
        EXPECT_EQ(answerOf(c.id), c.answer);
    }
    EXPECT_TRUE(pageStarts.isEmpty());
    // Named by its origin or in full, the manifest's scope goes on to its analysis.
    for (const QString& scope : {QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9/m.m3u8")}) {
        // Builds a different id for each pass from the scope's length, 18 for the origin and 25
        // for the full address. With one id for both, the second pass would be skipped as already
        // handled.
        const QString id = QStringLiteral("handoff-pg-scope-") + QString::number(scope.size());
        deliver(id, scoped(id, "http://127.0.0.1:9/m.m3u8", "hls", scope));
        handle(id);
        EXPECT_EQ(answerOf(id), "processing/extraction_started") << scope.toStdString();
    }
    ASSERT_EQ(pageStarts.size(), 2);
    // Clears both the recorded starts and their rows, so the counts at the end of the test are
    // about the last request alone.
    pageStarts.clear();
    exec(QStringLiteral("DELETE FROM downloads"));

    // Without auto-start, a context the vault cannot keep takes its record with it.
    autoStart = false;
    store = std::make_shared<test::RefusingSecureStore>();
    QJsonObject withHeader = pageRequest("handoff-pg-locked", "http://127.0.0.1:9/media/clip.mp4", "");
    // An ordinary header is enough to give the record a context for the vault, which the refusing
    // store then can't keep.
    withHeader["headers"] = QJsonObject{{"X-Trace", "t1"}};
    deliver("handoff-pg-locked", withHeader);
    handle("handoff-pg-locked");
    // This answer is given when the analysis begins and isn't changed by what follows. The one
    // recorded start with no rows left shows that the record was made and then removed.
    EXPECT_EQ(answerOf("handoff-pg-locked"), "processing/extraction_started");
    EXPECT_EQ(pageStarts.size(), 1);
    EXPECT_EQ(count("downloads"), 0);
}

TEST(PageRequestTarget, ThePageIsAnalysedOnlyWhenItNamesOneVideo)
{
    struct Case {
        const char* url;
        const char* page;
        const char* kind;
        const char* target;
    };
    // The last path segment decides: 20 characters are enough and 19 are not, while an ".html"
    // ending counts at any length and in either case. A manifest is analysed by its own address
    // whatever the page is. An empty page, "about:blank" and the YouTube page all fall back to the
    // media address, although the YouTube segment is 20 characters long. A Vimeo address is kept
    // even beside a page that would qualify.
    const std::vector<Case> cases{
        {"http://h/m.mp4", "http://p/watch/abcdefghijklmnopqrst", "page", "http://p/watch/abcdefghijklmnopqrst"},
        {"http://h/m.mp4", "http://p/watch/abcdefghijklmnopqrs", "page", "http://h/m.mp4"},
        {"http://h/m.mp4", "http://p/a/clip.HTML", "page", "http://p/a/clip.HTML"},
        {"http://h/m.m3u8", "http://p/a/clip.html", "hls", "http://h/m.m3u8"},
        {"http://h/m.mp4", "", "page", "http://h/m.mp4"},
        {"http://h/m.mp4", "about:blank", "page", "http://h/m.mp4"},
        {"http://h/m.mp4", "https://m.youtube.com/watch/abcdefghijklmnopqrst", "page", "http://h/m.mp4"},
        {"https://vimeo.com/123", "http://p/watch/abcdefghijklmnopqrst", "page", "https://vimeo.com/123"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DownloadInboxHandler::legacyTargetForPayload(c.url, c.page, c.kind), c.target) << c.url << " " << c.page;
}

} // namespace

// Sends the same three requests twice, first with the library root unconfirmed and then confirmed.
// The first pass must leave no rows and no recorded starts on any road, so the three rows at the
// end all come from the second.
TEST_F(DownloadInboxHandlerTest, TheLibraryBrandFilesEveryRoadIntoItsCollectionAndRefusesWithoutAConfirmedRoot)
{
    const auto scope = std::make_shared<TestCollectionScope>();
    const QString collection = env.path("Library/Trips");
    // Captured by reference by the library function below, so changing it between the passes
    // changes the answer without a new function.
    bool confirmed = false;
    library = [&](DownloadCallContext context) -> QCoro::Task<Result<std::optional<BrowserHandoffDestination>>> {
        using Answer = Result<std::optional<BrowserHandoffDestination>>;
        if (!confirmed)
            co_return Answer::failure(AppException::download("Confirm the Library Root in Pelkin before downloading",
                                                             std::nullopt, "library_root_confirmation_required"));
        co_return Answer::success(BrowserHandoffDestination{collection, context.withOrganization(scope)});
    };
    // The requests are plain function pointers, which works because these lambdas capture nothing.
    // The envelope picks its intent from the last character of the id: '5' in the first pass and
    // '6' in the second, so the refused attempt's journal entry doesn't stand in the way of the
    // second.
    const struct {
        const char* road;
        QJsonObject (*request)(const QString& id);
        bool page;
    } roads[] = {
        {"envelope", [](const QString& id) { return inboxEnvelope(id, id.endsWith('2') ? '6' : '5'); }, false},
        {"direct file", [](const QString& id) { return directFile(id, "http://127.0.0.1:9/media/clip.mp4"); }, false},
        {"page request",
         [](const QString& id) { return pageRequest(id, "http://127.0.0.1:9/media/clip.mp4", "http://127.0.0.1:9/gallery"); }, true},
    };
    int n = 0;
    for (const auto& road : roads) {
        // The number stands for the road and the suffix for the pass, from "handoff-lib1-1" to
        // "handoff-lib3-2". Each id is new to the handler's memory, so no delivery is skipped.
        const QString id = QStringLiteral("handoff-lib%1-1").arg(++n);
        deliver(id, road.request(id));
        handle(id);
        // The page road's start is logged, not answered: its last word stays "extraction_started".
        EXPECT_EQ(answerOf(id), road.page ? "processing/extraction_started" : "rejected/library_root_confirmation_required") << road.road;
    }
    EXPECT_EQ(count("downloads"), 0);
    EXPECT_TRUE(starts.isEmpty() && creates.isEmpty() && pageStarts.isEmpty());
    // The page is analysed first: only media about to start asks for the library's folder.
    EXPECT_EQ(analysed, QStringList{"http://127.0.0.1:9/media/clip.mp4"});

    confirmed = true;
    n = 0;
    for (const auto& road : roads) {
        const QString id = QStringLiteral("handoff-lib%1-2").arg(++n);
        deliver(id, road.request(id));
        handle(id);
        EXPECT_EQ(answerOf(id), road.page ? "processing/extraction_started" : "accepted/queue_created") << road.road;
    }
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts[0].savePath, collection);
    // Shared pointers compare by address, so the library's own scope object must have come through
    // the call context unchanged. The same holds for the other two roads below.
    EXPECT_EQ(starts[0].callContext.organization, scope);
    ASSERT_EQ(creates.size(), 1);
    EXPECT_EQ(creates[0].savePath, collection);
    EXPECT_EQ(creates[0].organization, scope);

    ASSERT_EQ(pageStarts.size(), 1);
    EXPECT_EQ(pageStarts[0].folder, collection);
    EXPECT_EQ(pageStarts[0].callContext.organization, scope);
    EXPECT_EQ(count("downloads"), 3);

    // A collection without its folder yet has it made before a direct file is fetched into it.
    ASSERT_TRUE(QDir(collection).removeRecursively());
    deliver("handoff-lib-fresh", directFile("handoff-lib-fresh", "http://127.0.0.1:9/media/other.mp4"));
    handle("handoff-lib-fresh");
    EXPECT_EQ(answerOf("handoff-lib-fresh"), "accepted/queue_created");
    EXPECT_TRUE(QFileInfo(collection).isDir());
}

// Runs two page requests that differ in what the preset answers. When the wanted subtitle can't be
// had, the request ends after its analysis without a start, though its answer still reads
// "extraction_started". Otherwise the preset's options arrive at the start as they were given.
TEST_F(DownloadInboxHandlerTest, APageRequestTakesThePresetsOptionsAndStopsWithoutItsBlockingSubtitle)
{
    BrowserPresetDownloadDefaults blocked;
    blocked.preferredSubtitleUnavailable = true;
    BrowserPresetDownloadDefaults chosen;
    chosen.subtitlesEnabled = true;
    chosen.subtitlesLanguages = {"en"};
    chosen.embedChapters = true;
    chosen.saveLocation = env.path("preset-folder");
    // The function below dereferences this without a check, so it must be filled before each
    // request is handled.
    std::optional<BrowserPresetDownloadDefaults> answer;
    QStringList defaultsSeen;
    DownloadInboxPageRequests page = pageRequests();
    page.defaults = [&](const VideoInfo& info, const Quality& quality) {
        defaultsSeen << info.url + " " + quality.qualityText;
        return *answer;
    };
    // Wires the handler as the fixture's handle does, but with the page functions that know the
    // preset and without a library. The copy is needed because handle builds its page functions
    // afresh on each call.
    const auto handleWith = [&](const QString& id) {
        DownloadInboxHandler handler(DownloadInboxHandlerDependencies{
            .database = db.get(),
            .applicationSupportDir = env.path("support"),
            .cookieVault = std::make_shared<SecureBrowserSessionCookieVault>(store, clock.timeSource()),
            .materializer = std::make_shared<BrowserDownloadIntentMaterializer>(materializerDeps()),
            .referers = referers,
            .now = clock.timeSource(),
            .directFiles = directFiles(),
            .pageRequests = page});
        awaitTask(handler.handle(QUrl("tarvo://download?id=" + id)));
    };
    answer = blocked;
    deliver("handoff-subs-1", pageRequest("handoff-subs-1", "http://127.0.0.1:9/media/clip.mp4", "http://127.0.0.1:9/gallery"));
    handleWith("handoff-subs-1");
    EXPECT_EQ(answerOf("handoff-subs-1"), "processing/extraction_started");
    EXPECT_TRUE(pageStarts.isEmpty());

    answer = chosen;
    deliver("handoff-subs-2", pageRequest("handoff-subs-2", "http://127.0.0.1:9/media/clip.mp4", "http://127.0.0.1:9/gallery"));
    handleWith("handoff-subs-2");
    EXPECT_EQ(answerOf("handoff-subs-2"), "processing/extraction_started");
    ASSERT_EQ(pageStarts.size(), 1);
    EXPECT_EQ(pageStarts[0].defaults, chosen);
    // QStringList(2, text) is a list with the same text twice. The preset was thus asked once for
    // each request, including the blocked one, and each time with the analysed media and its
    // single quality.
    EXPECT_EQ(defaultsSeen, QStringList(2, "http://127.0.0.1:9/media/clip.mp4 720p"));
}

// A versioned envelope takes the active preset's codec, frame-rate, subtitle and embedding
// choices and the settings' geo-bypass; a preset whose subtitles depend on the page's tracks has
// the page analysed first, with the browser's cookies in a private folder that goes afterwards,
// and a preferred subtitle that cannot be had stops the hand-off before any start.
TEST_F(DownloadInboxHandlerTest, AnEnvelopeTakesThePresetsChoicesAndItsSubtitleInventory)
{
    QJsonObject request = inboxEnvelope("handoff-preset");
    QJsonObject recipe = request["recipe"].toObject();
    // With the page address gone, the source address is what gets analysed, and the analysis
    // function below checks for exactly that one.
    recipe.remove("pageUrl");
    request["recipe"] = recipe;
    const BrowserDownloadEnvelope envelope = BrowserDownloadEnvelope::fromInboxJson(request, "handoff-preset");
    const QString cookies = QStringLiteral("# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tcookie-secret-value\n");

    BrowserPresetDownloadDefaults chosen;
    chosen.videoCodecPreference = VideoCodecPreference::av1;
    chosen.audioCodecPreference = AudioCodecPreference::opus;
    chosen.fpsPreference = FpsPreference::prefer60;
    chosen.subtitlesEnabled = true;
    chosen.subtitlesLanguages = {"de"};
    chosen.requireSubtitles = true;
    chosen.embedThumbnail = true;
    chosen.embedChapters = true;
    // Asks for the page's subtitle tracks before it can be settled. The blocked variant needs no
    // such look and already says that the preferred subtitle is not available.
    BrowserPresetDownloadDefaults probing = chosen;
    probing.needsSubtitleInventory = true;
    BrowserPresetDownloadDefaults blocked = chosen;
    blocked.preferredSubtitleUnavailable = true;

    // The first answer is given while no media is known, and the second once the analysis has
    // supplied it. The second is left empty where the preset is not asked again. An empty failure
    // text means that the download is expected to start.
    struct Case {
        const char* name;
        BrowserPresetDownloadDefaults first;
        std::optional<BrowserPresetDownloadDefaults> withInventory;
        bool analysisWorks;
        QString failure;
    };
    const QList<Case> cases{
        {"the preset's choices", chosen, std::nullopt, true, {}},
        {"the page's tracks first", probing, chosen, true, {}},
        {"no tracks to be had", probing, chosen, false, "preferred_subtitle_inventory_unavailable"},
        {"the preferred subtitle missing", blocked, std::nullopt, true, "preferred_subtitle_unavailable"},
        {"missing once the tracks are known", probing, blocked, true, "preferred_subtitle_unavailable"},
    };
    settings.geoBypass = true;
    settings.geoBypassCountry = QStringLiteral("DE");
    // Five cases take the characters 'a' to 'e', so each has an intent of its own.
    char intent = 'a';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        starts.clear();
        BrowserDownloadEnvelope own = envelope;
        own.intentId = "intent_" + hexId(intent++);
        QList<std::optional<VideoInfo>> resolvedWith;
        QStringList cookieFolders;
        QString cookieText;
        BrowserDownloadMaterializerDependencies deps = materializerDeps();
        // Called without media first and then, if the tracks were asked for, a second time with
        // the analysed media. Dereferencing the second answer is valid because media is passed in
        // the probing cases alone, and those have one.
        deps.presetDefaults = [&](const std::optional<VideoInfo>& media, bool allowsSubtitles, bool singlePass) {
            EXPECT_TRUE(allowsSubtitles);
            EXPECT_FALSE(singlePass);
            resolvedWith << media;
            return media ? *c.withInventory : c.first;
        };
        deps.analyse = [&](QString url, std::optional<QString> cookieFile, DownloadCallContext,
                           ProxyRouteSnapshot) -> QCoro::Task<Result<VideoInfo>> {
            EXPECT_EQ(url, QStringLiteral("http://127.0.0.1:9/clip.mp4"));
            // Reads the file and notes its folder while the analysis runs, because both are
            // expected to be gone when the checks are made.
            if (cookieFile) {
                cookieFolders << QFileInfo(*cookieFile).absolutePath();
                QFile file(*cookieFile);
                if (file.open(QIODevice::ReadOnly))
                    cookieText = QString::fromUtf8(file.readAll());
            }
            if (!c.analysisWorks)
                co_return Result<VideoInfo>::failure(AppException::download(QStringLiteral("sign-in required")));
            VideoInfo info;
            info.url = url;
            info.title = QStringLiteral("Clip");
            co_return Result<VideoInfo>::success(info);
        };
        BrowserDownloadIntentMaterializer materializer(std::move(deps));
        const Result<DownloadEntity> made = awaitTask(materializer.materialize(own, cookies, {}));
        if (!c.failure.isEmpty()) {
            ASSERT_TRUE(made.isFailure());
            // The materializer puts the code into the exception's message, so that is what is
            // compared. The analysis case shows that the underlying "sign-in required" is replaced
            // by the code for the missing inventory.
            EXPECT_EQ(made.exceptionPtr()->message(), c.failure);
            EXPECT_TRUE(starts.isEmpty());
        } else {
            ASSERT_TRUE(made.isSuccess());
            ASSERT_EQ(starts.size(), 1);
            const StartDownloadRequest& start = starts[0];
            EXPECT_EQ(start.videoCodecPreference, VideoCodecPreference::av1);
            EXPECT_EQ(start.audioCodecPreference, AudioCodecPreference::opus);
            EXPECT_EQ(start.fpsPreference, FpsPreference::prefer60);
            EXPECT_TRUE(start.subtitlesEnabled);
            EXPECT_EQ(start.subtitlesLanguages, QStringList{"de"});
            EXPECT_TRUE(start.requireSubtitles);
            EXPECT_TRUE(start.postProcessing.embedThumbnail);
            EXPECT_TRUE(start.postProcessing.embedChapters);
            EXPECT_TRUE(start.route.geoBypass);
            EXPECT_EQ(start.route.geoBypassCountry, QStringLiteral("DE"));
        }
        const bool probed = c.first.needsSubtitleInventory;
        // A probing preset is asked twice if the analysis works. If it fails there is no media to
        // ask with, so the count stays at one, as it does for a preset that needs no tracks.
        EXPECT_EQ(resolvedWith.size(), probed && c.analysisWorks ? 2 : 1);
        ASSERT_EQ(cookieFolders.size(), probed ? 1 : 0);
        if (probed) {
            EXPECT_TRUE(QFileInfo(cookieFolders[0]).fileName().startsWith(QStringLiteral("tarvo-browser-extract-")));
            EXPECT_EQ(cookieText, cookies);
            EXPECT_FALSE(QFileInfo::exists(cookieFolders[0]));
        }
    }

    // A snapshot that is not a Netscape cookie file is refused before anything runs.
    BrowserDownloadMaterializerDependencies deps = materializerDeps();
    deps.presetDefaults = [&](const std::optional<VideoInfo>&, bool, bool) { return probing; };
    bool analysed = false;
    deps.analyse = [&](QString, std::optional<QString>, DownloadCallContext, ProxyRouteSnapshot) -> QCoro::Task<Result<VideoInfo>> {
        analysed = true;
        co_return Result<VideoInfo>::success(VideoInfo{});
    };
    BrowserDownloadIntentMaterializer refusing(std::move(deps));
    starts.clear();
    // The text "sid=1" is a bare pair and not a cookie file, so the call throws instead of
    // returning a failed Result. The preset asks for the tracks here, so the analysis would have
    // run if the snapshot had been accepted.
    EXPECT_THROW(awaitTask(refusing.materialize(envelope, QStringLiteral("sid=1"), {})), FormatException);
    EXPECT_FALSE(analysed);
    EXPECT_TRUE(starts.isEmpty());
}

// Each hand-off takes one route from the shared rotation as it begins: the page's analysis and the
// download it starts go the same way, and the next hand-off takes the next proxy.
TEST_F(DownloadInboxHandlerTest, AHandOffsAnalysisAndItsStartGoByTheOneRouteTakenWhenItBegan)
{
    // Counts how often the rotation is asked. Each call moves on by one port, so the first proxy
    // is port 8001 and the second 8002, and an extra call would show up both in the count and in
    // the ports.
    int taken = 0;
    const auto nextProxy = [&taken] { return std::optional<QString>(QStringLiteral("http://127.0.0.1:%1").arg(8000 + ++taken)); };

    // The page request road.
    DownloadInboxPageRequests page = pageRequests();
    page.captureRoute = [&] { return captureProxyRoute(nextProxy); };
    for (const QString& id : {QStringLiteral("handoff-route-1"), QStringLiteral("handoff-route-2")}) {
        deliver(id, pageRequest(id, "http://127.0.0.1:9/media/clip.mp4", "http://127.0.0.1:9/gallery"));
        // Built by hand because the fixture's handle makes its own page functions, which have no
        // route capture.
        DownloadInboxHandler handler(DownloadInboxHandlerDependencies{
            .database = db.get(),
            .applicationSupportDir = env.path("support"),
            .cookieVault = std::make_shared<SecureBrowserSessionCookieVault>(store, clock.timeSource()),
            .materializer = std::make_shared<BrowserDownloadIntentMaterializer>(materializerDeps()),
            .referers = referers,
            .now = clock.timeSource(),
            .directFiles = directFiles(),
            .pageRequests = page});
        awaitTask(handler.handle(QUrl("tarvo://download?id=" + id)));
        EXPECT_EQ(answerOf(id), "processing/extraction_started");
    }
    ASSERT_EQ(analysisRoutes.size(), 2);
    ASSERT_EQ(pageStarts.size(), 2);
    // Two requests, each with an analysis and a start, take two routes and not four. The loop then
    // checks that they are 8001 and 8002 in order and that each start has the route of its own
    // analysis.
    EXPECT_EQ(taken, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(analysisRoutes[i].proxyUrl, QStringLiteral("http://127.0.0.1:%1").arg(8001 + i));
        EXPECT_EQ(pageStarts[i].route, analysisRoutes[i]);
    }

    // The envelope road whose preset needs the page's subtitle tracks first.
    taken = 0;
    BrowserPresetDownloadDefaults probing;
    probing.needsSubtitleInventory = true;
    BrowserDownloadMaterializerDependencies deps = materializerDeps();
    deps.proxy = nextProxy;
    // Asks for the tracks while no media is known and is content once there is some. This makes
    // the envelope go through an analysis before its start, so there are two steps that could each
    // have taken a proxy.
    deps.presetDefaults = [&](const std::optional<VideoInfo>& media, bool, bool) {
        BrowserPresetDownloadDefaults resolved;
        resolved.needsSubtitleInventory = !media;
        return media ? resolved : probing;
    };
    std::optional<QString> analysedBy;
    deps.analyse = [&](QString url, std::optional<QString>, DownloadCallContext, ProxyRouteSnapshot route) -> QCoro::Task<Result<VideoInfo>> {
        analysedBy = route.proxyUrl;
        VideoInfo info;
        info.url = url;
        co_return Result<VideoInfo>::success(info);
    };
    QJsonObject request = inboxEnvelope("handoff-route-3", '7');
    QJsonObject recipe = request["recipe"].toObject();
    recipe.remove("pageUrl");
    request["recipe"] = recipe;
    BrowserDownloadIntentMaterializer materializer(std::move(deps));
    // No cookies are passed, so this part is about the route alone. The materializer is called
    // directly, without an inbox file or an answer.
    const Result<DownloadEntity> made =
        awaitTask(materializer.materialize(BrowserDownloadEnvelope::fromInboxJson(request, "handoff-route-3"), std::nullopt, {}));
    ASSERT_TRUE(made.isSuccess());
    ASSERT_EQ(starts.size(), 1);
    // One route was taken although both an analysis and a start took place, and the two checks
    // below show that both used port 8001.
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(analysedBy, QStringLiteral("http://127.0.0.1:8001"));
    EXPECT_EQ(starts[0].route.proxyUrl, analysedBy);
}

// The envelope starts as the program's other roads do: into the settings' folder, now, with the
// browser's cookies instead of the program's; the Wi-Fi-only refusal is answered by its code.
TEST_F(DownloadInboxHandlerTest, AnEnvelopeStartsThroughTheOneStartAndAnswersItsWifiRefusal)
{
    deliver("handoff-one-1", inboxEnvelope("handoff-one-1", '8'));
    handle("handoff-one-1");
    EXPECT_EQ(answerOf("handoff-one-1"), "accepted/queue_created");
    ASSERT_EQ(starts.size(), 1);
    // The fixture has auto-start switched off, yet the envelope's download isn't paused: the
    // setting doesn't apply to this road.
    EXPECT_FALSE(starts[0].startPaused);
    EXPECT_EQ(QDir::cleanPath(starts[0].savePath), QDir::cleanPath(env.path("downloads")));
    EXPECT_TRUE(QFileInfo(starts[0].savePath).isDir());
    EXPECT_FALSE(starts[0].cookiesFromBrowser);
    EXPECT_TRUE(starts[0].cookiesNetscapeContent->contains("cookie-secret-value"));

    // Both settings are needed for the refusal: the rule is switched on and the connection is not
    // Wi-Fi. The start makes this decision before it calls the engine, so the recorded list and
    // the table still hold just the first envelope.
    settings.wifiOnlyMode = true;
    onWifi = false;
    deliver("handoff-one-2", inboxEnvelope("handoff-one-2", '9'));
    handle("handoff-one-2");
    EXPECT_EQ(answerOf("handoff-one-2"), "rejected/wifi_only_required");
    EXPECT_EQ(starts.size(), 1);
    EXPECT_EQ(count("downloads"), 1);
}

// The settings' date and length filters are for the entries of a listing. A hand-off is the one
// item the user chose, and its captured stream has no length, so yt-dlp would skip it at a length
// bound and end without an error: the start gets none of them.
TEST_F(DownloadInboxHandlerTest, AnEnvelopeIsNotHeldToTheSettingsListingFilters)
{
    // Every filter is given a value, so one that was passed on by mistake would make the start's
    // filters differ from the empty set compared below.
    settings.linkFilters = LinkFilters{.dateAfter = QStringLiteral("20200101"),
                                       .dateBefore = QStringLiteral("20301231"),
                                       .minDuration = 60,
                                       .maxDuration = 600};
    deliver("handoff-filters", inboxEnvelope("handoff-filters", '7'));
    handle("handoff-filters");
    EXPECT_EQ(answerOf("handoff-filters"), "accepted/queue_created");
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts[0].linkFilters, LinkFilters{});
}

// Beside a running download of the same clip, an envelope for another container or another cut
// is a download of its own; only the same output again is refused as a running copy.
TEST_F(DownloadInboxHandlerTest, AnotherContainerOrCutOfARunningClipStartsAndTheSameOutputDoesNot)
{
    // Describes what an unchanged envelope would produce: the same address, the title "Clip" with
    // the mp4 ending, and the same folder. It exists in the queue list alone and not in the table.
    DownloadEntity clip;
    clip.id = 99;
    clip.url = "http://127.0.0.1:9/clip.mp4";
    clip.filename = "Clip.mp4";
    clip.qualityLabel = "Best available";
    clip.status = DownloadStatus::downloading;
    clip.savePath = env.path("downloads");
    running = {clip};
    // Takes the parts out, changes them and puts them back from the inside out, because each
    // toObject call returns a copy. The trim runs from 1000 to 5000 milliseconds and brings the
    // capability it needs into the recipe's list.
    const auto envelopeWith = [](const QString& id, char intent, const QString& container, bool trimmed) {
        QJsonObject request = inboxEnvelope(id, intent);
        QJsonObject body = request["intent"].toObject();
        QJsonObject selection = body["selection"].toObject();
        selection["container"] = container;
        QJsonObject compatibility = body["recipeCompatibility"].toObject();
        if (trimmed) {
            selection["trim"] = QJsonObject{{"startMs", 1000}, {"endMs", 5000}, {"accuracy", "fast"}};
            compatibility["requiredDownloaderCapabilities"] = QJsonArray{"direct-download-v1", "stream-copy-v1", "fast-trim-v1"};
        }
        body["selection"] = selection;
        body["recipeCompatibility"] = compatibility;
        request["intent"] = body;
        return request;
    };
    // Each case has its own intent, so the refusal of the first comes from the running copy and
    // not from an intent that is already known.
    const struct {
        const char* id;
        char intent;
        const char* container;
        bool trimmed;
        const char* answer;
    } cases[] = {
        {"handoff-copy-same", 'a', "mp4", false, "rejected/materialization_not_queued"},
        {"handoff-copy-mkv", 'b', "mkv", false, "accepted/queue_created"},
        {"handoff-copy-cut", 'c', "mp4", true, "accepted/queue_created"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        deliver(c.id, envelopeWith(c.id, c.intent, c.container, c.trimmed));
        handle(c.id);
        EXPECT_EQ(answerOf(c.id), c.answer);
    }
    // The first case never reaches the engine, so the first recorded start is the mkv one and the
    // second is the cut. The fast trim passes its limits on in milliseconds and doesn't ask for
    // keyframes to be forced at the cuts.
    ASSERT_EQ(starts.size(), 2);
    EXPECT_EQ(starts[0].containerFormatPreference, ContainerFormatPreference::mkv);
    EXPECT_EQ(starts[1].sectionStartTime, std::chrono::milliseconds(1000));
    EXPECT_EQ(starts[1].sectionEndTime, std::chrono::milliseconds(5000));
    EXPECT_FALSE(starts[1].forceKeyframesAtCuts);
}
