/*
 * Gives a direct download a hidden folder of its own inside the save folder, so the finished file
 * can be moved into place by promotion under a free name. open() checks the name, makes or reuses
 * the folder and returns an object holding both paths; the caller then fills the transfer file,
 * calls promote() and finally remove(). Promotion does not delete the folder, so remove() is a
 * separate step. File names are checked again in promote(), because it takes its own arguments and
 * does not rely on those given to open().
 */
#include "features/downloads/data/datasources/direct_download_workspace.h"

#include "core/utils/file_system_exception.h"
#include "core/utils/no_replace_promotion.h"
#include "features/downloads/data/datasources/yt_dlp_workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace tarvo {

namespace {

// Accepts a name only if joining it to a folder stays in that folder: "clip.mp4" passes, while "",
// "..", "a/b" and a name holding a NUL are refused.
bool isBareName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\0'));
}

// The folder when it is, without following links, a real folder directly in the save folder with
// the download's prefix.
std::optional<QString> ownFolder(const QString& candidate, const QString& saveFolder, qint64 downloadId)
{
    if (candidate.isEmpty() || !QDir::isAbsolutePath(candidate))
        return std::nullopt;
    const QString cleaned = QDir::cleanPath(candidate);
    const QFileInfo info(cleaned);
    if (!info.fileName().startsWith(DirectDownloadWorkspace::folderPrefix(downloadId)))
        return std::nullopt;
    // Both sides are resolved, so a save folder reached through a link still matches its real
    // path. open() creates the save folder first, since a missing folder resolves to an empty
    // string.
    if (QFileInfo(info.path()).canonicalFilePath() != QFileInfo(saveFolder).canonicalFilePath())
        return std::nullopt;
    // lstat looks at the entry itself, so a link to a folder fails the directory test.
    struct stat st {};
    if (::lstat(QFile::encodeName(cleaned).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return cleaned;
}

} // namespace

QString DirectDownloadWorkspace::folderPrefix(qint64 downloadId)
{
    return QStringLiteral(".pelkin-direct-%1-").arg(downloadId);
}

DirectDownloadWorkspace DirectDownloadWorkspace::open(bool seed, qint64 downloadId, const QString& fileName,
                                                      const std::optional<QString>& tempFolder, const QString& saveFolder)
{
    if (!isBareName(fileName))
        throw FileSystemException(QStringLiteral("Invalid download file name"), fileName);
    if (!QDir().mkpath(saveFolder))
        throw FileSystemException(QStringLiteral("Cannot create the save folder"), saveFolder);
    const QString suffix = NoReplacePromotion::splitName(fileName).second;
    const auto reused = tempFolder ? ownFolder(*tempFolder, saveFolder, downloadId) : std::nullopt;
    QString folder;
    if (reused) {
        folder = *reused;
    } else {
        // mkdtemp overwrites the XXXXXX in place, so the pattern must be a writable buffer, and
        // the real folder name is read back from it.
        QByteArray pattern = QFile::encodeName(QDir(saveFolder).filePath(folderPrefix(downloadId) + QStringLiteral("XXXXXX")));
        if (!::mkdtemp(pattern.data())) {
            // Saved at once, as building the message could change errno.
            const int error = errno;
            throw FileSystemException(QStringLiteral("Cannot create the download workspace"), saveFolder,
                                      QString::fromLocal8Bit(std::strerror(error)), error);
        }
        folder = QFile::decodeName(pattern);
    }
    const QString transfer = QDir(folder).filePath(QStringLiteral("transfer") + suffix);
    // A reused folder is not seeded, so partial bytes already in its transfer file are kept.
    if (seed && !reused) {
        const QString existing = QDir(saveFolder).filePath(fileName);
        if (QFileInfo(existing).isFile() && !QFileInfo(existing).isSymLink() && !QFile::copy(existing, transfer))
            throw FileSystemException(QStringLiteral("Cannot copy the existing output"), existing);
    }
    return DirectDownloadWorkspace(folder, transfer);
}

QString DirectDownloadWorkspace::promote(const QString& saveFolder, const QString& fileName) const
{
    if (!isBareName(fileName))
        throw FileSystemException(QStringLiteral("Invalid download file name"), fileName);
    const QFileInfo transfer(m_transferFile);
    if (!transfer.isFile() || transfer.size() == 0)
        throw FileSystemException(QStringLiteral("Direct output is missing or empty"), m_transferFile);
    const auto [stem, suffix] = NoReplacePromotion::splitName(fileName);
    try {
        return NoReplacePromotion::promoteGroup({{m_transferFile, suffix}}, saveFolder, stem).first();
    } catch (const FileSystemException& e) {
        // Recognised by its exact text, so this literal must match the message that promoteGroup
        // throws; other failures pass through unchanged.
        if (e.message() == QLatin1String("No free file name"))
            throw FileSystemException(QStringLiteral("No available download filename"), QDir(saveFolder).filePath(fileName));
        throw;
    }
}

bool DirectDownloadWorkspace::remove() const { return YtDlpWorkspace::removeTree(m_folder); }

} // namespace tarvo
