#pragma once

#include "features/downloads/domain/download_status.h"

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
