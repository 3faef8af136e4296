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

// The path is the inbox folder or lies inside it. Paths written the Windows way (a drive letter,
// or any backslash) compare with either separator and without regard to case; others as POSIX.
bool isInboxPath(const QString& path, const QString& inboxDir);

// A cheap test where no resolver is at hand: some component "vault" is directly followed by
// "inbox", in any case. It does not test the vault's real place.
bool looksLikeInboxPath(const QString& path);

} // namespace VaultDownloadDestination

} // namespace tarvo
