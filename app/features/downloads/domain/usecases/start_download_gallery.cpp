// The gallery-dl road of a start: the record with its stored gallery plan, its slot, and the
// repository's start of the gallery-dl run.

#include "features/downloads/domain/usecases/start_download_use_case.h"

#include "core/logging/app_logger.h"
#include "core/utils/file_utils.h"
#include "features/downloads/domain/entities/gallery_download_plan.h"

#include <QRegularExpression>
#include <QUrl>

namespace tarvo {

// Reads what a gallery quality id asks for, turns it into a stored GalleryDownloadPlan and starts
// the gallery-dl run. The ids are colon-separated texts, and the small static helpers each derive
// one thing from them or from the link: the range, the item count, the file name, the audio
// format. downloadWithGalleryDl joins these into a plan and a record, then creates the record, has
// it prepared and starts it, in that order, because the later steps need the record's id. A
// download left queued by the preparation is returned without being started.
std::optional<QString> StartDownloadUseCase::parseGalleryDlRange(const QString& qualityId)
{
    const QStringList parts = qualityId.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return std::nullopt;
    const QString& kind = parts[1];
    // The third part is the range here: "gallerydl:browser:3" gives "3", and
    // "gallerydl:browser:all:5" gives "all", with the 5 left to browserGalleryItemCount. With no
    // third part there is no range.
    if (kind == QLatin1String("browser"))
        return parts.size() > 2 ? std::optional<QString>(parts[2]) : std::nullopt;
    // The kind stays in the range, so "gallerydl:tiktok:audio" gives "tiktok:audio".
    if (kind == QLatin1String("tiktok"))
        return parts.mid(1).join(QLatin1Char(':'));
    // No range means the whole gallery; the caller then expects more than one item.
    if (kind == QLatin1String("all") || kind == QLatin1String("all_videos"))
        return std::nullopt;
    return kind;
}

// Gives a count only for whole browser galleries of 2 to 96 items. "gallerydl:browser:all:12"
// gives 12, while a count of 1, 97 or 05 does not match and gives none, so toInt always gets a
// short plain number.
std::optional<int> StartDownloadUseCase::browserGalleryItemCount(const QString& qualityId)
{
    static const QRegularExpression pattern(QStringLiteral("^gallerydl:browser:all:([2-9]|[1-8][0-9]|9[0-6])$"));
    const QRegularExpressionMatch m = pattern.match(qualityId);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt();
}

// Takes the last non-empty path segment, so a trailing slash or a query does not matter: the path
// "/name/status/123/" gives "123". It is cut to 20 characters; an invalid link or a bare host
// gives an empty text.
QString StartDownloadUseCase::extractPostId(const QString& url)
{
    const QUrl parsed(url);
    if (!parsed.isValid())
        return {};
    const QStringList segments = parsed.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return segments.isEmpty() ? QString() : segments.last().left(20);
}

// Without an uploader the platform's name stands in for it and appears twice, as in
// "platform_platform_123". An empty post id adds no trailing underscore.
QString StartDownloadUseCase::buildGalleryDlFilenameBase(const QString& url, const std::optional<QString>& uploader,
                                                         const QString& platform)
{
    const QString postId = extractPostId(url);
    QString base = platform + QLatin1Char('_') + uploader.value_or(platform);
    if (!postId.isEmpty())
        base += QLatin1Char('_') + postId;
    return FileUtils::sanitizeFilename(base);
}

// Format "mp3" with 192 reads "MP3 192kbps". A missing bitrate or one below 1 is left out, and a
// format the normalizer does not know is shown as given, in capitals.
QString StartDownloadUseCase::formatGalleryAudioQualityLabel(const QString& format, std::optional<int> bitrateKbps)
{
    QString label = normalizeAudioOutputFormat(format).value_or(format).toUpper();
    if (bitrateKbps && *bitrateKbps >= 1)
        label += QStringLiteral(" %1kbps").arg(*bitrateKbps);
    return label;
}

// The order of the checks matters: images and subtitles never become audio whatever was requested,
// and the TikTok audio item is mp3 even when another format was requested.
std::optional<QString> StartDownloadUseCase::resolveGalleryAudioFormat(const std::optional<QString>& requested,
                                                                              const Quality& quality)
{
    if (quality.mediaType == MediaType::image || quality.mediaType == MediaType::subtitle)
        return std::nullopt;
    if (quality.encryptedUrl == QLatin1String("gallerydl:tiktok:audio"))
        return QStringLiteral("mp3");
    return normalizeAudioOutputFormat(requested);
}

QCoro::Task<Result<DownloadEntity>> StartDownloadUseCase::downloadWithGalleryDl(StartDownloadRequest request,
                                                                                std::optional<QString> cookieBrowser,
                                                                                VideoPlatform recordPlatform)
{
    // Set only in the handler below. Each path through the try block returns, so the code after it
    // runs only when this holds a text.
    std::optional<QString> failure;
    try {
        appLogger().info(QStringLiteral("[gallery-dl] Starting media download..."));
        // These references point into request, which the coroutine holds by value, so they stay
        // valid across the awaits.
        const VideoInfo& info = request.videoInfo;
        const Quality& quality = request.quality;
        const QString& id = quality.encryptedUrl;
        const std::optional<QString> audioFormat = resolveGalleryAudioFormat(request.audioOutputFormat, quality);
        const std::optional<QString> range = parseGalleryDlRange(id);
        const std::optional<int> browserCount = browserGalleryItemCount(id);
        const QString platform = videoPlatformName(recordPlatform);
        const std::optional<QString> uploader =
            info.uploader ? info.uploader : (info.author ? std::optional<QString>(info.author->username) : std::nullopt);
        QString base = buildGalleryDlFilenameBase(info.url, uploader, platform);
        // Keeps single items of one post apart: range "3" adds "_v3" and "tiktok:audio" adds
        // "_vtiktok_audio". A counted browser gallery is left out because its range is just "all".
        // The replacement works on a copy, since the plan needs the range unchanged.
        if (range && !browserCount) {
            static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
            base += QStringLiteral("_v") + QString(*range).replace(unsafe, QStringLiteral("_"));
        }
        GalleryDownloadPlan plan;
        plan.outputFilename = base;
        plan.range = range;
        // A whole gallery of unknown size is given 2, a single range 1.
        plan.expectedItemCount = browserCount ? *browserCount : (range ? 1 : 2);
        // Without a range, an "all_videos" id rules out imageOnly and is what videoOnly needs. A
        // video quality under a plain "all" id therefore sets neither flag, and a chosen audio
        // format clears both.
        plan.imageOnly = !audioFormat && quality.mediaType == MediaType::image
                         && (range || !id.startsWith(QLatin1String("gallerydl:all_videos:")));
        plan.videoOnly = !audioFormat && quality.mediaType == MediaType::video
                         && (range || id.startsWith(QLatin1String("gallerydl:all_videos:")));
        plan.audioFormat = audioFormat;
        if (audioFormat && request.audioBitrateKbps && *request.audioBitrateKbps >= 1)
            plan.audioBitrateKbps = request.audioBitrateKbps;
        plan.proxyUrl = request.route.proxyUrl;
        // Set even when there is no proxy, so the plan also records a start without one.
        plan.hasProxySnapshot = true;

        QString extension;
        if (audioFormat)
            extension = *audioFormat;
        else if (quality.mediaType == MediaType::video)
            extension = QStringLiteral("mp4");
        else if (quality.mediaType == MediaType::audio)
            extension = QStringLiteral("m4a");
        else if (quality.mediaType == MediaType::image)
            extension = QStringLiteral("jpg");
        else
            extension = QStringLiteral("vtt");

        CreateDownloadRequest create;
        create.url = info.url;
        create.title = info.title;
        create.filename = base + QLatin1Char('.') + extension;
        create.savePath = request.savePath;
        create.platform = platform;
        create.downloadMethod = download_method::gallerydl;
        create.thumbnail = info.thumbnail;
        create.uploader = uploader;
        create.qualityLabel = audioFormat ? formatGalleryAudioQualityLabel(*audioFormat, request.audioBitrateKbps)
                                          : quality.qualityText;
        create.browserIntentId = request.browserIntentId;
        create.executionPlanJson = plan.toJsonString();
        create.vaultReservationId = request.vaultReservationId;
        create.sourceIdentity = request.callContext.sourceIdentity;
        const Result<DownloadEntity> created = co_await m_deps->repository->createDownload(std::move(create));
        if (created.isFailure())
            co_return created;
        const DownloadEntity record = *created.dataOrNull();
        const Result<DownloadEntity> prepared = co_await prepareNewDownload(record, false, request.startPaused, false);
        // The failure test comes first because a failed result has no entity to read the status
        // from.
        if (prepared.isFailure() || prepared.dataOrNull()->status == DownloadStatus::queued)
            co_return prepared;
        DownloadStartOptions options;
        options.proxyUrl = request.route.proxyUrl;
        options.galleryCookiesFile = request.cookiesFile;
        options.galleryCookiesFromBrowser = cookieBrowser;
        const Result<void> started = co_await m_deps->repository->startDownload(record.id, options);
        if (started.isFailure())
            co_return Result<DownloadEntity>::failure(started.exceptionPtr());
        co_return Result<DownloadEntity>::success(record);
    } catch (const std::exception& e) {
        failure = readableMessage(e);
    }
    appLogger().error(QStringLiteral("❌ [gallery-dl] Download failed"), *failure);
    co_return Result<DownloadEntity>::failure(
        DownloadException(AppException::download(QStringLiteral("Gallery download failed: ") + *failure)));
}

} // namespace tarvo
