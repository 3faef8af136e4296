/*
 * Hands links whose analysis failed to the failed-analysis row functions, which work on the
 * repository and on the notifier's list of downloads. One coroutine records the failure with
 * whatever thumbnail, title and uploader are known; the other passes such details on for a link
 * that has already failed.
 */
#include "features/downloads/presentation/providers/downloads_notifier.h"

#include "features/downloads/domain/services/failed_analysis_rows.h"
#include "features/downloads/presentation/providers/download_queue_settings.h"
#include "features/settings/domain/entities/settings_state.h"

#include <QDir>
#include <QStandardPaths>

namespace tarvo {

QCoro::Task<std::optional<DownloadEntity>> DownloadsNotifier::recordExtractionFailure(QString errorMessage,
                                                                                      std::optional<QString> thumbnail,
                                                                                      std::optional<QString> title,
                                                                                      std::optional<QString> uploader, QString url)
{
    const Running running(*this);
    // The copied pointer lives in the coroutine frame, so the repository passed on by reference
    // stays alive across the wait.
    const std::shared_ptr<DownloadRepository> repository = m_deps.repository;
    // A setting that is empty or holds just spaces falls back to the system's download folder.
    // Cleaning then turns a path such as /data/a/../clips/ into /data/clips.
    const QString setting = settings().downloadPath.trimmed();
    const QString folder =
        QDir::cleanPath(setting.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) : setting);
    QCoro::Task<std::optional<DownloadEntity>> recording = failed_analysis_rows::record(
        *repository, m_state.downloads, url, errorMessage, {thumbnail, title, uploader}, folder);
    co_return co_await recording;
}

QCoro::Task<> DownloadsNotifier::enrichFailedExtractionMetadata(std::optional<QString> thumbnail, std::optional<QString> title,
                                                                std::optional<QString> uploader, QString url)
{
    const Running running(*this);
    const std::shared_ptr<DownloadRepository> repository = m_deps.repository;
    QCoro::Task<> enriching = failed_analysis_rows::enrich(*repository, m_state.downloads, url, {thumbnail, title, uploader});
    co_await enriching;
}

} // namespace tarvo
