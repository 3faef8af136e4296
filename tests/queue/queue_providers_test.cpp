#include "queue/queue_holder_fixture.h"

#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/settings/presentation/settings_providers.h"

using namespace tarvo;
using namespace tarvo::test;

namespace {

class QueueProvidersTest : public QueueHolderTest {};

// The composed holder follows the real settings holder: raising the limit there starts the
// download that waited for a slot.
TEST_F(QueueProvidersTest, TheComposedHolderFollowsTheSettingsHolder)
{
    ProviderContainer container;
    container.overrideWithValue(downloadRepositoryProvider, sharedRepository());
    container.overrideWithValue<Clock>(clockProvider, clock);
    container.overrideWithValue<QueuedDownloadLauncher>(queuedDownloadLauncherProvider, launcher);
    SettingsNotifier& settingsHolder = container.read(settingsProvider);
    ASSERT_TRUE(waitUntil([&] { return settingsHolder.isInitialized(); }));
    awaitTask(settingsHolder.updateMaxConcurrentDownloads(1));

    holder = container.readShared(downloadsNotifierProvider);
    EXPECT_EQ(holder.get(), &container.read(downloadsNotifierProvider));
    EXPECT_EQ(&container.read(downloadSlotAdmissionServiceProvider), &container.read(downloadSlotAdmissionServiceProvider));
    // Written once the start-up recovery is over: it would re-queue a download that no engine runs.
    ASSERT_TRUE(idle());
    EXPECT_TRUE(holder->pending().startupRecoveryDone);
    // Held while the records are written: each is created pending before it gets its status.
    holder->beginAutomaticDispatchHold();
    const qint64 running = createWithStatus(DownloadStatus::downloading, QStringLiteral("run.mp4")).id;
    const qint64 waiting = queued(QStringLiteral("wait.mp4")).id;
    holder->endAutomaticDispatchHold();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(launcher->started.isEmpty());

    awaitTask(settingsHolder.updateMaxConcurrentDownloads(2));
    ASSERT_TRUE(settle([&] { return launcher->started == QList<qint64>{waiting}; }));
    EXPECT_EQ(read(running).status, DownloadStatus::downloading);

    ASSERT_TRUE(idle());
    container.dispose();
    EXPECT_TRUE(holder->isDisposed()) << "the container's disposal tears the holder down";
}

} // namespace
