#include "features/downloads/data/repositories/interrupted_output_check.h"

#include "core/utils/file_utils.h"
#include "features/downloads/domain/services/download_control_rules.h"

#include <QFileInfo>

namespace tarvo {

bool InterruptedOutputCheck::isPartialName(const QString& fileName)
{
    const QString name = fileName.trimmed().toLower();
    for (const char* suffix : {".part", ".ytdl", ".temp", ".tmp"})
        if (name.endsWith(QLatin1String(suffix)))
            return true;
    return name.contains(QLatin1String(".part-frag"));
}

QCoro::Task<std::optional<qint64>> InterruptedOutputCheck::finishedSize(DownloadEntity download,
                                                                        std::shared_ptr<FileIntegrityService> integrity)
{
    const QString name = download.filename;
    if (!integrity || name.trimmed().isEmpty() || isPartialName(name))
        co_return std::nullopt;
    // Only media files are probed; for anything else "finished" could not be told from "cut off".
    if (!FileUtils::isVideoFile(name) && !FileUtils::isAudioFile(name))
        co_return std::nullopt;
    const std::optional<QString> path = download_control::resolveOwnedPathWithinFolder(name, download.savePath);
    if (!path)
        co_return std::nullopt;
    const QFileInfo info(*path);
    if (info.isSymLink() || !info.isFile() || info.size() <= 0)
        co_return std::nullopt;
    const qint64 size = info.size();
    const std::optional<FileIntegrityResult> verdict =
        co_await integrity->verifyFileAgainstSource(*path, false, download.url);
    if (!verdict || !verdict->valid)
        co_return std::nullopt;
    // The file must be the one that was probed, not one that grew or shrank meanwhile.
    if (QFileInfo(*path).size() != size)
        co_return std::nullopt;
    co_return size;
}

} // namespace tarvo
