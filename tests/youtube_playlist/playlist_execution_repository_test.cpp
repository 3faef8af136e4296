// The execution repository on a real database file: acceptance and enumeration, preparation claims
// (also two coordinators racing for one execution), finalization and start-up repair.

#include "core/database/app_database.h"
#include "core/errors/general_errors.h"
#include "youtube_playlist/playlist_execution_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

using I = PlaylistExecutionItemState;

// Builds seeds with positions 0 to count - 1. The ids are padded to four digits (v0000, v0001), so
// their text order agrees with their positions. The positions must stay distinct, since a repeated
// one makes the insert fail.
QList<PlaylistExecutionItemSeed> seedsOf(int count)
{
    QList<PlaylistExecutionItemSeed> seeds;
    for (int i = 0; i < count; ++i)
        seeds << PlaylistExecutionItemSeed{QStringLiteral("v%1").arg(i, 4, 10, QLatin1Char('0')),
                                           QStringLiteral("https://www.youtube.com/watch?v=v%1").arg(i), i,
                                           std::nullopt, std::nullopt, std::nullopt, QStringLiteral("{}")};
    return seeds;
}

// Waits for the future and turns its exception into text. An empty answer stands for success, so
// tests check isEmpty() for it; an exception that carries no text would look the same.
template <class T> QString failureText(QFuture<T> future)
{
    try {
        awaitFuture(std::move(future));
    } catch (const Exception& e) {
        // Handlers are tried in order, so the program's own Exception gives its toString() text,
        // which the tests compare word for word, before the general handler falls back on what().
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

using ExecutionAcceptanceTest = ExecutionDbTest;

// One command object is used throughout with a changed id, so fields that are not reset carry
// over: e2 and e3 also ask for a folder and the name Trip.
TEST_F(ExecutionAcceptanceTest, AcceptWritesTheCommandAndReadsItBack)
{
    PlaylistExecutionCommand command = explicitCommand("e1", {});
    command.acceptedItemLimit = 3;
    command.createFolder = true;
    command.requestedCollectionName = "Trip";
    awaitFuture(repository.accept(command));
    // An empty selection is stored as NULL, not as "[]". The text helper writes NULL as "<null>",
    // which keeps it apart from an empty string.
    EXPECT_EQ(text("SELECT selected_video_ids_json FROM playlist_execution_sessions WHERE id = 'e1'"), "<null>");
    const auto session = awaitFuture(repository.getSession("e1"));
    ASSERT_TRUE(session);
    // Acceptance leaves the session enumerating. materializeItems and failEnumeration both require
    // that state and both lead out of it.
    EXPECT_EQ(session->state, PlaylistExecutionState::enumerating);
    EXPECT_EQ(session->controlIntent, PlaylistExecutionControlIntent::run);
    EXPECT_EQ(session->acceptedItemLimit, 3);
    EXPECT_TRUE(session->createFolder);
    EXPECT_EQ(session->requestedCollectionName, QStringLiteral("Trip"));
    EXPECT_EQ(session->organizationState, "pending");
    EXPECT_EQ(session->sourceKind, "fixed_collection");
    EXPECT_EQ(session->createdAt, clock.now());

    EXPECT_FALSE(failureText(repository.accept(command)).isEmpty()) << "an existing id is refused";
    command.id = "e2";
    command.acceptedItemLimit = -1;
    // The limit is checked before anything is written. That is why e2 is still unknown afterwards
    // and the same id can be accepted with a limit of 0.
    EXPECT_TRUE(failureText(repository.accept(command)).contains("acceptedItemLimit"));
    EXPECT_FALSE(awaitFuture(repository.getSession("e2")));
    // A limit of 0 and no limit are different requests and both survive the table.
    command.acceptedItemLimit = 0;
    awaitFuture(repository.accept(command));
    EXPECT_EQ(awaitFuture(repository.getSession("e2"))->acceptedItemLimit, 0);
    command.id = "e3";
    command.acceptedItemLimit.reset();
    awaitFuture(repository.accept(command));
    EXPECT_EQ(awaitFuture(repository.getSession("e3"))->acceptedItemLimit, std::nullopt);
    EXPECT_EQ(text("SELECT accepted_item_count FROM playlist_execution_sessions WHERE id = 'e3'"), "0");

    // These values go in past the repository's own encoding: a list with mixed types, an object
    // where a list belongs, and a state and an intent that are not known. Reading must still
    // answer a session, with the fallbacks of the decoders.
    exec("UPDATE playlist_execution_sessions SET selected_video_ids_json = '[\"a\", 1, \"b\", null]', "
         "excluded_video_ids_json = '{}', state = 'paused', control_intent = 'later' WHERE id = 'e1'");
    const auto odd = awaitFuture(repository.getSessionsByIds({"e1", "missing"}));
    // An id without a row is left out of the answer instead of raising an error, so one session
    // comes back for two ids.
    ASSERT_EQ(odd.size(), 1);
    EXPECT_EQ(odd["e1"].selectedVideoIds, QStringList({"a", "b"}));
    EXPECT_TRUE(odd["e1"].excludedVideoIds.isEmpty());
    EXPECT_EQ(odd["e1"].state, PlaylistExecutionState::failed);
    EXPECT_EQ(odd["e1"].controlIntent, PlaylistExecutionControlIntent::run);
    EXPECT_TRUE(awaitFuture(repository.getSessionsByIds({})).isEmpty());
}

// Materialization writes the items and moves the session from enumerating to preparing as one
// unit. A false answer means that the session does not allow it now; an exception means that items
// were already there or that a row broke a table rule. In both cases the earlier rows stay as they
// were.
TEST_F(ExecutionAcceptanceTest, MaterializationWritesAllSeedsInChunksOrNothing)
{
    using Chunks = QList<std::pair<qsizetype, qsizetype>>;
    // The pairs are half-open ranges of at most 250 seeds, so 600 gives two full chunks and a last
    // one of 100. A count of 0 gives no chunk at all.
    EXPECT_EQ(PlaylistExecutionRepositoryImpl::materializationChunks(600), Chunks({{0, 250}, {250, 500}, {500, 600}}));
    EXPECT_EQ(PlaylistExecutionRepositoryImpl::materializationChunks(250), Chunks({{0, 250}}));
    EXPECT_TRUE(PlaylistExecutionRepositoryImpl::materializationChunks(0).isEmpty());

    awaitFuture(repository.accept(explicitCommand("big", {})));
    // The last argument is the number of warnings from the listing. It is stored beside the
    // resolved total and has no influence on the items.
    EXPECT_TRUE(awaitFuture(repository.materializeItems("big", seedsOf(600), 4)));
    EXPECT_EQ(awaitFuture(repository.countItems("big")), 600);
    EXPECT_EQ(number("SELECT MIN(position) FROM playlist_execution_items"), 0);
    EXPECT_EQ(number("SELECT MAX(position) FROM playlist_execution_items"), 599);
    EXPECT_EQ(number("SELECT COUNT(*) FROM playlist_execution_items WHERE state = 'skeleton' AND title IS NULL"), 600);
    EXPECT_EQ(sessionState("big"), "preparing");
    EXPECT_EQ(number("SELECT resolved_total FROM playlist_execution_sessions WHERE id = 'big'"), 600);
    EXPECT_EQ(number("SELECT enumeration_warning_count FROM playlist_execution_sessions WHERE id = 'big'"), 4);
    // Here the offset comes before the page size: three items starting at position 250.
    // watchItemsPage takes the two the other way round.
    const auto page = awaitFuture(repository.getItemsPage("big", 250, 3));
    ASSERT_EQ(page.size(), 3);
    EXPECT_EQ(page.first().position, 250);
    EXPECT_EQ(page.first().flatMetadataJson, QStringLiteral("{}"));

    // Preparing already, or paused while listing: nothing is written.
    EXPECT_FALSE(awaitFuture(repository.materializeItems("big", seedsOf(1), 0)));
    awaitFuture(repository.accept(explicitCommand("paused", {})));
    exec("UPDATE playlist_execution_sessions SET control_intent = 'pause' WHERE id = 'paused'");
    EXPECT_FALSE(awaitFuture(repository.materializeItems("paused", seedsOf(3), 0)));
    EXPECT_EQ(awaitFuture(repository.countItems("paused")), 0);
    // An execution that does not exist is answered like one that is not ready, with false and no
    // exception.
    EXPECT_FALSE(awaitFuture(repository.materializeItems("missing", seedsOf(3), 0)));

    // Items already there: a state error, and the failing batch leaves nothing of itself.
    awaitFuture(repository.accept(explicitCommand("twice", {})));
    // The item is written past the repository, so the session is still enumerating and passes the
    // state check. That leaves the check for existing items as the one that can refuse.
    seedItems("twice", {{"old"}});
    EXPECT_EQ(failureText(repository.materializeItems("twice", seedsOf(300), 0)),
              "Bad state: playlist_execution_already_materialized");
    EXPECT_EQ(awaitFuture(repository.countItems("twice")), 1);
    EXPECT_EQ(sessionState("twice"), "enumerating");

    // A seed that breaks the table's rules in the third chunk takes the first two with it.
    awaitFuture(repository.accept(explicitCommand("broken", {})));
    QList<PlaylistExecutionItemSeed> broken = seedsOf(600);
    // Index 550 lies in the third chunk, 500 to 600, and position 3 was already used by the first
    // chunk. The clash therefore comes after 500 rows were inserted, and these have to be rolled
    // back.
    broken[550].position = 3;
    EXPECT_FALSE(failureText(repository.materializeItems("broken", broken, 0)).isEmpty());
    EXPECT_EQ(awaitFuture(repository.countItems("broken")), 0);
    EXPECT_EQ(sessionState("broken"), "enumerating");

    awaitFuture(repository.accept(explicitCommand("empty", {})));
    // An empty listing is a valid result and still moves the session on to preparing. It is
    // finalizePreparation that later fails a session without items.
    EXPECT_TRUE(awaitFuture(repository.materializeItems("empty", {}, 0)));
    EXPECT_EQ(sessionState("empty"), "preparing");
    EXPECT_EQ(number("SELECT resolved_total FROM playlist_execution_sessions WHERE id = 'empty'"), 0);

    // The session is preparing by now, so its listing can no longer fail and the message is not
    // stored.
    EXPECT_FALSE(awaitFuture(repository.failEnumeration("empty", "boom")));
    awaitFuture(repository.accept(explicitCommand("listing", {})));
    EXPECT_TRUE(awaitFuture(repository.failEnumeration("listing", "Exception: no network")));
    EXPECT_EQ(sessionState("listing"), "failed");
    EXPECT_EQ(text("SELECT error_summary FROM playlist_execution_sessions WHERE id = 'listing'"),
              "Exception: no network");
    EXPECT_GT(number("SELECT terminal_at FROM playlist_execution_sessions WHERE id = 'listing'"), 0);
}

// The sessions are created one second apart, which gives "newest first" a definite order. Of p0 to
// p54 the query keeps 50, so p0 to p4 drop out.
TEST_F(ExecutionAcceptanceTest, WatchedQueriesFollowTheirTables)
{
    for (int i = 0; i < 55; ++i) {
        seedSession(QStringLiteral("p%1").arg(i), i == 0 ? "awaitingChoice" : "active",
                    {{"history_projection", QStringLiteral("item")}});
        clock.advance(std::chrono::seconds(1));
    }
    // Both extra sessions are newer than p54 and would head the list if they were let in. "done"
    // is completed, and "grouped" lacks the item projection.
    seedSession("done", "completed", {{"history_projection", QStringLiteral("item")}});
    seedSession("grouped", "active");
    const std::unique_ptr<db::WatchQuery> pending = repository.watchPendingItemSessions();
    QSignalSpy changed(pending.get(), &db::WatchQuery::changed);
    // An answer may already have come while a seeding job waited on the event loop.
    const auto since = [](QSignalSpy& spy, qsizetype before) { return spy.size() > before || spy.wait(60000); };
    // The count is taken before the step that causes an answer, so an answer that arrives before
    // the wait begins is still noticed.
    qsizetype before = changed.size();
    pending->start();
    ASSERT_TRUE(since(changed, before));
    const auto sessions = pending->current().value<QList<PlaylistExecutionSession>>();
    EXPECT_EQ(sessions.size(), 50);
    EXPECT_EQ(sessions.first().id, "p54") << "newest first";

    clock.advance(std::chrono::seconds(100));
    before = changed.size();
    seedSession("new", "awaitingChoice", {{"history_projection", QStringLiteral("item")}});
    ASSERT_TRUE(since(changed, before));
    EXPECT_EQ(pending->current().value<QList<PlaylistExecutionSession>>().first().id, "new");

    seedItems("p1", {{"a"}, {"b"}, {"c"}});
    // Page size first, then offset: two items after skipping one, which gives b and c.
    const std::unique_ptr<db::WatchQuery> page = repository.watchItemsPage("p1", 2, 1);
    QSignalSpy pageChanged(page.get(), &db::WatchQuery::changed);
    before = pageChanged.size();
    page->start();
    ASSERT_TRUE(since(pageChanged, before));
    auto items = page->current().value<QList<PlaylistExecutionItem>>();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.first().videoId, "b");
    before = pageChanged.size();
    exec("UPDATE playlist_execution_items SET state = 'queued' WHERE video_id = 'c'");
    ASSERT_TRUE(since(pageChanged, before));
    EXPECT_EQ(page->current().value<QList<PlaylistExecutionItem>>().last().state, I::queued);
}

using ExecutionClaimTest = ExecutionDbTest;

// A claim takes the skeleton with the lowest position, makes it enriching, writes owner and
// attempt into the row and counts the attempt. Later writes for the item must name the same owner
// and attempt, or they change nothing and answer false.
TEST_F(ExecutionClaimTest, ClaimsTakeSkeletonsInOrderAndOnlyForRunningSessions)
{
    seedSession("e");
    seedItems("e", {{"a"}, {"b"}, {"c"}});
    const auto first = awaitFuture(repository.claimNextForPreparation("e", "att-1", "owner-A"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->videoId, "a");
    EXPECT_EQ(first->state, I::enriching);
    EXPECT_EQ(first->runtimeOwnerId, QStringLiteral("owner-A"));
    EXPECT_EQ(number("SELECT attempt_count FROM playlist_execution_items WHERE video_id = 'a'"), 1);
    const auto second = awaitFuture(repository.claimNextForPreparation("e", "att-2", "owner-A"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->videoId, "b");

    // Put back on pause, it is taken again before higher positions.
    EXPECT_TRUE(awaitFuture(repository.deferPausedPreparation(*first)));
    // Deferring has to restore the state and also clear the owner, because a skeleton that still
    // has an owner is passed over by later claims. The attempt count is not taken back, so the
    // next claim brings it to 2.
    EXPECT_EQ(itemState("e", "a"), "skeleton");
    EXPECT_EQ(text("SELECT runtime_owner_id FROM playlist_execution_items WHERE video_id = 'a'"), "<null>");
    EXPECT_EQ(awaitFuture(repository.claimNextForPreparation("e", "att-3", "owner-A"))->videoId, "a");
    EXPECT_EQ(number("SELECT attempt_count FROM playlist_execution_items WHERE video_id = 'a'"), 2);

    // A lost claim writes nothing.
    EXPECT_FALSE(awaitFuture(repository.updatePreview("e", "b", QString("owner-B"), QString("att-2"), "T", {}, {})));
    // With the matching owner and attempt the preview is written, and the same call moves the item
    // from enriching to extracting.
    EXPECT_TRUE(awaitFuture(repository.updatePreview("e", "b", QString("owner-A"), QString("att-2"), "T", "Au", {})));
    EXPECT_EQ(itemState("e", "b"), "extracting");
    // The owner alone is not enough. A write from another attempt of the same owner is refused
    // too, so a late result cannot overwrite a newer attempt.
    EXPECT_FALSE(awaitFuture(repository.updateItemState("e", "b", QString("owner-A"), QString("att-9"), I::failed)));
    EXPECT_EQ(itemState("e", "b"), "extracting");

    // Links keep positive ids once, in order; none left writes nothing.
    const qint64 d9 = insertDownload("queued");
    const qint64 d4 = insertDownload("queued");
    EXPECT_FALSE(awaitFuture(repository.linkDownloads({0, -3}, "e", "b", QString("owner-A"), QString("att-2"))));
    EXPECT_EQ(itemState("e", "b"), "extracting");
    // The first id left after dropping repeats becomes download_id, and the whole list goes into
    // the JSON column. Linking also ends the claim: the item becomes queued and has no owner any
    // more.
    EXPECT_TRUE(awaitFuture(repository.linkDownloads({d9, d9, d4}, "e", "b", QString("owner-A"), QString("att-2"))));
    EXPECT_EQ(number("SELECT download_id FROM playlist_execution_items WHERE video_id = 'b'"), d9);
    EXPECT_EQ(text("SELECT download_ids_json FROM playlist_execution_items WHERE video_id = 'b'"),
              QStringLiteral("[%1,%2]").arg(d9).arg(d4));
    EXPECT_EQ(itemState("e", "b"), "queued");
    EXPECT_EQ(text("SELECT runtime_owner_id FROM playlist_execution_items WHERE video_id = 'b'"), "<null>");
    // Only b counts, as it is queued with its downloads. The item a is claimed again at this point
    // but has no download yet.
    EXPECT_EQ(awaitFuture(repository.countMaterializedInFlight("e")), 1);

    // What a session allows.
    struct Guard {
        const char* name;
        const char* update;
    };
    const QList<Guard> guards{
        {"paused", "UPDATE playlist_execution_sessions SET control_intent = 'pause'"},
        {"organisation needs the user", "UPDATE playlist_execution_sessions SET organization_state = 'needs_attention'"},
        {"terminal", "UPDATE playlist_execution_sessions SET state = 'completed'"},
    };
    // Each session is seeded as preparing with one free skeleton, so the single update of the case
    // is all that separates it from a session that can be claimed.
    for (const Guard& g : guards) {
        SCOPED_TRACE(g.name);
        seedSession(g.name);
        seedItems(g.name, {{"x"}});
        exec(QString::fromLatin1(g.update) + " WHERE id = ?", {QString::fromLatin1(g.name)});
        EXPECT_FALSE(awaitFuture(repository.claimNextForPreparation(g.name, "att", "owner-A")));
        EXPECT_EQ(itemState(g.name, "x"), "skeleton");
    }
    seedSession("leftovers");
    seedItems("leftovers", {{"live", "skeleton", {}, {}, QString("liveWatch")},
                            {"taken", "skeleton", {}, {}, {}, QString("owner-Z")},
                            {"now", "skeleton", {}, {}, QString("immediate")}});
    // The item "now" has the highest position and is taken all the same, since a live watch and a
    // skeleton with an owner are both passed over. After that nothing claimable is left.
    EXPECT_EQ(awaitFuture(repository.claimNextForPreparation("leftovers", "att", "owner-A"))->videoId, "now");
    EXPECT_FALSE(awaitFuture(repository.claimNextForPreparation("leftovers", "att", "owner-A")));

    // A blank attempt id counts as not supplied. An owner without an attempt is a wrong call, so
    // it raises an exception instead of answering that there is nothing to claim.
    EXPECT_EQ(failureText(repository.claimNextForPreparation("e", " ", "owner-A")),
              "Invalid argument(s) (runtimeOwnerId): runtimeOwnerId and runtimeAttemptId must be supplied together");
}

// Forty claims are made for thirty items, so exactly ten must come back empty. Fewer would mean an
// item given out twice, more an item left behind.
TEST_F(ExecutionClaimTest, TwoCoordinatorsRacingNeverHoldTheSameItem)
{
    seedSession("race");
    QList<SeededItem> items;
    for (int i = 0; i < 30; ++i)
        items << SeededItem{QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0'))};
    seedItems("race", items);
    // Both send their claims at once; the worker runs them interleaved, one unit at a time.
    QList<QFuture<std::optional<PlaylistExecutionItem>>> claims;
    // The futures are collected without waiting for any of them, so the claims of both owners are
    // under way together. Awaiting inside this loop would run them one after the other and remove
    // the race.
    for (int i = 0; i < 20; ++i) {
        claims << repository.claimNextForPreparation("race", QStringLiteral("a%1").arg(i), "owner-A");
        claims << repository.claimNextForPreparation("race", QStringLiteral("b%1").arg(i), "owner-B");
    }
    QSet<QString> taken;
    int none = 0;
    for (auto& f : claims) {
        const auto item = awaitFuture(f);
        if (!item) {
            ++none;
            continue;
        }
        EXPECT_FALSE(taken.contains(item->videoId)) << item->videoId.toStdString();
        taken.insert(item->videoId);
        // The owner in the row is compared with the owner in the answer, which would differ if a
        // later claim had overwritten an earlier one.
        EXPECT_EQ(text("SELECT runtime_owner_id FROM playlist_execution_items WHERE video_id = ?", {item->videoId}),
                  *item->runtimeOwnerId);
    }
    EXPECT_EQ(taken.size(), 30);
    EXPECT_EQ(none, 10);
    EXPECT_EQ(number("SELECT MAX(attempt_count) FROM playlist_execution_items"), 1);
}

TEST_F(ExecutionClaimTest, FinalizationDerivesTheSessionFromItsItems)
{
    struct Case {
        QStringList states;
        QString session;
    };
    // The unfinished states decide first: one queued item keeps the session active, and
    // awaitingChoice wins over failed and completed items beside it. The unknown text "bogus" is
    // read as failed, and so its session fails.
    const QList<Case> cases{
        {{"completed", "skipped"}, "completed"},
        {{"completed", "failed"}, "completed_with_errors"},
        {{"failed", "cancelled"}, "failed"},
        {{"missed"}, "failed"},
        {{"skipped"}, "completed"},
        {{"needs_attention", "completed"}, "needs_attention"},
        {{"completed", "queued"}, "active"},
        {{"awaitingChoice", "failed", "completed"}, "awaitingChoice"},
        {{"bogus"}, "failed"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString id = QStringLiteral("f%1").arg(n++);
        SCOPED_TRACE(c.states.join(',').toStdString());
        seedSession(id);
        QList<SeededItem> items;
        // The video id is the state followed by the index, such as "failed1" for the second item
        // of f1. The reopening below finds its item by that name.
        for (const QString& s : c.states)
            items << SeededItem{s + QString::number(items.size()), s};
        seedItems(id, items);
        awaitFuture(repository.finalizePreparation(id));
        EXPECT_EQ(sessionState(id), c.session);
        // terminal_at must be set exactly when the session has ended, and needs_attention counts
        // as an end here.
        const bool terminal = c.session != "active" && c.session != "awaitingChoice";
        EXPECT_EQ(db::isNull(value("SELECT terminal_at FROM playlist_execution_sessions WHERE id = ?", {id})),
                  !terminal);
    }

    // Reopened by a retry that added unfinished work: active again, without its terminal time.
    exec("UPDATE playlist_execution_items SET state = 'skeleton' WHERE execution_id = 'f1' AND video_id = 'failed1'");
    exec("UPDATE playlist_execution_sessions SET state = 'preparing' WHERE id = 'f1'");
    awaitFuture(repository.finalizePreparation("f1"));
    EXPECT_EQ(sessionState("f1"), "active");
    EXPECT_TRUE(db::isNull(value("SELECT terminal_at FROM playlist_execution_sessions WHERE id = 'f1'")));

    // Without items there is nothing to derive a state from, so the session fails with a reason of
    // its own.
    seedSession("none");
    awaitFuture(repository.finalizePreparation("none"));
    EXPECT_EQ(sessionState("none"), "failed");
    EXPECT_EQ(text("SELECT error_summary FROM playlist_execution_sessions WHERE id = 'none'"),
              "playlist_contains_no_downloadable_items");

    // A cancelled session is left as it is. Its one completed item would otherwise make it
    // completed.
    seedSession("stopped", "cancelled");
    seedItems("stopped", {{"a", "completed"}});
    awaitFuture(repository.finalizePreparation("stopped"));
    EXPECT_EQ(sessionState("stopped"), "cancelled");
}

// Resuming turns the waiting items back into skeletons and the session to preparing, so that
// claims can find them. On pause it changes nothing, and a second call answers false because
// nothing waits any more.
TEST_F(ExecutionClaimTest, AwaitingChoiceResumesOnlyWhenRunning)
{
    seedSession("w", "awaitingChoice", {{"control_intent", QStringLiteral("pause")}});
    seedItems("w", {{"a", "awaitingChoice"}, {"b", "completed"}});
    EXPECT_FALSE(awaitFuture(repository.resumeAwaitingChoice("w")));
    EXPECT_EQ(itemState("w", "a"), "awaitingChoice");
    exec("UPDATE playlist_execution_sessions SET control_intent = 'run'");
    EXPECT_TRUE(awaitFuture(repository.resumeAwaitingChoice("w")));
    EXPECT_EQ(itemState("w", "a"), "skeleton");
    EXPECT_EQ(sessionState("w"), "preparing");
    EXPECT_FALSE(awaitFuture(repository.resumeAwaitingChoice("w")));
}

TEST_F(ExecutionClaimTest, StartUpRepairPutsUnclaimedWorkBackAndFailsHalfStartedDownloads)
{
    // Four items below share this one queued download, so their different outcomes come from the
    // items' own columns and not from the download.
    const qint64 d = insertDownload("queued");
    seedSession("old");
    clock.advance(std::chrono::seconds(5));
    seedSession("older-but-paused", "active", {{"control_intent", QStringLiteral("pause")}});
    seedSession("waiting", "awaitingChoice");
    seedSession("org", "active", {{"organization_state", QStringLiteral("needs_attention")}});
    seedItems("old", {{"unclaimed", "enriching"},
                      {"claimed", "extracting", {}, {}, {}, QString("owner-dead")},
                      {"linked", "skeleton", d},
                      {"done", "completed", d},
                      {"watched", "skeleton", d},
                      {"admitted", "enriching", d, {}, {}, QString("owner-dead")}});
    // A live download the watch took back before its first byte, and one admitted again after it.
    exec("UPDATE playlist_execution_items SET trigger_kind = 'liveWatch', live_status = 'is_live' WHERE video_id = 'watched'");
    exec("UPDATE playlist_execution_items SET live_status = 'is_live' WHERE video_id = 'admitted'");
    seedItems("older-but-paused", {{"p", "enriching"}});

    // Only "old" is offered for recovery: one of the others is paused, one waits for a choice, and
    // the organization of the last needs attention.
    const auto recoverable = awaitFuture(repository.getRecoverableSessions());
    ASSERT_EQ(recoverable.size(), 1);
    EXPECT_EQ(recoverable.first().id, "old");

    awaitFuture(repository.recoverInterruptedPreparation());
    EXPECT_EQ(itemState("old", "unclaimed"), "skeleton");
    EXPECT_EQ(itemState("old", "claimed"), "extracting") << "a claim is the source recovery's to release";
    // A skeleton that already has a download was caught between getting it and being started
    // again. It is failed with its own message instead of being prepared a second time.
    EXPECT_EQ(itemState("old", "linked"), "failed");
    EXPECT_EQ(text("SELECT error_message FROM playlist_execution_items WHERE video_id = 'linked'"),
              "retry_dispatch_interrupted");
    EXPECT_EQ(itemState("old", "done"), "completed");
    EXPECT_EQ(itemState("old", "watched"), "skeleton") << "it waits for the watch's next look";
    EXPECT_EQ(itemState("old", "admitted"), "skeleton") << "it goes on with its download";
    // This item is released although it had an owner, unlike "claimed", which has no live
    // download. Left in place, the old owner would keep new claims away from it.
    EXPECT_EQ(text("SELECT IFNULL(runtime_owner_id, '-') FROM playlist_execution_items WHERE video_id = 'admitted'"), "-");
    EXPECT_EQ(itemState("older-but-paused", "p"), "enriching");
    // The session remains preparing, so the skeletons restored here can be claimed again.
    EXPECT_EQ(sessionState("old"), "preparing");
}

} // namespace
