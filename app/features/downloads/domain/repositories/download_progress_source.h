#pragma once

#include <QObject>

#include <optional>

namespace tarvo {

// The live counters of one download.
struct DownloadProgressSnapshot {
    qint64 downloadId = 0;
    qint64 downloadedBytes = 0;
    // 0 or less when the size is missing.
    qint64 totalBytes = 0;
    // In the unit of the record's speed; 0 when missing.
    qint64 speed = 0;

    bool operator==(const DownloadProgressSnapshot&) const = default;
};

size_t qHash(const DownloadProgressSnapshot& snapshot, size_t seed = 0);

// The latest counters of every download as a screen reads them: bytes and speed change many times
// a second, so a row listens for its own id and asks for its counters when they change, and never
// waits for the download list to be rebuilt.
class DownloadProgressSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<DownloadProgressSnapshot> snapshotFor(qint64 downloadId) const = 0;

Q_SIGNALS:
    // The snapshot of this id was stored or removed.
    void snapshotChanged(qint64 downloadId);
    // Once after every change, however many ids it touched.
    void changed();
};

} // namespace tarvo
