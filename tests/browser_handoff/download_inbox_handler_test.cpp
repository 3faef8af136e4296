#include <gtest/gtest.h>

#include "core/database/queries/download_rows.h"
#include "core/errors/general_errors.h"
#include "core/storage/secure_credential_store.h"
#include "features/browser/data/handoff/browser_intent_journal.h"
#include "features/browser/data/handoff/download_inbox_handler.h"
#include "features/browser/data/handoff/secure_browser_session_cookie_vault.h"

#include "database_queries/download_query_fixture.h"
#include "support/await.h"
#include "support/fake_clock.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace tarvo;
using test::awaitFuture;
using test::awaitTask;

namespace {

QString hexId(char c) { return QString(24, QLatin1Char(c)); }

QJsonObject inboxEnvelope(const QString& handoffId, char intent = '1')
{
    const QJsonObject selection{{"mode", "video"}, {"videoOptionId", "opt_" + hexId('a')},
                                {"audioOptionIds", QJsonArray{}}, {"container", "mp4"},
                                {"operation", "remux"},           {"trim", QJsonValue::Null}};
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

class RefusingVaultStore : public InMemorySecureCredentialStore {
public:
    QCoro::Task<void> writeVerified(const QString&, const QString&) override
    {
        throw StateError(QStringLiteral("store locked"));
        co_return;
    }
};

class DownloadInboxHandlerTest : public test::DownloadQueryTest {
protected:
    DownloadInboxHandlerTest() { DownloadInboxHandler::forgetRememberedIds(); }

    QString inbox() const { return DownloadInboxClaimStore::inboxDirectoryOf(env.path("support")); }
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
    void handle(const QString& id)
    {
        DownloadInboxHandler handler(DownloadInboxHandlerDependencies{
            .database = db.get(),
            .applicationSupportDir = env.path("support"),
            .cookieVault = std::make_shared<SecureBrowserSessionCookieVault>(store, clock.timeSource()),
            .materializer = std::make_shared<BrowserDownloadIntentMaterializer>(materializerDeps()),
            .now = clock.timeSource()});
        awaitTask(handler.handle(QUrl("tarvo://download?id=" + id)));
    }
    BrowserDownloadMaterializerDependencies materializerDeps()
    {
        return {.start = [this](StartDownloadRequest request) -> QCoro::Task<Result<DownloadEntity>> {
                    starts.append(request);
                    if (startFailure)
                        co_return Result<DownloadEntity>::failure(*startFailure);
                    auto values = download(request.videoInfo.url);
                    values.browserIntentId = request.browserIntentId;
                    DownloadEntity entity;
                    entity.id = rawDownload(values);
                    co_return Result<DownloadEntity>::success(entity);
                },
                .saveFolder = [this](QString, MediaType) { return env.path("downloads"); }};
    }

    test::FakeClock clock{QDateTime::currentDateTime()};
    std::shared_ptr<InMemorySecureCredentialStore> store = std::make_shared<InMemorySecureCredentialStore>();
    QList<StartDownloadRequest> starts;
    std::optional<AppException> startFailure;
};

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
    QFile::remove(QDir(inbox()).filePath("handoff-aaaa1.ack.json"));
    handle("handoff-aaaa1");
    EXPECT_EQ(answerOf("handoff-aaaa1"), "<none>");
    deliver("handoff-aaaa2", inboxEnvelope("handoff-aaaa2"));
    handle("handoff-aaaa2");
    EXPECT_EQ(answerOf("handoff-aaaa2"), "accepted/already_queued");
    EXPECT_EQ(starts.size(), 1);
    EXPECT_EQ(count("downloads"), 1);
}

TEST_F(DownloadInboxHandlerTest, RedeliveryAfterACrashWaitsForTheStaleAttempt)
{
    // A run that died after claiming the intent, before its download existed.
    const QJsonObject request = inboxEnvelope("handoff-crash");
    BrowserIntentJournal journal(*db, clock.timeSource());
    const QString envelopeText =
        QStringLiteral("{\"intent\":%1,\"recipe\":%2}")
            .arg(QString::fromUtf8(QJsonDocument(request["intent"].toObject()).toJson(QJsonDocument::Compact)),
                 QString::fromUtf8(QJsonDocument(request["recipe"].toObject()).toJson(QJsonDocument::Compact)));
    ASSERT_EQ(awaitFuture(journal.claim(envelopeText, "handoff-crash", 2, "intent_" + hexId('1'))).attempt, 1);

    deliver("handoff-crash", request);
    handle("handoff-crash");
    EXPECT_EQ(answerOf("handoff-crash"), "processing/intent_already_processing");
    EXPECT_TRUE(starts.isEmpty());

    clock.setNow(clock.now().addSecs(900));
    DownloadInboxHandler::forgetRememberedIds();
    deliver("handoff-crash", request);
    handle("handoff-crash");
    EXPECT_EQ(answerOf("handoff-crash"), "accepted/queue_created");
    EXPECT_EQ(count("downloads"), 1);
    EXPECT_EQ(text("SELECT attempts FROM browser_intent_journal_entries"), "2");
}

TEST_F(DownloadInboxHandlerTest, RefusalsAreAnsweredWithTheirCodes)
{
    struct Case {
        const char* id;
        std::function<void(QJsonObject&)> edit;
        const char* answer;
    };
    const std::vector<Case> cases{
        {"handoff-bad-v", [](QJsonObject& r) { r["v"] = 1; }, "rejected/envelope_validation_failed"},
        {"handoff-post", [](QJsonObject& r) { r["sensitiveRequest"] = QJsonObject{{"method", "POST"}}; },
         "rejected/envelope_validation_failed"},
        {"handoff-other-id", [](QJsonObject& r) { r["id"] = "handoff-elsewhere"; }, "rejected/envelope_validation_failed"},
        {"handoff-both",
         [](QJsonObject& r) {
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
    broken.write("[]");
    broken.close();
    handle("handoff-later");
    EXPECT_EQ(answerOf("handoff-later"), "rejected/payload_read_failed");
    deliver("handoff-later", inboxEnvelope("handoff-later", '5'));
    handle("handoff-later");
    EXPECT_EQ(answerOf("handoff-later"), "accepted/queue_created");
}

TEST_F(DownloadInboxHandlerTest, AFailedStartLeavesNoSecretsAndAnUnwritableVaultRefuses)
{
    startFailure = AppException::download("No room", std::nullopt, QStringLiteral("insufficient_disk_space"));
    deliver("handoff-full", inboxEnvelope("handoff-full"));
    handle("handoff-full");
    EXPECT_EQ(answerOf("handoff-full"), "rejected/insufficient_disk_space");
    EXPECT_FALSE(store->values().count(SecureBrowserSessionCookieVault::recordKey("intent_" + hexId('1'))));
    EXPECT_EQ(text("SELECT state FROM browser_intent_journal_entries"), "failed");

    startFailure.reset();
    store = std::make_shared<RefusingVaultStore>();
    deliver("handoff-locked", inboxEnvelope("handoff-locked", '6'));
    handle("handoff-locked");
    EXPECT_EQ(answerOf("handoff-locked"), "rejected/cookie_vault_unavailable");
    EXPECT_EQ(starts.size(), 1);
}

} // namespace
