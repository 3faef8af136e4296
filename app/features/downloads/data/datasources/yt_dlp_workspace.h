#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

namespace tarvo {

// The private folders yt-dlp works in: "<cache>/<brand>_downloads/<download id>_<5 digits>", mode
// 0700. Only discard() and sweep() delete them; both accept a path only when it is, without
// following links, a direct child of the root.
class YtDlpWorkspace {
public:
    static constexpr qint64 kSweepAgeSeconds = 86400;
    static constexpr int kDiscardTries = 3;

    static QString root();
    // The longest path a workspace can get.
    static QString worstCaseIsolatedTempDir();

    // A new workspace of the download; throws FileSystemException when it cannot be made.
    static QString create(qint64 downloadId);
    // The download's own workspace at that path (existing, a real folder, direct child of the
    // root, named "<id>_..."); none otherwise.
    static std::optional<QString> ownedWorkspace(qint64 downloadId, const QString& path);

    // Deletes the workspace with its contents (links removed, never followed); up to 3 tries 200 ms
    // apart; true when it is gone. False for a path that is not the download's workspace.
    static QCoro::Task<bool> discard(qint64 downloadId, QString path);
    // Deletes the root's entries older than a day that are not protected; answers how many went.
    static int sweep(const QSet<QString>& protectedPaths, const QDateTime& now);

    // Bytes of the ".part" files below the folder (recovery checkpoints excluded); 0 on errors.
    static qint64 partialBytesInDirectory(const QString& folder);
    // Bytes of yt-dlp's per-format intermediate files ("<name>.f<format>.<ext>"); 0 on errors.
    static qint64 intermediateBytesInDirectory(const QString& folder);

    // Deletes a folder tree without following links; true when it is gone.
    static bool removeTree(const QString& path);
};

} // namespace tarvo
