/*
 * Drives BackendService through a BackendClient wired to a FakeBackend, then checks both the
 * result each call returns and the request the fake recorded. The fixture builds the whole chain
 * anew and registers the client before a test body runs, so index 0 in a filtered request log is
 * that test's own first call to the path. The TelemetryPolicy is shared with the service, which
 * lets a test flip the switch after construction. The last test needs none of this and feeds JSON
 * straight to the record types.
 */
#include "network_test_support.h"

#include "core/services/device_auth_service.h"
#include "support/temp_environment.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class BackendServiceTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        // The deduper is reset through a static call: its state belongs to no fixture member, so
        // without this a crash submitted in one test could still be remembered in the next.
        CrashDeduper::reset();
        credentials = std::make_shared<InMemorySecureCredentialStore>();
        reporter = std::make_shared<RecordingReporter>();
        // Telemetry starts switched on. The service gets this same pointer, so a later
        // setOptionalTelemetryEnabled(false) reaches it without a rebuild.
        policy = std::make_shared<TelemetryPolicy>(true);
        client = std::make_shared<BackendClient>(credentials, reporter, nullptr, fakeConfig(backend), testRegistrationSources());
        service = std::make_shared<BackendService>(client, policy);
        // Comes last because it needs the client, the credentials and the backend in place. The
        // request log has to be empty once it returns, as the telemetry-off test expects no
        // entries without clearing anything first.
        registerForTest(client, credentials, backend);
    }

    // Declared first so that it is destroyed last: members go in reverse order, and the client
    // built on this backend's config must not outlive it.
    FakeBackend backend;
    std::shared_ptr<InMemorySecureCredentialStore> credentials;
    std::shared_ptr<RecordingReporter> reporter;
    std::shared_ptr<TelemetryPolicy> policy;
    std::shared_ptr<BackendClient> client;
    std::shared_ptr<BackendService> service;
};

} // namespace

TEST_F(BackendServiceTest, TelemetryOffSendsNoAnalyticsDownloadErrorOrCrash)
{
    policy->setOptionalTelemetryEnabled(false);
    // With the switch off, dropped events and download errors still count as success, so a caller
    // cannot tell from the result that nothing was sent.
    EXPECT_TRUE(awaitTask(service->trackEvents({{{QStringLiteral("event_type"), QStringLiteral("app_open")}}})).isSuccess());
    EXPECT_TRUE(awaitTask(service->submitDownloadError(QStringLiteral("network"), QStringLiteral("m"), QStringLiteral("p"),
                                                       QString(), QStringLiteral("youtube")))
                    .isSuccess());
    // A crash report differs from the two calls above: it fails with a message, because its caller
    // expects a result that cannot be produced without sending.
    const auto crash = awaitTask(service->submitCrash(QStringLiteral("boom"), std::nullopt, QStringLiteral("high"), QString()));
    ASSERT_FALSE(crash.isSuccess());
    EXPECT_EQ(crash.exceptionOrNull()->message(), QStringLiteral("Diagnostic telemetry is disabled"));
    EXPECT_TRUE(backend.requests().isEmpty());

    // Backend calls that are not telemetry ignore the switch.
    EXPECT_TRUE(awaitTask(service->getFlags()).isSuccess());
    EXPECT_EQ(backend.requests().size(), 1);
}

TEST_F(BackendServiceTest, ReportsLeaveScrubbed)
{
    // event_data is JSON held in a string, not a nested object, so the scrubber has to look inside
    // the text. The value "p" has no telling shape; its key is what gets it redacted.
    QVariantMap event{{QStringLiteral("event_type"), QStringLiteral("download_error")},
                      {QStringLiteral("event_data"), QStringLiteral(R"({"path":"/home/bob/x.mp4","password":"p"})")}};
    ASSERT_TRUE(awaitTask(service->trackEvents({event})).isSuccess());
    const QJsonObject sent = backend.requestsTo(QStringLiteral("/analytics/events"))[0].json();
    const QJsonObject first = sent.value(QStringLiteral("events")).toArray()[0].toObject();
    // The exact comparison pins the key order too: path stays ahead of password, although a
    // QJsonObject, which sorts its keys, would write password first.
    EXPECT_EQ(first.value(QStringLiteral("event_data")).toString(),
              QStringLiteral(R"({"path":"[PATH_REDACTED]","password":"[REDACTED]"})"));

    ASSERT_TRUE(awaitTask(service->submitDownloadError(QStringLiteral("network"), QStringLiteral("failed for a@b.io"),
                                                       QStringLiteral("download"), QString(), QStringLiteral("youtube")))
                    .isSuccess());
    const QJsonObject error = backend.requestsTo(QStringLiteral("/analytics/download-errors"))[0].json();
    EXPECT_EQ(error.value(QStringLiteral("url")).toString(), QString());
    EXPECT_EQ(error.value(QStringLiteral("error_message")).toString(), QStringLiteral("failed for [EMAIL_REDACTED]"));
    // An optional argument that was not given leaves its key out of the body altogether.
    EXPECT_FALSE(error.contains(QStringLiteral("metadata")));

    // Each free-text argument carries a different kind of private data, so every field is shown to
    // be scrubbed by itself. The message path contains a space, and redaction runs on to the end
    // of the text: "My Videos failed" disappears whole.
    const auto crash = awaitTask(service->submitCrash(QStringLiteral("open /home/bob/My Videos failed"),
                                                      QStringLiteral(R"({"token":"abc"})"), QStringLiteral("medium"),
                                                      QStringLiteral("at C:\\Users\\bob\\app.dll"), QStringLiteral("line a@b.io")));
    ASSERT_TRUE(crash.isSuccess()) << crash.toString().toStdString();
    const QJsonObject body = backend.requestsTo(QStringLiteral("/crashes"))[0].json();
    EXPECT_EQ(body.value(QStringLiteral("error_message")).toString(), QStringLiteral("open [PATH_REDACTED]"));
    EXPECT_EQ(body.value(QStringLiteral("stack_trace")).toString(), QStringLiteral("at [PATH_REDACTED]"));
    EXPECT_EQ(body.value(QStringLiteral("metadata")).toString(), QStringLiteral(R"({"token":"[REDACTED]"})"));
    EXPECT_EQ(body.value(QStringLiteral("diagnostic_log")).toString(), QStringLiteral("line [EMAIL_REDACTED]"));
    // No argument names the system; this field is added on the way out.
    EXPECT_EQ(body.value(QStringLiteral("os")).toString(), QStringLiteral("linux"));
}

TEST_F(BackendServiceTest, TicketsAndAssistantRoundTrip)
{
    const auto created = awaitTask(service->createTicket(QStringLiteral("Crash"), QStringLiteral("bug"), QStringLiteral("help")));
    ASSERT_TRUE(created.isSuccess()) << created.toString().toStdString();
    EXPECT_FALSE(backend.requestsTo(QStringLiteral("/tickets"))[0].json().contains(QStringLiteral("diagnostic_log")));
    const QString id = created.dataOrNull()->id;
    ASSERT_TRUE(awaitTask(service->sendTicketMessage(id, QStringLiteral("more"))).isSuccess());
    const auto ticket = awaitTask(service->getTicket(id));
    ASSERT_TRUE(ticket.isSuccess());
    // Two messages: the text given to createTicket is the first, and sendTicketMessage adds the
    // second.
    EXPECT_EQ(ticket.dataOrNull()->messages->size(), 2);
    EXPECT_EQ(awaitTask(service->listTickets()).dataOrNull()->size(), 1);

    const auto session = awaitTask(service->createAiSession(QStringLiteral("hello")));
    ASSERT_TRUE(session.isSuccess());
    const auto chat = awaitTask(service->sendAiMessage(session.dataOrNull()->id, QStringLiteral("again")));
    ASSERT_TRUE(chat.isSuccess());
    EXPECT_EQ(chat.dataOrNull()->userMessage.content, QStringLiteral("again"));
    const auto escalation = awaitTask(service->escalateSession(session.dataOrNull()->id, QStringLiteral("human please")));
    ASSERT_TRUE(escalation.isSuccess());
    EXPECT_TRUE(escalation.dataOrNull()->ticketId.has_value());
    // Still one session: neither the further message nor the escalation opened another or took it
    // off the list.
    EXPECT_EQ(awaitTask(service->listAiSessions()).dataOrNull()->size(), 1);
}

TEST_F(BackendServiceTest, MalformedListFailsWholeCallAndUpdateCheckSendsItsQuery)
{
    // The first entry has a key, the second has none. One bad entry fails the call as a whole, so
    // a caller never works with a partial list.
    backend.flags = QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("a")}}, QJsonObject{{QStringLiteral("enabled"), true}}};
    const auto flags = awaitTask(service->getFlags());
    EXPECT_FALSE(flags.isSuccess());

    const auto update = awaitTask(service->checkUpdate(QStringLiteral("1.2.3")));
    ASSERT_TRUE(update.isSuccess());
    // Only the version comes from the caller; channel and brand are filled in below this call.
    const auto query = backend.requestsTo(QStringLiteral("/updates/check"))[0].query;
    EXPECT_EQ(query.queryItemValue(QStringLiteral("version")), QStringLiteral("1.2.3"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("channel")), QStringLiteral("stable"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("brand")), QStringLiteral("tarvo"));
}

TEST(BackendRecords, UpdateOfferValidityAndNotes)
{
    auto valid = UpdateCheckResponse::fromJson(QJsonObject{{QStringLiteral("update_available"), true},
                                                           {QStringLiteral("latest_version"), QStringLiteral("2.0.0")},
                                                           {QStringLiteral("download_url"), QStringLiteral("https://dl.example.com/a.exe")},
                                                           {QStringLiteral("checksum"), QString(64, QLatin1Char('a'))},
                                                           {QStringLiteral("release_notes"), QStringLiteral("EN notes")}});
    EXPECT_TRUE(valid.hasValidArtifactMetadata());
    // Each negative case copies the valid offer and spoils one field, so a false result can only
    // come from that field. Here the checksum is 63 characters long where 64 pass.
    auto shortSum = valid;
    shortSum.checksum = QString(63, QLatin1Char('a'));
    EXPECT_FALSE(shortSum.hasValidArtifactMetadata());
    auto http = valid;
    http.downloadUrl = QStringLiteral("http://dl.example.com/a.exe");
    EXPECT_FALSE(http.hasValidArtifactMetadata());

    // Notes are looked up from specific to general: "pt_BR" has no entry of its own and falls back
    // to "pt". "de" finds neither itself nor "en", so release_notes is used until an "en"
    // changelog is inserted, which then wins.
    valid.changelogs = QMap<QString, QString>{{QStringLiteral("pt"), QStringLiteral("PT notes")}};
    EXPECT_EQ(valid.notesFor(QStringLiteral("pt_BR")), QStringLiteral("PT notes"));
    EXPECT_EQ(valid.notesFor(QStringLiteral("de")), QStringLiteral("EN notes"));
    valid.changelogs->insert(QStringLiteral("en"), QStringLiteral("EN changelog"));
    EXPECT_EQ(valid.notesFor(QStringLiteral("de")), QStringLiteral("EN changelog"));

    EXPECT_EQ(AnnouncementResponse::fromJson(QJsonObject{{QStringLiteral("id"), QStringLiteral("a")}}).type, QStringLiteral("info"));
    // A device id and an API key alone are not a full registration: parsing throws instead of
    // returning a record with gaps.
    EXPECT_THROW(RegisterResponse::fromJson(QJsonObject{{QStringLiteral("device_id"), QStringLiteral("d")},
                                                        {QStringLiteral("api_key"), QStringLiteral("k")}}),
                 FormatException);
    EXPECT_THROW(TicketListResponse::fromJson(QJsonObject{{QStringLiteral("id"), 5}}), FormatException);
}
