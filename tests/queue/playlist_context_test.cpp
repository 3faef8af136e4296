/*
 * Follows a playlist group from the moment a batch is stamped on its URLs to the database row that
 * ends up carrying it. The holder keeps one pending entry per URL, and creating a row uses that
 * entry up unless the call brings a scoped entry of its own, which goes first. The group's id then
 * decides which source fields the row gets, so the tests also pin how such ids are built,
 * recognised and shortened. A batch clears what its rows did not use.
 */
#include <gtest/gtest.h>
#include "queue/queue_repository_fixture.h"

#include "features/downloads/domain/entities/download_call_context.h"
#include "features/downloads/domain/services/playlist_context_holder.h"
#include "features/downloads/domain/entities/playlist_group_ids.h"

#include <QCryptographicHash>

using namespace tarvo;
using namespace tarvo::test;

namespace {

const QString kUrl = QStringLiteral("https://media.test/one.mp4");

TEST(PlaylistContextHolderTest, StampPeekConsumeAndClear)
{
    PlaylistContextHolder holder;
    // Only u2 has an index in the map. The others fall back to their zero-based place in the list,
    // so u1 gets 0, u2 gets 7 and u3 gets 2.
    holder.stampBatch({"u1", "u2", "u3"}, "batch_a", {{"u2", 7}}, QStringLiteral("Mix"));
    EXPECT_EQ(holder.peek("u1"), (PlaylistContextEntry{"batch_a", QStringLiteral("Mix"), 0}));
    EXPECT_EQ(holder.peek("u2")->groupIndex, 7);
    EXPECT_EQ(holder.peek("u3")->groupIndex, 2) << "a URL missing from the map keeps its position";
    EXPECT_EQ(holder.peek("U1"), std::nullopt) << "URLs are matched exactly";

    // Taking an entry removes it, so one stamp serves one row; the second attempt finds nothing.
    EXPECT_TRUE(holder.consume("u1"));
    EXPECT_FALSE(holder.hasPendingUrl("u1"));
    EXPECT_EQ(holder.consume("u1"), std::nullopt);

    // Another batch restamps u3; the first batch's clean-up leaves it alone.
    holder.stampBatch({"u3"}, "batch_b", {}, std::nullopt);
    // The group id guards the clean-up: u2 still belongs to batch_a and goes, while u3 now belongs
    // to batch_b. Without it, a finishing batch would wipe the entries of a newer one.
    holder.clearForUrls({"u2", "u3"}, "batch_a");
    EXPECT_FALSE(holder.hasPendingUrl("u2"));
    EXPECT_EQ(holder.peek("u3"), (PlaylistContextEntry{"batch_b", std::nullopt, 0}));
}

TEST(PlaylistContextHolderTest, TheChainsScopedEntryComesFirstAndIsNeverConsumed)
{
    PlaylistContextHolder holder;
    holder.stampBatch({kUrl}, "batch_pending", {}, std::nullopt);
    const PlaylistContextEntry item{"src__sel_0123456789abcdef", QStringLiteral("Item"), 4};
    const DownloadCallContext outer = DownloadCallContext{}.withPlaylistContext(kUrl, item);
    // A scoped entry is returned without touching the pending one, which stays for a call that has
    // no scope.
    EXPECT_EQ(holder.consume(kUrl, outer.playlist), item);
    EXPECT_TRUE(holder.hasPendingUrl(kUrl));
    // A scope covers its own URL only; this one is neither scoped nor pending.
    EXPECT_EQ(holder.peek("https://media.test/other.mp4", outer.playlist), std::nullopt);

    // An inner scope hides the outer one for its chain only.
    const PlaylistContextEntry inner{"batch_inner", std::nullopt, 1};
    // Returns a new context and leaves the outer one as it was, which is why both can be read
    // below.
    const DownloadCallContext nested = outer.withPlaylistContext(kUrl, inner);
    EXPECT_EQ(holder.peek(kUrl, nested.playlist), inner);
    EXPECT_EQ(holder.peek(kUrl, outer.playlist), item);
    EXPECT_EQ(holder.consume(kUrl)->groupId, "batch_pending");
}

TEST(PlaylistGroupIdTest, RecognisesEachKindOfGroupId)
{
    struct Case {
        QString id;
        bool batch, youTube, selection, execution;
    };
    // Spaces around an id are ignored. "yt_" needs something after it, and an execution id needs
    // text before "__sel_". Upper-case digits still pass as a YouTube selection but not as an
    // execution id, so those two columns differ for one row.
    const QList<Case> cases{
        {"batch_123", true, false, false, false},
        {"  batch_x ", true, false, false, false},
        {"yt_", false, false, false, false},
        {"yt_a", false, true, false, false},
        {"  yt_a  ", false, true, false, false},
        {"yt_list__sel_0123456789abcdef", false, true, true, true},
        {"yt_list__sel_0123456789ABCDEF", false, true, true, false},
        {"src__sel_0123456789abcdef", false, false, false, true},
        {"__sel_0123456789abcdef", false, false, false, false},
        {"plain", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(isBatchDownloadGroupId(c.id), c.batch);
        EXPECT_EQ(isYouTubeSourcePlaylistId(c.id), c.youTube);
        EXPECT_EQ(isSourcePlaylistSelectionId(c.id), c.selection);
        EXPECT_EQ(isSourceExecutionGroupId(c.id), c.execution);
        EXPECT_EQ(isDownloadSourceGroupId(c.id), c.batch || c.youTube || c.execution);
    }
    EXPECT_EQ(batchDownloadGroupId("instagram_42"), "batch_instagram_42");
    EXPECT_EQ(stableSourceIdForSelection("batch_123"), std::nullopt);
    // Only the last selection suffix is cut off, so a selection made from a selection leads back
    // to the one before it.
    EXPECT_EQ(stableSourceIdForSelection(" yt_a__sel_0123456789abcdef__sel_fedcba9876543210 "),
              QStringLiteral("yt_a__sel_0123456789abcdef"));
    // Here everything from the first suffix on goes, even one that is not valid hex. An id without
    // the "yt_" prefix is only trimmed.
    EXPECT_EQ(canonicalYouTubeSourcePlaylistId(" yt_a__sel_0123456789abcdef__sel_x "), "yt_a");
    EXPECT_EQ(canonicalYouTubeSourcePlaylistId(" src__sel_0123456789abcdef "), "src__sel_0123456789abcdef");
}

TEST(PlaylistGroupIdTest, SelectionIdsDependOnTheUrlsAndTheirOrder)
{
    // Rebuilds the hashed text by hand: for each URL its length, a separator, the URL and an end
    // mark. The doubled backslashes make "\0" and "\x1f" visible characters, not control bytes.
    // The length counts characters, so "u/bé" gives 4 although it takes 5 bytes in UTF-8. The
    // first 16 hex digits are kept.
    const QString expectedDigest = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray("3\\0u/a\\x1f4\\0u/b\\u00e9\\x1f").replace("\\u00e9", "\xc3\xa9"),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(16));
    // The padded source and URL are trimmed and the empty URL is skipped, so only two URLs enter
    // the digest.
    const QString id = sourcePlaylistSelectionId(" yt_list ", {" u/a ", "", QStringLiteral("u/b\u00e9")});
    EXPECT_EQ(id, "yt_list__sel_" + expectedDigest);
    EXPECT_TRUE(isSourcePlaylistSelectionId(id));
    EXPECT_EQ(stableSourceIdForSelection(id), QStringLiteral("yt_list"));
    EXPECT_NE(sourcePlaylistSelectionId("yt_list", {QStringLiteral("u/b\u00e9"), "u/a"}), id);
    // With no usable URL there is nothing to select, so the trimmed source comes back; an empty
    // source stays empty, and an id that is already a selection is not extended again.
    EXPECT_EQ(sourcePlaylistSelectionId(" yt_list ", {" ", ""}), "yt_list");
    EXPECT_EQ(sourcePlaylistSelectionId("", {"u/a"}), "");
    EXPECT_EQ(sourcePlaylistSelectionId(id, {"u/c"}), id);
}

class PlaylistContextRepositoryTest : public QueueRepositoryTest {
protected:
    // The repository is rebuilt around this holder, so what a test stamps on it is what the
    // repository finds when it creates a row.
    PlaylistContextRepositoryTest()
    {
        holder = std::make_shared<PlaylistContextHolder>();
        rebuildWith(holder);
    }

    DownloadEntity createAt(const QString& url, std::optional<ScopedPlaylistContext> scope = std::nullopt,
                            std::optional<DownloadSourceIdentityScope> identity = std::nullopt)
    {
        CreateDownloadRequest request;
        request.url = url;
        request.title = QStringLiteral("clip");
        request.filename = QStringLiteral("clip.mp4");
        request.savePath = env.path("videos");
        request.platform = QStringLiteral("generic");
        request.downloadMethod = download_method::ytdlp;
        request.playlistScope = std::move(scope);
        request.sourceIdentity = std::move(identity);
        const DownloadEntity created = ok(repository->createDownload(request));
        // Reads the row back from the database, so the checks on the returned entity also hold for
        // what was stored.
        EXPECT_EQ(read(created.id), created);
        return created;
    }

    std::shared_ptr<PlaylistContextHolder> holder;
};

TEST_F(PlaylistContextRepositoryTest, NewRowsCarryTheirGroupAndUseItUp)
{
    // The group id is computed from the same URL, so the row can be traced back to "yt_list" by
    // removing the suffix.
    const QString selection = sourcePlaylistSelectionId("yt_list", {kUrl});
    holder->stampBatch({kUrl}, selection, {{kUrl, 3}}, QStringLiteral("My list"));
    const DownloadEntity fromSelection = createAt(kUrl);
    EXPECT_EQ(fromSelection.playlistId, selection);
    EXPECT_EQ(fromSelection.playlistTitle, QStringLiteral("My list"));
    EXPECT_EQ(fromSelection.playlistIndex, 3);
    EXPECT_EQ(fromSelection.sourceKind, QStringLiteral("youtube_playlist"));
    EXPECT_EQ(fromSelection.sourceId, QStringLiteral("yt_list"));
    EXPECT_EQ(fromSelection.sourceSelectionId, selection);
    EXPECT_FALSE(holder->hasPendingUrl(kUrl));

    // The same URL again, now without a group: it joins none.
    const DownloadEntity alone = createAt(kUrl);
    EXPECT_EQ(alone.playlistId, std::nullopt);
    EXPECT_EQ(alone.sourceKind, std::nullopt);

    holder->stampBatch({kUrl}, "batch_b1", {}, std::nullopt);
    const DownloadEntity fromBatch = createAt(kUrl);
    EXPECT_EQ(fromBatch.playlistId, QStringLiteral("batch_b1"));
    // No index was given, so the URL's place in the one-item batch is used.
    EXPECT_EQ(fromBatch.playlistIndex, 0);
    EXPECT_EQ(fromBatch.sourceKind, QStringLiteral("batch"));
    EXPECT_EQ(fromBatch.sourceSelectionId, QStringLiteral("batch_b1"));

    // An execution group is recorded as the group only.
    holder->stampBatch({kUrl}, "src__sel_0123456789abcdef", {}, std::nullopt);
    const DownloadEntity fromExecution = createAt(kUrl);
    EXPECT_EQ(fromExecution.playlistId, QStringLiteral("src__sel_0123456789abcdef"));
    EXPECT_EQ(fromExecution.sourceKind, std::nullopt);
}

TEST_F(PlaylistContextRepositoryTest, TheChainsScopeWinsAndATikTokPostOverridesTheSource)
{
    holder->stampBatch({kUrl}, "batch_pending", {}, std::nullopt);
    const ScopedPlaylistContext scope{kUrl, {"batch_scoped", QStringLiteral("Scoped"), 2}};
    // The scoped group and the pending group differ, so the row shows which of them was taken.
    const DownloadEntity scoped = createAt(kUrl, scope);
    EXPECT_EQ(scoped.playlistId, QStringLiteral("batch_scoped"));
    EXPECT_TRUE(holder->hasPendingUrl(kUrl)) << "the pending entry waits for its own row";

    const DownloadSourceIdentityScope post = DownloadSourceIdentityScope::forTikTokPost(kUrl);
    const DownloadEntity fromPost = createAt(kUrl, std::nullopt, post);
    // The identity replaces only the source fields. The group still comes from the pending entry,
    // which is used up because no playlist scope was passed.
    EXPECT_EQ(fromPost.playlistId, QStringLiteral("batch_pending"));
    EXPECT_EQ(fromPost.sourceKind, post.sourceKind);
    EXPECT_EQ(fromPost.sourceSelectionId, post.sourceSelectionId);
    EXPECT_FALSE(holder->hasPendingUrl(kUrl));
}

TEST_F(PlaylistContextRepositoryTest, ARowThatIsNotWrittenLeavesTheEntryForTheBatchToClear)
{
    holder->stampBatch({kUrl}, "batch_b1", {}, std::nullopt);
    // An ordinary file stands where a folder would have to be, so the save path beneath it cannot
    // be created and the request fails.
    QFile blocker(env.path("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CreateDownloadRequest request;
    request.url = kUrl;
    request.filename = QStringLiteral("clip.mp4");
    request.savePath = env.path("blocked/inside");
    request.downloadMethod = download_method::ytdlp;
    EXPECT_NE(failureOf(repository->createDownload(request)), "<success>");
    // The entry is used up only by a row that gets written; after a failure it remains until the
    // batch clears it by its own id.
    EXPECT_TRUE(holder->hasPendingUrl(kUrl));
    holder->clearForUrls({kUrl}, "batch_b1");
    EXPECT_FALSE(holder->hasPendingUrl(kUrl));
}

} // namespace
