/*
 * Converts download states to the text stored in the database and back, both ways through one
 * table searched from the top. Text is matched by name, so enumerators can be reordered freely,
 * but changing a name in the table makes rows already stored under the old one read as pending.
 */
#pragma once

#include <QString>

#include <array>
#include <string_view>
#include <utility>

namespace tarvo {

// The state of a download; stored in downloads.status under the member's name.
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

// The compiler doesn't check this table against the enum. A state without an entry here would be
// written as "pending" and come back as that.
inline constexpr std::array<std::pair<DownloadStatus, std::string_view>, 12> kDownloadStatusNames{{
    {DownloadStatus::pending, "pending"},
    {DownloadStatus::queued, "queued"},
    {DownloadStatus::downloading, "downloading"},
    {DownloadStatus::postProcessing, "postProcessing"},
    {DownloadStatus::merging, "merging"},
    {DownloadStatus::remuxing, "remuxing"},
    {DownloadStatus::converting, "converting"},
    {DownloadStatus::paused, "paused"},
    {DownloadStatus::completed, "completed"},
    {DownloadStatus::failed, "failed"},
    {DownloadStatus::cancelled, "cancelled"},
    {DownloadStatus::waitingForNetwork, "waitingForNetwork"},
}};

inline QString toDbString(DownloadStatus status)
{
    for (const auto& [value, name] : kDownloadStatusNames)
        if (value == status)
            return QString::fromLatin1(name.data(), qsizetype(name.size()));
    return QStringLiteral("pending");
}

// Stored enumerations read back through fromDbString<Enum>(text).
template <class Enum> Enum fromDbString(const QString& text);

// A stored text that names no status reads as pending.
template <> inline DownloadStatus fromDbString<DownloadStatus>(const QString& text)
{
    // The match is exact and case-sensitive: "paused" gives paused, while "Paused" falls through
    // to pending.
    for (const auto& [value, name] : kDownloadStatusNames)
        if (text == QLatin1String(name.data(), qsizetype(name.size())))
            return value;
    return DownloadStatus::pending;
}

} // namespace tarvo
