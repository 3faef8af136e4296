/*
 * Exercises two caches of analysis results against real files in a temporary folder: one holds its
 * entries in memory and stores them together in one JSON file, the other keeps a file for each
 * link. Both find entries by a normalised form of the link, so the key rules are checked first.
 * Time comes from a fake clock that the tests move by hand, so expiry and eviction need no real
 * waiting. A restart is imitated by building a second instance over the same path, and
 * asynchronous calls are awaited before their effects are checked.
 */
#include "features/downloads/data/cache/extraction_cache.h"
#include "features/downloads/data/cache/extraction_cache_service.h"
#include "core/network/shared_http_client.h"
#include "features/downloads/data/datasources/tikwm_data_source.h"
#include "features/downloads/domain/services/extraction_cache_keys.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Equal arguments give equal results, so tests call this both for the value they store and for the
// value they expect back. Platform and extractor stay "youtube" whatever the link is; a test that
// needs another kind changes the copy it gets.
VideoInfo result(const QString& url, const QString& title = "Clip")
{
    VideoInfo info;
    info.url = url;
    info.title = title;
    info.platform = "youtube";
    info.extractor = "youtube";
    info.downloadMethod = "ytdlp";
    info.availableQualities = {Quality{.qualityText = "720p", .size = "1.0 MB", .encryptedUrl = "ytdlp:720p"}};
    return info;
}

TEST(ExtractionCacheKeys, SameMediaSharesOneKey)
{
    const QString watch = "https://www.youtube.com/watch?v=abcDEF12345";
    struct Case {
        const char* url;
        QString key;
    };
    // In the query case, the host is lowercased, port 443 and utm_source go, the second b wins
    // (b=3 replaces b=1%202) and the fragment stays. With port 8443 the link comes back as it was,
    // utm_source included.
    const Case memory[] = {
        {"https://youtu.be/abcDEF12345?t=42", watch},
        {"https://m.youtube.com/watch?v=abcDEF12345&si=x&feature=share", watch},
        {"https://youtube.com/shorts/abcDEF12345", watch},
        {"https://www.youtube.com/@channel", "https://www.youtube.com/@channel"},
        {"https://site.test/a/b///", "https://site.test/a/b"},
        {"https://x.com/user/status/1", "https://twitter.com/user/status/1"},
        {"https://instagram.com/p/xyz/", "https://www.instagram.com/p/xyz"},
        {"https://Site.test:443/v?utm_source=a&b=1%202&flag&b=3#t", "https://site.test/v?b=3&flag#t"},
        {"https://site.test:8443/v?utm_source=a", "https://site.test:8443/v?utm_source=a"},
        {"  not a url  ", "not a url"},
    };
    for (const Case& c : memory)
        EXPECT_EQ(ExtractionCacheKeys::memoryKey(c.url), c.key) << c.url;

    // File keys differ from memory keys in two ways seen here: the fragment is dropped, and text
    // that is not a link is lowercased as well as trimmed. The TikTok link keeps its utm_source,
    // while the plain site loses its tracking parameters.
    const Case file[] = {
        {"https://site.test/v?id=1&utm_term=x&gclid=y#frag", "https://site.test/v?id=1"},
        {"https://site.test:443/v/?id=1", "https://site.test/v?id=1"},
        // A non-default port names another server.
        {"http://127.0.0.1:8080/v.mp4", "http://127.0.0.1:8080/v.mp4"},
        {"https://www.tiktok.com/@a/video/1?utm_source=x", "https://www.tiktok.com/@a/video/1?utm_source=x"},
        {"  Not A URL ", "not a url"},
    };
    for (const Case& c : file)
        EXPECT_EQ(ExtractionCacheKeys::fileKey(c.url), c.key) << c.url;
    // The name must follow the key: two ports are two servers and need two files, or one would be
    // served the other's result.
    EXPECT_NE(ExtractionCacheService::fileNameFor("http://127.0.0.1:8080/v.mp4"),
              ExtractionCacheService::fileNameFor("http://127.0.0.1:8081/v.mp4"));
    // Here the keys agree once utm_term and the fragment are gone, so both spellings must reach
    // the same file.
    EXPECT_EQ(ExtractionCacheService::fileNameFor("https://site.test/v?id=1&utm_term=q"),
              ExtractionCacheService::fileNameFor("https://site.test/v?id=1#x"));
}

// The clock and the folder belong to the fixture and outlast each cache a test opens, so a later
// instance sees the same time and the same stored file.
class ExtractionCacheTest : public TempEnvTest {
protected:
    FakeClock clock;
    QString storePath() const { return env.path("support/cache/extraction_cache_v2.json"); }
    // Each call builds a separate cache with its own store object over the same path; what a
    // second one knows beyond its constructor arguments comes from the file. The capacity is the
    // number of entries held before one is evicted.
    std::unique_ptr<ExtractionCache> open(int capacity = ExtractionCache::kDefaultCapacity)
    {
        auto cache = std::make_unique<ExtractionCache>(std::make_shared<ExtractionCacheFileStore>(storePath()),
                                                       clock.timeSource(), capacity);
        // Loading is asynchronous, so it is awaited here; a test may then read the history
        // straight away.
        awaitTask(cache->initialize());
        return cache;
    }
    // Takes seconds, unlike the helper of the same name in the file cache fixture, which takes
    // hours.
    void later(int secs) { clock.setNow(clock.now().addSecs(secs)); }
};

TEST_F(ExtractionCacheTest, ANewInstanceReadsTheLastOnesWritesAndFreshnessLastsAnHour)
{
    {
        // The inner scope destroys this cache before the next one opens, so the checks below can't
        // be met from its memory.
        auto cache = open();
        EXPECT_TRUE(awaitTask(cache->set("https://youtu.be/abcDEF12345", result("https://youtu.be/abcDEF12345"))));
        later(10);
        EXPECT_TRUE(awaitTask(cache->set("https://site.test/b", result("https://site.test/b", "B"))));
    }
    // It lists the user's links: nobody else may read it.
    const auto othersMay = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                         | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The mask holds the group and other bits, so the AND must come out empty. The owner's own
    // bits are not checked. The folder gets the same test.
    EXPECT_FALSE(QFileInfo(storePath()).permissions() & othersMay);
    EXPECT_FALSE(QFileInfo(env.path("support/cache")).permissions() & othersMay);

    auto cache = open();
    const QList<CacheEntry> history = cache->getHistory();
    ASSERT_EQ(history.size(), 2);
    // The history runs from newest to oldest: B was saved ten seconds after the first link.
    EXPECT_EQ(history[0].videoInfo.title, "B");
    EXPECT_EQ(history[1].videoInfo, result("https://youtu.be/abcDEF12345"));

    // Ten seconds have already passed since the first entry was saved, so this brings its age to
    // exactly 59 minutes.
    later(59 * 60 - 10);
    const QDateTime at59 = clock.now();
    const auto fresh = cache->getEntry("https://www.youtube.com/watch?v=abcDEF12345&si=share");
    ASSERT_TRUE(fresh);
    // A hit stamps the entry with the time of the read, even though the link is spelled
    // differently from the one stored.
    EXPECT_EQ(fresh->lastAccessedAt, at59);
    later(2 * 60);
    // The entry is now 61 minutes old and was read two minutes ago: reading does not prolong
    // freshness, which counts from the analysis. The stale entry still stands in the history.
    EXPECT_FALSE(cache->getEntry("https://youtu.be/abcDEF12345"));
    EXPECT_EQ(cache->getHistory().size(), 2);
}

TEST_F(ExtractionCacheTest, DamagedAndLegacyEntriesDropAloneAndOtherShapesLoadEmpty)
{
    VideoInfo legacy = result("https://site.test/legacy");
    legacy.extractor = "generic";
    QJsonObject legacyInfo = legacy.toJson();
    QJsonObject currentGeneric = legacyInfo;
    legacyInfo["metadataSchemaVersion"] = 3;
    // Leaves out savedAt on purpose; the check of savedAt further down relies on it.
    const auto entryJson = [&](const QJsonObject& info) {
        return QJsonObject{{"videoInfo", info},
                           {"extractedAt", clock.now().toString(Qt::ISODateWithMs)},
                           {"lastAccessedAt", clock.now().toString(Qt::ISODateWithMs)}};
    };
    QJsonObject tikwm = result("https://www.tiktok.com/@a/video/1").toJson();
    tikwm["thumbnail"] = "https://www.tikwm.com/video/cover/1.webp";
    QJsonObject floatDuration = result("https://site.test/f").toJson();
    floatDuration["duration"] = 1.5;
    // Two entries should load. The others each have one defect: an old schema version, a TikWM
    // cover as thumbnail, a fractional duration, no times at all, or a number where an object
    // belongs. None of them may take the good entries down with it.
    const QJsonObject stored{
        {"https://site.test/good", entryJson(result("https://site.test/good").toJson())},
        {"https://site.test/legacy", entryJson(legacyInfo)},
        {"https://site.test/current", entryJson(currentGeneric)},
        {"https://site.test/tikwm", entryJson(tikwm)},
        {"https://site.test/float", entryJson(floatDuration)},
        {"https://site.test/notime", QJsonObject{{"videoInfo", result("x").toJson()}}},
        {"https://site.test/scalar", 5},
    };
    env.writeFile("support/cache/extraction_cache_v2.json", QJsonDocument(stored).toJson());

    auto cache = open();
    QStringList urls;
    for (const CacheEntry& e : cache->getHistory())
        urls << e.videoInfo.url;
    // All entries carry the same times, so the order of the history is not what is tested here;
    // sorting takes it out of the comparison.
    urls.sort();
    EXPECT_EQ(urls, QStringList({"https://site.test/good", "https://site.test/legacy"}));
    // Without savedAt the entry counts as saved when it was extracted.
    EXPECT_EQ(cache->getHistory()[0].savedAt, clock.now());

    // Valid JSON of the wrong shape, then text that is no JSON: both must load as an empty history
    // rather than fail.
    env.writeFile("support/cache/extraction_cache_v2.json", "[1, 2]");
    EXPECT_TRUE(open()->getHistory().isEmpty());
    env.writeFile("support/cache/extraction_cache_v2.json", "{ broken");
    auto fromBroken = open();
    EXPECT_TRUE(fromBroken->getHistory().isEmpty());
    // A damaged file must not block later writes. The new entry replaces the unreadable content,
    // and a fresh instance finds exactly that one.
    EXPECT_TRUE(awaitTask(fromBroken->set("https://site.test/n", result("https://site.test/n"))));
    EXPECT_EQ(open()->getHistory().size(), 1);
}

TEST_F(ExtractionCacheTest, ARejectedWriteAnswersFalseAndChangesNothing)
{
    auto cache = open();
    ASSERT_TRUE(awaitTask(cache->set("https://site.test/a", result("https://site.test/a"))));

    // The store's file name is taken by a folder: the atomic replace cannot land.
    const QString blocked = env.path("support/blocked/extraction_cache_v2.json");
    QDir().mkpath(blocked);
    auto rejecting = std::make_unique<ExtractionCache>(std::make_shared<ExtractionCacheFileStore>(blocked),
                                                       clock.timeSource());
    // The entry must not linger in memory after the failed write, or this session would show a
    // result that is gone after a restart.
    EXPECT_FALSE(awaitTask(rejecting->set("https://site.test/a", result("https://site.test/a"))));
    EXPECT_TRUE(rejecting->getHistory().isEmpty());

    // A removal that cannot be stored brings the entry back, in place.
    EXPECT_TRUE(awaitTask(cache->removeAll({"https://site.test/none"})));
    // Swaps the store file for a folder of the same name, so the cache that could write a moment
    // ago now can't.
    QFile::remove(storePath());
    QDir().mkpath(storePath());
    EXPECT_FALSE(awaitTask(cache->removeAll({"https://site.test/a"})));
    ASSERT_EQ(cache->getHistory().size(), 1);
    EXPECT_EQ(cache->getHistory()[0].videoInfo.url, "https://site.test/a");
}

TEST_F(ExtractionCacheTest, EvictionClipboardEntriesAndTheKeepFlag)
{
    // Three places, filled one second apart at T, T+1 and T+2, so that each entry has its own age
    // when one has to go.
    auto cache = open(3);
    for (const char* u : {"https://site.test/1", "https://site.test/2", "https://site.test/3"}) {
        ASSERT_TRUE(awaitTask(cache->set(u, result(u))));
        later(1);
    }
    ASSERT_TRUE(cache->getEntry("https://site.test/1"));  // now the most recently used
    // Writing a link that is already held replaces its entry and takes no new place, so nothing is
    // evicted and the size stays at three.
    ASSERT_TRUE(awaitTask(cache->set("https://site.test/2", result("https://site.test/2", "again"))));
    EXPECT_EQ(cache->getHistory().size(), 3);
    // The fourth link needs a place. Entry 1 was read and entry 2 rewritten at T+3, while entry 3
    // was last used at T+2, so 3 goes although 1 was stored first.
    ASSERT_TRUE(awaitTask(cache->set("https://site.test/4", result("https://site.test/4"))));
    QStringList held;
    for (const CacheEntry& e : cache->getHistory())
        held << e.videoInfo.url;
    held.sort();
    EXPECT_EQ(held, QStringList({"https://site.test/1", "https://site.test/2", "https://site.test/4"}));

    // The keep flag survives a new analysis; asking again writes nothing.
    EXPECT_TRUE(awaitTask(cache->setKeepAfterDownload("https://site.test/4")));
    // An unknown link is answered with true as well: there is no entry to mark, and that is not a
    // failure.
    EXPECT_TRUE(awaitTask(cache->setKeepAfterDownload("https://site.test/unknown")));
    ASSERT_TRUE(awaitTask(cache->set("https://site.test/4", result("https://site.test/4", "new"))));
    EXPECT_TRUE(cache->getEntry("https://site.test/4")->keepAfterDownload);

    // A clipboard link never analysed is stale from the start; one analysed keeps its result and
    // moves to the top.
    auto clip = open();
    ASSERT_TRUE(awaitTask(clip->set("https://site.test/analysed", result("https://site.test/analysed", "Real"))));
    later(5);
    ASSERT_TRUE(awaitTask(clip->rememberClipboardUrl("https://site.test/new", result("https://site.test/new", "…"))));
    later(5);
    ASSERT_TRUE(
        awaitTask(clip->rememberClipboardUrl("https://site.test/analysed", result("https://site.test/analysed", "…"))));
    const QList<CacheEntry> history = clip->getHistory();
    ASSERT_GE(history.size(), 2);
    EXPECT_EQ(history[0].videoInfo.title, "Real");
    // Remembering the link again moved it to the top but left its analysis time alone: two steps
    // of five seconds ago.
    EXPECT_EQ(history[0].extractedAt, clock.now().addSecs(-10));
    EXPECT_FALSE(clip->getEntry("https://site.test/new"));
    for (const CacheEntry& e : history) {
        if (e.videoInfo.url == "https://site.test/new") {
            // The link was remembered five seconds ago and backdated by 3601 seconds, one more
            // than the hour of freshness. It is listed in the history, yet a lookup never takes
            // its placeholder for a result.
            EXPECT_EQ(e.extractedAt, clock.now().addSecs(-5 - 3601));
        }
    }

    // A preview replaces a stale result but keeps the entry's flag.
    later(3700);
    ASSERT_TRUE(awaitTask(clip->setKeepAfterDownload("https://site.test/analysed")));
    ASSERT_TRUE(awaitTask(clip->rememberClipboardPreview("https://site.test/analysed",
                                                         result("https://site.test/analysed", "Preview"))));
    EXPECT_EQ(clip->getHistory()[0].videoInfo.title, "Preview");
    EXPECT_TRUE(clip->getHistory()[0].keepAfterDownload);
}

// Entries stored in one moment leave in the order they came, and that order outlives a restart.
TEST_F(ExtractionCacheTest, TheOrderOfEntriesOutlivesARestart)
{
    // Not a link: its text is its key, quotes and backslash included.
    const QString odd = QStringLiteral("odd \"name\" \\ text");
    // The order is deliberately not alphabetical: QJsonObject sorts its keys, so a store written
    // straight from one would put a before c and lose the order of arrival.
    const QStringList stored{"https://site.test/c", odd, "https://site.test/a"};
    {
        auto cache = open(3);
        for (const QString& url : stored)
            ASSERT_TRUE(awaitTask(cache->set(url, result(url))));
    }
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The search includes the closing quote and the colon, so it finds the key and not the same
    // link inside the entry's value.
    const qsizetype c = text.indexOf("\"https://site.test/c\":");
    const qsizetype a = text.indexOf("\"https://site.test/a\":");
    EXPECT_TRUE(c >= 0 && a > c) << text.toStdString();

    // The clock has not moved, so the times of the three loaded entries are equal and the order in
    // the file alone can tell which came first. Adding d must push out c.
    auto cache = open(3);
    ASSERT_TRUE(awaitTask(cache->set("https://site.test/d", result("https://site.test/d"))));
    QStringList held;
    for (const CacheEntry& e : cache->getHistory())
        held << e.videoInfo.url;
    held.sort();
    EXPECT_EQ(held, QStringList({"https://site.test/a", "https://site.test/d", odd})) << "the first stored goes first";
    // The key has to survive escaping on write and unescaping on read; otherwise this lookup would
    // miss.
    ASSERT_TRUE(cache->getEntry(odd));
    EXPECT_EQ(cache->getEntry(odd)->videoInfo.url, odd);
}

class ExtractionFileCacheTest : public TempEnvTest {
protected:
    FakeClock clock;
    QString folder() const { return env.path("support/extraction_cache"); }
    // Returns a new instance on each call, so nothing carries over between steps except the files
    // in the folder. A small cap lets a test force eviction.
    ExtractionCacheService service(qint64 cap = ExtractionCacheService::kDefaultSizeCap)
    {
        return ExtractionCacheService(folder(), ExtractionCacheService::kDefaultMaxAgeSecs, cap, clock.timeSource());
    }
    void later(int hours) { clock.setNow(clock.now().addSecs(hours * 3600)); }
};

TEST_F(ExtractionFileCacheTest, AHitKeepsAFileAliveWhileTwentyFourIdleHoursEndIt)
{
    // The service is a temporary that ends with the full expression, so the task has to be awaited
    // within that same expression.
    awaitTask(service().put("https://site.test/v", result("https://site.test/v")));
    later(23);
    auto hit = awaitTask(service().getEntry("https://site.test/v#again"));  // a fresh instance
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->videoInfo, result("https://site.test/v"));
    EXPECT_FALSE(hit->keepAfterDownload);
    later(23);
    // 46 hours after the write, but 23 after the last hit: the earlier read restarted the idle
    // time.
    EXPECT_TRUE(awaitTask(service().getEntry("https://site.test/v")));
    later(25);
    EXPECT_FALSE(awaitTask(service().getEntry("https://site.test/v")));
    // The expired file is gone from the folder, not merely passed over by the lookup.
    EXPECT_EQ(awaitTask(service().getEntryCount()), 0);

    awaitTask(service().put("https://site.test/a", result("https://site.test/a")));
    later(1);
    awaitTask(service().put("https://site.test/b", result("https://site.test/b")));
    later(24);
    // File a is now 25 hours old and b exactly 24. One file is pruned, so an age equal to the
    // limit still counts as alive.
    EXPECT_EQ(awaitTask(service().pruneExpired()), 1);
    EXPECT_EQ(awaitTask(service().getEntryCount()), 1);
}

TEST_F(ExtractionFileCacheTest, BadFilesAreDeletedOnReadAndEvictionKeepsTheNewest)
{
    const QString bad = env.writeFile("support/extraction_cache/" + ExtractionCacheService::fileNameFor("https://b.test/x"),
                                      "{ not json");
    EXPECT_FALSE(awaitTask(service().getEntry("https://b.test/x")));
    EXPECT_FALSE(QFile::exists(bad));
    VideoInfo tikwm = result("https://www.tiktok.com/@a/video/1");
    tikwm.thumbnail = "https://www.tikwm.com/video/cover/1.webp";
    awaitTask(service().put("https://www.tiktok.com/@a/video/1", tikwm));
    EXPECT_FALSE(awaitTask(service().getEntry("https://www.tiktok.com/@a/video/1")));
    // Whether the entry was refused or removed again, no file with the TikWM cover may remain.
    EXPECT_EQ(awaitTask(service().getEntryCount()), 0);

    // A file the cache did not make, in the cache's own folder; it must outlive both the eviction
    // and the clear below.
    const QString other = env.writeFile("support/extraction_cache/notes.txt", "keep me");
    for (int i = 0; i < 4; ++i) {
        awaitTask(service().put(QStringLiteral("https://site.test/%1").arg(i), result("x")));
        later(1);
    }
    // The four files hold the same result under links of equal length, so a quarter of the total
    // is the size of one.
    const qint64 one = awaitTask(service().getCacheSize()) / 4;
    // Room for two and a half files: the two oldest go, the newest is kept.
    awaitTask(service(one * 2 + one / 2).put("https://site.test/new", result("x")));
    // Five files of about one unit meet a cap of 2.5, so two remain: the new one and number 3. The
    // spare half absorbs the slightly longer link of the new entry.
    EXPECT_EQ(awaitTask(service().getEntryCount()), 2);
    EXPECT_TRUE(awaitTask(service().getEntry("https://site.test/new")));
    EXPECT_TRUE(awaitTask(service().getEntry("https://site.test/3")));
    EXPECT_FALSE(awaitTask(service().getEntry("https://site.test/1")));

    awaitTask(service().clear());
    EXPECT_EQ(awaitTask(service().getEntryCount()), 0);
    EXPECT_TRUE(QFile::exists(other));
}

// Covers of the TikWM service are recognised at the host its client is set to use, in both caches.
TEST_F(ExtractionFileCacheTest, StaleCoversFollowTheConfiguredTikwmHost)
{
    auto preferences = std::make_shared<PreferencesStore>(env.path("support/preferences.json"));
    ASSERT_TRUE(preferences->setString(TikwmDataSource::hostSettingKey, "tikwm.mirror.test:8443"));
    const auto tikwm = std::make_shared<TikwmDataSource>(SharedHttpClient::instance(), TikwmDataSource::Options{.preferences = preferences});
    // Asks the data source on each call instead of keeping a host name, so a changed setting takes
    // effect without passing the function again. It also holds a share in the source.
    const auto host = [tikwm] { return tikwm->host(); };

    struct Case {
        const char* thumbnail;
        bool dropped;
    };
    // A cover is dropped when host, port and path all match. The host is compared without regard
    // to case, and a /video/play/ link on the right host stays.
    const Case cases[] = {
        {"https://tikwm.mirror.test:8443/video/cover/1.webp", true},
        {"https://TIKWM.Mirror.test:8443/video/cover/2.webp", true},
        {"https://www.tikwm.com/video/cover/3.webp", false},      // no longer the service's host
        {"https://tikwm.mirror.test/video/cover/4.webp", false},  // another port, another server
        {"https://tikwm.mirror.test:8443/video/play/5.mp4", false},
    };
    QJsonObject stored;
    for (const Case& c : cases) {
        VideoInfo info = result(c.thumbnail);
        info.thumbnail = c.thumbnail;
        stored.insert(c.thumbnail, CacheEntry{info, clock.now(), clock.now(), clock.now(), false}.toJson());

        ExtractionCacheService files = service();
        files.setTikwmHost(host);
        awaitTask(files.put(c.thumbnail, info));
        EXPECT_EQ(!awaitTask(files.getEntry(c.thumbnail)), c.dropped) << c.thumbnail;
    }
    env.writeFile("support/cache/extraction_cache_v2.json", QJsonDocument(stored).toJson());
    ExtractionCache memory(std::make_shared<ExtractionCacheFileStore>(env.path("support/cache/extraction_cache_v2.json")),
                           clock.timeSource());
    // Set before the load, so the configured host is known when the stored entries are read.
    memory.setTikwmHost(host);
    awaitTask(memory.initialize());
    for (const Case& c : cases)
        EXPECT_EQ(!memory.getEntry(c.thumbnail), c.dropped) << c.thumbnail;

    // Back to the default host once the setting goes.
    ASSERT_TRUE(preferences->remove(TikwmDataSource::hostSettingKey));
    ExtractionCacheService files = service();
    files.setTikwmHost(host);
    VideoInfo old = result("https://www.tiktok.com/@a/video/9");
    old.thumbnail = "https://www.tikwm.com/video/cover/9.webp";
    awaitTask(files.put(old.url, old));
    // The same cover host was kept while the mirror was configured; with the setting removed, the
    // unchanged host function makes it count as a TikWM cover again.
    EXPECT_FALSE(awaitTask(files.getEntry(old.url)));
}

TEST(ExtractionFileCache, SizeTexts)
{
    // Units step by 1024 and show one decimal, except plain bytes: 1023 stays in bytes, and 1536 /
    // 1024 gives 1.5 KB.
    const std::pair<qint64, const char*> cases[] = {
        {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"}, {1048576, "1.0 MB"}, {1073741824, "1.0 GB"}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(ExtractionCacheService::formatSize(bytes), text);
}

} // namespace
