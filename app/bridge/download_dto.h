/*
 * Value types for download progress, daemon jobs, events, command results and snapshots that
 * arrive over the native bridge. They have decoders but no encoders, and states and kinds stay
 * plain text as received. Records without a list compare by content; a snapshot compares its two
 * lists by pointer.
 */
#pragma once
// Records of the direct-download and download daemon operations, in their encoding order.

#include "bridge/native_codec.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

struct DownloadProgressDto {
    QString id;
    uint64_t downloadedBytes = 0;
    uint64_t totalBytes = 0;
    QString status;

    bool operator==(const DownloadProgressDto&) const = default;
    static DownloadProgressDto decode(NativeWireReader& in);
};

struct DownloadDaemonJobDto {
    QString jobId;
    QString commandId;
    // Empty when the job came without one, which is not the same as an empty text.
    std::optional<QString> browserIntentId;
    QString url;
    QString outputPath;
    QString state;
    int64_t revision = 0;
    int32_t priority = 0;
    uint64_t downloadedBytes = 0;
    uint64_t totalBytes = 0;
    // Absent and empty are different values for both equality and hash.
    std::optional<QString> errorCode;
    int64_t createdAtMs = 0;
    int64_t updatedAtMs = 0;

    bool operator==(const DownloadDaemonJobDto&) const = default;
    static DownloadDaemonJobDto decode(NativeWireReader& in);
};

// Carries its own revision and byte counts next to the job's id, so it can be read without looking
// up the job.
struct DownloadDaemonEventDto {
    int64_t sequence = 0;
    QString jobId;
    QString kind;
    int64_t revision = 0;
    uint64_t downloadedBytes = 0;
    uint64_t totalBytes = 0;

    bool operator==(const DownloadDaemonEventDto&) const = default;
    static DownloadDaemonEventDto decode(NativeWireReader& in);
};

// Copies of one snapshot are equal because they share the lists. Two default snapshots are not,
// since each allocates its own empty lists.
struct DownloadDaemonSnapshotDto {
    // Compared by identity, as every list-valued field of a bridge record.
    std::shared_ptr<const QList<DownloadDaemonJobDto>> jobs = std::make_shared<const QList<DownloadDaemonJobDto>>();
    std::shared_ptr<const QList<DownloadDaemonEventDto>> events =
        std::make_shared<const QList<DownloadDaemonEventDto>>();
    int64_t lastSequence = 0;
    bool eventsTruncated = false;

    bool operator==(const DownloadDaemonSnapshotDto&) const = default;
    static DownloadDaemonSnapshotDto decode(NativeWireReader& in);
};

struct DownloadDaemonCommandDto {
    QString commandId;
    QString jobId;
    QString state;
    int64_t revision = 0;
    bool applied = false;

    bool operator==(const DownloadDaemonCommandDto&) const = default;
    static DownloadDaemonCommandDto decode(NativeWireReader& in);
};

// The job is held by value and contains no list, so two replies with the same content compare
// equal.
struct DownloadDaemonCreateJobDto {
    DownloadDaemonJobDto job;
    bool created = false;

    bool operator==(const DownloadDaemonCreateJobDto&) const = default;
    static DownloadDaemonCreateJobDto decode(NativeWireReader& in);
};

// The seed defaults let these be called directly, as the create-job hash does for its nested job.
size_t qHash(const DownloadProgressDto& dto, size_t seed = 0);
size_t qHash(const DownloadDaemonJobDto& dto, size_t seed = 0);
size_t qHash(const DownloadDaemonEventDto& dto, size_t seed = 0);
size_t qHash(const DownloadDaemonSnapshotDto& dto, size_t seed = 0);
size_t qHash(const DownloadDaemonCommandDto& dto, size_t seed = 0);
size_t qHash(const DownloadDaemonCreateJobDto& dto, size_t seed = 0);

} // namespace tarvo
