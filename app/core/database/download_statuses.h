#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <string_view>

namespace tarvo {

// Lifecycle state of a download. Stored in the downloads table by the value's name. It lives here,
// below the features, because core's own queries select and guard rows by it too.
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

// The groups of statuses the program acts on: each is a column of the table below, so a rule in
// code and a query that lists the same group cannot drift apart.
enum class DownloadStatusSet : std::uint16_t {
    // Waiting for a slot or holding one: counts among the downloads on their way.
    active = 1 << 0,
    // About to start or with an engine running; a queued download still waits its turn.
    underway = 1 << 1,
    // An engine is running for it and holds one of the concurrent-download slots.
    running = 1 << 2,
    // An engine runs or is held paused: its files are in use, so it cannot be deleted.
    busy = 1 << 3,
    // Nothing more happens to it unless the user asks.
    finished = 1 << 4,
    // Everything not finished: a cancel still applies.
    cancellable = 1 << 5,
    // A start may claim it.
    startable = 1 << 6,
    // The user may run it again.
    retryable = 1 << 7,
    // Left mid-way when the program quit, with no engine behind it any more. A download waiting for
    // the network is not: it resumes by itself once the network is back.
    interrupted = 1 << 8,
    // An engine's progress may still be written; a paused download keeps what it had.
    progressWritable = 1 << 9,
    // An engine's success may still complete it.
    completable = 1 << 10,
};

constexpr std::uint16_t operator|(DownloadStatusSet a, DownloadStatusSet b)
{
    return std::uint16_t(std::uint16_t(a) | std::uint16_t(b));
}
constexpr std::uint16_t operator|(std::uint16_t a, DownloadStatusSet b) { return std::uint16_t(a | std::uint16_t(b)); }

namespace download_status_detail {
struct Entry {
    DownloadStatus value;
    std::string_view name;
    std::string_view labelKey;
    std::uint16_t sets;
};

using Set = DownloadStatusSet;
// An engine at work: transferring, or in one of the steps after the transfer.
inline constexpr std::uint16_t kEngineAtWork = Set::active | Set::underway | Set::running | Set::busy | Set::cancellable
                                               | Set::interrupted | Set::progressWritable | Set::completable;
// The one table of names, label keys and memberships. "downloading" is labelled with the "active"
// key on purpose.
inline constexpr std::array<Entry, 12> kTable{{
    {DownloadStatus::pending, "pending", "downloadStatus.pending",
     Set::active | Set::underway | Set::cancellable | Set::startable | Set::interrupted | Set::progressWritable
         | Set::completable},
    {DownloadStatus::queued, "queued", "downloadStatus.queued",
     Set::active | Set::cancellable | Set::startable | Set::interrupted | Set::progressWritable},
    // A start writes "downloading", so one already in it may be started again.
    {DownloadStatus::downloading, "downloading", "downloadStatus.active", kEngineAtWork | Set::startable},
    {DownloadStatus::postProcessing, "postProcessing", "downloadStatus.postProcessing", kEngineAtWork},
    {DownloadStatus::merging, "merging", "downloadStatus.merging", kEngineAtWork},
    {DownloadStatus::remuxing, "remuxing", "downloadStatus.remuxing", kEngineAtWork},
    {DownloadStatus::converting, "converting", "downloadStatus.converting", kEngineAtWork},
    {DownloadStatus::paused, "paused", "downloadStatus.paused",
     Set::busy | Set::cancellable | Set::startable | Set::interrupted | Set::completable},
    {DownloadStatus::completed, "completed", "downloadStatus.completed", std::uint16_t(Set::finished)},
    {DownloadStatus::failed, "failed", "downloadStatus.failed", Set::finished | Set::retryable},
    {DownloadStatus::cancelled, "cancelled", "downloadStatus.cancelled", Set::finished | Set::retryable},
    {DownloadStatus::waitingForNetwork, "waitingForNetwork", "downloadStatus.waitingForNetwork",
     Set::cancellable | Set::startable | Set::retryable | Set::progressWritable},
}};

inline constexpr const Entry& entryOf(DownloadStatus status)
{
    for (const auto& e : kTable)
        if (e.value == status)
            return e;
    return kTable[0];
}

inline QString textOf(std::string_view text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }
} // namespace download_status_detail

inline QString toDbString(DownloadStatus status)
{
    return download_status_detail::textOf(download_status_detail::entryOf(status).name);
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
    return download_status_detail::textOf(download_status_detail::entryOf(status).labelKey);
}

inline constexpr bool isIn(DownloadStatus status, DownloadStatusSet set)
{
    return (download_status_detail::entryOf(status).sets & std::uint16_t(set)) != 0;
}

// Whether the status counts as active. Unlike DownloadEntity::isActive(), a queued status does.
inline constexpr bool isActive(DownloadStatus status) { return isIn(status, DownloadStatusSet::active); }

// The members of a set, in the table's order.
inline QList<DownloadStatus> statusesIn(DownloadStatusSet set)
{
    QList<DownloadStatus> out;
    for (const auto& e : download_status_detail::kTable)
        if (e.sets & std::uint16_t(set))
            out.append(e.value);
    return out;
}

inline QStringList statusNamesIn(DownloadStatusSet set)
{
    QStringList out;
    for (const DownloadStatus status : statusesIn(set))
        out.append(toDbString(status));
    return out;
}

// The set as an SQL list, "('completed', 'failed', 'cancelled')", for a query or an index whose
// text is fixed. The names come from the table only, so nothing from outside reaches the SQL.
inline QString statusSqlList(DownloadStatusSet set)
{
    return QStringLiteral("('") + statusNamesIn(set).join(QStringLiteral("', '")) + QStringLiteral("')");
}

} // namespace tarvo
