#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// The private folder a direct download writes into before its file is moved into the save folder:
// ".pelkin-direct-<id>-XXXXXX" inside the save folder, holding "transfer<ext>".
class DirectDownloadWorkspace {
public:
    static constexpr int kMaxNameAttempts = 10000;

    // Creates the save folder; reuses tempFolder when it is this download's workspace in that save
    // folder, else makes a new one. With seed and no reused folder, an existing
    // "<saveFolder>/<fileName>" is copied in as the transfer file (a resumed download keeps its
    // bytes). Throws FileSystemException; an unsafe file name is refused.
    static DirectDownloadWorkspace open(bool seed, qint64 downloadId, const QString& fileName,
                                        const std::optional<QString>& tempFolder, const QString& saveFolder);

    const QString& folder() const { return m_folder; }
    const QString& transferFile() const { return m_transferFile; }

    // Moves the transfer file to "<saveFolder>/<fileName>" or the first free "<name> (N)<ext>";
    // never replaces a file. Throws FileSystemException "Direct output is missing or empty" or
    // "No available download filename".
    QString promote(const QString& saveFolder, const QString& fileName) const;
    // Deletes the folder and what is in it.
    bool remove() const;

    static QString folderPrefix(qint64 downloadId);

private:
    DirectDownloadWorkspace(QString folder, QString transferFile)
        : m_folder(std::move(folder)), m_transferFile(std::move(transferFile)) {}
    QString m_folder;
    QString m_transferFile;
};

} // namespace tarvo
