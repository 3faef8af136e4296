#pragma once

#include "core/database/schema_tables.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tarvo::db {

// The values a claim or a state write changes on an execution item; an absent value keeps the
// row's own. The owner, attempt and claim time are optional twice over, so that a write can also
// set them back to null.
struct PlaylistExecutionItemRowChanges {
    using Row = PlaylistExecutionItemRow;
    std::optional<decltype(Row::state)> state;
    std::optional<decltype(Row::attemptCount)> attemptCount;
    std::optional<decltype(Row::runtimeOwnerId)> runtimeOwnerId;
    std::optional<decltype(Row::runtimeAttemptId)> runtimeAttemptId;
    std::optional<decltype(Row::runtimeClaimedAt)> runtimeClaimedAt;
    std::optional<decltype(Row::updatedAt)> updatedAt;
};

// The row as it stands after such a write, without reading it back.
inline PlaylistExecutionItemRow copyWith(PlaylistExecutionItemRow row, const PlaylistExecutionItemRowChanges& changes)
{
    if (changes.state)
        row.state = *changes.state;
    if (changes.attemptCount)
        row.attemptCount = *changes.attemptCount;
    if (changes.runtimeOwnerId)
        row.runtimeOwnerId = *changes.runtimeOwnerId;
    if (changes.runtimeAttemptId)
        row.runtimeAttemptId = *changes.runtimeAttemptId;
    if (changes.runtimeClaimedAt)
        row.runtimeClaimedAt = *changes.runtimeClaimedAt;
    if (changes.updatedAt)
        row.updatedAt = *changes.updatedAt;
    return row;
}

} // namespace tarvo::db
