#pragma once

#include <QCoroTask>
#include <QString>

namespace tarvo {

// Makes the folder a start saves into: the save folder itself, or its platform subfolder (the
// layout of DownloadPathSuggestionService), with its missing parents.
class DownloadOutputFolders {
public:
    // Throws PermissionException "Cannot create download folder: <reason> at <path>" (resource: the
    // path) when the file system refuses.
    static QString create(const QString& baseFolder, const QString& subdirectory, bool usePlatformSubfolders);
    static QCoro::Task<QString> resolveAndCreate(QString baseFolder, QString subdirectory, bool usePlatformSubfolders);
};

} // namespace tarvo
