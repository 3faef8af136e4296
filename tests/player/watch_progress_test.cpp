// Player preferences and watch progress in a real preferences file, and the watched mark in a
// real SQLite file.
#include "core/storage/preferences_store.h"
#include "downloads_repository/repository_fixture.h"
#include "features/player/data/player_prefs_service.h"
#include "features/downloads/domain/rules/download_list_filter.h"
#include "features/player/data/watch_progress_service.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

class WatchProgressTest : public RepositoryTest {
protected:
    QString storePath() const { return env.path(QStringLiteral("preferences.json")); }
    std::shared_ptr<PreferencesStore> store = std::make_shared<PreferencesStore>(storePath());
    std::shared_ptr<DownloadRepository> repo{repository.get(), [](DownloadRepository*) {}};
    WatchProgressService watch{store, repo, [] { return QDateTime::fromMSecsSinceEpoch(1700000000000); }};
};

TEST_F(WatchProgressTest, TheWatchedThresholdsAndTheHalfSecondFloor)
{
    struct Case {
        const char* name;
        std::chrono::microseconds position;
        std::chrono::microseconds duration;
        bool savedAsProgress;
        bool watched;
    };
    const Case cases[] = {
        {"20 s clip at 16.0 s", 16000ms, 20000ms, false, true},
        {"20 s clip at 15.9 s", 15900ms, 20000ms, true, false},
        {"30 s clip at 26.9 s", 26900ms, 30000ms, true, false},
        {"30 s clip at 27.0 s", 27000ms, 30000ms, false, true},
        {"exactly 0.5 s", 500ms, 60000ms, false, false},
        {"0.501 s", 501ms, 60000ms, true, false},
        {"no duration", 5000ms, 0ms, false, false},
    };
    for (const Case& c : cases) {
        const DownloadEntity d = create(download_method::ytdlp, QStringLiteral("clip%1.mp4").arg(reinterpret_cast<quintptr>(&c)));
        watch.savePosition(d.id, c.position, c.duration);
        EXPECT_EQ(watch.getProgress(d.id).has_value(), c.savedAsProgress) << c.name;
        ASSERT_TRUE(waitUntil([&] { return read(d.id).isWatched == c.watched; })) << c.name;
    }
}

TEST_F(WatchProgressTest, AnEndClearsTheResumePointAndMarksTheDownloadWatchedInTheDatabase)
{
    const DownloadEntity d = create();
    watch.savePosition(d.id, 4000ms, 60000ms);
    ASSERT_EQ(watch.getProgress(d.id), (WatchProgress{4000, 60000}));
    EXPECT_DOUBLE_EQ(*watch.getWatchFraction(d.id), 4000.0 / 60000.0);
    watch.onPlaybackEnd(d.id);
    EXPECT_FALSE(watch.getProgress(d.id));
    ASSERT_TRUE(waitUntil([&] { return read(d.id).isWatched; }));
    // The mark is in the file, not only in this process.
    const qint64 watched = awaitFuture(database->run<qint64>([id = d.id](db::SqliteConnection& c) {
        return std::get<qint64>(c.selectValue(QStringLiteral("SELECT is_watched FROM downloads WHERE id = ?"), {id}));
    }));
    EXPECT_EQ(watched, 1);
}

TEST_F(WatchProgressTest, TheWatchFilterNarrowsTheListByProgressAndTheWatchedMark)
{
    const DownloadEntity fresh = create(download_method::ytdlp, QStringLiteral("fresh.mp4"));
    const DownloadEntity started = create(download_method::ytdlp, QStringLiteral("started.mp4"));
    const DownloadEntity finished = create(download_method::ytdlp, QStringLiteral("finished.mp4"));
    watch.savePosition(started.id, 10000ms, 60000ms);
    watch.savePosition(finished.id, 59000ms, 60000ms);
    ASSERT_TRUE(waitUntil([&] { return read(finished.id).isWatched; }));
    const DownloadList all{read(fresh.id), read(started.id), read(finished.id)};
    const std::pair<WatchFilter, qint64> cases[] = {
        {WatchFilter::watched, finished.id}, {WatchFilter::watching, started.id}, {WatchFilter::unwatched, fresh.id}};
    for (const auto& [choice, only] : cases) {
        FilterState filter;
        filter.selectedTab = FilterTab::all;
        filter.watchFilter = choice;
        const QList<DownloadEntity> shown = DownloadListFilter::filterAndSort(all, filter, {}, &watch);
        ASSERT_EQ(shown.size(), 1) << int(choice);
        EXPECT_EQ(shown.first().id, only) << int(choice);
    }
}

TEST_F(WatchProgressTest, ProgressSurvivesARestartOfTheStore)
{
    watch.savePosition(12, 61000ms, 120000ms);
    ASSERT_TRUE(store->flushPendingWrites());
    auto reopened = std::make_shared<PreferencesStore>(storePath());
    WatchProgressService again(reopened, repo);
    EXPECT_EQ(again.getProgress(12), (WatchProgress{61000, 120000}));
    EXPECT_EQ(again.downloadIdsWithProgress(), QSet<qint64>{12});
    const QJsonObject stored = QJsonDocument::fromJson(reopened->getString(QStringLiteral("watch_progress_12"))->toUtf8()).object();
    EXPECT_EQ(stored.value(QStringLiteral("updatedAt")).toDouble(), 1700000000000.0);
}

TEST_F(WatchProgressTest, CorruptEntriesAreRemovedAndOddKeysLeftAlone)
{
    store->setString(QStringLiteral("watch_progress_7"), QStringLiteral("{\"positionMs\":1000}"));
    store->setString(QStringLiteral("watch_progress_8"), QStringLiteral("not json"));
    store->setString(QStringLiteral("watch_progress_9"), QStringLiteral("{\"positionMs\":1,\"durationMs\":2,\"updatedAt\":1e300}"));
    store->setString(QStringLiteral("watch_progress_abc"), QStringLiteral("{}"));
    store->setString(QStringLiteral("watch_progress_0"), QStringLiteral("{}"));
    watch.savePosition(3, 2000ms, 60000ms);
    EXPECT_EQ(watch.downloadIdsWithProgress(), QSet<qint64>{3});
    for (const char* gone : {"watch_progress_7", "watch_progress_8", "watch_progress_9"})
        EXPECT_FALSE(store->containsKey(QLatin1String(gone))) << gone;
    EXPECT_TRUE(store->containsKey(QStringLiteral("watch_progress_abc")));
    EXPECT_TRUE(store->containsKey(QStringLiteral("watch_progress_0")));
}

TEST_F(WatchProgressTest, PreferencesAreKeyedByTheUrlWithoutTrackingParameters)
{
    const std::pair<const char*, const char*> same[] = {
        {"https://v.test/watch?v=1&utm_source=x", "https://v.test/watch?v=1"},
        {"https://v.test/watch?utm_campaign=z&t=5", "https://v.test/watch?t=5"},
        {"https://v.test/clip?si=abc", "https://v.test/clip"},
        {"https://v.test/clip?utm_whatever=1&fbclid=2#frag", "https://v.test/clip"},
        {"not a url at all", "not a url at all"},
    };
    for (const auto& [with, without] : same)
        EXPECT_EQ(PlayerPrefsService::canonicalUrl(QLatin1String(with)), QLatin1String(without)) << with;
    EXPECT_EQ(PlayerPrefsService::canonicalUrl(QStringLiteral("https://v.test/a?b=1")), QStringLiteral("https://v.test/a?b=1"));
    const QString expectedKey =
        QStringLiteral("player_prefs_") +
        QString::fromLatin1(QCryptographicHash::hash("https://v.test/watch?t=5", QCryptographicHash::Sha1).toHex());
    EXPECT_EQ(PlayerPrefsService::keyFor(QStringLiteral("https://v.test/watch?utm_campaign=z&t=5")), expectedKey);

    PlayerPrefsService prefs(store);
    PlayerPrefs saved;
    saved.speed = 1.5;
    saved.volume = 0.4;
    saved.audioTrackId = QStringLiteral("2");
    saved.subtitleDelay = -250;
    awaitTask(prefs.savePrefs(QStringLiteral("https://v.test/watch?utm_campaign=z&t=5"), saved));
    EXPECT_EQ(awaitTask(prefs.getPrefs(QStringLiteral("https://v.test/watch?t=5"))), saved);
    EXPECT_EQ(*store->getString(expectedKey),
              QStringLiteral("{\"speed\":1.5,\"volume\":0.4,\"audioTrackId\":\"2\",\"subtitleFontSize\":32.0,\"subtitleDelay\":-250}"));
}

TEST_F(WatchProgressTest, ACorruptPreferenceEntryIsRemoved)
{
    PlayerPrefsService prefs(store);
    const QString key = PlayerPrefsService::keyFor(QStringLiteral("https://v.test/x"));
    const char* corrupt[] = {"{\"speed\":\"fast\"}", "[1,2]", "{\"subtitleTrackId\":3}", "{\"subtitleDelay\":1.5}"};
    for (const char* text : corrupt) {
        store->setString(key, QLatin1String(text));
        EXPECT_FALSE(awaitTask(prefs.getPrefs(QStringLiteral("https://v.test/x")))) << text;
        EXPECT_FALSE(store->containsKey(key)) << text;
    }
    // Missing members take their defaults; any number reads as a real.
    store->setString(key, QStringLiteral("{\"speed\":2}"));
    const auto read = awaitTask(prefs.getPrefs(QStringLiteral("https://v.test/x")));
    ASSERT_TRUE(read);
    EXPECT_DOUBLE_EQ(read->speed, 2.0);
    EXPECT_DOUBLE_EQ(read->volume, 1.0);
    EXPECT_DOUBLE_EQ(read->subtitleFontSize, 32.0);
}

} // namespace
