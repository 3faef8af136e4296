#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_error_code.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo {

// What the queue writes about downloads for the maker to read: the keys of its usage events and
// the failure report. Pure functions of the record.
namespace download_telemetry {

// "<id>:<creation time in UTC as whole microseconds since the epoch>".
QString buildDownloadTelemetryKey(const QDateTime& createdAt, qint64 downloadId);

struct CompletionFacts {
    int attemptIndex = 0;
    QDateTime completedAt;
    QString telemetryKey;
    QString method;
    QString platform;
    std::optional<QDateTime> postProcessingStartedAt;
    qint64 sizeBytes = 0;
    std::optional<QDateTime> downloadStartedAt;
};
// Keys in the order the backend expects; "download_key" only with a key.
QVariantMap buildDownloadCompleteEvent(const CompletionFacts& facts);

// The code stored with the failure, else the one its text reads as.
DownloadErrorCode resolveTelemetryErrorCode(const DownloadEntity& download);
QString classifyErrorPhase(DownloadErrorCode code);
// yt-dlp meets sign-in, bot and format walls while it downloads, not while it analyses.
QString classifyDownloadErrorPhase(const DownloadEntity& download, DownloadErrorCode code);
// The report's metadata as JSON text (sixteen keys in a fixed order).
QString buildDownloadErrorMetadata(const DownloadEntity& download, DownloadErrorCode code);
// More than 500 characters: the first 500 and "…".
QString truncateForTelemetry(const QString& text);

} // namespace download_telemetry

} // namespace tarvo
