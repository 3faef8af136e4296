/*
 * Turns one download's state into what the list shows: icon names, colours, badges, thumbnail
 * sources, status texts and the line assistive technology reads. The functions keep no state of
 * their own beyond constant tables and compiled patterns, so they need no call order.
 * determinateDownloadProgress feeds the percentage, the ring and the status texts, and
 * effectiveDownloadQualityLabel feeds both the badge and the metadata line, so a change to either
 * reaches several places. An empty optional means there is nothing to show, and the caller leaves
 * the element out or falls back to another.
 */
#include "features/home/presentation/list/download_display.h"

#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/platform_style_helper.h"
#include "core/utils/file_utils.h"
#include "core/utils/formatters.h"
#include "core/utils/platform_detector.h"
#include "features/downloads/domain/entities/tiktok_post_output.h"
#include "features/downloads/domain/entities/retry_download_plan.h"
#include "features/downloads/domain/repositories/failed_analysis_rows.h"

#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace tarvo {

namespace {


// The opacity replaces whatever alpha the packed colour carried; it does not multiply it. With
// 0xFF8B5CF6 and 0.15 the result is that violet at 15 %, its FF alpha gone.
QColor withAlpha(QRgb rgb, double opacity)
{
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

// The status is tested as well as the stored message, so an error text still on a download that is
// no longer failed does not make it read as disk full.
bool isDiskFull(const DownloadEntity& download)
{
    return download.status == DownloadStatus::failed &&
           DownloadErrorCodeX::fromStoredMessage(download.errorMessage) == DownloadErrorCode::diskFull;
}

} // namespace

QString getDownloadStatusIcon(const DownloadEntity& download)
{
    switch (download.status) {
    case DownloadStatus::completed: return QStringLiteral("check_circle_rounded");
    case DownloadStatus::paused: return QStringLiteral("pause_circle");
    case DownloadStatus::waitingForNetwork: return QStringLiteral("wifi_off");
    case DownloadStatus::failed: return QStringLiteral("error_rounded");
    case DownloadStatus::cancelled: return QStringLiteral("cancel");
    // Statuses without an icon of their own, such as pending, queued, downloading and the
    // processing steps, share the clock.
    default: return QStringLiteral("schedule_rounded");
    }
}

// The switch has no default, so a status not listed here ends at the empty optional and the caller
// must bring its own colour.
std::optional<QColor> getDownloadStatusColor(Brightness b, const DownloadEntity& download)
{
    const bool dark = b == Brightness::dark;
    switch (download.status) {
    case DownloadStatus::downloading: return QColor::fromRgba(AppColors::statusActive(b));
    case DownloadStatus::pending:
    case DownloadStatus::queued: return dark ? QColor::fromRgba(AppColors::darkMetaText()) : QColor(0x47, 0x55, 0x69);
    case DownloadStatus::postProcessing:
    case DownloadStatus::merging:
    case DownloadStatus::remuxing:
    case DownloadStatus::converting:
        return dark ? QColor::fromRgba(AppColors::darkColorScheme().tertiary) : QColor(0x7C, 0x3A, 0xED);
    case DownloadStatus::completed: return QColor::fromRgba(AppColors::success(b));
    case DownloadStatus::paused: return QColor::fromRgba(AppColors::statusPaused(b));
    case DownloadStatus::failed: return QColor::fromRgba(AppColors::statusFailed(b));
    case DownloadStatus::cancelled: return QColor::fromRgba(AppColors::statusCancelled(b));
    case DownloadStatus::waitingForNetwork: return QColor::fromRgba(AppColors::warning(b));
    }
    return std::nullopt;
}

std::optional<QColor> getDownloadStatusContainerColor(Brightness b, const DownloadEntity& download)
{
    const bool dark = b == Brightness::dark;
    // The soft tint shared by the finished, paused, cancelled and offline states; dark surfaces
    // get the higher opacity.
    const double soft = dark ? 0.12 : 0.08;
    switch (download.status) {
    case DownloadStatus::downloading: return QColor::fromRgba(AppColors::statusActiveContainer(b));
    case DownloadStatus::pending:
    // Queued and pending keep 0.12 in both themes; only the base colour changes.
    case DownloadStatus::queued: return withAlpha(dark ? AppColors::darkMetaText() : 0xFF64748B, 0.12);
    case DownloadStatus::postProcessing:
    case DownloadStatus::merging:
    case DownloadStatus::remuxing:
    case DownloadStatus::converting: return withAlpha(0xFF8B5CF6, dark ? 0.15 : 0.08);
    case DownloadStatus::completed: return withAlpha(AppColors::success(b), soft);
    case DownloadStatus::paused: return withAlpha(AppColors::statusPaused(b), soft);
    case DownloadStatus::failed: return withAlpha(AppColors::statusFailed(b), dark ? 0.15 : 0.08);
    case DownloadStatus::cancelled: return withAlpha(AppColors::statusCancelled(b), soft);
    case DownloadStatus::waitingForNetwork: return withAlpha(0xFFB45309, soft);
    }
    return std::nullopt;
}

namespace {
enum class FileKind { video, audio, image, other };
// Sorts by the file name's extension alone; the file itself is not opened. The tables hold
// lower-case entries with their leading dot, so the extension is lowered first and a new entry
// must be written the same way: ".MP4" becomes ".mp4" and counts as video.
FileKind fileKindOf(const DownloadEntity& download)
{
    static const QStringList video{".mp4", ".mkv", ".avi", ".mov", ".webm"};
    static const QStringList audio{".mp3", ".wav", ".flac", ".m4a", ".aac", ".ogg", ".opus"};
    static const QStringList image{".jpg", ".jpeg", ".png", ".gif", ".webp"};
    const QString ext = download.fileExtension().toLower();
    if (video.contains(ext))
        return FileKind::video;
    if (audio.contains(ext))
        return FileKind::audio;
    if (image.contains(ext))
        return FileKind::image;
    return FileKind::other;
}
} // namespace

QString getFileIcon(const DownloadEntity& download)
{
    switch (fileKindOf(download)) {
    case FileKind::video: return QStringLiteral("video_collection");
    case FileKind::audio: return QStringLiteral("music_note");
    case FileKind::image: return QStringLiteral("image");
    case FileKind::other: break;
    }
    return QStringLiteral("insert_drive_file");
}

std::optional<QColor> getFileTypeColor(Brightness b, const DownloadEntity& download)
{
    switch (fileKindOf(download)) {
    case FileKind::video: return QColor(0x25, 0x63, 0xEB);
    case FileKind::audio: return QColor(0x8B, 0x5C, 0xF6);
    case FileKind::image: return QColor(0xB4, 0x53, 0x09);
    case FileKind::other: break;
    }
    // A file of no known kind takes the colour of its status, which may itself be empty.
    return getDownloadStatusColor(b, download);
}

// The fraction done, present only while downloading or paused with a known total. A total of zero
// or less counts as unknown and also keeps the division from dividing by zero.
std::optional<double> determinateDownloadProgress(const DownloadEntity& download)
{
    if ((download.status != DownloadStatus::downloading && download.status != DownloadStatus::paused) ||
        download.totalBytes <= 0)
        return std::nullopt;
    // The clamp covers a byte count that runs past the announced total: 105 of 100 bytes gives
    // 1.0, not 1.05. With 50 of 200 the result is 0.25.
    return std::clamp(static_cast<double>(download.downloadedBytes) / static_cast<double>(download.totalBytes), 0.0, 1.0);
}

bool showsDownloadProgress(const DownloadEntity& download) { return determinateDownloadProgress(download).has_value(); }

int downloadProgressPercent(double fraction)
{
    // Tested before the clamp because NaN passes through std::clamp unchanged and lround has no
    // defined value for it. Infinity also becomes 0 here, not 100.
    if (!std::isfinite(fraction))
        fraction = 0.0;
    // Rounds to the nearest whole number, so 0.254 reads as 25 and 0.996 already reads as 100
    // before the last bytes arrive.
    return static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 100.0));
}

std::optional<QString> downloadTransferMetric(const DownloadEntity& download)
{
    // A known total gives a percentage, including "0%" at the start, because the test asks whether
    // a fraction exists and not whether it is above zero.
    if (const std::optional<double> fraction = determinateDownloadProgress(download))
        return QString::number(downloadProgressPercent(*fraction)) + QLatin1Char('%');
    // Without a total the amount received so far stands in for the percentage; before the first
    // byte there is no metric at all.
    if ((download.status == DownloadStatus::downloading || download.status == DownloadStatus::paused) &&
        download.downloadedBytes > 0)
        return FileUtils::formatBytes(download.downloadedBytes, 0);
    return std::nullopt;
}

// Picks the most telling quality text: a TikTok output's own label, then a stored label that
// already names a bitrate, then format and bitrate from the stored plan, then the stored label as
// it is.
std::optional<QString> effectiveDownloadQualityLabel(const DownloadEntity& download)
{
    if (const std::optional<TikTokPostOutput> output = TikTokPostOutput::fromDownload(download))
        return output->stableLabel();
    const QString stored = download.qualityLabel.value_or(QString()).trimmed();
    // A blank stored label ends the search here, so the plan is not consulted even when it holds a
    // bitrate.
    if (stored.isEmpty())
        return std::nullopt;
    // Two to four digits followed by k, kb or kbps in any case. "128k" and "320 kbps" match; "4K"
    // does not, since it has a single digit, and so is not taken for a bitrate.
    static const QRegularExpression bitrate(QStringLiteral("\\d{2,4}\\s*k(?:b(?:ps)?)?"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (bitrate.match(stored).hasMatch())
        return stored;
    if (const std::optional<RetryDownloadPlan> plan = RetryDownloadPlan::tryFromJsonString(download.executionPlanJson)) {
        const QString format = plan->audioFormat.value_or(QString()).trimmed();
        // The plan speaks only for extracted audio with a positive bitrate and a named format. A
        // stored label "Audio" with format mp3 and 192 becomes "MP3 · 192kbps", which
        // formatDownloadQualityLabel later shortens to "192 kbps".
        if (plan->extractAudio && plan->audioBitrateKbps.value_or(0) > 0 && !format.isEmpty())
            return format.toUpper() + QStringLiteral(" · ") + QString::number(*plan->audioBitrateKbps) + QStringLiteral("kbps");
    }
    return stored;
}

// Tries the local picture, then the downloaded photo itself, then the remote address. The local
// path comes first, so a row that has one does not depend on the network.
std::optional<QString> effectiveDownloadThumbnail(const DownloadEntity& download)
{
    const QString local = download.localThumbnailPath.value_or(QString()).trimmed();
    if (!local.isEmpty())
        return local;
    // Only a completed TikTok photo can serve as its own thumbnail; before completion the file at
    // that path may be absent or partial.
    if (download.status == DownloadStatus::completed) {
        const std::optional<TikTokPostOutput> output = TikTokPostOutput::fromDownload(download);
        if (output && output->selector == TikTokMediaSelector::photo)
            return QDir(download.savePath).filePath(download.filename);
    }
    const QString remote = download.thumbnail.value_or(QString()).trimmed();
    if (!remote.isEmpty())
        return remote;
    return std::nullopt;
}

std::optional<QString> downloadRowThumbnailSource(const DownloadEntity& download)
{
    if (std::optional<QString> own = effectiveDownloadThumbnail(download))
        return own;
    // Reached only when the download has no picture of its own, so the fallback never replaces a
    // real thumbnail.
    if (isAnalysisFailurePlaceholder(download))
        return failed_analysis_rows::fallbackThumbnailForUrl(download.browserUrl());
    return std::nullopt;
}

std::optional<QString> sourceFaviconUri(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Strict parsing, a web scheme and a host are all required; other text, such as a search
    // phrase or a local path, gives no icon address.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    // Built afresh from scheme, host and port, so the page's path, query, fragment and any user
    // name in the address are left behind. A port is copied only when the address names one, as
    // QUrl reports -1 otherwise.
    QUrl icon;
    icon.setScheme(scheme);
    icon.setHost(url.host());
    if (url.port() != -1)
        icon.setPort(url.port());
    icon.setPath(QStringLiteral("/favicon.ico"));
    return icon.toString();
}

std::optional<QString> downloadSourceFaviconUri(const DownloadEntity& download)
{
    return sourceFaviconUri(download.browserUrl());
}

QString sourceDisplayName(const QString& platform, const QString& url)
{
    const QString name = platform.trimmed();
    // A blank platform and "unknown" in any case count as no platform, and the name then comes
    // from the address.
    if (!name.isEmpty() && name.compare(QStringLiteral("unknown"), Qt::CaseInsensitive) != 0)
        return PlatformStyleHelper::getNameForPlatform(name);
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return {};
    QString host = parsed.host().toLower();
    if (host.startsWith(QStringLiteral("www.")))
        host = host.mid(4);
    return host;
}

QString extractionPhaseLabel(ExtractionProvisionalPhase phase)
{
    switch (phase) {
    case ExtractionProvisionalPhase::resolving: return l10n(QStringLiteral("home.extractionFetching"));
    case ExtractionProvisionalPhase::extracting: return l10n(QStringLiteral("home.extractionExtracting"));
    case ExtractionProvisionalPhase::handoff: return l10n(QStringLiteral("home.extractionAlmostReady"));
    }
    return {};
}

// Names the site while the link is still being analysed. A recognised platform has a fixed name
// that is not translated; otherwise the host serves, and text that does not parse comes back as it
// was typed.
QString extractionSourceLabel(const QString& text)
{
    switch (PlatformDetector::detectPlatform(text)) {
    case VideoPlatform::youtube: return QStringLiteral("YouTube");
    case VideoPlatform::tiktok: return QStringLiteral("TikTok");
    case VideoPlatform::instagram: return QStringLiteral("Instagram");
    case VideoPlatform::facebook: return QStringLiteral("Facebook");
    case VideoPlatform::twitter: return QStringLiteral("X");
    case VideoPlatform::reddit: return QStringLiteral("Reddit");
    case VideoPlatform::pinterest: return QStringLiteral("Pinterest");
    case VideoPlatform::vimeo: return QStringLiteral("Vimeo");
    case VideoPlatform::dailymotion: return QStringLiteral("Dailymotion");
    case VideoPlatform::soundcloud: return QStringLiteral("SoundCloud");
    case VideoPlatform::bilibili: return QStringLiteral("Bilibili");
    case VideoPlatform::linkedin: return QStringLiteral("LinkedIn");
    case VideoPlatform::douyin: return QStringLiteral("Douyin");
    case VideoPlatform::threads: return QStringLiteral("Threads");
    case VideoPlatform::unknown: break;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return text;
    QString host = url.host();
    if (host.startsWith(QStringLiteral("www.")))
        host = host.mid(4);
    return host;
}

// Shortens an address to host and path for display, leaving out scheme, port and query. A bare "/"
// path is dropped as well, so a site's front page reads as its host alone. Do not use the result
// to open the page.
QString extractionDisplayUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return text;
    const QString path = url.path();
    return path == QLatin1String("/") ? url.host() : url.host() + path;
}

// ---- the single-download row

QString downloadRowDisplayTitle(const DownloadEntity& download)
{
    const QString title = download.title.value_or(download.filenameWithoutExtension()).trimmed();
    // value_or covers only a missing title; a title made of blanks becomes empty by the trim and
    // needs this second fallback.
    return title.isEmpty() ? download.filenameWithoutExtension() : title;
}

bool isAnalysisFailurePlaceholder(const DownloadEntity& download)
{
    return download.status == DownloadStatus::failed &&
           download.filename.endsWith(QStringLiteral(".url"), Qt::CaseInsensitive) && !download.browserUrl().isEmpty();
}

// The tests run from the most specific to the least, and the first match wins: a label with both a
// bitrate and a height shows the bitrate.
QString formatDownloadQualityLabel(const QString& label)
{
    static const QRegularExpression bitrate(QStringLiteral("(\\d{2,4})\\s*k(?:b(?:ps)?)?"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The height must stand alone between characters that are neither letters nor digits. "Video
    // 1080p" gives "1080p", while "1080p60" does not match and reaches the cut at 12 characters
    // unchanged.
    static const QRegularExpression height(QStringLiteral("(?:^|[^0-9A-Za-z])(\\d{3,4}p|[248]K)(?=$|[^0-9A-Za-z])"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = bitrate.match(label); m.hasMatch())
        return m.captured(1) + QStringLiteral(" kbps");
    if (const QRegularExpressionMatch m = height.match(label); m.hasMatch())
        return m.captured(1);
    if (label.contains(QStringLiteral("audio"), Qt::CaseInsensitive))
        return l10n(QStringLiteral("navigation.audio"));
    return label.left(12);
}

std::optional<QString> downloadQualityBadgeText(const DownloadEntity& download)
{
    const std::optional<QString> quality = effectiveDownloadQualityLabel(download);
    if (!quality)
        return std::nullopt;
    const QString text = formatDownloadQualityLabel(*quality).trimmed();
    // Both texts are searched because the formatted one may have lost the word: "Captured by
    // browser" is cut to "Captured by ", and only the full label still shows that it is a browser
    // capture.
    if (text.isEmpty() || text.contains(QStringLiteral("browser"), Qt::CaseInsensitive) ||
        quality->contains(QStringLiteral("browser"), Qt::CaseInsensitive))
        return std::nullopt;
    return text;
}

bool showsDownloadPlatformBadge(const DownloadEntity& download)
{
    const QString platform = download.platform.trimmed().toLower();
    return !platform.isEmpty() && platform != QLatin1String("unknown") && platform != QLatin1String("youtube") &&
           !FileUtils::isAudioFile(download.filename);
}

bool downloadThumbnailOpensMedia(const DownloadEntity& download, bool fileMissing)
{
    return download.status == DownloadStatus::completed && !fileMissing &&
           (FileUtils::isVideoFile(download.filename) || FileUtils::isAudioFile(download.filename) ||
            FileUtils::isImageFile(download.filename));
}

bool downloadThumbnailShimmers(const DownloadEntity& download)
{
    // A pending status rules out the finished-photo branch of effectiveDownloadThumbnail, so only
    // a local or remote picture stops the shimmer.
    return download.status == DownloadStatus::pending && !effectiveDownloadThumbnail(download);
}

bool downloadRingSpins(const DownloadEntity& download)
{
    // The negation asks whether a fraction is missing, so a known total at 0 % shows an empty ring
    // and not a spinning one.
    return download.status == DownloadStatus::downloading && !determinateDownloadProgress(download);
}

QStringList downloadMetadataParts(const DownloadEntity& download, bool tableBrand, bool compact)
{
    QStringList parts;
    if (tableBrand)
        parts.append(sourceDisplayName(download.platform.trimmed(), download.browserUrl()));
    // Stays empty for a failed analysis, whose ".url" name is no media type; the comparison with
    // the quality below then excludes nothing but an empty label.
    QString extension;
    if (!isAnalysisFailurePlaceholder(download)) {
        extension = download.fileExtension();
        while (extension.startsWith(QLatin1Char('.')))
            extension.remove(0, 1);
        extension = extension.toUpper();
        parts.append(extension);
    }
    if (const std::optional<QString> quality = effectiveDownloadQualityLabel(download)) {
        const QString formatted = formatDownloadQualityLabel(*quality);
        // A quality that only repeats the extension is left out, so an MP3 labelled "mp3" does not
        // read "MP3, mp3". Browser captures are filtered on both forms, as for the badge.
        if (formatted.compare(extension, Qt::CaseInsensitive) != 0 &&
            !formatted.contains(QStringLiteral("browser"), Qt::CaseInsensitive) &&
            !quality->contains(QStringLiteral("browser"), Qt::CaseInsensitive))
            parts.append(formatted);
    }
    if (download.totalBytes > 0)
        parts.append(FileUtils::formatBytes(download.totalBytes, 0));
    if (tableBrand && !compact)
        parts.append(l10n(QStringLiteral("downloads.addedOn"),
                        {{QStringLiteral("date"), Formatters::formatDateTime(download.createdAt)}}));
    // Done once at the end, which lets the steps above append a source name, extension or quality
    // without testing it for blanks.
    parts.removeIf([](const QString& part) { return part.trimmed().isEmpty(); });
    return parts;
}

QString downloadStatusLaneText(const DownloadEntity& download)
{
    const QString label = l10n(displayLabelKey(download.status));
    switch (download.status) {
    case DownloadStatus::downloading:
    case DownloadStatus::paused:
        if (const std::optional<QString> metric = downloadTransferMetric(download))
            return label + QStringLiteral(" · ") + *metric;
        return label;
    case DownloadStatus::queued:
        if (download.queuePosition)
            return label + QStringLiteral(" · #") + QString::number(*download.queuePosition);
        return label;
    case DownloadStatus::failed:
        return isDiskFull(download) ? l10n(DownloadErrorCodeX::titleKey(DownloadErrorCode::diskFull)) : label;
    default: return label;
    }
}

QString pelkinDownloadStatusLabel(const DownloadEntity& download, std::optional<int> recoveryAttempt)
{
    // A running recovery outranks every other wording, so no percentage shows while it lasts. The
    // inactive case is excluded, which keeps a leftover attempt number from hiding a final status.
    if (recoveryAttempt && download.isActive())
        return l10n(QStringLiteral("downloads.retrying"),
                    {{QStringLiteral("attempt"), QString::number(*recoveryAttempt)}, {QStringLiteral("max"), QStringLiteral("3")}});
    if (download.status == DownloadStatus::failed && isDiskFull(download))
        return l10n(DownloadErrorCodeX::titleKey(DownloadErrorCode::diskFull));
    const QString label = l10n(displayLabelKey(download.status));
    if (download.status == DownloadStatus::downloading || download.status == DownloadStatus::paused)
        if (const std::optional<QString> metric = downloadTransferMetric(download))
            return label + QLatin1Char(' ') + *metric;
    if (download.status == DownloadStatus::queued && download.queuePosition)
        return label + QStringLiteral(" #") + QString::number(*download.queuePosition);
    return label;
}

QString downloadRowSemanticsLabel(const DownloadEntity& download)
{
    QStringList parts{downloadRowDisplayTitle(download)};
    // A full disk is read out as its hint instead of the short title the status lane shows.
    parts.append(isDiskFull(download) ? l10n(DownloadErrorCodeX::hintKey(DownloadErrorCode::diskFull))
                                      : l10n(displayLabelKey(download.status)));
    if (const std::optional<QString> metric = downloadTransferMetric(download))
        parts.append(*metric);
    return parts.join(QStringLiteral(", "));
}

} // namespace tarvo
