/*
 * Runs single SQL writes against a temporary database and checks which of three revision counters
 * rise after them. A test inserts its fixture rows with exec, queues writes with the expected
 * outcome, and hands the queue to check, which reads the revision before and after each write. All
 * cases of a test share one database, so a write sees the rows as the earlier ones left them and
 * the order of the queue matters. The first test covers downloads and their tags, the second
 * playlist execution sessions and their items.
 */
#include "core/database/app_database.h"
#include "features/home/data/history/download_history_repository_impl.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Which of the history's three counters each write raises, column by column: what decides whether
// a shown page is reloaded, patched in place, or left alone.
class DownloadHistoryRevisionTriggersTest : public TempEnvTest {
protected:
    // Members are built in declaration order, so db has to stay declared above repository, which
    // takes it here.
    DownloadHistoryRevisionTriggersTest() : db(db::AppDatabase::Options{.path = env.path("app.db")}), repository(db) {}

    // Waits for the write to finish, so a revision read afterwards sees its effect. The text is
    // captured by value because the statement runs inside the job given to db.
    void exec(const QString& text)
    {
        awaitFuture(db.run<void>([text](db::SqliteConnection& c) { c.execute(text); }));
    }

    // One write and whether it must raise each counter; false means the counter must stay put, not
    // that it is ignored.
    struct Case {
        QString write;
        bool membership, lifecycle, metadata;
    };

    void check(const QList<Case>& cases)
    {
        for (const Case& c : cases) {
            // Read again for each case, so rises from fixtures and earlier cases don't count.
            const DownloadHistoryRevision before = awaitFuture(repository.readRevision());
            exec(c.write);
            const DownloadHistoryRevision after = awaitFuture(repository.readRevision());
            const std::string name = c.write.toStdString();
            // Compares two booleans, so a missing rise and an unwanted one both fail. The size of
            // a rise is not checked: a write that raises a counter by 1 or by 3 passes alike.
            EXPECT_EQ(after.membership > before.membership, c.membership) << name;
            EXPECT_EQ(after.lifecycle > before.lifecycle, c.lifecycle) << name;
            EXPECT_EQ(after.metadata > before.metadata, c.metadata) << name;
        }
    }

    db::AppDatabase db;
    DownloadHistoryRepositoryImpl repository;
};

// setDownload(3, "title = 'H'") gives UPDATE downloads SET title = 'H' WHERE id = 3. The id is
// filled in by a second arg call over the finished text, so an assignment must not itself contain
// a percent sign followed by a digit.
QString setDownload(int id, const QString& assignment)
{
    return QStringLiteral("UPDATE downloads SET %1 WHERE id = %2").arg(assignment).arg(id);
}

TEST_F(DownloadHistoryRevisionTriggersTest, DownloadsAndTheirTags)
{
    // 1 and 2 visible, 3 hidden from the history.
    exec("INSERT INTO downloads (id, url, filename, save_path, status, created_at, updated_at) VALUES "
         "(1, 'https://v.test/1', 'a.mp4', '/m', 'queued', 100, 0), (2, 'https://v.test/2', 'b.mp4', '/m', "
         "'queued', 100, 0)");
    exec("INSERT INTO downloads (id, url, filename, save_path, status, created_at, updated_at, history_visible) "
         "VALUES (3, 'https://v.test/3', 'c.mp4', '/m', 'queued', 100, 0, 0)");
    // Makes the three flags read as a table: x is a rise, o is none, in the order membership,
    // lifecycle, metadata.
    const bool o = false, x = true;
    QList<Case> cases;
    // Membership and metadata: the two columns that both key an entry and show in it.
    for (const char* column : {"url", "filename"})
        cases << Case{setDownload(1, QString("%1 = 'new-%1'").arg(column)), x, o, x};
    for (const char* assignment : {"source_kind = 'tiktok_post'", "source_selection_id = 'tiktok_post_1'",
                                   "playlist_id = 'yt_list'", "download_method = 'gallerydl'"})
        cases << Case{setDownload(1, assignment), x, o, o};
    // Download 1 was inserted as queued, so this is a real change of status.
    cases << Case{setDownload(1, "status = 'downloading'"), o, x, o};
    // These assignments pile up on download 1; created_at, for instance, goes from 100 to 200.
    for (const char* assignment :
         {"save_path = '/other'", "thumbnail = 't.jpg'", "local_thumbnail_path = '/t.jpg'", "platform = 'vimeo'",
          "created_at = 200", "title = 'T'", "uploader = 'U'", "quality_label = '1080p'", "source_url = 'https://s'",
          "total_bytes = 9", "duration = 60", "view_count = 7", "playlist_title = 'P'", "playlist_index = 3",
          "is_watched = 1"})
        cases << Case{setDownload(1, assignment), o, o, x};
    // Progress and bookkeeping move nothing.
    for (const char* assignment : {"downloaded_bytes = 5", "speed = 100", "error_message = 'e'", "retry_count = 2",
                                   "user_note = 'n'", "priority = 1", "queue_position = 4", "updated_at = 300"})
        cases << Case{setDownload(1, assignment), o, o, o};
    // A hidden download's columns move nothing; its flags move membership.
    for (const char* assignment : {"title = 'H'", "status = 'failed'", "filename = 'h.mp4'", "playlist_id = 'yt_h'"})
        cases << Case{setDownload(3, assignment), o, o, o};
    // Tags of visible downloads are metadata; of hidden ones nothing.
    cases << Case{"INSERT INTO download_tags (id, download_id, tag, created_at) VALUES (1, 1, 'a', 0)", o, o, x};
    cases << Case{"UPDATE download_tags SET tag = 'b' WHERE id = 1", o, o, x};
    // Moves the tag between two visible downloads, so it stays in the history but under another
    // entry.
    cases << Case{"UPDATE download_tags SET download_id = 2 WHERE id = 1", o, o, x};
    // The tag belongs to download 2 by now, which is visible as well.
    cases << Case{"DELETE FROM download_tags WHERE id = 1", o, o, x};
    cases << Case{"INSERT INTO download_tags (id, download_id, tag, created_at) VALUES (2, 3, 'a', 0)", o, o, o};
    // Showing download 3 brings in its tag too, yet this counts as membership alone.
    cases << Case{setDownload(3, "history_visible = 1"), x, o, o};
    // While download 1 is vaulted its title is edited without effect; taking it out again raises
    // membership a second time.
    cases << Case{setDownload(1, "is_vaulted = 1"), x, o, o};
    cases << Case{setDownload(1, "title = 'in the vault'"), o, o, o};
    cases << Case{setDownload(1, "is_vaulted = 0"), x, o, o};
    // Inserted and deleted rows: only visible ones count.
    cases << Case{"INSERT INTO downloads (id, url, filename, save_path, status, created_at, updated_at, is_vaulted) "
                  "VALUES (4, 'u4', 'd.mp4', '/m', 'queued', 100, 0, 1)",
                  o, o, o};
    // Row 4 was vaulted from its insertion, so the history loses nothing when it goes.
    cases << Case{"DELETE FROM downloads WHERE id = 4", o, o, o};
    cases << Case{"INSERT INTO downloads (id, url, filename, save_path, status, created_at, updated_at) VALUES (5, "
                  "'u5', 'e.mp4', '/m', 'queued', 100, 0)",
                  x, o, o};
    cases << Case{"DELETE FROM downloads WHERE id = 5", x, o, o};
    // Up to here the cases are only text; they run now, top to bottom.
    check(cases);
}

TEST_F(DownloadHistoryRevisionTriggersTest, ExecutionsAndTheirItems)
{
    // The arguments are id, projection, state, but the state lands before the projection in the
    // statement, hence %3 ahead of %2.
    const auto session = [](const QString& id, const QString& projection, const QString& state) {
        return QStringLiteral("INSERT INTO playlist_execution_sessions (id, source_url, title, state, selection_mode, "
                              "default_preset_json, history_projection, created_at, updated_at) VALUES ('%1', "
                              "'https://s.test/l', 'Title', '%3', 'all', '{}', '%2', 100, 0)")
            .arg(id, projection, state);
    };
    const auto item = [](const QString& execution, const QString& video) {
        return QStringLiteral("INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, "
                              "state) VALUES ('%1', '%2', 'https://v.test/%2', 0, 'skeleton')")
            .arg(execution, video);
    };
    const auto setSession = [](const QString& id, const QString& assignment) {
        return QStringLiteral("UPDATE playlist_execution_sessions SET %1 WHERE id = '%2'").arg(assignment, id);
    };
    // Matches on the video id alone, whatever the execution, so ids must differ between the
    // executions of this test.
    const auto setItem = [](const QString& video, const QString& assignment) {
        return QStringLiteral("UPDATE playlist_execution_items SET %1 WHERE video_id = '%2'").arg(assignment, video);
    };
    // Gives the later download_id = 1 a real row to point at.
    exec("INSERT INTO downloads (id, url, filename, save_path, status, created_at, updated_at) VALUES (1, 'u1', "
         "'a.mp4', '/m', 'completed', 100, 0)");
    const bool o = false, x = true;
    // "group": its own history row. "item": running, shown through its downloads; item-projected
    // executions have a row of their own only once failed.
    QList<Case> cases{
        {session("group", "group", "active"), x, o, o},
        {session("item", "item", "active"), o, o, o},
        {session("failed", "item", "failed"), x, o, o},
        {item("group", "g1"), x, o, o},
        {item("item", "i1"), o, o, o},
    };
    for (const char* assignment : {"state = 'queueing'", "control_intent = 'pause'", "requested_action = 'retry'",
                                   "organization_state = 'done'"})
        cases << Case{setSession("group", assignment), o, x, o};
    for (const char* assignment :
         {"title = 'New'", "source_kind = 'channel'", "source_platform = 'vimeo'", "canonical_source_url = 'https://c'",
          "source_url = 'https://n'", "source_playlist_id = 'PLn'", "thumbnail = 't.jpg'", "uploader = 'U'",
          "reported_total = 5", "resolved_total = 6", "accepted_item_count = 7", "destination_path = '/d'",
          "created_at = 200"})
        cases << Case{setSession("group", assignment), o, o, x};
    for (const char* assignment : {"error_summary = 'e'", "runtime_owner_id = 'r'", "enumeration_warning_count = 2",
                                   "updated_at = 300"})
        cases << Case{setSession("group", assignment), o, o, o};
    // A running item-projected execution is not in the history.
    for (const char* assignment : {"title = 'New'", "state = 'queueing'", "control_intent = 'pause'"})
        cases << Case{setSession("item", assignment), o, o, o};
    // The same title, state and position changes do count for g1 below; here the owning execution
    // has no row.
    for (const char* assignment : {"title = 'New'", "state = 'queued'", "position = 3"})
        cases << Case{setItem("i1", assignment), o, o, o};
    // Items of a history execution.
    for (const char* assignment : {"state = 'queued'", "trigger_kind = 'liveWatch'", "live_status = 'upcoming'",
                                   "scheduled_start_at = 500", "probe_lease_owner_id = 'p'",
                                   "archive_fallback_state = 'startup_grace_retry'"})
        cases << Case{setItem("g1", assignment), o, x, o};
    for (const char* assignment : {"position = 4", "title = 'T'", "author = 'A'", "thumbnail = 't.jpg'",
                                   "source_platform = 'vimeo'", "canonical_url = 'https://c'"})
        cases << Case{setItem("g1", assignment), o, o, x};
    // The last of these renames the item to g2.
    for (const char* assignment : {"download_id = 1", "download_ids_json = '[1]'", "video_id = 'g2'"})
        cases << Case{setItem("g1", assignment), x, o, o};
    // Addresses g2 because of the rename above. With g1 the updates would match no row, and the
    // expected silence would prove nothing.
    for (const char* assignment : {"attempt_count = 2", "error_message = 'e'", "runtime_owner_id = 'r'",
                                   "next_probe_at = 900"})
        cases << Case{setItem("g2", assignment), o, o, o};
    // Both executions have a row at this point, so the item passes from one history entry to
    // another.
    cases << Case{setItem("g2", "execution_id = 'failed'"), x, o, o};
    // The item sits under the execution named failed since the previous case.
    cases << Case{"DELETE FROM playlist_execution_items WHERE video_id = 'g2'", x, o, o};
    // The projection itself; the state of an item-projected execution as it enters or leaves the
    // states in which it has a row.
    cases << Case{setSession("item", "history_projection = 'group'"), x, o, o};
    cases << Case{setSession("item", "history_projection = 'item'"), x, o, o};
    // A state change that also makes the row appear raises both counters, unlike the state changes
    // on group above.
    cases << Case{setSession("item", "state = 'failed'"), x, x, o};
    cases << Case{setSession("failed", "state = 'completed'"), x, x, o};
    // Completing it in the previous case already took its row away, so the deletion moves nothing.
    cases << Case{"DELETE FROM playlist_execution_sessions WHERE id = 'failed'", o, o, o};
    // Its one item was moved off and deleted earlier, so this rise comes from the session row
    // itself.
    cases << Case{"DELETE FROM playlist_execution_sessions WHERE id = 'group'", x, o, o};
    check(cases);
}

} // namespace
