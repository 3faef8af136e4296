#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace tarvo {

// One poll of a direct job.
struct NativeDownloadProgress {
    qint64 downloadedBytes = 0;
    qint64 totalBytes = 0;
    // Lower-cased; "failed(...)" reduced to "failed". Acted upon: downloading, completed, failed, cancelled.
    QString status;
    std::optional<QString> errorMessage;

    bool isTerminal() const;
    // The record of a raw native status such as "FAILED(\"disk full\")".
    static NativeDownloadProgress fromRawStatus(qint64 downloadedBytes, qint64 totalBytes, const QString& rawStatus);
    bool operator==(const NativeDownloadProgress&) const = default;
};

struct NativeDownloadDaemonJob {
    QString jobId;
    QString commandId;
    std::optional<QString> browserIntentId;
    QString url;
    QString outputPath;
    QString state;
    qint64 revision = 0;
    qint64 downloadedBytes = 0;
    qint64 totalBytes = 0;
    std::optional<QString> errorCode;
    qint64 updatedAtMs = 0;
    bool operator==(const NativeDownloadDaemonJob&) const = default;
};

// The daemon as last seen; connected is false for the stand-by state after a failed read.
struct NativeDownloadDaemonProjection {
    bool connected = true;
    QMap<QString, NativeDownloadDaemonJob> jobs;
    qint64 lastSequence = 0;

    static NativeDownloadDaemonProjection disconnected(QMap<QString, NativeDownloadDaemonJob> jobs = {},
                                                       qint64 lastSequence = 0)
    {
        return NativeDownloadDaemonProjection{false, std::move(jobs), lastSequence};
    }
    bool operator==(const NativeDownloadDaemonProjection&) const = default;
};

struct NativeDownloadDaemonCreateOutcome {
    NativeDownloadDaemonJob job;
    bool operator==(const NativeDownloadDaemonCreateOutcome&) const = default;
};

struct NativeDownloadDaemonCommandOutcome {
    qint64 revision = 0;
    bool operator==(const NativeDownloadDaemonCommandOutcome&) const = default;
};

// The arguments of one direct job.
struct NativeDirectDownloadRequest {
    std::optional<QString> cookieHeader;
    std::optional<QString> headersJson; // one JSON object of extra request headers
    QString nativeId;
    std::optional<int> segments;
    QString outputPath;
    std::optional<QString> proxyUrl;
    QString url;
    std::optional<QString> userAgent;
    std::optional<qint64> resumeOffset;
    std::optional<qint64> maxSpeedBytes;
    std::optional<QString> requestMethod;
    std::optional<QString> requestBodyBase64;
};

} // namespace tarvo
