/*
 * Rebuilds download records from native replies by reading their fields in wire order, and hashes
 * them in line with their equality. A snapshot and a create-job reply both reuse the job decoder,
 * so a change to a job's layout affects both. The snapshot's lists are put behind shared const
 * pointers, and from then on they are compared and hashed by address.
 */
#include "bridge/download_dto.h"

namespace tarvo {

namespace {
// Keeps an absent text distinct from one that is present but empty.
std::optional<QString> optText(NativeWireReader& in)
{
    return in.option([&] { return in.text(); });
}
} // namespace

DownloadProgressDto DownloadProgressDto::decode(NativeWireReader& in)
{
    DownloadProgressDto dto;
    dto.id = in.text();
    dto.downloadedBytes = in.u64();
    dto.totalBytes = in.u64();
    dto.status = in.text();
    return dto;
}

// Swapping two neighbours of the same type, such as url and outputPath, would still decode without
// an error and just exchange their values, so check the order against the native side.
DownloadDaemonJobDto DownloadDaemonJobDto::decode(NativeWireReader& in)
{
    DownloadDaemonJobDto dto;
    dto.jobId = in.text();
    dto.commandId = in.text();
    dto.browserIntentId = optText(in);
    dto.url = in.text();
    dto.outputPath = in.text();
    dto.state = in.text();
    dto.revision = in.i64();
    dto.priority = in.i32();
    dto.downloadedBytes = in.u64();
    dto.totalBytes = in.u64();
    dto.errorCode = optText(in);
    dto.createdAtMs = in.i64();
    dto.updatedAtMs = in.i64();
    return dto;
}

DownloadDaemonEventDto DownloadDaemonEventDto::decode(NativeWireReader& in)
{
    DownloadDaemonEventDto dto;
    dto.sequence = in.i64();
    dto.jobId = in.text();
    dto.kind = in.text();
    dto.revision = in.i64();
    dto.downloadedBytes = in.u64();
    dto.totalBytes = in.u64();
    return dto;
}

DownloadDaemonSnapshotDto DownloadDaemonSnapshotDto::decode(NativeWireReader& in)
{
    DownloadDaemonSnapshotDto dto;
    // Jobs precede events on the wire. Separate statements fix the order in which the two lists
    // are read.
    dto.jobs = std::make_shared<const QList<DownloadDaemonJobDto>>(
        in.list([&] { return DownloadDaemonJobDto::decode(in); }));
    dto.events = std::make_shared<const QList<DownloadDaemonEventDto>>(
        in.list([&] { return DownloadDaemonEventDto::decode(in); }));
    dto.lastSequence = in.i64();
    dto.eventsTruncated = in.boolean();
    return dto;
}

DownloadDaemonCommandDto DownloadDaemonCommandDto::decode(NativeWireReader& in)
{
    DownloadDaemonCommandDto dto;
    dto.commandId = in.text();
    dto.jobId = in.text();
    dto.state = in.text();
    dto.revision = in.i64();
    dto.applied = in.boolean();
    return dto;
}

DownloadDaemonCreateJobDto DownloadDaemonCreateJobDto::decode(NativeWireReader& in)
{
    DownloadDaemonCreateJobDto dto;
    // The job is read in place, and the created flag follows directly after its last field.
    dto.job = DownloadDaemonJobDto::decode(in);
    dto.created = in.boolean();
    return dto;
}

size_t qHash(const DownloadProgressDto& dto, size_t seed)
{
    return qHashMulti(seed, dto.id, dto.downloadedBytes, dto.totalBytes, dto.status);
}

size_t qHash(const DownloadDaemonJobDto& dto, size_t seed)
{
    // The optional texts go in as value plus presence flag, so a missing errorCode and an empty
    // one feed different input to the hash, as they also compare unequal.
    return qHashMulti(seed, dto.jobId, dto.commandId, dto.browserIntentId.value_or(QString()),
                      dto.browserIntentId.has_value(), dto.url, dto.outputPath, dto.state, dto.revision, dto.priority,
                      dto.downloadedBytes, dto.totalBytes, dto.errorCode.value_or(QString()), dto.errorCode.has_value(),
                      dto.createdAtMs, dto.updatedAtMs);
}

size_t qHash(const DownloadDaemonEventDto& dto, size_t seed)
{
    return qHashMulti(seed, dto.sequence, dto.jobId, dto.kind, dto.revision, dto.downloadedBytes, dto.totalBytes);
}

size_t qHash(const DownloadDaemonSnapshotDto& dto, size_t seed)
{
    // Addresses stand in for the lists: hashing stays cheap however long they are, and it agrees
    // with the defaulted equality.
    return qHashMulti(seed, reinterpret_cast<quintptr>(dto.jobs.get()), reinterpret_cast<quintptr>(dto.events.get()),
                      dto.lastSequence, dto.eventsTruncated);
}

size_t qHash(const DownloadDaemonCommandDto& dto, size_t seed)
{
    return qHashMulti(seed, dto.commandId, dto.jobId, dto.state, dto.revision, dto.applied);
}

size_t qHash(const DownloadDaemonCreateJobDto& dto, size_t seed)
{
    // The job is hashed with its default seed 0; the caller's seed still takes effect through the
    // outer qHashMulti.
    return qHashMulti(seed, qHash(dto.job), dto.created);
}

} // namespace tarvo
