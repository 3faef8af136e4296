/*
 * Moves or renames the files of a list of downloads one at a time and writes each new location to
 * the database. Each id first passes the same gate, operableRow; then the file of a completed
 * download is moved on disk, and then the record is updated. When that update throws, the file is
 * moved back, so disk and record agree again. Downloads that pass the gate without being completed
 * only have their record changed. Counts and error texts gather in one BatchResult.
 */
#include "features/downloads/data/services/batch_file_operations_service.h"

#include "core/database/app_database.h"
#include "core/database/queries/download_rows.h"
#include "core/database/queries/media_identity_queries.h"
#include "core/database/queries/vault_queries.h"
#include "core/errors/app_exception.h"
#include "core/utils/concurrent_run.h"
#include "core/utils/file_system_exception.h"
#include "core/utils/no_replace_promotion.h"
#include "features/downloads/domain/services/download_control_rules.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace tarvo {

namespace {

// Cuts at the last dot: "a.tar.gz" gives "a.tar", and a name without a dot is returned whole.
QString stemOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// The dot stays with the extension, "clip.mp4" gives ".mp4", so that stem and extension joined
// give the name back.
QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QString sanitizeFilename(const QString& stem)
{
    static const QRegularExpression forbidden(QStringLiteral("[<>:\"/\\\\|?*]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString out = stem;
    // Slashes are among the replaced characters, so a title cannot add a folder level: "AC/DC:
    // Live" becomes "AC_DC_ Live".
    out.replace(forbidden, QStringLiteral("_"));
    out.replace(spaces, QStringLiteral(" "));
    return out.trimmed();
}

QString numbered(const QString& folder, const QString& stem, int n, const QString& extension)
{
    return QDir(folder).filePath(stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + extension);
}

// Statuses whose file is being written, or will be written again on resume, in the folder on
// record.
bool occupiesItsFolder(const QString& status)
{
    // A status outside this set counts as idle, so a new status whose engine writes files has to
    // be added here.
    static const QSet<QString> busy{QStringLiteral("pending"),    QStringLiteral("downloading"),
                                    QStringLiteral("postProcessing"), QStringLiteral("merging"),
                                    QStringLiteral("remuxing"),   QStringLiteral("converting"),
                                    QStringLiteral("paused"),     QStringLiteral("waitingForNetwork")};
    return busy.contains(status);
}

QString errorText(const std::exception& e)
{
    return readableMessage(e);
}

// Moves the file to exactly target, never replacing a file there (a taken name is a failure).
QCoro::Task<> relocate(QString source, QString target)
{
    // Both paths are copied into the lambda, so the work does not depend on this coroutine's
    // frame.
    QFuture<bool> moving = runConcurrently([source, target] { return NoReplacePromotion::moveTo(source, target); });
    const bool moved = co_await moving;
    if (!moved)
        throw FileSystemException(QStringLiteral("Target name is taken"), target);
}

// Moves the file to target or, when that name is taken (now, or by the time it is claimed), to
// the first free "<stem> (N)<ext>", N = 2, 3, ...; answers the path taken.
QCoro::Task<QString> relocateToFreeName(QString source, QString folder, QString name)
{
    QFuture<QString> moving = runConcurrently([source, folder, name] {
        const QString stem = stemOf(name);
        const QString extension = extensionOf(name);
        QString candidate = QDir(folder).filePath(name);
        for (int n = 2;; ++n) {
            // The exists test only skips names known to be taken; the move itself decides. A false
            // answer is read as a taken name and leads to the next number, so the loop ends with a
            // success or an exception.
            if (!QFileInfo::exists(candidate) && NoReplacePromotion::moveTo(source, candidate))
                return candidate;
            // With "clip.mp4" taken, "clip (2).mp4" is tried next, then "clip (3).mp4".
            candidate = numbered(folder, stem, n, extension);
        }
    });
    co_return co_await moving;
}

QCoro::Task<bool> isVaultBound(db::AppDatabase& database, qint64 id, QString savePath)
{
    // A matching path settles the question without a database query.
    if (download_control::looksLikeVaultInboxPath(savePath))
        co_return true;
    try {
        QFuture<std::optional<db::VaultCapacityReservation>> lookup = db::getVaultCapacityReservationByDownloadId(database, id);
        const std::optional<db::VaultCapacityReservation> reservation = co_await lookup;
        co_return reservation.has_value();
    } catch (...) {
        // Unknown is treated as bound: a vault file must never leave the vault's reach.
        co_return true;
    }
}

// The record of a download that a batch file operation may touch; none, with the reason recorded
// in the result, when it is missing, bound to the vault or still using its folder.
QCoro::Task<std::optional<db::Download>> operableRow(db::AppDatabase& database, qint64 id, QString tag,
                                                     BatchResult& result)
{
    // The result is written through a reference, so it has to outlive this task; both callers
    // await the task at once.
    QFuture<std::optional<db::Download>> reading = db::getDownloadById(database, id);
    std::optional<db::Download> row = co_await reading;
    if (!row) {
        result.errors << QStringLiteral("Download #%1 not found").arg(id);
        ++result.failed;
        co_return std::nullopt;
    }
    // Checked before the status, so a vault download that is also active reports the vault reason,
    // and one refusal is counted once.
    QCoro::Task<bool> vaultCheck = isVaultBound(database, id, row->savePath);
    if (co_await vaultCheck) {
        result.errors << tag + QStringLiteral(": vault_bound_operation_unsupported");
        ++result.failed;
        co_return std::nullopt;
    }
    if (occupiesItsFolder(row->status)) {
        result.errors << tag + QStringLiteral(": download_active_operation_unsupported");
        ++result.failed;
        co_return std::nullopt;
    }
    co_return row;
}

} // namespace

QString BatchFileOperationsService::applyPattern(const QString& pattern, const QString& currentFilename, int index,
                                                 const std::optional<QString>& title,
                                                 const std::optional<QString>& uploadDate,
                                                 const std::optional<QString>& uploader)
{
    QString out = pattern;
    // A missing or empty title falls back to the current stem: "{index} - {title}" for the third
    // file, "clip.mp4", gives "3 - clip".
    out.replace(QLatin1String("{title}"), title && !title->isEmpty() ? *title : stemOf(currentFilename));
    out.replace(QLatin1String("{uploader}"), uploader && !uploader->isEmpty() ? *uploader : QStringLiteral("unknown"));
    QString date;
    // Eight characters are cut as 4, 2 and 2, so "20240131" becomes "2024-01-31". With another
    // length or no date the text stays empty and {date} simply disappears.
    if (uploadDate && uploadDate->size() == 8)
        date = uploadDate->left(4) + QLatin1Char('-') + uploadDate->mid(4, 2) + QLatin1Char('-') + uploadDate->mid(6, 2);
    out.replace(QLatin1String("{date}"), date);
    out.replace(QLatin1String("{index}"), QString::number(index));
    return out;
}

QCoro::Task<BatchResult> BatchFileOperationsService::moveFiles(QList<qint64> ids, QString targetFolder,
                                                               db::AppDatabase& database) const
{
    BatchResult result;
    QDir().mkpath(targetFolder);
    for (const qint64 id : ids) {
        const QString tag = QStringLiteral("Move #%1").arg(id);
        // Both hold a value only once the file has really moved, which is what the rollback below
        // tests.
        std::optional<QString> source;
        std::optional<QString> target;
        QString stopped;
        try {
            QCoro::Task<std::optional<db::Download>> reading = operableRow(database, id, tag, result);
            const std::optional<db::Download> row = co_await reading;
            // operableRow has already counted and described the refusal, so nothing is added here.
            if (!row)
                continue;
            QString filename = row->filename;
            if (row->status == QLatin1String("completed")) {
                const QString from = QDir(row->savePath).filePath(row->filename);
                if (!QFileInfo::exists(from)) {
                    result.errors << tag + QStringLiteral(": source file not found");
                    ++result.failed;
                    continue;
                }
                // A file already at its target path stays put. Without this test its own presence
                // would make the name look taken, and it would be renamed to "(2)".
                if (QDir(targetFolder).filePath(row->filename) != from) {
                    source = from;
                    QCoro::Task<QString> moving = relocateToFreeName(from, targetFolder, row->filename);
                    target = co_await moving;
                    // The move may have added a number, so the name to store is taken from the
                    // path really used.
                    filename = QFileInfo(*target).fileName();
                }
            }
            // Also runs when no file was moved, so that the record names the target folder either
            // way.
            QFuture<void> storing = db::updateDownloadAndMediaAssetLocation(database, id, filename, targetFolder);
            co_await storing;
            ++result.succeeded;
            continue;
        } catch (const std::exception& e) {
            // Only the text is kept here, because co_await is not allowed inside a catch handler;
            // the rollback has to wait until after it.
            stopped = errorText(e);
        }
        // The record could not follow: the file goes back where the record says it is.
        if (source && target) {
            std::optional<QString> rollbackError;
            try {
                // relocate does not replace a file, so if the old name has been taken meanwhile
                // the rollback fails and the file stays at the target, with an extra error line.
                QCoro::Task<> back = relocate(*target, *source);
                co_await back;
            } catch (const std::exception& rollback) {
                rollbackError = errorText(rollback);
            }
            if (rollbackError)
                result.errors << tag + QStringLiteral(" rollback failed: ") + *rollbackError;
        }
        // The first cause is reported even after a good rollback, and the download counts as one
        // failure however many lines it produced.
        result.errors << tag + QStringLiteral(": ") + stopped;
        ++result.failed;
    }
    co_return result;
}

QCoro::Task<BatchResult> BatchFileOperationsService::renameFiles(QList<qint64> ids, QString pattern,
                                                                 db::AppDatabase& database) const
{
    BatchResult result;
    // Paths given out during this batch. A download that is not completed gets a new name without
    // a file on disk, so an exists test alone would let a later one take the same name.
    QSet<QString> reserved;
    int index = 0;
    for (const qint64 id : ids) {
        // Counted before the gate, so a refused download uses up its number: when the second of
        // three is refused, the others get 1 and 3.
        ++index;
        const QString tag = QStringLiteral("Rename #%1").arg(id);
        std::optional<QString> movedFrom;
        std::optional<QString> movedTo;
        std::optional<QString> reservation;
        QString stopped;
        try {
            QCoro::Task<std::optional<db::Download>> reading = operableRow(database, id, tag, result);
            const std::optional<db::Download> row = co_await reading;
            if (!row)
                continue;
            const QString rawStem = applyPattern(pattern, row->filename, index, row->title, row->uploadDate, row->uploader);
            if (rawStem.isEmpty()) {
                result.errors << tag + QStringLiteral(": pattern produced empty filename");
                ++result.failed;
                continue;
            }
            const QString stem = sanitizeFilename(rawStem);
            // The pattern yields only a stem; the extension comes from the current name and is
            // kept unchanged.
            const QString extension = extensionOf(row->filename);
            const QString oldPath = QDir(row->savePath).filePath(row->filename);
            // A download's own current path counts as free, otherwise an unchanged name would be
            // numbered against itself.
            const auto isFree = [&](const QString& path) {
                return path == oldPath || (!reserved.contains(path) && !QFileInfo::exists(path));
            };
            QString newPath = QDir(row->savePath).filePath(stem + extension);
            // If "Talk.mp4" belongs to another file or was given out earlier in the batch, this
            // one becomes "Talk (2).mp4".
            for (int n = 2; !isFree(newPath); ++n)
                newPath = numbered(row->savePath, stem, n, extension);
            reserved.insert(newPath);
            reservation = newPath;
            const QString newName = QFileInfo(newPath).fileName();
            // An unchanged name is a success without touching disk or database, and its
            // reservation stays in force for the rest of the batch.
            if (newName == row->filename) {
                ++result.succeeded;
                continue;
            }
            if (row->status == QLatin1String("completed")) {
                if (!QFileInfo::exists(oldPath)) {
                    // No file will carry this name, so later downloads may have it.
                    reserved.remove(newPath);
                    result.errors << tag + QStringLiteral(": source file not found");
                    ++result.failed;
                    continue;
                }
                // Unlike moveFiles, this does not search for another number: a name taken since
                // the isFree test throws and fails this download.
                QCoro::Task<> moving = relocate(oldPath, newPath);
                co_await moving;
                // Set only after the await, so a move that threw is not rolled back.
                movedFrom = oldPath;
                movedTo = newPath;
            }
            QFuture<void> storing = db::updateDownloadAndMediaAssetLocation(database, id, newName, row->savePath);
            co_await storing;
            ++result.succeeded;
            continue;
        } catch (const std::exception& e) {
            stopped = errorText(e);
        }
        bool keepReservation = false;
        if (movedFrom && movedTo) {
            std::optional<QString> rollbackError;
            try {
                QCoro::Task<> back = relocate(*movedTo, *movedFrom);
                co_await back;
            } catch (const std::exception& rollback) {
                rollbackError = errorText(rollback);
            }
            // A file that could not go back still sits under the new name, so that name has to
            // stay reserved.
            if (rollbackError) {
                keepReservation = true;
                result.errors << tag + QStringLiteral(" rollback failed: ") + *rollbackError;
            }
        }
        if (reservation && !keepReservation)
            reserved.remove(*reservation);
        result.errors << tag + QStringLiteral(": ") + stopped;
        ++result.failed;
    }
    co_return result;
}

} // namespace tarvo
