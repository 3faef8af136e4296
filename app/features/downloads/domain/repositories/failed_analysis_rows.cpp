/*
 * Turns a failed link analysis into a stored download row and later fills that row's details in.
 * Such a row is recognised by its failed status, a file name ending in ".url" and an address that
 * matches the link after normalising, so what is written on creation must keep meeting that test.
 * Recording refreshes the first matching row and creates one only when none matches; enriching
 * updates the matching rows and creates none. Both work on the list the caller passes in, and both
 * fall back to YouTube's still picture when no thumbnail is given. The origin of that picture is
 * the one piece of state kept here, shared by the whole process.
 */
#include "features/downloads/domain/repositories/failed_analysis_rows.h"

#include "core/logging/app_logger.h"
#include "core/utils/platform_detector.h"
#include "core/utils/url_normalizer.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/rules/download_error_classifier.h"

#include <QUrl>

namespace tarvo::failed_analysis_rows {

namespace {

// Handed out by reference so that the setter can replace the value the thumbnail lookup reads.
QString& youTubeStillOrigin()
{
    static QString origin = QStringLiteral("https://i.ytimg.com");
    return origin;
}

std::optional<QString> nonEmpty(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

} // namespace

QString hostPart(const QString& link)
{
    const QUrl url(link.trimmed());
    QString host = url.isValid() ? url.host().trimmed() : QString();
    if (host.isEmpty())
        host = QStringLiteral("unsupported-link");
    // Other characters become "_" one for one, so the IPv6 host "::1" gives "__1".
    for (QChar& c : host) {
        const bool kept = (c.isLetterOrNumber()) || c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-');
        if (!kept)
            c = QLatin1Char('_');
    }
    return host;
}

std::optional<QString> fallbackThumbnailForUrl(const QString& link)
{
    const std::optional<QString> id = PlatformDetector::extractYouTubeVideoId(link);
    if (!id || id->isEmpty())
        return std::nullopt;
    return youTubeStillOrigin() + QStringLiteral("/vi/") + *id + QStringLiteral("/hqdefault.jpg");
}

void setYouTubeStillOrigin(const QString& origin)
{
    youTubeStillOrigin() = origin.isEmpty() ? QStringLiteral("https://i.ytimg.com") : origin;
}

bool isFailedAnalysisRowFor(const DownloadEntity& download, const QString& link)
{
    return download.status == DownloadStatus::failed && download.filename.endsWith(QLatin1String(".url"), Qt::CaseInsensitive)
        && UrlNormalizer::same(download.browserUrl(), link);
}

// The list, texts and details are taken by value, so they stay alive in the coroutine across its
// awaits; the repository is a reference and must outlive the task.
QCoro::Task<std::optional<DownloadEntity>> record(DownloadRecordUpdates& repository, DownloadList downloads,
                                                  QString link, QString errorMessage, FailedAnalysisDetails details,
                                                  QString savePath)
{
    const QString host = hostPart(link);
    const DownloadErrorCode code = DownloadErrorClassifier::classifyMessage(errorMessage);
    // A message already in stored form gives only its detail here, so it is not wrapped a second
    // time.
    const QString stored =
        DownloadErrorCodeX::toStoredMessage(code, DownloadErrorCodeX::detailFromStoredMessage(errorMessage).value_or(errorMessage));
    const std::optional<QString> title = nonEmpty(details.title);
    const std::optional<QString> uploader = nonEmpty(details.uploader);
    const std::optional<QString> thumbnail = nonEmpty(details.thumbnail) ? nonEmpty(details.thumbnail) : fallbackThumbnailForUrl(link);
    for (const DownloadEntity& download : std::as_const(downloads)) {
        if (!isFailedAnalysisRowFor(download, link))
            continue;
        DownloadMetadataUpdate update;
        update.title = title;
        update.thumbnail = thumbnail;
        update.uploader = uploader;
        QCoro::Task<Result<void>> described = repository.updateDownloadMetadata(download.id, update);
        co_await described;
        QCoro::Task<Result<void>> failed = repository.updateDownloadStatus(download.id, DownloadStatus::failed, stored);
        co_await failed;
        // The answer is built from the listed copy, not read back from the repository. Details
        // that are not known leave the copy's values in place, and the status is already failed
        // because the row matched.
        DownloadEntity row = download;
        if (title)
            row.title = *title;
        if (thumbnail)
            row.thumbnail = thumbnail;
        if (uploader)
            row.uploader = uploader;
        row.errorMessage = stored;
        // The first match ends the search, so further rows of the same link are not touched.
        co_return row;
    }
    CreateDownloadRequest request;
    request.url = link;
    request.sourceUrl = link;
    request.title = title.value_or(host);
    // The ".url" ending is what later calls recognise the row by; with another ending, each new
    // failure would add a row.
    request.filename = host + QStringLiteral(".url");
    request.savePath = savePath;
    request.platform = videoPlatformName(PlatformDetector::detectPlatform(link));
    request.downloadMethod = download_method::ytdlp;
    request.thumbnail = thumbnail;
    request.uploader = uploader;
    request.errorMessage = stored;
    request.initialStatus = DownloadStatus::failed;
    QCoro::Task<Result<DownloadEntity>> create = repository.createDownload(std::move(request));
    const Result<DownloadEntity> created = co_await create;
    if (const DownloadEntity* row = created.dataOrNull())
        co_return *row;
    appLogger().error(QStringLiteral("Failed to persist extraction error row for ") + link, created.exceptionOrNull()->toString());
    co_return std::nullopt;
}

QCoro::Task<> enrich(DownloadRecordUpdates& repository, DownloadList downloads, QString link, FailedAnalysisDetails details)
{
    DownloadMetadataUpdate update;
    update.title = nonEmpty(details.title);
    update.uploader = nonEmpty(details.uploader);
    update.thumbnail = nonEmpty(details.thumbnail) ? nonEmpty(details.thumbnail) : fallbackThumbnailForUrl(link);
    // A link with a recognised YouTube video id passes even when all the details are blank,
    // because the fallback picture counts as a thumbnail.
    if (!update.title && !update.uploader && !update.thumbnail)
        co_return;
    const QString wanted = UrlNormalizer::normalize(link.trimmed());
    // Without this, an empty wanted address would match rows whose own address also normalises to
    // empty.
    if (wanted.isEmpty())
        co_return;
    for (const DownloadEntity& download : std::as_const(downloads)) {
        if (download.status != DownloadStatus::failed || !download.filename.endsWith(QLatin1String(".url"), Qt::CaseInsensitive))
            continue;
        // The source page is preferred over the download address, which stands in when the page is
        // blank.
        const QString page = download.sourceUrl.trimmed().isEmpty() ? download.url : download.sourceUrl;
        if (UrlNormalizer::normalize(page.trimmed()) != wanted)
            continue;
        QCoro::Task<Result<void>> write = repository.updateDownloadMetadata(download.id, update);
        const Result<void> written = co_await write;
        // A failed write is logged and the loop goes on to the remaining rows; the caller is not
        // told.
        if (written.isFailure())
            appLogger().warning(QStringLiteral("Failed to enrich extraction row %1").arg(download.id) + QStringLiteral(": ") +
                                written.exceptionOrNull()->toString());
    }
}

} // namespace tarvo::failed_analysis_rows
