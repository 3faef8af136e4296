#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// The save location that sends a download into the vault instead of a folder.
namespace VaultDownloadDestination {

inline const QString kMarker = QStringLiteral("vault://downloads");

inline bool isMarker(const std::optional<QString>& path) { return path && path->trimmed() == kMarker; }

// The marker is no folder: as a runtime override it counts as none.
inline std::optional<QString> normalizeRuntimeOverride(const std::optional<QString>& path)
{
    return isMarker(path) ? std::nullopt : path;
}

} // namespace VaultDownloadDestination

} // namespace tarvo
