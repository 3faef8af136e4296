#pragma once

#include "core/theme/color_scheme.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/home/presentation/list/download_list_item.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

// How a download's state reads in every card and in the right panel: pure functions of the
// download (and of the theme for colours). Icons are AppIcon names.
QString getDownloadStatusIcon(const DownloadEntity& download);
std::optional<QColor> getDownloadStatusColor(Brightness brightness, const DownloadEntity& download);
std::optional<QColor> getDownloadStatusContainerColor(Brightness brightness, const DownloadEntity& download);
QString getFileIcon(const DownloadEntity& download);
std::optional<QColor> getFileTypeColor(Brightness brightness, const DownloadEntity& download);

std::optional<double> determinateDownloadProgress(const DownloadEntity& download);
bool showsDownloadProgress(const DownloadEntity& download);
int downloadProgressPercent(double fraction);
std::optional<QString> downloadTransferMetric(const DownloadEntity& download);
std::optional<QString> effectiveDownloadQualityLabel(const DownloadEntity& download);
std::optional<QString> effectiveDownloadThumbnail(const DownloadEntity& download);
// The picture a row shows: its effective thumbnail, else, for a failed analysis of a YouTube
// page, YouTube's still of that video.
std::optional<QString> downloadRowThumbnailSource(const DownloadEntity& download);
std::optional<QString> sourceFaviconUri(const QString& url);
std::optional<QString> downloadSourceFaviconUri(const DownloadEntity& download);
QString sourceDisplayName(const QString& platform, const QString& url);

QString extractionPhaseLabel(ExtractionProvisionalPhase phase);
QString extractionSourceLabel(const QString& url);
QString extractionDisplayUrl(const QString& url);

// ---- the single-download row's texts

// The title, else the file name without its extension; never blank when a file name exists.
QString downloadRowDisplayTitle(const DownloadEntity& download);
// A failed analysis written as "<host>.url" with its page address.
bool isAnalysisFailurePlaceholder(const DownloadEntity& download);
// Bitrates as "320 kbps", heights as written, audio as the audio label, else at most 12 letters.
QString formatDownloadQualityLabel(const QString& label);
// The thumbnail's corner badges: the table brand's quality (none for a browser capture), the other
// brands' site mark (not for YouTube, an unknown site or a sound file).
std::optional<QString> downloadQualityBadgeText(const DownloadEntity& download);
bool showsDownloadPlatformBadge(const DownloadEntity& download);
// The picture opens what it shows: a finished video, sound or image whose file is there.
bool downloadThumbnailOpensMedia(const DownloadEntity& download, bool fileMissing);
// A pending download with no picture to show yet shimmers in the picture's place.
bool downloadThumbnailShimmers(const DownloadEntity& download);
// A downloading one without a known total size turns its ring instead of filling it.
bool downloadRingSpins(const DownloadEntity& download);
// Extension, quality and size (and, for the table brand, source and date), blanks dropped.
QStringList downloadMetadataParts(const DownloadEntity& download, bool tableBrand, bool compact);
// The status lane's text: the label, then the transfer metric or the queue position.
QString downloadStatusLaneText(const DownloadEntity& download);
// The status words of the table brand's metadata line: the refresh under way for an active
// download ("Retrying 2/3"), else the disk-full title, else the status with its metric or queue place.
QString pelkinDownloadStatusLabel(const DownloadEntity& download, std::optional<int> recoveryAttempt);
// What assistive technology reads for the row: title, status, transfer metric.
QString downloadRowSemanticsLabel(const DownloadEntity& download);

} // namespace tarvo
