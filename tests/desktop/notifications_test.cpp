/*
 * Checks the notification service against a mock notification server on a private D-Bus bus, and
 * the notification centre against a preferences file in a temporary directory. Bus tests follow
 * one path: a call on the service goes out as a D-Bus method call, the mock records it, and
 * callsNamed reads the record back. For the way back, emitFromDaemon makes the mock send the
 * signal a pressed button would cause. Signals arrive through the event loop, so their effects are
 * waited for with QTest::qWaitFor rather than checked at once.
 */
#include "core/desktop/notification_service.h"
#include "core/l10n/localization.h"
#include "core/services/notification_center_service.h"
#include "core/storage/preferences_store.h"
#include "session_bus_fixture.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QDBusArgument>
#include <QDBusReply>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tarvo;
using namespace tarvo::test;
using namespace tarvo::test::notification_daemon;

namespace {

// GoogleTest builds a new fixture object for each test, so each starts with its own bus and an
// empty call record. That is why the tests can name server ids outright: the first Notify gets 1,
// the second 2.
class Notifications : public TempEnvTest {
protected:
    void SetUp() override
    {
        // The tests compare button labels with English text such as "Open folder", so the language
        // is fixed before a service builds a notice.
        Localization::instance().load(QStringLiteral("en"));
        // A skip in SetUp also keeps the test body from running, so the bodies can use
        // session.bus() without checking it.
        if (!startDaemon(session))
            GTEST_SKIP() << "no private session bus or python3-dbusmock";
    }
    PrivateSessionBus session;
};

TEST_F(Notifications, ReplaceWithdrawAndButtonsReachTheServer)
{
    NotificationService service(session.bus());
    // Before initialize() no server is known, so the call reports false. It must not reach the bus
    // either: the count of two Notify calls further down would otherwise be three.
    EXPECT_FALSE(awaitTask(service.showIdentified(QStringLiteral("dl-1"), QStringLiteral("t"), QStringLiteral("b"))));
    awaitTask(service.initialize());
    ASSERT_TRUE(service.hasServer());
    QStringList opened;
    // The opener replaces the step that would show a folder on the desktop, so the test only
    // records the path.
    service.setFolderOpener([&](const QString& folder) { opened << folder; });
    int clicked = 0;

    ASSERT_TRUE(awaitTask(service.showIdentified(QStringLiteral("dl-1"), QStringLiteral("First"), QStringLiteral("body"),
                                                 [&] { ++clicked; }, QStringLiteral("/tmp/out"))));
    ASSERT_TRUE(awaitTask(service.showIdentified(QStringLiteral("dl-1"), QStringLiteral("Second"), QStringLiteral("body"),
                                                 [&] { ++clicked; }, QStringLiteral("/tmp/out2"))));
    auto notifies = callsNamed(session.bus(), QStringLiteral("Notify"));
    ASSERT_EQ(notifies.size(), 2u);
    // Arguments follow the order of the Notify method: index 3 is the summary and index 5 the
    // actions. Actions are a flat list of key and label pairs, so this one reads "default" with an
    // empty label, then "0" with "Open folder".
    EXPECT_EQ(notifies[1].args.at(3).toString(), QStringLiteral("Second"));
    const QStringList actions = notifies[1].args.at(5).toStringList();
    EXPECT_EQ(actions, (QStringList{QStringLiteral("default"), QString(), QStringLiteral("0"), QStringLiteral("Open folder")}));
    // The first notice was withdrawn when the second replaced it.
    auto closes = callsNamed(session.bus(), QStringLiteral("CloseNotification"));
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].args.at(0).toUInt(), 1u);

    // The old notice's late close does not forget the new one; its button opens the folder.
    QTest::qWait(200);
    EXPECT_TRUE(service.isRegistered(QStringLiteral("dl-1")));
    // ActionInvoked carries the server's id and the action key, hence the signature "us". Key "0"
    // must open /tmp/out2, the folder of the second notice, and "default" must run its click
    // callback once.
    emitFromDaemon(session.bus(), QStringLiteral("ActionInvoked"), QStringLiteral("us"), {2u, QStringLiteral("0")});
    emitFromDaemon(session.bus(), QStringLiteral("ActionInvoked"), QStringLiteral("us"), {2u, QStringLiteral("default")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened == QStringList{QStringLiteral("/tmp/out2")}; }, kBusEventGuardMs)) << "waited for: opened == QStringList{QStringLiteral(\"/tmp/out2\")}";
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicked == 1; }, kBusEventGuardMs)) << "waited for: clicked == 1";

    awaitTask(service.dismissIdentified(QStringLiteral("dl-1")));
    // Two closes in all: id 1 from the replacement and id 2 from this dismissal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return callsNamed(session.bus(), QStringLiteral("CloseNotification")).size() == size_t(2); }, kBusEventGuardMs)) << "waited for: callsNamed(session.bus(), QStringLiteral(\"CloseNotification\")).size() == size_t(2)";
    EXPECT_FALSE(service.isRegistered(QStringLiteral("dl-1")));
}

TEST_F(Notifications, ANoticeReplacedOrDismissedBeforeTheServerAnswersIsWithdrawn)
{
    NotificationService service(session.bus());
    awaitTask(service.initialize());
    // Each pair is started before the server has answered its first call.
    QCoro::Task<bool> first = service.showIdentified(QStringLiteral("dl-1"), QStringLiteral("First"), QStringLiteral("b"));
    // QCoro tasks start running when they are created, so all four calls are under way before the
    // first awaitTask. The server numbers the notices 1, 2 and 3 in the order they were sent.
    QCoro::Task<bool> second = service.showIdentified(QStringLiteral("dl-1"), QStringLiteral("Second"), QStringLiteral("b"));
    QCoro::Task<bool> third = service.showIdentified(QStringLiteral("ex-1"), QStringLiteral("Third"), QStringLiteral("b"));
    QCoro::Task<> dismissed = service.dismissIdentified(QStringLiteral("ex-1"));
    EXPECT_TRUE(awaitTask(std::move(first)));
    EXPECT_TRUE(awaitTask(std::move(second)));
    // Showing still reports true for a notice that was withdrawn meanwhile: the server did accept
    // it, and the service closes it once its id is known.
    EXPECT_TRUE(awaitTask(std::move(third)));
    awaitTask(std::move(dismissed));
    ASSERT_EQ(callsNamed(session.bus(), QStringLiteral("Notify")).size(), 3u);
    EXPECT_TRUE(service.isRegistered(QStringLiteral("dl-1")));
    EXPECT_FALSE(service.isRegistered(QStringLiteral("ex-1")));

    // The surviving notice is still the one its identifier closes. Calls reach the server in the order
    // they were sent, so once its close is there every earlier one is too.
    awaitTask(service.dismissIdentified(QStringLiteral("dl-1")));
    // Reads the mock's record afresh on each call, so it can be polled while closes are still
    // arriving.
    const auto closedIds = [&] {
        std::vector<uint> ids;
        for (const Call& call : callsNamed(session.bus(), QStringLiteral("CloseNotification")))
            ids.push_back(call.args.at(0).toUInt());
        return ids;
    };
    // The empty check has to come first, since back() on an empty vector is undefined.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !closedIds().empty() && closedIds().back() == 2u; }, kBusEventGuardMs))
        << "waited for the close of the second notice";
    // Id 1 was replaced by 2 and id 3 was dismissed before its answer, so these two close first,
    // and 2 closes last through its identifier. An extra or missing close would change the list.
    EXPECT_EQ(closedIds(), (std::vector<uint>{1u, 3u, 2u}));
}

TEST_F(Notifications, UpdateReadyHasRestartAndLaterButtons)
{
    NotificationService service(session.bus());
    awaitTask(service.initialize());
    int restarts = 0;
    // The restart action is a coroutine; this one only counts, so nothing is restarted.
    ASSERT_TRUE(awaitTask(service.showUpdateReady({}, [&]() -> QCoro::Task<> {
        ++restarts;
        co_return;
    })));
    auto notifies = callsNamed(session.bus(), QStringLiteral("Notify"));
    ASSERT_EQ(notifies.size(), 1u);
    // Button keys are positions counted from zero, so "0" is the restart button and "1" the later
    // button in the signals below.
    EXPECT_EQ(notifies[0].args.at(5).toStringList(),
              (QStringList{QStringLiteral("default"), QString(), QStringLiteral("0"), QStringLiteral("Restart now"),
                           QStringLiteral("1"), QStringLiteral("Later")}));
    emitFromDaemon(session.bus(), QStringLiteral("ActionInvoked"), QStringLiteral("us"), {1u, QStringLiteral("0")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return restarts == 1; }, kBusEventGuardMs)) << "waited for: restarts == 1";
    emitFromDaemon(session.bus(), QStringLiteral("ActionInvoked"), QStringLiteral("us"), {1u, QStringLiteral("1")});
    // Pressing "Later" has no callback to observe, so the test waits for the service to forget the
    // identifier.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.isRegistered(QString::fromLatin1(NotificationService::kUpdateReadyId)); }, kBusEventGuardMs)) << "waited for: !service.isRegistered(QString::fromLatin1(NotificationService::kUpdateReadyId))";
}

TEST(NotificationsWithoutServer, FallBackToTheTrayOrFailQuietly)
{
    PrivateSessionBus session;
    // bus() dereferences a pointer that stays null when dbus-daemon did not start, so isUp() has
    // to be asked first.
    if (!session.isUp())
        GTEST_SKIP() << "no private session bus";
    NotificationService service(session.bus());
    awaitTask(service.initialize());
    EXPECT_FALSE(service.hasServer());
    // With neither a server nor a fallback there is nowhere to show the notice, so the result is
    // false rather than an error.
    EXPECT_FALSE(awaitTask(service.showIdentified(QStringLiteral("x"), QStringLiteral("t"), QStringLiteral("b"))));
    QStringList balloons;
    // From here on a notice without a server goes to this function, which stands in for the tray's
    // balloon and reports that it was shown.
    service.setFallback([&](const QString& title, const QString&) {
        balloons << title;
        return true;
    });
    awaitTask(service.show(QStringLiteral("Hello"), QStringLiteral("b")));
    EXPECT_EQ(balloons, QStringList{QStringLiteral("Hello")});
    // The permission reads as granted even though no server is present.
    EXPECT_EQ(awaitTask(service.checkPermission()), NotificationPermissionStatus::granted);
    // This desktop has no notification settings page to open: the call says so in the log only.
    awaitTask(service.openSystemNotificationSettings());
}

TEST_F(TempEnvTest, NotificationCentreKeepsTheFiftyNewestAndReplacesById)
{
    // The centres below share this store and are built one after another, so what a later one
    // holds has come through the stored text.
    auto store = std::make_shared<PreferencesStore>(env.path(QStringLiteral("support/p.json")));
    {
        NotificationCenterService centre(store);
        // Adds n0 to n50, one more than the limit. The newest goes first, so n50 leads, n0 is
        // dropped and n1 is last.
        for (int i = 0; i < 51; ++i)
            centre.add(AppNotificationType::downloadComplete, QStringLiteral("n%1").arg(i), QStringLiteral("b"));
        EXPECT_EQ(centre.notifications().size(), 50);
        EXPECT_EQ(centre.notifications().first().title, QStringLiteral("n50"));
        EXPECT_EQ(centre.notifications().last().title, QStringLiteral("n1"));
        centre.add(AppNotificationType::appUpdateNotApplied, QStringLiteral("a"), QStringLiteral("b"),
                   QStringLiteral("app-update-not-applied"));
        // The same id again replaces the entry instead of adding one. The first of the two pushed
        // out n1; the second takes its place at the front, so n50 stays at index 1 and the size
        // stays 50.
        centre.add(AppNotificationType::appUpdateNotApplied, QStringLiteral("again"), QStringLiteral("b"),
                   QStringLiteral("app-update-not-applied"));
        EXPECT_EQ(centre.notifications().first().title, QStringLiteral("again"));
        EXPECT_EQ(centre.notifications().at(1).title, QStringLiteral("n50"));
    }
    NotificationCenterService reloaded(store);
    EXPECT_EQ(reloaded.notifications().size(), 50);
    EXPECT_EQ(reloaded.notifications().first().id, QStringLiteral("app-update-not-applied"));
    const QJsonArray stored = QJsonDocument::fromJson(store->getString(QStringLiteral("notification_center_data"))->toUtf8()).array();
    // An entry added without metadata leaves the key out instead of storing an empty object.
    EXPECT_FALSE(stored.at(0).toObject().contains(QStringLiteral("metadata")));
    // Each stored object writes its keys in one fixed order, the metadata last.
    {
        NotificationCenterService centre(store);
        centre.add(AppNotificationType::downloadFailed, QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("k"),
                   QMap<QString, QString>{{QStringLiteral("downloadId"), QStringLiteral("7")}});
    }
    // Key order is checked on the raw text because QJsonObject sorts its keys and would hide the
    // order written.
    const QString text = *store->getString(QStringLiteral("notification_center_data"));
    // Cuts after the brace that ends the first, newest object. Were the text not compact, "},{"
    // would not be found, -1 + 1 would give an empty string, and the check for -1 below would
    // fail.
    const QString first = text.left(text.indexOf(QStringLiteral("},{")) + 1);
    QList<qsizetype> at;
    for (const char* key : {"\"id\":", "\"type\":", "\"title\":", "\"body\":", "\"timestamp\":", "\"isRead\":", "\"metadata\":"})
        at.append(first.indexOf(QLatin1String(key)));
    // A missing key must be ruled out separately: a -1 at the front of the list would still count
    // as sorted.
    EXPECT_FALSE(at.contains(-1)) << first.toStdString();
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << first.toStdString();

    // Unknown type names read as downloadComplete; a missing isRead reads unread; corrupt data starts empty.
    ASSERT_TRUE(store->setString(QStringLiteral("notification_center_data"),
                                 QStringLiteral("[{\"id\":\"1\",\"type\":\"mystery\",\"title\":\"t\",\"body\":\"b\","
                                                "\"timestamp\":\"2025-01-31T14:05:09.123456\"}]")));
    NotificationCenterService odd(store);
    ASSERT_EQ(odd.notifications().size(), 1);
    EXPECT_EQ(odd.notifications().first().type, AppNotificationType::downloadComplete);
    EXPECT_FALSE(odd.notifications().first().isRead);
    // The array is cut off before its closing bracket, so it does not parse at all.
    ASSERT_TRUE(store->setString(QStringLiteral("notification_center_data"), QStringLiteral("[1, 2")));
    EXPECT_TRUE(NotificationCenterService(store).notifications().isEmpty());
}

} // namespace
