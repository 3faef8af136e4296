// The merge of the separately downloaded streams when yt-dlp's own merge hung or left nothing,
// and the removal of those streams once the download is complete.

#include "features/downloads/domain/usecases/start_download_use_case.h"

#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"
#include "core/logging/redacted_log.h"
#include "core/process/process_helper.h"
#include "core/utils/file_system_exception.h"
#include "core/utils/no_replace_promotion.h"
#include "features/vault/domain/rules/vault_error_code.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <filesystem>
#include <system_error>

namespace tarvo {

// Merges separately downloaded streams with FFmpeg and deletes them once they are no longer
// needed. findDashOriginals recognises the streams by name, and both the merge and the later
// cleanup rely on it. retryMergeWithFFmpeg finds the streams, merges them, moves the result into
// the save folder if needed, checks it and then completes or fails the record. File removal
// reports its error as a value instead of throwing, so a failed deletion ends up as a log entry.
// Log calls that could reveal content carry a second text for content-blind downloads.
std::optional<StartDownloadUseCase::FileRemovalFailure> StartDownloadUseCase::removeDownloadFile(const QString& path)
{
    std::error_code error;
    // A file that is already gone sets no error, so it counts as removed.
    std::filesystem::remove(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (!error)
        return std::nullopt;
    // The error is wrapped as an exception because vaultErrorCode works on exception pointers.
    return FileRemovalFailure{QString::fromStdString(error.message()),
                              vaultErrorCode(std::make_exception_ptr(std::filesystem::filesystem_error(error.message(), error)))};
}

// Lists the streams of one download by name. For the stem "clip" it takes "clip.f137.mp4",
// "clip.f251-drc.webm" and "clip.fhls-audio.mp4", but not the merged "clip.mp4" nor a partial
// "clip.f137.mp4.part". The stem is escaped, so brackets or dots in a title match literally. A
// missing folder gives an empty list; one that cannot be read throws.
QStringList StartDownloadUseCase::findDashOriginals(const QString& folder, const QString& stem)
{
    QStringList found;
    if (!QDir(folder).exists())
        return found;
    const QRegularExpression original(QStringLiteral("^") + QRegularExpression::escape(stem)
                                      + QStringLiteral("\\.(?:f\\d+(?:-[A-Za-z0-9_]+)*[va]?|f(?:hls|dash|https?)-[^./\\\\]+)\\.\\w+$"));
    // Read with the system's own errors: a folder that cannot be listed is a failure the caller
    // hears of, not an empty folder.
    const auto fail = [&folder](const std::error_code& error) {
        throw FileSystemException(QStringLiteral("Cannot list the save folder (%1)").arg(QString::fromStdString(error.message())),
                                  folder, QString::fromStdString(error.message()), error.value());
    };
    std::error_code error;
    std::filesystem::directory_iterator it(std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
    if (error)
        fail(error);
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            fail(error);
        std::error_code typeError;
        // The link itself is looked at, not its target, so a symbolic link is never taken for a
        // stream. An entry whose type cannot be read is skipped as well.
        if (it->symlink_status(typeError).type() != std::filesystem::file_type::regular)
            continue;
        const QString name = QFile::decodeName(QByteArray::fromStdString(it->path().filename().string()));
        if (original.match(name).hasMatch())
            found << QFileInfo(QFile::decodeName(QByteArray::fromStdString(it->path().string()))).absoluteFilePath();
    }
    // A failed increment can leave the iterator at the end, which stops the loop before its own
    // check runs. Without this test a listing cut short would pass for a complete one.
    if (error)
        fail(error);
    return found;
}

// Best effort: a missing file is fine and a failed deletion is only logged, so callers go on
// either way.
void StartDownloadUseCase::deleteIncompleteMergeOutput(const QString& path, bool contentBlind)
{
    if (!QFileInfo::exists(path))
        return;
    if (const auto failure = removeDownloadFile(path))
        RedactedLog(contentBlind)
            .warning(QStringLiteral("⚠️ [FFmpeg] Could not delete incomplete merge output: ") + failure->reason,
                     QStringLiteral("[FFmpeg] Vault incomplete merge cleanup failed: ") + failure->vaultCode);
}

// Call it only once the output is complete, since it deletes the streams a retry would need. The
// stem is the file name without its last suffix: "My.clip.mp4" looks for the streams of "My.clip".
// Neither a failed scan nor a failed deletion reaches the caller.
void StartDownloadUseCase::cleanupDashOriginals(const QString& completedOutput, bool contentBlind)
{
    const QFileInfo output(completedOutput);
    QStringList originals;
    try {
        originals = findDashOriginals(output.absolutePath(), output.completeBaseName());
    } catch (const std::exception& e) {
        RedactedLog(contentBlind)
            .debug(QStringLiteral("⚠️ DASH originals scan skipped (non-fatal): ") + readableMessage(e),
                   QStringLiteral("Vault DASH cleanup scan failed: ") + vaultErrorCode(std::current_exception()));
        return;
    }
    for (const QString& path : std::as_const(originals)) {
        const QString name = QFileInfo(path).fileName();
        if (const auto failure = removeDownloadFile(path))
            RedactedLog(contentBlind)
                .debug(QStringLiteral("⚠️ Failed to cleanup: ") + name + QStringLiteral(" — ") + failure->reason,
                       QStringLiteral("Vault DASH intermediate cleanup failed: ") + failure->vaultCode);
        else
            RedactedLog(contentBlind)
                .debug(QStringLiteral("🗑️ Cleaned up DASH original: ") + name,
                       QStringLiteral("Cleaned up Vault DASH intermediate"));
    }
}

// The empty optional means that no merge was finished here and the record was not touched, which
// leaves the decision to the caller. A failure means the merged file failed its check or the
// completion could not be recorded. Otherwise the result is the record as read after completion.
// The parameters are held by value because the coroutine suspends while FFmpeg runs.
QCoro::Task<std::optional<Result<DownloadEntity>>>
StartDownloadUseCase::retryMergeWithFFmpeg(std::shared_ptr<const StartDownloadDependencies> deps, bool contentBlind,
                                           qint64 downloadId, QString stem, QString saveFolder, QString extension,
                                           std::optional<QString> workspace)
{
    // A run stopped before it promoted anything leaves its streams in its workspace; the merged
    // file then moves into the save folder without replacing anything there.
    QString mergeFolder = saveFolder;
    QStringList originals;
    std::optional<QString> scanFailure;
    QString scanCode;
    try {
        originals = findDashOriginals(saveFolder, stem);
        // The workspace counts only when it holds at least two streams itself. One stream in each
        // folder is not combined: originals stays at one and the retry ends below.
        if (originals.size() < 2 && workspace && !workspace->isEmpty()) {
            const QStringList inWorkspace = findDashOriginals(*workspace, stem);
            if (inWorkspace.size() >= 2) {
                originals = inWorkspace;
                mergeFolder = *workspace;
            }
        }
    } catch (const std::exception& e) {
        scanFailure = readableMessage(e);
        scanCode = vaultErrorCode(std::current_exception());
    }
    if (scanFailure) {
        RedactedLog(contentBlind)
            .error(QStringLiteral("❌ [FFmpeg] Retry merge exception: ") + *scanFailure,
                   QStringLiteral("[FFmpeg] Vault merge retry failed: ") + scanCode);
        co_return std::nullopt;
    }
    if (originals.size() < 2) {
        appLogger().info(QStringLiteral("⚠️ [FFmpeg] Cannot retry merge — found %1 original(s)").arg(originals.size()));
        co_return std::nullopt;
    }
    // The path is looked at again: a tool removed since it was found is no tool.
    const std::optional<QString> ffmpeg = deps->ytDlp->ffmpegPath();
    if (!ffmpeg || !QFileInfo(*ffmpeg).isFile()) {
        appLogger().error(QStringLiteral("⚠️ [FFmpeg] Cannot retry merge — FFmpeg not available"));
        co_return std::nullopt;
    }
    appLogger().info(QStringLiteral("🔄 [FFmpeg] Retrying merge with %1 originals...").arg(originals.size()));
    QString output = QDir(mergeFolder).filePath(stem + QLatin1Char('.') + extension);
    // Clears what the hung or failed merge left under this name, so that the check after the run
    // does not take it for the new result.
    deleteIncompleteMergeOutput(output, contentBlind);
    QStringList args;
    for (const QString& original : originals)
        args << QStringLiteral("-i") << QStringLiteral("file:") + original;
    // The streams are copied without re-encoding. With no mapping given, FFmpeg picks at most one
    // video and one audio stream from all inputs together. "-y" keeps it from asking about an
    // existing file, which nobody could answer.
    args << QStringLiteral("-c") << QStringLiteral("copy") << QStringLiteral("-y") << QStringLiteral("file:") + output;

    std::optional<QString> timedOut;
    std::optional<QString> failed;
    QString vaultCode;
    ProcessResult result;
    try {
        QCoro::Task<ProcessResult> run = ProcessHelper::runDirectWithTimeout(*ffmpeg, args, std::chrono::seconds(300));
        result = co_await run;
    } catch (const TimeoutException& e) {
        timedOut = e.message();
    } catch (const std::exception& e) {
        failed = readableMessage(e);
        vaultCode = vaultErrorCode(std::current_exception());
    }
    if (timedOut) {
        deleteIncompleteMergeOutput(output, contentBlind);
        appLogger().error(QStringLiteral("⏰ [FFmpeg] Retry merge timed out: ") + *timedOut);
        co_return std::nullopt;
    }
    if (failed) {
        RedactedLog(contentBlind)
            .error(QStringLiteral("❌ [FFmpeg] Retry merge exception: ") + *failed,
                   QStringLiteral("[FFmpeg] Vault merge retry failed: ") + vaultCode);
        co_return std::nullopt;
    }
    QFileInfo merged(output);
    // An exit code of 0 is not enough: a missing or empty output also counts as failed. The
    // streams are still in place at this point.
    if (result.exitCode != 0 || !merged.exists() || merged.size() <= 0) {
        deleteIncompleteMergeOutput(output, contentBlind);
        appLogger().error(QStringLiteral("❌ [FFmpeg] Retry merge failed (exit code: %1)").arg(result.exitCode));
        co_return std::nullopt;
    }
    // Read before the file can move, since this path may no longer exist after the promotion.
    const qint64 length = merged.size();
    appLogger().info(QStringLiteral("✅ [FFmpeg] Retry merge succeeded! (%1 bytes)").arg(length));
    // From here on the merged file is the only copy of the media this function works with.
    for (const QString& original : originals)
        QFile::remove(original);
    std::optional<QString> promotedName;
    // Only a merge made in the workspace has to move. The name is read back from the promoted path
    // because it may differ from the wanted one when that was already taken; otherwise
    // promotedName stays empty.
    if (mergeFolder != saveFolder) {
        try {
            output = NoReplacePromotion::promote(output, saveFolder, stem + QLatin1Char('.') + extension);
        } catch (const std::exception& e) {
            RedactedLog(contentBlind)
                .error(QStringLiteral("❌ [FFmpeg] Retry merge exception: ") + readableMessage(e),
                       QStringLiteral("[FFmpeg] Vault merge retry failed: ") + vaultErrorCode(std::current_exception()));
            co_return std::nullopt;
        }
        promotedName = QFileInfo(output).fileName();
    }
    const FileIntegrityResult verdict = co_await deps->fileIntegrity->verifyFile(output, true);
    // Only an invalid file with a fatal issue stops the download. An invalid file without one is
    // logged as a warning below and still completed.
    if (!verdict.valid && verdict.fatalIssue) {
        RedactedLog(contentBlind)
            .error(QStringLiteral("❌ [FileIntegrity] Merged output failed integrity: ")
                       + verdict.message.value_or(QString()),
                   QStringLiteral("[FileIntegrity] Vault merge output failed integrity validation"));
        const QString message = verdict.message.value_or(QStringLiteral("File integrity check failed"));
        // Named first: g++ 12 destroys a conditional's temporary inside a co_await expression twice.
        const QString stored = RedactedLog(contentBlind).text(message, QStringLiteral("vault_merge_integrity_failed"));
        const Result<void> recorded = co_await deps->repository->failDownload(
            downloadId, stored, std::nullopt, verdict.errorCode.value_or(DownloadErrorCode::ffmpegError));
        // The caller gets the integrity failure whether or not the record could be updated.
        Q_UNUSED(recorded);
        co_return Result<DownloadEntity>::failure(DownloadException(AppException::download(
            RedactedLog(contentBlind).text(message, QStringLiteral("Vault merge integrity validation failed")))));
    }
    if (!verdict.valid)
        RedactedLog(contentBlind)
            .warning(QStringLiteral("⚠️ [FileIntegrity] Merged output has a non-fatal integrity warning: %1; "
                                    "completing anyway.")
                         .arg(verdict.message.value_or(QString())),
                     QStringLiteral("[FileIntegrity] Vault merge output has a non-fatal integrity warning"));
    const Result<void> completed = co_await deps->repository->completeDownload(downloadId, length, length, promotedName);
    if (completed.isFailure())
        co_return Result<DownloadEntity>::failure(completed.exceptionPtr());
    // Read again, so that the caller gets the stored state after completion.
    co_return co_await deps->repository->getDownloadById(downloadId);
}

} // namespace tarvo
