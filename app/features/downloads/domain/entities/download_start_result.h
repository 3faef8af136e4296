#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// What one start was: a download created, withdrawn, refused as a duplicate, or failed with the
// message the user saw.
struct DownloadStartResult {
    bool started = false;
    std::optional<QString> warning;
    bool cancelled = false;
    std::optional<QString> errorMessage;
    std::optional<qint64> downloadId;
    bool operator==(const DownloadStartResult&) const = default;

    static DownloadStartResult startedWith(qint64 id, std::optional<QString> warning)
    {
        return DownloadStartResult{true, std::move(warning), false, std::nullopt, id};
    }
    static DownloadStartResult cancelledStart() { return DownloadStartResult{false, std::nullopt, true, std::nullopt, std::nullopt}; }
    static DownloadStartResult refused() { return DownloadStartResult{}; }
    static DownloadStartResult failed(QString message)
    {
        return DownloadStartResult{false, std::nullopt, false, std::move(message), std::nullopt};
    }
};

} // namespace tarvo
