// Downloads into the vault's inbox start only while the vault is open, whichever road starts
// them: the queue's pass, the user's start-now, a schedule falling due, a resume or a retry.
#include <gtest/gtest.h>
#include "queue/queue_holder_fixture.h"

#include <functional>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// A vault whose lock is a plain flag. It never prompts: asking it to unlock just answers with the
// flag, so a locked vault refuses at once and no test waits for input. Calls that would reserve or
// move something answer with nothing.
class LockableVault : public VaultGate {
public:
    bool unlocked = false;
    // Counts the calls that keep the vault awake; tests compare it before and after a step, as
    // other passes may have raised it already.
    int touches = 0;
    QString inbox;
    bool isConfigured() const override { return true; }
    bool isUnlocked() const override { return unlocked; }
    void touch() override { ++touches; }
    QCoro::Task<bool> ensureUnlocked(QObject*) override { co_return unlocked; }
    QCoro::Task<bool> ensureSetUp(QObject*) override { co_return true; }
    QCoro::Task<std::optional<VaultInboxReservation>> reserveDownloadInbox() override { co_return std::nullopt; }
    QCoro::Task<void> releaseDownloadInbox(QString) override { co_return; }
    bool isInboxPath(const QString& path) const override { return path.startsWith(inbox); }
    QCoro::Task<std::optional<VaultMoveOutcome>> moveCompletedDownload(qint64) override { co_return std::nullopt; }
    QCoro::Task<bool> releaseAfterFinalStop(qint64) override { co_return true; }
    QCoro::Task<std::optional<QString>> reacquireForRetry(qint64, bool) override { co_return std::nullopt; }
};

class VaultDispatchTest : public QueueHolderTest {
protected:
    VaultDispatchTest()
    {
        lockable->inbox = env.path("vault/inbox");
        // The fixture and the test share one object, so a test can lock or open the vault after
        // the holder has been built with it.
        vault = lockable;
    }
    DownloadEntity intoTheVault(DownloadStatus status, const QString& name)
    {
        const DownloadEntity d = createWithStatus(status, name);
        // The record is created with its usual folder and then pointed into the inbox, for example
        // vault/inbox/r-v1.mp4, which isInboxPath accepts by its prefix. It is read again because
        // d still holds the old path.
        setColumn(d.id, QStringLiteral("save_path"), env.path("vault/inbox/r-") + name);
        return read(d.id);
    }
    std::shared_ptr<LockableVault> lockable = std::make_shared<LockableVault>();
};

} // namespace

TEST_F(VaultDispatchTest, ALockedVaultHoldsItsDownloadsOnEveryRoadAndAnOpenOneLetsThemGo)
{
    struct Case {
        const char* name;
        DownloadStatus status;
        // True only for the queue's pass; for the other roads an automatic pass could start the
        // download and hide whether the road itself did.
        bool autoStart;
        // Starts the download through its road; answers whether the road says it started.
        std::function<void(DownloadsNotifier&, qint64)> start;
    };
    const QList<Case> cases{
        {"the queue's pass", DownloadStatus::queued, true,
         [](DownloadsNotifier& h, qint64) { awaitTask(h.dispatch().processQueue()); }},
        {"start now", DownloadStatus::queued, false,
         [](DownloadsNotifier& h, qint64 id) { awaitTask(h.dispatch().startNow(id)); }},
        {"a schedule falling due", DownloadStatus::pending, false,
         [](DownloadsNotifier& h, qint64) { awaitTask(h.schedules().checkAndStartScheduledDownloads()); }},
        {"a resume", DownloadStatus::paused, false,
         [](DownloadsNotifier& h, qint64 id) { awaitTask(h.control().resumeDownload(id)); }},
        {"a retry", DownloadStatus::failed, false,
         [](DownloadsNotifier& h, qint64 id) { awaitTask(h.retries().retryDownloadAccepted(id)); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSettings([&](SettingsState& s) { s.autoStartDownloads = c.autoStart; });
        // Locked before the download is created, because from the second case on a running holder
        // could otherwise start it at once.
        lockable->unlocked = false;
        const DownloadEntity d = intoTheVault(c.status, QStringLiteral("v%1.mp4").arg(++n));
        // A schedule set to the present moment is already due when the road checks it.
        if (c.status == DownloadStatus::pending)
            awaitTask(repository->updateScheduledAt(d.id, clock->now()));
        // Built once, after the first download exists; later cases add theirs to the list of the
        // running holder.
        if (!holder)
            makeHolder();
        ASSERT_TRUE(idle());
        // Forgets starts from earlier cases, so only those of this road count.
        launcher->started.clear();

        c.start(*holder, d.id);
        ASSERT_TRUE(idle());
        EXPECT_FALSE(launcher->started.contains(d.id));
        // A refusal leaves the status as it was, so the same road can be tried again below.
        EXPECT_EQ(read(d.id).status, c.status);
        EXPECT_FALSE(repository->isRetryRunning(d.id));

        // Opened, the same road lets it go (and keeps the open vault awake).
        lockable->unlocked = true;
        const int touches = lockable->touches;
        c.start(*holder, d.id);
        EXPECT_TRUE(settle([&] { return read(d.id).status != c.status; }));
        EXPECT_GT(lockable->touches, touches);
        // Ends this download before the next case, and the wait below lets a retry still under way
        // finish first.
        awaitTask(repository->cancelDownload(d.id));
        ASSERT_TRUE(settle([&] { return !repository->isRetryRunning(d.id); }));
    }
}

// Every pass keeps an open vault awake while the list holds a vault download, also when the pass
// is about another download; a locked vault is left alone.
TEST_F(VaultDispatchTest, EveryPassKeepsAnOpenVaultAwakeWhileTheListHoldsAVaultDownload)
{
    setSettings([](SettingsState& s) { s.autoStartDownloads = false; });
    lockable->unlocked = true;
    intoTheVault(DownloadStatus::paused, QStringLiteral("kept.mp4"));
    const qint64 other = createWithStatus(DownloadStatus::paused, QStringLiteral("other.mp4")).id;
    makeHolder();
    ASSERT_TRUE(idle());
    // Each case gives the other download a status it does not have yet, paused to queued and back,
    // so each is a real change that leads to a pass.
    const struct {
        bool unlocked;
        DownloadStatus status;
        bool touched;
    } cases[] = {{true, DownloadStatus::queued, true}, {false, DownloadStatus::paused, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unlocked ? "open" : "locked");
        lockable->unlocked = c.unlocked;
        const int touches = lockable->touches;
        awaitTask(repository->updateDownloadStatus(other, c.status));
        ASSERT_TRUE(settle([&] { return holderSees(other, c.status); }));
        ASSERT_TRUE(idle());
        // Compared both ways: an open vault must have been touched at least once, a locked one not
        // at all.
        EXPECT_EQ(lockable->touches > touches, c.touched);
    }
}
