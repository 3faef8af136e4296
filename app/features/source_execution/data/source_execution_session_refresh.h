#pragma once

#include "core/database/sqlite_connection.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

// A row's text column, empty when absent; its integer column, none when absent.
QString sourceExecutionColumnText(const db::ResultRow& row, const char* column);
std::optional<qint64> sourceExecutionColumnInteger(const db::ResultRow& row, const char* column);

// "('completed', 'completed_with_errors', 'needs_attention', 'cancelled', 'failed')", for SQL.
const QString& sourceExecutionTerminalSessionStates();
bool isSourceExecutionTerminalSessionState(const QString& state);
bool isSourceExecutionTerminalItemState(const QString& state);
// The session's end from its items' ends.
QString deriveSourceExecutionTerminalState(const QStringList& itemStates);
// The first stored error of a needs_attention, then failed, then missed item; else the fallback.
std::optional<QString> aggregateSourceExecutionTerminalError(const std::vector<db::ResultRow>& items,
                                                             const std::optional<QString>& fallback);
// After a live-watch outcome or a recovery: "active" while an item is unfinished, else its derived
// end. A finished or cancelled session is left alone.
void refreshSourceExecutionSession(db::SqliteConnection& c, const QString& executionId,
                                   const std::optional<QString>& fallbackError, qint64 nowSecs);

} // namespace tarvo
