#pragma once

#include "features/downloads/domain/download_status.h"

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

// The real location of `name` inside `folder`, following every symbolic link (POSIX rules,
// case-sensitive), when it stays strictly inside the real folder; none for an absolute or
// empty name, a name that steps out ("..") or a link that points out.
std::optional<QString> resolveOwnedPathWithinFolder(const QString& name, const QString& folder);

} // namespace download_control

} // namespace tarvo
