/*
 * Drives the download notifier with a fake clock and with deliveries that append to lists, so a
 * test can check what was announced, where and at what moment. A download outside a group is
 * announced as soon as its end is reported, while a grouped one waits until its whole group has
 * ended and three seconds have passed. The group tests hand over a snapshot of the downloads
 * before they report an end, because the coordinator judges the group by it. Time moves only when
 * a test advances the clock.
 */
#include "features/downloads/presentation/services/download_notification_coordinator.h"
#include "support/await.h"
#include "support/fake_clock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

// The coordinator with deliveries that record what reached the in-app centre and the desktop.
class NotificationCoordinatorTest : public ::testing::Test {
protected:
    NotificationCoordinatorTest()
    {
        DownloadNotificationCoordinator::Dependencies deps;
        deps.clock = clock;
        // This and the callbacks below read the fixture's fields when they are called, not when
        // they are set up, so a test can change a field between two reports and the next report
        // sees it.
        deps.hasPendingRecovery = [this](qint64 id) { return pendingRecovery.contains(id); };
        deps.deliverInApp = [this](DownloadNotificationMessage m) -> QCoro::Task<> {
            inApp << m;
            co_return;
        };
        deps.deliverSystem = [this](DownloadNotificationMessage m) -> QCoro::Task<> {
            desktop << m;
            co_return;
        };
        deps.dismissSystem = [this](QString id) -> QCoro::Task<> {
            dismissed << id;
            co_return;
        };
        deps.notificationsEnabled = [this] { return enabled; };
        deps.windowFocused = [this]() -> QCoro::Task<bool> { co_return focused; };
        // Answers for one download id at a time; an id in the set is announced by someone else and
        // must stay silent here.
        deps.isGroupedSourceExecutionDownload = [this](qint64 id) -> QCoro::Task<bool> {
            co_return executionOwned.contains(id);
        };
        coordinator = std::make_unique<DownloadNotificationCoordinator>(deps);
    }
    // Every id gets its own file name and folder, so an assertion can tell which download a
    // message was built from. The batch title is padded with spaces to show that the notice trims
    // it.
    static DownloadEntity download(qint64 id, DownloadStatus status, std::optional<QString> playlist = {})
    {
        DownloadEntity d;
        d.id = id;
        d.status = status;
        d.filename = QStringLiteral("clip%1.mp4").arg(id);
        d.savePath = QStringLiteral("/videos/%1").arg(id);
        d.playlistId = playlist;
        d.playlistTitle = playlist ? std::optional<QString>(QStringLiteral("  My batch ")) : std::nullopt;
        return d;
    }
    // Waits for the handler to finish, so deliveries made while handling a report are already in
    // the lists when the next line runs.
    void terminal(const DownloadEntity& d) { awaitTask(coordinator->handleTerminal(d)); }
    // Moving the clock can make a timer due, but work it queues on the event loop has not run yet;
    // processing events lets it finish before the test looks at the lists.
    void advance(std::chrono::milliseconds step)
    {
        clock->advance(step);
        QCoreApplication::processEvents();
    }

    // Shared with the coordinator, so advancing it here also moves the time the coordinator sees.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<DownloadNotificationCoordinator> coordinator;
    QList<DownloadNotificationMessage> inApp;
    QList<DownloadNotificationMessage> desktop;
    QList<QString> dismissed;
    QSet<qint64> pendingRecovery;
    QSet<qint64> executionOwned;
    bool enabled = true;
    bool focused = false;
};

TEST_F(NotificationCoordinatorTest, ASingleDownloadIsAnnouncedOnceInAppAndOnTheDesktop)
{
    DownloadEntity d = download(1, DownloadStatus::completed);
    // Both reports below describe the same end of the same download, so the second must add
    // nothing.
    coordinator->updateSnapshot({d});
    terminal(d);
    terminal(d);
    ASSERT_EQ(inApp.size(), 1);
    EXPECT_EQ(desktop, inApp);
    const DownloadNotificationMessage& m = inApp.first();
    EXPECT_EQ(m.id, QStringLiteral("download:1"));
    EXPECT_EQ(m.type, AppNotificationType::downloadComplete);
    EXPECT_EQ(m.body, QStringLiteral("clip1.mp4"));
    EXPECT_EQ(m.openFolderPath, QStringLiteral("/videos/1"));
    EXPECT_TRUE(m.playCompletionSound);
    EXPECT_EQ(m.metadata.value(QStringLiteral("downloadId")), QStringLiteral("1"));

    // It fails after a retry: a new notice under the same id; the same failure again: none.
    d.status = DownloadStatus::failed;
    terminal(d);
    terminal(d);
    ASSERT_EQ(inApp.size(), 2);
    EXPECT_EQ(inApp.last().type, AppNotificationType::downloadFailed);
    // A failed single download offers no folder to open, unlike the completed one above.
    EXPECT_FALSE(inApp.last().openFolderPath);

    // With the window focused the desktop notice is withdrawn instead of shown.
    focused = true;
    terminal(download(2, DownloadStatus::completed));
    // The in-app list grows from 2 to 3 while the desktop list stays at 2: focus silences only the
    // desktop side.
    EXPECT_EQ(inApp.size(), 3);
    EXPECT_EQ(desktop.size(), 2);
    EXPECT_EQ(dismissed, QList<QString>{QStringLiteral("download:2")});

    // Off, owned by a source execution, or after dispose: nothing.
    enabled = false;
    terminal(download(3, DownloadStatus::completed));
    enabled = true;
    // Notices are switched on again first, so ownership alone has to explain the silence for
    // download 4.
    executionOwned << 4;
    terminal(download(4, DownloadStatus::completed));
    // Called twice to show that a repeated dispose does no harm.
    coordinator->dispose();
    coordinator->dispose();
    terminal(download(5, DownloadStatus::completed));
    EXPECT_EQ(inApp.size(), 3);
}

TEST_F(NotificationCoordinatorTest, ABatchIsAnnouncedOnceThreeSecondsAfterItsLastMemberEnded)
{
    const QString batch = QStringLiteral("batch_42");
    QList<DownloadEntity> members{download(1, DownloadStatus::downloading, batch),
                                  download(2, DownloadStatus::downloading, batch),
                                  download(3, DownloadStatus::downloading, batch)};
    coordinator->updateSnapshot(members);
    // The members end at 0, 2 and 4 seconds. The last advance brings the clock to 6, two seconds
    // after the last end, so 999 ms more makes 2.999 and must stay silent, and the final
    // millisecond reaches 3.
    for (int i = 0; i < 3; ++i) {
        members[i].status = i == 2 ? DownloadStatus::failed : DownloadStatus::completed;
        // The snapshot goes first, so that when the end is reported the coordinator already sees
        // this member's new status beside those still downloading.
        coordinator->updateSnapshot(members);
        terminal(members[i]);
        advance(2s);
        EXPECT_TRUE(inApp.isEmpty()) << "member " << i;
    }
    advance(999ms);
    EXPECT_TRUE(inApp.isEmpty());
    advance(1ms);
    ASSERT_EQ(inApp.size(), 1);
    const DownloadNotificationMessage& m = inApp.first();
    EXPECT_EQ(m.id, QStringLiteral("download_group:playlist:batch_42"));
    // One failure among two successes makes the whole notice a failure without a sound, yet it
    // still opens the folder of member 1, which completed.
    EXPECT_EQ(m.type, AppNotificationType::downloadFailed);
    EXPECT_EQ(m.title, QStringLiteral("My batch"));
    EXPECT_EQ(m.openFolderPath, QStringLiteral("/videos/1"));
    EXPECT_FALSE(m.playCompletionSound);
    EXPECT_EQ(m.metadata.value(QStringLiteral("groupKey")), QStringLiteral("playlist:batch_42"));
    EXPECT_EQ(m.metadata.value(QStringLiteral("playlistId")), batch);
    EXPECT_EQ(coordinator->pendingGroups(), 0);
    // The same lists again: nothing more.
    coordinator->updateSnapshot(members);
    // Well past the three seconds, so a timer wrongly started by the repeated snapshot would have
    // fired by now.
    advance(10s);
    EXPECT_EQ(inApp.size(), 1);
}

TEST_F(NotificationCoordinatorTest, AMemberWithAPendingRetryHoldsItsGroupBack)
{
    const QString batch = QStringLiteral("yt_list__sel_0123456789abcdef");
    QList<DownloadEntity> members{download(1, DownloadStatus::completed, batch), download(2, DownloadStatus::failed, batch)};
    coordinator->updateSnapshot(members);
    pendingRecovery << 2;
    terminal(members[1]);
    // Longer than the three seconds a finished group waits, so only the pending retry can explain
    // the silence.
    advance(5s);
    EXPECT_TRUE(inApp.isEmpty());
    // The retry ends in a failure again: the group is announced.
    pendingRecovery.clear();
    // The same failure is reported a second time. It must not be dropped as a repeat, because the
    // group has not been announced yet.
    terminal(members[1]);
    advance(3s);
    ASSERT_EQ(inApp.size(), 1);
    EXPECT_EQ(inApp.first().id, QStringLiteral("download_group:playlist:") + batch);
}

TEST(NotificationGroupKeyTest, OnlyBatchesSelectionsAndTikTokItemsGroup)
{
    // Builds a download from just the three fields that the key is tested against; an empty result
    // means the download is announced on its own.
    const auto key = [](std::optional<QString> playlist, std::optional<QString> kind, std::optional<QString> selection) {
        DownloadEntity d;
        d.playlistId = playlist;
        d.sourceKind = kind;
        d.sourceSelectionId = selection;
        return DownloadNotificationCoordinator::logicalGroupKey(d);
    };
    EXPECT_EQ(key(QStringLiteral(" batch_1 "), {}, {}), QStringLiteral("playlist:batch_1"));
    // The selection suffix takes sixteen lower-case hex digits. The next line differs only in
    // upper-case letters and yields no key.
    EXPECT_EQ(key(QStringLiteral("PLx__sel_0123456789abcdef"), {}, {}), QStringLiteral("playlist:PLx__sel_0123456789abcdef"));
    EXPECT_EQ(key(QStringLiteral("PLx__sel_0123456789ABCDEF"), {}, {}), std::nullopt);
    EXPECT_EQ(key(QStringLiteral("PLordinary"), {}, {}), std::nullopt);
    EXPECT_EQ(key({}, QStringLiteral("tiktok_post"), QStringLiteral("tiktok_post_abc")),
              QStringLiteral("source:tiktok_post:tiktok_post_abc"));
    // The kind alone is not enough: the selection id has to carry the matching prefix as well.
    EXPECT_EQ(key({}, QStringLiteral("tiktok_post"), QStringLiteral("other")), std::nullopt);
    EXPECT_EQ(key({}, {}, {}), std::nullopt);
}

} // namespace
