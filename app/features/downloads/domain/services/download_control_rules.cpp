#include "features/downloads/domain/services/download_control_rules.h"

#include "features/downloads/domain/entities/download_entity.h"

#include <QDir>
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

bool isCancellable(DownloadStatus status)
{
    return status != DownloadStatus::completed && status != DownloadStatus::failed
        && status != DownloadStatus::cancelled;
}

bool wasBusy(DownloadStatus status)
{
    switch (status) {
    case DownloadStatus::downloading:
    case DownloadStatus::postProcessing:
    case DownloadStatus::merging:
    case DownloadStatus::remuxing:
    case DownloadStatus::converting:
    case DownloadStatus::paused:
        return true;
    default:
        return false;
    }
}

StatusWriteGuard statusWriteGuard(DownloadStatus status)
{
    if (status != DownloadStatus::cancelled)
        return {std::nullopt, {DownloadStatus::cancelled}};
    return {QList<DownloadStatus>{DownloadStatus::pending, DownloadStatus::queued, DownloadStatus::downloading,
                                  DownloadStatus::postProcessing, DownloadStatus::merging, DownloadStatus::remuxing,
                                  DownloadStatus::converting, DownloadStatus::paused,
                                  DownloadStatus::waitingForNetwork, DownloadStatus::cancelled},
            {}};
}

QList<DownloadStatus> progressWritableStatuses()
{
    return {DownloadStatus::pending,  DownloadStatus::queued,   DownloadStatus::downloading,
            DownloadStatus::postProcessing, DownloadStatus::merging, DownloadStatus::remuxing,
            DownloadStatus::converting, DownloadStatus::waitingForNetwork};
}

QList<DownloadStatus> completableStatuses()
{
    return {DownloadStatus::pending, DownloadStatus::downloading, DownloadStatus::postProcessing,
            DownloadStatus::merging, DownloadStatus::remuxing,    DownloadStatus::converting,
            DownloadStatus::paused};
}

bool looksLikeVaultInboxPath(const QString& path)
{
    const QStringList parts = QDir::cleanPath(QDir::fromNativeSeparators(path)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        if (parts[i].compare(QLatin1String("vault"), Qt::CaseInsensitive) == 0
            && parts[i + 1].compare(QLatin1String("inbox"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

int daemonPriorityFor(int priority) { return priority > 0 ? 90 : priority < 0 ? 10 : 50; }

bool isMissingNativeDownload(const QString& errorText)
{
    return errorText.toLower().contains(QLatin1String("download not found"));
}

std::optional<QString> resolveOwnedPathWithinFolder(const QString& name, const QString& folder)
{
    namespace fs = std::filesystem;
    if (name.trimmed().isEmpty() || folder.trimmed().isEmpty() || QDir::isAbsolutePath(name))
        return std::nullopt;
    std::error_code ec;
    const fs::path root = fs::canonical(fs::path(folder.toStdString()), ec);
    if (ec)
        return std::nullopt;
    // weakly_canonical follows every link that exists, the last component included, so a link
    // inside the folder that points elsewhere resolves to where it points.
    const fs::path target = fs::weakly_canonical(root / fs::path(name.toStdString()), ec);
    if (ec)
        return std::nullopt;
    const fs::path relative = target.lexically_relative(root);
    if (relative.empty() || relative == fs::path(".") || *relative.begin() == fs::path(".."))
        return std::nullopt;
    return QString::fromStdString(target.string());
}

} // namespace tarvo::download_control
