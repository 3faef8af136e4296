/*
 * Works out the output path, makes it with its missing parents, and on failure walks back up the
 * path to find a reason for the error message. The awaitable variant runs the same code on the
 * calling thread without suspending, so a refusal is rethrown where its task is awaited.
 */
#include "features/downloads/data/services/download_output_folders.h"

#include "core/errors/app_exception.h"
#include "features/downloads/domain/rules/download_path_suggestion_service.h"

#include <QDir>
#include <QFileInfo>

namespace tarvo {

namespace {

// Why the folder could not be made: the deepest existing ancestor tells what stood in the way.
QString creationFailureReason(const QString& path)
{
    QFileInfo probe(path);
    // The root is its own parent, which ends the climb. With only /data present, /data/a/b steps
    // to /data/a, then stops at /data, and that folder is judged.
    while (!probe.exists() && probe.absoluteFilePath() != probe.absolutePath())
        probe = QFileInfo(probe.absolutePath());
    if (probe.exists() && !probe.isDir())
        return QStringLiteral("Not a directory: %1").arg(probe.absoluteFilePath());
    if (probe.exists() && !probe.isWritable())
        return QStringLiteral("Permission denied: %1").arg(probe.absoluteFilePath());
    return QStringLiteral("Cannot create directory");
}

} // namespace

QString DownloadOutputFolders::create(const QString& baseFolder, const QString& subdirectory, bool usePlatformSubfolders)
{
    const QString path = DownloadPathSuggestionService::buildOutputPath(baseFolder, subdirectory, usePlatformSubfolders);
    const QFileInfo existing(path);
    if (existing.isDir())
        return path;
    // A plain file at the path skips mkpath, and the probe then reports it as "Not a directory".
    if (existing.exists() || !QDir().mkpath(path))
        throw PermissionException(AppException::permission(
            QStringLiteral("Cannot create download folder: %1 at %2").arg(creationFailureReason(path), path), path));
    return path;
}

QCoro::Task<QString> DownloadOutputFolders::resolveAndCreate(QString baseFolder, QString subdirectory,
                                                             bool usePlatformSubfolders)
{
    co_return create(baseFolder, subdirectory, usePlatformSubfolders);
}

} // namespace tarvo
