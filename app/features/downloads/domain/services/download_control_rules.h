#pragma once

#include "features/downloads/domain/entities/download_status.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

// Which engine runs a record and what the controls may do with it, decided from the stored
// download method and status alone.
namespace download_control {

bool isNativeMethod(const QString& method);
bool isYtDlpMethod(const QString& method);

// Every status but completed, failed and cancelled.
bool isCancellable(DownloadStatus status);
// A cancel of a record in one of these stops a running engine.
bool wasBusy(DownloadStatus status);

// The stored statuses a write of a status may replace: only those in `onlyFrom` when it is given,
// and none in `never`.
struct StatusWriteGuard {
    std::optional<QList<DownloadStatus>> onlyFrom;
    QList<DownloadStatus> never;
};
// A cancel replaces what can still be cancelled (and a cancel); nothing else replaces a cancel.
StatusWriteGuard statusWriteGuard(DownloadStatus status);
// Statuses in which progress is stored.
QList<DownloadStatus> progressWritableStatuses();
// Statuses from which a download can complete.
QList<DownloadStatus> completableStatuses();

// The save path lies in the vault's inbox (consecutive folder names "vault" and "inbox").
bool looksLikeVaultInboxPath(const QString& path);

// 90 for a positive priority, 10 for a negative one, 50 for zero.
int daemonPriorityFor(int priority);

// The native engine reports a job it no longer knows.
bool isMissingNativeDownload(const QString& errorText);

// The location of `name` inside `folder` with every folder on the way resolved (POSIX rules,
// case-sensitive) but the last component left as it is, so that a link there is the link itself,
// never the file it points to; when it stays strictly inside the real folder. None for an
// absolute or empty name, a name that steps out ("..") or through a folder link that points out.
std::optional<QString> resolveOwnedPathWithinFolder(const QString& name, const QString& folder);

// Whether `path` is a workspace of download `downloadId` that may be removed with its contents:
// a real folder (not a link) named "<id>_..." directly inside the engine's workspace root, or
// named ".<word>-direct-<id>-..." directly inside the download's save folder; folders on the way
// are resolved first. Anything else (a folder of the user's, a link) is not ours to empty.
bool isOwnedWorkspaceFolder(const QString& path, qint64 downloadId, const QString& saveFolder,
                            const QString& workspaceRoot);

} // namespace download_control

} // namespace tarvo
