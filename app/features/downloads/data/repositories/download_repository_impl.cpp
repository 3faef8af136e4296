/*
 * Backs the download list and user playlists with the local data source, translating database rows
 * into domain records through DownloadMapper. Most public methods hand a lambda to runCatching and
 * return a Result; inside, failures are raised as AppException through small helpers that do not
 * return. Creating a download is the longest path: admission check, folder check, row assembly,
 * insert, consumption of the playlist entry, then a read back, with both database steps retried
 * while SQLite is busy. Two watch classes turn database change signals into domain signals and
 * stay idle until start() is called. The vault admission, playlist context and daemon services are
 * optional and tested for null before use.
 */
#include "features/downloads/data/repositories/download_repository_impl.h"

#include "core/utils/id_membership.h"

#include "core/database/queries/query_errors.h"
#include "core/logging/app_logger.h"
#include "core/logging/redacted_log.h"
#include "core/utils/file_system_exception.h"
#include "core/utils/file_utils.h"
#include "features/downloads/domain/entities/download_mapper.h"
#include "features/downloads/domain/services/download_control_rules.h"
#include "features/downloads/domain/entities/playlist_group_ids.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QUuid>

#include <array>

namespace tarvo {

namespace {

// Because of [[noreturn]], callers may go on as if their check had passed: requireDownload
// dereferences its optional right after calling this, with no else branch.
[[noreturn]] void downloadFailure(const QString& message) { AppException::download(message).raise(); }
[[noreturn]] void validationFailure(const QString& message) { AppException::validation(message).raise(); }

// SQLite could not open the file or found it locked: worth another attempt.
bool isTransientSqliteOpenOrLockError(const Exception& error)
{
    // Typed errors are judged by code first. One whose code does not match still falls through to
    // the text test below, as does an exception of another type that merely carries SQLite's
    // message.
    if (const auto* db = dynamic_cast<const db::DatabaseException*>(&error)) {
        const int primary = db->primaryCode();
        if (primary == 5 || primary == 14 || db->code() == 517)
            return true;
    }
    // The text is lowered once, so the markers have to be written in lower case; one with a
    // capital letter would never match.
    const QString text = error.toString().toLower();
    for (const char* marker : {"sqliteexception(14)", "sqliteexception(5)", "sqliteexception(517)",
                               "unable to open database file", "database is locked", "database table is locked"})
        if (text.contains(QLatin1String(marker)))
            return true;
    return false;
}

// The "user_" prefix is what validateUserPlaylistId tests, so the two must change together;
// otherwise newly made playlists could not be renamed, reordered or deleted.
QString newUserPlaylistId()
{
    // QUuid::createUuid draws from the system's secure random source.
    return QStringLiteral("user_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// Tests the form of the id and nothing else: "user_abc" passes even if no such playlist is stored,
// while "batch_1" raises. This keeps ids of other kinds of group out of the playlist edits below;
// existence is a separate question for the caller.
void validateUserPlaylistId(const QString& id)
{
    if (!id.startsWith(QLatin1String("user_")))
        validationFailure(QStringLiteral("Expected user playlist id, got ") + id);
}

// A watch of the visible downloads, handed out as records.
class DownloadListWatchImpl : public DownloadListWatch {
public:
    // Connects everything but starts nothing, so the owner can attach its own slots before the
    // first result arrives. Passing this as the context object ends the connections when the watch
    // is destroyed.
    explicit DownloadListWatchImpl(DownloadLocalDataSource& local) : m_query(local.watchAllDownloads())
    {
        connect(m_query.get(), &db::VisibleDownloadsWatch::changed, this,
                [this](const db::Downloads& rows, const std::optional<QSet<qint64>>& changedIds) {
                    // No id set means the query cannot say which rows differ, so nothing from the
                    // previous list is reused and the whole list is mapped anew.
                    if (!changedIds) {
                        publish(mapAll(rows));
                        return;
                    }
                    // Filled by remap on its fast path only. If it stays empty, listeners get the
                    // changed ids without positions.
                    std::optional<QList<qsizetype>> places;
                    DownloadList list = remap(rows, *changedIds, places);
                    publish(std::move(list), changedIds, std::move(places));
                });
        connect(m_query.get(), &db::VisibleDownloadsWatch::failed, this, &DownloadListWatch::failed);
    }
    void start() override { m_query->start(); }

private:
    // Maps only the rows read again; the other records are taken from the list before.
    // places: where the changed records stand, when none moved.
    static DownloadList mapAll(const db::Downloads& rows)
    {
        DownloadList out;
        out.reserve(qsizetype(rows.size()));
        for (const db::Download& row : rows)
            out.append(DownloadMapper::toDomain(row));
        return out;
    }

    // Builds the next list from the one published last. Example: before holds ids 7, 5, 3 and 5
    // changed. Rows 7, 5, 3 take the fast path, and places becomes [1]. Rows 7, 9, 5, 3 with 9
    // changed differ in size, so the slow path copies 7, 5 and 3, maps 9, and leaves places empty.
    DownloadList remap(const db::Downloads& rows, const QSet<qint64>& changedIds, std::optional<QList<qsizetype>>& places)
    {
        const DownloadList& before = current();
        const IdMembership changed(changedIds);
        // The usual change leaves every row in its place: the list before, with the changed
        // records replaced where they stand (the spine copied at most, no lookups per row).
        if (qsizetype(rows.size()) == before.size()) {
            // Gathers the positions of changed records in ascending order, stopping at the first
            // one whose id no longer matches the new row there.
            QList<qsizetype> inPlace;
            bool samePlaces = true;
            for (qsizetype i = 0; i < before.size() && samePlaces; ++i) {
                // Works on the old list, so a changed id that is new to the list is never met
                // here; the size comparison after the loop catches that case.
                if (!changed.contains(before[i].id))
                    continue;
                samePlaces = rows[std::size_t(i)].id == before[i].id;
                inPlace << i;
            }
            // Equal list sizes are not proof enough: one row may have left while another came in.
            // If 3 is replaced by 9 and both are reported, position 2 no longer matches. If just 9
            // is reported, inPlace holds 0 entries against 1 changed id. Either way the slow path
            // takes over.
            if (samePlaces && inPlace.size() == changedIds.size()) {
                // before refers to the list being taken here, so it must not be read after this
                // line; the loop below relies on inPlace and rows alone.
                DownloadList out = takeCurrent();
                for (qsizetype i : inPlace)
                    out.replace(i, DownloadMapper::toDomain(rows[std::size_t(i)]));
                places = std::move(inPlace);
                return out;
            }
        }
        // Slow path, for rows that were added, removed or moved. The index maps each old id to its
        // old position, so every new row needs one hash lookup instead of a scan.
        QHash<qint64, qsizetype> index;
        index.reserve(before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            index.insert(before[i].id, i);
        DownloadList out;
        out.reserve(qsizetype(rows.size()));
        for (const db::Download& row : rows) {
            const auto it = index.constFind(row.id);
            // Reuse needs both conditions: the record was known before and is not reported as
            // changed. The output follows the order of rows, so moved records land in their new
            // place and vanished ones drop out.
            if (it != index.constEnd() && !changed.contains(row.id))
                out << before.record(*it);
            else
                out << DownloadMapper::toDomain(row);
        }
        return out;
    }

    std::unique_ptr<db::VisibleDownloadsWatch> m_query;
};

// Signals that something about the user playlists changed and carries no data; a listener has to
// read the summaries or memberships again itself.
class UserPlaylistChangesWatchImpl : public UserPlaylistChangesWatch {
public:
    explicit UserPlaylistChangesWatchImpl(DownloadLocalDataSource& local) : m_query(local.watchUserPlaylistChanges())
    {
        connect(m_query.get(), &db::WatchQuery::changed, this, [this] { Q_EMIT changed(); });
        connect(m_query.get(), &db::WatchQuery::failed, this, &UserPlaylistChangesWatch::failed);
    }
    void start() override { m_query->start(); }

private:
    std::unique_ptr<db::WatchQuery> m_query;
};

} // namespace

// localDataSource must be set: it is dereferenced here and, unlike sleep and clock, has no
// fallback. m_local is a reference into what m_deps holds, so m_deps has to be declared before it
// in the class and must keep its data source for the repository's lifetime.
DownloadRepositoryImpl::DownloadRepositoryImpl(DownloadRepositoryDependencies dependencies)
    : m_deps(std::move(dependencies)), m_local(*m_deps.localDataSource)
{
    // The wait is replaceable so that the retry delays need not take real time.
    if (!m_deps.sleep)
        m_deps.sleep = [](std::chrono::milliseconds ms) -> QCoro::Task<void> { co_await QCoro::sleepFor(ms); };
    // Progress throttles and watchdogs of every run read it; a repository built without one would
    // fail on its first progress event.
    if (!m_deps.clock)
        m_deps.clock = systemClock();
}

// ---- helpers -------------------------------------------------------------------------------

QCoro::Task<std::optional<DownloadEntity>> DownloadRepositoryImpl::findDownload(qint64 id)
{
    const std::optional<db::Download> row = co_await m_local.getDownloadById(id);
    if (!row)
        co_return std::nullopt;
    co_return DownloadMapper::toDomain(*row);
}

// For callers to whom a missing row is an error; findDownload reports the same case as nullopt.
QCoro::Task<DownloadEntity> DownloadRepositoryImpl::requireDownload(qint64 id)
{
    std::optional<DownloadEntity> download = co_await findDownload(id);
    if (!download)
        downloadFailure(QStringLiteral("Download not found"));
    co_return *download;
}

// Ownership is the mere presence of a link row for the id; its contents are not looked at.
QCoro::Task<bool> DownloadRepositoryImpl::daemonOwned(qint64 id)
{
    const auto link = co_await m_local.getDaemonOwnership(id);
    co_return link.has_value();
}

// Call this only once the daemon is really needed. The service is optional, and a null one raises
// here instead of being dereferenced.
DaemonDownloadOwnershipService& DownloadRepositoryImpl::requireDaemon() const
{
    if (!m_deps.daemon)
        downloadFailure(QStringLiteral("TR Download Manager service is unavailable"));
    return *m_deps.daemon;
}

// Runs body up to five times: once, then again after 150, 300, 600 and 1000 ms, so a lasting lock
// costs about two seconds of waiting before the error surfaces. body is invoked afresh for each
// attempt and must therefore return a new future every time. label and body are taken by value
// because the coroutine outlives the call expression.
template <class T>
QCoro::Task<T> DownloadRepositoryImpl::withTransientSqliteRetry(QString label, std::function<QFuture<T>()> body)
{
    static constexpr std::array<int, 4> kDelaysMs{150, 300, 600, 1000};
    for (int retry = 0;; ++retry) {
        QString failure;
        try {
            co_return co_await body();
        } catch (const Exception& e) {
            // With retry at 4 the delays are used up, and the bare throw passes on the original
            // exception with its type intact. Errors that are not transient leave on the first
            // attempt. This test also keeps the index into kDelaysMs in range.
            if (retry >= int(kDelaysMs.size()) || !isTransientSqliteOpenOrLockError(e))
                throw;
            // The text is carried out of the handler because C++ forbids co_await inside a catch
            // block, so the wait has to happen after it.
            failure = e.toString();
        }
        const int delay = kDelaysMs[size_t(retry)];
        appLogger().warning(QStringLiteral("SQLite transient failure during %1; retrying in %2ms (attempt %3/%4). "
                                           "Error: %5")
                                .arg(label)
                                .arg(delay)
                                .arg(retry + 1)
                                .arg(kDelaysMs.size())
                                .arg(failure));
        co_await m_deps.sleep(std::chrono::milliseconds(delay));
    }
}

// Joins the error code and the message into the one string kept with the record. The message goes
// through RedactedLog first, together with the vault flag and a fixed substitute, so what gets
// stored is the text RedactedLog returns.
QString DownloadRepositoryImpl::storedDownloadFailure(bool vaultBound, DownloadErrorCode code, const QString& message)
{
    return DownloadErrorCodeX::toStoredMessage(
        code, RedactedLog(vaultBound).text(message, QStringLiteral("vault_download_failed")));
}

// ---- reads and watches ---------------------------------------------------------------------

QCoro::Task<Result<QList<DownloadEntity>>> DownloadRepositoryImpl::getAllDownloads()
{
    return runCatching<QList<DownloadEntity>>([this]() -> QCoro::Task<QList<DownloadEntity>> {
        co_return DownloadMapper::toDomainList(co_await m_local.getAllDownloads());
    });
}

QCoro::Task<Result<QList<DownloadEntity>>> DownloadRepositoryImpl::getSlotHoldingDownloads()
{
    return runCatching<QList<DownloadEntity>>([this]() -> QCoro::Task<QList<DownloadEntity>> {
        // Which statuses count as holding a slot is decided by the shared running set, not here; a
        // status added there is picked up by this query too.
        const QList<DownloadStatus> holding = statusesIn(DownloadStatusSet::running);
        co_return DownloadMapper::toDomainList(co_await m_local.getVisibleDownloadsByStatuses(holding));
    });
}

QCoro::Task<Result<DownloadEntity>> DownloadRepositoryImpl::getDownloadById(qint64 id)
{
    return runCatching<DownloadEntity>([this, id] { return requireDownload(id); });
}

// Finding no row is a success holding nullopt, whereas getDownloadById turns it into a failure.
QCoro::Task<Result<std::optional<DownloadEntity>>>
DownloadRepositoryImpl::getDownloadByBrowserIntentId(QString intentId)
{
    return runCatching<std::optional<DownloadEntity>>(
        [this, intentId]() -> QCoro::Task<std::optional<DownloadEntity>> {
            const auto row = co_await m_local.getDownloadByBrowserIntentId(intentId);
            co_return row ? std::optional(DownloadMapper::toDomain(*row)) : std::nullopt;
        });
}

QCoro::Task<Result<QSet<qint64>>> DownloadRepositoryImpl::getDaemonOwnedDownloadIds()
{
    return runCatching<QSet<qint64>>([this]() -> QCoro::Task<QSet<qint64>> {
        co_return co_await m_local.getDaemonOwnedDownloadIds();
    });
}

QCoro::Task<Result<bool>> DownloadRepositoryImpl::isDaemonOwned(qint64 id)
{
    return runCatching<bool>([this, id] { return daemonOwned(id); });
}

std::unique_ptr<DownloadListWatch> DownloadRepositoryImpl::watchAllDownloads()
{
    return std::make_unique<DownloadListWatchImpl>(m_local);
}

// ---- creating a record ---------------------------------------------------------------------

QCoro::Task<Result<DownloadEntity>> DownloadRepositoryImpl::createDownload(CreateDownloadRequest request)
{
    // This method is no coroutine: it returns the task and its own parameters end, so the lambda
    // has to copy what the body needs. The same holds for the other wrappers in this class that
    // capture by value.
    return runCatching<DownloadEntity>([this, request] { return createBody(request); });
}

// The order of steps matters: everything that can refuse the request comes before the insert, so a
// refusal leaves no row behind.
QCoro::Task<DownloadEntity> DownloadRepositoryImpl::createBody(CreateDownloadRequest request)
{
    const bool vault = request.vaultReservationId.has_value();
    // Comes before the folder is created, so a request rejected here does not leave an empty
    // directory on disk.
    if (m_deps.vaultAdmission) {
        QCoro::Task<void> admitting = m_deps.vaultAdmission->validate(request.vaultReservationId, request.savePath);
        co_await admitting;
    }
    try {
        FileUtils::ensureDirectoryExists(request.savePath);
    } catch (const FileSystemException& e) {
        AppException::permission(
            RedactedLog(vault).text(QStringLiteral("Cannot access download folder: ") + e.message(),
                                    QStringLiteral("vault_staging_unavailable")),
            request.savePath)
            .raise();
    }
    // An existing folder passes the step above even when it is read-only, so writing is tested
    // separately. Both cases raise the same kind of error, with the path attached.
    if (!FileUtils::canWriteToDirectory(request.savePath))
        AppException::permission(RedactedLog(vault).text(QStringLiteral("No write permission to download folder"),
                                                         QStringLiteral("vault_staging_unavailable")),
                                 request.savePath)
            .raise();

    NewDownloadRow row{request};
    // For a vault download the requested collection and playlist are dropped, and the row keeps
    // its defaults for these four fields.
    if (request.organization && !vault) {
        row.collectionId = request.organization->collectionId();
        row.userPlaylistId = request.organization->userPlaylistId();
        row.newUserPlaylistId = request.organization->newUserPlaylistId();
        row.newUserPlaylistTitle = request.organization->newUserPlaylistTitle();
    }
    // Only looks at the entry. Should the insert fail for good, consume is never reached and the
    // entry is still there for another try.
    const std::optional<PlaylistContextEntry> group =
        m_deps.playlistContext ? m_deps.playlistContext->peek(request.url, request.playlistScope) : std::nullopt;
    if (group) {
        row.playlistId = group->groupId;
        row.playlistTitle = group->groupTitle;
        row.playlistIndex = group->groupIndex;
        // Records where the group came from. A playlist selection gets a stable source id next to
        // the selection id; a batch has the selection id alone. A group id of neither form keeps
        // its id, title and index but no source fields.
        if (isSourcePlaylistSelectionId(group->groupId)) {
            row.groupSourceKind = QStringLiteral("youtube_playlist");
            row.groupSourceId = stableSourceIdForSelection(group->groupId);
            row.groupSourceSelectionId = group->groupId;
        } else if (isBatchDownloadGroupId(group->groupId)) {
            row.groupSourceKind = QStringLiteral("batch");
            row.groupSourceSelectionId = group->groupId;
        }
    }

    // g++ 12 destroys a lambda temporary inside a co_await expression twice: the bodies are named.
    const std::function<QFuture<qint64>()> insert = [this, row] { return m_local.insertDownload(row); };
    // Only the insert is inside this retry. Reading the row back has a retry of its own, so
    // trouble there cannot insert the download a second time.
    const qint64 id = co_await withTransientSqliteRetry<qint64>(QStringLiteral("insert download row"), insert);
    const std::function<QFuture<std::optional<db::Download>>()> readBack = [this, id] {
        return m_local.getDownloadById(id);
    };
    // The row exists: its entry is used up, so a later download of the same URL joins no group
    // (even when reading the row back fails below).
    if (m_deps.playlistContext && group)
        m_deps.playlistContext->consume(request.url, request.playlistScope);
    const std::optional<db::Download> created = co_await withTransientSqliteRetry<std::optional<db::Download>>(
        QStringLiteral("read created download row"), readBack);
    if (!created)
        downloadFailure(QStringLiteral("Failed to create download"));
    // Takes two wordings of the same event; the one for vault downloads leaves out the file name.
    RedactedLog(vault).info(
        QStringLiteral("Download created: %1 - %2 (method: %3)").arg(id).arg(request.filename, request.downloadMethod),
        QStringLiteral("Download created: %1 (Vault target, method: %2)").arg(id).arg(request.downloadMethod));
    co_return DownloadMapper::toDomain(*created);
}

// ---- single-field updates ------------------------------------------------------------------

QCoro::Task<Result<void>> DownloadRepositoryImpl::updateDownloadStatus(qint64 id, DownloadStatus status,
                                                                       std::optional<QString> errorMessage)
{
    return runCatching<void>([this, id, status, errorMessage]() -> QCoro::Task<void> {
        // Every other status is written whatever the row holds now; only the move to downloading
        // depends on the current status.
        if (status != DownloadStatus::downloading) {
            co_await m_local.updateDownloadStatus(id, status, errorMessage);
            co_return;
        }
        // The check and the write go to the data source as one call, so there is no gap between a
        // separate read and the update. If the row has left the startable set, for instance
        // because another start came first and that status is not in the set, moved is false and
        // the caller gets a failure instead of a second run.
        const QList<DownloadStatus> startable = statusesIn(DownloadStatusSet::startable);
        const bool moved = co_await m_local.transitionDownloadStatusIfCurrent(startable, id, status, errorMessage);
        if (!moved)
            downloadFailure(QStringLiteral("The download changed state before it could start."));
    });
}

QCoro::Task<Result<void>> DownloadRepositoryImpl::updateDownloadProgress(qint64 id, qint64 downloadedBytes,
                                                                         qint64 speed, qint64 totalBytes)
{
    return runCatching<void>([this, id, downloadedBytes, speed, totalBytes]() -> QCoro::Task<void> {
        co_await m_local.updateDownloadProgressWithTotal(id, downloadedBytes, speed, totalBytes);
    });
}

QCoro::Task<Result<void>> DownloadRepositoryImpl::updateUrl(qint64 id, QString url)
{
    return runCatching<void>([this, id, url]() -> QCoro::Task<void> { co_await m_local.updateUrl(id, url); });
}

QCoro::Task<Result<void>> DownloadRepositoryImpl::updateLocation(qint64 id, QString filename, QString savePath)
{
    return runCatching<void>([this, id, filename, savePath]() -> QCoro::Task<void> {
        // Called for its failure alone: an unknown id stops here, before the admission check and
        // the write.
        co_await requireDownload(id);
        // A move may neither take a vault download out of its inbox nor an ordinary one into it.
        if (m_deps.vaultAdmission) {
            QCoro::Task<void> admitting = m_deps.vaultAdmission->validateBound(id, savePath);
            co_await admitting;
        }
        co_await m_local.updateLocation(id, filename, savePath);
    });
}

QCoro::Task<Result<void>> DownloadRepositoryImpl::updateTempDirPath(qint64 id, std::optional<QString> path)
{
    return runCatching<void>(
        [this, id, path]() -> QCoro::Task<void> { co_await m_local.updateTempDirPath(id, path); });
}

QCoro::Task<Result<void>> DownloadRepositoryImpl::updateScheduledAt(qint64 id, std::optional<QDateTime> time)
{
    return runCatching<void>(
        [this, id, time]() -> QCoro::Task<void> { co_await m_local.updateScheduledAt(id, time); });
}

QCoro::Task<Result<void>> DownloadRepositoryImpl::updateRecurrenceRuleJson(qint64 id, std::optional<QString> json)
{
    return runCatching<void>([this, id, json]() -> QCoro::Task<void> {
        // A missing or empty rule skips the checks, so a recurring schedule can be cleared from
        // any download, including a vault one.
        if (json && !json->isEmpty()) {
            const DownloadEntity download = co_await requireDownload(id);
            bool bound = false;
            if (m_deps.vaultAdmission) {
                QCoro::Task<bool> binding = m_deps.vaultAdmission->hasDirectBinding(id);
                bound = co_await binding;
            }
            // Either sign is enough: a recorded binding, or a save path that looks like the vault
            // inbox. The path test still works when no admission service is present and bound
            // stays false.
            if (bound || download_control::looksLikeVaultInboxPath(download.savePath))
                validationFailure(QStringLiteral("vault_recurring_schedule_unsupported"));
        }
        co_await m_local.updateRecurrenceRuleJson(id, json);
    });
}

QCoro::Task<Result<void>> DownloadRepositoryImpl::updateDownloadMetadata(qint64 id, DownloadMetadataUpdate metadata)
{
    return runCatching<void>([this, id, metadata]() -> QCoro::Task<void> {
        co_await m_local.updateDownloadMetadata(id, metadata.title, metadata.thumbnail, metadata.uploader,
                                                metadata.qualityLabel);
    });
}

QCoro::Task<Result<void>> DownloadRepositoryImpl::updateIsWatched(qint64 id, bool isWatched)
{
    return runCatching<void>(
        [this, id, isWatched]() -> QCoro::Task<void> { co_await m_local.updateIsWatched(id, isWatched); });
}

QCoro::Task<Result<void>> DownloadRepositoryImpl::saveUserNote(qint64 id, QString note)
{
    return runCatching<void>([this, id, note]() -> QCoro::Task<void> { co_await m_local.saveUserNote(id, note); });
}

QCoro::Task<Result<void>> DownloadRepositoryImpl::updatePriority(qint64 id, int priority)
{
    return runCatching<void>([this, id, priority]() -> QCoro::Task<void> {
        // The daemon is told first. If it is unavailable or the call raises, the local write below
        // is not reached, and the record does not show a priority the daemon never received.
        // Downloads it does not own skip straight to the local write.
        if (co_await daemonOwned(id))
            co_await requireDaemon().setPriority(id, download_control::daemonPriorityFor(priority));
        co_await m_local.updatePriority(id, priority);
    });
}

// ---- user playlists ------------------------------------------------------------------------

QCoro::Task<Result<QList<UserPlaylistSummary>>> DownloadRepositoryImpl::getUserPlaylists()
{
    return runCatching<QList<UserPlaylistSummary>>([this]() -> QCoro::Task<QList<UserPlaylistSummary>> {
        co_return co_await m_local.getUserPlaylistSummaries();
    });
}

QCoro::Task<Result<QList<UserPlaylistMembership>>> DownloadRepositoryImpl::getUserPlaylistMemberships()
{
    return runCatching<QList<UserPlaylistMembership>>([this]() -> QCoro::Task<QList<UserPlaylistMembership>> {
        co_return co_await m_local.getUserPlaylistMemberships();
    });
}

std::unique_ptr<UserPlaylistChangesWatch> DownloadRepositoryImpl::watchUserPlaylistChanges()
{
    return std::make_unique<UserPlaylistChangesWatchImpl>(m_local);
}

QCoro::Task<Result<UserPlaylistWriteResult>> DownloadRepositoryImpl::createUserPlaylist(QString title)
{
    return runCatching<UserPlaylistWriteResult>([this, title]() -> QCoro::Task<UserPlaylistWriteResult> {
        // Trimming comes before the test, so a title of blanks is refused, and "  Mix " is stored
        // and returned as "Mix". The 0 in the result says that no downloads were added.
        const QString trimmed = title.trimmed();
        if (trimmed.isEmpty())
            validationFailure(QStringLiteral("Playlist title cannot be empty"));
        const QString id = newUserPlaylistId();
        co_await m_local.upsertUserPlaylist(id, trimmed);
        appLogger().info(QStringLiteral("📝 [Playlist] Created empty user playlist %1 (\"%2\")").arg(id, trimmed));
        co_return UserPlaylistWriteResult{0, id, trimmed};
    });
}

QCoro::Task<Result<UserPlaylistWriteResult>>
DownloadRepositoryImpl::addToUserPlaylist(QList<qint64> downloadIds, std::optional<QString> playlistId,
                                          std::optional<QString> newPlaylistTitle)
{
    return runCatching<UserPlaylistWriteResult>([this, downloadIds, playlistId, newPlaylistTitle] {
        return addToUserPlaylistBody(downloadIds, playlistId, newPlaylistTitle);
    });
}

// A given playlistId decides the case, and newPlaylistTitle is then ignored. Without one, a new
// playlist is made under a fresh id, and a missing title is treated like an empty one and refused.
// The result carries the number of downloads the data source reports as added, which need not
// equal the length of downloadIds.
QCoro::Task<UserPlaylistWriteResult>
DownloadRepositoryImpl::addToUserPlaylistBody(QList<qint64> downloadIds, std::optional<QString> playlistId,
                                              std::optional<QString> newPlaylistTitle)
{
    if (downloadIds.isEmpty())
        validationFailure(QStringLiteral("addToUserPlaylist called with no downloadIds"));
    QString id;
    QString title;
    qint64 added = 0;
    if (!playlistId) {
        title = newPlaylistTitle.value_or(QString()).trimmed();
        if (title.isEmpty())
            validationFailure(QStringLiteral("New playlist requires a non-empty title"));
        id = newUserPlaylistId();
        added = co_await m_local.createUserPlaylistWithDownloads(downloadIds, id, title);
    } else {
        id = *playlistId;
        // One lookup serves two ends: it proves the playlist still exists and supplies its stored
        // title for the log and the result.
        std::optional<QString> existingTitle;
        for (const auto& s : co_await m_local.getUserPlaylistSummaries())
            if (s.playlistId == id)
                existingTitle = s.title;
        if (!existingTitle)
            validationFailure(QStringLiteral("Playlist %1 no longer exists").arg(id));
        title = *existingTitle;
        added = co_await m_local.addDownloadsToUserPlaylist(downloadIds, id);
    }
    appLogger().info(QStringLiteral("📝 [Playlist] Added %1 downloads to %2 (\"%3\")").arg(added).arg(id, title));
    co_return UserPlaylistWriteResult{added, id, title};
}

QCoro::Task<Result<void>> DownloadRepositoryImpl::renameUserPlaylist(QString playlistId, QString title)
{
    return runCatching<void>([this, playlistId, title]() -> QCoro::Task<void> {
        validateUserPlaylistId(playlistId);
        const QString trimmed = title.trimmed();
        if (trimmed.isEmpty())
            validationFailure(QStringLiteral("Playlist title cannot be empty"));
        // The return value is the only existence test here: 0 means no playlist had this id, which
        // is reported as a failure rather than a silent success.
        if (co_await m_local.renameUserPlaylist(playlistId, trimmed) == 0)
            validationFailure(QStringLiteral("Playlist %1 no longer exists").arg(playlistId));
    });
}

QCoro::Task<Result<void>> DownloadRepositoryImpl::reorderUserPlaylist(QList<qint64> orderedDownloadIds,
                                                                      QString playlistId)
{
    return runCatching<void>([this, orderedDownloadIds, playlistId]() -> QCoro::Task<void> {
        validateUserPlaylistId(playlistId);
        // An empty order is a successful no-op, but the id has been checked by then, so a
        // malformed one fails even with an empty list.
        if (orderedDownloadIds.isEmpty())
            co_return;
        co_await m_local.reorderUserPlaylist(orderedDownloadIds, playlistId);
    });
}

QCoro::Task<Result<void>> DownloadRepositoryImpl::removeFromUserPlaylist(qint64 downloadId, QString playlistId)
{
    return runCatching<void>([this, downloadId, playlistId]() -> QCoro::Task<void> {
        // The prefix check runs before the data source is touched, so an id of another kind of
        // group cannot lose members through this method.
        validateUserPlaylistId(playlistId);
        co_await m_local.removeDownloadFromUserPlaylist(downloadId, playlistId);
    });
}

QCoro::Task<Result<void>> DownloadRepositoryImpl::deleteUserPlaylist(QString playlistId)
{
    return runCatching<void>([this, playlistId]() -> QCoro::Task<void> {
        // Same guard as for the other edits; here it stops a deletion aimed at a group that is not
        // a user playlist.
        validateUserPlaylistId(playlistId);
        co_await m_local.deleteUserPlaylist(playlistId);
    });
}

} // namespace tarvo
