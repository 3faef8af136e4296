#include "core/database/app_database.h"
#include "features/home/data/history/download_history_repository_impl.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tarvo;
using namespace tarvo::test;

namespace {

const QDateTime kBase = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// One download of the fixture. The name is how the tables below refer to it; it is also the
// title unless the download has none.
struct Download {
    QString name;
    int minute = 0; // created this many minutes after kBase; every entry has a date of its own
    QString filename = "clip.mp4";
    QString status = "completed";
    QString playlistId;
    QString playlistTitle;
    std::optional<int> playlistIndex;
    QString sourceKind;
    QString selectionId;
    QString method = "ytdlp";
    QString url;
    QString platform = "youtube";
    qint64 bytes = 0;
    bool untitled = false;
    bool watched = false;
    bool vaulted = false;
    bool hidden = false;
    QString tag;
};

struct Execution {
    QString id;
    QString projection;
    QString state;
    QString sourcePlaylistId;
    int minute = 0;
    QString title;
    QString platform = "youtube";
};

// Forty downloads of every kind (single downloads, source groups by each of their rules, a TikTok
// post, a gallery group, outputs of executions of both projections), visible, vaulted and hidden
// ones among them, and executions in each of the ways an execution is or is not listed.
const QList<Download> kDownloads = {
    // Single downloads.
    {.name = "old running", .minute = 1, .status = "downloading"},
    {.name = "alpha", .minute = 10},
    {.name = "50% off", .minute = 11, .filename = "sale.mp4"},
    {.name = "a_b", .minute = 12, .filename = "song.MP3", .status = "failed"},
    {.name = "axb", .minute = 13, .filename = "axb.mp3", .status = "paused"},
    {.name = "Ärger im Büro", .minute = 14, .filename = "aerger.webm", .status = "downloading", .watched = true,
     .tag = "music"},
    {.name = "photo", .minute = 15, .filename = "photo.png", .platform = "instagram"},
    {.name = "vaulted 50% off", .minute = 16, .vaulted = true},
    {.name = "hidden alpha", .minute = 17, .hidden = true},
    // A gallery download that is not an image stands alone.
    {.name = "gallery clip", .minute = 18, .filename = "clip.mkv", .method = "gallerydl",
     .url = "https://img.test/album1"},
    // "__sel_" and 16 characters: 22 in all, too short for a selection group.
    {.name = "short sel", .minute = 19, .playlistId = "__sel_0123456789abcdef"},
    {.name = "tiktok stray", .minute = 20, .sourceKind = "tiktok_post", .selectionId = "other_1"},
    // A source group by "yt_": one member hidden (not counted, not dating the group), members with
    // playlist indexes 0, 1, 2 and none.
    {.name = "hidden cats", .minute = 29, .playlistId = "yt_cats", .playlistTitle = "Pets", .hidden = true},
    {.name = "cats one", .minute = 30, .playlistId = "yt_cats", .playlistTitle = "Pets", .playlistIndex = 0,
     .bytes = 50},
    {.name = "intro", .minute = 31, .playlistId = "yt_cats", .playlistTitle = "Pets", .playlistIndex = 1,
     .bytes = 100},
    {.name = "cats two", .minute = 32, .status = "downloading", .playlistId = "yt_cats", .playlistTitle = "Pets",
     .bytes = 10},
    {.name = "outro", .minute = 33, .filename = "b.JPEG", .playlistId = "yt_cats", .playlistTitle = "Pets",
     .playlistIndex = 2},
    // A source group by "batch_", untitled: named by its smallest file name.
    {.name = "batch a", .minute = 40, .filename = "a.JPEG", .playlistId = "batch_x1", .untitled = true},
    {.name = "batch b", .minute = 41, .filename = "b.jpg", .playlistId = "batch_x1", .untitled = true},
    {.name = "batch c", .minute = 42, .filename = "c.mkv", .playlistId = "batch_x1", .untitled = true},
    // One character, "__sel_" and 16 more: a selection group (of no execution here).
    {.name = "sel member", .minute = 45, .playlistId = "P__sel_0123456789abcdef"},
    // A TikTok post's download in a "yt_" playlist belongs to the source group.
    {.name = "tt in yt", .minute = 47, .playlistId = "yt_tt", .sourceKind = "tiktok_post",
     .selectionId = "tiktok_post_9"},
    {.name = "tt photo 1", .minute = 50, .filename = "p1.jpg", .sourceKind = "tiktok_post",
     .selectionId = "tiktok_post_1", .platform = "tiktok"},
    {.name = "tt photo 2", .minute = 51, .filename = "p2.jpg", .sourceKind = "tiktok_post",
     .selectionId = "tiktok_post_1", .platform = "tiktok"},
    {.name = "img x", .minute = 55, .filename = "x.png", .method = "gallerydl", .url = "https://img.test/album1"},
    {.name = "img y", .minute = 56, .filename = "y.webp", .method = "gallerydl", .url = "https://img.test/album1"},
    // Outputs of the group-projected executions E1 and E2, the item-projected E3, and E6's only
    // (vaulted) output.
    {.name = "e1 out a", .minute = 59, .playlistId = "PLe__sel_0123456789abcdef"},
    {.name = "e1 out b", .minute = 60, .status = "queued", .playlistId = "PLe__sel_0123456789abcdef"},
    {.name = "e1 hidden", .minute = 61, .playlistId = "PLe__sel_0123456789abcdef", .hidden = true},
    {.name = "e2 track", .minute = 63, .filename = "t.mp3", .playlistId = "PLa__sel_1111222233334444"},
    {.name = "e2 track 2", .minute = 64, .filename = "t2.mp3", .status = "paused",
     .playlistId = "PLa__sel_1111222233334444"},
    {.name = "i out 1", .minute = 65, .playlistId = "PLi__sel_2222333344445555"},
    {.name = "i out 2", .minute = 66, .playlistId = "PLi__sel_2222333344445555"},
    {.name = "v out", .minute = 71, .playlistId = "PLv__sel_aaaabbbbccccdddd", .vaulted = true},
    // More single downloads.
    {.name = "watching one", .minute = 80},
    {.name = "tagged hidden", .minute = 81, .hidden = true, .tag = "live"},
    {.name = "tagged", .minute = 82, .tag = "live"},
    {.name = "beta single", .minute = 83},
    // A group named by its playlist title "beta", holding a member titled alpha.
    {.name = "zeta member", .minute = 84, .playlistId = "yt_beta", .playlistTitle = "beta"},
    {.name = "alpha member", .minute = 85, .playlistId = "yt_beta", .playlistTitle = "beta"},
};

const QList<Execution> kExecutions = {
    // Shown as their own rows, standing for their outputs.
    {"0123456789abcdef-0001", "group", "active", "PLe", 58, "Mix one"},
    {"1111222233334444-0002", "group", "completed", "PLa", 62, "Album", "instagram"},
    // Item-projected and running: its outputs are an ordinary source group.
    {"2222333344445555-0003", "item", "active", "PLi", 64, "Item run"},
    // Item-projected, failed before producing anything: a row of its own.
    {"fa11ed0000000000-0004", "item", "failed", "PLf", 68, "Broken"},
    // Item-projected and failed, but an item is queued: not listed.
    {"fa11ed1111111111-0005", "item", "failed", "PLg", 69, "Broken queued"},
    // Its only output is in the vault: not listed.
    {"aaaabbbbccccdddd-0006", "group", "completed", "PLv", 70, "Vaulted"},
    // Has produced nothing yet: listed.
    {"bbbbccccddddeeee-0007", "group", "enumerating", "PLn", 72, "Starting"},
};

// Entry names of the tables: a download's name for a single download, else the group's or the
// execution's short name.
const QHash<QString, QString> kGroupKeys = {
    {"G1", "source:yt_cats"},
    {"G2", "source:batch_x1"},
    {"G3", "source:P__sel_0123456789abcdef"},
    {"G4", "source:yt_tt"},
    {"G5", "source:yt_beta"},
    {"E3 group", "source:PLi__sel_2222333344445555"},
    {"T1", "tiktok:tiktok_post_1"},
    {"I1", "gallery:https://img.test/album1"},
    {"E1", "execution:0123456789abcdef-0001"},
    {"E2", "execution:1111222233334444-0002"},
    {"E4", "execution:fa11ed0000000000-0004"},
    {"E7", "execution:bbbbccccddddeeee-0007"},
};

// Every entry of the unfiltered history, oldest first.
const QStringList kAllOldestFirst = {
    "old running", "alpha", "50% off", "a_b", "axb", "Ärger im Büro", "photo", "gallery clip", "short sel",
    "tiktok stray", "G1", "G2", "G3", "G4", "T1", "I1", "E1", "E2", "E3 group", "E4", "E7", "watching one",
    "tagged", "beta single", "G5",
};

class DownloadHistoryFixtureTest : public TempEnvTest {
protected:
    DownloadHistoryFixtureTest() : db(db::AppDatabase::Options{.path = env.path("app.db")}), repository(db)
    {
        ids = awaitFuture(db.transaction<QHash<QString, qint64>>([](db::SqliteConnection& c) {
            QHash<QString, qint64> made;
            int serial = 0;
            for (const Download& d : kDownloads) {
                const db::SqlValue none;
                const auto text = [&](const QString& value) { return value.isEmpty() ? none : db::SqlValue(value); };
                c.execute("INSERT INTO downloads (url, filename, save_path, status, total_bytes, created_at, "
                          "updated_at, title, platform, playlist_id, playlist_title, playlist_index, source_kind, "
                          "source_selection_id, download_method, is_watched, is_vaulted, history_visible) VALUES (?, "
                          "?, '/media', ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                          {d.url.isEmpty() ? QString("https://v.test/%1").arg(++serial) : d.url, d.filename, d.status,
                           d.bytes, kBase.addSecs(d.minute * 60).toSecsSinceEpoch(),
                           d.untitled ? none : db::SqlValue(d.name), d.platform, text(d.playlistId),
                           text(d.playlistTitle),
                           d.playlistIndex ? db::SqlValue(qint64(*d.playlistIndex)) : none, text(d.sourceKind),
                           text(d.selectionId), d.method, qint64(d.watched), qint64(d.vaulted), qint64(!d.hidden)});
                const qint64 id = c.lastInsertRowId();
                made.insert(d.name, id);
                if (!d.tag.isEmpty())
                    c.execute("INSERT INTO download_tags (download_id, tag, created_at) VALUES (?, ?, 0)", {id, d.tag});
            }
            for (const Execution& e : kExecutions)
                c.execute("INSERT INTO playlist_execution_sessions (id, source_kind, source_playlist_id, source_url, "
                          "source_platform, title, state, selection_mode, default_preset_json, history_projection, "
                          "created_at, updated_at) VALUES (?, 'fixed_collection', ?, 'https://site.test/list', ?, ?, "
                          "?, 'all', '{}', ?, ?, 0)",
                          {e.id, e.sourcePlaylistId, e.platform, e.title, e.state, e.projection,
                           kBase.addSecs(e.minute * 60).toSecsSinceEpoch()});
            // E1: a finished item with its visible download, a waiting item, and a finished item whose
            // download is gone (counted nowhere). E5: a queued item.
            const auto item = [&](const QString& execution, const QString& video, const QString& state, qint64 position,
                                  const db::SqlValue& download) {
                c.execute("INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, "
                          "state, download_id) VALUES (?, ?, ?, ?, ?, ?)",
                          {execution, video, "https://v.test/item/" + video, position, state, download});
            };
            item("0123456789abcdef-0001", "v1", "completed", 0, made.value("e1 out a"));
            item("0123456789abcdef-0001", "v2", "skeleton", 1, db::SqlValue());
            item("0123456789abcdef-0001", "v3", "completed", 2, db::SqlValue());
            item("fa11ed1111111111-0005", "q1", "queued", 0, db::SqlValue());
            return made;
        }));
    }

    QString keyOf(const QString& name) const
    {
        if (kGroupKeys.contains(name))
            return kGroupKeys.value(name);
        EXPECT_TRUE(ids.contains(name)) << name.toStdString();
        return downloadHistoryEntryKeyForDownload(ids.value(name));
    }

    QStringList keysOf(const QStringList& names) const
    {
        QStringList keys;
        for (const QString& name : names)
            keys << keyOf(name);
        return keys;
    }

    // Every entry of the query, page after page, and the first page's count.
    std::pair<QList<DownloadHistoryEntry>, std::optional<int>> walk(const DownloadHistoryQuery& query)
    {
        DownloadHistoryPage p = awaitFuture(repository.loadPage(query));
        const std::optional<int> count = p.matchingCount;
        QList<DownloadHistoryEntry> entries = p.entries;
        while (p.hasMore) {
            p = awaitFuture(repository.loadPage(query.copyWith(p.nextCursor)));
            entries << p.entries;
        }
        return {entries, count};
    }

    static QStringList keys(const QList<DownloadHistoryEntry>& entries)
    {
        QStringList keys;
        for (const DownloadHistoryEntry& e : entries)
            keys << e.entryKey;
        return keys;
    }

    db::AppDatabase db;
    DownloadHistoryRepositoryImpl repository;
    QHash<QString, qint64> ids;
};

TEST_F(DownloadHistoryFixtureTest, TheFixtureHoldsFortyDownloads)
{
    EXPECT_EQ(kDownloads.size(), 40);
    EXPECT_EQ(ids.size(), 40);
}

// What each filter keeps, in the order of its sort, and what the first page counts.
TEST_F(DownloadHistoryFixtureTest, EachFilterListsItsEntries)
{
    struct Case {
        const char* name;
        std::function<void(DownloadHistoryQuery&)> set;
        QStringList expected; // oldest first unless the case sorts otherwise
    };
    const QStringList allNewestFirst(kAllOldestFirst.rbegin(), kAllOldestFirst.rend());
    QStringList unwatched = kAllOldestFirst;
    for (const char* gone : {"Ärger im Büro", "E4", "E7"})
        unwatched.removeOne(gone);
    QStringList unwatchedWithProgress = unwatched;
    unwatchedWithProgress.removeOne("watching one");
    const qint64 watching = ids.value("watching one");
    const Case cases[] = {
        {"everything", [](auto&) {}, kAllOldestFirst},
        // The home screen's bounded history: every unfinished entry (the oldest one included, in its
        // date position) and the finished ones, fewer than a hundred here.
        {"home", [](auto& q) { q.sort = "dateNewest"; }, allNewestFirst},
        {"blank search", [](auto& q) { q.search = " \t "; }, kAllOldestFirst},
        {"search matches two of a group's five", [](auto& q) { q.search = "CATS"; }, {"G1"}},
        {"percent is literal, the vault is not searched", [](auto& q) { q.search = "50%"; }, {"50% off"}},
        {"underscore is literal", [](auto& q) { q.search = "a_b"; }, {"a_b"}},
        {"case folds beyond ASCII", [](auto& q) { q.search = "ärger IM"; }, {"Ärger im Büro"}},
        {"audio: an execution only with an audio output", [](auto& q) { q.scope = "audio"; },
         {"a_b", "axb", "E2"}},
        {"video: executions are not filtered",
         [](auto& q) { q.scope = "video"; },
         {"old running", "alpha", "50% off", "Ärger im Büro", "gallery clip", "short sel", "tiktok stray", "G1", "G2",
          "G3", "G4", "E1", "E2", "E3 group", "E4", "E7", "watching one", "tagged", "beta single", "G5"}},
        {"image", [](auto& q) { q.scope = "image"; }, {"photo", "G1", "G2", "T1", "I1"}},
        {"paused: an execution by its paused output", [](auto& q) { q.statuses = {"paused"}; }, {"axb", "E2"}},
        {"failed: an execution by its state", [](auto& q) { q.statuses = {"failed"}; }, {"a_b", "E4"}},
        {"downloading", [](auto& q) { q.statuses = {"downloading"}; }, {"old running", "Ärger im Büro", "G1", "E1"}},
        {"platform trimmed, executions by theirs", [](auto& q) { q.platform = " instagram "; }, {"photo", "E2"}},
        {"blank platform", [](auto& q) { q.platform = "  "; }, kAllOldestFirst},
        {"tag trimmed and lower-cased", [](auto& q) { q.tags = {" LIVE "}; }, {"tagged"}},
        {"watched", [](auto& q) { q.watchFilter = "watched"; }, {"Ärger im Büro"}},
        {"watching without saved positions", [](auto& q) { q.watchFilter = "watching"; }, {}},
        {"watching",
         [watching](auto& q) {
             q.watchFilter = "watching";
             q.downloadIdsWithProgress = {watching};
         },
         {"watching one"}},
        {"unwatched without saved positions", [](auto& q) { q.watchFilter = "unwatched"; }, unwatched},
        {"unwatched",
         [watching](auto& q) {
             q.watchFilter = "unwatched";
             q.downloadIdsWithProgress = {watching};
         },
         unwatchedWithProgress},
        {"created from and before",
         [](auto& q) {
             q.createdFrom = kBase.addSecs(60 * 60);
             q.createdBefore = kBase.addSecs(83 * 60);
         },
         {"E2", "E3 group", "E4", "E7", "watching one", "tagged"}},
    };
    for (const Case& c : cases) {
        DownloadHistoryQuery query;
        query.sort = "dateOldest";
        c.set(query);
        const auto [entries, count] = walk(query);
        EXPECT_EQ(keys(entries), keysOf(c.expected)) << c.name;
        EXPECT_EQ(count, std::optional<int>(int(c.expected.size()))) << c.name;
        const int counted = awaitFuture(db.run<int>(
            [query](db::SqliteConnection& conn) { return DownloadHistoryRepositoryImpl::countEntries(conn, query); }));
        EXPECT_EQ(counted, c.expected.size()) << c.name;
    }
}

TEST_F(DownloadHistoryFixtureTest, EntriesOfEachKindCarryTheirIdentityAndSummary)
{
    DownloadHistoryQuery oldest;
    oldest.sort = "dateOldest";
    const auto [entries, count] = walk(oldest);
    ASSERT_EQ(keys(entries), keysOf(kAllOldestFirst));
    QHash<QString, DownloadHistoryEntry> byKey;
    for (const DownloadHistoryEntry& e : entries)
        byKey.insert(e.entryKey, e);
    const auto entry = [&](const QString& name) { return byKey.value(keyOf(name)); };
    const auto at = [](int minute) { return kBase.addSecs(minute * 60); };

    using K = DownloadHistoryEntryKind;
    struct Identity {
        const char* name;
        K kind;
        std::optional<QString> groupId;
    };
    const Identity identities[] = {
        {"alpha", K::download, std::nullopt},
        {"short sel", K::download, std::nullopt},
        {"tiktok stray", K::download, std::nullopt},
        {"gallery clip", K::download, std::nullopt},
        {"G1", K::sourceGroup, "yt_cats"},
        {"G2", K::sourceGroup, "batch_x1"},
        {"G3", K::sourceGroup, "P__sel_0123456789abcdef"},
        {"G4", K::sourceGroup, "yt_tt"},
        {"E3 group", K::sourceGroup, "PLi__sel_2222333344445555"},
        {"T1", K::tiktokPost, "tiktok_post_1"},
        {"I1", K::imageGroup, "https://img.test/album1"},
        {"E1", K::execution, "0123456789abcdef-0001"},
        {"E4", K::execution, "fa11ed0000000000-0004"},
    };
    for (const Identity& i : identities) {
        EXPECT_EQ(entry(i.name).kind, i.kind) << i.name;
        EXPECT_EQ(entry(i.name).groupId, i.groupId) << i.name;
    }

    // A group: counts of its visible members, dated and represented by them, named by its playlist.
    const DownloadHistoryEntry g1 = entry("G1");
    EXPECT_EQ(g1.title, "Pets");
    EXPECT_EQ(g1.sortDate, at(30)) << "the hidden member does not date the group";
    EXPECT_EQ(g1.summary.outputCount, 4);
    EXPECT_EQ(g1.summary.completedCount, 3);
    EXPECT_EQ(g1.summary.activeCount, 1);
    EXPECT_EQ(g1.summary.totalBytes, 160);
    EXPECT_EQ(g1.summary.typeCounts, (QMap<QString, int>{{"mp4", 3}, {"jpg", 1}}));
    EXPECT_EQ(g1.summary.matchedCount, 4);
    EXPECT_TRUE(g1.summary.canPause);
    ASSERT_TRUE(g1.representative);
    EXPECT_EQ(g1.representative->id, ids.value("cats one")) << "playlist index 0 stands for the group";
    // a.JPEG, b.jpg and c.mkv: only "jpg", twice; untitled members are named by file name.
    const DownloadHistoryEntry g2 = entry("G2");
    EXPECT_EQ(g2.summary.typeCounts, (QMap<QString, int>{{"jpg", 2}}));
    EXPECT_EQ(g2.title, "a.JPEG");
    EXPECT_EQ(entry("I1").summary.outputCount, 2) << "the gallery's video is not in the image group";
    EXPECT_EQ(entry("T1").summary.platform, "tiktok");
    EXPECT_EQ(entry("G5").title, "beta");

    // Executions: the group-projected one counts its visible outputs and visible items.
    const DownloadHistoryEntry e1 = entry("E1");
    ASSERT_TRUE(e1.execution);
    EXPECT_EQ(e1.execution->downloadGroupId(), "PLe__sel_0123456789abcdef");
    EXPECT_EQ(e1.sortDate, at(58));
    EXPECT_EQ(e1.title, "e1 out a") << "the members' smallest title";
    EXPECT_EQ(e1.summary.outputCount, 2);
    EXPECT_EQ(e1.summary.pendingCount, 1);
    EXPECT_EQ(e1.summary.completedCount, 1);
    EXPECT_FALSE(e1.summary.matchedCount);
    ASSERT_TRUE(e1.executionSummary);
    EXPECT_EQ(e1.executionSummary->itemCount, 2) << "the finished item without its download counts nowhere";
    EXPECT_EQ(e1.executionSummary->completedCount, 1);
    EXPECT_EQ(e1.executionSummary->firstUrl, "https://v.test/item/v1");
    EXPECT_EQ(entry("E2").summary.platform, "instagram") << "an execution's own platform";
    for (const char* empty : {"E4", "E7"}) {
        EXPECT_EQ(entry(empty).summary.outputCount, 0) << empty;
        EXPECT_FALSE(entry(empty).executionSummary) << empty;
    }
    EXPECT_EQ(entry("E4").title, "Broken") << "without members, the execution's own title";

    // Re-reading every shown entry in place gives them back unchanged, kind by kind.
    const DownloadHistoryLifecyclePatch same = awaitFuture(repository.refreshVisibleEntries(entries));
    EXPECT_EQ(same.entries, entries);
}

TEST_F(DownloadHistoryFixtureTest, NamesSortAGroupByItsPlaylistTitle)
{
    DownloadHistoryQuery byName;
    byName.sort = "nameZA";
    const auto [entries, count] = walk(byName);
    const QStringList walked = keys(entries);
    EXPECT_EQ(count, std::optional<int>(int(kAllOldestFirst.size())));
    const QStringList all = keysOf(kAllOldestFirst);
    EXPECT_EQ(QSet<QString>(walked.begin(), walked.end()), QSet<QString>(all.begin(), all.end()));
    const qsizetype single = walked.indexOf(keyOf("beta single"));
    const qsizetype group = walked.indexOf(keyOf("G5"));
    const qsizetype alpha = walked.indexOf(keyOf("alpha"));
    EXPECT_LT(single, group) << "\"beta single\" before \"beta\"";
    EXPECT_LT(group, alpha) << "the group titled beta before the single download alpha";
}

TEST_F(DownloadHistoryFixtureTest, MemberPagesOfEachKind)
{
    DownloadHistoryQuery oldest;
    oldest.sort = "dateOldest";
    const auto [entries, count] = walk(oldest);
    QHash<QString, DownloadHistoryEntry> byKey;
    for (const DownloadHistoryEntry& e : entries)
        byKey.insert(e.entryKey, e);
    const std::pair<const char*, QStringList> cases[] = {
        {"alpha", {"alpha"}},
        // Indexes 0, 1, 2, then the member without one; the hidden member is left out.
        {"G1", {"cats one", "intro", "outro", "cats two"}},
        {"G4", {"tt in yt"}},
        {"T1", {"tt photo 1", "tt photo 2"}},
        {"I1", {"img x", "img y"}},
        {"E1", {"e1 out a", "e1 out b"}},
        {"E3 group", {"i out 1", "i out 2"}},
        {"E7", {}},
    };
    for (const auto& [name, members] : cases) {
        const DownloadHistoryMemberPage page =
            awaitFuture(repository.loadMemberPage(byKey.value(keyOf(name)), std::nullopt));
        QList<qint64> got;
        for (const DownloadEntity& d : page.downloads)
            got << d.id;
        QList<qint64> expected;
        for (const QString& member : members)
            expected << ids.value(member);
        EXPECT_EQ(got, expected) << name;
        EXPECT_FALSE(page.hasMore) << name;
    }
}

} // namespace
