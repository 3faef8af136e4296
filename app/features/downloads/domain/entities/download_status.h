#pragma once

#include <QString>

#include <array>
#include <string_view>

namespace tarvo {

// Lifecycle state of a download. Stored in the downloads table by the value's name.
enum class DownloadStatus {
    pending,
    queued,
    downloading,
    postProcessing,
    merging,
    remuxing,
    converting,
    paused,
    completed,
    failed,
    cancelled,
    waitingForNetwork,
};

namespace download_status_detail {
struct Entry {
    DownloadStatus value;
    std::string_view name;
    std::string_view labelKey;
    bool active;
};
// The one table of names, label keys and the status-level "active" flag. "downloading" is
// labelled with the "active" key on purpose.
inline constexpr std::array<Entry, 12> kTable{{
    {DownloadStatus::pending, "pending", "downloadStatus.pending", true},
    {DownloadStatus::queued, "queued", "downloadStatus.queued", true},
    {DownloadStatus::downloading, "downloading", "downloadStatus.active", true},
    {DownloadStatus::postProcessing, "postProcessing", "downloadStatus.postProcessing", true},
    {DownloadStatus::merging, "merging", "downloadStatus.merging", true},
    {DownloadStatus::remuxing, "remuxing", "downloadStatus.remuxing", true},
    {DownloadStatus::converting, "converting", "downloadStatus.converting", true},
    {DownloadStatus::paused, "paused", "downloadStatus.paused", false},
    {DownloadStatus::completed, "completed", "downloadStatus.completed", false},
    {DownloadStatus::failed, "failed", "downloadStatus.failed", false},
    {DownloadStatus::cancelled, "cancelled", "downloadStatus.cancelled", false},
    {DownloadStatus::waitingForNetwork, "waitingForNetwork", "downloadStatus.waitingForNetwork", false},
}};

inline constexpr const Entry& entryOf(DownloadStatus status)
{
    for (const auto& e : kTable)
        if (e.value == status)
            return e;
    return kTable[0];
}
} // namespace download_status_detail

inline QString toDbString(DownloadStatus status)
{
    const auto name = download_status_detail::entryOf(status).name;
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// The status of that exact name; pending for any other text (also an empty one).
inline DownloadStatus downloadStatusFromDbString(const QString& text)
{
    for (const auto& e : download_status_detail::kTable)
        if (text == QLatin1String(e.name.data(), qsizetype(e.name.size())))
            return e.value;
    return DownloadStatus::pending;
}

// Localization key of the status label.
inline QString displayLabelKey(DownloadStatus status)
{
    const auto key = download_status_detail::entryOf(status).labelKey;
    return QString::fromLatin1(key.data(), qsizetype(key.size()));
}

// Whether the status counts as active. Unlike DownloadEntity::isActive(), a queued status does.
inline constexpr bool isActive(DownloadStatus status)
{
    return download_status_detail::entryOf(status).active;
}

} // namespace tarvo
