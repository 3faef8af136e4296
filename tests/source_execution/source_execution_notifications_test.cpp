// The notices of grouped executions on a real database file: the completion fingerprint with a
// full disk, one claim per owner and the take-over of an abandoned one, delivery marked only by
// the owner that holds it, a legacy session never announced, single-item executions left to
// their download, and a live start recorded once, delivered or superseded.

#include "core/database/app_database.h"
#include "core/database/sqlite_connection.h"
#include "core/errors/general_errors.h"
#include "core/l10n/localization.h"
#include "features/source_execution/data/source_execution_notification_delivery.h"
#include "features/source_execution/data/source_execution_repository.h"
#include "core/desktop/notification_service.h"
#include "core/desktop/window_service.h"
#include "core/services/notification_center_service.h"
#include "core/storage/preferences_store.h"
#include "desktop/session_bus_fixture.h"
#include "features/source_execution/presentation/source_execution_notice_display.h"
#include "features/source_execution/presentation/source_execution_notification_body.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Builds an accepted source with the given number of items at positions 0 upwards. The tests lean
// on these derived values: snAcceptance("group", 2) yields the media ids group-m0 and group-m1,
// and the raw UPDATE statements find their rows by the same execution id and position.
SourceExecutionAcceptance snAcceptance(const QString& id, int items)
{
    SourceExecutionAcceptance a;
    a.executionId = id;
    a.submissionId = QStringLiteral("sub-") + id;
    a.sourceKind = SourceKind::channel;
    a.sourcePlatform = VideoPlatform::youtube;
    a.sourceUrl = QStringLiteral("https://www.youtube.com/@source/videos");
    a.title = QStringLiteral("Source ") + id;
    a.defaultPresetJson = QStringLiteral(R"({"id":"p","maxResolution":720})");
    a.organization.destinationPath = QStringLiteral("/library/Source");
    for (int i = 0; i < items; ++i) {
        SourceExecutionAcceptedItem item;
        item.platform = VideoPlatform::youtube;
        // The execution id is part of the media id, so two executions in one test do not share
        // media. The live start's fingerprint ends in this value, so changing the pattern breaks
        // that expectation.
        item.canonicalMediaId = QStringLiteral("%1-m%2").arg(id).arg(i);
        item.rawUrl = QStringLiteral("https://www.youtube.com/watch?v=") + item.canonicalMediaId;
        item.position = i;
        a.items << item;
    }
    return a;
}

// Fixture with one database file per test. Rows are accepted through the repository, then moved to
// the wanted state by plain SQL on the same database, so no download has to run. Each helper waits
// for its future, so the statements of a test take effect in the order written.
class SourceExecutionNotificationsTest : public TempEnvTest {
protected:
    SourceExecutionNotificationsTest()
        : database(std::make_shared<db::AppDatabase>(db::AppDatabase::Options{.path = env.path("app.db")})),
          repository(database)
    {
    }
    void accept(const QString& id, int items) { awaitFuture(repository.acceptExplicit(snAcceptance(id, items))); }
    // Binds the values to the question marks in list order. The true it returns only gives run a
    // result type, and the number of changed rows is dropped, so an UPDATE with a wrong id or
    // position passes silently and shows up only in a later expectation.
    void sql(const QString& statement, const QList<db::SqlValue>& values = {})
    {
        awaitFuture(database->run<bool>([statement, values](db::SqliteConnection& c) {
            db::SqliteConnection::Binds binds;
            for (const db::SqlValue& v : values)
                binds.push_back(v);
            c.execute(statement, binds);
            return true;
        }));
    }
    // Sets the state of the execution alone. The items keep theirs, so a test that expects certain
    // counts must set them with item() before it claims.
    void finish(const QString& id, const QString& state) { sql(QStringLiteral("UPDATE playlist_execution_sessions SET state = ? WHERE id = ?"), {state, id}); }
    // Sets one item's state and error together. An empty error is bound as NULL rather than as an
    // empty string, so calling it again without an error also clears an earlier one.
    void item(const QString& id, int position, const QString& state, const QString& error = {})
    {
        sql(QStringLiteral("UPDATE playlist_execution_items SET state = ?, error_message = ? WHERE execution_id = ? AND position = ?"),
            {state, error.isEmpty() ? db::SqlValue() : db::SqlValue(error), id, qint64(position)});
    }
    // Returns the completion notices this call has newly claimed for the owner. An empty list
    // means there was nothing left for that owner to take, not that nothing is pending delivery.
    QList<SourceExecutionAggregateNotification> claim(const QString& owner)
    {
        return awaitFuture(repository.claimPendingAggregateNotifications(owner));
    }

    // Declared before the repository because the repository is constructed from it, and members
    // are initialised in declaration order.
    std::shared_ptr<db::AppDatabase> database;
    SourceExecutionRepository repository;
};

// Follows one notice from claim through take-over to delivery, beside two executions that must
// stay silent. The claims share one row, so their order matters: each expectation depends on the
// owner left by the call before it.
TEST_F(SourceExecutionNotificationsTest, ACompletionIsClaimedOncePerOwnerAndDeliveredByItsHolder)
{
    accept(QStringLiteral("e1"), 5);
    for (int i = 0; i < 3; ++i)
        item(QStringLiteral("e1"), i, QStringLiteral("completed"));
    item(QStringLiteral("e1"), 3, QStringLiteral("skipped"));
    // With this the five items split into three completed, one skipped and one failed. The error
    // text is what the disk-full flag below is read from.
    item(QStringLiteral("e1"), 4, QStringLiteral("failed"), QStringLiteral("diskFull: no space left"));
    finish(QStringLiteral("e1"), QStringLiteral("completed_with_errors"));
    // Neither a single-item execution nor a legacy one is announced.
    accept(QStringLiteral("single"), 1);
    finish(QStringLiteral("single"), QStringLiteral("completed"));
    accept(QStringLiteral("legacy"), 2);
    finish(QStringLiteral("legacy"), QStringLiteral("completed"));
    // Replaces the whole notification state. The delivery is still pending and the execution has
    // two finished items, so the baseline flag is what has to hold the notice back.
    sql(QStringLiteral("UPDATE playlist_execution_sessions SET notification_state_json = '{\"legacyBaseline\":true,\"delivery\":\"pending\"}' WHERE id = 'legacy'"));

    const QList<SourceExecutionAggregateNotification> first = claim(QStringLiteral("owner-a"));
    // Stops the test here on a wrong size, since the lines below index the first element. A size
    // of 1 also proves that neither the single-item nor the legacy execution was claimed.
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].executionId, QStringLiteral("e1"));
    EXPECT_EQ(first[0].notificationId(), QStringLiteral("source-execution-e1"));
    EXPECT_EQ(first[0].kind, SourceExecutionAggregateNotificationKind::completedWithErrors);
    // Traced from the items above: 5 in total, 3 completed, then 1 each for the skipped and the
    // failed item, and true at the end for the full disk.
    EXPECT_EQ(first[0].fingerprint, QStringLiteral("v1:completedWithErrors:5:3:1:1:0:true"));
    EXPECT_EQ(first[0].completedCount, 3);
    EXPECT_EQ(first[0].skippedCount, 1);
    EXPECT_TRUE(first[0].hasDiskFullFailure);
    EXPECT_TRUE(claim(QStringLiteral("owner-a")).isEmpty()) << "one claim per owner";

    // The run that claimed it died: the next owner takes it over, and only it may mark it.
    const QList<SourceExecutionAggregateNotification> taken = claim(QStringLiteral("owner-b"));
    // The notice was claimed but not marked delivered, so a different owner still gets it, while
    // the same owner asking again got nothing.
    ASSERT_EQ(taken.size(), 1);
    EXPECT_EQ(taken[0].deliveryOwnerId, QStringLiteral("owner-b"));
    // The first notice still carries owner-a, but the claim has passed to owner-b. A late mark
    // from the former holder is therefore refused and leaves the notice open for the new one.
    EXPECT_FALSE(awaitFuture(repository.markAggregateNotificationDelivered(first[0])));
    EXPECT_TRUE(awaitFuture(repository.markAggregateNotificationDelivered(taken[0])));
    // The result tells whether this call did the marking, so repeating it gives false even for the
    // rightful holder.
    EXPECT_FALSE(awaitFuture(repository.markAggregateNotificationDelivered(taken[0])));
    EXPECT_TRUE(claim(QStringLiteral("owner-c")).isEmpty()) << "delivered is never announced again";

    // An owner id made of blanks is refused with an exception, not answered with an empty list, so
    // a caller can tell a bad id from having nothing to announce.
    EXPECT_THROW(awaitFuture(repository.claimPendingAggregateNotifications(QStringLiteral("  "))), ArgumentError);

    // Invalid state reads as none and is overwritten by the next claim.
    accept(QStringLiteral("e2"), 2);
    item(QStringLiteral("e2"), 0, QStringLiteral("completed"));
    item(QStringLiteral("e2"), 1, QStringLiteral("completed"));
    finish(QStringLiteral("e2"), QStringLiteral("completed"));
    // The text cannot be parsed as JSON, though it contains a pending delivery. The notice must
    // still come out, with its counts taken from the items: 2 in total, 2 completed, no full disk.
    sql(QStringLiteral("UPDATE playlist_execution_sessions SET notification_state_json = '{not json \"delivery\":\"pending\"' WHERE id = 'e2'"));
    const QList<SourceExecutionAggregateNotification> repaired = claim(QStringLiteral("owner-c"));
    ASSERT_EQ(repaired.size(), 1);
    EXPECT_EQ(repaired[0].fingerprint, QStringLiteral("v1:completed:2:2:0:0:0:false"));
}

// Covers the two questions asked for a single download: whether its own notice gives way to the
// grouped one, and whether it marks the start of a live stream. Both are answered through the item
// whose download_id points at the download.
TEST_F(SourceExecutionNotificationsTest, OnlyGroupedDownloadsAreSilencedAndALiveStartIsAnnouncedOnce)
{
    accept(QStringLiteral("group"), 2);
    accept(QStringLiteral("single"), 1);
    // The ids are fixed so that the items can be linked to them in the next statements.
    sql(QStringLiteral("INSERT INTO downloads (id, url, filename, save_path, status) VALUES (41, 'https://e/1', 'a', '/s', 'downloading'), "
                       "(42, 'https://e/2', 'b', '/s', 'downloading')"));
    // Only this item gets a live status. Download 42 is linked without one, which is why recording
    // a live start for it fails below.
    sql(QStringLiteral("UPDATE playlist_execution_items SET download_id = 41, live_status = 'is_live' WHERE execution_id = 'group' AND position = 0"));
    sql(QStringLiteral("UPDATE playlist_execution_items SET download_id = 42 WHERE execution_id = 'single'"));
    // Download 41 belongs to an execution of two items, so its own notice is suppressed. Download
    // 42 is the sole item of its execution, and 99 belongs to none, so both keep theirs.
    EXPECT_TRUE(awaitFuture(repository.suppressIndividualNotificationForDownload(41)));
    EXPECT_FALSE(awaitFuture(repository.suppressIndividualNotificationForDownload(42)));
    EXPECT_FALSE(awaitFuture(repository.suppressIndividualNotificationForDownload(99)));

    // A fixed UTC time keeps the test independent of the clock and the time zone.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    EXPECT_TRUE(awaitFuture(repository.markLiveDownloadStarted(41, now)));
    EXPECT_FALSE(awaitFuture(repository.markLiveDownloadStarted(41, now))) << "the same media is recorded once";
    EXPECT_FALSE(awaitFuture(repository.markLiveDownloadStarted(42, now))) << "not a live item";
    const QList<SourceExecutionAggregateNotification> live =
        awaitFuture(repository.claimPendingLiveStartedNotifications(QStringLiteral("owner-a")));
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live[0].kind, SourceExecutionAggregateNotificationKind::liveStarted);
    // The fingerprint names the media item instead of counts, since the execution is still
    // running. The total of 2 below is the size of the whole execution, not the number of live
    // items.
    EXPECT_EQ(live[0].fingerprint, QStringLiteral("v1:liveStarted:group-m0"));
    EXPECT_EQ(live[0].totalCount, 2);
    EXPECT_TRUE(awaitFuture(repository.claimPendingLiveStartedNotifications(QStringLiteral("owner-a"))).isEmpty());
    // Live starts and completions are marked through the same method, which works from the claimed
    // notice it is handed.
    EXPECT_TRUE(awaitFuture(repository.markAggregateNotificationDelivered(live[0])));
    EXPECT_FALSE(awaitFuture(repository.markLiveDownloadStarted(41, now))) << "after delivery as well";

    // A live start whose execution finished before anyone claimed it is superseded, never shown.
    accept(QStringLiteral("late"), 2);
    sql(QStringLiteral("INSERT INTO downloads (id, url, filename, save_path, status) VALUES (43, 'https://e/3', 'c', '/s', 'downloading')"));
    // A stream that was live counts as a live start too, not only one that still is.
    sql(QStringLiteral("UPDATE playlist_execution_items SET download_id = 43, live_status = 'was_live' WHERE execution_id = 'late' AND position = 0"));
    EXPECT_TRUE(awaitFuture(repository.markLiveDownloadStarted(43, now)));
    finish(QStringLiteral("late"), QStringLiteral("completed"));
    // The start was recorded while the execution was unfinished, and the execution ended before
    // this claim. Asking for live starts first shows that the start is dropped and not merely
    // hidden behind the completion.
    EXPECT_TRUE(awaitFuture(repository.claimPendingLiveStartedNotifications(QStringLiteral("owner-b"))).isEmpty());
    const QList<SourceExecutionAggregateNotification> completion = claim(QStringLiteral("owner-b"));
    // Size 1 also shows that "group" and "single" stay out: neither was finished in this test.
    ASSERT_EQ(completion.size(), 1) << "the completion notice takes its place";
    EXPECT_EQ(completion[0].executionId, QStringLiteral("late"));
}

TEST_F(SourceExecutionNotificationsTest, DeliveryShowsEachClaimOnceAndMarksItEvenWhenNoticesAreOff)
{
    // Must come before publishing, because the bodies are compared with English text.
    Localization::instance().load(QStringLiteral("en"));
    // Accepts one item per state and sets the states, giving the error to the failed ones only. It
    // does not end the execution: finish() has to follow before there is a completion to claim.
    const auto finished = [this](const QString& id, QList<QString> states, const QString& error = {}) {
        accept(id, int(states.size()));
        for (int i = 0; i < states.size(); ++i)
            item(id, i, states[i], states[i] == QLatin1String("failed") ? error : QString());
    };
    // Three completed and one skipped give "4 of 4" below: a skipped item counts as downloaded in
    // the text.
    finished(QStringLiteral("four"), {"completed", "completed", "completed", "skipped"});
    finish(QStringLiteral("four"), QStringLiteral("completed"));
    finished(QStringLiteral("full"), {"failed", "failed"}, QStringLiteral("diskFull: no space"));
    finish(QStringLiteral("full"), QStringLiteral("failed"));

    bool enabled = true;
    QList<std::pair<QString, QString>> shown;
    QStringList opened;
    SourceExecutionNotificationDeliveryService::Dependencies deps;
    // The repository is a member of the fixture, so the pointer gets a deleter that does nothing.
    // The fixture outlives the service, which is a local of the test.
    deps.repository = std::shared_ptr<SourceExecutionRepository>(&repository, [](SourceExecutionRepository*) {});
    deps.deliveryOwnerId = QStringLiteral("app-1");
    // Captured by reference, so that changing the variable later reaches the service without
    // building it again.
    deps.notificationsEnabled = [&enabled] { return enabled; };
    deps.body = &sourceExecutionNotificationBody;
    // A coroutine that takes its parameters by value, so they live in its own frame. It calls open
    // at once, as if the notice had been clicked immediately, which lets the test check the path
    // to openExecution.
    deps.show = [&shown](SourceExecutionAggregateNotification notice, QString body, std::function<void()> open) -> QCoro::Task<> {
        shown << std::make_pair(notice.notificationId(), body);
        open();
        co_return;
    };
    deps.openExecution = [&opened](QString id) { opened << id; };
    SourceExecutionNotificationDeliveryService delivery(deps);

    EXPECT_EQ(awaitTask(delivery.publishPending()), 2);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], std::make_pair(QStringLiteral("source-execution-four"), QStringLiteral("4 of 4 items downloaded")));
    EXPECT_EQ(shown[1].first, QStringLiteral("source-execution-full"));
    // A full disk puts its hint on a line of its own ahead of the summary, so the body has two
    // lines.
    const QStringList lines = shown[1].second.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], Localization::instance().tr(QStringLiteral("errorFeedback.hint.diskFull")));
    EXPECT_EQ(lines[1], QStringLiteral("None of the 2 items could be downloaded"));
    // Opening passes the plain execution id, without the "source-execution-" prefix that the
    // notice id carries.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("four"), QStringLiteral("full")}));
    EXPECT_EQ(awaitTask(delivery.publishPending()), 0) << "each notice once";

    // Switched off: marked delivered, never shown, not shown later either.
    enabled = false;
    shown.clear();
    finished(QStringLiteral("quiet"), {"completed", "completed"});
    finish(QStringLiteral("quiet"), QStringLiteral("completed"));
    // The result counts the notices dealt with, not those shown: it is 1 although nothing reaches
    // the display.
    EXPECT_EQ(awaitTask(delivery.publishPending()), 1);
    enabled = true;
    // Switching notices on again brings nothing back, because the quiet one was already marked
    // delivered.
    EXPECT_EQ(awaitTask(delivery.publishPending()), 0);
    EXPECT_TRUE(shown.isEmpty());
}

// The desktop's notification server (python3-dbusmock on a bus of this test's own) sees what
// delivery shows: an execution's later notice replaces its earlier one, a focused window leaves
// the notice to the notification centre, and notices switched off reach neither.
TEST_F(SourceExecutionNotificationsTest, OnTheDesktopAnExecutionHasOneNoticeAndAFocusedWindowLeavesItToTheCentre)
{
    // Declared first so that it is destroyed last: the notification service below uses its bus.
    PrivateSessionBus session;
    if (!notification_daemon::startDaemon(session))
        GTEST_SKIP() << "no private session bus or python3-dbusmock";
    Localization::instance().load(QStringLiteral("en"));
    NotificationService desktop(session.bus());
    awaitTask(desktop.initialize());
    ASSERT_TRUE(desktop.hasServer());
    NotificationCenterService centre(std::make_shared<PreferencesStore>(env.path("centre.json")));
    bool enabled = true;
    SourceExecutionNotificationDeliveryService::Dependencies deps;
    deps.repository = std::shared_ptr<SourceExecutionRepository>(&repository, [](SourceExecutionRepository*) {});
    deps.deliveryOwnerId = QStringLiteral("app-1");
    deps.notificationsEnabled = [&enabled] { return enabled; };
    deps.body = &sourceExecutionNotificationBody;
    // Not a coroutine itself: it hands the arguments on and returns the task of the real display
    // function.
    deps.show = [&desktop, &centre](SourceExecutionAggregateNotification notice, QString body, std::function<void()> open) {
        return showSourceExecutionNotice(desktop, centre, std::move(notice), std::move(body), std::move(open));
    };
    deps.openExecution = [](QString) {};
    SourceExecutionNotificationDeliveryService delivery(deps);
    // Reads the recorded calls afresh each time, and the number is a running total for the test.
    // An unchanged 2 further down therefore means that no new notice was sent.
    const auto notifies = [&] { return notification_daemon::callsNamed(session.bus(), QStringLiteral("Notify")); };

    // A watched stream starts, then its execution finishes: the completion takes the start's place.
    accept(QStringLiteral("watch"), 2);
    sql(QStringLiteral("INSERT INTO downloads (id, url, filename, save_path, status) VALUES (51, 'https://e/5', 'a', '/s', 'downloading')"));
    sql(QStringLiteral("UPDATE playlist_execution_items SET download_id = 51, live_status = 'is_live' WHERE execution_id = 'watch' AND position = 0"));
    // Recorded while the execution is unfinished, so the first publish sends the start. Finishing
    // it before that publish would leave only the completion.
    ASSERT_TRUE(awaitFuture(repository.markLiveDownloadStarted(51, QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC))));
    EXPECT_EQ(awaitTask(delivery.publishPending()), 1);
    item(QStringLiteral("watch"), 0, QStringLiteral("completed"));
    item(QStringLiteral("watch"), 1, QStringLiteral("completed"));
    finish(QStringLiteral("watch"), QStringLiteral("completed"));
    EXPECT_EQ(awaitTask(delivery.publishPending()), 1);
    ASSERT_EQ(notifies().size(), 2u);
    // In the desktop notification protocol the arguments of Notify are application name, replaced
    // id, icon, summary and body, so index 4 is the body.
    EXPECT_EQ(notifies()[1].args.at(4).toString(), QStringLiteral("2 of 2 items downloaded"));
    // The start's notice was withdrawn: one notice of the execution stands.
    EXPECT_EQ(notification_daemon::callsNamed(session.bus(), QStringLiteral("CloseNotification")).size(), 1u);
    EXPECT_TRUE(desktop.isRegistered(QStringLiteral("source-execution-watch")));
    EXPECT_EQ(centre.notifications().size(), 1) << "the centre too keeps one entry of the execution";

    // With the window focused, the centre only.
    QWidget window;
    // The service is given a pointer to a local widget, so it is reset to null below before the
    // widget goes out of scope.
    WindowService::setWindow(&window);
    window.show();
    window.activateWindow();
    // Activation arrives through the event loop, so it has to be awaited. Publishing earlier could
    // still find the window unfocused and send a desktop notice.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(WindowService::isFocused());
    accept(QStringLiteral("seen"), 2);
    item(QStringLiteral("seen"), 0, QStringLiteral("completed"));
    item(QStringLiteral("seen"), 1, QStringLiteral("completed"));
    finish(QStringLiteral("seen"), QStringLiteral("completed"));
    EXPECT_EQ(awaitTask(delivery.publishPending()), 1);
    EXPECT_EQ(notifies().size(), 2u);
    // The centre goes from 1 to 2 entries while the desktop stays at 2 calls, so the notice did
    // arrive, in one place only.
    EXPECT_EQ(centre.notifications().size(), 2);
    WindowService::setWindow(nullptr);

    // Switched off: marked delivered, shown nowhere.
    enabled = false;
    accept(QStringLiteral("quiet"), 2);
    item(QStringLiteral("quiet"), 0, QStringLiteral("completed"));
    item(QStringLiteral("quiet"), 1, QStringLiteral("completed"));
    finish(QStringLiteral("quiet"), QStringLiteral("completed"));
    EXPECT_EQ(awaitTask(delivery.publishPending()), 1);
    EXPECT_EQ(notifies().size(), 2u);
    EXPECT_EQ(centre.notifications().size(), 2);
    enabled = true;
    EXPECT_EQ(awaitTask(delivery.publishPending()), 0);
}

} // namespace
