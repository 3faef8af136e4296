#include "features/home/domain/history/download_history_query.h"


#include <gtest/gtest.h>

#include <functional>

using namespace tarvo;

namespace {

TEST(DownloadHistoryQuery, KeysKindsAndProgress)
{
    EXPECT_EQ(downloadHistoryEntryKeyForDownload(42), "download:00000000000000000042");
    EXPECT_LT(downloadHistoryEntryKeyForDownload(9), downloadHistoryEntryKeyForDownload(10));

    const std::pair<const char*, DownloadHistoryEntryKind> kinds[] = {
        {"source_group", DownloadHistoryEntryKind::sourceGroup},
        {"tiktok_post", DownloadHistoryEntryKind::tiktokPost},
        {"image_group", DownloadHistoryEntryKind::imageGroup},
        {"execution", DownloadHistoryEntryKind::execution},
        {"download", DownloadHistoryEntryKind::download},
        {"sourceGroup", DownloadHistoryEntryKind::download},
        {"", DownloadHistoryEntryKind::download},
    };
    for (const auto& [text, kind] : kinds)
        EXPECT_EQ(downloadHistoryEntryKindFromSql(text), kind) << text;

    struct Case {
        qint64 total, downloaded;
        std::optional<double> progress;
    };
    const Case cases[] = {{0, 10, std::nullopt}, {-5, 0, std::nullopt}, {200, 50, 0.25}, {100, 150, 1.0}, {100, -3, 0.0}};
    for (const Case& c : cases) {
        DownloadHistoryEntrySummary summary;
        summary.totalBytes = c.total;
        summary.downloadedBytes = c.downloaded;
        EXPECT_EQ(summary.transferProgress(), c.progress) << c.total << " " << c.downloaded;
    }
}

TEST(DownloadHistoryQuery, FingerprintIgnoresOrderBlanksAndCursorButNotCase)
{
    DownloadHistoryQuery a;
    a.search = "  Cats ";
    a.statuses = {"failed", "completed"};
    a.tags = {"b", "a"};
    a.platform = " youtube";
    a.downloadIdsWithProgress = {30, 4};
    a.createdFrom = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    a.sort = "nameAZ";
    EXPECT_EQ(a.fingerprint(),
              R"(["Cats","all",["completed","failed"]," youtube",["a","b"],"all",[4,30],1700000000123000,null,"nameAZ",60])");

    DownloadHistoryQuery b = a;
    b.search = "Cats";
    b.statuses = {};
    b.statuses.insert("completed");
    b.statuses.insert("failed");
    b.cursor = DownloadHistoryCursor{.entryKey = "download:1", .sortText = "x"};
    EXPECT_EQ(a.fingerprint(), b.fingerprint());
    b.search = "cats";
    EXPECT_NE(a.fingerprint(), b.fingerprint());

    // copyWith moves only the position.
    const DownloadHistoryQuery moved = a.copyWith(DownloadHistoryCursor{.entryKey = "download:9"});
    EXPECT_EQ(moved.cursor->entryKey, "download:9");
    EXPECT_EQ(moved.fingerprint(), a.fingerprint());
    EXPECT_EQ(moved.copyWith().cursor->entryKey, "download:9");
    EXPECT_FALSE(moved.copyWith(std::nullopt, true).cursor);
    EXPECT_EQ(moved.pageSize(), 60);
}

TEST(DownloadHistoryQuery, WhatAQueryDependsOn)
{
    struct Case {
        const char* name;
        std::function<void(DownloadHistoryQuery&)> set;
        bool bounded, metadata, lifecycle, rootLifecycle, filters;
    };
    const Case cases[] = {
        {"home", [](auto&) {}, true, false, true, true, false},
        {"oldest", [](auto& q) { q.sort = "dateOldest"; }, false, false, false, false, false},
        {"nameAZ", [](auto& q) { q.sort = "nameAZ"; }, false, true, false, false, false},
        {"status sort", [](auto& q) { q.sort = "status"; }, false, true, false, true, false},
        {"unknown sort", [](auto& q) { q.sort = "whatever"; }, false, true, false, false, false},
        {"blank search", [](auto& q) { q.search = "   "; }, true, false, true, true, false},
        {"blank platform", [](auto& q) { q.platform = " "; }, true, false, true, true, false},
        {"search", [](auto& q) { q.search = "x"; }, false, true, false, false, true},
        {"statuses", [](auto& q) { q.statuses = {"failed"}; }, false, false, true, false, true},
        {"watching", [](auto& q) { q.watchFilter = "watching"; }, false, true, false, false, true},
        {"created", [](auto& q) { q.createdBefore = QDateTime::currentDateTimeUtc(); }, false, true, false, false, true},
        {"progress ids only", [](auto& q) { q.downloadIdsWithProgress = {1}; }, true, false, true, true, false},
    };
    for (const Case& c : cases) {
        DownloadHistoryQuery q;
        c.set(q);
        EXPECT_EQ(q.usesBoundedHomeProjection(), c.bounded) << c.name;
        EXPECT_EQ(q.countDependsOnMetadata(), c.metadata) << c.name;
        EXPECT_EQ(q.countDependsOnLifecycle(), c.lifecycle) << c.name;
        EXPECT_EQ(q.rootOrderDependsOnLifecycle(), c.rootLifecycle) << c.name;
        EXPECT_EQ(q.hasDownloadFilters(), c.filters) << c.name;
    }
}

TEST(DownloadHistoryQuery, RevisionImpactAndCountInvalidation)
{
    using I = DownloadHistoryRevisionImpact;
    const DownloadHistoryRevision base{3, 5, 7};
    EXPECT_EQ(base, (DownloadHistoryRevision{3, 5, 7}));
    EXPECT_EQ(qHash(base), qHash(DownloadHistoryRevision{3, 5, 7}));
    EXPECT_NE(base, (DownloadHistoryRevision{3, 6, 7}));
    EXPECT_NE(qHash(base), qHash(DownloadHistoryRevision{7, 5, 3}));

    DownloadHistoryQuery status;
    status.sort = "status";
    DownloadHistoryQuery name;
    name.sort = "nameAZ";
    DownloadHistoryQuery oldest;
    oldest.sort = "dateOldest";
    const DownloadHistoryQuery home;
    struct Case {
        const char* name;
        const DownloadHistoryQuery* query;
        DownloadHistoryRevision to;
        I impact;
        bool countInvalid;
    };
    const Case cases[] = {
        {"status, same", &status, {3, 5, 7}, I::none, false},
        {"status, lifecycle", &status, {3, 6, 7}, I::invalidate, false},
        {"name, lifecycle", &name, {3, 6, 7}, I::patchLifecycle, false},
        {"name, metadata", &name, {3, 5, 8}, I::invalidate, true},
        {"status, metadata", &status, {3, 5, 8}, I::invalidate, true},
        {"oldest, metadata", &oldest, {3, 5, 8}, I::invalidate, false},
        {"oldest, lifecycle", &oldest, {3, 6, 7}, I::patchLifecycle, false},
        {"home, lifecycle", &home, {3, 6, 7}, I::invalidate, true},
        {"name, membership", &name, {4, 5, 7}, I::invalidate, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.query->revisionImpact(base, c.to), c.impact) << c.name;
        EXPECT_EQ(c.query->countInvalidatedBy(base, c.to), c.countInvalid) << c.name;
    }
}

} // namespace
