// The execution records: wire texts and their fallbacks, the derived group id and retry offer, and
// the pure derivations that the repository's reconciliation and finalization share.

#include "features/downloads/domain/entities/download_entity.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_rows.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_values.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

using I = PlaylistExecutionItemState;
using S = PlaylistExecutionState;

// Names come from the database as free text, so decoding answers a value for any input instead of
// failing. An unknown state becomes failed, an unknown control intent becomes run and an unknown
// selection mode becomes explicitIds. A fallback is an ordinary enum value, so a caller cannot
// tell it from one that was really stored.
TEST(PlaylistExecutionRecords, WireTextsDecodeExactlyAndUnknownTextsFallBack)
{
    EXPECT_EQ(playlistExecutionStateFromName("completed_with_errors"), S::completedWithErrors);
    EXPECT_EQ(playlistExecutionStateFromName("awaitingChoice"), S::awaitingChoice);
    EXPECT_EQ(playlistExecutionStateFromName("awaiting_choice"), S::failed) << "only the mixed-case text";
    EXPECT_EQ(playlistExecutionStateFromName("paused"), S::failed);
    EXPECT_EQ(playlistExecutionStateFromName("Completed"), S::failed) << "case-sensitive";
    EXPECT_EQ(playlistExecutionItemStateFromName("post_processing"), I::postProcessing);
    EXPECT_EQ(playlistExecutionItemStateFromName("awaitingChoice"), I::awaitingChoice);
    EXPECT_EQ(playlistExecutionItemStateFromName("awaiting_choice"), I::failed);
    EXPECT_EQ(playlistExecutionItemStateFromName(""), I::failed);
    EXPECT_EQ(playlistExecutionControlIntentFromName("stop"), PlaylistExecutionControlIntent::run);
    EXPECT_EQ(playlistExecutionSelectionModeFromName("all"), PlaylistExecutionSelectionMode::explicitIds);
    EXPECT_EQ(playlistExecutionSelectionModeName(PlaylistExecutionSelectionMode::entirePlaylist), "entire_playlist");
    // The loop counts through the enum's integers, so it covers the item states only while they
    // run from 0 without gaps and cancelled stays last. A state placed after cancelled would not
    // be tried here.
    for (int v = 0; v <= int(I::cancelled); ++v)
        EXPECT_EQ(playlistExecutionItemStateFromName(playlistExecutionItemStateName(I(v))), I(v));
    // Waiting for a choice is a stop that can be left again, so it is not terminal for the session
    // or for the item; a missed item is at its end.
    EXPECT_FALSE(isTerminal(S::awaitingChoice));
    EXPECT_FALSE(isTerminal(I::awaitingChoice));
    EXPECT_TRUE(isTerminal(I::missed));
}

// The digit part keeps the id's hexadecimal characters, lowercases them, cuts to 16 and fills up
// with zeros on the right. The first id has 20 such characters, so the last four, EEEE, are cut
// off. For "hero-1234" only e, 1, 2, 3 and 4 remain, followed by eleven zeros.
TEST(PlaylistExecutionRecords, DownloadGroupIdFollowsKindPlaylistAndIdDigits)
{
    PlaylistExecutionSession s;
    s.id = "AAAA-BBBB-CCCC-DDDD-EEEE";
    // A playlist id of blanks counts as none, and the session's id then follows "batch_"
    // unchanged, with its capitals and hyphens.
    s.sourcePlaylistId = "  ";
    EXPECT_EQ(s.downloadGroupId(), "batch_AAAA-BBBB-CCCC-DDDD-EEEE");
    s.sourcePlaylistId = "PLx";
    EXPECT_EQ(s.downloadGroupId(), "PLx__sel_aaaabbbbccccdddd");
    s.sourcePlaylistId = " PLx  ";
    EXPECT_EQ(s.downloadGroupId(), "PLx__sel_aaaabbbbccccdddd") << "the playlist id is trimmed";
    s.sourcePlaylistId = "PLx";
    s.id = "xyz-ab-qq";
    EXPECT_EQ(s.downloadGroupId(), "PLx__sel_ab00000000000000");
    s.id = QString::fromUtf8("\u0661\u0662ab") ; // Arabic-Indic digits are not hexadecimal digits
    EXPECT_EQ(s.downloadGroupId(), "PLx__sel_ab00000000000000");
    s.id = "hero-1234";
    EXPECT_EQ(s.downloadGroupId(), "PLx__sel_e123400000000000") << "fixed collection takes the playlist rule";
    // The kind is looked at before the playlist id: PLx is still set here, yet the result has no
    // trace of it.
    s.sourceKind = "single_media";
    EXPECT_EQ(s.downloadGroupId(), "single_hero-1234");
}

// The argument can turn the offer on for a completed session but not for an active one. An
// organization state of needs_attention comes before both: it brings the offer even while the
// session is active, and it decides the target before the session's state is asked.
TEST(PlaylistExecutionRecords, RetryTargetAndOffer)
{
    PlaylistExecutionSession s;
    s.state = S::completed;
    s.organizationState = "ready";
    EXPECT_FALSE(s.shouldOfferRetry(false));
    EXPECT_TRUE(s.shouldOfferRetry(true));
    s.state = S::completedWithErrors;
    EXPECT_TRUE(s.shouldOfferRetry(false));
    s.state = S::active;
    EXPECT_FALSE(s.shouldOfferRetry(true));
    s.organizationState = "needs_attention";
    EXPECT_TRUE(s.shouldOfferRetry(false));
    EXPECT_EQ(s.retryTarget(), PlaylistExecutionRetryTarget::organization);
    s.organizationState = "ready";
    s.state = S::cancelled;
    EXPECT_EQ(s.retryTarget(), PlaylistExecutionRetryTarget::cancelledItems);
    s.state = S::failed;
    EXPECT_EQ(s.retryTarget(), PlaylistExecutionRetryTarget::failedItems);
}

// One unreadable entry must not cost the whole row, so each decoder drops what it cannot use and
// keeps the rest in order.
TEST(PlaylistExecutionRecords, StoredListsAndDownloadIdsDecodeWhatCanBeRead)
{
    EXPECT_EQ(decodePlaylistExecutionIdList(QString(R"(["a", 1, "b", null])")), QStringList({"a", "b"}));
    EXPECT_EQ(decodePlaylistExecutionIdList(QString("{}")), QStringList());
    EXPECT_EQ(decodePlaylistExecutionIdList(QString("not json")), QStringList());
    EXPECT_EQ(decodePlaylistExecutionIdList(std::nullopt), QStringList());
    // An empty list is encoded as no value rather than "[]", and decoding no value gives the empty
    // list back, so the pair still round-trips.
    EXPECT_EQ(encodePlaylistExecutionIdList({}), std::nullopt);
    // The single id 5 goes first. From the list, 5 is a repeat, 6 is kept, -1 is not positive, "7"
    // is a string, the second 6 is a repeat and 8.5 is not whole, which leaves 5 and 6.
    EXPECT_EQ(decodePlaylistExecutionDownloadIds(5, QString(R"([5, 6, -1, "7", 6, 8.5])")), QList<qint64>({5, 6}));
    EXPECT_EQ(decodePlaylistExecutionDownloadIds(0, std::nullopt), QList<qint64>());
    EXPECT_EQ(decodePlaylistExecutionDownloadIds(std::nullopt, QString("[broken")), QList<qint64>());
}

// The list replaces the single id and is not merged with it: 7 is absent once 3 and 4 are set.
TEST(PlaylistExecutionRecords, LinkedDownloadIdsPreferTheList)
{
    PlaylistMaterializationResult r;
    r.downloadId = 7;
    EXPECT_EQ(r.linkedDownloadIds(), QList<qint64>({7}));
    r.downloadIds = {3, 4};
    EXPECT_EQ(r.linkedDownloadIds(), QList<qint64>({3, 4}));
    EXPECT_EQ(PlaylistMaterializationResult{}.linkedDownloadIds(), QList<qint64>());
}

TEST(PlaylistExecutionRecords, AggregateAndTerminalDerivations)
{
    struct Case {
        QList<I> states;
        I aggregate;
    };
    // Unfinished states outrank ended ones, needsAttention outranks failed, and failed or missed
    // outranks completed, while skipped counts as success. A skeleton is not passed through as
    // such: it makes the aggregate queued.
    const QList<Case> aggregates{
        {{I::downloading, I::completed}, I::downloading},
        {{I::failed, I::completed}, I::failed},
        {{I::completed, I::completed}, I::completed},
        {{I::completed, I::skipped}, I::completed},
        {{I::cancelled, I::postProcessing}, I::postProcessing},
        {{I::needsAttention, I::failed}, I::needsAttention},
        {{I::missed, I::completed}, I::missed},
        {{I::awaitingChoice, I::completed}, I::awaitingChoice},
        {{I::skeleton, I::failed}, I::queued},
    };
    for (const Case& c : aggregates)
        EXPECT_EQ(deriveAggregateDownloadState(c.states), c.aggregate) << int(c.states.first());

    struct End {
        QList<I> states;
        S state;
    };
    // needsAttention decides first. Otherwise a failure beside a completed item gives
    // completedWithErrors, a failure without one gives failed, and skipped items alone still
    // complete the session.
    const QList<End> ends{
        {{I::completed, I::skipped}, S::completed},
        {{I::completed, I::failed}, S::completedWithErrors},
        {{I::failed, I::cancelled}, S::failed},
        {{I::missed}, S::failed},
        {{I::skipped}, S::completed},
        {{I::needsAttention, I::completed}, S::needsAttention},
        {{I::completed, I::missed}, S::completedWithErrors},
    };
    for (const End& e : ends)
        EXPECT_EQ(deriveTerminalExecutionState(e.states), e.state);

    // A paused download keeps its item at downloading and one waiting for the network keeps it at
    // queued, so neither ends the item. A status text nobody knows also lands on queued.
    EXPECT_EQ(playlistExecutionItemStateForDownloadStatus(DownloadStatus::paused), I::downloading);
    EXPECT_EQ(playlistExecutionItemStateForDownloadStatus(DownloadStatus::merging), I::postProcessing);
    EXPECT_EQ(playlistExecutionItemStateForDownloadStatus(DownloadStatus::waitingForNetwork), I::queued);
    EXPECT_EQ(playlistExecutionItemStateForDownloadStatus(downloadStatusFromDbString("bogus")), I::queued);
}

// The ids go in as {5, 5, 7, 9}. The repeated 5 is planned once, 9 is dropped because the map does
// not hold it, and 5 stands in both lists because it is still running, while the completed 7 is
// only deleted.
TEST(PlaylistExecutionRecords, RemovalPlanCancelsRunningAndDeletesKnownDownloadsOnce)
{
    QHash<qint64, DownloadEntity> downloads;
    DownloadEntity running;
    running.status = DownloadStatus::downloading;
    DownloadEntity done;
    done.status = DownloadStatus::completed;
    downloads.insert(5, running);
    downloads.insert(7, done);
    const PlaylistRemovalPlan plan = PlaylistRemovalPlan::build(downloads, {5, 5, 7, 9});
    EXPECT_EQ(plan.downloadIdsToCancel, QList<qint64>({5}));
    EXPECT_EQ(plan.downloadIdsToDelete, QList<qint64>({5, 7}));
}

} // namespace
