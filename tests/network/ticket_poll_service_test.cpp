/*
 * Polls a fake backend's tickets and checks which changes raise a notice. Each poll compares the
 * tickets with fingerprints of their update times kept in the preferences, raises a notice for a
 * known ticket that changed while in a status that calls for one, and stores the new fingerprints.
 * A first poll therefore only sets the baseline, and most tests poll, change a ticket and poll
 * again. Polls are mostly awaited directly; one test lets the service's own timer run them.
 */
#include "network_test_support.h"

#include "core/logging/app_logger.h"
#include "core/services/ticket_poll_service.h"
#include "core/storage/preferences_store.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The callback given to the service records each notice, so a test can count notices and read
// their texts without a desktop to show them on.
class TicketPollTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        auto client = std::make_shared<BackendClient>(std::make_shared<InMemorySecureCredentialStore>(), nullptr, nullptr,
                                                      fakeConfig(backend), testRegistrationSources());
        backendService = std::make_shared<BackendService>(client, std::make_shared<TelemetryPolicy>());
        // Delays of 10 and 50 milliseconds let the timer test see several polls quickly; the tests
        // that await poll() themselves do not depend on them.
        poll = std::make_unique<TicketPollService>(
            backendService,
            [this](const QString& title, const QString& body, const QVariantMap& metadata) {
                notices.push_back({title, body, metadata.value(QStringLiteral("ticketId")).toString()});
            },
            preferences, std::chrono::milliseconds(10), std::chrono::milliseconds(50));
    }

    // Updates the ticket with this id or, when there is none, adds one whose subject is "Subject "
    // and the id. Changing updatedAt is what makes a ticket look changed to the next poll.
    void setTicket(const QString& id, const QString& status, const QString& updatedAt)
    {
        // Taken by reference, because the change has to land in the backend's own list and not in
        // a copy.
        for (auto& t : backend.tickets)
            if (t.value(QStringLiteral("id")).toString() == id) {
                t.insert(QStringLiteral("status"), status);
                t.insert(QStringLiteral("updated_at"), updatedAt);
                return;
            }
        backend.tickets << QJsonObject{{QStringLiteral("id"), id},
                                       {QStringLiteral("subject"), QStringLiteral("Subject ") + id},
                                       {QStringLiteral("status"), status},
                                       {QStringLiteral("updated_at"), updatedAt}};
    }

    struct Notice {
        QString title, body, ticketId;
    };

    FakeBackend backend;
    std::shared_ptr<BackendService> backendService;
    std::shared_ptr<PreferencesStore> preferences = std::make_shared<PreferencesStore>(env.path("prefs.json"));
    std::unique_ptr<TicketPollService> poll;
    std::vector<Notice> notices;
};

} // namespace

TEST_F(TicketPollTest, ChangedTicketRaisesOneNotice)
{
    setTicket(QStringLiteral("t1"), QStringLiteral("waiting_for_customer"), QStringLiteral("2026-01-01T10:00:00Z"));
    setTicket(QStringLiteral("t2"), QStringLiteral("open"), QStringLiteral("2026-01-01T10:00:00Z"));
    setTicket(QStringLiteral("t3"), QStringLiteral("resolved"), QStringLiteral("2026-01-01T10:00:00Z"));
    awaitTask(poll->poll());
    EXPECT_TRUE(notices.empty()); // nothing was seen before
    const auto stored = TicketPollService::parseStored(*preferences->getString(QStringLiteral("ticket_poll_last_counts")));
    // The resolved t3 is not remembered at all; only tickets still in progress get a fingerprint.
    EXPECT_EQ(stored.keys(), (QStringList{QStringLiteral("t1"), QStringLiteral("t2")}));

    setTicket(QStringLiteral("t1"), QStringLiteral("waiting_for_customer"), QStringLiteral("2026-01-01T11:00:00Z"));
    // Both tickets change in the same way, so the single notice below can only come from the
    // difference in status.
    setTicket(QStringLiteral("t2"), QStringLiteral("open"), QStringLiteral("2026-01-01T11:00:00Z"));
    awaitTask(poll->poll());
    // Stops the test here if it fails, since the next lines read notices[0].
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, QStringLiteral("New reply on: Subject t1"));
    EXPECT_EQ(notices[0].body, QStringLiteral("Your support ticket has a new response. Tap to view."));
    EXPECT_EQ(notices[0].ticketId, QStringLiteral("t1"));
    const auto after = TicketPollService::parseStored(*preferences->getString(QStringLiteral("ticket_poll_last_counts")));
    // The fingerprint of t2 moves on although no notice was raised, so this change cannot come up
    // as news in a later poll.
    EXPECT_EQ(after.value(QStringLiteral("t2")), TicketPollService::fingerprint(QStringLiteral("2026-01-01T11:00:00Z")));

    // Nothing has changed since, and the stored fingerprints keep the same reply from being
    // announced twice.
    awaitTask(poll->poll());
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(TicketPollTest, ClosedTicketIsForgottenAndReopenedCountsAsNew)
{
    setTicket(QStringLiteral("t1"), QStringLiteral("in_progress"), QStringLiteral("a"));
    awaitTask(poll->poll());
    setTicket(QStringLiteral("t1"), QStringLiteral("closed"), QStringLiteral("b"));
    awaitTask(poll->poll());
    // Looks at the raw stored text, in which no trace of the closed ticket may remain.
    EXPECT_FALSE(preferences->getString(QStringLiteral("ticket_poll_last_counts"))->contains(QStringLiteral("t1")));
    // Had the fingerprint of "a" been kept, "c" would differ from it and raise a notice. With the
    // entry gone, this poll only sets a new baseline.
    setTicket(QStringLiteral("t1"), QStringLiteral("in_progress"), QStringLiteral("c"));
    awaitTask(poll->poll());
    EXPECT_TRUE(notices.empty());
}

TEST_F(TicketPollTest, TimerPollsAfterTheFirstDelayAndKeepsPolling)
{
    setTicket(QStringLiteral("t1"), QStringLiteral("open"), QStringLiteral("a"));
    int polls = 0;
    QObject::connect(poll.get(), &TicketPollService::polled, [&polls] { ++polls; });
    poll->start();
    // One poll would prove the first delay alone; three show that the timer goes on.
    ASSERT_TRUE(eventually([&] { return polls >= 3; }));
    // A failing backend is ignored; the next tick tries again.
    backend.setAlways(QStringLiteral("GET"), QStringLiteral("/tickets"), FakeBackend::Scripted{500, "{}"});
    // Two more are awaited because a poll may already have been under way when the backend began
    // to fail. The signal has to come after failed polls too, or this wait would run out.
    const int before = polls;
    ASSERT_TRUE(eventually([&] { return polls >= before + 2; }));
    EXPECT_TRUE(notices.empty());
}

TEST_F(TicketPollTest, APollThatThrowsIsLoggedAndTheNextOneRuns)
{
    setTicket(QStringLiteral("t1"), QStringLiteral("in_progress"), QStringLiteral("a"));
    // The ordinary service stores the baseline that the throwing one then reads from the same
    // preferences. Without it t1 would be new, no notice would be raised and nothing would throw.
    awaitTask(poll->poll());
    setTicket(QStringLiteral("t1"), QStringLiteral("in_progress"), QStringLiteral("b"));
    auto throwing = std::make_unique<TicketPollService>(
        backendService, [](const QString&, const QString&, const QVariantMap&) { throw std::runtime_error("notice tray gone"); },
        preferences);
    // The exception from the callback must end inside poll(); if it came through here, the test
    // would fail.
    awaitTask(throwing->poll());
    const QString logs = appLogger().getRecentLogs(50);
    EXPECT_TRUE(logs.contains(QStringLiteral("TicketPoll: poll failed")) && logs.contains(QStringLiteral("notice tray gone")))
        << logs.toStdString();
}

TEST(TicketPollStore, MalformedEntriesAreIgnored)
{
    // "broken" has no colon and "b:2:3" has one too many, so both are dropped. "c:x" has the right
    // shape and is kept, with 0 for the number that cannot be read.
    const auto parsed = TicketPollService::parseStored(QStringLiteral("a:1;broken;b:2:3;c:x;d:4"));
    EXPECT_EQ(parsed.keys(), (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")}));
    // A lookup of a missing key could give 0 as well; it is the key list above that shows c is
    // present.
    EXPECT_EQ(parsed.value(QStringLiteral("c")), 0);
    EXPECT_EQ(TicketPollService::fingerprint(QStringLiteral("x")), TicketPollService::fingerprint(QStringLiteral("x")));
    EXPECT_NE(TicketPollService::fingerprint(QStringLiteral("x")), TicketPollService::fingerprint(QStringLiteral("y")));
}
