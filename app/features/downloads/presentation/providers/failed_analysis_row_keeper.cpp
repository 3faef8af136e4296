/*
 * Writes failed link analyses into the queue holder's download list. Both coroutines work on the
 * state of the holder they were given: they take its repository and its list, pass them to the
 * failed_analysis_rows functions and wait for the result. Recording also works out the target
 * folder from the holder's settings, while enriching needs only the link and the new details.
 */
#include "features/downloads/presentation/providers/failed_analysis_row_keeper.h"

#include "features/downloads/presentation/providers/downloads_notifier.h"

#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/repositories/failed_analysis_rows.h"
#include "features/downloads/presentation/providers/download_queue_settings.h"

#include <QDir>
#include <QStandardPaths>

namespace tarvo {

QCoro::Task<std::optional<DownloadEntity>> FailedAnalysisRowKeeper::recordExtractionFailure(QString errorMessage,
                                                                                      std::optional<QString> thumbnail,
                                                                                      std::optional<QString> title,
                                                                                      std::optional<QString> uploader, QString url)
{
    const DownloadsNotifier::Running running(m_queue);
    // Holding a shared pointer here keeps the repository alive until the coroutine ends, across
    // the wait below.
    const std::shared_ptr<DownloadRepository> repository = m_queue.m_deps.repository;
    // Trimming makes a setting of only spaces count as unset, so the system's download folder is
    // used. cleanPath then tidies either one: "/a//b/" becomes "/a/b".
    const QString setting = m_queue.settings().downloadPath.trimmed();
    const QString folder =
        QDir::cleanPath(setting.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) : setting);
    QCoro::Task<std::optional<DownloadEntity>> recording = failed_analysis_rows::record(
        *repository, m_queue.m_state.downloads, url, errorMessage, {thumbnail, title, uploader}, folder);
    co_return co_await recording;
}

QCoro::Task<> FailedAnalysisRowKeeper::enrichFailedExtractionMetadata(std::optional<QString> thumbnail, std::optional<QString> title,
                                                                std::optional<QString> uploader, QString url)
{
    const DownloadsNotifier::Running running(m_queue);
    const std::shared_ptr<DownloadRepository> repository = m_queue.m_deps.repository;
    QCoro::Task<> enriching = failed_analysis_rows::enrich(*repository, m_queue.m_state.downloads, url, {thumbnail, title, uploader});
    co_await enriching;
}

} // namespace tarvo
