#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tarvo {

enum class BinaryDownloadStatus { starting, downloading, extracting, completed, error };

// One event of a tool download. A download reports starting, downloading events, extracting (for
// an archive) and ends with exactly one completed or error event.
struct BinaryDownloadProgress {
    qint64 receivedBytes = 0;
    qint64 totalBytes = 0;
    BinaryDownloadStatus status = BinaryDownloadStatus::starting;
    std::optional<QString> error;

    static BinaryDownloadProgress starting() { return {0, 0, BinaryDownloadStatus::starting, std::nullopt}; }
    static BinaryDownloadProgress extracting() { return {0, 0, BinaryDownloadStatus::extracting, std::nullopt}; }
    static BinaryDownloadProgress completed() { return {0, 0, BinaryDownloadStatus::completed, std::nullopt}; }
    static BinaryDownloadProgress failed(QString text) { return {0, 0, BinaryDownloadStatus::error, std::move(text)}; }
    static BinaryDownloadProgress downloading(qint64 received, qint64 total)
    {
        return {received, total, BinaryDownloadStatus::downloading, std::nullopt};
    }
    bool isTerminal() const
    {
        return status == BinaryDownloadStatus::completed || status == BinaryDownloadStatus::error;
    }
    bool operator==(const BinaryDownloadProgress&) const = default;
};

// Receives the events of a download as they come; the operation's result is its last event.
using BinaryProgressSink = std::function<void(const BinaryDownloadProgress&)>;

enum class BinaryManagerStatus { downloading, completed, error };

// One event of the first-run download of every missing tool.
struct BinaryManagerProgress {
    std::optional<BinaryDownloadProgress> current;
    int completedCount = 0;
    int totalCount = 4;
    BinaryManagerStatus status = BinaryManagerStatus::downloading;
    std::optional<QString> error;
    bool operator==(const BinaryManagerProgress&) const = default;
};

using BinaryManagerProgressSink = std::function<void(const BinaryManagerProgress&)>;

// Asked while a download runs: once it answers true the transfer is abandoned, its partial file
// removed and nothing more is downloaded.
using BinaryDownloadCancelled = std::function<bool()>;

} // namespace tarvo
