#include "core/database/schema_migrator.h"

#include "core/database/download_statuses.h"
#include "core/database/schema_tables.h"
#include "core/database/transaction.h"
#include "core/logging/app_logger.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace tarvo::db {

namespace {

const QString kNowSeconds = QStringLiteral("CAST(strftime('%s', 'now') AS INTEGER)");

// ---- download history key (index set V41) ----

const QString kSourceEntry = QStringLiteral(
    "(playlist_id LIKE 'yt_%' OR playlist_id LIKE 'batch_%' OR (length(playlist_id) > 22 AND "
    "substr(playlist_id, length(playlist_id) - 21, 6) = '__sel_'))");
const QString kTikTokEntry =
    QStringLiteral("(source_kind = 'tiktok_post' AND source_selection_id LIKE 'tiktok_post_%')");
const QString kGalleryEntry = QStringLiteral(
    "(download_method = 'gallerydl' AND (LOWER(filename) LIKE '%.jpg' OR LOWER(filename) LIKE '%.jpeg' OR "
    "LOWER(filename) LIKE '%.png' OR LOWER(filename) LIKE '%.gif' OR LOWER(filename) LIKE '%.webp' OR "
    "LOWER(filename) LIKE '%.bmp' OR LOWER(filename) LIKE '%.avif'))");

QString historyEntryKey()
{
    return QStringLiteral("(CASE WHEN %1 THEN 'source:' || playlist_id WHEN %2 THEN 'tiktok:' || source_selection_id "
                          "WHEN %3 THEN 'gallery:' || url ELSE 'download:' || printf('%020d', id) END)")
        .arg(kSourceEntry, kTikTokEntry, kGalleryEntry);
}

QString groupedPredicate()
{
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

QString changedAny(const QStringList& columns)
{
    QStringList parts;
    for (const QString& c : columns)
        parts << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(c);
    return QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

QString visibleDownload(const QString& row)
{
    return QStringLiteral("(%1.is_vaulted = 0 AND %1.history_visible = 1)").arg(row);
}

QString historySession(const QString& row)
{
    return QStringLiteral("(%1.history_projection != 'item' OR %1.state IN ('failed', 'completed_with_errors', "
                          "'needs_attention'))")
        .arg(row);
}

QString itemOfHistorySession(const QString& row)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM playlist_execution_sessions history_session WHERE history_session.id "
                          "= %1.execution_id AND %2)")
        .arg(row, historySession(QStringLiteral("history_session")));
}

QString tagOfVisibleDownload(const QString& row)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM downloads history_download WHERE history_download.id = "
                          "%1.download_id AND history_download.is_vaulted = 0 AND history_download.history_visible = 1)")
        .arg(row);
}

QString bump(const QString& membership, const QString& lifecycle, const QString& metadata)
{
    auto add = [](const QString& condition) {
        return condition.isEmpty() ? QStringLiteral("0")
                                   : QStringLiteral("(CASE WHEN %1 THEN 1 ELSE 0 END)").arg(condition);
    };
    return QStringLiteral("UPDATE download_history_revisions SET membership = membership + %1, lifecycle = "
                          "lifecycle + %2, metadata = metadata + %3, updated_at = %4 WHERE id = 1;")
        .arg(add(membership), add(lifecycle), add(metadata), kNowSeconds);
}

QString trigger(const QString& name, const char* event, const QString& table, const QString& when,
                const QString& body)
{
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER %2 ON %3%4 BEGIN %5 END")
        .arg(name, QLatin1String(event), table, when.isEmpty() ? QString() : QStringLiteral(" WHEN ") + when, body);
}

const QStringList kDownloadMembershipColumns{QStringLiteral("source_kind"),     QStringLiteral("source_selection_id"),
                                             QStringLiteral("playlist_id"),     QStringLiteral("download_method"),
                                             QStringLiteral("url"),             QStringLiteral("filename")};
const QStringList kDownloadMetadataColumns{
    QStringLiteral("filename"),       QStringLiteral("save_path"),      QStringLiteral("thumbnail"),
    QStringLiteral("local_thumbnail_path"), QStringLiteral("platform"), QStringLiteral("created_at"),
    QStringLiteral("title"),          QStringLiteral("uploader"),       QStringLiteral("quality_label"),
    QStringLiteral("url"),            QStringLiteral("source_url"),     QStringLiteral("total_bytes"),
    QStringLiteral("duration"),       QStringLiteral("view_count"),     QStringLiteral("playlist_title"),
    QStringLiteral("playlist_index"), QStringLiteral("is_watched")};
const QStringList kSessionLifecycleColumns{QStringLiteral("state"), QStringLiteral("control_intent"),
                                           QStringLiteral("requested_action"), QStringLiteral("organization_state")};
const QStringList kSessionMetadataColumns{
    QStringLiteral("title"),          QStringLiteral("source_kind"),    QStringLiteral("source_platform"),
    QStringLiteral("canonical_source_url"), QStringLiteral("source_url"), QStringLiteral("source_playlist_id"),
    QStringLiteral("thumbnail"),      QStringLiteral("uploader"),       QStringLiteral("reported_total"),
    QStringLiteral("resolved_total"), QStringLiteral("accepted_item_count"), QStringLiteral("destination_path"),
    QStringLiteral("created_at")};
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

QStringList historyTriggerStatements()
{
    QStringList s;
    const QString oldVisible = visibleDownload(QStringLiteral("OLD"));
    const QString newVisible = visibleDownload(QStringLiteral("NEW"));
    const QString eitherVisible = QStringLiteral("(%1 OR %2)").arg(oldVisible, newVisible);
    const QString visibilityChanged = QStringLiteral("(OLD.is_vaulted IS NOT NEW.is_vaulted OR OLD.history_visible "
                                                     "IS NOT NEW.history_visible)");
    QStringList downloadDisplay = kDownloadMembershipColumns;
    downloadDisplay << QStringLiteral("status");
    for (const QString& c : kDownloadMetadataColumns)
        if (!downloadDisplay.contains(c))
            downloadDisplay << c;
    const QString downloadMembership = QStringLiteral("(%1 OR (%2 AND %3))")
                                           .arg(visibilityChanged, eitherVisible, changedAny(kDownloadMembershipColumns));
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
    s << trigger(kTriggerNames[9], "INSERT", QStringLiteral("download_tags"), newTag, bump({}, {}, QStringLiteral("1")))
      << trigger(kTriggerNames[10], "DELETE", QStringLiteral("download_tags"), oldTag,
                 bump({}, {}, QStringLiteral("1")))
      << trigger(kTriggerNames[11], "UPDATE", QStringLiteral("download_tags"),
                 QStringLiteral("((%1 OR %2) AND (OLD.download_id IS NOT NEW.download_id OR OLD.tag IS NOT NEW.tag))")
                     .arg(oldTag, newTag),
                 bump({}, {}, QStringLiteral("1")));
    return s;
}

QString labelOf(int version, const char* name) { return QStringLiteral("v%1.%2").arg(version).arg(QLatin1String(name)); }

} // namespace

QString SchemaMigrator::anyColumnChangedSql(const QStringList& columns) { return changedAny(columns); }

QString SchemaMigrator::afterTriggerSql(const QString& name, const char* event, const QString& table,
                                        const QString& when, const QString& body)
{
    return trigger(name, event, table, when, body);
}

QString SchemaMigrator::historyEntryKeySql() { return historyEntryKey(); }

QString SchemaMigrator::historyEntryKindSql()
{
    return QStringLiteral("(CASE WHEN %1 THEN 'source_group' WHEN %2 THEN 'tiktok_post' WHEN %3 THEN 'image_group' "
                          "ELSE 'download' END)")
        .arg(kSourceEntry, kTikTokEntry, kGalleryEntry);
}

QString SchemaMigrator::historyGroupIdSql()
{
    return QStringLiteral("(CASE WHEN %1 THEN playlist_id WHEN %2 THEN source_selection_id WHEN %3 THEN url "
                          "ELSE NULL END)")
        .arg(kSourceEntry, kTikTokEntry, kGalleryEntry);
}

QString SchemaMigrator::historyGroupedSql() { return groupedPredicate(); }

QString SchemaMigrator::historyActiveStatusSql()
{
    return QStringLiteral("status NOT IN ") + statusSqlList(DownloadStatusSet::finished);
}

QString SchemaMigrator::historyExecutionGroupIdSql(const QString& prefix)
{
    return QStringLiteral("(CASE WHEN %1source_kind = 'single_media' AND %1id LIKE 'hero-%' THEN 'single_' || %1id "
                          "WHEN %1source_playlist_id IS NULL OR TRIM(%1source_playlist_id) = '' THEN 'batch_' || %1id "
                          "ELSE %1source_playlist_id || '__sel_' || LOWER(SUBSTR(REPLACE(%1id, '-', ''), 1, 16)) END)")
        .arg(prefix);
}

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

QString SchemaMigrator::historyDownloadStatusRankSql(const QString& e)
{
    return QStringLiteral("CASE %1 WHEN 'downloading' THEN 0 WHEN 'postProcessing' THEN 1 WHEN 'merging' THEN 1 "
                          "WHEN 'remuxing' THEN 1 WHEN 'converting' THEN 1 WHEN 'pending' THEN 2 WHEN 'queued' THEN 2 "
                          "WHEN 'waitingForNetwork' THEN 3 WHEN 'paused' THEN 4 WHEN 'failed' THEN 5 "
                          "WHEN 'completed' THEN 6 WHEN 'cancelled' THEN 7 ELSE 8 END")
        .arg(e);
}

QString SchemaMigrator::historyExecutionStatusRankSql(const QString& e)
{
    return QStringLiteral("CASE %1 WHEN 'active' THEN 0 WHEN 'preparing' THEN 2 WHEN 'queueing' THEN 2 "
                          "WHEN 'enumerating' THEN 2 WHEN 'needs_attention' THEN 5 WHEN 'completed_with_errors' THEN 5 "
                          "WHEN 'failed' THEN 5 WHEN 'completed' THEN 6 WHEN 'cancelled' THEN 7 ELSE 8 END")
        .arg(e);
}

QString SchemaMigrator::historySortAggregateSql(const QString& column)
{
    if (column == QLatin1String("sort_name"))
        return QStringLiteral("LOWER(COALESCE(MAX(vd.playlist_title), MIN(vd.title), MIN(vd.filename)))");
    if (column == QLatin1String("sort_size"))
        return QStringLiteral("COALESCE(SUM(vd.total_bytes), 0)");
    if (column == QLatin1String("sort_status"))
        return QStringLiteral("MIN(") + historyDownloadStatusRankSql(QStringLiteral("vd.status")) + QLatin1Char(')');
    if (column == QLatin1String("sort_duration"))
        return QStringLiteral("COALESCE(SUM(vd.duration), 0)");
    if (column == QLatin1String("sort_views"))
        return QStringLiteral("COALESCE(SUM(vd.view_count), 0)");
    if (column == QLatin1String("sort_uploader"))
        return QStringLiteral("LOWER(COALESCE(MIN(vd.uploader), ''))");
    return QStringLiteral("MIN(vd.created_at)");
}

namespace {

const QStringList kHistorySortKeyColumns{QStringLiteral("sort_name"),     QStringLiteral("sort_size"),
                                         QStringLiteral("sort_status"),   QStringLiteral("sort_duration"),
                                         QStringLiteral("sort_views"),    QStringLiteral("sort_uploader")};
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
    QString aggregate;
};

QString countOf(const QString& condition) { return QStringLiteral("SUM(CASE WHEN %1 THEN 1 ELSE 0 END)").arg(condition); }

const std::vector<SummaryColumn>& keptSummaryColumns()
{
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
    for (const char* c : {"id", "url", "filename", "playlist_id", "source_kind", "source_selection_id", "download_method"})
        columns << QStringLiteral("%1.%2 AS %2").arg(row, QLatin1String(c));
    return QStringLiteral("(SELECT %1 FROM (SELECT %2))").arg(historyEntryKey(), columns.join(QStringLiteral(", ")));
}

// The row of every entry with a visible download among those the condition keeps, grouped by key.
QString sortKeyRowsSql(const QString& condition)
{
    QStringList values;
    for (const QString& c : kHistorySortKeyColumns)
        values << SchemaMigrator::historySortAggregateSql(c);
    // is_terminal: none of the entry's visible downloads is still on its way.
    values << QStringLiteral("MIN(CASE WHEN vd.%1 THEN 0 ELSE 1 END)").arg(SchemaMigrator::historyActiveStatusSql());
    const QStringList columns = kHistorySortKeyColumns + QStringList{QStringLiteral("is_terminal")};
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
    const QString guard = when.isEmpty() ? QString() : QStringLiteral(" AND ") + when;
    const QString ofKey = historyEntryKey() + QStringLiteral(" = ") + key + guard;
    return QStringLiteral("DELETE FROM download_history_sort_keys WHERE entry_key = %1%2; %3; DELETE FROM "
                          "download_history_status_entries WHERE entry_key = %1%2; %4; DELETE FROM "
                          "download_history_entry_summaries WHERE entry_key = %1%2; %5;")
        .arg(key, guard, sortKeyRowsSql(ofKey), statusEntryRowsSql(ofKey), summaryRowsSql(ofKey));
}

} // namespace

QStringList SchemaMigrator::historySummaryColumns() { return keptSummaryNames(); }

// SQLite codes an UPDATE trigger that lists no columns into every UPDATE statement of its table,
// a progress write too: each such statement then carries the history's trigger programs, some
// hundreds of kilobytes to prepare and to keep prepared. Each of these triggers fires only when one
// of the columns its WHEN compares (OLD.c IS NOT NEW.c) changed, which only an UPDATE that sets one
// of them can do; listing exactly those columns leaves when it fires as it was. A WHEN given a branch
// that fires without such a change must not be named here.
void SchemaMigrator::listHistoryUpdateTriggerColumns(SqliteConnection& connection)
{
    static const QRegularExpression compared(QStringLiteral("\\bOLD\\.(\\w+) IS NOT NEW\\.\\1\\b"));
    const QString anyUpdate = QStringLiteral(" AFTER UPDATE ON downloads WHEN ");
    const QStringList names{QStringLiteral("trg_history_downloads_update"), QStringLiteral("trg_history_sort_keys_update"),
                            QStringLiteral("trg_history_execution_entries_download_update")};
    for (const QString& name : names) {
        const SqlValue stored = connection.selectValue(
            QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?"), {name});
        if (!std::holds_alternative<QString>(stored))
            continue;
        QString sql = std::get<QString>(stored);
        const qsizetype at = sql.indexOf(anyUpdate);
        const qsizetype body = sql.indexOf(QStringLiteral(" BEGIN "));
        if (at < 0 || body < at)
            continue;
        QStringList columns;
        for (auto it = compared.globalMatch(QStringView(sql).mid(at, body - at)); it.hasNext();) {
            const QString column = it.next().captured(1);
            if (!columns.contains(column))
                columns << column;
        }
        if (columns.isEmpty())
            continue;
        sql.replace(at, anyUpdate.size(),
                    QStringLiteral(" AFTER UPDATE OF %1 ON downloads WHEN ").arg(columns.join(QStringLiteral(", "))));
        Transaction::run(connection, [&] {
            connection.execute(QStringLiteral("DROP TRIGGER ") + name);
            connection.execute(sql);
        });
    }
}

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
    const QStringList keyColumns = QStringList{QStringLiteral("entry_key"), QStringLiteral("entry_kind"),
                                               QStringLiteral("group_id"), QStringLiteral("sort_date")} +
                                   kHistorySortKeyColumns + QStringList{QStringLiteral("is_terminal")};
    const QStringList summaryColumns = QStringList{QStringLiteral("entry_key")} + keptSummaryNames();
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
    Transaction::run(connection, [&] {
        for (const QString& name : kHistorySortKeyTriggers)
            connection.execute(QStringLiteral("DROP TRIGGER IF EXISTS ") + name);
        for (const QString& statement : script)
            connection.execute(statement);
    });
}

SchemaMigrator::SchemaMigrator(SqliteConnection& connection, Hooks hooks)
    : m_db(connection), m_hooks(std::move(hooks))
{
}

void SchemaMigrator::exec(const QString& sql) { m_db.executeScript(sql); }

bool SchemaMigrator::hasColumns(const QString& table, const QStringList& columns)
{
    if (!m_db.tableExists(table))
        return false;
    const QStringList present = m_db.columnNames(table);
    for (const QString& c : columns)
        if (!present.contains(c))
            return false;
    return true;
}

bool SchemaMigrator::isAlreadyAppliedDdlError(const QString& errorText)
{
    static const QRegularExpression table(QStringLiteral(R"(\btable\b.*\balready exists\b)"));
    static const QRegularExpression index(QStringLiteral(R"(\bindex\b.*\balready exists\b)"));
    const QString lower = errorText.toLower();
    return lower.contains(QStringLiteral("duplicate column name")) || table.match(lower).hasMatch()
           || index.match(lower).hasMatch();
}

QString SchemaMigrator::camelToSnake(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("(?<=[a-z0-9])([A-Z])"));
    QString out = name;
    out.replace(re, QStringLiteral("_\\1"));
    return out.toLower();
}

void SchemaMigrator::safeCreateTable(const QString& label, const TableDef& table)
{
    try {
        exec(createTableSql(table));
    } catch (const DatabaseException& e) {
        if (isAlreadyAppliedDdlError(e.message())) {
            appLogger().warning(QStringLiteral("DB migration ") + label
                                + QStringLiteral(": createTable already applied; continuing safely"));
            return;
        }
        appLogger().error(QStringLiteral("DB migration ") + label + QStringLiteral(": createTable failed"), e.message());
        throw;
    }
}

void SchemaMigrator::safeAddColumn(const QString& label, const TableDef& table, std::string_view column)
{
    try {
        exec(addColumnSql(table, column));
    } catch (const DatabaseException& e) {
        if (isAlreadyAppliedDdlError(e.message())) {
            appLogger().warning(QStringLiteral("DB migration ") + label
                                + QStringLiteral(": addColumn already applied; continuing safely"));
            return;
        }
        appLogger().error(QStringLiteral("DB migration ") + label + QStringLiteral(": addColumn failed"), e.message());
        throw;
    }
}

void SchemaMigrator::migrate()
{
    const int from = m_db.userVersion();
    if (from < 0)
        throw DatabaseException(DatabaseException::Kind::InvalidData,
                                QStringLiteral("The database reports schema version %1, which no version of the "
                                               "application writes. It was left unchanged.")
                                    .arg(from));
    if (from > kSchemaVersion)
        keepCopyOfNewerFile(from);
    if (from == 0)
        createSchema();
    else if (from != kSchemaVersion)
        upgrade(from, kSchemaVersion);
    runPreOpenPragmas();
    // A newer file has no step to run; it is stored as the version this build knows, and the steps
    // of the newer build run again over it (they tolerate that) when it opens the file next.
    if (from > kSchemaVersion)
        m_db.setUserVersion(kSchemaVersion);
}

void SchemaMigrator::keepCopyOfNewerFile(int version)
{
    const QString file = m_db.filePath();
    if (file.isEmpty())
        return;
    const QFileInfo info(file);
    const QString copy = info.dir().filePath(info.completeBaseName() + QStringLiteral(".v") + QString::number(version) + QStringLiteral(".bak"));
    m_db.backupTo(copy);
    appLogger().warning(QStringLiteral("[AppDatabase] The database was written by a newer version of the application "
                                       "(schema version %1; this version knows up to %2). A copy was kept as %3 "
                                       "before opening it as version %2.")
                            .arg(version)
                            .arg(kSchemaVersion)
                            .arg(QFileInfo(copy).fileName()));
}

void SchemaMigrator::runPreOpenPragmas()
{
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    m_db.select(QStringLiteral("PRAGMA journal_mode = WAL"));
    exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
}

void SchemaMigrator::createSchema()
{
    Transaction::run(m_db, [&] {
        for (const TableDef* t : schema::allSchemaEntities())
            exec(createTableSql(*t));
        indexSetV17();
        indexSetV22();
        indexSetV23();
        indexSetV26();
        indexSetV27();
        indexSetV33();
        indexSetV35();
        indexSetV36();
        indexSetV40();
        indexSetV41();
        ensureHistoryRevisionInfrastructure();
        ensureVaultCapacityLockRow();
        m_db.setUserVersion(kSchemaVersion);
    });
}

void SchemaMigrator::runStep(int version, const std::function<void()>& body)
{
    Transaction::run(m_db, [&] {
        body();
        m_db.setUserVersion(version);
    });
    if (m_hooks.afterStep)
        m_hooks.afterStep(version);
}

void SchemaMigrator::upgrade(int from, int to)
{
    if (from <= 27 && to >= 28)
        Transaction::run(m_db, [&] { v28PreStep(); });
    for (int n = 2; n <= to; ++n) {
        if (from < n && n != 43)
            runStep(n, [&] { step(n); });
    }
}

void SchemaMigrator::v28PreStep()
{
    safeCreateTable(QStringLiteral("v28.mediaItems"), MediaItemRow::table());
    safeCreateTable(QStringLiteral("v28.physicalAssets"), PhysicalAssetRow::table());
    // Without the column's UNIQUE constraint, which ADD COLUMN cannot carry: step 28 adds a
    // unique index once the ids are filled in.
    if (!m_db.hasColumn(QStringLiteral("downloads"), QStringLiteral("media_item_id")))
        exec(QStringLiteral("ALTER TABLE downloads ADD COLUMN media_item_id TEXT NULL"));
    safeAddColumn(QStringLiteral("v28.historyVisible"), Download::table(), "history_visible");
}

void SchemaMigrator::step(int n)
{
    const TableDef& downloads = Download::table();
    auto addDownload = [&](const char* name, std::string_view column) {
        safeAddColumn(labelOf(n, name), downloads, column);
    };
    switch (n) {
    case 2:
        addDownload("thumbnail", "thumbnail");
        break;
    case 3:
        addDownload("platform", "platform");
        break;
    case 4:
        addDownload("title", "title");
        addDownload("description", "description");
        addDownload("uploader", "uploader");
        addDownload("duration", "duration");
        addDownload("viewCount", "view_count");
        addDownload("uploadDate", "upload_date");
        addDownload("downloadMethod", "download_method");
        exec(QStringLiteral("UPDATE downloads SET download_method = 'api' WHERE download_method = 'unknown'"));
        break;
    case 5:
        safeCreateTable(labelOf(n, "subscribedChannels"), SubscribedChannel::table());
        break;
    case 6:
        addDownload("qualityLabel", "quality_label");
        break;
    case 7:
        addDownload("chaptersJson", "chapters_json");
        break;
    case 8:
        addDownload("userNote", "user_note");
        break;
    case 9:
        safeCreateTable(labelOf(n, "downloadTags"), DownloadTag::table());
        break;
    case 10:
        addDownload("isWatched", "is_watched");
        break;
    case 11:
        addDownload("scheduledAt", "scheduled_at");
        break;
    case 12:
        addDownload("queuePosition", "queue_position");
        break;
    case 13:
        addDownload("sourceUrl", "source_url");
        break;
    case 14:
        addDownload("priority", "priority");
        break;
    case 15:
        addDownload("recurrenceRuleJson", "recurrence_rule_json");
        break;
    case 16:
        addDownload("tempDirPath", "temp_dir_path");
        break;
    case 17:
        indexSetV17();
        break;
    case 18:
        safeCreateTable(labelOf(n, "conversionJobs"), ConversionJob::table());
        break;
    case 19:
        addDownload("playlistId", "playlist_id");
        addDownload("playlistTitle", "playlist_title");
        addDownload("playlistIndex", "playlist_index");
        break;
    case 20:
        safeCreateTable(labelOf(n, "userPlaylists"), UserPlaylist::table());
        safeCreateTable(labelOf(n, "userPlaylistItems"), UserPlaylistItem::table());
        break;
    case 21:
        addDownload("sectionStartMs", "section_start_ms");
        addDownload("sectionEndMs", "section_end_ms");
        break;
    case 22:
        addDownload("browserIntentId", "browser_intent_id");
        safeCreateTable(labelOf(n, "browserIntentJournalEntries"), BrowserIntentJournalEntry::table());
        indexSetV22();
        break;
    case 23:
        addDownload("isVaulted", "is_vaulted");
        safeCreateTable(labelOf(n, "vaultItems"), VaultItem::table());
        safeCreateTable(labelOf(n, "vaultObjects"), VaultObject::table());
        safeCreateTable(labelOf(n, "vaultOperations"), VaultOperation::table());
        indexSetV23();
        break;
    case 24:
        safeCreateTable(labelOf(n, "downloadEngineLinks"), DownloadEngineLink::table());
        break;
    case 25:
        addDownload("executionPlanJson", "execution_plan_json");
        break;
    case 26:
        safeCreateTable(labelOf(n, "vaultCapacityReservations"), VaultCapacityReservation::table());
        safeCreateTable(labelOf(n, "vaultCapacityLocks"), VaultCapacityLock::table());
        indexSetV26();
        ensureVaultCapacityLockRow();
        break;
    case 27:
        addDownload("sourceKind", "source_kind");
        addDownload("sourceId", "source_id");
        addDownload("sourceSelectionId", "source_selection_id");
        addDownload("sourceCollectionUrl", "source_collection_url");
        safeCreateTable(labelOf(n, "libraryCollections"), LibraryCollectionRow::table());
        safeCreateTable(labelOf(n, "libraryCollectionAssignments"), LibraryCollectionAssignmentRow::table());
        safeCreateTable(labelOf(n, "libraryFileOperations"), LibraryFileOperationRow::table());
        indexSetV27();
        backfillV27SourceIdentity();
        break;
    case 28:
        migrateV28();
        break;
    case 29:
        if (m_db.tableExists(QStringLiteral("user_playlists")))
            safeAddColumn(QStringLiteral("v29.userPlaylistsRevision"), UserPlaylist::table(), "revision");
        break;
    case 30:
        migrateV30VaultPrivacy();
        break;
    case 31:
        safeCreateTable(labelOf(n, "mediaAnnotations"), MediaAnnotationRow::table());
        safeCreateTable(labelOf(n, "mediaTags"), MediaTagRow::table());
        migrateV31MediaAnnotations();
        break;
    case 32:
        safeCreateTable(labelOf(n, "libraryMediaMetadata"), LibraryMediaMetadataRow::table());
        break;
    case 33:
        safeCreateTable(labelOf(n, "playlistExecutionSessions"), PlaylistExecutionSessionRow::table());
        safeCreateTable(labelOf(n, "playlistExecutionItems"), PlaylistExecutionItemRow::table());
        indexSetV33();
        break;
    case 34:
        migrateV34LibraryTimestampStorage();
        break;
    case 35:
        migrateV35SourceExecutions();
        indexSetV35();
        break;
    case 36:
        safeAddColumn(QStringLiteral("v36.batchSubmissionId"), PlaylistExecutionSessionRow::table(),
                      "batch_submission_id");
        indexSetV36();
        break;
    case 37:
        baselineV37SourceExecutionNotifications();
        break;
    case 38:
        safeAddColumn(QStringLiteral("v38.playlistExecutionItemDownloadIds"), PlaylistExecutionItemRow::table(),
                      "download_ids_json");
        break;
    case 39:
        if (m_db.tableExists(QStringLiteral("downloads")))
            addDownload("localThumbnailPath", "local_thumbnail_path");
        break;
    case 40: {
        if (m_db.tableExists(QStringLiteral("subscribed_channels"))) {
            static const char* const fields[] = {"isPaused",
                                                 "watchMode",
                                                 "autoDownloadLookbackHours",
                                                 "autoDownloadOptionsJson",
                                                 "autoDownloadEnabledAt",
                                                 "lastSuccessfulCheck",
                                                 "nextCheckAt",
                                                 "consecutiveFailureCount",
                                                 "lastCheckErrorCode"};
            for (const char* field : fields) {
                const QByteArray column = camelToSnake(QLatin1String(field)).toLatin1();
                safeAddColumn(QStringLiteral("v40.subscribedChannels.") + QLatin1String(field),
                              SubscribedChannel::table(), std::string_view(column.constData(), size_t(column.size())));
            }
        }
        safeCreateTable(labelOf(n, "subscriptionDiscoveredItems"), SubscriptionDiscoveredItem::table());
        indexSetV40();
        break;
    }
    case 41:
        indexSetV41();
        break;
    case 42:
        safeCreateTable(labelOf(n, "downloadHistoryRevisions"), DownloadHistoryRevisionRow::table());
        ensureHistoryRevisionInfrastructure();
        break;
    case 44:
        rebuildDownloadHistoryIndexes();
        break;
    case 45:
        ensureHistoryRevisionInfrastructure();
        break;
    case 46:
        addAcceptedItemLimitV46();
        break;
    default:
        break;
    }
}

// ---- index sets ----

void SchemaMigrator::indexSetV17()
{
    for (const char* sql : {"CREATE INDEX IF NOT EXISTS idx_downloads_status ON downloads (status)",
                            "CREATE INDEX IF NOT EXISTS idx_downloads_url ON downloads (url)",
                            "CREATE INDEX IF NOT EXISTS idx_downloads_created_at ON downloads (created_at DESC)",
                            "CREATE INDEX IF NOT EXISTS idx_download_tags_download_id ON download_tags (download_id)"}) {
        try {
            exec(QLatin1String(sql));
        } catch (const DatabaseException& e) {
            appLogger().warning(QStringLiteral("[AppDatabase] index creation skipped (non-fatal): ") + e.message());
        }
    }
}

void SchemaMigrator::indexSetV22()
{
    exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_downloads_browser_intent_id ON downloads "
                        "(browser_intent_id) WHERE browser_intent_id IS NOT NULL"));
}

void SchemaMigrator::indexSetV23()
{
    for (const char* sql :
         {"CREATE INDEX IF NOT EXISTS idx_downloads_is_vaulted ON downloads (is_vaulted) WHERE is_vaulted = 1",
          "CREATE INDEX IF NOT EXISTS idx_vault_objects_item_id ON vault_objects (vault_item_id)",
          "CREATE INDEX IF NOT EXISTS idx_vault_operations_phase ON vault_operations (phase)"}) {
        try {
            exec(QLatin1String(sql));
        } catch (const DatabaseException& e) {
            appLogger().warning(QStringLiteral("[AppDatabase] v23 index creation skipped (non-fatal): ") + e.message());
        }
    }
}

void SchemaMigrator::indexSetV26()
{
    exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_vault_capacity_reservations_download_id ON "
                        "vault_capacity_reservations (download_id) WHERE download_id IS NOT NULL"));
    exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_vault_capacity_reservations_phase ON "
                        "vault_capacity_reservations (phase)"));
    exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_vault_capacity_reservations_lease_id ON "
                        "vault_capacity_reservations (lease_id)"));
    try {
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_vault_items_status ON vault_items (status)"));
    } catch (const DatabaseException& e) {
        const QString lower = e.message().toLower();
        if (lower.contains(QStringLiteral("no such table")) && lower.contains(QStringLiteral("vault_items"))) {
            appLogger().warning(QStringLiteral("[AppDatabase] v26 vault_items index skipped: table is not present"));
            return;
        }
        appLogger().error(QStringLiteral("[AppDatabase] v26 vault_items index creation failed"), e.message());
        throw;
    }
}

void SchemaMigrator::indexSetV27()
{
    for (const char* sql :
         {"CREATE INDEX IF NOT EXISTS idx_library_collections_parent_position ON library_collections (parent_id, "
          "sibling_position)",
          "CREATE UNIQUE INDEX IF NOT EXISTS idx_library_collections_root_name ON library_collections (name_key) "
          "WHERE parent_id IS NULL",
          "CREATE UNIQUE INDEX IF NOT EXISTS idx_library_collections_child_name ON library_collections (parent_id, "
          "name_key) WHERE parent_id IS NOT NULL",
          "CREATE INDEX IF NOT EXISTS idx_library_assignments_collection ON library_collection_assignments "
          "(collection_id, updated_at DESC)",
          "CREATE INDEX IF NOT EXISTS idx_library_operations_target_download ON library_file_operations "
          "(download_id) WHERE download_id IS NOT NULL",
          "CREATE INDEX IF NOT EXISTS idx_library_operations_target_collection ON library_file_operations "
          "(collection_id) WHERE collection_id IS NOT NULL",
          "CREATE INDEX IF NOT EXISTS idx_downloads_source_identity ON downloads (source_kind, source_id, "
          "source_selection_id)"})
        exec(QLatin1String(sql));
}

void SchemaMigrator::indexSetV33()
{
    for (const char* sql :
         {"CREATE INDEX IF NOT EXISTS idx_playlist_executions_state_updated ON playlist_execution_sessions (state, "
          "updated_at DESC)",
          "CREATE INDEX IF NOT EXISTS idx_playlist_execution_items_order ON playlist_execution_items (execution_id, "
          "position)",
          "CREATE INDEX IF NOT EXISTS idx_playlist_execution_items_state_order ON playlist_execution_items "
          "(execution_id, state, position)"})
        exec(QLatin1String(sql));
}

void SchemaMigrator::indexSetV35()
{
    for (const char* sql :
         {"CREATE UNIQUE INDEX IF NOT EXISTS idx_playlist_executions_submission ON playlist_execution_sessions "
          "(submission_id) WHERE submission_id IS NOT NULL",
          "CREATE INDEX IF NOT EXISTS idx_playlist_execution_items_live_due ON playlist_execution_items "
          "(next_probe_at, state) WHERE next_probe_at IS NOT NULL",
          "CREATE INDEX IF NOT EXISTS idx_playlist_execution_items_runtime_owner ON playlist_execution_items "
          "(runtime_owner_id, runtime_claimed_at) WHERE runtime_owner_id IS NOT NULL"})
        exec(QLatin1String(sql));
}

void SchemaMigrator::indexSetV36()
{
    exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_playlist_executions_batch_submission ON "
                        "playlist_execution_sessions (batch_submission_id) WHERE batch_submission_id IS NOT NULL"));
}

void SchemaMigrator::indexSetV40()
{
    if (m_db.tableExists(QStringLiteral("subscribed_channels")))
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_subscribed_channels_due ON subscribed_channels "
                            "(is_paused, next_check_at)"));
    if (m_db.tableExists(QStringLiteral("subscription_discovered_items"))) {
        for (const char* sql :
             {"CREATE INDEX IF NOT EXISTS idx_subscription_items_channel_feed ON subscription_discovered_items "
              "(subscription_id, discovered_at DESC)",
              "CREATE INDEX IF NOT EXISTS idx_subscription_items_unread ON subscription_discovered_items (read_state, "
              "discovered_at DESC)",
              "CREATE INDEX IF NOT EXISTS idx_subscription_items_admission ON subscription_discovered_items "
              "(admission_state, discovered_at DESC)",
              "CREATE INDEX IF NOT EXISTS idx_subscription_items_download ON subscription_discovered_items "
              "(download_id) WHERE download_id IS NOT NULL"})
            exec(QLatin1String(sql));
    }
}

void SchemaMigrator::indexSetV41()
{
    static const QStringList downloadColumns{
        QStringLiteral("id"),          QStringLiteral("url"),         QStringLiteral("filename"),
        QStringLiteral("created_at"),  QStringLiteral("source_kind"), QStringLiteral("source_selection_id"),
        QStringLiteral("playlist_id"), QStringLiteral("download_method"), QStringLiteral("is_vaulted"),
        QStringLiteral("history_visible")};
    if (hasColumns(QStringLiteral("downloads"), downloadColumns)) {
        const QString visible = QStringLiteral("is_vaulted = 0 AND history_visible = 1");
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_downloads_history_entry_summary ON downloads (%1, "
                            "created_at, id) WHERE %2")
                 .arg(historyEntryKey(), visible));
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_downloads_history_group_entry_created ON downloads (%1, "
                            "created_at, id) WHERE %2 AND %3 = 1")
                 .arg(historyEntryKey(), visible, groupedPredicate()));
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_downloads_history_ordinary_created ON downloads "
                            "(created_at DESC, id DESC) WHERE %1 AND %2 = 0")
                 .arg(visible, groupedPredicate()));
    }
    static const QStringList itemColumns{QStringLiteral("execution_id"),         QStringLiteral("state"),
                                         QStringLiteral("probe_lease_owner_id"), QStringLiteral("archive_fallback_state"),
                                         QStringLiteral("scheduled_start_at"),   QStringLiteral("trigger_kind")};
    if (hasColumns(QStringLiteral("playlist_execution_items"), itemColumns))
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_playlist_execution_items_live_history ON "
                            "playlist_execution_items (execution_id, state, probe_lease_owner_id, "
                            "archive_fallback_state, scheduled_start_at) WHERE trigger_kind = 'liveWatch'"));
}

void SchemaMigrator::rebuildDownloadHistoryIndexes()
{
    for (const char* name : {"idx_downloads_history_entry_summary", "idx_downloads_history_group_entry_created",
                             "idx_downloads_history_ordinary_created"})
        exec(QStringLiteral("DROP INDEX IF EXISTS ") + QLatin1String(name));
    indexSetV41();
}

void SchemaMigrator::ensureVaultCapacityLockRow()
{
    exec(QStringLiteral("INSERT OR IGNORE INTO vault_capacity_locks (id, revision) VALUES (1, 0)"));
}

void SchemaMigrator::ensureHistoryRevisionInfrastructure()
{
    if (!m_db.tableExists(QStringLiteral("download_history_revisions")))
        return;
    exec(QStringLiteral("INSERT OR IGNORE INTO download_history_revisions (id, membership, lifecycle, metadata, "
                        "updated_at) VALUES (1, 0, 0, 0, %1)")
             .arg(kNowSeconds));
    for (const QString& name : kTriggerNames)
        exec(QStringLiteral("DROP TRIGGER IF EXISTS ") + name);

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
    const std::pair<QString, const QStringList*> tables[] = {
        {QStringLiteral("downloads"), &downloadsRequired},
        {QStringLiteral("playlist_execution_sessions"), &sessionsRequired},
        {QStringLiteral("playlist_execution_items"), &itemsRequired},
        {QStringLiteral("download_tags"), &tagsRequired},
    };
    for (int t = 0; t < 4; ++t) {
        if (!hasColumns(tables[t].first, *tables[t].second))
            continue;
        for (int k = 0; k < 3; ++k)
            exec(statements[t * 3 + k]);
    }
}

// ---- data-carrying steps ----

void SchemaMigrator::backfillV27SourceIdentity()
{
    if (!hasColumns(QStringLiteral("downloads"), {QStringLiteral("playlist_id"), QStringLiteral("source_kind"),
                                                  QStringLiteral("source_id"), QStringLiteral("source_selection_id")}))
        return;
    exec(QStringLiteral(
        "UPDATE downloads SET source_kind = 'youtube_playlist', source_selection_id = playlist_id, source_id = "
        "substr(playlist_id, 1, length(playlist_id) - 22) WHERE source_kind IS NULL AND playlist_id GLOB "
        "'yt_*__sel_" "\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?' AND length(playlist_id) > 25 AND substr(playlist_id, -22, 6) = '__sel_' AND "
        "lower(substr(playlist_id, -16)) NOT GLOB '*[^0-9a-f]*'"));
    exec(QStringLiteral("UPDATE downloads SET source_kind = 'batch', source_selection_id = playlist_id WHERE "
                        "source_kind IS NULL AND playlist_id GLOB 'batch_*'"));
}

void SchemaMigrator::migrateV28()
{
    if (!m_db.tableExists(QStringLiteral("downloads")))
        return;
    const QString filter = m_db.hasColumn(QStringLiteral("downloads"), QStringLiteral("is_vaulted"))
                               ? QStringLiteral("is_vaulted = 0")
                               : QStringLiteral("1 = 1");
    exec(QStringLiteral("INSERT OR IGNORE INTO media_items (id, created_at, updated_at) SELECT 'media_download_' || "
                        "id, %1, %1 FROM downloads WHERE %2")
             .arg(kNowSeconds, filter));
    exec(QStringLiteral("UPDATE downloads SET media_item_id = 'media_download_' || id WHERE media_item_id IS NULL AND ")
         + filter);
    exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS downloads_media_item_id_uq ON downloads(media_item_id)"));
    if (hasColumns(QStringLiteral("downloads"),
                   {QStringLiteral("save_path"), QStringLiteral("filename"), QStringLiteral("status")}))
        exec(QStringLiteral("INSERT OR IGNORE INTO physical_assets (id, media_item_id, path, filename, size_bytes, "
                            "availability, created_at, updated_at) SELECT 'asset_download_' || id, media_item_id, "
                            "save_path, filename, 0, 'available', %1, %1 FROM downloads WHERE status = 'completed' "
                            "AND %2")
                 .arg(kNowSeconds, filter));

    if (m_db.tableExists(QStringLiteral("user_playlist_items"))
        && !m_db.hasColumn(QStringLiteral("user_playlist_items"), QStringLiteral("media_item_id")))
        exec(QStringLiteral("ALTER TABLE user_playlist_items RENAME TO user_playlist_items_v27"));
    if (m_db.tableExists(QStringLiteral("user_playlist_items_v27"))) {
        exec(createTableSql(UserPlaylistItem::table()));
        exec(QStringLiteral("INSERT OR IGNORE INTO user_playlist_items (playlist_id, media_item_id, download_id, "
                            "position, added_at) SELECT o.playlist_id, d.media_item_id, o.download_id, o.position, "
                            "o.added_at FROM user_playlist_items_v27 o JOIN downloads d ON d.id = o.download_id WHERE "
                            "d.media_item_id IS NOT NULL"));
        exec(QStringLiteral("DROP TABLE user_playlist_items_v27"));
    }

    if (m_db.tableExists(QStringLiteral("library_collection_assignments"))
        && !m_db.hasColumn(QStringLiteral("library_collection_assignments"), QStringLiteral("media_item_id")))
        exec(QStringLiteral("ALTER TABLE library_collection_assignments RENAME TO library_collection_assignments_v27"));
    if (m_db.tableExists(QStringLiteral("library_collection_assignments_v27"))) {
        exec(createTableSql(LibraryCollectionAssignmentRow::table()));
        exec(QStringLiteral("INSERT OR IGNORE INTO library_collection_assignments (media_item_id, download_id, "
                            "collection_id, assigned_at, updated_at) SELECT d.media_item_id, o.download_id, "
                            "o.collection_id, o.assigned_at, o.updated_at FROM library_collection_assignments_v27 o "
                            "JOIN downloads d ON d.id = o.download_id WHERE d.media_item_id IS NOT NULL"));
        exec(QStringLiteral("DROP TABLE library_collection_assignments_v27"));
        // The folder index went with the renamed table; the re-keyed table needs it again.
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_library_assignments_collection ON "
                            "library_collection_assignments (collection_id, updated_at DESC)"));
    }
}

void SchemaMigrator::migrateV30VaultPrivacy()
{
    if (!hasColumns(QStringLiteral("downloads"), {QStringLiteral("is_vaulted"), QStringLiteral("media_item_id")}))
        return;
    const QString vaulted = QStringLiteral(
        "(SELECT media_item_id FROM downloads WHERE is_vaulted = 1 AND media_item_id IS NOT NULL)");
    for (const char* table : {"user_playlist_items", "library_collection_assignments", "physical_assets"})
        if (m_db.tableExists(QLatin1String(table)))
            exec(QStringLiteral("DELETE FROM %1 WHERE media_item_id IN %2").arg(QLatin1String(table), vaulted));
    if (m_db.tableExists(QStringLiteral("media_items")))
        exec(QStringLiteral("DELETE FROM media_items WHERE id IN ") + vaulted);
    if (hasColumns(QStringLiteral("downloads"), {QStringLiteral("source_kind"), QStringLiteral("source_id"),
                                                 QStringLiteral("source_selection_id"),
                                                 QStringLiteral("source_collection_url")}))
        exec(QStringLiteral("UPDATE downloads SET media_item_id = NULL, source_kind = NULL, source_id = NULL, "
                            "source_selection_id = NULL, source_collection_url = NULL WHERE is_vaulted = 1"));
}

void SchemaMigrator::migrateV31MediaAnnotations()
{
    if (hasColumns(QStringLiteral("downloads"), {QStringLiteral("media_item_id"), QStringLiteral("user_note"),
                                                 QStringLiteral("updated_at")}))
        exec(QStringLiteral("INSERT OR IGNORE INTO media_annotations (media_item_id, note, updated_at) SELECT "
                            "media_item_id, user_note, updated_at FROM downloads WHERE media_item_id IS NOT NULL AND "
                            "trim(user_note) <> ''"));
    if (m_db.tableExists(QStringLiteral("download_tags"))
        && hasColumns(QStringLiteral("downloads"), {QStringLiteral("media_item_id")}))
        exec(QStringLiteral("INSERT OR IGNORE INTO media_tags (media_item_id, tag, created_at) SELECT d.media_item_id, "
                            "lower(trim(t.tag)), t.created_at FROM download_tags t JOIN downloads d ON d.id = "
                            "t.download_id WHERE d.media_item_id IS NOT NULL AND trim(t.tag) <> ''"));
}

void SchemaMigrator::migrateV34LibraryTimestampStorage()
{
    static const std::pair<const char*, std::vector<const char*>> columns[] = {
        {"media_items", {"created_at", "updated_at"}},
        {"physical_assets", {"created_at", "updated_at"}},
        {"media_annotations", {"updated_at"}},
        {"media_tags", {"created_at"}},
        {"library_media_metadata", {"probed_at"}},
        {"library_collections", {"created_at", "updated_at"}},
        {"library_collection_assignments", {"assigned_at", "updated_at"}},
        {"library_file_operations", {"created_at", "updated_at"}},
    };
    for (const auto& [table, cols] : columns) {
        const QString t = QLatin1String(table);
        if (!m_db.tableExists(t))
            continue;
        for (const char* column : cols) {
            const QString c = QLatin1String(column);
            if (!m_db.hasColumn(t, c))
                continue;
            exec(QStringLiteral("UPDATE %1 SET %2 = COALESCE(CASE WHEN trim(%2) NOT GLOB '*[^0-9]*' THEN CAST(%2 AS "
                                "INTEGER) END, CAST(strftime('%s', %2) AS INTEGER), %3) WHERE typeof(%2) = 'text'")
                     .arg(t, c, kNowSeconds));
        }
    }
}

void SchemaMigrator::migrateV35SourceExecutions()
{
    static const char* const sessionFields[] = {
        "sourceKind",       "sourcePlatform",          "canonicalSourceId",           "canonicalSourceUrl",
        "submissionId",     "acceptedItemCount",       "historyProjection",           "requestedAction",
        "controlIntent",    "destinationPath",         "requestedCollectionName",     "requestedPlayerPlaylistName",
        "organizationState", "runtimeOwnerId",         "runtimeClaimedAt",            "notificationStateJson"};
    static const char* const itemFields[] = {
        "sourcePlatform",    "canonicalMediaId",        "rawUrl",                   "requestedPresetJson",
        "runtimeOwnerId",    "runtimeAttemptId",        "runtimeClaimedAt",         "abnormalDeathCount",
        "triggerKind",       "liveStatus",              "scheduledStartAt",         "nextProbeAt",
        "lastProbeAt",       "probeLeaseOwnerId",       "probeLeaseExpiresAt",      "consecutiveProbeFailures",
        "consecutiveUnchangedProbeCount", "watchDeadlineAt", "archiveDeadlineAt",   "archiveFallbackState"};
    auto addMissing = [&](const TableDef& table, const char* labelPrefix, const auto& fields) {
        for (const char* field : fields) {
            const QString column = camelToSnake(QLatin1String(field));
            if (m_db.hasColumn(table.name(), column))
                continue;
            const QByteArray c = column.toLatin1();
            safeAddColumn(QLatin1String(labelPrefix) + QLatin1String(field), table,
                          std::string_view(c.constData(), size_t(c.size())));
        }
    };
    addMissing(PlaylistExecutionSessionRow::table(), "v35.playlistExecutionSessions.", sessionFields);
    addMissing(PlaylistExecutionItemRow::table(), "v35.playlistExecutionItems.", itemFields);
    exec(QStringLiteral(
        "UPDATE playlist_execution_sessions SET canonical_source_id = COALESCE(canonical_source_id, "
        "source_playlist_id), canonical_source_url = COALESCE(canonical_source_url, source_url), accepted_item_count "
        "= CASE WHEN accepted_item_count > 0 THEN accepted_item_count WHEN selection_mode = 'explicit' AND "
        "json_valid(selected_video_ids_json) = 1 THEN json_array_length(selected_video_ids_json) ELSE "
        "COALESCE(resolved_total, reported_total, 0) END"));
    exec(QStringLiteral("UPDATE playlist_execution_items SET canonical_media_id = COALESCE(canonical_media_id, "
                        "video_id), raw_url = COALESCE(raw_url, canonical_url)"));
}

// Sessions kept their enumeration limit in accepted_item_count, 0 meaning none, which could not tell a
// limit of 0 from no limit; the limit gets its own column and those rows keep the limit they had.
void SchemaMigrator::addAcceptedItemLimitV46()
{
    if (!m_db.tableExists(QStringLiteral("playlist_execution_sessions")) ||
        m_db.hasColumn(QStringLiteral("playlist_execution_sessions"), QStringLiteral("accepted_item_limit")))
        return;
    safeAddColumn(QStringLiteral("v46.acceptedItemLimit"), PlaylistExecutionSessionRow::table(), "accepted_item_limit");
    exec(QStringLiteral("UPDATE playlist_execution_sessions SET accepted_item_limit = NULLIF(accepted_item_count, 0)"));
}

void SchemaMigrator::baselineV37SourceExecutionNotifications()
{
    if (!m_db.hasColumn(QStringLiteral("playlist_execution_sessions"), QStringLiteral("notification_state_json")))
        return;
    exec(QStringLiteral("UPDATE playlist_execution_sessions SET notification_state_json = "
                        "'{\"legacyBaseline\":true,\"delivery\":\"delivered\"}' WHERE notification_state_json IS NULL "
                        "AND state IN ('completed', 'completed_with_errors', 'needs_attention', 'cancelled', 'failed')"));
}

} // namespace tarvo::db
