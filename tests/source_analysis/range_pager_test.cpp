// Pages of 20 over a service that lists by position ranges: one look-ahead item proves the next
// page and opens it; items shown earlier on the chain, or without identity, are dropped.
#include "features/source_analysis/data/adapters/range_lookahead_pager.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

using Pager = RangeLookaheadPager<QString>;

// A listing of `count` items named "v<position>", with some positions renamed.
struct Listing {
    int count = 60;
    QHash<int, QString> renamed;
    QList<QString> range(int from, int to) const
    {
        QList<QString> items;
        for (int p = from; p <= std::min(to, count); ++p)
            items << renamed.value(p, QStringLiteral("v%1").arg(p));
        return items;
    }
};

SourceBrowseRequest request(int page, std::optional<QString> cursor = std::nullopt)
{
    SourceBrowseRequest r;
    r.pageNumber = page;
    r.cursor = std::move(cursor);
    return r;
}

RangePage<QString> load(Pager& pager, const Listing& listing, const SourceBrowseRequest& r, const QString& key,
                        std::pair<int, int>* asked = nullptr)
{
    Pager::Window window = pager.open(r, key);
    if (asked)
        *asked = {window.fetchStart(), window.fetchEnd()};
    return window.complete(listing.range(window.fetchStart(), window.fetchEnd()), [](const QString& s) { return s; });
}

QList<int> positions(const RangePage<QString>& page)
{
    QList<int> out;
    for (const auto& e : page.entries)
        out << e.position;
    return out;
}

QList<int> span(int from, int to, QList<int> without = {})
{
    QList<int> out;
    for (int p = from; p <= to; ++p)
        if (!without.contains(p))
            out << p;
    return out;
}

TEST(RangeLookaheadPager, TheLookaheadItemOpensTheNextPageAlongTheChain)
{
    Pager pager;
    Listing listing;
    listing.renamed = {{25, QStringLiteral("v3")}, {7, QStringLiteral("  ")}};
    const QString key = QStringLiteral("search:https://y.test/results?q=a");
    std::pair<int, int> asked;
    const RangePage<QString> first = load(pager, listing, request(1), key, &asked);
    EXPECT_EQ(asked, std::make_pair(1, 21));
    EXPECT_EQ(positions(first), span(1, 20, {7})) << "a blank identity is never shown";
    ASSERT_EQ(first.nextCursor, QStringLiteral("range-1"));
    EXPECT_TRUE(first.hasMore);

    const RangePage<QString> second = load(pager, listing, request(2, first.nextCursor), key, &asked);
    EXPECT_EQ(asked, std::make_pair(22, 41)) << "the carried item saves one position";
    EXPECT_EQ(positions(second), span(21, 40, {25})) << "v3 was shown on page 1";
    EXPECT_EQ(second.nextCursor, QStringLiteral("range-2"));

    // The same page again with the same cursor shows the same items and issues a new token.
    const RangePage<QString> again = load(pager, listing, request(2, first.nextCursor), key);
    EXPECT_EQ(positions(again), positions(second));
    EXPECT_EQ(again.nextCursor, QStringLiteral("range-3"));

    // Without the cursor, or with one issued for another listing or page, a fresh chain starts.
    for (const auto& [cursor, listingKey] : {std::pair<std::optional<QString>, QString>{std::nullopt, key},
                                             {first.nextCursor, QStringLiteral("channel:https://y.test/@a")},
                                             {second.nextCursor, key}}) {
        const RangePage<QString> fresh = load(pager, listing, request(2, cursor), listingKey, &asked);
        EXPECT_EQ(asked, std::make_pair(21, 41));
        EXPECT_EQ(positions(fresh), span(21, 40)) << "a new ledger filters nothing of page 1";
    }

    Listing last;
    last.count = 58;
    const RangePage<QString> third = load(pager, last, request(3, second.nextCursor), key);
    EXPECT_EQ(positions(third), span(41, 58));
    EXPECT_FALSE(third.hasMore);
    EXPECT_EQ(third.nextCursor, std::nullopt);
}

TEST(RangeLookaheadPager, AShortFirstPageHasNoNextAndOldCursorsAreEvicted)
{
    Pager pager;
    Listing short20;
    short20.count = 20;
    const RangePage<QString> only = load(pager, short20, request(1), QStringLiteral("k"));
    EXPECT_EQ(positions(only), span(1, 20));
    EXPECT_FALSE(only.hasMore);

    Listing listing;
    const QString key = QStringLiteral("k");
    const std::optional<QString> oldest = load(pager, listing, request(1), key).nextCursor;
    const std::optional<QString> touched = load(pager, listing, request(1), key).nextCursor;
    for (int i = 0; i < 62; ++i)
        load(pager, listing, request(1), key);
    // 64 states are held. Looking one up makes it the most recent; the cursor that page issues
    // is the 65th state, and the least recently used one goes.
    std::pair<int, int> asked;
    load(pager, listing, request(2, touched), key, &asked);
    EXPECT_EQ(asked.first, 22);
    load(pager, listing, request(2, oldest), key, &asked);
    EXPECT_EQ(asked.first, 21) << "the evicted cursor starts a fresh chain";
    load(pager, listing, request(2, touched), key, &asked);
    EXPECT_EQ(asked.first, 22) << "the cursor used recently is still held";
}

} // namespace
