/*
 * Checks what the provider container and the engine wiring build for the queue, the tags map and
 * yt-dlp. The queue test overrides the repository, clock and launcher but not the settings
 * provider, so a limit changed through the settings holder has to reach the queue by the composed
 * path alone. The tags test writes rows by SQL and waits for the map to catch up. The engine tests
 * need no container: they call the wiring functions directly and look at the questions asked, the
 * notice posted and the stored seed.
 */
#include <gtest/gtest.h>
#include "queue/queue_holder_fixture.h"

#include "core/utils/clock_provider.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_providers.h"
#include "features/downloads/domain/services/download_referer_holder.h"
#include "features/downloads/presentation/providers/download_list_state_providers.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "support/temp_environment.h"

#include <QUuid>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class QueueProvidersTest : public QueueHolderTest {};

// The composed holder follows the real settings holder: raising the limit there starts the
// download that waited for a slot.
TEST_F(QueueProvidersTest, TheComposedHolderFollowsTheSettingsHolder)
{
    ProviderContainer container;
    // The overrides come before the first read, so what the container composes rests on the
    // fixture's repository, clock and launcher.
    container.overrideWithValue(downloadRepositoryProvider, sharedRepository());
    container.overrideWithValue<Clock>(clockProvider, clock);
    container.overrideWithValue<QueuedDownloadLauncher>(queuedDownloadLauncherProvider, launcher);
    SettingsNotifier& settingsHolder = container.read(settingsProvider);
    // The limit is written once the holder reports itself initialized, so the later steps begin
    // from a known value of 1.
    ASSERT_TRUE(waitUntil([&] { return settingsHolder.isInitialized(); }));
    awaitTask(settingsHolder.updateMaxConcurrentDownloads(1));

    // The fixture takes shared ownership. This keeps the object alive after the container is
    // disposed, which the last check of the test needs in order to ask it anything.
    holder = container.readShared(downloadsNotifierProvider);
    EXPECT_EQ(holder.get(), &container.read(downloadsNotifierProvider));
    // Addresses are compared, not values: repeated reads have to give one and the same instance.
    EXPECT_EQ(&container.read(downloadSlotAdmissionServiceProvider), &container.read(downloadSlotAdmissionServiceProvider));
    // Written once the start-up recovery is over: it would re-queue a download that no engine runs.
    ASSERT_TRUE(idle());
    EXPECT_TRUE(holder->pending().startupRecoveryDone);
    // Held while the records are written: each is created pending before it gets its status.
    holder->dispatch().beginAutomaticDispatchHold();
    // This record holds a slot by its status in the database alone; it was not started through the
    // launcher.
    const qint64 running = createWithStatus(DownloadStatus::downloading, QStringLiteral("run.mp4")).id;
    const qint64 waiting = queued(QStringLiteral("wait.mp4")).id;
    holder->dispatch().endAutomaticDispatchHold();
    ASSERT_TRUE(idle());
    // A limit of 1 less one downloading record leaves no free slot, so the settled queue must have
    // launched nothing. With the limit at 2 exactly one slot is free and the list of starts must
    // be the waiting id alone.
    EXPECT_TRUE(launcher->started.isEmpty());

    awaitTask(settingsHolder.updateMaxConcurrentDownloads(2));
    ASSERT_TRUE(settle([&] { return launcher->started == QList<qint64>{waiting}; }));
    EXPECT_EQ(read(running).status, DownloadStatus::downloading);

    // The queue is settled before disposal, so that no pass is still under way while the holder is
    // torn down.
    ASSERT_TRUE(idle());
    container.dispose();
    EXPECT_TRUE(holder->isDisposed()) << "the container's disposal tears the holder down";
}

// The tags of every download as the list reads them, from the database file, after each change.
TEST_F(QueueProvidersTest, TheTagsMapFollowsTheTagsOfTheDatabase)
{
    ProviderContainer container;
    // The deleter does nothing because the fixture owns the database; the container may drop its
    // handle without destroying it.
    container.overrideWithValue(db::databaseProvider, std::shared_ptr<db::AppDatabase>(database.get(), [](db::AppDatabase*) {}));
    const qint64 first = create(download_method::ytdlp, QStringLiteral("tagged.mp4")).id;
    const qint64 second = create(download_method::ytdlp, QStringLiteral("other.mp4")).id;
    // Inserts a tag behind the repository's back and returns when the row is in. The id and text
    // are captured by copy, so the statement holds no reference to the caller's arguments.
    const auto tag = [&](qint64 id, const QString& text) {
        awaitFuture(database->run<qint64>([=](db::SqliteConnection& c) {
            return c.execute(QStringLiteral("INSERT INTO download_tags (download_id, tag) VALUES (?, ?)"), {id, text});
        }));
    };
    // One row exists before the map is first read, which covers the initial load; the later insert
    // and delete cover changes to a map already in use.
    tag(first, QStringLiteral("music"));
    DownloadTagsMapHolder& tags = container.read(tagsMapProvider);
    ASSERT_TRUE(waitUntil([&] { return tags.value() == db::DownloadTagsMap{{first, {QStringLiteral("music")}}}; }));
    tag(second, QStringLiteral("talk"));
    ASSERT_TRUE(waitUntil([&] { return tags.value().value(second) == QStringList{QStringLiteral("talk")}; }));
    awaitFuture(database->run<qint64>([=](db::SqliteConnection& c) {
        return c.execute(QStringLiteral("DELETE FROM download_tags WHERE download_id = ?"), {first});
    }));
    // The whole map is compared, so the first download's key must be gone, not left behind with an
    // empty list.
    EXPECT_TRUE(waitUntil([&] { return tags.value() == db::DownloadTagsMap{{second, {QStringLiteral("talk")}}}; }));
    // The container's database handle does not own anything, so the container lets go while the
    // fixture still has the database.
    container.dispose();
}

} // namespace

namespace {

// The browser's sessions as the engine asks for them: which question, about which links.
class AskedSnapshots : public WebViewCookieSnapshots {
public:
    // Each override notes a leading word for its kind of question and then the links. Two of them
    // answer with text and two with nothing, so a caller that picks the wrong one shows up in the
    // list and possibly in the result too.
    QCoro::Task<std::optional<QString>> netscapeForDownloadUrlOrThrow(QString url) override
    {
        asked << QStringLiteral("throwing ") + url;
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> netscapeForDownloadUrl(QString url) override
    {
        asked << QStringLiteral("own ") + url;
        co_return QStringLiteral("own");
    }
    QCoro::Task<std::optional<QString>> netscapeForRequestUrls(QStringList urls) override
    {
        asked << QStringLiteral("together ") + urls.join(QLatin1Char(' '));
        co_return QStringLiteral("together");
    }
    QCoro::Task<std::optional<QString>> netscapeForUrl(QString url) override
    {
        asked << QStringLiteral("session ") + url;
        co_return std::nullopt;
    }
    QStringList asked;
};

// A link with no stamp is asked about alone, and so is a YouTube link even when it is stamped with
// a page. A stamped media link is asked about together with its page and the addresses its player
// used.
TEST(YtDlpEngineWiringTest, TheEnginesCookiesAreTheLinksOwnOrThoseOfThePageItWasFoundOn)
{
    // Stamps live in static state shared by the whole process, so they are cleared here and again
    // at the end to keep tests apart.
    DownloadRefererHolder::clear();
    const QString media = QStringLiteral("https://cdn.media.test/v/1.mp4");
    const QString platform = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
    const QString bare = QStringLiteral("https://cdn.media.test/v/2.mp4");
    SniffStampOptions options;
    // Of these headers only the Referer adds an address to the question; Accept must leave no
    // trace in it.
    options.headers = HeaderMap{{QStringLiteral("Referer"), QStringLiteral("https://embed.test/player")},
                                {QStringLiteral("Accept"), QStringLiteral("*/*")}};
    // Only the keys matter here. QMap iterates in key order, so api.test comes before
    // cdn.media.test in the expected text.
    options.requestHeadersByOrigin = QMap<QString, HeaderMap>{{QStringLiteral("https://api.test"), {}},
                                                              {QStringLiteral("https://cdn.media.test"), {}}};
    DownloadRefererHolder::stamp(media, QStringLiteral("https://page.test/post"), std::nullopt, options);
    DownloadRefererHolder::stamp(platform, QStringLiteral("https://page.test/post"), std::nullopt);

    auto snapshots = std::make_shared<AskedSnapshots>();
    const auto cookiesFor = webViewCookieSnapshotFunction(snapshots);
    // The expected order for the stamped link is the page, the link itself, the Referer, then the
    // origins.
    const std::pair<QString, QString> cases[] = {
        {bare, QStringLiteral("own ") + bare},
        {platform, QStringLiteral("own ") + platform},
        {media, QStringLiteral("together https://page.test/post ") + media
                    + QStringLiteral(" https://embed.test/player https://api.test https://cdn.media.test")},
    };
    for (const auto& [url, question] : cases) {
        // Clearing per case lets the exact comparison prove that one question, and no second one,
        // was asked for each link.
        snapshots->asked.clear();
        EXPECT_TRUE(awaitTask(cookiesFor(url)));
        EXPECT_EQ(snapshots->asked, QStringList{question});
    }
    DownloadRefererHolder::clear();
}

TEST(YtDlpEngineWiringTest, SubtitleNoticeAndRolloutSeed)
{
    TempEnvironment env;
    auto preferences = std::make_shared<PreferencesStore>(env.path(QStringLiteral("preferences.json")));
    NotificationCenterService center(preferences);
    noteSubtitleFailure(center, {QStringLiteral("de"), QStringLiteral("fr")});
    ASSERT_EQ(center.notifications().size(), 1);
    const AppNotification notice = center.notifications().first();
    // The notice shares its type with the quality fallback, so the title and body are what tell it
    // apart.
    EXPECT_EQ(notice.type, AppNotificationType::qualityFallbackApplied);
    EXPECT_EQ(notice.title, QStringLiteral("Some subtitles were not downloaded"));
    EXPECT_EQ(notice.body, QStringLiteral("The video downloaded fine, but de, fr could not be fetched — the site refused "
                                          "the request. Downloading again later usually works."));

    const QString key = QStringLiteral("native_youtube_rollout_seed_v1");
    // The length decides: a stored seed of 15 characters is replaced and one of 16 is kept, while
    // a missing one is created.
    const std::pair<std::optional<QString>, bool> seeds[] = {
        {std::nullopt, false},
        {QStringLiteral("123456789012345"), false},
        {QStringLiteral("1234567890123456"), true},
    };
    for (const auto& [stored, kept] : seeds) {
        // The cases share one store, so a case without a seed has to remove the key instead of
        // relying on it being absent.
        if (stored)
            preferences->setString(key, *stored);
        else
            preferences->remove(key);
        ensureNativeYouTubeRolloutSeed(*preferences);
        const QString now = preferences->getString(key).value_or(QString());
        // An empty optional never equals a string, so the case with nothing stored yields false
        // here without a branch of its own.
        EXPECT_EQ(now == stored, kept) << stored.value_or(QStringLiteral("(none)")).toStdString();
        EXPECT_GE(now.size(), 16);
        // Only a newly made seed has to parse as a UUID; the kept one is plain digits and would
        // not.
        if (!kept) {
            EXPECT_FALSE(QUuid::fromString(now).isNull()) << now.toStdString();
        }
    }
}

} // namespace
