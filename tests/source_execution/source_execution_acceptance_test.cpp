// Accepting source executions on a real database file: the validation codes, replay of a
// re-submitted payload against what acceptance wrote, and batches stored whole or not at all.

#include "core/database/app_database.h"
#include "features/source_execution/data/source_execution_repository.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Position and id are separate arguments because acceptance checks each for duplicates on its own.
SourceExecutionAcceptedItem itemAt(qint64 position, const QString& id)
{
    SourceExecutionAcceptedItem item;
    item.platform = VideoPlatform::youtube;
    item.canonicalMediaId = id;
    item.rawUrl = QStringLiteral("https://www.youtube.com/watch?v=") + id;
    item.position = position;
    item.title = QStringLiteral("Clip ") + id;
    return item;
}

// Builds an acceptance that passes validation, so a test can spoil one field and know which rule
// answered. Positions run from 0 and media ids are m0, m1 and so on. The submission id follows
// from the execution id, but the media ids repeat between acceptances: duplicates are refused
// within one execution, not across several.
SourceExecutionAcceptance acceptanceOf(const QString& id, int items = 2)
{
    SourceExecutionAcceptance a;
    a.executionId = id;
    a.submissionId = QStringLiteral("sub-") + id;
    a.sourceKind = SourceKind::channel;
    a.sourcePlatform = VideoPlatform::youtube;
    a.canonicalSourceId = QStringLiteral("UCsource");
    a.sourceUrl = QStringLiteral("https://www.youtube.com/@source/videos");
    a.title = QStringLiteral("Source");
    a.defaultPresetJson = QStringLiteral(R"({"id":"p","maxResolution":720})");
    a.organization.destinationPath = QStringLiteral("/library/Source");
    a.organization.collectionName = QStringLiteral("Source");
    for (int i = 0; i < items; ++i)
        a.items << itemAt(i, QStringLiteral("m%1").arg(i));
    return a;
}

class SourceExecutionAcceptanceTest : public TempEnvTest {
protected:
    // The database path comes from the base class, which is built first. The repository shares the
    // same database object, so SQL run directly by a test sees what the repository wrote.
    SourceExecutionAcceptanceTest()
        : database(std::make_shared<db::AppDatabase>(db::AppDatabase::Options{.path = env.path("app.db")})),
          repository(database)
    {
    }

    // Reduces an outcome to one string: the conflict code, "other: " with the message for a
    // different exception, or empty when nothing was thrown. A test expecting a code therefore
    // fails on unexpected success as well, and the text shows what happened instead.
    template <class T> QString conflict(QFuture<T> future)
    {
        try {
            awaitFuture(std::move(future));
        } catch (const SourceExecutionAcceptanceConflict& e) {
            return e.code();
        } catch (const std::exception& e) {
            return QStringLiteral("other: ") + QString::fromUtf8(e.what());
        }
        return {};
    }
    // For queries that yield a single integer; std::get throws if the value has another type, for
    // example NULL. The SQL is captured by value so the queued work does not depend on the
    // caller's string.
    qint64 count(const QString& sql)
    {
        const db::SqlValue v = awaitFuture(
            database->run<db::SqlValue>([sql](db::SqliteConnection& c) { return c.selectValue(sql); }));
        return std::get<qint64>(v);
    }

    // Must stay declared before the repository: members are initialised in declaration order, and
    // the repository is constructed from this pointer.
    std::shared_ptr<db::AppDatabase> database;
    SourceExecutionRepository repository;
};

TEST_F(SourceExecutionAcceptanceTest, ValidationRefusesBadAcceptancesBeforeWriting)
{
    struct Case {
        const char* code;
        std::function<void(SourceExecutionAcceptance&)> spoil;
    };
    // Blank text counts as missing, so a single space fails the id check. The two position rows
    // cover both halves of their shared code: setting the second item to 0 collides with the
    // first, and -1 is out of range without any collision.
    const QList<Case> cases{
        {"execution_and_submission_ids_are_required", [](auto& a) { a.submissionId = " "; }},
        {"empty_selection", [](auto& a) { a.items.clear(); }},
        {"item_identity_and_url_are_required", [](auto& a) { a.items[1].rawUrl = "  "; }},
        {"duplicate_item_identity", [](auto& a) { a.items[1].canonicalMediaId = a.items[0].canonicalMediaId; }},
        {"invalid_or_duplicate_item_position", [](auto& a) { a.items[1].position = 0; }},
        {"invalid_or_duplicate_item_position", [](auto& a) { a.items[0].position = -1; }},
    };
    for (const Case& c : cases) {
        // A fresh acceptance for each case keeps one spoiled field from leaking into the next.
        SourceExecutionAcceptance a = acceptanceOf("bad");
        c.spoil(a);
        EXPECT_EQ(conflict(repository.acceptExplicit(a)), QString::fromLatin1(c.code));
    }
    // Checked after all the refusals, so a session row left behind by any of them would show up
    // here.
    EXPECT_EQ(count("SELECT COUNT(*) FROM playlist_execution_sessions"), 0);
    EXPECT_EQ(SourceExecutionAcceptanceConflict("empty_batch").toString(),
              "source_execution_acceptance_conflict:empty_batch");
}

TEST_F(SourceExecutionAcceptanceTest, AReSubmissionReplaysOnlyWhileThePayloadIsTheSame)
{
    SourceExecutionAcceptance a = acceptanceOf("e1");
    // Takes position 2 because acceptanceOf already used 0 and 1.
    SourceExecutionAcceptedItem live = itemAt(2, "live1");
    live.triggerKind = SourceExecutionTriggerKind::liveWatch;
    live.liveStatus = QStringLiteral("is_upcoming");
    live.scheduledStartAt = QDateTime::fromSecsSinceEpoch(1900000000);
    a.items << live;
    a.requestedAction = SourceExecutionRequestedAction::watchLive;
    // The flag in the result is false for the first acceptance and true for the second, which must
    // return the same execution id and add no rows, as the counts below confirm.
    EXPECT_EQ(awaitFuture(repository.acceptExplicit(a)), (SourceExecutionAcceptanceResult{"e1", false}));
    EXPECT_EQ(awaitFuture(repository.acceptExplicit(a)), (SourceExecutionAcceptanceResult{"e1", true}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM playlist_execution_sessions"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM playlist_execution_items"), 3);
    // The first probe is due at the moment of creation, even though the stream has a scheduled
    // start, and the watch lasts seven days: 7 * 86400 is 604800 seconds. The trigger filter
    // leaves just the live item, hence a count of 1.
    EXPECT_EQ(count("SELECT COUNT(*) FROM playlist_execution_items WHERE trigger_kind = 'liveWatch' AND "
                    "next_probe_at = created_at AND watch_deadline_at = created_at + 604800"),
              1);
    EXPECT_EQ(count("SELECT accepted_item_count FROM playlist_execution_sessions"), 3);
    EXPECT_EQ(count("SELECT create_folder FROM playlist_execution_sessions"), 1);

    // These four fields are not part of the comparison, so changing them all at once under the
    // same submission id is still a replay.
    SourceExecutionAcceptance cosmetic = a;
    cosmetic.title = "Other";
    cosmetic.thumbnail = "https://t.test/x.jpg";
    cosmetic.reportedTotal = 99;
    cosmetic.requestedAction = SourceExecutionRequestedAction::run;
    EXPECT_TRUE(awaitFuture(repository.acceptExplicit(cosmetic)).replayed);

    // Each change alone must be enough to refuse the replay. An item's title is compared although
    // the execution's own title is not, and a new execution id does not make a reused submission
    // id acceptable.
    const QList<std::function<void(SourceExecutionAcceptance&)>> changes{
        [](auto& x) { x.executionId = "e2"; },
        [](auto& x) { x.defaultPresetJson = "{}"; },
        [](auto& x) { x.organization.destinationPath = "/elsewhere"; },
        [](auto& x) { x.items[0].title = "Renamed"; },
    };
    for (const auto& change : changes) {
        SourceExecutionAcceptance changed = a;
        change(changed);
        EXPECT_EQ(conflict(repository.acceptExplicit(changed)), "submission_id_reused_with_different_payload");
    }
    // Once the live watch moved the probe, the stored execution no longer holds what was accepted.
    awaitFuture(database->run<void>([](db::SqliteConnection& c) {
        // Touches one row of the three, and moving it by a minute is enough for the next replay to
        // be refused.
        c.execute(QStringLiteral("UPDATE playlist_execution_items SET next_probe_at = next_probe_at + 60 WHERE "
                                 "trigger_kind = 'liveWatch'"));
    }));
    EXPECT_EQ(conflict(repository.acceptExplicit(a)), "submission_id_reused_with_different_payload");
}

TEST_F(SourceExecutionAcceptanceTest, ABatchIsStoredWholeOrNotAtAll)
{
    QList<SourceExecutionAcceptance> batch{acceptanceOf("b1"), acceptanceOf("b2"), acceptanceOf("b3")};
    for (auto& a : batch)
        a.batchSubmissionId = "batch-1";
    EXPECT_EQ(conflict(repository.acceptExplicitBatch({})), "empty_batch");

    // One member without the id is enough to refuse the batch.
    QList<SourceExecutionAcceptance> unshared = batch;
    unshared[1].batchSubmissionId.reset();
    EXPECT_EQ(conflict(repository.acceptExplicitBatch(unshared)), "batch_submission_id_must_be_shared");
    QList<SourceExecutionAcceptance> twice = batch;
    // The execution ids still differ here, so a repeated submission id is refused on its own.
    twice[2].submissionId = twice[0].submissionId;
    EXPECT_EQ(conflict(repository.acceptExplicitBatch(twice)), "duplicate_batch_execution_or_submission_id");

    // The third conflicts with what is stored: none of the three stays.
    SourceExecutionAcceptance stored = acceptanceOf("elsewhere");
    // Holds the third member's submission id under another execution id. The first two members are
    // valid by themselves, which makes the later row count meaningful.
    stored.submissionId = batch[2].submissionId;
    ASSERT_FALSE(awaitFuture(repository.acceptExplicit(stored)).replayed);
    EXPECT_EQ(conflict(repository.acceptExplicitBatch(batch)), "submission_id_reused_with_different_payload");
    // The one remaining session is the one stored beforehand; b1 and b2 left nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM playlist_execution_sessions"), 1);

    // Only the conflicting id changes. Members b1 and b2 go in again under their old ids.
    batch[2].submissionId = "sub-b3-new";
    const QList<SourceExecutionAcceptanceResult> results = awaitFuture(repository.acceptExplicitBatch(batch));
    // An ASSERT, since the next line indexes the third result. Results come back in the order of
    // the batch.
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[2], (SourceExecutionAcceptanceResult{"b3", false}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM playlist_execution_sessions WHERE batch_submission_id = 'batch-1'"), 3);
}

} // namespace
