#include "features/downloads/data/mappers/download_mapper.h"

namespace tarvo {

namespace {
// An empty value stays empty, so a record without a position does not end up at position 0: a
// stored 7 gives 7, none gives none. The cast checks no range; the value has to fit the target
// type.
template <class To, class From> std::optional<To> narrowed(const std::optional<From>& v)
{
    return v ? std::optional<To>(To(*v)) : std::nullopt;
}
} // namespace

DownloadEntity DownloadMapper::toDomain(const db::Download& row)
{
    DownloadEntity e;
    e.id = row.id;
    e.url = row.url;
    e.filename = row.filename;
    e.savePath = row.savePath;
    e.status = downloadStatusFromDbString(row.status);
    e.totalBytes = row.totalBytes;
    e.downloadedBytes = row.downloadedBytes;
    e.speed = row.speed;
    e.thumbnail = row.thumbnail;
    e.localThumbnailPath = row.localThumbnailPath;
    e.platform = row.platform;
    e.createdAt = row.createdAt;
    e.updatedAt = row.updatedAt;
    e.errorMessage = row.errorMessage;
    e.retryCount = int(row.retryCount);
    e.title = row.title;
    e.description = row.description;
    e.uploader = row.uploader;
    e.duration = row.duration;
    e.viewCount = row.viewCount;
    e.uploadDate = row.uploadDate;
    e.downloadMethod = row.downloadMethod;
    e.qualityLabel = row.qualityLabel;
    e.chaptersJson = row.chaptersJson;
    e.userNote = row.userNote;
    e.isWatched = row.isWatched;
    e.scheduledAt = row.scheduledAt;
    e.queuePosition = narrowed<int>(row.queuePosition);
    e.sourceUrl = row.sourceUrl;
    e.priority = int(row.priority);
    e.recurrenceRuleJson = row.recurrenceRuleJson;
    e.tempDirPath = row.tempDirPath;
    e.playlistId = row.playlistId;
    e.playlistTitle = row.playlistTitle;
    e.playlistIndex = narrowed<int>(row.playlistIndex);
    e.sectionStartMs = row.sectionStartMs;
    e.sectionEndMs = row.sectionEndMs;
    e.browserIntentId = row.browserIntentId;
    e.executionPlanJson = row.executionPlanJson;
    e.sourceKind = row.sourceKind;
    e.sourceId = row.sourceId;
    e.sourceSelectionId = row.sourceSelectionId;
    e.sourceCollectionUrl = row.sourceCollectionUrl;
    return e;
}

QList<DownloadEntity> DownloadMapper::toDomainList(const std::vector<db::Download>& rows)
{
    QList<DownloadEntity> out;
    out.reserve(qsizetype(rows.size()));
    for (const db::Download& row : rows)
        out << toDomain(row);
    return out;
}

} // namespace tarvo
