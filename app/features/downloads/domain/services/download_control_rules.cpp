/*
 * Answers what the controls may do with a download, from its method, its status and the paths it
 * owns. The status functions translate the named status sets into lists and guards for writes to
 * the store. The path functions touch the disk: they resolve folders first and compare afterwards,
 * so that links and ".." steps are judged by where they really lead. A path that cannot be
 * resolved is answered with none or false, never with an exception from the error_code calls.
 */
#include "features/downloads/domain/services/download_control_rules.h"

#include "features/vault/domain/entities/vault_download_destination.h"

#include "features/downloads/domain/entities/download_entity.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

#include <filesystem>

namespace tarvo::download_control {

bool isNativeMethod(const QString& method)
{
    return method == download_method::native || method == download_method::nativePostOnce;
}

bool isYtDlpMethod(const QString& method)
{
    return method == download_method::ytdlp || method == download_method::ytdlpSubtitle
        || method == download_method::ytdlpPostOnce;
}

bool isCancellable(DownloadStatus status) { return isIn(status, DownloadStatusSet::cancellable); }

bool wasBusy(DownloadStatus status) { return isIn(status, DownloadStatusSet::busy); }

StatusWriteGuard statusWriteGuard(DownloadStatus status)
{
    // A late result from an engine therefore cannot overwrite a cancel that was stored in the
    // meantime.
    if (status != DownloadStatus::cancelled)
        return {std::nullopt, {DownloadStatus::cancelled}};
    QList<DownloadStatus> cancelWritable = statusesIn(DownloadStatusSet::cancellable);
    // Cancelled is not in the cancellable set; adding it lets a repeated cancel count as a valid
    // write.
    cancelWritable.append(DownloadStatus::cancelled);
    return {cancelWritable, {}};
}

QList<DownloadStatus> progressWritableStatuses() { return statusesIn(DownloadStatusSet::progressWritable); }

QList<DownloadStatus> completableStatuses() { return statusesIn(DownloadStatusSet::completable); }

bool looksLikeVaultInboxPath(const QString& path)
{
    return VaultDownloadDestination::looksLikeInboxPath(path);
}

int daemonPriorityFor(int priority) { return priority > 0 ? 90 : priority < 0 ? 10 : 50; }

bool isMissingNativeDownload(const QString& errorText)
{
    return errorText.toLower().contains(QLatin1String("download not found"));
}

namespace {

namespace fs = std::filesystem;

// The path with its parent folders resolved and its last component kept; none when that
// component is empty, "." or "..", or the parent cannot be resolved.
std::optional<fs::path> resolveParent(const fs::path& path)
{
    // A trailing slash leaves an empty filename, so "sub/" is refused here, and so is "a/..",
    // which normalises to the folder itself.
    const fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    std::error_code ec;
    // Unlike canonical, weakly_canonical accepts a tail that does not exist yet, so a file in a
    // folder still to be created can be resolved.
    const fs::path parent = fs::weakly_canonical(path.parent_path(), ec);
    if (ec)
        return std::nullopt;
    return parent / name;
}

std::optional<fs::path> canonicalFolder(const QString& folder)
{
    if (folder.trimmed().isEmpty())
        return std::nullopt;
    std::error_code ec;
    // The folder must exist, since canonical fails on a missing one; callers then treat nothing as
    // lying inside it.
    fs::path resolved = fs::canonical(fs::path(folder.toStdString()), ec);
    if (ec)
        return std::nullopt;
    return resolved;
}

} // namespace

std::optional<QString> resolveOwnedPathWithinFolder(const QString& name, const QString& folder)
{
    if (name.trimmed().isEmpty() || QDir::isAbsolutePath(name))
        return std::nullopt;
    const std::optional<fs::path> root = canonicalFolder(folder);
    if (!root)
        return std::nullopt;
    // Under "/dl" the name "a/../b.mp4" becomes "/dl/b.mp4", and "../b.mp4" becomes "/b.mp4",
    // which the relative check below turns down.
    const std::optional<fs::path> target = resolveParent((*root / fs::path(name.toStdString())).lexically_normal());
    if (!target)
        return std::nullopt;
    const fs::path relative = target->lexically_relative(*root);
    // The empty test must come first, because begin() of an empty path has no component to read.
    if (relative.empty() || relative == fs::path(".") || *relative.begin() == fs::path(".."))
        return std::nullopt;
    return QString::fromStdString(target->string());
}

bool isOwnedWorkspaceFolder(const QString& path, qint64 downloadId, const QString& saveFolder,
                            const QString& workspaceRoot)
{
    if (path.trimmed().isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const std::optional<fs::path> resolved = resolveParent(fs::path(path.toStdString()).lexically_normal());
    if (!resolved)
        return false;
    std::error_code ec;
    // symlink_status looks at the entry itself, where status would follow a link and report the
    // folder behind it.
    if (fs::symlink_status(*resolved, ec).type() != fs::file_type::directory)
        return false;
    const QString name = QString::fromStdString(resolved->filename().string());
    const fs::path parent = resolved->parent_path();
    const QString id = QString::number(downloadId);
    const std::optional<fs::path> downloadsTemp = canonicalFolder(workspaceRoot);
    // The underscore ends the id: download 12 owns "12_x" but not "123_x".
    if (downloadsTemp && parent == *downloadsTemp && name.startsWith(id + QLatin1Char('_')))
        return true;
    static const QRegularExpression directWorkspace(QStringLiteral("^\\.[a-z0-9]+-direct-(\\d+)-"));
    const QRegularExpressionMatch match = directWorkspace.match(name);
    const std::optional<fs::path> save = canonicalFolder(saveFolder);
    // The digits are captured whole and compared as text, so "-direct-123-" does not match
    // download 12.
    return save && parent == *save && match.hasMatch() && match.captured(1) == id;
}

} // namespace tarvo::download_control
