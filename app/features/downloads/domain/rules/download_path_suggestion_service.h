#pragma once

#include "core/utils/video_platform.h"
#include "features/settings/domain/entities/media_type.h"

#include <QString>

#include <optional>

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
    // The folder a start saves under: the override, the setting, the system downloads folder, the
    // documents folder (the first that is set; "~" is the home folder). The vault marker names no
    // folder.
    static QString baseFolder(const std::optional<QString>& basePathOverride, const QString& downloadPath);
};

} // namespace tarvo
