/*
 * Decides whether a download may write into the vault's inbox and cleans up after a direct
 * download that has stopped. Admission compares the destination with the reservation's kind, phase
 * and inbox folder, and refuses by throwing. Cleanup deletes the inbox and the engine's workspace
 * first and changes the reservation's phase afterwards, so a reservation is not released while its
 * files are known to remain.
 */
#include "features/vault/data/vault_direct_download.h"

#include "core/database/app_database.h"
#include "core/database/queries/download_rows.h"
#include "core/errors/app_exception.h"
#include "features/vault/domain/entities/vault_download_destination.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <filesystem>

namespace tarvo {

namespace {

// Does not return, so code after a refusal may rely on the checked condition, such as
// reservationId holding a value.
[[noreturn]] void refuse(const QString& code)
{
    throw ValidationException(AppException::validation(code));
}

} // namespace

// Both paths are made absolute and cleaned, so ".." parts are folded before the comparison. With
// root /tmp/eng and download 42, /tmp/eng/42_7 passes. /tmp/engine/42_7 fails on the slash after
// the root, /tmp/eng/42_7/x on the name rule, and /tmp/eng/042_7 because "042" is not "42".
bool isOwnedEngineTempDir(const QString& path, qint64 downloadId, const QString& engineTempRoot)
{
    if (path.trimmed().isEmpty() || engineTempRoot.trimmed().isEmpty())
        return false;
    const QString dir = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    const QString root = QDir::cleanPath(QDir::current().absoluteFilePath(engineTempRoot));
    if (!dir.startsWith(root + QLatin1Char('/')) || dir.size() <= root.size() + 1)
        return false;
    const QString name = dir.mid(root.size() + 1);
    // The pattern covers the whole remainder below the root, so a deeper path cannot match. \z is
    // the very end of the text, whereas $ would also accept a trailing newline.
    static const QRegularExpression rule(QStringLiteral("^(\\d+)_\\d{1,5}\\z"));
    const QRegularExpressionMatch match = rule.match(name);
    return match.hasMatch() && match.captured(1) == QString::number(downloadId);
}

bool deleteOwnedEngineTempDir(const std::optional<QString>& recorded, qint64 downloadId, const QString& engineTempRoot)
{
    if (!recorded || recorded->isEmpty())
        return true;
    if (!isOwnedEngineTempDir(*recorded, downloadId, engineTempRoot))
        return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir(QFile::encodeName(*recorded).toStdString());
    // The error_code form reports file system failures without throwing. A folder that is already
    // missing is no error, so a repeated cleanup still succeeds.
    fs::remove_all(dir, ec);
    if (ec)
        return false;
    // symlink_status looks at the entry itself, so a link left at this path counts as still there
    // even when its target is gone.
    return !fs::exists(fs::symlink_status(dir, ec));
}

// The phase passed in was read earlier and only decides whether a rollback is tried; the capacity
// calls look at the stored row again.
QCoro::Task<bool> releaseStoppedDirectDownload(VaultCapacityRepository& capacity, const VaultPathResolver& paths,
                                               QString reservationId, VaultReservationPhase phase, qint64 downloadId,
                                               std::optional<QString> tempDirPath, QString engineTempRoot)
{
    bool inboxGone = false;
    // An exception while deleting the inbox counts as not gone, so the reservation still reaches
    // the cleanupRequired step below.
    try {
        inboxGone = paths.deleteReservationInbox(reservationId);
    } catch (const std::exception&) {
        inboxGone = false;
    }
    // The direct engine keeps its partial file in a folder inside the inbox: it went with it.
    const bool tempGone = deleteOwnedEngineTempDir(tempDirPath, downloadId, engineTempRoot)
        || (inboxGone && tempDirPath
            && VaultDownloadDestination::isInboxPath(*tempDirPath, paths.reservationInboxDir(reservationId)));
    if (inboxGone && tempGone) {
        // markDirectReleasedAfterCleanup refuses a committing row, so the rollback has to come
        // first. If the row is still committing afterwards, the release returns false.
        if (phase == VaultReservationPhase::committing) {
            QCoro::Task<bool> rolling = capacity.rollbackCommitting(reservationId);
            co_await rolling;
        }
        QCoro::Task<bool> releasing = capacity.markDirectReleasedAfterCleanup(downloadId, reservationId);
        co_return co_await releasing;
    }
    QCoro::Task<bool> marking = capacity.markDirectCleanupRequired(downloadId, reservationId);
    co_await marking;
    co_return false;
}

VaultDirectDownloadAdmissionImpl::VaultDirectDownloadAdmissionImpl(std::shared_ptr<VaultCapacityRepository> capacity,
                                                           ResolverFactory paths)
    : m_capacity(std::move(capacity)), m_paths(std::move(paths))
{
}

// Checks a download before it is bound to a reservation. Outside the inbox it must bring no
// reservation; inside, it must bring one that is direct, reserved and not yet taken by a download,
// and the destination must lie in that reservation's own inbox.
QCoro::Task<void> VaultDirectDownloadAdmissionImpl::validate(std::optional<QString> reservationId, QString destination)
{
    const std::shared_ptr<VaultPathResolver> paths = m_paths();
    const bool inbox = VaultDownloadDestination::isInboxPath(destination, paths->inboxDir());
    if (!inbox) {
        if (reservationId)
            refuse(QStringLiteral("vault_reservation_destination_mismatch"));
        co_return;
    }
    if (!reservationId)
        refuse(QStringLiteral("vault_reservation_required"));
    QCoro::Task<std::optional<VaultCapacityToken>> reading = m_capacity->tokenById(*reservationId);
    const std::optional<VaultCapacityToken> token = co_await reading;
    if (!token || token->kind != VaultReservationKind::directDownload || token->phase != VaultReservationPhase::reserved
        || token->downloadId)
        refuse(QStringLiteral("vault_reservation_invalid"));
    if (!paths->isSecureReservationInboxPath(destination, *reservationId))
        refuse(QStringLiteral("vault_reservation_path_invalid"));
}

// Checks a download that already exists, finding the reservation by download id. A destination in
// the inbox needs a direct reservation in the reserved phase, so a released one must be reacquired
// first. Outside the inbox, having no reservation or one for an existing move is fine.
QCoro::Task<void> VaultDirectDownloadAdmissionImpl::validateBound(qint64 downloadId, QString destination)
{
    const std::shared_ptr<VaultPathResolver> paths = m_paths();
    const bool inbox = VaultDownloadDestination::isInboxPath(destination, paths->inboxDir());
    QCoro::Task<std::optional<VaultCapacityToken>> reading = m_capacity->tokenForDownload(downloadId);
    const std::optional<VaultCapacityToken> token = co_await reading;
    if (inbox) {
        if (!token || token->kind != VaultReservationKind::directDownload || token->phase != VaultReservationPhase::reserved)
            refuse(QStringLiteral("vault_reservation_invalid"));
        if (!paths->isSecureReservationInboxPath(destination, token->id))
            refuse(QStringLiteral("vault_reservation_invalid"));
        co_return;
    }
    if (token && token->kind == VaultReservationKind::directDownload)
        refuse(QStringLiteral("vault_reservation_destination_mismatch"));
}

// The phase is ignored, so a released reservation still counts as a binding.
QCoro::Task<bool> VaultDirectDownloadAdmissionImpl::hasDirectBinding(qint64 downloadId)
{
    QCoro::Task<std::optional<VaultCapacityToken>> reading = m_capacity->tokenForDownload(downloadId);
    const std::optional<VaultCapacityToken> token = co_await reading;
    co_return token && token->kind == VaultReservationKind::directDownload;
}

// The database is held by reference and must outlive the service. With an empty engineTempRoot no
// recorded workspace counts as owned, so only those inside the inbox are removed.
VaultDirectDownloadCleanupServiceImpl::VaultDirectDownloadCleanupServiceImpl(
    db::AppDatabase& database, std::shared_ptr<VaultCapacityRepository> capacity,
    std::shared_ptr<VaultPathResolver> paths, QString engineTempRoot)
    : m_database(database), m_capacity(std::move(capacity)), m_paths(std::move(paths)),
      m_engineTempRoot(std::move(engineTempRoot))
{
}

QCoro::Task<bool> VaultDirectDownloadCleanupServiceImpl::releaseAfterFinalStop(qint64 downloadId)
{
    QCoro::Task<std::optional<VaultCapacityToken>> reading = m_capacity->tokenForDownload(downloadId);
    const std::optional<VaultCapacityToken> token = co_await reading;
    // These cases leave nothing to release, which counts as success and makes repeated calls
    // harmless.
    if (!token || token->kind == VaultReservationKind::existingMove || token->phase == VaultReservationPhase::released)
        co_return true;
    QFuture<std::optional<db::Download>> rowReading = db::getDownloadById(m_database, downloadId);
    const std::optional<db::Download> row = co_await rowReading;
    // Without the download's row its workspace path is unknown, so nothing is deleted and the
    // reservation keeps its phase.
    if (!row)
        co_return false;
    QCoro::Task<bool> releasing = releaseStoppedDirectDownload(*m_capacity, *m_paths, token->id, token->phase, downloadId,
                                                               row->tempDirPath, m_engineTempRoot);
    co_return co_await releasing;
}

} // namespace tarvo
