#pragma once

#include "features/downloads/domain/entities/download_status.h"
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

// The record's fields, once, in declaration order: F(type, member, default initializer). The
// struct, its JSON, text form and hash, and the mapping from a downloads row are made from it.
// clang-format off
#define TARVO_DOWNLOAD_ENTITY_FIELDS(F) \
    F(qint64, id, = 0) \
    F(QString, url, ) \
    F(QString, filename, ) \
    F(QString, savePath, ) \
    F(DownloadStatus, status, = DownloadStatus::pending) \
    F(qint64, totalBytes, = 0) \
    F(qint64, downloadedBytes, = 0) \
    F(qint64, speed, = 0) \
    F(std::optional<QString>, thumbnail, ) \
    F(std::optional<QString>, localThumbnailPath, ) \
    F(QString, platform, ) \
    F(QDateTime, createdAt, ) \
    F(QDateTime, updatedAt, ) \
    F(std::optional<QString>, errorMessage, ) \
    F(int, retryCount, = 0) \
    F(std::optional<QString>, title, ) \
    F(std::optional<QString>, description, ) \
    F(std::optional<QString>, uploader, ) \
    F(std::optional<qint64>, duration, ) \
    F(std::optional<qint64>, viewCount, ) \
    F(std::optional<QString>, uploadDate, ) \
    F(QString, downloadMethod, = download_method::unknown) \
    F(std::optional<QString>, qualityLabel, ) \
    F(std::optional<QString>, chaptersJson, ) \
    F(QString, userNote, ) \
    F(bool, isWatched, = false) \
    F(std::optional<QDateTime>, scheduledAt, ) \
    F(std::optional<int>, queuePosition, ) \
    F(QString, sourceUrl, ) \
    F(int, priority, = 0) \
    F(std::optional<QString>, recurrenceRuleJson, ) \
    F(std::optional<QString>, tempDirPath, ) \
    F(std::optional<QString>, playlistId, ) \
    F(std::optional<QString>, playlistTitle, ) \
    F(std::optional<int>, playlistIndex, ) \
    F(std::optional<qint64>, sectionStartMs, ) \
    F(std::optional<qint64>, sectionEndMs, ) \
    F(std::optional<QString>, browserIntentId, ) \
    F(std::optional<QString>, executionPlanJson, ) \
    F(std::optional<QString>, sourceKind, ) \
    F(std::optional<QString>, sourceId, ) \
    F(std::optional<QString>, sourceSelectionId, ) \
    F(std::optional<QString>, sourceCollectionUrl, )
// clang-format on
#define TARVO_DOWNLOAD_ENTITY_DECLARE_FIELD(type, member, init) type member init;

// One download: a downloads row after mapping. A copy with a field assigned replaces it, and an
// optional field assigned std::nullopt is cleared; fields not assigned keep their values. The
// duration is in whole seconds.
struct DownloadEntity {
    TARVO_DOWNLOAD_ENTITY_FIELDS(TARVO_DOWNLOAD_ENTITY_DECLARE_FIELD)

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
