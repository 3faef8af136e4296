#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// ".tar.xz", ".tar.gz", ".tgz", ".zip" or empty, from the release URL.
QString archiveExtensionOf(const QString& url);

// Writes the archive's first regular file that matches the wanted name (the entry path, or the
// output's base name) to outputPath. The kind comes from the URL, else from the first bytes.
// Throws: FormatException "Unable to detect archive format"; StateError
// "Binary not found in archive: <name>"; FileSystemException when the output cannot be written.
void extractBinaryFromArchive(const QString& archivePath, const QString& outputPath,
                              const std::optional<QString>& entryPath, const QString& sourceUrl);

} // namespace tarvo
