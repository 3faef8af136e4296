/*
 * Builds the SQLite expressions, indexes, triggers and kept tables behind the download history,
 * and brings an opened database up to them. One set of row tests decides which downloads form a
 * single entry, and the key, kind and group id expressions are composed from it, so indexes,
 * triggers and fills agree on what an entry is. Revision triggers add to three counters in one row
 * when something the history shows changes. Sort key triggers remake the rows of the touched entry
 * in three tables, which a full fill creates first. Both kinds of trigger are dropped before they
 * are made, and the narrowing of update triggers to named columns works on the stored text, so it
 * has to follow them.
 */
#include "core/database/schema_migrator.h"

#include "core/database/download_statuses.h"
#include "core/database/schema_tables.h"
#include "core/database/transaction.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace tarvo::db {

namespace {

// strftime('%s') yields text; without the cast a text value would be compared and sorted as text
// wherever no column type converts it.
const QString kNowSeconds = QStringLiteral("CAST(strftime('%s', 'now') AS INTEGER)");

// ---- download history key (index set V41) ----

// "Begins with" is an exact, case-sensitive comparison of the leading characters: LIKE would read
// each "_" as any character and ignore case, grouping ids such as "ytX..." or "YT_...".
const QString kSourceEntry = QStringLiteral(
    "(substr(playlist_id, 1, 3) = 'yt_' OR substr(playlist_id, 1, 6) = 'batch_' OR (length(playlist_id) > 22 AND "
    "substr(playlist_id, length(playlist_id) - 21, 6) = '__sel_'))");
// The literal is 12 characters long, which is the length substr takes; a changed prefix needs a
// changed length, or the test is false for each row.
const QString kTikTokEntry =
    QStringLiteral("(source_kind = 'tiktok_post' AND substr(source_selection_id, 1, 12) = 'tiktok_post_')");

// What the key's tests were written as before they compared exactly: an index or trigger of an
// older file that still holds one of them is made again.
const QStringList kLooseKeyTests{QStringLiteral("playlist_id LIKE 'yt_%'"), QStringLiteral("playlist_id LIKE 'batch_%'"),
                                 QStringLiteral("source_selection_id LIKE 'tiktok_post_%'")};
// The images fetched from one url form one entry, because the key built from this test uses the
// url. A gallerydl download with another extension, such as '.mp4', stays an entry of its own. A
// null filename makes the test NULL, which a CASE treats as not matched.
const QString kGalleryEntry = QStringLiteral(
    "(download_method = 'gallerydl' AND (LOWER(filename) LIKE '%.jpg' OR LOWER(filename) LIKE '%.jpeg' OR "
    "LOWER(filename) LIKE '%.png' OR LOWER(filename) LIKE '%.gif' OR LOWER(filename) LIKE '%.webp' OR "
    "LOWER(filename) LIKE '%.bmp' OR LOWER(filename) LIKE '%.avif'))");

// An entry's identity as text. Index definitions, trigger bodies and the fills of the kept tables
// all embed this expression, and SQLite uses an expression index only for a query that writes the
// same expression, so a query should take it from here and not spell it out.
QString historyEntryKey()
{
    // The first true branch wins: a gallery image with playlist_id 'yt_a' belongs to
    // 'source:yt_a', not to its url. historyEntryKindSql and historyGroupIdSql test in this same
    // order; reordering one alone would pair a key with the kind or group id of another branch.
    // The prefixes keep a playlist id and an equal url from falling together.
    return QStringLiteral("(CASE WHEN %1 THEN 'source:' || playlist_id WHEN %2 THEN 'tiktok:' || source_selection_id "
                          "WHEN %3 THEN 'gallery:' || url ELSE 'download:' || printf('%020d', id) END)")
        .arg(kSourceEntry, kTikTokEntry, kGalleryEntry);
}

// Whether a row is matched by one of the three grouping tests, as exactly 0 or 1.
QString groupedPredicate()
{
    // Null columns can make the OR yield NULL. COALESCE turns that into 0, so that "= 1" and "= 0"
    // split the downloads in two; without it a row with null columns would be in neither the
    // grouped nor the ordinary partial index.
    return QStringLiteral("COALESCE((%1 OR %2 OR %3), 0)").arg(kTikTokEntry, kSourceEntry, kGalleryEntry);
}

// ---- history revision triggers ----

const QStringList kTriggerNames{
    QStringLiteral("trg_history_downloads_insert"),         QStringLiteral("trg_history_downloads_delete"),
    QStringLiteral("trg_history_downloads_update"),         QStringLiteral("trg_history_execution_sessions_insert"),
    QStringLiteral("trg_history_execution_sessions_delete"), QStringLiteral("trg_history_execution_sessions_update"),
    QStringLiteral("trg_history_execution_items_insert"),   QStringLiteral("trg_history_execution_items_delete"),
    QStringLiteral("trg_history_execution_items_update"),   QStringLiteral("trg_history_download_tags_insert"),
    QStringLiteral("trg_history_download_tags_delete"),     QStringLiteral("trg_history_download_tags_update"),
};

// Builds the null-safe "some column differs" test between a trigger's OLD and NEW row. For state
// and title it gives (OLD.state IS NOT NEW.state OR OLD.title IS NOT NEW.title). The list must not
// be empty, as "()" is no SQL expression. listHistoryUpdateTriggerColumns reads the column names
// back out of exactly this wording.
QString changedAny(const QStringList& columns)
{
    QStringList parts;
    // IS NOT yields 0 or 1 even for null: a title going from NULL to 'a' counts as changed and
    // NULL to NULL does not, where != would give NULL for both.
    for (const QString& c : columns)
        parts << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(c);
    return QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

QString visibleDownload(const QString& row)
{
    return QStringLiteral("(%1.is_vaulted = 0 AND %1.history_visible = 1)").arg(row);
}

// A session whose projection is 'item' is shown in its own right only when it ended badly or needs
// attention; with another projection its state does not matter. That is why a state change of an
// 'item' session can alter what the history contains.
QString historySession(const QString& row)
{
    return QStringLiteral("(%1.history_projection != 'item' OR %1.state IN ('failed', 'completed_with_errors', "
                          "'needs_attention'))")
        .arg(row);
}

// The session is looked up when the trigger fires. If its row is already gone, the test is false
// and the item's change is not counted; the session's own delete trigger has dealt with the loss.
QString itemOfHistorySession(const QString& row)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM playlist_execution_sessions history_session WHERE history_session.id "
                          "= %1.execution_id AND %2)")
        .arg(row, historySession(QStringLiteral("history_session")));
}

// False once the download's row is gone or hidden, so removing the tags of an already deleted
// download adds nothing to the metadata counter.
QString tagOfVisibleDownload(const QString& row)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM downloads history_download WHERE history_download.id = "
                          "%1.download_id AND history_download.is_vaulted = 0 AND history_download.history_visible = 1)")
        .arg(row);
}

// Builds the body of a revision trigger: one UPDATE that raises up to three counters of the row
// with id 1. An empty condition adds 0 and "1" adds 1 whenever the trigger fires. If that row does
// not exist the UPDATE changes nothing, which is why ensureHistoryRevisionInfrastructure inserts
// it first.
QString bump(const QString& membership, const QString& lifecycle, const QString& metadata)
{
    // The CASE maps a NULL condition to 0; adding the bare condition would turn the counter itself
    // into NULL.
    auto add = [](const QString& condition) {
        return condition.isEmpty() ? QStringLiteral("0")
                                   : QStringLiteral("(CASE WHEN %1 THEN 1 ELSE 0 END)").arg(condition);
    };
    return QStringLiteral("UPDATE download_history_revisions SET membership = membership + %1, lifecycle = "
                          "lifecycle + %2, metadata = metadata + %3, updated_at = %4 WHERE id = 1;")
        .arg(add(membership), add(lifecycle), add(metadata), kNowSeconds);
}

// The body has to end with its own semicolon, since END follows directly. IF NOT EXISTS keeps a
// trigger of the same name with its old body, so a caller that wants a changed body in force drops
// the trigger first.
QString trigger(const QString& name, const char* event, const QString& table, const QString& when,
                const QString& body)
{
    // listHistoryUpdateTriggerColumns searches the stored text for " AFTER UPDATE ON downloads
    // WHEN " and " BEGIN " with these exact spaces. Changed wording here makes it skip the
    // triggers silently.
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER %2 ON %3%4 BEGIN %5 END")
        .arg(name, QLatin1String(event), table, when.isEmpty() ? QString() : QStringLiteral(" WHEN ") + when, body);
}

// The columns, besides id, from which an entry's key is computed: a change in one can move a
// download to another entry. filename and url are listed under metadata too, so renaming a visible
// download raises both counters.
const QStringList kDownloadMembershipColumns{QStringLiteral("source_kind"),     QStringLiteral("source_selection_id"),
                                             QStringLiteral("playlist_id"),     QStringLiteral("download_method"),
                                             QStringLiteral("url"),             QStringLiteral("filename")};
// downloaded_bytes is deliberately not among these: a progress write that sets nothing else leaves
// the revision counters alone. Adding a column that changes with progress would raise the metadata
// counter at each such write.
const QStringList kDownloadMetadataColumns{
    QStringLiteral("filename"),       QStringLiteral("save_path"),      QStringLiteral("thumbnail"),
    QStringLiteral("local_thumbnail_path"), QStringLiteral("platform"), QStringLiteral("created_at"),
    QStringLiteral("title"),          QStringLiteral("uploader"),       QStringLiteral("quality_label"),
    QStringLiteral("url"),            QStringLiteral("source_url"),     QStringLiteral("total_bytes"),
    QStringLiteral("duration"),       QStringLiteral("view_count"),     QStringLiteral("playlist_title"),
    QStringLiteral("playlist_index"), QStringLiteral("is_watched")};
// A change here raises the lifecycle counter while the session is shown before or after the
// update. state can raise membership as well, when the projection is 'item'.
const QStringList kSessionLifecycleColumns{QStringLiteral("state"), QStringLiteral("control_intent"),
                                           QStringLiteral("requested_action"), QStringLiteral("organization_state")};
const QStringList kSessionMetadataColumns{
    QStringLiteral("title"),          QStringLiteral("source_kind"),    QStringLiteral("source_platform"),
    QStringLiteral("canonical_source_url"), QStringLiteral("source_url"), QStringLiteral("source_playlist_id"),
    QStringLiteral("thumbnail"),      QStringLiteral("uploader"),       QStringLiteral("reported_total"),
    QStringLiteral("resolved_total"), QStringLiteral("accepted_item_count"), QStringLiteral("destination_path"),
    QStringLiteral("created_at")};
// What ties an item to its session and its downloads. A column added to this list, or to the two
// below, must also go into itemsRequired, or the triggers could be made on a table that lacks it.
const QStringList kItemMembershipColumns{QStringLiteral("execution_id"), QStringLiteral("video_id"),
                                         QStringLiteral("download_id"), QStringLiteral("download_ids_json")};
const QStringList kItemLifecycleColumns{QStringLiteral("state"),
                                        QStringLiteral("trigger_kind"),
                                        QStringLiteral("live_status"),
                                        QStringLiteral("scheduled_start_at"),
                                        QStringLiteral("probe_lease_owner_id"),
                                        QStringLiteral("archive_fallback_state")};
const QStringList kItemMetadataColumns{QStringLiteral("position"),        QStringLiteral("title"),
                                       QStringLiteral("author"),          QStringLiteral("thumbnail"),
                                       QStringLiteral("source_platform"), QStringLiteral("canonical_url")};

// Returns twelve statements, three for each table in the order insert, delete, update.
// kTriggerNames is indexed in this order, and ensureHistoryRevisionInfrastructure picks statements
// by table number times three, so a trigger inserted in the middle would shift the ones after it.
QStringList historyTriggerStatements()
{
    QStringList s;
    const QString oldVisible = visibleDownload(QStringLiteral("OLD"));
    const QString newVisible = visibleDownload(QStringLiteral("NEW"));
    // An update counts if the download is visible before or after it. Testing the new row alone
    // would miss a download being hidden, and testing the old one alone would miss one being
    // shown.
    const QString eitherVisible = QStringLiteral("(%1 OR %2)").arg(oldVisible, newVisible);
    const QString visibilityChanged = QStringLiteral("(OLD.is_vaulted IS NOT NEW.is_vaulted OR OLD.history_visible "
                                                     "IS NOT NEW.history_visible)");
    // The union of what the three counters look at, without repeats. It forms the trigger's WHEN,
    // so an update that changes none of these columns does not write the revision row; a column
    // used in a counter but left out here would never be counted by itself.
    QStringList downloadDisplay = kDownloadMembershipColumns;
    downloadDisplay << QStringLiteral("status");
    for (const QString& c : kDownloadMetadataColumns)
        if (!downloadDisplay.contains(c))
            downloadDisplay << c;
    // Hiding or showing a download changes membership even if nothing else does; a change of key
    // columns counts only for a download that is visible on one side.
    const QString downloadMembership = QStringLiteral("(%1 OR (%2 AND %3))")
                                           .arg(visibilityChanged, eitherVisible, changedAny(kDownloadMembershipColumns));
    // A hidden download comes and goes unseen, so insert tests the new row and delete the old one.
    // On update the counters are judged apart: status 'downloading' to 'completed' raises
    // lifecycle alone, a new title metadata alone, and a new playlist_id membership alone.
    s << trigger(kTriggerNames[0], "INSERT", QStringLiteral("downloads"), newVisible,
                 bump(QStringLiteral("1"), {}, {}))
      << trigger(kTriggerNames[1], "DELETE", QStringLiteral("downloads"), oldVisible,
                 bump(QStringLiteral("1"), {}, {}))
      << trigger(kTriggerNames[2], "UPDATE", QStringLiteral("downloads"),
                 QStringLiteral("(%1 OR (%2 AND %3))").arg(visibilityChanged, eitherVisible, changedAny(downloadDisplay)),
                 bump(downloadMembership, QStringLiteral("(%1 AND OLD.status IS NOT NEW.status)").arg(eitherVisible),
                      QStringLiteral("(%1 AND %2)").arg(eitherVisible, changedAny(kDownloadMetadataColumns))));

    const QString oldSession = historySession(QStringLiteral("OLD"));
    const QString newSession = historySession(QStringLiteral("NEW"));
    const QString eitherSession = QStringLiteral("(%1 OR %2)").arg(oldSession, newSession);
    QStringList sessionDisplay = kSessionLifecycleColumns + kSessionMetadataColumns;
    sessionDisplay.removeDuplicates();
    // For an 'item' session the state decides whether it is shown. Going from 'active' to 'failed'
    // raises membership and lifecycle; going from 'active' to 'completed' matches neither side, so
    // the trigger does not fire. A session with another, unchanged projection raises only
    // lifecycle on either change.
    s << trigger(kTriggerNames[3], "INSERT", QStringLiteral("playlist_execution_sessions"), newSession,
                 bump(QStringLiteral("1"), {}, {}))
      << trigger(kTriggerNames[4], "DELETE", QStringLiteral("playlist_execution_sessions"), oldSession,
                 bump(QStringLiteral("1"), {}, {}))
      << trigger(kTriggerNames[5], "UPDATE", QStringLiteral("playlist_execution_sessions"),
                 QStringLiteral("(OLD.history_projection IS NOT NEW.history_projection OR (%1 AND %2))")
                     .arg(eitherSession, changedAny(sessionDisplay)),
                 bump(QStringLiteral("(OLD.history_projection IS NOT NEW.history_projection OR "
                                     "((OLD.history_projection = 'item' OR NEW.history_projection = 'item') AND "
                                     "OLD.state IS NOT NEW.state))"),
                      QStringLiteral("(%1 AND %2)").arg(eitherSession, changedAny(kSessionLifecycleColumns)),
                      QStringLiteral("(%1 AND %2)").arg(eitherSession, changedAny(kSessionMetadataColumns))));

    const QString oldItem = itemOfHistorySession(QStringLiteral("OLD"));
    const QString newItem = itemOfHistorySession(QStringLiteral("NEW"));
    const QStringList itemDisplay = kItemMembershipColumns + kItemLifecycleColumns + kItemMetadataColumns;
    // WHEN has already required a shown session on one side, so the counters compare columns
    // alone. An item moved between sessions through execution_id is caught if either session is
    // shown.
    s << trigger(kTriggerNames[6], "INSERT", QStringLiteral("playlist_execution_items"), newItem,
                 bump(QStringLiteral("1"), {}, {}))
      << trigger(kTriggerNames[7], "DELETE", QStringLiteral("playlist_execution_items"), oldItem,
                 bump(QStringLiteral("1"), {}, {}))
      << trigger(kTriggerNames[8], "UPDATE", QStringLiteral("playlist_execution_items"),
                 QStringLiteral("((%1 OR %2) AND %3)").arg(oldItem, newItem, changedAny(itemDisplay)),
                 bump(changedAny(kItemMembershipColumns), changedAny(kItemLifecycleColumns),
                      changedAny(kItemMetadataColumns)));

    const QString oldTag = tagOfVisibleDownload(QStringLiteral("OLD"));
    const QString newTag = tagOfVisibleDownload(QStringLiteral("NEW"));
    // Tags affect how an entry is described, not which entries exist, so their triggers raise only
    // the metadata counter. An update that writes the same download_id and tag back does not fire.
    s << trigger(kTriggerNames[9], "INSERT", QStringLiteral("download_tags"), newTag, bump({}, {}, QStringLiteral("1")))
      << trigger(kTriggerNames[10], "DELETE", QStringLiteral("download_tags"), oldTag,
                 bump({}, {}, QStringLiteral("1")))
      << trigger(kTriggerNames[11], "UPDATE", QStringLiteral("download_tags"),
                 QStringLiteral("((%1 OR %2) AND (OLD.download_id IS NOT NEW.download_id OR OLD.tag IS NOT NEW.tag))")
                     .arg(oldTag, newTag),
                 bump({}, {}, QStringLiteral("1")));
    return s;
}


} // namespace

// This and the next two functions hand the local builders to other code, so that triggers made
// elsewhere share the same clock expression, comparison form and statement layout.
QString SchemaMigrator::nowSecondsSql() { return kNowSeconds; }

QString SchemaMigrator::anyColumnChangedSql(const QStringList& columns) { return changedAny(columns); }

// The body must carry its final semicolon, and an empty when leaves the WHEN clause out.
QString SchemaMigrator::afterTriggerSql(const QString& name, const char* event, const QString& table,
                                        const QString& when, const QString& body)
{
    return trigger(name, event, table, when, body);
}

QString SchemaMigrator::historyEntryKeySql() { return historyEntryKey(); }

// The kind belongs to the branch that made the key, so rows with one key share one kind.
// sortKeyRowsSql relies on this when it takes MIN of the kind within a group.
QString SchemaMigrator::historyEntryKindSql()
{
    return QStringLiteral("(CASE WHEN %1 THEN 'source_group' WHEN %2 THEN 'tiktok_post' WHEN %3 THEN 'image_group' "
                          "ELSE 'download' END)")
        .arg(kSourceEntry, kTikTokEntry, kGalleryEntry);
}

// The part of the key after its prefix, or NULL for a download on its own. A playlist_id of 'yt_a'
// goes with the key 'source:yt_a', the kind 'source_group' and the group id 'yt_a'.
QString SchemaMigrator::historyGroupIdSql()
{
    return QStringLiteral("(CASE WHEN %1 THEN playlist_id WHEN %2 THEN source_selection_id WHEN %3 THEN url "
                          "ELSE NULL END)")
        .arg(kSourceEntry, kTikTokEntry, kGalleryEntry);
}

QString SchemaMigrator::historyGroupedSql() { return groupedPredicate(); }

// The text must begin with the bare column name: sortKeyRowsSql puts "vd." straight in front of
// it. A null status makes the test NULL, so such a download is not counted as active.
QString SchemaMigrator::historyActiveStatusSql()
{
    return QStringLiteral("status NOT IN ") + statusSqlList(DownloadStatusSet::finished);
}

// Gives the playlist id under which an execution's downloads are found. The prefix has to include
// its dot, such as "s."; it is empty inside the index, which may name only its own columns.
QString SchemaMigrator::historyExecutionGroupIdSql(const QString& prefix)
{
    // The source test recognises a selection by a tail of 22 characters, '__sel_' plus 16. Source
    // playlist 'PL9' and id '0A1B2C3D-4E5F-6789-ABCD' give 'PL9__sel_0a1b2c3d4e5f6789'. Changing
    // the length or the marker here means changing that test, or these downloads no longer group.
    // A blank source playlist counts as none and gives 'batch_' and the id, which the same test
    // accepts by its beginning.
    return QStringLiteral("(CASE WHEN %1source_kind = 'single_media' AND %1id LIKE 'hero-%' THEN 'single_' || %1id "
                          "WHEN %1source_playlist_id IS NULL OR TRIM(%1source_playlist_id) = '' THEN 'batch_' || %1id "
                          "ELSE %1source_playlist_id || '__sel_' || LOWER(SUBSTR(REPLACE(%1id, '-', ''), 1, 16)) END)")
        .arg(prefix);
}

// SQLite can use these indexes only for queries that repeat their expressions and imply their
// WHERE, so queries should be composed from the same helpers. IF NOT EXISTS leaves an index of
// that name as it is: a changed definition takes effect only after the old index is dropped.
QStringList SchemaMigrator::historyLookupIndexSql()
{
    const QString visible = QStringLiteral("is_vaulted = 0 AND history_visible = 1");
    const QString grouped = groupedPredicate();
    const QString active = historyActiveStatusSql();
    return {
        // An execution's downloads, by the playlist id the execution writes.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_downloads_playlist_id ON downloads (playlist_id) WHERE "
                       "playlist_id IS NOT NULL"),
        // Grouped downloads by date: a date page walks them until it has its groups.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_downloads_history_grouped_created ON downloads (created_at "
                       "DESC, id DESC) WHERE %1 AND %2 = 1")
            .arg(visible, grouped),
        // The unfinished downloads the home screen always shows: few, so read whole.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_downloads_history_active_ordinary ON downloads (created_at "
                       "DESC, id DESC) WHERE %1 AND %2 = 0 AND %3")
            .arg(visible, grouped, active),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_downloads_history_active_group ON downloads (%1) WHERE %2 AND "
                       "%3 = 1 AND %4")
            .arg(historyEntryKey(), visible, grouped, active),
        // What each entry's visible downloads have fetched so far, summed in the index alone: the
        // one part of an entry's summary that is not kept with its sort keys.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_downloads_history_entry_progress ON downloads (%1, "
                       "downloaded_bytes) WHERE %2")
            .arg(historyEntryKey(), visible),
        // The downloads of each status with their entry: a status filter finds its entries in the
        // index without reading the downloads.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_downloads_history_status_entry ON downloads (status, %1) "
                       "WHERE %2")
            .arg(historyEntryKey(), visible),
        // Whether a group of downloads is shown through its execution.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_playlist_execution_sessions_history_group ON "
                       "playlist_execution_sessions (%1)")
            .arg(historyExecutionGroupIdSql()),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_playlist_execution_sessions_created ON "
                       "playlist_execution_sessions (created_at, id)"),
        // Executions by name and by status: a page of either order walks them and stops.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_playlist_execution_sessions_history_name ON "
                       "playlist_execution_sessions (LOWER(COALESCE(title, '')), id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_playlist_execution_sessions_history_status ON "
                       "playlist_execution_sessions (%1, id)")
            .arg(historyExecutionStatusRankSql(QStringLiteral("state"))),
    };
}

// Lower ranks sort first. The in-between processing steps share rank 1, and an unknown or null
// status gets 8. The rank is stored in sort_status and written into the sort key triggers, so new
// numbers do not reach kept rows until those are made again.
QString SchemaMigrator::historyDownloadStatusRankSql(const QString& e)
{
    return QStringLiteral("CASE %1 WHEN 'downloading' THEN 0 WHEN 'postProcessing' THEN 1 WHEN 'merging' THEN 1 "
                          "WHEN 'remuxing' THEN 1 WHEN 'converting' THEN 1 WHEN 'pending' THEN 2 WHEN 'queued' THEN 2 "
                          "WHEN 'waitingForNetwork' THEN 3 WHEN 'paused' THEN 4 WHEN 'failed' THEN 5 "
                          "WHEN 'completed' THEN 6 WHEN 'cancelled' THEN 7 ELSE 8 END")
        .arg(e);
}

// Uses the scale of the download ranks so that executions and downloads can be merged in one
// order: failed is 5, completed 6 and cancelled 7 in both. The expression is part of an index in
// historyLookupIndexSql, so an edit here also parts queries from an index made earlier.
QString SchemaMigrator::historyExecutionStatusRankSql(const QString& e)
{
    return QStringLiteral("CASE %1 WHEN 'active' THEN 0 WHEN 'preparing' THEN 2 WHEN 'queueing' THEN 2 "
                          "WHEN 'enumerating' THEN 2 WHEN 'needs_attention' THEN 5 WHEN 'completed_with_errors' THEN 5 "
                          "WHEN 'failed' THEN 5 WHEN 'completed' THEN 6 WHEN 'cancelled' THEN 7 ELSE 8 END")
        .arg(e);
}

// The value an entry sorts by, as an aggregate over its downloads under the alias vd. The kept
// columns are filled from it, so a query that aggregates for itself gets the same order as one
// that reads the kept rows.
QString SchemaMigrator::historySortAggregateSql(const QString& column)
{
    // MAX and MIN skip nulls, so a playlist title on a single download names the whole entry;
    // without one the smallest title is used, then the smallest filename. LOWER folds ASCII
    // letters only.
    if (column == QLatin1String("sort_name"))
        return QStringLiteral("LOWER(COALESCE(MAX(vd.playlist_title), MIN(vd.title), MIN(vd.filename)))");
    if (column == QLatin1String("sort_size"))
        return QStringLiteral("COALESCE(SUM(vd.total_bytes), 0)");
    // The smallest rank is the most active one: an entry with one completed download (6) and one
    // downloading (0) sorts as 0.
    if (column == QLatin1String("sort_status"))
        return QStringLiteral("MIN(") + historyDownloadStatusRankSql(QStringLiteral("vd.status")) + QLatin1Char(')');
    // SUM over nothing but nulls is NULL, so an entry of unknown duration is stored as 0 and sorts
    // with the shortest.
    if (column == QLatin1String("sort_duration"))
        return QStringLiteral("COALESCE(SUM(vd.duration), 0)");
    if (column == QLatin1String("sort_views"))
        return QStringLiteral("COALESCE(SUM(vd.view_count), 0)");
    if (column == QLatin1String("sort_uploader"))
        return QStringLiteral("LOWER(COALESCE(MIN(vd.uploader), ''))");
    // A column name not handled above falls through to the entry's date, the earliest created_at
    // of its downloads.
    return QStringLiteral("MIN(vd.created_at)");
}

namespace {

// The order is that of the table's columns and of the INSERT list. Adding, removing or moving a
// name makes the column comparison in ensureHistorySortKeys fail, and the tables are then built
// anew.
const QStringList kHistorySortKeyColumns{QStringLiteral("sort_name"),     QStringLiteral("sort_size"),
                                         QStringLiteral("sort_status"),   QStringLiteral("sort_duration"),
                                         QStringLiteral("sort_views"),    QStringLiteral("sort_uploader")};
// Used by position for insert, delete and update, and by name when ensureHistorySortKeys checks
// what is there. The update name is repeated in listHistoryUpdateTriggerColumns.
const QStringList kHistorySortKeyTriggers{QStringLiteral("trg_history_sort_keys_insert"),
                                          QStringLiteral("trg_history_sort_keys_delete"),
                                          QStringLiteral("trg_history_sort_keys_update")};
// An entry's summary over its visible downloads vd, kept in a table of its own beside the sort keys
// (whose rows the pages walk stay narrow), each column with its aggregate: a page reads the
// summaries of the entries it shows by key instead of aggregating every download of each. What a
// download has fetched so far is not kept (it changes with every progress write); it is summed in
// an index of its own.
struct SummaryColumn {
    QString name;
    QString type;
    // Evaluated for one entry's group of downloads, which are in scope as vd.
    QString aggregate;
};

// A condition that is NULL for a row counts as 0, so a download without a status adds to none of
// the status counts.
QString countOf(const QString& condition) { return QStringLiteral("SUM(CASE WHEN %1 THEN 1 ELSE 0 END)").arg(condition); }

// The sequence serves the table definition, the INSERT and the published column names at once. The
// check at open compares names, not expressions: an aggregate edited under its old name does not
// by itself cause the kept rows to be made again.
const std::vector<SummaryColumn>& keptSummaryColumns()
{
    // The representative is the download at playlist_index 0 if there is one, else the one with
    // the smallest id: ids 12 at index 1 and 15 at index 0 give 15. The CASE has no ELSE, so other
    // rows yield NULL, which MIN skips. can_pause is a count like its neighbours, not a flag, and
    // a null download_method passes its test.
    static const std::vector<SummaryColumn> columns{
        {QStringLiteral("representative_id"), QStringLiteral("INTEGER"),
         QStringLiteral("COALESCE(MIN(CASE WHEN vd.playlist_index = 0 THEN vd.id END), MIN(vd.id))")},
        {QStringLiteral("entry_title"), QStringLiteral("TEXT"),
         QStringLiteral("COALESCE(MAX(vd.playlist_title), MIN(vd.title), MIN(vd.filename))")},
        {QStringLiteral("output_count"), QStringLiteral("INTEGER"), QStringLiteral("COUNT(*)")},
        {QStringLiteral("total_size"), QStringLiteral("INTEGER"), QStringLiteral("COALESCE(SUM(vd.total_bytes), 0)")},
        {QStringLiteral("pending_count"), QStringLiteral("INTEGER"), countOf(QStringLiteral("vd.status IN ('pending', 'queued')"))},
        {QStringLiteral("active_count"), QStringLiteral("INTEGER"),
         countOf(QStringLiteral("vd.status IN ('downloading', 'postProcessing', 'merging', 'remuxing', 'converting')"))},
        {QStringLiteral("paused_waiting_count"), QStringLiteral("INTEGER"),
         countOf(QStringLiteral("vd.status IN ('paused', 'waitingForNetwork')"))},
        {QStringLiteral("completed_count"), QStringLiteral("INTEGER"), countOf(QStringLiteral("vd.status = 'completed'"))},
        {QStringLiteral("failed_count"), QStringLiteral("INTEGER"), countOf(QStringLiteral("vd.status = 'failed'"))},
        {QStringLiteral("cancelled_count"), QStringLiteral("INTEGER"), countOf(QStringLiteral("vd.status = 'cancelled'"))},
        // LIKE already folds ASCII case, which is all LOWER folds.
        {QStringLiteral("mp4_count"), QStringLiteral("INTEGER"), countOf(QStringLiteral("vd.filename LIKE '%.mp4'"))},
        {QStringLiteral("mp3_count"), QStringLiteral("INTEGER"), countOf(QStringLiteral("vd.filename LIKE '%.mp3'"))},
        {QStringLiteral("jpg_count"), QStringLiteral("INTEGER"),
         countOf(QStringLiteral("(vd.filename LIKE '%.jpg' OR vd.filename LIKE '%.jpeg')"))},
        {QStringLiteral("can_pause"), QStringLiteral("INTEGER"),
         countOf(QStringLiteral("vd.status = 'downloading' AND COALESCE(vd.download_method, '') NOT IN "
                                "('rust_post_once', 'ytdlp_post_once')"))},
    };
    return columns;
}

QStringList keptSummaryNames()
{
    QStringList names;
    for (const SummaryColumn& c : keptSummaryColumns())
        names << c.name;
    return names;
}

// What an entry's key, membership, visibility, sort values or summary are made of.
const QStringList kHistorySortKeyInputs{
    QStringLiteral("id"),          QStringLiteral("url"),         QStringLiteral("filename"),
    QStringLiteral("playlist_id"), QStringLiteral("source_kind"), QStringLiteral("source_selection_id"),
    QStringLiteral("download_method"), QStringLiteral("is_vaulted"), QStringLiteral("history_visible"),
    QStringLiteral("created_at"),  QStringLiteral("title"),       QStringLiteral("playlist_title"),
    QStringLiteral("total_bytes"), QStringLiteral("status"),      QStringLiteral("duration"),
    QStringLiteral("view_count"),  QStringLiteral("uploader"),    QStringLiteral("playlist_index")};

// The entry key of the trigger's OLD or NEW row: the key expression over a one-row table of that
// row's columns under their own names.
QString entryKeyOfRow(const QString& row)
{
    QStringList columns;
    // These are the columns the key expression reads. A column newly used there must be added
    // here, since the inner SELECT is the one place in which its bare names are looked up.
    for (const char* c : {"id", "url", "filename", "playlist_id", "source_kind", "source_selection_id", "download_method"})
        columns << QStringLiteral("%1.%2 AS %2").arg(row, QLatin1String(c));
    return QStringLiteral("(SELECT %1 FROM (SELECT %2))").arg(historyEntryKey(), columns.join(QStringLiteral(", ")));
}

// The row of every entry with a visible download among those the condition keeps, grouped by key.
QString sortKeyRowsSql(const QString& condition)
{
    // Values and column names are built in parallel, so their order must agree.
    QStringList values;
    for (const QString& c : kHistorySortKeyColumns)
        values << SchemaMigrator::historySortAggregateSql(c);
    // is_terminal: none of the entry's visible downloads is still on its way.
    values << QStringLiteral("MIN(CASE WHEN vd.%1 THEN 0 ELSE 1 END)").arg(SchemaMigrator::historyActiveStatusSql());
    const QStringList columns = kHistorySortKeyColumns + QStringList{QStringLiteral("is_terminal")};
    // GROUP BY 1 groups by the key. Rows with an equal key also have an equal kind and group id,
    // so MIN there merely picks the shared value. A condition narrows the fill to one entry; an
    // empty one fills the table for all entries.
    return QStringLiteral("INSERT INTO download_history_sort_keys (entry_key, entry_kind, group_id, sort_date, %1) "
                          "SELECT %2, MIN(%3), MIN(%4), MIN(vd.created_at), %5 FROM downloads vd WHERE vd.is_vaulted = 0 "
                          "AND vd.history_visible = 1%6 GROUP BY 1")
        .arg(columns.join(QStringLiteral(", ")), historyEntryKey(), SchemaMigrator::historyEntryKindSql(),
             SchemaMigrator::historyGroupIdSql(), values.join(QStringLiteral(", ")),
             condition.isEmpty() ? QString() : QStringLiteral(" AND ") + condition);
}

// The summary row of every entry with a visible download among those the condition keeps.
QString summaryRowsSql(const QString& condition)
{
    QStringList values;
    for (const SummaryColumn& c : keptSummaryColumns())
        values << c.aggregate;
    return QStringLiteral("INSERT INTO download_history_entry_summaries (entry_key, %1) SELECT %2, %3 FROM downloads vd "
                          "WHERE vd.is_vaulted = 0 AND vd.history_visible = 1%4 GROUP BY 1")
        .arg(keptSummaryNames().join(QStringLiteral(", ")), historyEntryKey(), values.join(QStringLiteral(", ")),
             condition.isEmpty() ? QString() : QStringLiteral(" AND ") + condition);
}

// An entry's visible downloads of each status, counted, with the entry's date from its sort keys
// (made first): a status filter walks these by date instead of grouping every matching download.
QString statusEntryRowsSql(const QString& condition)
{
    // The date is looked up in the sort keys, so their row must exist when this runs, or sort_date
    // is stored as NULL. An entry with two completed downloads and one failed gets two rows with
    // the same date, counting 2 and 1. Null statuses are left out because the status column does
    // not accept them.
    return QStringLiteral("INSERT INTO download_history_status_entries (status, entry_key, sort_date, matched_count) "
                          "SELECT g.status, g.entry_key, (SELECT k.sort_date FROM download_history_sort_keys k WHERE "
                          "k.entry_key = g.entry_key), g.matched FROM (SELECT vd.status AS status, %1 AS entry_key, "
                          "COUNT(*) AS matched FROM downloads vd WHERE vd.is_vaulted = 0 AND vd.history_visible = 1 "
                          "AND vd.status IS NOT NULL%2 GROUP BY 1, 2) g")
        .arg(historyEntryKey(), condition.isEmpty() ? QString() : QStringLiteral(" AND ") + condition);
}

// Makes the entry's rows again from its downloads (none when it has no visible download left).
QString refreshSortKeySql(const QString& key, const QString& when = {})
{
    // The guard goes into the DELETEs and the fills alike. With a false guard nothing is removed
    // and nothing inserted; guarding the DELETE alone would make the INSERT collide with the row
    // still there.
    const QString guard = when.isEmpty() ? QString() : QStringLiteral(" AND ") + when;
    const QString ofKey = historyEntryKey() + QStringLiteral(" = ") + key + guard;
    // Deleting before inserting lets an entry vanish when its last visible download goes, since an
    // empty selection grouped by key yields no row. The status rows come after the sort keys
    // because they copy their date from them.
    return QStringLiteral("DELETE FROM download_history_sort_keys WHERE entry_key = %1%2; %3; DELETE FROM "
                          "download_history_status_entries WHERE entry_key = %1%2; %4; DELETE FROM "
                          "download_history_entry_summaries WHERE entry_key = %1%2; %5;")
        .arg(key, guard, sortKeyRowsSql(ofKey), statusEntryRowsSql(ofKey), summaryRowsSql(ofKey));
}

} // namespace

// In table order and without entry_key, which the caller has to name for itself.
QStringList SchemaMigrator::historySummaryColumns() { return keptSummaryNames(); }

// SQLite codes an UPDATE trigger that lists no columns into every UPDATE statement of its table,
// a progress write too: each such statement then carries the history's trigger programs, some
// hundreds of kilobytes to prepare and to keep prepared. Each of these triggers fires only when one
// of the columns its WHEN compares (OLD.c IS NOT NEW.c) changed, which only an UPDATE that sets one
// of them can do; listing exactly those columns leaves when it fires as it was. A WHEN given a branch
// that fires without such a change must not be named here.
void SchemaMigrator::listHistoryUpdateTriggerColumns(SqliteConnection& connection)
{
    // The back reference requires the same column on both sides. From "OLD.is_vaulted = 0 AND
    // (OLD.title IS NOT NEW.title)" it takes title and leaves is_vaulted out.
    static const QRegularExpression compared(QStringLiteral("\\bOLD\\.(\\w+) IS NOT NEW\\.\\1\\b"));
    // Once a trigger has been rewritten its text reads " AFTER UPDATE OF ", which this does not
    // match, so a further run leaves it as it is.
    const QString anyUpdate = QStringLiteral(" AFTER UPDATE ON downloads WHEN ");
    const QStringList names{QStringLiteral("trg_history_downloads_update"), QStringLiteral("trg_history_sort_keys_update"),
                            QStringLiteral("trg_history_execution_entries_download_update")};
    for (const QString& name : names) {
        const SqlValue stored = connection.selectValue(
            QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?"), {name});
        // A trigger that does not exist in this database gives no text and is passed over.
        if (!std::holds_alternative<QString>(stored))
            continue;
        QString sql = std::get<QString>(stored);
        const qsizetype at = sql.indexOf(anyUpdate);
        const qsizetype body = sql.indexOf(QStringLiteral(" BEGIN "));
        // Also covers a missing " BEGIN ", as -1 is less than any position found.
        if (at < 0 || body < at)
            continue;
        QStringList columns;
        // The search stops before the body, so a comparison made by the trigger's own statements
        // does not add a column to the list. The names are copied out before the text they come
        // from is altered.
        for (auto it = compared.globalMatch(QStringView(sql).mid(at, body - at)); it.hasNext();) {
            const QString column = it.next().captured(1);
            if (!columns.contains(column))
                columns << column;
        }
        if (columns.isEmpty())
            continue;
        sql.replace(at, anyUpdate.size(),
                    QStringLiteral(" AFTER UPDATE OF %1 ON downloads WHEN ").arg(columns.join(QStringLiteral(", "))));
        // Dropping and creating belong in one transaction: between the two, a write to downloads
        // would go past the history unnoticed.
        Transaction::run(connection, [&] {
            connection.execute(QStringLiteral("DROP TRIGGER ") + name);
            connection.execute(sql);
        });
    }
}

// Makes sure the three kept tables and their triggers are there in the present layout. If they
// are, two indexes are ensured and nothing is refilled; otherwise everything is dropped and
// computed again from downloads. A rebuild creates the update trigger without a column list, so
// listHistoryUpdateTriggerColumns has to run after it.
void SchemaMigrator::ensureHistorySortKeys(SqliteConnection& connection)
{
    // The date pages walk the entries by date; a file whose table came before this index gets it.
    const QString dateIndex = QStringLiteral("CREATE INDEX IF NOT EXISTS idx_download_history_sort_keys_date ON "
                                             "download_history_sort_keys (sort_date, entry_key)");
    // The unfinished and finished entries of the home history, each side walked by date in the
    // index alone.
    const QString terminalIndex = QStringLiteral("CREATE INDEX IF NOT EXISTS idx_download_history_sort_keys_terminal ON "
                                                 "download_history_sort_keys (is_terminal, sort_date, entry_key, "
                                                 "entry_kind, group_id)");
    const QStringList statusColumns{QStringLiteral("status"), QStringLiteral("entry_key"), QStringLiteral("sort_date"),
                                    QStringLiteral("matched_count")};
    // Must match the CREATE TABLE below name for name and in order. If they differed, the
    // comparison would fail at each open and the tables would be rebuilt every time.
    const QStringList keyColumns = QStringList{QStringLiteral("entry_key"), QStringLiteral("entry_kind"),
                                               QStringLiteral("group_id"), QStringLiteral("sort_date")} +
                                   kHistorySortKeyColumns + QStringList{QStringLiteral("is_terminal")};
    const QStringList summaryColumns = QStringList{QStringLiteral("entry_key")} + keptSummaryNames();
    // A missing trigger counts as much as a wrong column: while it was absent, downloads could
    // change without their entries following, so the kept rows can no longer be relied on. Trigger
    // bodies are not compared, only names.
    if (connection.tableExists(QStringLiteral("download_history_status_entries")) &&
        connection.columnNames(QStringLiteral("download_history_status_entries")) == statusColumns &&
        connection.tableExists(QStringLiteral("download_history_sort_keys")) &&
        connection.columnNames(QStringLiteral("download_history_sort_keys")) == keyColumns &&
        connection.tableExists(QStringLiteral("download_history_entry_summaries")) &&
        connection.columnNames(QStringLiteral("download_history_entry_summaries")) == summaryColumns &&
        std::all_of(kHistorySortKeyTriggers.begin(), kHistorySortKeyTriggers.end(),
                    [&](const QString& name) { return connection.triggerExists(name); })) {
        connection.execute(dateIndex);
        connection.execute(terminalIndex);
        return;
    }
    QStringList columns;
    // The two text keys are named here; another text column added to the list would be declared
    // INTEGER unless it is added to this test.
    for (const QString& c : kHistorySortKeyColumns)
        columns << c + (c == QLatin1String("sort_name") || c == QLatin1String("sort_uploader") ? QStringLiteral(" TEXT")
                                                                                                : QStringLiteral(" INTEGER"));
    columns << QStringLiteral("is_terminal INTEGER NOT NULL");
    QStringList summaryDefinitions;
    for (const SummaryColumn& c : keptSummaryColumns())
        summaryDefinitions << c.name + QLatin1Char(' ') + c.type;
    const QString oldVisible = visibleDownload(QStringLiteral("OLD"));
    const QString newVisible = visibleDownload(QStringLiteral("NEW"));
    const QString oldKey = entryKeyOfRow(QStringLiteral("OLD"));
    const QString newKey = entryKeyOfRow(QStringLiteral("NEW"));
    // Rows of a file whose triggers were missing, or of other columns, are made again below.
    QStringList script{QStringLiteral("DROP TABLE IF EXISTS download_history_sort_keys"),
                       QStringLiteral("CREATE TABLE download_history_sort_keys (entry_key TEXT PRIMARY KEY NOT NULL, "
                                      "entry_kind TEXT NOT NULL, group_id TEXT, sort_date INTEGER, %1) WITHOUT "
                                      "ROWID")
                           .arg(columns.join(QStringLiteral(", ")))};
    // mid(5) cuts off "sort_", so sort_name gets the index idx_download_history_sort_keys_name.
    // entry_key comes second to give entries with equal values a fixed order from page to page.
    for (const QString& c : kHistorySortKeyColumns)
        script << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_download_history_sort_keys_%1 ON "
                                 "download_history_sort_keys (%2, entry_key)")
                      .arg(c.mid(5), c);
    script << dateIndex << terminalIndex;
    script << QStringLiteral("DROP TABLE IF EXISTS download_history_entry_summaries")
           << QStringLiteral("CREATE TABLE download_history_entry_summaries (entry_key TEXT PRIMARY KEY NOT NULL, %1) "
                             "WITHOUT ROWID")
                  .arg(summaryDefinitions.join(QStringLiteral(", ")));
    // Rows of a file whose triggers kept no status rows, or other columns, are made again below.
    script << QStringLiteral("DROP TABLE IF EXISTS download_history_status_entries")
           << QStringLiteral("CREATE TABLE download_history_status_entries (status TEXT NOT NULL, entry_key TEXT NOT "
                             "NULL, sort_date INTEGER, matched_count INTEGER NOT NULL, PRIMARY KEY (status, "
                             "entry_key)) WITHOUT ROWID")
           << QStringLiteral("CREATE INDEX idx_download_history_status_entries_date ON "
                             "download_history_status_entries (status, sort_date, entry_key)")
           << QStringLiteral("CREATE INDEX idx_download_history_status_entries_entry ON "
                             "download_history_status_entries (entry_key)");
    // An update refreshes the entry the download was in and then, if the key differs, the one it
    // is in now. Moving from 'source:yt_a' to 'source:yt_b' remakes both; a new title remakes one,
    // and the guard on the second refresh spares doing it twice. Progress writes that change only
    // downloaded_bytes do not fire it, as that column is not among the inputs.
    script << trigger(kHistorySortKeyTriggers[0], "INSERT", QStringLiteral("downloads"), newVisible,
                      refreshSortKeySql(newKey))
           << trigger(kHistorySortKeyTriggers[1], "DELETE", QStringLiteral("downloads"), oldVisible,
                      refreshSortKeySql(oldKey))
           << trigger(kHistorySortKeyTriggers[2], "UPDATE", QStringLiteral("downloads"),
                      QStringLiteral("(%1 OR %2) AND %3").arg(oldVisible, newVisible, changedAny(kHistorySortKeyInputs)),
                      refreshSortKeySql(oldKey) + QLatin1Char(' ') +
                          refreshSortKeySql(newKey, newKey + QStringLiteral(" IS NOT ") + oldKey));
    // The tables are new: every entry's rows are made from its downloads.
    script << sortKeyRowsSql({}) << statusEntryRowsSql({}) << summaryRowsSql({});
    // One transaction keeps readers from seeing the tables empty or half filled. The fills are at
    // the end of the script, with the sort keys before the status rows that read them.
    Transaction::run(connection, [&] {
        // These triggers sit on downloads, so dropping the kept tables does not remove them, and
        // CREATE TRIGGER IF NOT EXISTS would then keep an outdated body.
        for (const QString& name : kHistorySortKeyTriggers)
            connection.execute(QStringLiteral("DROP TRIGGER IF EXISTS ") + name);
        for (const QString& statement : script)
            connection.execute(statement);
    });
}

// Finds indexes and triggers by their stored text, not by name, so it also catches those that
// embed a loose test somewhere inside a longer expression. Where none is left it costs one query.
void SchemaMigrator::renewLooseHistoryKeyObjects()
{
    QStringList conditions;
    SqliteConnection::Binds binds;
    for (const QString& test : kLooseKeyTests) {
        // instr compares literally, whereas LIKE would treat the "%" and "_" in the searched text
        // as wildcards. Binding the tests avoids quoting the apostrophes they contain. Automatic
        // indexes have no stored SQL, so the result is NULL and they are not picked.
        conditions << QStringLiteral("instr(sql, ?) > 0");
        binds.push_back(test);
    }
    const std::vector<ResultRow> stale = m_db.select(
        QStringLiteral("SELECT type, name FROM sqlite_master WHERE type IN ('index', 'trigger') AND (%1)")
            .arg(conditions.join(QStringLiteral(" OR "))),
        binds);
    if (stale.empty())
        return;
    // The list was read in full before the first DROP changes sqlite_master. Dropping and remaking
    // share a transaction so that the file is not left without these objects. A dropped sort key
    // trigger is what later makes the check in ensureHistorySortKeys fail and leads to its
    // rebuild.
    Transaction::run(m_db, [&] {
        for (const ResultRow& row : stale)
            exec(QStringLiteral("DROP %1 IF EXISTS \"%2\"")
                     .arg(std::get<QString>(row.at(0)).toUpper(), std::get<QString>(row.at(1))));
        // The schema's own objects are made here; the kept history tables whose triggers were
        // dropped are made again, rows and all, by their checks at open.
        indexSetV41();
        ensureHistoryRevisionInfrastructure();
    });
}

// Remakes the revision triggers on every call, so an edited definition takes hold without a
// migration step. The new update trigger on downloads has no column list yet, so
// listHistoryUpdateTriggerColumns belongs after this.
void SchemaMigrator::ensureHistoryRevisionInfrastructure()
{
    // Without the counter table the triggers would have nothing to update, and writes to the
    // watched tables would fail.
    if (!m_db.tableExists(QStringLiteral("download_history_revisions")))
        return;
    // OR IGNORE keeps the counters of an existing row; setting them back to 0 could make a changed
    // history look like one seen before.
    exec(QStringLiteral("INSERT OR IGNORE INTO download_history_revisions (id, membership, lifecycle, metadata, "
                        "updated_at) VALUES (1, 0, 0, 0, %1)")
             .arg(kNowSeconds));
    for (const QString& name : kTriggerNames)
        exec(QStringLiteral("DROP TRIGGER IF EXISTS ") + name);

    // These lists name the columns the triggers read from their own table. SQLite does not check
    // them when a trigger is created but when a statement that fires it is prepared, so a missing
    // column would break ordinary writes to the table.
    static const QStringList downloadsRequired = QStringLiteral(
        "id url filename save_path status thumbnail local_thumbnail_path platform created_at title uploader "
        "download_method quality_label source_url playlist_id playlist_title playlist_index is_vaulted source_kind "
        "source_selection_id history_visible total_bytes duration view_count is_watched")
                                                     .split(QLatin1Char(' '));
    static const QStringList sessionsRequired = QStringLiteral(
        "id source_kind source_platform canonical_source_url source_playlist_id source_url title thumbnail uploader "
        "reported_total resolved_total state accepted_item_count history_projection requested_action control_intent "
        "destination_path organization_state created_at")
                                                    .split(QLatin1Char(' '));
    static const QStringList itemsRequired = QStringLiteral(
        "execution_id video_id source_platform canonical_url position state title author thumbnail download_id "
        "download_ids_json trigger_kind live_status scheduled_start_at probe_lease_owner_id archive_fallback_state")
                                                 .split(QLatin1Char(' '));
    static const QStringList tagsRequired{QStringLiteral("download_id"), QStringLiteral("tag")};

    const QStringList statements = historyTriggerStatements();
    // The order has to be that of historyTriggerStatements, because the statements are found by
    // position.
    const std::pair<QString, const QStringList*> tables[] = {
        {QStringLiteral("downloads"), &downloadsRequired},
        {QStringLiteral("playlist_execution_sessions"), &sessionsRequired},
        {QStringLiteral("playlist_execution_items"), &itemsRequired},
        {QStringLiteral("download_tags"), &tagsRequired},
    };
    for (int t = 0; t < 4; ++t) {
        // A table that still lacks a column, as in an older schema, goes without its three
        // triggers here; a later call can add them once the columns exist.
        if (!hasColumns(tables[t].first, *tables[t].second))
            continue;
        // For table 2 and k = 1 the index is 7, the delete trigger of playlist_execution_items.
        for (int k = 0; k < 3; ++k)
            exec(statements[t * 3 + k]);
    }
}

} // namespace tarvo::db
