/*
 * Dresses a conversion job as a completed download record. The record gets a synthetic id computed
 * from the job's id, and its sizes and times fall back step by step where the job has none.
 */
#include "features/converter/domain/services/conversion_playback_adapter.h"

#include <QFileInfo>

namespace tarvo {

// The mask after each step keeps the hash within 31 bits, so the result lies between -2147483647
// and -1; a hash of zero is moved to -1.
qint64 ConversionPlaybackAdapter::stablePlaybackId(const QString& jobId)
{
    quint64 h = 2166136261u;
    for (const QChar c : jobId)
        h = ((h ^ c.unicode()) * 16777619u) & 0x7FFFFFFFu;
    return h == 0 ? -1 : -qint64(h);
}

DownloadEntity ConversionPlaybackAdapter::toDownloadEntity(const ConversionJob& job)
{
    const QFileInfo output(job.outputPath);
    const QDateTime now = QDateTime::currentDateTime();
    DownloadEntity entity = DownloadEntity::create(
        stablePlaybackId(job.id), QStringLiteral("file://") + job.outputPath, output.fileName(), output.path(),
        DownloadStatus::completed, QStringLiteral("converter"), job.completedAt.value_or(job.createdAt),
        job.completedAt.value_or(now));
    // The recorded size wins over the one on disk; with neither, the size is 0.
    const qint64 size = job.outputSize.value_or(output.isFile() ? output.size() : 0);
    entity.totalBytes = size;
    entity.downloadedBytes = size;
    entity.speed = 0;
    entity.retryCount = 0;
    entity.title = output.completeBaseName();
    if (job.duration)
        entity.duration = std::chrono::duration_cast<std::chrono::seconds>(*job.duration).count();
    entity.downloadMethod = QStringLiteral("converter");
    entity.qualityLabel = job.presetName.value_or(outputFormatLabel(job.config.outputFormat));
    entity.userNote = QString();
    entity.isWatched = false;
    entity.sourceUrl = QString();
    entity.priority = 0;
    return entity;
}

} // namespace tarvo
