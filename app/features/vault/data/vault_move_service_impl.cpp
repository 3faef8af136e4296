#include "features/vault/data/vault_move_service_impl.h"

#include "core/database/app_database.h"
#include "core/database/queries/conversion_job_queries.h"
#include "core/database/queries/download_rows.h"
#include "core/database/queries/download_tag_queries.h"
#include "core/database/queries/engine_link_queries.h"
#include "core/database/queries/query_errors.h"
#include "core/utils/file_system_exception.h"
#include "features/vault/data/vault_private_files.h"
#include "features/vault/data/vault_repository_impl.h"
#include "features/vault/domain/vault_exceptions.h"
#include "features/vault/domain/vault_records.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace tarvo {

namespace {

bool plainFileExists(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool pathIsLink(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

QStringList regularFilesIn(const QString& directory)
{
    QStringList files;
    QDir dir(directory);
    if (!dir.exists())
        return files;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                    QDir::Name);
    for (const QFileInfo& entry : entries)
        if (!entry.isSymLink() && entry.isFile())
            files << entry.absoluteFilePath();
    return files;
}

std::optional<VaultObjectRole> companionRole(const QString& rest)
{
    if (rest == QLatin1String("info.json") || rest == QLatin1String("description"))
        return VaultObjectRole::sidecar;
    const qsizetype dot = rest.lastIndexOf(QLatin1Char('.'));
    const QString last = dot < 0 ? rest : rest.mid(dot + 1);
    if (last == QLatin1String("srt") || last == QLatin1String("vtt") || last == QLatin1String("ass")
        || last == QLatin1String("lrc"))
        return VaultObjectRole::subtitle;
    if (rest == QLatin1String("jpg") || rest == QLatin1String("jpeg") || rest == QLatin1String("png")
        || rest == QLatin1String("webp"))
        return VaultObjectRole::thumbnail;
    return std::nullopt;
}

QString lastExtension(const QString& filename)
{
    const qsizetype dot = filename.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : filename.mid(dot);
}

VaultMetadata metadataOf(const db::Download& row, const QString& directory, QStringList tags,
                         const QList<VaultObjectManifestEntry>& objects)
{
    VaultMetadata m;
    m.displayName = row.filename;
    m.extension = lastExtension(row.filename);
    m.originalDirectory = directory;
    m.url = row.url;
    m.sourceUrl = row.sourceUrl;
    m.sourceKind = row.sourceKind;
    m.sourceId = row.sourceId;
    m.sourceSelectionId = row.sourceSelectionId;
    m.sourceCollectionUrl = row.sourceCollectionUrl;
    m.title = row.title;
    m.description = row.description;
    m.uploader = row.uploader;
    m.thumbnailUrl = row.thumbnail;
    m.platform = row.platform;
    m.userNote = row.userNote;
    std::sort(tags.begin(), tags.end());
    m.tags = tags;
    m.playlistId = row.playlistId;
    m.playlistTitle = row.playlistTitle;
    m.playlistIndex = row.playlistIndex;
    m.chaptersJson = row.chaptersJson;
    m.duration = row.duration;
    m.viewCount = row.viewCount;
    m.uploadDate = row.uploadDate;
    m.sha256Primary = objects.isEmpty() ? QString() : objects.front().sha256;
    m.objects = objects;
    return m;
}

QString codeOf(const std::exception_ptr& error) { return scrubVaultError(error).code(); }

QCoro::Task<void> settleMove(QCoro::Task<VaultMoveOutcome> move, std::shared_ptr<QPromise<VaultMoveOutcome>> promise,
                             std::function<void()> done)
{
    VaultMoveOutcome outcome = VaultMoveFailed{QStringLiteral("unknown_error")};
    try {
        outcome = co_await move;
    } catch (...) {
        outcome = VaultMoveFailed{codeOf(std::current_exception())};
    }
    done();
    promise->addResult(outcome);
    promise->finish();
}

} // namespace

QString vaultDownloadDirectory(const QString& savePath, const QString& filename)
{
    if (savePath.isEmpty())
        return {};
    const QString cleaned = QDir::cleanPath(savePath);
    if (!filename.isEmpty() && QFileInfo(cleaned).fileName() == filename)
        return QFileInfo(cleaned).path();
    return cleaned;
}

bool discardVaultEntry(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // A path whose folder is no folder cannot hold anything either.
    if (::lstat(native.constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))
        return false;
    if (S_ISDIR(info.st_mode))
        QDir(path).removeRecursively();
    else
        ::unlink(native.constData());
    return ::lstat(native.constData(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

VaultRelatedFileResolverImpl::VaultRelatedFileResolverImpl(Functions functions) : m_functions(std::move(functions)) {}

std::shared_ptr<VaultRelatedFileResolverImpl> VaultRelatedFileResolverImpl::overDatabase(db::AppDatabase& database)
{
    Functions functions;
    functions.countLinkedConversionJobs = [&database](qint64 downloadId, QString path) -> QCoro::Task<qint64> {
        QFuture<qint64> counting = db::countConversionJobsLinkedTo(database, downloadId, path);
        co_return co_await counting;
    };
    functions.fileExists = plainFileExists;
    functions.isLink = pathIsLink;
    functions.listRegularFiles = regularFilesIn;
    return std::make_shared<VaultRelatedFileResolverImpl>(std::move(functions));
}

QCoro::Task<VaultResolution> VaultRelatedFileResolverImpl::resolve(qint64 downloadId, QString downloadMethod,
                                                                   QString filename, QString directory)
{
    VaultResolution resolution;
    const QString primary = QDir(directory).filePath(filename);
    if (!filename.isEmpty() && m_functions.isLink && m_functions.isLink(primary)) {
        resolution.blockers << VaultBlocker{VaultBlockerReason::primaryFileIsLink};
        co_return resolution;
    }
    if (filename.isEmpty() || !m_functions.fileExists(primary)) {
        resolution.blockers << VaultBlocker{VaultBlockerReason::primaryFileMissing};
        co_return resolution;
    }
    resolution.candidates << VaultCandidateFile{primary, VaultObjectRole::primary};
    if (downloadMethod == QLatin1String("gallery"))
        resolution.blockers << VaultBlocker{VaultBlockerReason::galleryMultiOutput};
    QCoro::Task<qint64> counting = m_functions.countLinkedConversionJobs(downloadId, primary);
    if (co_await counting > 0)
        resolution.blockers << VaultBlocker{VaultBlockerReason::conversionHistory};

    const qsizetype dot = filename.lastIndexOf(QLatin1Char('.'));
    const QString prefix = (dot < 0 ? filename : filename.left(dot)) + QLatin1Char('.');
    bool unrecognised = false;
    for (const QString& path : m_functions.listRegularFiles(directory)) {
        const QString name = QFileInfo(path).fileName();
        if (name == filename || !name.startsWith(prefix))
            continue;
        const std::optional<VaultObjectRole> role = companionRole(name.mid(prefix.size()).toLower());
        if (role)
            resolution.candidates << VaultCandidateFile{path, *role};
        else
            unrecognised = true;
    }
    if (unrecognised)
        resolution.blockers << VaultBlocker{VaultBlockerReason::unrecognizedCompanion};
    co_return resolution;
}

VaultMoveServiceImpl::VaultMoveServiceImpl(db::AppDatabase& database, Dependencies dependencies)
    : m_database(database), m_deps(std::move(dependencies))
{
    if (!m_deps.uuid)
        m_deps.uuid = newVaultUuid;
    if (!m_deps.deletePlainFile)
        m_deps.deletePlainFile = [](const QString& path) { return discardVaultEntry(path); };
}

QCoro::Task<VaultResolution> VaultMoveServiceImpl::resolveForConfirmation(qint64 downloadId)
{
    QFuture<std::optional<db::Download>> reading = db::getDownloadById(m_database, downloadId);
    const std::optional<db::Download> row = co_await reading;
    if (!row || row->status != QLatin1String("completed") || row->isVaulted)
        co_return VaultResolution{{}, {VaultBlocker{VaultBlockerReason::primaryFileMissing}}};
    QFuture<std::optional<db::DownloadEngineLink>> linking = db::getDownloadEngineLink(m_database, downloadId);
    const std::optional<db::DownloadEngineLink> link = co_await linking;
    QCoro::Task<VaultResolution> resolving = m_deps.files->resolve(
        downloadId, row->downloadMethod, row->filename, vaultDownloadDirectory(row->savePath, row->filename));
    VaultResolution resolution = co_await resolving;
    if (link)
        resolution.blockers << VaultBlocker{VaultBlockerReason::daemonOwned};
    co_return resolution;
}

QCoro::Task<VaultMoveOutcome> VaultMoveServiceImpl::moveToVault(qint64 downloadId, const SecureBytes& masterKey,
                                                                Progress onProgress, bool allowSelfReservation)
{
    if (!m_accepting)
        co_return VaultMoveFailed{QStringLiteral("vault_reset_in_progress")};
    if (const auto running = m_inFlight.constFind(downloadId); running != m_inFlight.constEnd()) {
        QFuture<VaultMoveOutcome> shared = *running;
        co_return co_await shared;
    }
    auto key = std::make_shared<SecureBytes>(masterKey.clone());
    auto promise = std::make_shared<QPromise<VaultMoveOutcome>>();
    QFuture<VaultMoveOutcome> outcome = promise->future();
    promise->start();
    m_inFlight.insert(downloadId, outcome);
    QCoro::Task<VaultMoveOutcome> move = runMove(downloadId, key, std::move(onProgress), allowSelfReservation);
    std::function<void()> done = [this, downloadId, key] {
        m_inFlight.remove(downloadId);
        key->wipe();
    };
    QCoro::Task<void> settling = settleMove(std::move(move), promise, std::move(done));
    Q_UNUSED(settling);
    co_return co_await outcome;
}

QCoro::Task<void> VaultMoveServiceImpl::quiesceForReset()
{
    m_accepting = false;
    while (!m_inFlight.isEmpty()) {
        const QList<QFuture<VaultMoveOutcome>> running = m_inFlight.values();
        for (QFuture<VaultMoveOutcome> move : running)
            co_await move;
    }
}

QCoro::Task<void> VaultMoveServiceImpl::releaseAfterFailure(const VaultCapacityToken& reservation)
{
    if (reservation.kind == VaultReservationKind::existingMove) {
        QCoro::Task<void> deleting = m_deps.capacity->deleteReservation(reservation.id);
        co_await deleting;
    } else {
        QCoro::Task<bool> rolling = m_deps.capacity->rollbackCommitting(reservation.id);
        co_await rolling;
    }
}

bool VaultMoveServiceImpl::discardObjects(const QStringList& objectIds) const
{
    bool allGone = true;
    for (const QString& id : objectIds) {
        try {
            allGone = m_deps.paths->discardObjectFiles(id) && allGone;
        } catch (const std::exception&) {
            allGone = false;
        }
    }
    return allGone;
}

QCoro::Task<VaultMoveOutcome> VaultMoveServiceImpl::runMove(qint64 downloadId, std::shared_ptr<SecureBytes> key,
                                                            Progress onProgress, bool allowSelfReservation)
{
    QCoro::Task<VaultResolution> resolving = resolveForConfirmation(downloadId);
    const VaultResolution resolution = co_await resolving;
    if (!resolution.blockers.isEmpty())
        co_return VaultMoveBlocked{resolution.blockers};

    QFuture<std::optional<db::Download>> reading = db::getDownloadById(m_database, downloadId);
    const std::optional<db::Download> row = co_await reading;
    if (!row)
        co_return VaultMoveBlocked{{VaultBlocker{VaultBlockerReason::primaryFileMissing}}};
    const QString directory = vaultDownloadDirectory(row->savePath, row->filename);

    QCoro::Task<std::optional<VaultCapacityToken>> bound = m_deps.capacity->tokenForDownload(downloadId);
    std::optional<VaultCapacityToken> reservation = co_await bound;
    if (!reservation) {
        if (!allowSelfReservation)
            co_return VaultMoveCapacityExceeded{};
        QCoro::Task<VaultCapacityResult> reserving =
            m_deps.capacity->tryReserveExistingMoves({VaultExistingMoveReservationRequest{m_deps.uuid(), downloadId}});
        const VaultCapacityResult result = co_await reserving;
        const QList<VaultCapacityToken>* tokens = grantedTokens(result);
        if (!tokens || tokens->isEmpty())
            co_return VaultMoveFailed{capacityResultCode(result)};
        reservation = tokens->front();
    }
    if (reservation->phase != VaultReservationPhase::reserved)
        co_return VaultMoveFailed{QStringLiteral("vault_reservation_not_ready")};

    const QString itemId = reservation->vaultItemId;
    QStringList objectIds;
    for (qsizetype i = 0; i < resolution.candidates.size(); ++i)
        objectIds << m_deps.uuid();

    QJsonObject detail{{QStringLiteral("objects"), QJsonArray::fromStringList(objectIds)}};
    QString operationId;
    std::exception_ptr notOpened;
    try {
        QCoro::Task<QString> beginning = m_deps.items->beginOperation(
            QString::fromUtf8(QJsonDocument(detail).toJson(QJsonDocument::Compact)), itemId);
        operationId = co_await beginning;
    } catch (...) {
        notOpened = std::current_exception();
    }
    if (notOpened) {
        QCoro::Task<void> releasing = releaseAfterFailure(*reservation);
        co_await releasing;
        co_return VaultMoveFailed{codeOf(notOpened)};
    }

    // Everything up to the commit can be undone: the object files go, the plain files stay.
    std::exception_ptr beforeCommit;
    qint64 totalBytes = 0;
    try {
        m_deps.paths->ensureLayout();
        QList<VaultObjectManifestEntry> manifest;
        for (qsizetype i = 0; i < resolution.candidates.size(); ++i) {
            const VaultCandidateFile& candidate = resolution.candidates[i];
            const QString& objectId = objectIds[i];
            VaultPathResolver::validateObjectId(objectId);
            const QString tmp = m_deps.paths->objectTmpFile(objectId);
            const QString tmpName = QFileInfo(tmp).fileName();
            m_tmpInUse.insert(tmpName);
            std::optional<VaultEncryptResult> sealed;
            std::exception_ptr sealFailure;
            try {
                QCoro::Task<VaultEncryptResult> encrypting = m_deps.crypto->encryptFile(candidate.path, tmp, *key, objectId);
                sealed = co_await encrypting;
            } catch (...) {
                sealFailure = std::current_exception();
            }
            m_tmpInUse.remove(tmpName);
            if (sealFailure)
                std::rethrow_exception(sealFailure);
            const VaultEncryptResult encrypted = *sealed;
            if (QFileInfo(tmp).size() != encrypted.cipherSizeBytes || !QFileInfo::exists(tmp))
                throw FileSystemException(QStringLiteral("encrypted object size mismatch"), tmp);
            VaultPathResolver::validateObjectId(objectId);
            const QString object = m_deps.paths->objectFile(objectId);
            if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(object).constData()) != 0)
                throw FileSystemException(QStringLiteral("Cannot move the object file"), object, {}, errno);
            manifest << VaultObjectManifestEntry{objectId, name(candidate.role), QFileInfo(candidate.path).fileName(),
                                                 std::nullopt, encrypted.plainSizeBytes, encrypted.sha256Hex};
            if (onProgress)
                onProgress(int(i + 1), int(resolution.candidates.size()));
            totalBytes += encrypted.plainSizeBytes;
        }
        // The renames must be on disk before a commit can name the objects.
        if (!syncVaultFolder(m_deps.paths->objectsDir()))
            throw FileSystemException(QStringLiteral("Cannot sync the objects folder"), m_deps.paths->objectsDir());
        QCoro::Task<void> verifying = m_deps.items->advanceOperation(operationId, VaultOperationPhase::objectsVerified);
        co_await verifying;

        QFuture<QStringList> tagging = db::getTagsForDownload(m_database, downloadId);
        const QStringList tags = co_await tagging;
        const VaultMetadata metadata = metadataOf(*row, directory, tags, manifest);

        QCoro::Task<bool> marking = m_deps.capacity->markCommitting(downloadId, reservation->id, itemId);
        if (!co_await marking)
            throw db::StateError(QStringLiteral("vault_reservation_commit_rejected"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        VaultItemEntity entity{.id = itemId, .downloadId = downloadId, .totalSizeBytes = totalBytes,
                               .objectCount = resolution.candidates.size(), .status = VaultItemStatus::active,
                               .createdAt = now, .vaultedAt = now};
        QCoro::Task<void> committing = m_deps.items->createItem(entity, *key, metadata, operationId, reservation->id);
        co_await committing;
    } catch (...) {
        beforeCommit = std::current_exception();
    }
    if (beforeCommit) {
        QString code = codeOf(beforeCommit);
        if (!discardObjects(objectIds))
            co_return VaultMoveFailed{code};
        try {
            QCoro::Task<void> failing = m_deps.items->advanceOperation(operationId, VaultOperationPhase::failedBeforeCommit);
            co_await failing;
        } catch (...) {
            code = codeOf(std::current_exception());
        }
        QCoro::Task<void> releasing = releaseAfterFailure(*reservation);
        co_await releasing;
        co_return VaultMoveFailed{code};
    }

    // The item is in the vault for good; what cannot be finished is flagged on it.
    std::exception_ptr afterCommit;
    try {
        bool allDeleted = true;
        for (const VaultCandidateFile& candidate : resolution.candidates) {
            bool deleted = false;
            try {
                deleted = m_deps.deletePlainFile(candidate.path);
            } catch (const std::exception&) {
                deleted = false;
            }
            allDeleted = deleted && allDeleted;
        }
        if (row->thumbnail && !row->thumbnail->isEmpty() && m_deps.evictCachedImage) {
            try {
                m_deps.evictCachedImage(*row->thumbnail);
            } catch (const std::exception&) {
                // The item is in the vault; a picture the cache keeps is no reason to flag it.
            }
        }
        if (reservation->kind == VaultReservationKind::directDownload && allDeleted)
            allDeleted = m_deps.paths->deleteReservationInbox(reservation->id);
        if (allDeleted) {
            QCoro::Task<void> finishing = m_deps.items->advanceOperation(operationId, VaultOperationPhase::committed);
            co_await finishing;
        } else {
            QCoro::Task<void> flagging = m_deps.items->updateItemStatus(itemId, VaultItemStatus::publicCopyDeleteFailed);
            co_await flagging;
            QCoro::Task<void> attention = m_deps.items->advanceOperation(operationId, VaultOperationPhase::needsAttention);
            co_await attention;
        }
    } catch (...) {
        afterCommit = std::current_exception();
    }
    if (afterCommit) {
        bool flagged = false;
        try {
            QCoro::Task<void> flagging = m_deps.items->updateItemStatus(itemId, VaultItemStatus::publicCopyDeleteFailed);
            co_await flagging;
            flagged = true;
        } catch (...) {
        }
        if (flagged) {
            try {
                QCoro::Task<void> attention =
                    m_deps.items->advanceOperation(operationId, VaultOperationPhase::needsAttention);
                co_await attention;
            } catch (...) {
            }
        }
        co_return VaultMoveFailed{codeOf(afterCommit)};
    }
    co_return VaultMoveSuccess{};
}

} // namespace tarvo
