/*
 * Carries the download feature's reads and writes to one database, turning status enums into their
 * stored names and leaving much of the SQL to shared query functions. Steps that must land
 * together run in one transaction. Small helpers hold the common rules: which statuses a status
 * write may replace, when progress may be written, and how error text is stored. For daemon jobs
 * the order matters: a link is prepared under a command id, confirmed with a job id and revision,
 * and projected states are then accepted only at the revision the link holds.
 */
#include "features/downloads/data/datasources/download_local_data_source.h"

#include "core/database/queries/download_rows.h"
#include "core/database/queries/download_state_writes.h"
#include "core/database/queries/download_tag_queries.h"
#include "core/database/queries/engine_link_queries.h"
#include "core/database/queries/library_queries.h"
#include "core/database/queries/media_identity_queries.h"
#include "core/database/queries/media_notes_queries.h"
#include "core/database/queries/query_errors.h"
#include "core/database/queries/query_support.h"
#include "core/database/queries/vault_queries.h"
#include "core/network/network_errors.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "features/downloads/domain/services/download_control_rules.h"

namespace tarvo {

using db::SqliteConnection;

namespace {

// Keeps the order and any duplicates of the input; an empty list gives an empty list.
QStringList statusNames(const QList<DownloadStatus>& statuses)
{
    QStringList out;
    for (DownloadStatus s : statuses)
        out << toDbString(s);
    return out;
}

// Turns the rule for the status about to be written into SQL terms. anyOf is filled only when the
// rule limits the starting statuses; otherwise it keeps its default, and noneOf alone restricts
// the write.
db::StatusGuard statusGuardFor(DownloadStatus status)
{
    const download_control::StatusWriteGuard rule = download_control::statusWriteGuard(status);
    db::StatusGuard guard;
    if (rule.onlyFrom)
        guard.anyOf = statusNames(*rule.onlyFrom);
    guard.noneOf = statusNames(rule.never);
    return guard;
}

// The guard goes along with the update instead of being checked by an earlier read, so no other
// write can slip in between check and change. Callers here get no sign of whether the guard held
// the write back.
void writeStatus(SqliteConnection& c, qint64 id, DownloadStatus status, const std::optional<QString>& stored)
{
    db::updateDownloadStatus(c, id, toDbString(status), stored, statusGuardFor(status));
}

// Progress lands only while the row has one of the progress-writable statuses, so a late report
// cannot alter a row that has moved on to another status.
void writeProgress(SqliteConnection& c, qint64 id, qint64 downloadedBytes, qint64 speed)
{
    db::updateDownloadProgress(c, id, downloadedBytes, speed,
                               statusNames(download_control::progressWritableStatuses()));
}

// Returns a db::Value even for an empty optional, so the column is assigned and not left unset.
template <class T> db::Value<std::optional<T>> optionalValue(const std::optional<T>& v)
{
    return db::Value<std::optional<T>>(v);
}

// Builds the column values for a new row. The assignments after the field macro come last on
// purpose: they settle the source, status, error and time columns whatever the macro copied.
db::DownloadsCompanion companionOf(const NewDownloadRow& r)
{
    // Read once in whole seconds, so createdAt and updatedAt of a new row are equal.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(db::nowSeconds());
    db::DownloadsCompanion c;
    // Each field of the request into the column of the same name; a field without its column
    // does not compile.
#define TARVO_SET_COLUMN(type, member) c.member = r.member;
    TARVO_NEW_DOWNLOAD_FIELDS(TARVO_SET_COLUMN)
#undef TARVO_SET_COLUMN
    if (r.sourceIdentity) {
        c.sourceKind = r.sourceIdentity->sourceKind;
        c.sourceId = r.sourceIdentity->sourceId;
        c.sourceSelectionId = r.sourceIdentity->sourceSelectionId;
        c.sourceCollectionUrl = r.sourceIdentity->sourceCollectionUrl;
    } else if (r.groupSourceKind) {
        c.sourceKind = *r.groupSourceKind;
        c.sourceId = r.groupSourceId;
        c.sourceSelectionId = r.groupSourceSelectionId;
    }
    c.status = toDbString(r.initialStatus);
    // Passes through the same normalising as later status writes, so a row inserted as failed
    // stores its error in the same form as one that fails afterwards.
    c.errorMessage = optionalValue(DownloadLocalDataSource::storedErrorForStatus(r.initialStatus, r.errorMessage));
    c.createdAt = now;
    c.updatedAt = now;
    return c;
}

// The text in sets becomes part of the SQL, so it must be built from fixed column names, with the
// values in binds in the same order. The id is added last because its mark is the last one, in the
// WHERE clause.
void setColumns(SqliteConnection& c, qint64 id, const QString& sets, SqliteConnection::Binds binds)
{
    binds.push_back(id);
    c.execute(QStringLiteral("UPDATE downloads SET %1 WHERE id = ?").arg(sets), binds);
}

// Has no status guard, unlike writeStatus and writeProgress, so the total can change whatever
// state the row is in. Callers decide whether a zero total may be written.
void updateTotalBytes(SqliteConnection& c, qint64 id, qint64 totalBytes)
{
    setColumns(c, id, QStringLiteral("total_bytes = ?, updated_at = ?"), {totalBytes, db::nowSeconds()});
}

} // namespace

// Only a non-empty message for failed or waitingForNetwork is normalised. An absent or empty
// message, or one for another status, is returned as it came. The methods below call this before
// handing over to the database, so the stored text is fixed by then.
std::optional<QString> DownloadLocalDataSource::storedErrorForStatus(DownloadStatus status,
                                                                     const std::optional<QString>& message)
{
    if (message && !message->isEmpty()
        && (status == DownloadStatus::failed || status == DownloadStatus::waitingForNetwork))
        return DownloadErrorCodeX::normalizeStoredMessage(*message);
    return message;
}

// Keeps only the address, so the database must outlive this object.
DownloadLocalDataSource::DownloadLocalDataSource(db::AppDatabase& database) : m_db(&database) {}

DownloadLocalDataSource::~DownloadLocalDataSource() = default;

// Gives callers a reference even when there is no database: a closed one is made on first need and
// then kept, so repeated calls share it and the reference stays valid as long as this object.
db::AppDatabase& DownloadLocalDataSource::store() const
{
    if (m_db)
        return *m_db;
    if (!m_closed) {
        m_closed = std::make_unique<db::AppDatabase>();
        m_closed->close();
    }
    return *m_closed;
}

// ---- reads ---------------------------------------------------------------------------------

QFuture<db::Downloads> DownloadLocalDataSource::getAllDownloads() { return db::getAllDownloads(store()); }

std::unique_ptr<db::VisibleDownloadsWatch> DownloadLocalDataSource::watchAllDownloads(QObject* parent)
{
    return std::make_unique<db::VisibleDownloadsWatch>(store(), parent);
}

QFuture<std::optional<db::Download>> DownloadLocalDataSource::getDownloadById(qint64 id)
{
    return db::getDownloadById(store(), id);
}

QFuture<db::Downloads> DownloadLocalDataSource::getDownloadsByStatus(DownloadStatus status)
{
    return db::getDownloadsByStatus(store(), toDbString(status));
}

QFuture<db::Downloads> DownloadLocalDataSource::getDownloadsByStatuses(const QList<DownloadStatus>& statuses)
{
    const QStringList names = statusNames(statuses);
    // No status means no possible match, so an empty list is answered without running a query.
    if (names.isEmpty())
        return db::readyFuture(db::Downloads{});
    // The 0 belongs to is_vaulted and must come first, because its mark precedes the IN list. Two
    // statuses therefore give three binds: 0, then the two names.
    SqliteConnection::Binds binds{qint64(0)};
    for (const QString& n : names)
        binds.push_back(n);
    return db::DownloadSelect()
        .where(QStringLiteral("is_vaulted = ? AND status IN (%1)").arg(db::bindMarks(names.size())), binds)
        .get(store());
}

QFuture<db::Downloads> DownloadLocalDataSource::getVisibleDownloadsByStatuses(const QList<DownloadStatus>& statuses)
{
    return db::getVisibleDownloadsByStatuses(store(), statusNames(statuses));
}

QFuture<db::Downloads> DownloadLocalDataSource::getDownloadsWithTempDir()
{
    // Filters on neither status nor is_vaulted, so vaulted and finished rows that still have a
    // temp folder recorded are returned too.
    return db::DownloadSelect().where(QStringLiteral("temp_dir_path IS NOT NULL")).get(store());
}

QFuture<std::optional<db::Download>> DownloadLocalDataSource::getDownloadByBrowserIntentId(const QString& intentId)
{
    return db::getDownloadByBrowserIntentId(store(), intentId);
}

QFuture<std::optional<db::BrowserIntentJournalEntry>>
DownloadLocalDataSource::getBrowserIntentJournalByDownloadId(qint64 id)
{
    return db::getBrowserIntentJournalByDownloadId(store(), id);
}

QFuture<std::optional<db::DownloadEngineLink>> DownloadLocalDataSource::getDaemonOwnership(qint64 id)
{
    return db::getDownloadEngineLink(store(), id);
}

QFuture<std::optional<db::DownloadEngineLink>>
DownloadLocalDataSource::getDaemonOwnershipByCommandId(const QString& commandId)
{
    return db::getDownloadEngineLinkByCommandId(store(), commandId);
}

QFuture<std::optional<db::DownloadEngineLink>> DownloadLocalDataSource::getDaemonOwnershipByJobId(const QString& jobId)
{
    return db::getDownloadEngineLinkByJobId(store(), jobId);
}

QFuture<QSet<qint64>> DownloadLocalDataSource::getDaemonOwnedDownloadIds()
{
    // Reads just the id column of the link table. A row there counts as owned whatever its job id
    // or revision, so a claim whose job is not yet confirmed is included.
    return store().run<QSet<qint64>>([](SqliteConnection& c) {
        QSet<qint64> ids;
        for (const db::ResultRow& row : c.select(QStringLiteral("SELECT download_id FROM download_engine_links")))
            ids.insert(std::get<qint64>(row.value(QStringLiteral("download_id"))));
        return ids;
    });
}

QFuture<QList<db::UserPlaylistSummaryRecord>> DownloadLocalDataSource::getUserPlaylistSummaries()
{
    return db::getUserPlaylistSummaries(store());
}

QFuture<QList<db::UserPlaylistMembershipRecord>> DownloadLocalDataSource::getUserPlaylistMemberships()
{
    return db::getUserPlaylistMemberships(store());
}

std::unique_ptr<db::WatchQuery> DownloadLocalDataSource::watchUserPlaylistChanges()
{
    return db::watchUserPlaylistChanges(store());
}

// ---- writes to one download ----------------------------------------------------------------

QFuture<qint64> DownloadLocalDataSource::insertDownload(const NewDownloadRow& row)
{
    const db::DownloadsCompanion values = companionOf(row);
    // A vault reservation takes this path alone, so the row and its binding are handled by one
    // query function; the playlist and collection fields are not read here.
    if (row.vaultReservationId)
        return db::insertDownloadAndBindVaultReservation(store(), values, *row.vaultReservationId);
    // An existing playlist takes precedence over a new one as the place the download is added to.
    const std::optional<QString> playlistTarget = row.userPlaylistId ? row.userPlaylistId : row.newUserPlaylistId;
    // With nothing to link, a plain insert is enough and the wider transaction is skipped.
    if (!playlistTarget && !row.collectionId)
        return db::insertDownload(store(), values);
    // The row and its links stand or fall together: an error in a later step also undoes the
    // insert, so no download is left without the collection or playlist it was asked for.
    return store().transaction<qint64>([=](SqliteConnection& c) {
        const qint64 id = db::insertDownload(c, values);
        if (row.collectionId)
            db::assignNewDownloadToCollection(c, *row.collectionId, id);
        if (!playlistTarget)
            return id;
        if (row.newUserPlaylistId) {
            const QString title = row.newUserPlaylistTitle.value_or(QString()).trimmed();
            // A title of only spaces is empty after trimming and throws, which rolls back the row
            // inserted above.
            if (title.isEmpty())
                throw FormatException(QStringLiteral("Playlist title cannot be empty"));
            // The new playlist has to exist before the download is appended to it.
            db::upsertUserPlaylist(c, *row.newUserPlaylistId, title);
        }
        db::appendDownloadsToUserPlaylist(c, {id}, *playlistTarget);
        return id;
    });
}

QFuture<void> DownloadLocalDataSource::updateDownloadStatus(qint64 id, DownloadStatus status,
                                                            const std::optional<QString>& errorMessage)
{
    const auto stored = storedErrorForStatus(status, errorMessage);
    // The arguments are captured by copy, since the work may run after the caller's references are
    // gone. A status held back by the guard still finishes the future normally.
    return store().run<void>([=](SqliteConnection& c) { writeStatus(c, id, status, stored); });
}

QFuture<bool> DownloadLocalDataSource::transitionDownloadStatusIfCurrent(const QList<DownloadStatus>& expectedStatuses,
                                                                         qint64 id, DownloadStatus status,
                                                                         const std::optional<QString>& errorMessage)
{
    // Checks against the statuses the caller expects, not the general guard for the target status.
    // The answer tells the caller whether its view of the row still held, so it can act on a lost
    // race.
    return db::transitionDownloadStatusIfCurrent(store(), id, statusNames(expectedStatuses), toDbString(status),
                                                 storedErrorForStatus(status, errorMessage));
}

QFuture<void> DownloadLocalDataSource::failDownload(qint64 id, const QString& errorMessage)
{
    // The message is normalised as a failure. The write is still subject to the guard for failed,
    // so it can leave a row in some other status untouched.
    const auto stored = storedErrorForStatus(DownloadStatus::failed, errorMessage);
    return store().transaction<void>([=](SqliteConnection& c) {
        writeStatus(c, id, DownloadStatus::failed, stored);
    });
}

QFuture<bool> DownloadLocalDataSource::completeDownloadIfActive(qint64 id, qint64 downloadedBytes, qint64 totalBytes,
                                                                const std::optional<QString>& filename)
{
    // Hands over the byte counts, the file name and the allowed starting statuses in one call, so
    // the caller learns from a single answer whether the completion was accepted.
    return db::completeDownloadIfActive(store(), id, downloadedBytes, totalBytes,
                                        statusNames(download_control::completableStatuses()), filename);
}

QFuture<void> DownloadLocalDataSource::updateDownloadProgress(qint64 id, qint64 downloadedBytes, qint64 speed)
{
    return store().run<void>([=](SqliteConnection& c) { writeProgress(c, id, downloadedBytes, speed); });
}

QFuture<void> DownloadLocalDataSource::updateTotalBytes(qint64 id, qint64 totalBytes)
{
    // The tarvo:: prefix is needed, as the member of the same name would otherwise hide the
    // helper.
    return store().run<void>([=](SqliteConnection& c) { tarvo::updateTotalBytes(c, id, totalBytes); });
}

QFuture<void> DownloadLocalDataSource::updateDownloadProgressWithTotal(qint64 id, qint64 downloadedBytes,
                                                                       qint64 speed, qint64 totalBytes)
{
    return store().transaction<void>([=](SqliteConnection& c) {
        const std::optional<db::Download> row = db::getDownloadById(c, id);
        // Writes the total only when it is known and new. With 1000 stored, a report of 0 or 1000
        // leaves the column alone, while 1200 replaces it. A missing row skips this step.
        if (row && totalBytes > 0 && totalBytes != row->totalBytes)
            tarvo::updateTotalBytes(c, id, totalBytes);
        // Progress has its own status check, so it can be held back even where the total was just
        // updated.
        writeProgress(c, id, downloadedBytes, speed);
    });
}

QFuture<void> DownloadLocalDataSource::updateDownloadMetadata(qint64 id, const std::optional<QString>& title,
                                                              const std::optional<QString>& thumbnail,
                                                              const std::optional<QString>& uploader,
                                                              const std::optional<QString>& qualityLabel)
{
    QStringList sets;
    SqliteConnection::Binds binds;
    // An absent value leaves its column as it is, while an empty string is written. Name and value
    // are added together, which keeps marks and binds in step.
    const auto add = [&](const char* column, const std::optional<QString>& v) {
        if (!v)
            return;
        sets << QLatin1String(column) + QStringLiteral(" = ?");
        binds.push_back(*v);
    };
    add("title", title);
    add("thumbnail", thumbnail);
    add("uploader", uploader);
    add("quality_label", qualityLabel);
    // Returns before updated_at is added, so a call without values does not touch the row or its
    // time.
    if (sets.isEmpty())
        return db::readyFuture();
    // With a title and an uploader the text becomes "title = ?, uploader = ?, updated_at = ?",
    // bound to title, uploader and the time; setColumns then adds the id.
    sets << QStringLiteral("updated_at = ?");
    binds.push_back(db::nowSeconds());
    return store().run<void>([=](SqliteConnection& c) { setColumns(c, id, sets.join(QStringLiteral(", ")), binds); });
}

QFuture<void> DownloadLocalDataSource::updateLocalThumbnailPath(qint64 id, const std::optional<QString>& path)
{
    return store().run<void>([=](SqliteConnection& c) {
        // An absent path is bound as an empty SqlValue and so replaces the old path, unlike in
        // updateDownloadMetadata, where absent means unchanged.
        setColumns(c, id, QStringLiteral("local_thumbnail_path = ?, updated_at = ?"),
                   {path ? db::SqlValue(*path) : db::SqlValue(), db::nowSeconds()});
    });
}

QFuture<void> DownloadLocalDataSource::updateTempDirPath(qint64 id, const std::optional<QString>& path)
{
    return db::updateTempDirPath(store(), id, path);
}

QFuture<void> DownloadLocalDataSource::updateExecutionPlanJson(qint64 id, const std::optional<QString>& json)
{
    return store().run<void>([=](SqliteConnection& c) {
        // An absent plan is stored as null, which clears an earlier one.
        setColumns(c, id, QStringLiteral("execution_plan_json = ?, updated_at = ?"),
                   {db::textOrNull(json), db::nowSeconds()});
    });
}

QFuture<void> DownloadLocalDataSource::updateUrl(qint64 id, const QString& url) { return db::updateUrl(store(), id, url); }

QFuture<void> DownloadLocalDataSource::updateLocation(qint64 id, const QString& filename, const QString& savePath)
{
    return db::updateDownloadAndMediaAssetLocation(store(), id, filename, savePath);
}

QFuture<void> DownloadLocalDataSource::updateScheduledAt(qint64 id, const std::optional<QDateTime>& time)
{
    return db::updateScheduledAt(store(), id, time);
}

QFuture<void> DownloadLocalDataSource::updateRecurrenceRuleJson(qint64 id, const std::optional<QString>& json)
{
    return db::updateRecurrenceRuleJson(store(), id, json);
}

QFuture<void> DownloadLocalDataSource::updatePriority(qint64 id, int priority)
{
    // Leaves updated_at alone, unlike the other column writes built here, so a new priority does
    // not make the row look freshly changed. The int is widened because the binds hold 64-bit
    // integers.
    return store().run<void>(
        [=](SqliteConnection& c) { setColumns(c, id, QStringLiteral("priority = ?"), {qint64(priority)}); });
}

QFuture<void> DownloadLocalDataSource::updateIsWatched(qint64 id, bool isWatched)
{
    return db::updateIsWatched(store(), id, isWatched);
}

QFuture<void> DownloadLocalDataSource::saveUserNote(qint64 id, const QString& note)
{
    return db::saveUserNote(store(), id, note);
}

QFuture<void> DownloadLocalDataSource::incrementRetryCount(qint64 id) { return db::incrementRetryCount(store(), id); }

QFuture<void> DownloadLocalDataSource::resetRetryCount(qint64 id) { return db::resetRetryCount(store(), id); }

QFuture<void> DownloadLocalDataSource::hideDownloadFromHistory(qint64 id, bool removeHistoryProjection)
{
    return db::hideDownloadFromHistory(store(), id, removeHistoryProjection);
}

QFuture<void> DownloadLocalDataSource::deleteDurableMediaAndDownload(qint64 id, bool removeHistoryProjection)
{
    return db::deleteDurableMediaAndDownload(store(), id, removeHistoryProjection);
}

QFuture<qint64> DownloadLocalDataSource::deleteFailedDownloads() { return db::deleteFailedDownloads(store()); }

QFuture<qint64> DownloadLocalDataSource::deleteCompletedDownloads() { return db::deleteCompletedDownloads(store()); }

// ---- engine links --------------------------------------------------------------------------

QFuture<void> DownloadLocalDataSource::prepareDaemonOwnership(const QString& commandId, qint64 id)
{
    // Needs only the command id and the download, as there may be no job yet.
    // confirmDaemonOwnership later finds the claim by the same command id, so that id must be kept
    // between the two calls.
    return db::prepareDownloadDaemonOwnership(store(), commandId, id);
}

QFuture<bool> DownloadLocalDataSource::confirmDaemonOwnership(const QString& commandId, const QString& jobId,
                                                              qint64 revision)
{
    return db::confirmDownloadDaemonOwnership(store(), commandId, jobId, revision);
}

QFuture<std::optional<qint64>> DownloadLocalDataSource::adoptBrowserDaemonJob(
    const QString& browserIntentId, const QString& commandId, const std::optional<NewDownloadRow>& rowWhenMissing)
{
    // Built before the transaction starts, so the request is converted once and the transaction
    // works on its own copy.
    const std::optional<db::DownloadsCompanion> values =
        rowWhenMissing ? std::optional<db::DownloadsCompanion>(companionOf(*rowWhenMissing)) : std::nullopt;
    // Lookup, insert and claim share one transaction, so adopting the same intent twice finds the
    // first row instead of adding another.
    return store().transaction<std::optional<qint64>>([=](SqliteConnection& c) -> std::optional<qint64> {
        std::optional<qint64> id;
        // An existing row wins, and the supplied values are then ignored; they serve only when the
        // intent has no row.
        if (const std::optional<db::Download> found = db::getDownloadByBrowserIntentId(c, browserIntentId))
            id = found->id;
        else if (values)
            id = db::insertDownload(c, *values);
        // With no row and no values to make one, the answer is empty and nothing has been written.
        if (!id)
            return std::nullopt;
        const std::optional<db::DownloadEngineLink> link = db::getDownloadEngineLink(c, *id);
        // Repeating the call with the same command finds the link, changes nothing and returns the
        // same id. If the link was made by command "c1" and this call brings "c2", it throws, so
        // one download is not driven by two commands.
        if (!link)
            db::prepareDownloadDaemonOwnership(c, commandId, *id);
        else if (link->commandId != commandId)
            throw db::StateError(QStringLiteral("Browser intent %1 is already owned by another command").arg(browserIntentId));
        return id;
    });
}

QFuture<bool> DownloadLocalDataSource::reconcileDaemonOwnership(const QString& jobId, qint64 revision,
                                                                qint64 lastSequence)
{
    // Moves the link to a new revision. projectDaemonDownload compares against the link's
    // revision, so a state for a newer revision is refused until the link has reached it.
    return db::reconcileDownloadEngineLink(store(), jobId, revision, lastSequence);
}

QFuture<bool> DownloadLocalDataSource::projectDaemonDownload(const QString& jobId, qint64 revision,
                                                             qint64 downloadedBytes, qint64 speed, qint64 totalBytes,
                                                             DownloadStatus status,
                                                             const std::optional<QString>& errorMessage)
{
    const auto stored = storedErrorForStatus(status, errorMessage);
    return store().transaction<bool>([=](SqliteConnection& c) {
        const std::optional<db::DownloadEngineLink> link = db::getDownloadEngineLinkByJobId(c, jobId);
        // An unknown job or any other revision, older or newer, gives false with nothing written.
        // A link at revision 5 thus refuses a state read at revision 4.
        if (!link || link->engineRevision != revision)
            return false;
        // Must come before the status write. If the new status is one in which progress may not be
        // written, the reverse order would lose the last byte count.
        writeProgress(c, link->downloadId, downloadedBytes, speed);
        // A total of 0 or less counts as unknown and keeps the stored value.
        if (totalBytes > 0)
            tarvo::updateTotalBytes(c, link->downloadId, totalBytes);
        writeStatus(c, link->downloadId, status, stored);
        // True means that the revision matched; the progress and status writes above may still
        // have been held back by their own status checks.
        return true;
    });
}

// ---- user playlists ------------------------------------------------------------------------

QFuture<void> DownloadLocalDataSource::upsertUserPlaylist(const QString& playlistId, const QString& title)
{
    return db::upsertUserPlaylist(store(), playlistId, title);
}

QFuture<qint64> DownloadLocalDataSource::renameUserPlaylist(const QString& playlistId, const QString& title)
{
    return db::renameUserPlaylist(store(), playlistId, title);
}

QFuture<qint64> DownloadLocalDataSource::deleteUserPlaylist(const QString& playlistId)
{
    return db::deleteUserPlaylist(store(), playlistId);
}

QFuture<qint64> DownloadLocalDataSource::createUserPlaylistWithDownloads(const QList<qint64>& downloadIds,
                                                                         const QString& playlistId,
                                                                         const QString& title)
{
    // Passes the ids and the title to a single query function, so the caller does not have to
    // create the playlist and add the downloads in separate calls.
    return db::createUserPlaylistWithDownloads(store(), downloadIds, playlistId, title);
}

QFuture<qint64> DownloadLocalDataSource::addDownloadsToUserPlaylist(const QList<qint64>& downloadIds,
                                                                    const QString& playlistId)
{
    return db::addDownloadsToUserPlaylist(store(), downloadIds, playlistId);
}

QFuture<qint64> DownloadLocalDataSource::removeDownloadFromUserPlaylist(qint64 id, const QString& playlistId)
{
    return db::removeDownloadFromUserPlaylist(store(), id, playlistId);
}

QFuture<void> DownloadLocalDataSource::reorderUserPlaylist(const QList<qint64>& orderedDownloadIds,
                                                           const QString& playlistId)
{
    return db::reorderUserPlaylist(store(), orderedDownloadIds, playlistId);
}

QFuture<qint64> DownloadLocalDataSource::reorderUserPlaylistAtRevision(qint64 expectedRevision,
                                                                       const QList<qint64>& orderedDownloadIds,
                                                                       const QString& playlistId)
{
    // Also passes on the revision the caller's order was based on, which reorderUserPlaylist does
    // not, and hands back the number from the query.
    return db::reorderUserPlaylistAtRevision(store(), expectedRevision, orderedDownloadIds, playlistId);
}

} // namespace tarvo
