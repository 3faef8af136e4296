// What a browser hand-off keeps beside its download (the request context of a direct download, the
// session cookies and headers of an intent, the sniff context in memory) lives exactly as long as
// the download can still run from it: a retry restores it, a cancel or a completion drops it. The
// real repository over a real database file, with the browser's own stores on an in-memory
// credential store and the browser's own recipe reader.
#include "core/database/app_database.h"
#include "core/storage/secure_credential_store.h"
#include "download_start/scripted_engine.h"
#include "features/browser/data/handoff/secure_browser_direct_request_vault.h"
#include "features/browser/data/handoff/secure_browser_session_cookie_vault.h"
#include "features/browser/domain/handoff/envelope_recipe_reader.h"
#include "features/downloads/domain/services/download_referer_holder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Every download of a hand-off has an intent of its own.
QString intentId(int n) { return QStringLiteral("intent_") + QString(24, QLatin1Char(char('0' + n))); }
// One cookie in the Netscape format, whose seven fields are separated by tabs: domain, subdomain
// flag, path, secure flag, expiry, name and value. The retry tests compare the whole string with
// what the engine received, so it has to pass through the vaults unchanged.
const QString kJar = QStringLiteral("# Netscape HTTP Cookie File\nmedia.test\tFALSE\t/\tFALSE\t0\tsid\tsecret\n");

// A direct video recipe as the browser journals it.
QString directEnvelope(const QString& intentIdText, const QString& url)
{
    // The ids in this envelope are a prefix plus 24 repeated characters; a different filler for
    // each kind keeps them apart.
    const QString hex = QString(24, QLatin1Char('a'));
    const QJsonObject selection{{"mode", "video"},       {"videoOptionId", "opt_" + hex}, {"audioOptionIds", QJsonArray{}},
                                {"container", "mp4"},    {"operation", "remux"},         {"trim", QJsonValue::Null}};
    // The saved-recipe case expects its retry to run, so the whole envelope has to stay acceptable
    // to EnvelopeRecipeReader, the reader the fixture installs.
    const QJsonObject compatibility{{"recipeSchema", 1},
                                    {"analyzerId", "page-scan"},
                                    {"analyzerVersion", "1.2.0"},
                                    {"requiredDownloaderCapabilities", QJsonArray{"direct-download-v1", "stream-copy-v1"}}};
    const QJsonObject intent{{"schemaVersion", 1},
                             {"type", "DownloadIntent"},
                             {"intentId", intentIdText},
                             {"analysisId", "analysis_" + QString(24, QLatin1Char('2'))},
                             {"candidateId", "candidate_" + QString(24, QLatin1Char('3'))},
                             {"catalogRevision", 7},
                             {"selection", selection},
                             {"recipeCompatibility", compatibility},
                             {"userGestureId", "gesture_" + QString(24, QLatin1Char('4'))}};
    // pageUrl is the same address that browserDownload stores as sourceUrl, and the retry test
    // expects it as the referer, so the three must change together.
    const QJsonObject recipe{{"kind", "direct"},
                             {"sourceUrl", url},
                             {"pageUrl", "https://media.test/page.html"},
                             {"mimeType", "video/mp4"}};
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"intent", intent}, {"recipe", recipe}}).toJson(QJsonDocument::Compact));
}

// Joins the repository to a scripted engine and to vaults that the tests hold as well. A test can
// therefore plant browser state, act through the repository, and look into the same objects
// afterwards.
class BrowserStateLifecycleTest : public RepositoryTest {
protected:
    BrowserStateLifecycleTest()
    {
        // The members used here are initialized before the constructor body runs, so the callback
        // hands over stores that already exist.
        build(nullptr, [this](DownloadRepositoryDependencies& deps) {
            deps.ytDlp = engine;
            deps.directRequestVault = directVault;
            deps.sessionCookieVault = sessionVault;
            deps.browserRecipes = std::make_shared<EnvelopeRecipeReader>();
        });
    }
    // The holder is reached through static calls and outlives the fixture, so it is emptied here
    // to keep one test's stamps out of the next.
    ~BrowserStateLifecycleTest() override { DownloadRefererHolder::clear(); }

    // The URL is derived from the name, so different names give different URLs, which matters
    // because referers and sniffed headers are looked up by URL. The yt-dlp method makes a retry
    // arrive at the scripted engine. Without an intent the record has no recipe to look for.
    DownloadEntity browserDownload(const QString& name, std::optional<QString> intent)
    {
        CreateDownloadRequest request;
        request.url = QStringLiteral("https://media.test/") + name;
        request.sourceUrl = QStringLiteral("https://media.test/page.html");
        request.title = name;
        request.filename = name;
        request.savePath = env.path("videos");
        request.platform = QStringLiteral("generic");
        request.downloadMethod = download_method::ytdlp;
        request.browserIntentId = intent;
        return ok(repository->createDownload(request));
    }
    // Writes the journal row straight into the database, already in the materialized state and
    // linked to the download. It waits for the insert, so the row is there when the retry looks
    // for it.
    void journal(qint64 id, const QString& intent, const QString& envelope)
    {
        awaitFuture(database->run<qint64>([=](db::SqliteConnection& c) {
            return c.execute(QStringLiteral("INSERT INTO browser_intent_journal_entries (intent_id, handoff_id, "
                                            "handoff_version, envelope_json, state, download_id) VALUES (?, ?, 2, ?, "
                                            "'materialized', ?)"),
                             {intent, QStringLiteral("handoff-%1").arg(id), envelope, id});
        }));
    }

    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
    // Must stay above the two vaults: members are initialized in the order of their declaration,
    // and both vaults are built from this pointer.
    std::shared_ptr<InMemorySecureCredentialStore> store = std::make_shared<InMemorySecureCredentialStore>();
    std::shared_ptr<SecureBrowserDirectRequestVault> directVault = std::make_shared<SecureBrowserDirectRequestVault>(store);
    std::shared_ptr<SecureBrowserSessionCookieVault> sessionVault = std::make_shared<SecureBrowserSessionCookieVault>(store);
};

} // namespace

TEST_F(BrowserStateLifecycleTest, ACancelOrACompletionDropsEverythingTheBrowserHandedOver)
{
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "completion");
        // Each pass has its own intent and file name, so nothing left by the cancel pass can
        // affect the completion pass.
        const QString intent = intentId(cancel ? 1 : 2);
        const DownloadEntity d = browserDownload(cancel ? "c.mp4" : "d.mp4", intent);
        // The three stores are filled under three different keys: the download id here, the intent
        // for the session vault, and the URL for the referer holder. Dropping the state therefore
        // takes three separate removals.
        ASSERT_TRUE(awaitTask(directVault->write(
            {.downloadId = d.id, .headers = {{"x-trace", "t1"}}, .url = d.url, .cookiesString = "sid=secret"})));
        ASSERT_TRUE(awaitTask(sessionVault->write(intent, kJar, {}, {{"authorization", "Bearer b"}})));
        ASSERT_TRUE(DownloadRefererHolder::stamp(d.url, d.sourceUrl, d.title, {.headers = HeaderMap{{"x-trace", "t1"}}}));
        // Puts the record straight into the running state, so that the cancel or completion acts
        // on an active download without an engine run.
        setStatus(d.id, DownloadStatus::downloading);

        if (cancel)
            ok(repository->cancelDownload(d.id));
        else
            ok(repository->completeDownload(d.id, 10, 10));

        // The lookups repeat the keys of the writes above. The holder is asked twice, since the
        // referer and the headers have lookups of their own.
        EXPECT_FALSE(awaitTask(directVault->read(d.id, d.url)));
        EXPECT_FALSE(awaitTask(sessionVault->readCredentials(intent)));
        EXPECT_FALSE(DownloadRefererHolder::lookup(d.url));
        EXPECT_FALSE(DownloadRefererHolder::lookupHeaders(d.url));
    }
}

TEST_F(BrowserStateLifecycleTest, ARetriedDirectDownloadRunsWithItsStoredCookiesAndHeaders)
{
    const DownloadEntity d = browserDownload("direct.mp4", std::nullopt);
    // Stored under the download id alone, as this record has no intent. The referer is passed as
    // an ordinary header and is expected back as the sniff context's referer.
    ASSERT_TRUE(awaitTask(directVault->write({.netscapeCookies = kJar,
                                              .downloadId = d.id,
                                              .headers = {{"referer", "https://media.test/watch"}, {"x-trace", "t1"}},
                                              .url = d.url})));
    setStatus(d.id, DownloadStatus::failed);
    // The plan names two other cookie sources on purpose: the stored jar must win, and both must
    // be gone from the engine's request.
    RetryDownloadPlan plan;
    plan.cookiesFile = QStringLiteral("/tmp/other-cookies.txt");
    plan.cookiesFromBrowser = QStringLiteral("firefox");

    ok(repository->retryDownload(d.id, false, true, plan));
    // The request is recorded when the run starts, and last() needs a non-empty list, so the wait
    // has to succeed before the next line.
    ASSERT_TRUE(engine->awaitLiveRun());
    const YtDlpDownloadRequest& request = engine->requests.last();
    EXPECT_EQ(request.cookiesNetscapeContent, kJar);
    EXPECT_FALSE(request.cookiesFile);
    EXPECT_FALSE(request.cookiesFromBrowser);
    const SniffContext* sniff = request.callContext.sniffFor(d.url);
    ASSERT_TRUE(sniff);
    // This is the stored header's address and not the record's page address, which shows that the
    // vault's context takes precedence.
    EXPECT_EQ(sniff->referer, QStringLiteral("https://media.test/watch"));
    EXPECT_EQ(sniff->headers.value_or(HeaderMap{}).value(QStringLiteral("x-trace")), QStringLiteral("t1"));
    // Ends the scripted run, so that the test does not finish with a live download.
    engine->run->end(YtDlpDownloadCancelled{});
}

TEST_F(BrowserStateLifecycleTest, ARetriedBrowserHandOffRunsFromItsSavedRecipe)
{
    struct Case {
        const char* name;
        std::optional<QString> envelope;  // none: no journal entry
        QString failure;                  // empty: the retry runs
    };
    // The second case has a journal entry whose text is valid JSON but an array, so it must be
    // told apart from a missing entry. The third leaves its envelope blank as a mark for the loop
    // to fill in.
    const QList<Case> cases{
        {"no journal entry", std::nullopt, QStringLiteral("The saved browser download recipe is missing.")},
        {"an envelope that is no object", QStringLiteral("[1]"), QStringLiteral("The saved browser download recipe is invalid.")},
        {"a saved recipe", QString(), QString()},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // intentId adds n to the character '0', so n has to stay a single digit; the three cases
        // use 1 to 3.
        const QString intent = intentId(++n);
        const DownloadEntity d = browserDownload(QStringLiteral("r%1.mp4").arg(n), intent);
        // The real envelope can be built only now, because it contains the URL of the record just
        // created.
        if (c.envelope)
            journal(d.id, intent, c.envelope->isEmpty() ? directEnvelope(intent, d.url) : *c.envelope);
        // Written for the refused cases too, so that the recipe, and not a lack of credentials, is
        // what stops them.
        ASSERT_TRUE(awaitTask(sessionVault->write(intent, kJar, {}, {{"authorization", "Bearer b"}})));
        setStatus(d.id, DownloadStatus::failed);
        // The engine is shared by the cases, so a refused retry is judged by this count staying
        // the same.
        const int runs = engine->requests.size();

        const QString outcome = failureOf(repository->retryDownload(d.id, false, true, std::nullopt, {.manualRetry = true}));
        if (!c.failure.isEmpty()) {
            EXPECT_EQ(outcome, c.failure);
            EXPECT_EQ(read(d.id).status, DownloadStatus::failed) << "a refused retry leaves the record as it was";
            EXPECT_EQ(engine->requests.size(), runs);
            continue;
        }
        // failureOf gives this marker in place of an error text when the call succeeded.
        EXPECT_EQ(outcome, "<success>");
        ASSERT_TRUE(engine->awaitLiveRun());
        const YtDlpDownloadRequest& request = engine->requests.last();
        EXPECT_EQ(request.cookiesNetscapeContent, kJar);
        const SniffContext* sniff = request.callContext.sniffFor(d.url);
        ASSERT_TRUE(sniff);
        // No direct request was stored for this record, so the referer has to come from the page
        // address, and the authorization header below from the session vault.
        EXPECT_EQ(sniff->referer, QStringLiteral("https://media.test/page.html"));
        EXPECT_EQ(sniff->headers.value_or(HeaderMap{}).value(QStringLiteral("authorization")), QStringLiteral("Bearer b"));
        engine->run->end(YtDlpDownloadCancelled{});
    }
}
