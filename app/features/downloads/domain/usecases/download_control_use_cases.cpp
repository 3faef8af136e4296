#include "features/downloads/domain/usecases/download_control_use_cases.h"

#include "core/l10n/localization.h"

#include <QVariantMap>

#include <functional>

namespace tarvo {

namespace {

Result<void> refusal(const QString& text, const DownloadEntity& download)
{
    const QVariantMap data{{QStringLiteral("downloadId"), download.id},
                           {QStringLiteral("status"), toDbString(download.status)}};
    const QString label = l10n(displayLabelKey(download.status));
    return Result<void>::failure(DownloadException(AppException::download(text + label, std::nullopt, data)));
}

// Reads the record, asks the rule, and only then lets the repository act.
QCoro::Task<Result<void>> guarded(std::shared_ptr<DownloadRepository> repository, qint64 downloadId,
                                  std::function<bool(const DownloadEntity&)> allowed, QString refusalText,
                                  std::function<QCoro::Task<Result<void>>()> operation)
{
    const Result<DownloadEntity> read = co_await repository->getDownloadById(downloadId);
    if (read.isFailure())
        co_return Result<void>::failure(read.exceptionPtr());
    if (!allowed(*read.dataOrNull()))
        co_return refusal(refusalText, *read.dataOrNull());
    QCoro::Task<Result<void>> act = operation();
    co_return co_await act;
}

} // namespace

QCoro::Task<Result<void>> PauseDownloadUseCase::call(qint64 downloadId)
{
    const std::shared_ptr<DownloadRepository> repository = m_repository;
    return guarded(
        repository, downloadId,
        [](const DownloadEntity& d) { return d.status == DownloadStatus::downloading && !d.isOneShotBrowserPost(); },
        QStringLiteral("Download cannot be paused in current state: "),
        [repository, downloadId] { return repository->pauseDownload(downloadId); });
}

QCoro::Task<Result<void>> ResumeDownloadUseCase::call(qint64 downloadId)
{
    const std::shared_ptr<DownloadRepository> repository = m_repository;
    return guarded(repository, downloadId, [](const DownloadEntity& d) { return d.canResume(); },
                   QStringLiteral("Download cannot be resumed in current state: "),
                   [repository, downloadId] { return repository->resumeDownload(downloadId); });
}

QCoro::Task<Result<void>> CancelDownloadUseCase::call(qint64 downloadId)
{
    const std::shared_ptr<DownloadRepository> repository = m_repository;
    return guarded(repository, downloadId, [](const DownloadEntity& d) { return d.canCancel(); },
                   QStringLiteral("Download cannot be cancelled in current state: "),
                   [repository, downloadId] { return repository->cancelDownload(downloadId); });
}

QCoro::Task<Result<void>> DeleteDownloadUseCase::call(qint64 downloadId, bool deleteFile)
{
    const std::shared_ptr<DownloadRepository> repository = m_repository;
    return guarded(repository, downloadId, [](const DownloadEntity& d) { return d.canDelete(); },
                   QStringLiteral("Download cannot be deleted in current state: "),
                   [repository, downloadId, deleteFile] { return repository->deleteDownload(downloadId, deleteFile, true); });
}

} // namespace tarvo
