#pragma once

#include "core/utils/video_platform.h"
#include "features/settings/domain/entities/media_type.h"

#include <QCoroTask>
#include <QString>

namespace tarvo {

// Where a download's file goes: the save folder itself, or (with platform subfolders on) a brand
// folder inside it with one subfolder per platform and kind of media. Holds no state.
class DownloadPathSuggestionService {
public:
    // "<brand word> App Downloader".
    static QString brandFolder();
    // Never empty.
    static QString suggestSubdirectory(VideoPlatform platform, MediaType mediaType);
    static QString buildOutputPath(const QString& baseFolder, const QString& subdirectory, bool usePlatformSubfolders);
    // Creates the folder with its missing parents. Throws PermissionException "Cannot create
    // download folder: <reason> at <path>" (resource: the path) when the file system refuses.
    QCoro::Task<QString> resolveAndCreate(QString baseFolder, QString subdirectory, bool usePlatformSubfolders) const;
    // The same, synchronously, for callers that are not coroutines.
    static QString createOutputFolder(const QString& baseFolder, const QString& subdirectory, bool usePlatformSubfolders);
};

} // namespace tarvo
