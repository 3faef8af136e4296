#pragma once

#include "features/downloads/domain/download_status.h"
#include "features/downloads/domain/entities/chapter_info.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "features/downloads/domain/entities/recurrence_rule.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

// Engine tags of DownloadEntity::downloadMethod.
namespace download_method {
inline const QString ytdlp = QStringLiteral("ytdlp");
inline const QString ytdlpPostOnce = QStringLiteral("ytdlp_post_once");
inline const QString ytdlpSubtitle = QStringLiteral("ytdlp_subtitle");
inline const QString gallerydl = QStringLiteral("gallerydl");
inline const QString native = QStringLiteral("native");
inline const QString nativePostOnce = QStringLiteral("native_post_once");
inline const QString converter = QStringLiteral("converter");
inline const QString unknown = QStringLiteral("unknown");
} // namespace download_method

// One download: a downloads row after mapping. A copy with a field assigned replaces it, and an
// optional field assigned std::nullopt is cleared; fields not assigned keep their values.
struct DownloadEntity {
    qint64 id = 0;
    QString url;
    QString filename;
    QString savePath;
    DownloadStatus status = DownloadStatus::pending;
    qint64 totalBytes = 0;
    qint64 downloadedBytes = 0;
    qint64 speed = 0;
    std::optional<QString> thumbnail;
    std::optional<QString> localThumbnailPath;
    QString platform;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QString> errorMessage;
    int retryCount = 0;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> uploader;
    std::optional<qint64> duration; // whole seconds
    std::optional<qint64> viewCount;
    std::optional<QString> uploadDate;
    QString downloadMethod = download_method::unknown;
    std::optional<QString> qualityLabel;
    std::optional<QString> chaptersJson;
    QString userNote;
    bool isWatched = false;
    std::optional<QDateTime> scheduledAt;
    std::optional<int> queuePosition;
    QString sourceUrl;
    int priority = 0;
    std::optional<QString> recurrenceRuleJson;
    std::optional<QString> tempDirPath;
    std::optional<QString> playlistId;
    std::optional<QString> playlistTitle;
    std::optional<int> playlistIndex;
    std::optional<qint64> sectionStartMs;
    std::optional<qint64> sectionEndMs;
    std::optional<QString> browserIntentId;
    std::optional<QString> executionPlanJson;
    std::optional<QString> sourceKind;
    std::optional<QString> sourceId;
    std::optional<QString> sourceSelectionId;
    std::optional<QString> sourceCollectionUrl;

    bool operator==(const DownloadEntity&) const = default;

    // A record with the required fields and every other field at its default.
    static DownloadEntity create(qint64 id, QString url, QString filename, QString savePath, DownloadStatus status,
                                 QString platform, QDateTime createdAt, QDateTime updatedAt);

    double progress() const;
    double progressPercentage() const { return progress() * 100.0; }
    // Running or about to run; a queued record is not active (unlike the queued status).
    bool isActive() const;
    bool canPause() const;
    bool canResume() const;
    bool canCancel() const;
    bool canRetry() const;
    bool canDelete() const;
    bool isOneShotBrowserPost() const;
    bool isYtdlpDownload() const;
    bool isGalleryDlDownload() const;
    bool canStopAndSaveLiveRecording() const;
    bool isPartialBrowserGalleryRetry() const;
    std::optional<DownloadErrorCode> errorCode() const;
    std::optional<QString> errorDetail() const;
    QString browserUrl() const;
    std::optional<QString> preferredThumbnail() const;
    QString fileExtension() const;
    QString filenameWithoutExtension() const;
    QString displayTitle() const;
    std::optional<QString> formattedDuration() const;
    bool hasChapters() const;
    QList<ChapterInfo> chapters() const;
    std::optional<RecurrenceRule> recurrenceRule() const;

    // Members named after the fields; dates in ISO 8601 with milliseconds, the status by name.
    QJsonObject toJson() const;
    // None when a required member is missing or any member has the wrong JSON type.
    static std::optional<DownloadEntity> fromJson(const QJsonObject& object);
    // "DownloadEntity(id: 1, url: ..., ...)" naming every field in declaration order.
    QString toString() const;
};

size_t qHash(const DownloadEntity& e, size_t seed = 0);

} // namespace tarvo
