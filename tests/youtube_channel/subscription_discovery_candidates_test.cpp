/*
 * Checks how a channel listing becomes download candidates: which entries count as new, which URL
 * and title each one carries, and when it was published. Newness rests on a cursor, the id of an
 * entry seen before, looked up in a list ordered newest first. The tests call the static functions
 * on hand-built entries, so no network or storage takes part.
 */
#include "features/youtube_channel/domain/subscription_discovery_candidates.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// Ids run from v<from> upwards, so listing(15) + listing(30, 15) joins two pages into v0 to v44
// with no id repeated.
QList<PlaylistVideo> listing(int count, int from = 0)
{
    QList<PlaylistVideo> out;
    for (int i = from; i < from + count; ++i)
        out.append({.id = QStringLiteral("v%1").arg(i), .title = QStringLiteral("t"),
                    .url = QStringLiteral("https://www.youtube.com/watch?v=v%1").arg(i)});
    return out;
}

int newCount(const QList<SubscriptionDiscoveryCandidate>& candidates)
{
    return int(std::count_if(candidates.begin(), candidates.end(), [](const auto& c) { return c.isNew; }));
}

TEST(SubscriptionDiscoveryCandidatesTest, CursorDecidesWhatIsNew)
{
    const QString src = QStringLiteral("https://www.youtube.com/@c/videos");
    struct Case {
        const char* name;
        QList<PlaylistVideo> entries;
        std::optional<QString> cursor;
        // Number of leading entries that came from the first page; it caps what is new when the
        // cursor is not found.
        qsizetype firstPage;
        int expectedNew;
    };
    // With the cursor found, the entries before it are new, even past the first page: v19 gives
    // 19. With it missing from 45 entries, only the first page's 15 are new, not the whole back
    // catalogue. No cursor marks nothing as new, while kEmptyChannelBaseline marks all 5.
    const Case cases[] = {
        {"baseline", listing(10), std::nullopt, 10, 0},
        {"cursor 4th of 10", listing(10), QStringLiteral("v3"), 10, 3},
        {"cursor first", listing(10), QStringLiteral("v0"), 10, 0},
        {"cursor 20th of first and deeper page", listing(15) + listing(30, 15), QStringLiteral("v19"), 15, 19},
        {"cursor nowhere after the deeper page", listing(15) + listing(30, 15), QStringLiteral("gone"), 15, 15},
        {"12 without the cursor", listing(12), QStringLiteral("gone"), 12, 12},
        {"empty baseline never listed", listing(5), kEmptyChannelBaseline, 5, 5},
    };
    for (const Case& c : cases) {
        const auto candidates = SubscriptionDiscoveryCandidates::build(c.entries, c.cursor, c.firstPage,
                                                                       QStringLiteral("UC1"), src);
        // Old entries stay in the result with isNew false; they are not dropped.
        EXPECT_EQ(candidates.size(), c.entries.size()) << c.name;
        EXPECT_EQ(newCount(candidates), c.expectedNew) << c.name;
        // The new ones are exactly the first entries, newest first.
        for (qsizetype i = 0; i < candidates.size(); ++i)
            EXPECT_EQ(candidates.at(i).isNew, i < c.expectedNew) << c.name << " at " << i;
    }
}

TEST(SubscriptionDiscoveryCandidatesTest, UnusableUrlsTakeThePlatformsMediaPage)
{
    struct Case {
        QString sourceId;
        QString sourceUrl;
        QString listedUrl;
        QString expected;
    };
    // A listed URL is kept only if usable: a bare word, a file URL and an https URL without a host
    // are all replaced. The replacement is built from the id m1, and for TikTok and Instagram also
    // from the source URL, whose trailing slashes must go first: "@c//" becomes "@c/video/m1".
    const Case cases[] = {
        {QStringLiteral("UC1"), QStringLiteral("https://www.youtube.com/@c"), QStringLiteral("abc"),
         QStringLiteral("https://www.youtube.com/watch?v=m1")},
        {QStringLiteral("UC1"), QStringLiteral("https://www.youtube.com/@c"), QStringLiteral("file:///etc/passwd"),
         QStringLiteral("https://www.youtube.com/watch?v=m1")},
        {QStringLiteral("UC1"), QStringLiteral("https://www.youtube.com/@c"), QStringLiteral("https://youtu.be/m1"),
         QStringLiteral("https://youtu.be/m1")},
        {QStringLiteral("tiktok:7"), QStringLiteral("https://www.tiktok.com/@c//"), QString(),
         QStringLiteral("https://www.tiktok.com/@c/video/m1")},
        {QStringLiteral("instagram:o"), QStringLiteral("https://www.instagram.com/c/"), QStringLiteral("https://"),
         QStringLiteral("https://www.instagram.com/c/p/m1")},
    };
    for (const Case& c : cases) {
        // The title is only spaces, so it must count as missing and give the placeholder.
        const PlaylistVideo video{.id = QStringLiteral("m1"), .title = QStringLiteral("  "), .url = c.listedUrl};
        const auto candidate = SubscriptionDiscoveryCandidates::candidateOf(video, c.sourceId, c.sourceUrl, true);
        EXPECT_EQ(candidate.sourceUrl, c.expected) << c.listedUrl.toStdString();
        EXPECT_EQ(candidate.title, QStringLiteral("Untitled video"));
    }
}

TEST(SubscriptionDiscoveryCandidatesTest, PublicationTimeFromUploadDateElseReleaseTime)
{
    const QDateTime release = QDateTime::fromSecsSinceEpoch(1'760'000'000, Qt::UTC);
    // Both dates are set, so this shows that the upload date wins, read as midnight UTC.
    PlaylistVideo video{.id = QStringLiteral("m"), .uploadDate = QStringLiteral("20260309"), .releaseTimestamp = release};
    EXPECT_EQ(SubscriptionDiscoveryCandidates::publishedAtOf(video), QDateTime(QDate(2026, 3, 9), QTime(0, 0), Qt::UTC));
    // Eight characters are not enough: one non-digit makes the date unreadable, and the release
    // time is used instead.
    video.uploadDate = QStringLiteral("2026039x");
    EXPECT_EQ(SubscriptionDiscoveryCandidates::publishedAtOf(video), release);
    video.uploadDate = QStringLiteral("2026-03-09");
    EXPECT_EQ(SubscriptionDiscoveryCandidates::publishedAtOf(video), release);
    video.uploadDate.reset();
    video.releaseTimestamp.reset();
    EXPECT_EQ(SubscriptionDiscoveryCandidates::publishedAtOf(video), std::nullopt);
}

} // namespace
} // namespace tarvo
