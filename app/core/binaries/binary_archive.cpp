/*
 * Takes one executable out of a zip, tar.xz or tar.gz archive on disk and writes it to a given
 * path, and tells an archive's extension from its URL. The archive kind is settled first, from the
 * URL or else from the leading bytes, and it decides which libarchive readers are switched on. The
 * entries are then walked in order until one matches the wanted name, and that one is streamed
 * out. No state is kept between calls, and failures leave as exceptions.
 */
#include "core/binaries/binary_archive.h"

#include "core/errors/general_errors.h"
#include "core/platform/archive_library.h"
#include "core/utils/file_system_exception.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>

namespace tarvo {

namespace {

enum class ArchiveKind { zip, tarXz, tarGz };

ArchiveKind detectKind(const QString& url, const QByteArray& bytes)
{
    const QString lower = url.toLower();
    if (lower.endsWith(QLatin1String(".zip")) || lower.contains(QLatin1String("/zip"))
        || lower.contains(QLatin1String("zip=")))
        return ArchiveKind::zip;
    if (lower.endsWith(QLatin1String(".tar.xz")))
        return ArchiveKind::tarXz;
    if (lower.endsWith(QLatin1String(".tar.gz")) || lower.endsWith(QLatin1String(".tgz")))
        return ArchiveKind::tarGz;
    if (bytes.startsWith(QByteArray("\x50\x4B", 2)))
        return ArchiveKind::zip;
    // The length is passed because this signature ends in a zero byte, which a plain C string
    // would drop.
    if (bytes.startsWith(QByteArray("\xFD\x37\x7A\x58\x5A\x00", 6)))
        return ArchiveKind::tarXz;
    if (bytes.startsWith(QByteArray("\x1F\x8B", 2)))
        return ArchiveKind::tarGz;
    throw FormatException(QStringLiteral("Unable to detect archive format"));
}

// Backslashes count as separators too, so "bin\tool.exe" and "bin/tool.exe" both give "tool.exe".
QString baseName(const QString& path)
{
    QString normalised = path;
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return normalised.section(QLatin1Char('/'), -1);
}

} // namespace

// The extension comes back in lower case whatever the case of the URL. An empty result means that
// the URL doesn't tell, not that the file is no archive.
QString archiveExtensionOf(const QString& url)
{
    const QString lower = url.toLower();
    for (const char* ext : {".tar.xz", ".tar.gz", ".tgz", ".zip"})
        if (lower.endsWith(QLatin1String(ext)))
            return QString::fromLatin1(ext);
    if (lower.contains(QLatin1String("/zip")) || lower.contains(QLatin1String("zip=")))
        return QStringLiteral(".zip");
    return {};
}

void extractBinaryFromArchive(const QString& archivePath, const QString& outputPath,
                              const std::optional<QString>& entryPath, const QString& sourceUrl)
{
    // Only the first bytes are read here (to tell the format); libarchive streams the rest from
    // the file, so an archive of any size never sits in memory whole.
    QFile input(archivePath);
    if (!input.open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Cannot open archive"), archivePath, input.errorString());
    const QByteArray magic = input.read(8);
    input.close();

    const ArchiveKind kind = detectKind(sourceUrl, magic);
    const QString wanted = entryPath.value_or(QFileInfo(outputPath).fileName());
    const QString wantedBase = baseName(wanted);

    const ArchiveLibrary& la = requireArchiveLibrary();
    // The deleter frees the reader on each way out, the throws below included.
    std::unique_ptr<struct archive, int (*)(struct archive*)> reader(la.read_new(), la.read_free);
    switch (kind) {
    case ArchiveKind::zip: la.read_support_format_zip(reader.get()); break;
    case ArchiveKind::tarXz:
        la.read_support_filter_xz(reader.get());
        la.read_support_format_tar(reader.get());
        break;
    case ArchiveKind::tarGz:
        la.read_support_filter_gzip(reader.get());
        la.read_support_format_tar(reader.get());
        break;
    }
    if (la.read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 1 << 16) != ARCHIVE_OK)
        throw FormatException(QStringLiteral("Invalid archive: ")
                              + QString::fromUtf8(la.error_string(reader.get())));

    struct archive_entry* entry = nullptr;
    int status;
    // A skipped entry's data needs no reading: libarchive passes over it when the next header is
    // asked for.
    while ((status = la.read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        if (la.entry_filetype(entry) != AE_IFREG)
            continue;
        const char* rawName = la.entry_pathname_utf8(entry);
        const QString name = QString::fromUtf8(rawName ? rawName : la.entry_pathname(entry));
        // For a wanted "bin/tool", the entries "bin/tool", "pkg-1/bin/tool" and "other/tool" all
        // match, the last by its base name alone.
        if (name != wanted && !name.endsWith(QLatin1Char('/') + wanted) && !name.endsWith(QLatin1Char('\\') + wanted)
            && baseName(name) != wantedBase)
            continue;

        // QSaveFile writes to a temporary file until commit, so a throw in the middle of the copy
        // leaves whatever stood at outputPath as it was.
        QSaveFile output(outputPath);
        if (!output.open(QIODevice::WriteOnly))
            throw FileSystemException(QStringLiteral("Cannot write file"), outputPath, output.errorString());
        char buffer[65536];
        la_ssize_t read;
        while ((read = la.read_data(reader.get(), buffer, sizeof buffer)) > 0)
            if (output.write(buffer, read) != read)
                throw FileSystemException(QStringLiteral("Cannot write file"), outputPath, output.errorString());
        // Zero ends the entry's data and a negative count is a read error, so a damaged entry
        // never reaches commit.
        if (read < 0)
            throw FormatException(QStringLiteral("Invalid archive: ")
                                  + QString::fromUtf8(la.error_string(reader.get())));
        if (!output.commit())
            throw FileSystemException(QStringLiteral("Cannot write file"), outputPath, output.errorString());
        return;
    }
    // Reaching the end of the archive means that no entry matched; another status means that the
    // walk itself broke off.
    if (status != ARCHIVE_EOF)
        throw FormatException(QStringLiteral("Invalid archive: ")
                              + QString::fromUtf8(la.error_string(reader.get())));
    throw StateError(QStringLiteral("Binary not found in archive: ") + wanted);
}

} // namespace tarvo
