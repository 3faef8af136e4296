#include "queue/queue_holder_fixture.h"

#include "features/downloads/presentation/providers/download_list_state_providers.h"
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

// The tags of every download as the list reads them, from the database file, after each change.
TEST_F(QueueProvidersTest, TheTagsMapFollowsTheTagsOfTheDatabase)
{
    ProviderContainer container;
    container.overrideWithValue(db::databaseProvider, std::shared_ptr<db::AppDatabase>(database.get(), [](db::AppDatabase*) {}));
    const qint64 first = create(download_method::ytdlp, QStringLiteral("tagged.mp4")).id;
    const qint64 second = create(download_method::ytdlp, QStringLiteral("other.mp4")).id;
    const auto tag = [&](qint64 id, const QString& text) {
        awaitFuture(database->run<qint64>([=](db::SqliteConnection& c) {
            return c.execute(QStringLiteral("INSERT INTO download_tags (download_id, tag) VALUES (?, ?)"), {id, text});
        }));
    };
    tag(first, QStringLiteral("music"));
    DownloadTagsMapHolder& tags = container.read(tagsMapProvider);
    ASSERT_TRUE(waitUntil([&] { return tags.value() == db::DownloadTagsMap{{first, {QStringLiteral("music")}}}; }));
    tag(second, QStringLiteral("talk"));
    ASSERT_TRUE(waitUntil([&] { return tags.value().value(second) == QStringList{QStringLiteral("talk")}; }));
    awaitFuture(database->run<qint64>([=](db::SqliteConnection& c) {
        return c.execute(QStringLiteral("DELETE FROM download_tags WHERE download_id = ?"), {first});
    }));
    EXPECT_TRUE(waitUntil([&] { return tags.value() == db::DownloadTagsMap{{second, {QStringLiteral("talk")}}}; }));
    container.dispose();
}

} // namespace
