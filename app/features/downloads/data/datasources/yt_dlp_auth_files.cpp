/*
 * Creates a private folder with mkdtemp, writes the config and cookie texts into it and deletes
 * the whole tree in the destructor. The returned paths are therefore good only while the object
 * lives, so it must outlast the process that reads them.
 */
#include "features/downloads/data/datasources/yt_dlp_auth_files.h"

#include "core/utils/descriptor_writes.h"
#include "core/utils/file_system_exception.h"
#include "features/downloads/data/datasources/yt_dlp_workspace.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tarvo {

namespace {
[[noreturn]] void fail(const QString& message, const QString& path, int error)
{
    throw FileSystemException(message, path, QString::fromLocal8Bit(std::strerror(error)), error);
}
} // namespace

YtDlpAuthFiles::YtDlpAuthFiles(const QString& tempDir)
{
    QDir().mkpath(tempDir);
    // mkdtemp replaces the six X in this buffer, so m_folder can be taken from it only after the
    // call.
    QByteArray pattern = QFile::encodeName(QDir(tempDir).filePath(QLatin1String(kPrefix) + QStringLiteral("XXXXXX")));
    if (!::mkdtemp(pattern.data()))
        fail(QStringLiteral("Cannot create a private folder"), tempDir, errno);
    m_folder = QFile::decodeName(pattern);
}

YtDlpAuthFiles::~YtDlpAuthFiles() { YtDlpWorkspace::removeTree(m_folder); }

void YtDlpAuthFiles::writePrivateFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes an existing name an error instead of overwriting it, so each file can be
    // written once per folder. The mode is given at creation, leaving no moment with wider access.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        fail(QStringLiteral("Cannot create a private file"), path, errno);
    // A result of 0 means success. On failure the partial file is removed before the exception
    // leaves.
    if (const int error = writeAllToDescriptor(fd, bytes.constData(), size_t(bytes.size()))) {
        ::close(fd);
        ::unlink(native.constData());
        fail(QStringLiteral("Cannot write a private file"), path, error);
    }
    ::close(fd);
}

QString YtDlpAuthFiles::writeConfig(const QString& text)
{
    const QString path = QDir(m_folder).filePath(QStringLiteral("headers.conf"));
    writePrivateFile(path, text.toUtf8());
    return path;
}

QString YtDlpAuthFiles::writeCookies(const QString& text)
{
    const QString path = QDir(m_folder).filePath(QStringLiteral("cookies.txt"));
    writePrivateFile(path, text.toUtf8());
    return path;
}

} // namespace tarvo
