#include "core/database/app_database.h"
#include "core/database/history_execution_entries.h"
#include "core/database/history_search_index.h"
#include "core/database/schema_migrator.h"
#include "core/database/schema_tables.h"
#include "core/database/table_writes.h"
#include "features/home/data/history/download_history_repository_impl.h"
#include "features/home/data/history/download_history_statements.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

using namespace tarvo;
using namespace tarvo::test;

namespace {

const QDateTime kBase = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// The history read from a real database file on its worker, as the home screen reads it.
class DownloadHistoryRepositoryTest : public TempEnvTest {
protected:
    DownloadHistoryRepositoryTest() : db(db::AppDatabase::Options{.path = env.path("app.db")}), repository(db) {}

    struct Row {
        QString title;
        QString filename = "clip.mp4";
        QString status = "completed";
        int minutes = 0; // created this many minutes after kBase
        QString playlistId;
        std::optional<int> playlistIndex;
        QString method;
        QString url;
        qint64 bytes = 0;
        bool vaulted = false;
    };

    qint64 add(const Row& r)
    {
        db::DownloadsCompanion d{.url = r.url.isEmpty() ? "https://site.test/v/" + QString::number(++m_serial) : r.url,
                                 .filename = r.filename,
                                 .savePath = "/media",
                                 .status = r.status};
        d.platform = QStringLiteral("youtube");
        d.totalBytes = r.bytes;
        d.createdAt = kBase.addSecs(r.minutes * 60);
        if (!r.title.isEmpty())
            d.title = r.title;
        if (!r.playlistId.isEmpty())
            d.playlistId = r.playlistId;
        if (r.playlistIndex)
            d.playlistIndex = qint64(*r.playlistIndex);
        if (!r.method.isEmpty())
            d.downloadMethod = r.method;
        d.isVaulted = r.vaulted;
        return awaitFuture(db.run<qint64>([d](db::SqliteConnection& c) { return db::insertInto(c, d); }));
    }

    void exec(const QString& text, const db::SqliteConnection::Binds& binds = {})
    {
        awaitFuture(db.run<void>([text, binds](db::SqliteConnection& c) { c.execute(text, binds); }));
    }

    void addExecution(const QString& id, const QString& projection, const QString& state, int minutes,
                      const QString& playlistId = "PLx", const QString& title = "Mix")
    {
        exec("INSERT INTO playlist_execution_sessions (id, source_kind, source_playlist_id, source_url, title, state, "
             "selection_mode, default_preset_json, history_projection, created_at, updated_at) VALUES (?, "
             "'fixed_collection', ?, 'https://site.test/list', ?, ?, 'all', '{}', ?, ?, ?)",
             {id, playlistId, title, state, projection, kBase.addSecs(minutes * 60).toSecsSinceEpoch(),
              kBase.toSecsSinceEpoch()});
    }

    void addItem(const QString& execution, const QString& video, const QString& state, int position = 0)
    {
        exec("INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, state) VALUES "
             "(?, ?, 'https://site.test/v', ?, ?)",
             {execution, video, qint64(position), state});
    }

    DownloadHistoryPage page(const DownloadHistoryQuery& query) { return awaitFuture(repository.loadPage(query)); }

    QStringList keysOf(const DownloadHistoryPage& p)
    {
        QStringList keys;
        for (const DownloadHistoryEntry& e : p.entries)
            keys << e.entryKey;
        return keys;
    }

    db::AppDatabase db;
    DownloadHistoryRepositoryImpl repository;
    int m_serial = 0;
};

// A group id of the selection form that an execution with this id writes into its downloads.
const QString kExecutionId = "0123456789abcdef-0000";
const QString kExecutionGroup = "PLx__sel_0123456789abcdef";

TEST_F(DownloadHistoryRepositoryTest, AnEmptyHistoryIsOnePageAtTheCurrentRevision)
{
    const DownloadHistoryPage p = page({});
    EXPECT_TRUE(p.entries.isEmpty());
    EXPECT_FALSE(p.hasMore);
    EXPECT_FALSE(p.nextCursor);
    EXPECT_EQ(p.revision, awaitFuture(repository.readRevision()));
}

TEST_F(DownloadHistoryRepositoryTest, PagesEndExactlyAtSixtyEntries)
{
    for (int i = 0; i < 60; ++i)
        add({.minutes = i});
    DownloadHistoryPage first = page({});
    EXPECT_EQ(first.entries.size(), 60);
    EXPECT_FALSE(first.hasMore);
    EXPECT_FALSE(first.nextCursor);
    EXPECT_EQ(first.matchingCount, 60);

    const qint64 oldest = add({.minutes = -5});
    first = page({});
    ASSERT_TRUE(first.hasMore);
    ASSERT_TRUE(first.nextCursor);
    EXPECT_EQ(first.matchingCount, 61);
    const DownloadHistoryPage second = page(DownloadHistoryQuery{}.copyWith(first.nextCursor));
    EXPECT_EQ(keysOf(second), QStringList{downloadHistoryEntryKeyForDownload(oldest)});
    EXPECT_FALSE(second.hasMore);
    EXPECT_EQ(second.matchingCount, 61) << "a later page takes the count the first one left";
}

TEST_F(DownloadHistoryRepositoryTest, AGroupIsListedOnceWithWhatMatchedAndWhatItHolds)
{
    const QString playlist = "yt_PLgroup";
    add({.title = "intro", .minutes = 10, .playlistId = playlist, .playlistIndex = 1, .bytes = 100});
    const qint64 first = add({.title = "cats one", .minutes = 5, .playlistId = playlist, .playlistIndex = 0, .bytes = 50});
    add({.title = "cats two", .status = "downloading", .minutes = 20, .playlistId = playlist, .bytes = 10});
    add({.title = "outro", .filename = "b.JPEG", .minutes = 30, .playlistId = playlist});
    add({.title = "hidden cats", .minutes = 1, .playlistId = playlist, .vaulted = true});
    add({.title = "dogs", .minutes = 40});

    DownloadHistoryQuery query;
    query.search = "CATS";
    const DownloadHistoryPage p = page(query);
    ASSERT_EQ(p.entries.size(), 1);
    const DownloadHistoryEntry& group = p.entries.front();
    EXPECT_EQ(group.entryKey, "source:" + playlist);
    EXPECT_EQ(group.kind, DownloadHistoryEntryKind::sourceGroup);
    EXPECT_EQ(group.groupId, playlist);
    EXPECT_EQ(group.summary.matchedCount, 2);
    EXPECT_EQ(group.summary.outputCount, 4);
    EXPECT_EQ(group.summary.activeCount, 1);
    EXPECT_EQ(group.summary.completedCount, 3);
    EXPECT_EQ(group.summary.totalBytes, 160);
    EXPECT_TRUE(group.summary.canPause);
    EXPECT_EQ(group.summary.typeCounts, (QMap<QString, int>{{"mp4", 3}, {"jpg", 1}}));
    EXPECT_EQ(group.sortDate, kBase.addSecs(5 * 60)) << "the oldest visible member dates the group";
    ASSERT_TRUE(group.representative);
    EXPECT_EQ(group.representative->id, first) << "playlist index 0 stands for the group";
    EXPECT_EQ(p.matchingCount, 1);

    // Unfiltered, the matched count is the whole group.
    const DownloadHistoryPage all = page({});
    ASSERT_EQ(all.entries.size(), 2);
    EXPECT_EQ(all.entries.back().summary.matchedCount, 4);
}

// Which downloads share a row: the group ids begin with their exact lowercase prefix, "_" and all.
struct PrefixCase {
    QString playlistId;
    QString selectionId; // with source kind "tiktok_post"
    QString groupKey;    // empty: listed alone
};

const std::vector<PrefixCase>& prefixCases()
{
    static const std::vector<PrefixCase> cases{
        {"yt_PLone", {}, "source:yt_PLone"},
        {"ytXPLone", {}, {}},
        {"YT_PLone", {}, {}},
        {"Yt_PLone", {}, {}},
        {"batch_one", {}, "source:batch_one"},
        {"batchXone", {}, {}},
        {"BATCH_one", {}, {}},
        {{}, "tiktok_post_7", "tiktok:tiktok_post_7"},
        {{}, "tiktokXpostX7", {}},
        {{}, "TIKTOK_POST_7", {}},
    };
    return cases;
}

// Two downloads of each case's ids; a grouped pair is one entry under its group's key.
void addPrefixCases(const std::function<qint64(const PrefixCase&, int)>& addOne,
                    std::map<qint64, QString>& keyOfDownload)
{
    int minutes = 0;
    for (const PrefixCase& c : prefixCases())
        for (int i = 0; i < 2; ++i) {
            const qint64 id = addOne(c, minutes++);
            keyOfDownload[id] = c.groupKey.isEmpty() ? downloadHistoryEntryKeyForDownload(id) : c.groupKey;
        }
}

QStringList expectedKeys(const std::map<qint64, QString>& keyOfDownload)
{
    QStringList keys;
    for (const auto& [id, key] : keyOfDownload)
        if (!keys.contains(key))
            keys << key;
    keys.sort();
    return keys;
}

TEST_F(DownloadHistoryRepositoryTest, GroupIdsMustBeginWithTheirExactPrefix)
{
    std::map<qint64, QString> keyOfDownload;
    addPrefixCases(
        [&](const PrefixCase& c, int minutes) {
            const qint64 id = add({.minutes = minutes, .playlistId = c.playlistId});
            if (!c.selectionId.isEmpty())
                exec("UPDATE downloads SET source_kind = 'tiktok_post', source_selection_id = ? WHERE id = ?",
                     {c.selectionId, id});
            return id;
        },
        keyOfDownload);
    QStringList keys = keysOf(page({}));
    keys.sort();
    EXPECT_EQ(keys, expectedKeys(keyOfDownload));
}

// A file whose history indexes and triggers an older build wrote with LIKE tests ("_" any
// character, case ignored) is given exact ones when it opens, and its kept rows are made again.
TEST(DownloadHistoryOlderFile, LooseGroupTestsAreMadeExactWhenTheFileOpens)
{
    TempEnvironment env;
    const QString path = env.path("older.db");
    std::map<qint64, QString> keyOfDownload;
    const QString anyLoose = "instr(sql, 'LIKE ''yt_%''') > 0 OR instr(sql, 'LIKE ''batch_%''') > 0 OR "
                             "instr(sql, 'LIKE ''tiktok_post_%''') > 0";
    {
        db::AppDatabase older(db::AppDatabase::Options{.path = path});
        const int rewritten = awaitFuture(older.run<int>([](db::SqliteConnection& c) {
            const std::pair<QString, QString> loose[] = {
                {"substr(playlist_id, 1, 3) = 'yt_'", "playlist_id LIKE 'yt_%'"},
                {"substr(playlist_id, 1, 6) = 'batch_'", "playlist_id LIKE 'batch_%'"},
                {"substr(source_selection_id, 1, 12) = 'tiktok_post_'", "source_selection_id LIKE 'tiktok_post_%'"},
            };
            int count = 0;
            for (const db::ResultRow& row :
                 c.select("SELECT type, name, sql FROM sqlite_master WHERE type IN ('index', 'trigger') AND sql IS "
                          "NOT NULL")) {
                QString sql = std::get<QString>(row.at(2));
                const QString before = sql;
                for (const auto& [exact, like] : loose)
                    sql.replace(exact, like);
                if (sql == before)
                    continue;
                c.execute(QString("DROP %1 \"%2\"").arg(std::get<QString>(row.at(0)), std::get<QString>(row.at(1))));
                c.execute(sql);
                ++count;
            }
            return count;
        }));
        ASSERT_GT(rewritten, 0) << "the key's tests are in the file's indexes and triggers";
        int serial = 0;
        addPrefixCases(
            [&](const PrefixCase& c, int minutes) {
                db::DownloadsCompanion d{.url = "https://site.test/v/" + QString::number(++serial),
                                         .filename = "clip.mp4",
                                         .savePath = "/media",
                                         .status = "completed"};
                d.createdAt = kBase.addSecs(minutes * 60);
                if (!c.playlistId.isEmpty())
                    d.playlistId = c.playlistId;
                if (!c.selectionId.isEmpty()) {
                    d.sourceKind = QStringLiteral("tiktok_post");
                    d.sourceSelectionId = c.selectionId;
                }
                return awaitFuture(older.run<qint64>([d](db::SqliteConnection& conn) { return db::insertInto(conn, d); }));
            },
            keyOfDownload);
        const int looseGroups = awaitFuture(older.run<int>([](db::SqliteConnection& c) {
            return int(std::get<qint64>(c.selectValue(
                "SELECT COUNT(*) FROM download_history_sort_keys WHERE entry_key NOT LIKE 'download:%'")));
        }));
        ASSERT_GT(looseGroups, 3) << "the loose tests grouped more than the three exact groups";
    }
    db::AppDatabase reopened(db::AppDatabase::Options{.path = path});
    DownloadHistoryRepositoryImpl repository(reopened);
    const DownloadHistoryPage p = awaitFuture(repository.loadPage({}));
    QStringList keys;
    for (const DownloadHistoryEntry& e : p.entries)
        keys << e.entryKey;
    keys.sort();
    EXPECT_EQ(keys, expectedKeys(keyOfDownload));
    const int looseObjects = awaitFuture(reopened.run<int>([anyLoose](db::SqliteConnection& c) {
        return int(std::get<qint64>(c.selectValue("SELECT COUNT(*) FROM sqlite_master WHERE " + anyLoose)));
    }));
    EXPECT_EQ(looseObjects, 0);
}

TEST_F(DownloadHistoryRepositoryTest, ExecutionsStandForTheirDownloadsOrShowWhenTheyFailedEmpty)
{
    // A group-projected execution: its downloads never show as a source group of their own.
    addExecution(kExecutionId, "group", "active", 50);
    const qint64 a = add({.title = "a", .status = "completed", .minutes = 1, .playlistId = kExecutionGroup, .bytes = 7});
    add({.title = "b", .status = "queued", .minutes = 2, .playlistId = kExecutionGroup, .bytes = 3});
    addItem(kExecutionId, "v1", "completed", 0);
    addItem(kExecutionId, "v2", "skeleton", 1);
    exec("UPDATE playlist_execution_items SET download_id = ? WHERE video_id = 'v1'", {a});
    // A finished item whose download is gone counts nowhere.
    addItem(kExecutionId, "v3", "completed", 2);

    // An item-projected execution that failed before producing anything shows as its own row...
    addExecution("fa11ed00000000000000", "item", "failed", 60, "PLy", "Broken");
    // ...and one whose only output went into the vault shows nowhere.
    addExecution("aaaabbbbccccdddd0000", "group", "completed", 70, "PLz", "Vaulted");
    add({.title = "v", .minutes = 3, .playlistId = "PLz__sel_aaaabbbbccccdddd", .vaulted = true});

    DownloadHistoryPage p = page({});
    ASSERT_EQ(keysOf(p), (QStringList{"execution:fa11ed00000000000000", "execution:" + kExecutionId}));
    const DownloadHistoryEntry& failed = p.entries.front();
    EXPECT_EQ(failed.title, "Broken");
    EXPECT_FALSE(failed.executionSummary) << "no items";
    const DownloadHistoryEntry& group = p.entries.back();
    ASSERT_TRUE(group.execution);
    EXPECT_EQ(group.execution->downloadGroupId(), kExecutionGroup);
    EXPECT_EQ(group.summary.outputCount, 2);
    EXPECT_EQ(group.summary.pendingCount, 1);
    EXPECT_EQ(group.summary.totalBytes, 10);
    EXPECT_FALSE(group.summary.matchedCount);
    ASSERT_TRUE(group.executionSummary);
    EXPECT_EQ(group.executionSummary->itemCount, 2);
    EXPECT_EQ(group.executionSummary->completedCount, 1);
    EXPECT_EQ(group.executionSummary->firstUrl, "https://site.test/v");
    EXPECT_EQ(group.sortDate, kBase.addSecs(50 * 60));

    // Once one of its items is queued, the failed execution leaves the history.
    addItem("fa11ed00000000000000", "v9", "queued");
    p = page({});
    EXPECT_EQ(keysOf(p), QStringList{"execution:" + kExecutionId});
}

TEST_F(DownloadHistoryRepositoryTest, CursorsOfAnotherQueryOrOfChangedDataAreStale)
{
    for (int i = 0; i < 65; ++i)
        add({.title = QString("t%1").arg(i, 2, 10, QChar('0')), .minutes = i});
    DownloadHistoryQuery byName;
    byName.sort = "nameAZ";
    const DownloadHistoryPage first = page(byName);
    ASSERT_TRUE(first.nextCursor);
    EXPECT_EQ(first.nextCursor->sortText, "t59");
    EXPECT_FALSE(first.nextCursor->sortDate);

    // Handed to another query, the cursor is refused before any statement runs: even on a
    // closed database.
    DownloadHistoryQuery byDate = DownloadHistoryQuery{}.copyWith(first.nextCursor);
    db::AppDatabase closed(db::AppDatabase::Options{.path = env.path("closed.db")});
    closed.close();
    DownloadHistoryRepositoryImpl closedRepository(closed);
    EXPECT_THROW(awaitFuture(closedRepository.loadPage(byDate)), StaleDownloadHistoryCursorException);

    // A renamed download changes metadata, which moves entries under a name sort.
    exec("UPDATE downloads SET title = 'renamed' WHERE title = 't10'");
    EXPECT_THROW(page(byName.copyWith(first.nextCursor)), StaleDownloadHistoryCursorException);
}

TEST_F(DownloadHistoryRepositoryTest, AFinishedDownloadOnlyPatchesANameSortedPage)
{
    for (int i = 0; i < 62; ++i)
        add({.title = QString("t%1").arg(i, 2, 10, QChar('0')), .status = "downloading", .minutes = i});
    DownloadHistoryQuery byName;
    byName.sort = "nameAZ";
    const DownloadHistoryPage first = page(byName);
    exec("UPDATE downloads SET status = 'completed' WHERE title = 't00'");
    const DownloadHistoryPage second = page(byName.copyWith(first.nextCursor));
    EXPECT_EQ(second.entries.size(), 2);
    EXPECT_NE(second.revision, first.revision);
}

TEST_F(DownloadHistoryRepositoryTest, EverySortWalksEachEntryOnceAndCountsWhatItWalks)
{
    // Ties on every sort value, groups, singles and executions mixed, so that the keyset must use
    // the key and every statement meets every kind.
    for (int i = 0; i < 130; ++i) {
        Row r{.title = QString("name %1").arg(i % 7), .status = i % 3 ? "completed" : "failed", .minutes = i % 11,
              .bytes = (i % 5) * 100};
        if (i % 4 == 0)
            r.playlistId = QString("yt_list%1").arg(i % 3);
        if (i % 9 == 0)
            r.playlistId = kExecutionGroup;
        add(r);
    }
    addExecution(kExecutionId, "group", "active", 4);
    addExecution("fa11ed00000000000000", "item", "failed", 4, "PLy", "name 3");
    add({.title = "name 1", .minutes = 4, .playlistId = "single_hero-x"});
    addExecution("hero-x", "group", "completed", 4, "", "solo");
    exec("UPDATE playlist_execution_sessions SET source_kind = 'single_media' WHERE id = 'hero-x'");

    const QStringList sorts{"dateNewest", "dateOldest", "nameAZ",  "nameZA",           "sizeLargest", "sizeSmallest",
                            "status",     "durationLongest", "durationShortest", "viewsHighest", "uploaderAZ"};
    QList<DownloadHistoryQuery> queries;
    for (const QString& sort : sorts) {
        DownloadHistoryQuery query;
        query.sort = sort;
        queries << query;
    }
    DownloadHistoryQuery search;
    search.search = "name 1";
    DownloadHistoryQuery failed;
    failed.statuses = {"failed"};
    failed.sort = "dateOldest";
    DownloadHistoryQuery searchOldest = search;
    searchOldest.sort = "dateOldest";
    queries << search << failed << searchOldest;

    for (const DownloadHistoryQuery& query : queries) {
        const std::string name = query.fingerprint().toStdString();
        DownloadHistoryPage p = page(query);
        ASSERT_TRUE(p.matchingCount) << name;
        const int matching = *p.matchingCount;
        QStringList walked = keysOf(p);
        while (p.hasMore) {
            p = page(query.copyWith(p.nextCursor));
            walked << keysOf(p);
        }
        EXPECT_EQ(walked.size(), matching) << name;
        EXPECT_EQ(QSet<QString>(walked.begin(), walked.end()).size(), walked.size()) << name;
        const int counted = awaitFuture(db.run<int>(
            [query](db::SqliteConnection& c) { return DownloadHistoryRepositoryImpl::countEntries(c, query); }));
        EXPECT_EQ(counted, walked.size()) << name;
    }
}

// A generated file of 3,000 downloads of every kind (single downloads, source groups, TikTok posts,
// gallery groups, downloads of executions; 5% hidden, 1% vaulted) and 60 executions, with ties on
// every sort value. Every sort, filtered or not, walks each entry once, page by page in the general
// statement's order (the date and keyed statements must give its rows exactly), and the first page's count
// is what the walk found.
TEST_F(DownloadHistoryRepositoryTest, OnAGeneratedFileEveryQueryWalksTheGeneralStatementsRowsOnce)
{
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
         "INSERT INTO downloads (url, filename, save_path, status, total_bytes, created_at, updated_at, title, uploader, "
         "platform, playlist_id, playlist_index, source_kind, source_selection_id, download_method, is_vaulted, "
         "history_visible, duration, view_count) "
         "SELECT CASE WHEN i % 10 = 9 THEN 'https://img.test/album/' || (i / 50) ELSE 'https://v.test/' || i END, "
         "CASE WHEN i % 10 = 9 THEN 'img' || i || '.jpg' WHEN i % 7 = 0 THEN 'a' || i || '.mp3' ELSE 'c' || i || '.mp4' END, "
         "'/media', CASE i % 20 WHEN 0 THEN 'downloading' WHEN 1 THEN 'failed' WHEN 2 THEN 'queued' WHEN 3 THEN 'paused' "
         "ELSE 'completed' END, (i % 13) * 1000, ? + (i % 97) * 60, 0, 'Title ' || (i % 41), 'Up ' || (i % 17), "
         "CASE WHEN i % 3 = 0 THEN 'tiktok' ELSE 'youtube' END, "
         "CASE WHEN i % 10 IN (6, 7) THEN 'yt_list' || (i / 200) WHEN i % 50 = 5 THEN ? END, "
         "CASE WHEN i % 10 IN (6, 7) THEN i % 20 END, CASE WHEN i % 10 = 8 THEN 'tiktok_post' END, "
         "CASE WHEN i % 10 = 8 THEN 'tiktok_post_' || (i / 40) END, "
         "CASE WHEN i % 10 = 9 THEN 'gallerydl' ELSE 'ytdlp' END, i % 100 = 4, i % 20 <> 11, (i % 11) * 30, "
         "(i % 23) * 100 FROM n",
         {kBase.toSecsSinceEpoch(), kExecutionGroup});
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
         "INSERT INTO playlist_execution_sessions (id, source_kind, source_playlist_id, source_url, title, state, "
         "selection_mode, default_preset_json, history_projection, created_at, updated_at) "
         "SELECT printf('%016x-%d', i * 7919, i), 'fixed_collection', 'PL' || i, 'https://v.test/list/' || i, "
         "'Title ' || (i % 41), CASE i % 4 WHEN 0 THEN 'active' WHEN 1 THEN 'failed' ELSE 'completed' END, 'all', '{}', "
         "CASE WHEN i % 3 = 0 THEN 'item' ELSE 'group' END, ? + (i % 97) * 60, 0 FROM n",
         {kBase.toSecsSinceEpoch()});
    addExecution(kExecutionId, "group", "active", 30);

    const QStringList sorts{"dateNewest", "dateOldest", "nameAZ", "nameZA", "sizeLargest", "sizeSmallest", "status",
                            "durationLongest", "durationShortest", "viewsHighest", "uploaderAZ"};
    struct Filter {
        const char* name;
        std::function<void(DownloadHistoryQuery&)> apply;
    };
    const Filter filters[] = {
        {"none", [](DownloadHistoryQuery&) {}},
        {"failed or paused", [](DownloadHistoryQuery& q) { q.statuses = {"failed", "paused"}; }},
        {"search", [](DownloadHistoryQuery& q) { q.search = "title 1"; }},
        {"tiktok audio", [](DownloadHistoryQuery& q) {
             q.platform = "tiktok";
             q.scope = "audio";
         }},
        {"created in a window", [](DownloadHistoryQuery& q) {
             q.createdFrom = kBase.addSecs(20 * 60);
             q.createdBefore = kBase.addSecs(70 * 60);
         }},
    };
    const auto generalKeys = [this](const DownloadHistoryQuery& at) {
        return awaitFuture(db.run<QStringList>([at](db::SqliteConnection& c) {
            download_history_sql::Binds binds;
            DownloadHistoryQuery q = at;
            QStringList keys;
            for (const db::ResultRow& row : c.select(download_history_sql::mainStatement(q, binds), binds))
                keys << std::get<QString>(row.value("entry_key"));
            return keys.mid(0, DownloadHistoryQuery::kPageSize);
        }));
    };
    for (const Filter& filter : filters) {
        // Unfiltered every sort; filtered the date sorts (their own statements) and two others.
        const QStringList chosen = QString(filter.name) == "none" ? sorts : QStringList{"dateNewest", "dateOldest", "nameZA", "status"};
        for (const QString& sort : chosen) {
            DownloadHistoryQuery query;
            query.sort = sort;
            filter.apply(query);
            // Newest first without filters is the bounded home history; its own test covers it.
            if (query.usesBoundedHomeProjection())
                continue;
            const std::string name = std::string(filter.name) + " / " + sort.toStdString();
            DownloadHistoryPage p = page(query);
            ASSERT_TRUE(p.matchingCount) << name;
            const int matching = *p.matchingCount;
            QStringList walked;
            std::optional<DownloadHistoryCursor> cursor;
            for (int pageNo = 0;; ++pageNo) {
                const QStringList keys = keysOf(p);
                // Whichever statement the page takes, it lists the general statement's rows.
                ASSERT_EQ(keys, generalKeys(query.copyWith(cursor))) << name << " page " << pageNo;
                walked << keys;
                if (!p.hasMore)
                    break;
                cursor = p.nextCursor;
                p = page(query.copyWith(cursor));
            }
            EXPECT_GT(walked.size(), 0) << name;
            EXPECT_EQ(walked.size(), matching) << name;
            EXPECT_EQ(QSet<QString>(walked.begin(), walked.end()).size(), walked.size()) << name;
        }
    }
}

// The per-entry sort keys follow every kind of write to downloads: after each, the kept rows are
// those made afresh from the downloads, and a name page lists the general statement's rows.
TEST_F(DownloadHistoryRepositoryTest, TheSortKeysOfEachEntryFollowEveryWrite)
{
    for (int i = 0; i < 40; ++i) {
        Row r{.title = QString("t%1").arg(i % 7), .minutes = i % 9, .bytes = i * 100};
        if (i % 4 == 0)
            r.playlistId = QString("yt_g%1").arg(i % 3);
        if (i % 10 == 3) {
            r.method = "gallerydl";
            r.filename = QString("p%1.jpg").arg(i);
            r.url = "https://img.test/album";
        }
        add(r);
    }
    const auto rows = [this] {
        return awaitFuture(db.run<QStringList>([](db::SqliteConnection& c) {
            QStringList out;
            for (const db::ResultRow& row : c.select("SELECT * FROM download_history_sort_keys ORDER BY entry_key")) {
                QStringList values;
                for (const char* column : {"entry_key", "entry_kind", "group_id", "sort_date", "sort_name", "sort_size",
                                              "sort_status", "sort_duration", "sort_views", "sort_uploader"})
                    values << db::sqlValueDebugText(row.value(QString::fromLatin1(column)));
                out << values.join('|');
            }
            return out;
        }));
    };
    // The rows made afresh: without their triggers, the table is filled again at the next open.
    const auto fresh = [this] {
        return awaitFuture(db.run<void>([](db::SqliteConnection& c) {
            c.execute("DROP TRIGGER trg_history_sort_keys_update");
            db::SchemaMigrator::ensureHistorySortKeys(c);
        }));
    };
    const struct {
        const char* what;
        QString sql;
    } writes[] = {
        {"a title", "UPDATE downloads SET title = 'zz' WHERE id = 5"},
        {"a playlist title", "UPDATE downloads SET playlist_title = 'Aa list' WHERE id = 1"},
        {"a status", "UPDATE downloads SET status = 'failed' WHERE id = 9"},
        {"sizes, durations, views, uploaders", "UPDATE downloads SET total_bytes = 7, duration = 3, view_count = 9, "
                                               "uploader = 'Up' WHERE id IN (1, 2, 4)"},
        {"a date", "UPDATE downloads SET created_at = created_at - 3600 WHERE id = 13"},
        {"a move to another group", "UPDATE downloads SET playlist_id = 'yt_g1' WHERE id = 1"},
        {"a group left", "UPDATE downloads SET playlist_id = NULL WHERE id = 5"},
        {"a hidden download", "UPDATE downloads SET history_visible = 0 WHERE id = 8"},
        {"a vaulted group member", "UPDATE downloads SET is_vaulted = 1 WHERE playlist_id = 'yt_g2'"},
        {"a shown one again", "UPDATE downloads SET history_visible = 1 WHERE id = 8"},
        {"an image renamed out of its gallery", "UPDATE downloads SET filename = 'p.mp4' WHERE id = 4"},
        {"a deletion", "DELETE FROM downloads WHERE id IN (2, 17, 25)"},
        {"an insertion", "INSERT INTO downloads (url, filename, save_path, status, created_at, updated_at, title, "
                         "playlist_id) VALUES ('https://site.test/new', 'n.mp4', '/media', 'queued', 1, 0, 'New', "
                         "'yt_g0')"},
    };
    for (const auto& w : writes) {
        exec(w.sql);
        const QStringList kept = rows();
        EXPECT_FALSE(kept.isEmpty()) << w.what;
        DownloadHistoryQuery byName;
        byName.sort = "nameZA";
        const QStringList listed = keysOf(page(byName));
        fresh();
        EXPECT_EQ(kept, rows()) << w.what;
        QStringList general;
        awaitFuture(db.run<void>([&](db::SqliteConnection& c) {
            download_history_sql::Binds binds;
            for (const db::ResultRow& row : c.select(download_history_sql::mainStatement(byName, binds), binds))
                general << std::get<QString>(row.value("entry_key"));
        }));
        EXPECT_EQ(listed, general.mid(0, DownloadHistoryQuery::kPageSize)) << w.what;
    }
}

// The executions' kept rows follow every write that decides whether an execution is listed or
// where it sorts: after each, the kept rows are those made afresh from the sessions, items and
// downloads, and the pages that read them list the general statement's rows.
TEST_F(DownloadHistoryRepositoryTest, TheExecutionsKeptRowsFollowEveryWrite)
{
    const QString second = "fedcba9876543210-0002";
    const QString secondGroup = "PLs__sel_fedcba9876543210";
    addExecution(kExecutionId, "group", "active", 50, "PLx", "Mix");
    addExecution(second, "item", "completed", 55, "PLs", "Second");
    addExecution("fa11ed00000000000000", "item", "failed", 60, "PLy", "Broken");
    QList<qint64> members;
    for (int i = 0; i < 6; ++i)
        members << add({.title = QString("m%1").arg(i), .status = i % 2 ? "queued" : "completed", .minutes = i,
                        .playlistId = i < 4 ? kExecutionGroup : secondGroup, .bytes = 100 * (i + 1)});
    const qint64 loose = add({.title = "loose", .status = "failed", .minutes = 9, .bytes = 5});
    add({.title = "zz", .status = "failed", .minutes = 8, .playlistId = "yt_other", .bytes = 50});
    addItem(kExecutionId, "v1", "completed", 0);
    addItem("fa11ed00000000000000", "v2", "skeleton", 0);

    const auto rows = [this] {
        return awaitFuture(db.run<QStringList>([](db::SqliteConnection& c) {
            QStringList out;
            for (const db::ResultRow& row :
                 c.select("SELECT * FROM download_history_execution_entries ORDER BY entry_key")) {
                QStringList values;
                for (const char* column : {"entry_key", "execution_id", "group_id", "download_entry_key", "uses_row",
                                           "listed", "is_terminal", "state", "status_mask", "sort_date", "sort_name",
                                           "sort_size", "sort_status", "sort_duration", "sort_views", "sort_uploader"})
                    values << db::sqlValueDebugText(row.value(QString::fromLatin1(column)));
                out << values.join('|');
            }
            // And each download entry's sort keys, whether it is finished among them, which the
            // home history walks by date.
            for (const db::ResultRow& row : c.select("SELECT * FROM download_history_sort_keys ORDER BY entry_key")) {
                QStringList values;
                for (const char* column : {"entry_key", "entry_kind", "group_id", "sort_date", "sort_name", "sort_size",
                                           "sort_status", "sort_duration", "sort_views", "sort_uploader", "is_terminal"})
                    values << db::sqlValueDebugText(row.value(QString::fromLatin1(column)));
                out << values.join('|');
            }
            // And each download entry's kept summary.
            for (const db::ResultRow& row :
                 c.select("SELECT * FROM download_history_entry_summaries ORDER BY entry_key")) {
                QStringList values{db::sqlValueDebugText(row.value("entry_key"))};
                for (const QString& column : db::SchemaMigrator::historySummaryColumns())
                    values << db::sqlValueDebugText(row.value(column));
                out << values.join('|');
            }
            // And each entry's downloads per status, which a status filter walks by date.
            for (const db::ResultRow& row :
                 c.select("SELECT * FROM download_history_status_entries ORDER BY status, entry_key")) {
                QStringList values;
                for (const char* column : {"status", "entry_key", "sort_date", "matched_count"})
                    values << db::sqlValueDebugText(row.value(QString::fromLatin1(column)));
                out << values.join('|');
            }
            return out;
        }));
    };
    const auto rebuilt = [this, &rows] {
        awaitFuture(db.run<void>([](db::SqliteConnection& c) {
            c.execute("DROP TRIGGER trg_history_execution_entries_download_update");
            db::history_executions::ensure(c);
            c.execute("DROP TRIGGER trg_history_sort_keys_update");
            db::SchemaMigrator::ensureHistorySortKeys(c);
        }));
        return rows();
    };
    const auto pagesMatchTheGeneralStatement = [this](const std::string& what) {
        std::vector<DownloadHistoryQuery> queries;
        for (const char* sort : {"dateOldest", "nameAZ", "sizeLargest", "status", "uploaderAZ", "viewsHighest"}) {
            DownloadHistoryQuery q;
            q.sort = sort;
            queries.push_back(q);
        }
        for (const QSet<QString>& statuses : {QSet<QString>{"failed"}, QSet<QString>{"queued", "paused"},
                                              QSet<QString>{"completed"}, QSet<QString>{"unheard-of"},
                                              QSet<QString>{"completed", "failed", "queued"}}) {
            for (const char* sort : {"dateOldest", "dateNewest"}) {
                DownloadHistoryQuery q;
                q.sort = sort;
                q.statuses = statuses;
                queries.push_back(q);
            }
        }
        DownloadHistoryQuery searched;
        searched.search = "second";
        queries.push_back(searched);
        for (const DownloadHistoryQuery& q : queries) {
            const DownloadHistoryPage p = page(q);
            // With a status filter each download entry also says how many of its downloads match.
            const bool counted = !q.statuses.isEmpty();
            const QStringList general = awaitFuture(db.run<QStringList>([q, counted](db::SqliteConnection& c) {
                download_history_sql::Binds binds;
                QStringList keys;
                for (const db::ResultRow& row : c.select(download_history_sql::mainStatement(q, binds), binds)) {
                    QString key = std::get<QString>(row.value("entry_key"));
                    if (counted && !key.startsWith("execution:"))
                        key += '=' + db::sqlValueDebugText(row.value("matched_count"));
                    keys << key;
                }
                return keys.mid(0, DownloadHistoryQuery::kPageSize);
            }));
            QStringList listed;
            for (const DownloadHistoryEntry& e : p.entries) {
                QString key = e.entryKey;
                if (counted && e.kind != DownloadHistoryEntryKind::execution)
                    key += '=' + (e.summary.matchedCount ? QString::number(*e.summary.matchedCount) : QString("none"));
                listed << key;
            }
            EXPECT_EQ(listed, general) << what << " / " << q.sort.toStdString() << " "
                                       << QStringList(q.statuses.begin(), q.statuses.end()).join(',').toStdString();
            ASSERT_TRUE(p.matchingCount);
            EXPECT_EQ(*p.matchingCount, general.size()) << what << " / " << q.sort.toStdString();
        }
    };
    const struct {
        const char* what;
        QString sql;
    } writes[] = {
        {"a member's status", QString("UPDATE downloads SET status = 'failed' WHERE id = %1").arg(members[0])},
        {"a member's size, duration, views and uploader",
         QString("UPDATE downloads SET total_bytes = 9999, duration = 5, view_count = 7, uploader = 'Zed' WHERE id = %1")
             .arg(members[1])},
        {"a member's file, titles, method and place in its list",
         QString("UPDATE downloads SET filename = 'm.MP3', title = NULL, playlist_title = 'The list', download_method = "
                 "'ytdlp_post_once', status = 'downloading', playlist_index = 0 WHERE id = %1")
             .arg(members[5])},
        {"a member hidden", QString("UPDATE downloads SET history_visible = 0 WHERE id = %1").arg(members[2])},
        {"a member vaulted", QString("UPDATE downloads SET is_vaulted = 1 WHERE id = %1").arg(members[4])},
        {"a member deleted", QString("DELETE FROM downloads WHERE id = %1").arg(members[3])},
        {"a download moved into a group",
         QString("UPDATE downloads SET playlist_id = '%1' WHERE id = %2").arg(kExecutionGroup).arg(loose)},
        {"a download moved to another execution's group",
         QString("UPDATE downloads SET playlist_id = '%1' WHERE id = %2").arg(secondGroup).arg(loose)},
        {"a new member", QString("INSERT INTO downloads (url, filename, save_path, status, created_at, updated_at, "
                                 "title, playlist_id, total_bytes) VALUES ('https://site.test/new', 'n.mp4', '/media', "
                                 "'paused', 1, 0, 'New', '%1', 77)")
                             .arg(secondGroup)},
        {"every member of a group gone", QString("DELETE FROM downloads WHERE playlist_id = '%1'").arg(secondGroup)},
        {"an item queued", "UPDATE playlist_execution_items SET state = 'queued' WHERE video_id = 'v2'"},
        {"an item removed", "DELETE FROM playlist_execution_items WHERE video_id = 'v2'"},
        {"an item added", "INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, "
                          "state) VALUES ('fa11ed00000000000000', 'v3', 'https://site.test/v', 1, 'skeleton')"},
        {"an item given a download", QString("UPDATE playlist_execution_items SET download_id = %1 WHERE video_id = "
                                             "'v3'")
                                         .arg(members[0])},
        {"an execution's state", QString("UPDATE playlist_execution_sessions SET state = 'failed' WHERE id = '%1'")
                                     .arg(second)},
        {"an execution's projection",
         QString("UPDATE playlist_execution_sessions SET history_projection = 'group' WHERE id = '%1'").arg(second)},
        {"an execution's title and uploader",
         QString("UPDATE playlist_execution_sessions SET title = 'Aardvark', uploader = 'Yan' WHERE id = '%1'")
             .arg(kExecutionId)},
        {"an execution's date", QString("UPDATE playlist_execution_sessions SET created_at = 1 WHERE id = '%1'")
                                    .arg(kExecutionId)},
        {"an execution added", "INSERT INTO playlist_execution_sessions (id, source_kind, source_playlist_id, "
                               "source_url, title, state, selection_mode, default_preset_json, history_projection, "
                               "created_at, updated_at) VALUES ('0000111122223333-0004', 'fixed_collection', 'PLn', "
                               "'https://site.test/list', 'New mix', 'queueing', 'all', '{}', 'group', 5, 0)"},
        {"an execution deleted with its items", QString("DELETE FROM playlist_execution_sessions WHERE id = '%1'")
                                                    .arg(kExecutionId)},
    };
    pagesMatchTheGeneralStatement("at the start");
    for (const auto& w : writes) {
        exec(w.sql);
        const QStringList kept = rows();
        EXPECT_EQ(kept, rebuilt()) << w.what;
        pagesMatchTheGeneralStatement(w.what);
    }
    EXPECT_FALSE(rows().isEmpty());

    // At open the table is made again when it is missing, when its rows were kept by no trigger for
    // a while, or when it has other columns than these.
    const QStringList expected = rows();
    const struct {
        const char* what;
        QString sql;
    } damages[] = {
        {"a missing table", "DROP TABLE download_history_execution_entries"},
        {"stale rows", "DROP TRIGGER trg_history_execution_entries_session_update; UPDATE playlist_execution_sessions "
                       "SET title = 'Renamed' WHERE id = 'fa11ed00000000000000'; UPDATE "
                       "download_history_execution_entries SET listed = 1 - listed"},
        {"other columns", "DROP TABLE download_history_execution_entries; CREATE TABLE "
                          "download_history_execution_entries (entry_key TEXT PRIMARY KEY, listed INTEGER)"},
        {"a missing status table", "DROP TABLE download_history_status_entries"},
        {"a status table of other columns", "DROP TABLE download_history_status_entries; CREATE TABLE "
                                            "download_history_status_entries (status TEXT, entry_key TEXT)"},
        {"a missing summary table", "DROP TABLE download_history_entry_summaries"},
        {"a sort keys table of earlier columns",
         "DROP TABLE download_history_sort_keys; CREATE TABLE download_history_sort_keys (entry_key TEXT PRIMARY KEY "
         "NOT NULL, entry_kind TEXT NOT NULL, group_id TEXT, sort_date INTEGER, sort_name TEXT, sort_size INTEGER, "
         "sort_status INTEGER, sort_duration INTEGER, sort_views INTEGER, sort_uploader TEXT) WITHOUT ROWID"},
    };
    for (const auto& d : damages) {
        awaitFuture(db.run<void>([&d](db::SqliteConnection& c) {
            c.executeScript(d.sql);
            db::history_executions::ensure(c);
            db::SchemaMigrator::ensureHistorySortKeys(c);
        }));
        QStringList now = rows();
        if (QString(d.what) == "stale rows") {
            EXPECT_NE(now, expected) << "the rename is kept";
            exec("UPDATE playlist_execution_sessions SET title = 'Broken' WHERE id = 'fa11ed00000000000000'");
            now = rows();
        }
        EXPECT_EQ(now, expected) << d.what;
        pagesMatchTheGeneralStatement(d.what);
    }
}

// A search finds through the search index exactly what the scan of every download finds, in every
// script and across every kind of write, including one of the index's own blind spots: a text that
// only spans two columns, a text too short for the index, and quotes the index's query syntax uses.
TEST_F(DownloadHistoryRepositoryTest, ASearchThroughTheIndexFindsWhatTheScanFindsAfterEveryWrite)
{
    const QStringList titles{"Ärger im Büro", "ΟΔΟΣ και δρόμος", "say \"hi\" AND bye", "plain clip", "abc"};
    for (int i = 0; i < 30; ++i) {
        // The last title ends where its file name starts: "abc" then "def.mp4".
        const bool joined = i % titles.size() == 4;
        Row r{.title = joined ? titles[4] : titles[i % titles.size()] + QString(" %1").arg(i), .minutes = i};
        r.filename = joined ? "def.mp4" : QString("file%1.mp4").arg(i);
        if (i % 6 == 0)
            r.playlistId = "yt_search_group";
        add(r);
    }
    addExecution(kExecutionId, "group", "completed", 3);
    const auto scanned = [this](const DownloadHistoryQuery& query) {
        return awaitFuture(db.run<QStringList>([query](db::SqliteConnection& c) {
            download_history_sql::Binds binds;
            QStringList keys;
            for (const db::ResultRow& row : c.select(download_history_sql::mainStatement(query, binds), binds))
                keys << std::get<QString>(row.value("entry_key"));
            return keys.mid(0, DownloadHistoryQuery::kPageSize);
        }));
    };
    // And the executions' own text (title, source address, uploader), which has an index of its own.
    const QStringList searches{"ärger", "ÄRGER IM", "οδος", "ΔΡΌΜΟΣ", "\"hi\" and", "and bye", "clip 1", "ab",
                               "cdef", "site.test/v/1", "nothing like it", "file2", "mix", "ΜΊΞ", "site.test/list",
                               "chör"};
    const struct {
        const char* what;
        QString sql;
    } writes[] = {
        {"nothing yet", "SELECT 1"},
        {"a title", "UPDATE downloads SET title = 'Renamed ÄRGER' WHERE id = 4"},
        {"a file name", "UPDATE downloads SET filename = 'clip 12.mkv' WHERE id = 7"},
        {"an uploader and a playlist title", "UPDATE downloads SET uploader = 'Οδός', playlist_title = 'and bye' WHERE "
                                             "id IN (2, 3)"},
        {"a deletion", "DELETE FROM downloads WHERE id IN (1, 6)"},
        {"an insertion", "INSERT INTO downloads (url, filename, save_path, status, created_at, updated_at, title) VALUES "
                         "('https://site.test/new', 'n.mp4', '/media', 'completed', 1, 0, 'Ärger anew')"},
        {"a status only", "UPDATE downloads SET status = 'failed' WHERE id = 9"},
        {"an execution's title", QString("UPDATE playlist_execution_sessions SET title = 'Μίξ of the Chöre' WHERE id "
                                         "= '%1'")
                                     .arg(kExecutionId)},
        {"an execution added", "INSERT INTO playlist_execution_sessions (id, source_kind, source_playlist_id, "
                               "source_url, title, uploader, state, selection_mode, default_preset_json, "
                               "history_projection, created_at, updated_at) VALUES ('0000111122223333-0004', "
                               "'fixed_collection', 'PLn', 'https://other.test/list', 'Second mix', 'CHÖR', "
                               "'queueing', 'all', '{}', 'group', 5, 0)"},
        {"an execution's uploader and address", "UPDATE playlist_execution_sessions SET uploader = NULL, source_url = "
                                                "'https://site.test/list/2' WHERE id = '0000111122223333-0004'"},
        {"an execution's id", "UPDATE playlist_execution_sessions SET id = '0000111122223333-0005' WHERE id = "
                              "'0000111122223333-0004'"},
        {"an execution deleted", QString("DELETE FROM playlist_execution_sessions WHERE id = '%1'").arg(kExecutionId)},
    };
    for (const auto& w : writes) {
        exec(w.sql);
        for (const QString& text : searches) {
            DownloadHistoryQuery query;
            query.sort = "nameAZ";
            query.search = text;
            const DownloadHistoryPage p = page(query);
            const std::string name = std::string(w.what) + " / " + text.toStdString();
            EXPECT_EQ(keysOf(p), scanned(query)) << name;
            ASSERT_TRUE(p.matchingCount) << name;
            EXPECT_EQ(*p.matchingCount, scanned(query).size()) << name;
        }
    }
    // A text that only spans the end of a title and the start of a file name matches nothing.
    DownloadHistoryQuery across;
    across.search = "cdef";
    across.sort = "nameAZ";
    EXPECT_TRUE(keysOf(page(across)).isEmpty());
    // The index made again from nothing (its triggers gone, as in a file written without them)
    // finds the same.
    DownloadHistoryQuery query;
    query.sort = "nameAZ";
    query.search = "ärger";
    const QStringList before = keysOf(page(query));
    ASSERT_FALSE(before.isEmpty());
    awaitFuture(db.run<void>([](db::SqliteConnection& c) {
        c.execute("DROP TRIGGER trg_download_search_update");
        c.execute("UPDATE downloads SET title = 'no longer found' WHERE id = 4");
        db::history_search::ensure(c);
    }));
    EXPECT_EQ(keysOf(page(query)), scanned(query));
    EXPECT_NE(keysOf(page(query)), before);
}

// The date statements rank each source on its own; they must list what the general statement lists.
TEST_F(DownloadHistoryRepositoryTest, DateStatementsGiveTheGeneralStatementsRows)
{
    for (int i = 0; i < 150; ++i) {
        Row r{.title = QString("t%1").arg(i), .minutes = i % 13};
        if (i % 5 == 0)
            r.playlistId = QString("yt_g%1").arg(i % 4);
        if (i % 11 == 0)
            r.playlistId = kExecutionGroup;
        add(r);
    }
    addExecution(kExecutionId, "group", "completed", 6);
    addExecution("fa11ed00000000000000", "item", "failed", 6, "PLy");
    // Newest first without filters is the bounded home history; its own test covers it.
    for (const QString& sort : {QString("dateOldest")}) {
        DownloadHistoryQuery query;
        query.sort = sort;
        std::optional<DownloadHistoryCursor> cursor;
        for (int pageNo = 0; pageNo < 10; ++pageNo) {
            const DownloadHistoryQuery at = query.copyWith(cursor);
            const auto rowsOf = [&](bool useFast) {
                return awaitFuture(db.run<QStringList>([at, useFast](db::SqliteConnection& c) {
                    download_history_sql::Binds binds;
                    DownloadHistoryQuery q = at;
                    const QString text = useFast ? download_history_sql::fastDateStatement(q, binds)
                                                 : download_history_sql::mainStatement(q, binds);
                    QStringList keys;
                    for (const db::ResultRow& row : c.select(text, binds))
                        keys << std::get<QString>(row.value("entry_key")) + "@" +
                                    QString::number(std::get<qint64>(row.value("sort_date")));
                    return keys;
                }));
            };
            const QStringList g = rowsOf(false), f = rowsOf(true);
            EXPECT_EQ(f, g) << sort.toStdString() << " page " << pageNo;
            if (g.size() <= 60)
                break;
            const QStringList last = g[59].split('@');
            cursor = DownloadHistoryCursor{.entryKey = last[0],
                                           .sortDate = QDateTime::fromSecsSinceEpoch(last[1].toLongLong(), Qt::UTC)};
        }
    }
}

TEST_F(DownloadHistoryRepositoryTest, TheHomeHistoryKeepsEveryUnfinishedEntryAndTheHundredNewestFinished)
{
    awaitFuture(db.run<void>([&](db::SqliteConnection& c) {
        for (int i = 0; i < 150; ++i) {
            db::DownloadsCompanion d{.url = QString("https://site.test/f/%1").arg(i), .filename = "f.mp4",
                                     .savePath = "/media", .status = "completed"};
            d.createdAt = kBase.addSecs(60 * (i + 10));
            db::insertInto(c, d);
        }
    }));
    const qint64 early = add({.title = "early", .status = "downloading", .minutes = 0});
    add({.title = "mid", .status = "queued", .minutes = 100});
    add({.title = "late", .status = "paused", .minutes = 500});

    DownloadHistoryQuery home;
    ASSERT_TRUE(home.usesBoundedHomeProjection());
    DownloadHistoryPage p = page(home);
    EXPECT_EQ(p.matchingCount, 103);
    QStringList walked = keysOf(p);
    while (p.hasMore) {
        p = page(home.copyWith(p.nextCursor));
        walked << keysOf(p);
    }
    ASSERT_EQ(walked.size(), 103);
    EXPECT_EQ(walked.back(), downloadHistoryEntryKeyForDownload(early)) << "in its date position, last";
    EXPECT_EQ(awaitFuture(db.run<int>([home](db::SqliteConnection& c) {
                  return DownloadHistoryRepositoryImpl::countEntries(c, home);
              })),
              103);
}

TEST_F(DownloadHistoryRepositoryTest, CountsAreKeptWhileNothingThatMattersChanged)
{
    const qint64 id = add({.title = "a"});
    add({.title = "b", .minutes = 1});
    const auto& cache = repository.countCache();
    DownloadHistoryQuery oldest;
    oldest.sort = "dateOldest";

    EXPECT_EQ(page(oldest).matchingCount, 2);
    EXPECT_EQ(cache.counted, 1);
    EXPECT_EQ(page(oldest).matchingCount, 2);
    EXPECT_EQ(cache.counted, 1) << "the second read takes the cached count";

    // A tag changes metadata: a date sort without filters does not count again.
    exec("INSERT INTO download_tags (download_id, tag, created_at) VALUES (?, 'x', 0)", {id});
    page(oldest);
    EXPECT_EQ(cache.counted, 1);
    // A finished download changes lifecycle: the bounded home history counts again.
    DownloadHistoryQuery home;
    page(home);
    EXPECT_EQ(cache.counted, 2);
    exec("UPDATE downloads SET status = 'failed' WHERE id = ?", {id});
    page(home);
    EXPECT_EQ(cache.counted, 3);
    // A new download changes membership: everything counts again.
    page(oldest);
    EXPECT_EQ(cache.counted, 4);
    add({.title = "c"});
    EXPECT_EQ(page(oldest).matchingCount, 3);
    EXPECT_EQ(cache.counted, 5);

    const int stores = cache.stores;
    EXPECT_FALSE(awaitFuture(repository.loadPage(oldest, false)).matchingCount);
    EXPECT_EQ(cache.stores, stores) << "a page without a count leaves the cache alone";
}

TEST_F(DownloadHistoryRepositoryTest, MemberPagesWalkAGroupByIndexThenDateThenId)
{
    const QString playlist = "batch_big";
    awaitFuture(db.run<void>([&](db::SqliteConnection& c) {
        for (int i = 0; i < 450; ++i) {
            db::DownloadsCompanion d{.url = QString("https://site.test/m/%1").arg(i), .filename = "m.mp4",
                                     .savePath = "/media", .status = "completed"};
            d.playlistId = playlist;
            if (i % 10)
                d.playlistIndex = qint64(450 - i);
            d.createdAt = kBase;
            db::insertInto(c, d);
        }
    }));
    const DownloadHistoryEntry entry = page({}).entries.front();
    ASSERT_EQ(entry.kind, DownloadHistoryEntryKind::sourceGroup);

    QList<int> sizes;
    QList<qint64> ids;
    std::optional<DownloadHistoryMemberCursor> cursor;
    std::optional<int> lastIndex = 0;
    bool sawMissing = false;
    do {
        const DownloadHistoryMemberPage members = awaitFuture(repository.loadMemberPage(entry, cursor));
        sizes << int(members.downloads.size());
        for (const DownloadEntity& d : members.downloads) {
            ids << d.id;
            if (!d.playlistIndex) {
                sawMissing = true;
            } else {
                EXPECT_FALSE(sawMissing) << "members without an index come last";
            }
            if (d.playlistIndex && lastIndex) {
                EXPECT_GE(*d.playlistIndex, *lastIndex);
            }
            lastIndex = d.playlistIndex;
        }
        EXPECT_EQ(members.hasMore, members.nextCursor.has_value());
        cursor = members.nextCursor;
    } while (cursor);
    EXPECT_EQ(sizes, (QList<int>{200, 200, 50}));
    EXPECT_EQ(QSet<qint64>(ids.begin(), ids.end()).size(), 450);

    DownloadHistoryEntry withoutGroup = entry;
    withoutGroup.groupId.reset();
    EXPECT_THROW(awaitFuture(repository.loadMemberPage(withoutGroup, std::nullopt)), std::invalid_argument);
}

TEST_F(DownloadHistoryRepositoryTest, RefreshKeepsPlacesAndDatesAndDropsWhatIsGone)
{
    const qint64 a = add({.title = "a", .status = "downloading", .minutes = 3});
    const qint64 b = add({.title = "b", .minutes = 2});
    add({.title = "c", .minutes = 1});
    const QList<DownloadHistoryEntry> shown = page({}).entries;
    ASSERT_EQ(shown.size(), 3);

    exec("UPDATE downloads SET status = 'completed' WHERE id = ?", {a});
    exec("DELETE FROM downloads WHERE id = ?", {b});
    const DownloadHistoryLifecyclePatch patch = awaitFuture(repository.refreshVisibleEntries(shown));
    ASSERT_EQ(patch.entries.size(), 2);
    EXPECT_EQ(patch.entries[0].entryKey, shown[0].entryKey);
    EXPECT_EQ(patch.entries[0].summary.completedCount, 1);
    EXPECT_EQ(patch.entries[0].summary.activeCount, 0);
    EXPECT_EQ(patch.entries[0].sortDate, shown[0].sortDate);
    EXPECT_EQ(patch.entries[1].entryKey, shown[2].entryKey);
    EXPECT_EQ(patch.revision, awaitFuture(repository.readRevision()));

    QList<DownloadHistoryEntry> many;
    for (int i = 0; i < 200; ++i)
        many << shown[2];
    EXPECT_EQ(awaitFuture(repository.refreshVisibleEntries(many)).entries.size(), 200);
    many << shown[2];
    try {
        awaitFuture(repository.refreshVisibleEntries(many));
        ADD_FAILURE() << "201 entries were refreshed";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "entries: must be <= 200");
    }
    EXPECT_TRUE(awaitFuture(repository.refreshVisibleEntries({})).entries.isEmpty());
}

// Which counters each kind of write raises: what the revision watch and the controller rely on.
TEST_F(DownloadHistoryRepositoryTest, EachWriteRaisesItsCounters)
{
    const qint64 visible = add({.title = "v", .status = "downloading"});
    const qint64 hidden = add({.title = "h", .vaulted = true});
    addExecution(kExecutionId, "group", "active", 0);
    addItem(kExecutionId, "v1", "skeleton");
    addExecution("1111222233334444-0", "item", "active", 0, "PLq");
    struct Case {
        const char* name;
        QString write;
        bool membership, lifecycle, metadata;
    };
    const QString v = QString::number(visible), h = QString::number(hidden);
    const Case cases[] = {
        {"status of a visible download", "UPDATE downloads SET status = 'paused' WHERE id = " + v, false, true, false},
        {"title", "UPDATE downloads SET title = 'new' WHERE id = " + v, false, false, true},
        {"file name", "UPDATE downloads SET filename = 'n.mp4' WHERE id = " + v, true, false, true},
        {"downloaded bytes", "UPDATE downloads SET downloaded_bytes = 5 WHERE id = " + v, false, false, false},
        {"hidden download's status", "UPDATE downloads SET status = 'failed' WHERE id = " + h, false, false, false},
        {"vaulting", "UPDATE downloads SET is_vaulted = 1 WHERE id = " + v, true, false, false},
        {"tag on a hidden download", "INSERT INTO download_tags (download_id, tag, created_at) VALUES (" + h + ", 't', 0)",
         false, false, false},
        {"execution state", "UPDATE playlist_execution_sessions SET state = 'completed' WHERE id = '" + kExecutionId + "'",
         false, true, false},
        {"execution title", "UPDATE playlist_execution_sessions SET title = 'T' WHERE id = '" + kExecutionId + "'", false,
         false, true},
        {"item state", "UPDATE playlist_execution_items SET state = 'queued' WHERE video_id = 'v1'", false, true, false},
        {"item-projected execution running", "UPDATE playlist_execution_sessions SET title = 'Q' WHERE id = "
                                             "'1111222233334444-0'",
         false, false, false},
        {"projection", "UPDATE playlist_execution_sessions SET history_projection = 'group' WHERE id = "
                       "'1111222233334444-0'",
         true, false, false},
        {"new visible download", "INSERT INTO downloads (url, filename, save_path, status, created_at, updated_at) "
                                 "VALUES ('https://n.test', 'n.mp4', '/m', 'queued', 0, 0)",
         true, false, false},
    };
    for (const Case& c : cases) {
        const DownloadHistoryRevision before = awaitFuture(repository.readRevision());
        exec(c.write);
        const DownloadHistoryRevision after = awaitFuture(repository.readRevision());
        EXPECT_EQ(after.membership > before.membership, c.membership) << c.name;
        EXPECT_EQ(after.lifecycle > before.lifecycle, c.lifecycle) << c.name;
        EXPECT_EQ(after.metadata > before.metadata, c.metadata) << c.name;
    }
}

// The watch on a fake clock: time moves only when the test moves it, so "one value per burst" and
// "about 250 ms after" are checked as the due time of the one pending probe, not by waiting.
// A new index over a large history is filled in batches some seconds after the first page, each a
// database job of its own, until no download is left to index; a search then finds what the scan
// finds without indexing anything.
TEST_F(DownloadHistoryRepositoryTest, TheSearchIndexFillsInBatchesAfterTheFirstPage)
{
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) INSERT INTO downloads (url, "
         "filename, save_path, status, created_at, updated_at, title) SELECT 'https://site.test/many/' || i, 'f.mp4', "
         "'/media', 'completed', i, 0, 'Many ' || i FROM n");
    const auto left = [this] {
        return awaitFuture(db.run<qint64>([](db::SqliteConnection& c) {
            return std::get<qint64>(c.selectValue("SELECT COUNT(*) FROM download_search_changed"));
        }));
    };
    ASSERT_EQ(left(), 2500);
    auto clock = std::make_shared<FakeClock>();
    DownloadHistoryRepositoryImpl filled(db, systemClock(), clock);
    EXPECT_EQ(clock->pendingCalls(), 0) << "nothing is filled before the first page";
    awaitFuture(filled.loadPage({}));
    ASSERT_EQ(clock->pendingCalls(), 1);
    clock->advance(std::chrono::milliseconds(4999));
    EXPECT_EQ(left(), 2500) << "not before its delay";
    QList<qint64> seen;
    clock->advance(std::chrono::milliseconds(1));
    for (int batch = 0; batch < 10 && (seen.isEmpty() || seen.back() > 0); ++batch) {
        // The batch's job, then its answer, which schedules the next one.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QCoreApplication::processEvents();
            return clock->pendingCalls() > 0 || left() == 0;
        }));
        seen << left();
        clock->advance(std::chrono::milliseconds(0));
    }
    EXPECT_EQ(seen, (QList<qint64>{1500, 500, 0}));
    EXPECT_EQ(awaitFuture(db.run<qint64>([](db::SqliteConnection& c) {
                  return std::get<qint64>(c.selectValue("SELECT COUNT(*) FROM download_search"));
              })),
              2500);
    DownloadHistoryQuery query;
    query.search = "many 250";
    query.sort = "nameAZ";
    EXPECT_EQ(keysOf(awaitFuture(filled.loadPage(query))).size(), 2) << "Many 250 and Many 2500";
}

TEST_F(DownloadHistoryRepositoryTest, TheRevisionWatchGathersABurstOnAFakeClock)
{
    const qint64 id = add({.title = "x", .status = "downloading"});
    const qint64 hidden = add({.title = "h", .vaulted = true});
    auto clock = std::make_shared<FakeClock>();
    DownloadHistoryRepositoryImpl watched(db, clock);
    std::unique_ptr<DownloadHistoryRevisionStream> stream = watched.watchRevision();
    QList<DownloadHistoryRevision> seen;
    QStringList errors;
    QObject::connect(stream.get(), &DownloadHistoryRevisionStream::revision,
                     [&](const DownloadHistoryRevision& r) { seen << r; });
    QObject::connect(stream.get(), &DownloadHistoryRevisionStream::failed, [&](const QString& e) { errors << e; });
    // Every committed write reaches the watch through this signal; counting it tells when a
    // write has been seen.
    int committed = 0;
    QObject::connect(&db, &db::AppDatabase::tablesChanged, [&] { ++committed; });
    const auto write = [&](const QString& text, const db::SqliteConnection::Binds& binds = {}) {
        const int before = committed;
        exec(text, binds);
        ASSERT_TRUE(QTest::qWaitFor([&] { return committed > before; })) << text.toStdString();
    };
    // Runs the probe that is due and waits until its read of the counters has come back (the
    // database runs jobs in order, so a later read returns after it, and its answer is delivered
    // after the probe's).
    const auto probe = [&](std::chrono::milliseconds step) {
        clock->advance(step);
        awaitFuture(watched.readRevision());
        QCoreApplication::processEvents();
    };

    EXPECT_EQ(clock->pendingCalls(), 0) << "nothing is watched before start";
    const QDateTime subscribed = clock->now();
    stream->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock->pendingCalls() == 1; }));
    // Ten writes to visible downloads right after subscribing join the first probe.
    for (int i = 0; i < 10; ++i)
        write("INSERT INTO downloads (url, filename, save_path, status, created_at, updated_at) VALUES (?, 'f.mp4', "
              "'/media', 'completed', 0, 0)",
              {QString("https://site.test/burst/%1").arg(i)});
    EXPECT_EQ(clock->pendingCalls(), 1) << "a burst keeps one probe";
    EXPECT_EQ(clock->nextDue(), subscribed.addMSecs(250));
    probe(std::chrono::milliseconds(249));
    EXPECT_TRUE(seen.isEmpty());
    probe(std::chrono::milliseconds(1));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0], awaitFuture(watched.readRevision()));
    EXPECT_EQ(clock->pendingCalls(), 0) << "no second value follows";

    // A later write that moves a counter: the next value 250 ms after it.
    clock->advance(std::chrono::seconds(5));
    const QDateTime written = clock->now();
    write("UPDATE downloads SET status = 'paused' WHERE id = ?", {id});
    EXPECT_EQ(clock->nextDue(), written.addMSecs(250));
    probe(std::chrono::milliseconds(250));
    ASSERT_EQ(seen.size(), 2);
    EXPECT_GT(seen[1].lifecycle, seen[0].lifecycle);

    // Writes that move no counter are read, but announce nothing.
    write("UPDATE downloads SET downloaded_bytes = 512 WHERE id = ?", {id});
    probe(std::chrono::milliseconds(250));
    write("INSERT INTO download_tags (download_id, tag, created_at) VALUES (?, 'x', 0)", {hidden});
    probe(std::chrono::milliseconds(250));
    EXPECT_EQ(seen.size(), 2) << "downloaded bytes and a hidden download's tag raise no counter";
    write("INSERT INTO download_tags (download_id, tag, created_at) VALUES (?, 'x', 0)", {id});
    probe(std::chrono::milliseconds(250));
    ASSERT_EQ(seen.size(), 3);
    EXPECT_GT(seen[2].metadata, seen[1].metadata);
    EXPECT_EQ(seen[2].membership, seen[1].membership);

    // A failed read is reported and the watch goes on.
    exec("DELETE FROM download_history_revisions");
    write("UPDATE downloads SET title = 'y' WHERE id = ?", {id});
    clock->advance(std::chrono::milliseconds(250));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(seen.size(), 3);
    exec("INSERT INTO download_history_revisions (id, membership, lifecycle, metadata, updated_at) VALUES (1, 90, 90, 90, 0)");
    write("UPDATE downloads SET title = 'z' WHERE id = ?", {id});
    probe(std::chrono::milliseconds(250));
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[3].membership, 90);

    // Ending the stream cancels its pending probe.
    write("UPDATE downloads SET title = 'w' WHERE id = ?", {id});
    EXPECT_EQ(clock->pendingCalls(), 1);
    stream.reset();
    EXPECT_EQ(clock->pendingCalls(), 0);
}

} // namespace
