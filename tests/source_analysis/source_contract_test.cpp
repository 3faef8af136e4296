// The records a source browse hands around: picks deduplicated by identity, the stored kind
// texts, the anchored page plan, and the entry mapping every adapter shares.
#include "features/source_analysis/data/adapters/browse_entry_mapping.h"
#include "features/source_analysis/domain/entities/source_browse_contract.h"
#include "features/source_analysis/domain/entities/anchored_playlist_load_plan.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarvo;

namespace {

// The record is made through fromBrowseEntry, so the key and the stable identity come from the
// code under test. Every pick gets position 3, so the position cannot be what tells two picks
// apart.
SourceSelectedEntry pick(VideoPlatform platform, const QString& id, SourceInputScope scope, const QString& title)
{
    SourceBrowseEntry entry;
    entry.platform = platform;
    entry.id = id;
    entry.sourceUrl = QStringLiteral("https://example.test/") + id;
    entry.url = entry.sourceUrl;
    entry.title = title;
    entry.position = 3;
    return SourceSelectedEntry::fromBrowseEntry(entry, scope);
}

TEST(SourceSelection, EachMediaOnceTheFirstPickWinning)
{
    // Four picks, three media: the second shares platform and id with the first and differs just
    // in scope and title, so it is dropped. The same id on TikTok and the id in capitals are media
    // of their own.
    const SourceExplicitSelection selection({
        pick(VideoPlatform::youtube, QStringLiteral("abc"), SourceInputScope::videos, QStringLiteral("from videos")),
        pick(VideoPlatform::youtube, QStringLiteral("abc"), SourceInputScope::streams, QStringLiteral("from streams")),
        pick(VideoPlatform::tiktok, QStringLiteral("abc"), SourceInputScope::defaultScope, QStringLiteral("other site")),
        pick(VideoPlatform::youtube, QStringLiteral("ABC"), SourceInputScope::videos, QStringLiteral("other case")),
    });
    ASSERT_EQ(selection.entries().size(), 3);
    EXPECT_EQ(selection.entries()[0].title, QStringLiteral("from videos"));
    EXPECT_EQ(selection.entries()[0].scope, SourceInputScope::videos);
    EXPECT_TRUE(selection.entries()[0].hasStableMediaIdentity);
    EXPECT_EQ(selection.entries()[1].key.platform, VideoPlatform::tiktok);
    EXPECT_EQ(selection.entries()[2].key.mediaId, QStringLiteral("ABC"));
    EXPECT_TRUE(SourceExplicitSelection(QList<SourceSelectedEntry>{}).isEmpty());

    // A key made from an address marks itself with the "url:" prefix, which is how hasSiteId can
    // tell it from a key that carries a site's own id.
    const SourceSelectionKey byUrl = SourceSelectionKey::forUrl(VideoPlatform::youtube, QStringLiteral("https://a.test/v"));
    EXPECT_EQ(byUrl.mediaId, QStringLiteral("url:https://a.test/v"));
    EXPECT_FALSE(byUrl.hasSiteId());
    // Ids are case sensitive, so the hash must not fold case either. Other unequal keys may still
    // share a hash; this pins one fixed pair.
    EXPECT_NE(qHash(SourceSelectionKey{VideoPlatform::youtube, QStringLiteral("a")}),
              qHash(SourceSelectionKey{VideoPlatform::youtube, QStringLiteral("A")}));
}

TEST(SourceSelection, APickFromAListedEntryCopiesEachOfItsFields)
{
    SourceBrowseEntry entry;
    entry.platform = VideoPlatform::tiktok;
    entry.kind = SourceEntryKind::media;
    entry.id = QStringLiteral("7301");
    // The two addresses differ by their query, so a copy that swapped sourceUrl and url would show
    // below.
    entry.sourceUrl = QStringLiteral("https://www.tiktok.com/@a/video/7301?lang=en");
    entry.url = QStringLiteral("https://www.tiktok.com/@a/video/7301");
    entry.title = QStringLiteral("Clip");
    entry.thumbnailUrl = QStringLiteral("https://p.test/7301.jpg");
    entry.publisher = SourcePublisher{QStringLiteral("a")};
    entry.uploadDate = QDate(2024, 5, 1);
    entry.position = 9;
    entry.liveStatus = QStringLiteral("is_upcoming");
    entry.releaseTimestamp = QDateTime::fromSecsSinceEpoch(1714557600);
    entry.availabilityText = QStringLiteral("public");

    // The expected pick is written out field by field and compared as a whole. The upload date set
    // above has no counterpart in it.
    SourceSelectedEntry expected;
    expected.key = SourceSelectionKey{VideoPlatform::tiktok, QStringLiteral("7301")};
    expected.sourceUrl = entry.sourceUrl;
    expected.url = entry.url;
    expected.title = QStringLiteral("Clip");
    expected.thumbnailUrl = entry.thumbnailUrl;
    expected.publisherName = QStringLiteral("a");
    expected.position = 9;
    expected.liveStatus = entry.liveStatus;
    expected.releaseTimestamp = entry.releaseTimestamp;
    expected.availabilityText = entry.availabilityText;
    expected.hasStableMediaIdentity = true;
    // The scope comes from the argument, because a browse entry does not know which tab it was
    // listed on.
    expected.scope = SourceInputScope::streams;
    EXPECT_EQ(SourceSelectedEntry::fromBrowseEntry(entry, SourceInputScope::streams), expected);

    // An entry without a publisher gives a pick without an owner name.
    entry.publisher.reset();
    EXPECT_FALSE(SourceSelectedEntry::fromBrowseEntry(entry, SourceInputScope::streams).publisherName);
}

TEST(SourceContract, KindTextsAndUnavailableMedia)
{
    // Each kind is paired with its literal text rather than a round trip, so renaming a text fails
    // here even if reading and writing were changed together.
    const std::vector<std::pair<SourceKind, const char*>> kinds = {
        {SourceKind::singleMedia, "single_media"}, {SourceKind::fixedCollection, "fixed_collection"},
        {SourceKind::invocationSnapshot, "invocation_snapshot"}, {SourceKind::search, "search"},
        {SourceKind::channel, "channel"}, {SourceKind::author, "author"}, {SourceKind::unknown, "unknown"}};
    for (const auto& [kind, text] : kinds)
        EXPECT_EQ(sourceKindText(kind), QLatin1String(text));
    // Padding and letter case are ignored, as " Needs_Auth " and "REMOVED" show.
    for (const char* text : {"private", " Needs_Auth ", "REMOVED", "premium_only", "subscriber_only", "unavailable"})
        EXPECT_TRUE(isUnavailableAvailabilityText(QString::fromLatin1(text))) << text;
    // Only known words make an entry unavailable; one the check does not know, such as "members",
    // does not.
    for (const char* text : {"public", "unlisted", "", "members"})
        EXPECT_FALSE(isUnavailableAvailabilityText(QString::fromLatin1(text))) << text;
    EXPECT_FALSE(isUnavailableAvailabilityText(std::nullopt));

    const SourceBrowseException failure(SourceBrowseFailureKind::authenticationRequired, QStringLiteral("Sign in"));
    // Equality takes in the failure kind as well as the message: the same "Sign in" under another
    // kind is a different failure.
    EXPECT_TRUE(failure.equals(*failure.clone()));
    EXPECT_FALSE(failure.equals(SourceBrowseException(SourceBrowseFailureKind::sourceUnavailable, QStringLiteral("Sign in"))));
    // The exception must be thrown as its own type, or a handler that reads the failure kind would
    // not catch it.
    EXPECT_THROW(failure.raise(), SourceBrowseException);
}

TEST(AnchoredPlaylistLoadPlan, OpensThePageOfTheAnchorAndChecksItThere)
{
    // Positions count from 1, and loaded holds the ids of the opened page in their order.
    struct Case {
        std::optional<SourceAnchor> anchor;
        int page, first, last;
        QStringList loaded;
        PlaylistAnchorReconciliation expected;
    };
    const QString v = QStringLiteral("anchored");
    // The ids for positions 41 to 60, with the anchor at 45, which is element 4 of the list.
    QStringList page3;
    for (int i = 41; i <= 60; ++i)
        page3 << (i == 45 ? v : QStringLiteral("v%1").arg(i));
    // With 20 videos a page, index 20 still opens page 1 and index 21 opens page 2, positions 21
    // to 40. The index is trusted only when the anchor's id stands exactly there: index 20 with
    // the id loaded first is not, nor is 21 with the id loaded second. Index 0 falls back to page
    // 1 and is not trusted.
    const std::vector<Case> cases = {
        {std::nullopt, 1, 1, 20, {v}, PlaylistAnchorReconciliation::unanchored},
        {SourceAnchor{v, std::nullopt}, 1, 1, 20, {v}, PlaylistAnchorReconciliation::pinnedAnchorRequired},
        {SourceAnchor{v, 1}, 1, 1, 20, {v}, PlaylistAnchorReconciliation::trustedIndex},
        {SourceAnchor{v, 20}, 1, 1, 20, {v}, PlaylistAnchorReconciliation::pinnedAnchorRequired},
        {SourceAnchor{v, 21}, 2, 21, 40, {v, QStringLiteral("x")}, PlaylistAnchorReconciliation::trustedIndex},
        {SourceAnchor{v, 21}, 2, 21, 40, {QStringLiteral("x"), v}, PlaylistAnchorReconciliation::pinnedAnchorRequired},
        {SourceAnchor{v, 21}, 2, 21, 40, {}, PlaylistAnchorReconciliation::pinnedAnchorRequired},
        {SourceAnchor{v, 45}, 3, 41, 60, page3, PlaylistAnchorReconciliation::trustedIndex},
        {SourceAnchor{v, 0}, 1, 1, 20, {v}, PlaylistAnchorReconciliation::pinnedAnchorRequired},
    };
    for (const Case& c : cases) {
        SourceInputHint hint;
        hint.anchor = c.anchor;
        const AnchoredPlaylistLoadPlan plan = AnchoredPlaylistLoadPlan::fromHint(hint);
        // Labels a failing row by its index; -1 stands for a row without an anchor or without an
        // index.
        const int index = c.anchor && c.anchor->index ? *c.anchor->index : -1;
        EXPECT_EQ(plan.pageNumber, c.page) << index;
        EXPECT_EQ(plan.firstPosition, c.first) << index;
        EXPECT_EQ(plan.lastPosition, c.last) << index;
        EXPECT_EQ(plan.anchor, c.anchor) << index;
        // For index 45 the id is looked up at 45 - 41 = 4 in the loaded page.
        EXPECT_EQ(plan.reconcileLoadedIds(c.loaded), c.expected) << index;
    }
}

// mapVideos reads these members by name from whatever type it is given, so renaming one here stops
// the test from compiling.
struct ListedVideo {
    QString id;
    QString title;
    QString url;
    std::optional<QString> thumbnail;
    std::optional<QString> channel;
    std::optional<QString> uploadDate;
    std::optional<QString> liveStatus;
    std::optional<QDateTime> releaseTimestamp;
    std::optional<QString> availability;
};

TEST(BrowseEntryMapping, DatesAvailabilityAndLiveWatch)
{
    using namespace browse_mapping;
    // Well-formed digits are not enough: 29 February 2023 and month 13 do not exist. "2024-0-1"
    // and "+2024011" are eight characters long, so a check of the length alone, or a number parser
    // that takes a sign, would let them through.
    const std::vector<std::pair<const char*, std::optional<QDate>>> dates = {
        {"20240229", QDate(2024, 2, 29)}, {" 20231231 ", QDate(2023, 12, 31)}, {"20230229", std::nullopt},
        {"20231301", std::nullopt},       {"20240231", std::nullopt},          {"2024-0-1", std::nullopt},
        {"+2024011", std::nullopt},       {"240101", std::nullopt},            {"", std::nullopt}};
    for (const auto& [text, date] : dates)
        EXPECT_EQ(parseUploadDate(QString::fromLatin1(text)), date) << text;
    EXPECT_EQ(parseUploadDate(std::nullopt), std::nullopt);

    // Three outcomes: a known barrier is unavailable, a known open state is available, and a word
    // outside both lists, such as "members", is unknown instead of being forced into either.
    EXPECT_EQ(entryAvailability(QStringLiteral("  NEEDS_auth ")), SourceEntryAvailability::unavailable);
    EXPECT_EQ(entryAvailability(QStringLiteral("Unlisted")), SourceEntryAvailability::available);
    EXPECT_EQ(entryAvailability(QStringLiteral("members")), SourceEntryAvailability::unknown);
    EXPECT_EQ(entryAvailability(QString()), SourceEntryAvailability::available);
    // The reason is trimmed but keeps the letter case it came with, unlike the comparison that
    // finds it.
    EXPECT_EQ(unavailableReason(QStringLiteral(" Private ")), QStringLiteral("Private"));
    EXPECT_EQ(unavailableReason(QStringLiteral("public")), std::nullopt);

    // The base record the other two copy. Its status is padded on purpose, to show that the
    // mapping trims it.
    ListedVideo upcoming{QStringLiteral("u1"), QStringLiteral("Soon"), QStringLiteral("https://y.test/u1"), std::nullopt,
                         QStringLiteral("Channel"), QStringLiteral("20240105"), QStringLiteral(" post_live "),
                         std::nullopt, std::nullopt};
    ListedVideo live = upcoming;
    live.id = QStringLiteral("u2");
    live.liveStatus = QStringLiteral("is_live");
    ListedVideo hidden = upcoming;
    hidden.id = QStringLiteral("u3");
    hidden.availability = QStringLiteral("private");
    // Positions run on from the given start: 21, 22 and 23 for the three videos.
    const QList<SourceBrowseEntry> entries = mapVideos(QList<ListedVideo>{upcoming, live, hidden}, 21);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].position, 21);
    EXPECT_EQ(entries[2].position, 23);
    EXPECT_EQ(entries[0].publisher, SourcePublisher{QStringLiteral("Channel")});
    EXPECT_EQ(entries[0].uploadDate, QDate(2024, 1, 5));
    EXPECT_EQ(entries[0].liveStatus, QStringLiteral("post_live"));
    // A listed video has a single address, so it serves both as the entry's url and as its source.
    EXPECT_EQ(entries[0].sourceUrl, entries[0].url);
    // Of these three, only the first can wait for a stream: the second is already live, and the
    // third has the same status as the first but is private.
    EXPECT_TRUE(supportsLiveWatch(entries[0]));
    EXPECT_FALSE(supportsLiveWatch(entries[1]));
    EXPECT_FALSE(supportsLiveWatch(entries[2]));
    EXPECT_EQ(entries[2].unavailableReason, QStringLiteral("private"));
    // An owner passed by the caller replaces the channel named in the row.
    const auto owned = mapVideos(QList<ListedVideo>{upcoming}, 1, VideoPlatform::youtube, SourcePublisher{QStringLiteral("Owner")});
    EXPECT_EQ(owned[0].publisher, SourcePublisher{QStringLiteral("Owner")});
}

} // namespace
