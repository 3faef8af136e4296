/*
 * Recomputes a session's state from the states of its items and writes it back with one guarded
 * update. refreshSourceExecutionSession reads the items, tests whether every one has ended, and
 * then lets the derive and aggregate functions choose the final state and the error text. Items
 * and sessions have different sets of end states, so each has its own test. The work runs on the
 * caller's connection and opens no transaction itself.
 */
#include "features/source_execution/data/source_execution_session_refresh.h"

#include "core/database/queries/query_support.h"

namespace tarvo {

QString sourceExecutionColumnText(const db::ResultRow& row, const char* column)
{
    const db::SqlValue v = row.value(QString::fromLatin1(column));
    // No conversion takes place: NULL or a number also reads as empty text.
    if (const auto* s = std::get_if<QString>(&v))
        return *s;
    return {};
}

std::optional<qint64> sourceExecutionColumnInteger(const db::ResultRow& row, const char* column)
{
    const db::SqlValue v = row.value(QString::fromLatin1(column));
    if (const auto* i = std::get_if<qint64>(&v))
        return *i;
    return std::nullopt;
}

const QString& sourceExecutionTerminalSessionStates()
{
    // Has to name the same states as isSourceExecutionTerminalSessionState, since SQL uses this
    // copy and C++ the other.
    static const QString states =
        QStringLiteral("('completed', 'completed_with_errors', 'needs_attention', 'cancelled', 'failed')");
    return states;
}

bool isSourceExecutionTerminalSessionState(const QString& state)
{
    static const QStringList states{QStringLiteral("completed"), QStringLiteral("completed_with_errors"),
                                    QStringLiteral("needs_attention"), QStringLiteral("cancelled"),
                                    QStringLiteral("failed")};
    return states.contains(state);
}

bool isSourceExecutionTerminalItemState(const QString& state)
{
    // "missed" and "skipped" are ends of an item only, while "completed_with_errors" is an end of
    // a session only.
    static const QStringList states{QStringLiteral("completed"), QStringLiteral("failed"),
                                    QStringLiteral("needs_attention"), QStringLiteral("missed"),
                                    QStringLiteral("skipped"), QStringLiteral("cancelled")};
    return states.contains(state);
}

// Expects ended items: a state it does not recognise counts neither as success nor as failure. One
// needs_attention outweighs everything else. Otherwise completed + missed gives
// "completed_with_errors", failed + cancelled gives "failed", and completed + skipped gives
// "completed".
QString deriveSourceExecutionTerminalState(const QStringList& itemStates)
{
    if (itemStates.contains(QStringLiteral("needs_attention")))
        return QStringLiteral("needs_attention");
    bool success = false;
    bool failure = false;
    for (const QString& s : itemStates) {
        success = success || s == QLatin1String("completed") || s == QLatin1String("skipped");
        failure = failure || s == QLatin1String("failed") || s == QLatin1String("missed") ||
                  s == QLatin1String("cancelled");
    }
    if (!failure)
        return QStringLiteral("completed");
    return success ? QStringLiteral("completed_with_errors") : QStringLiteral("failed");
}

std::optional<QString> aggregateSourceExecutionTerminalError(const std::vector<db::ResultRow>& items,
                                                             const std::optional<QString>& fallback)
{
    // The state is the outer loop, so severity comes before position: a failed item at position 5
    // is preferred to a missed one at position 1. Within one state the order of the rows decides.
    // Blank messages are passed over, and a cancelled item's message is not consulted.
    for (const char* state : {"needs_attention", "failed", "missed"})
        for (const db::ResultRow& row : items)
            if (sourceExecutionColumnText(row, "state") == QLatin1String(state)) {
                const QString error = sourceExecutionColumnText(row, "error_message").trimmed();
                if (!error.isEmpty())
                    return error;
            }
    return fallback;
}

void refreshSourceExecutionSession(db::SqliteConnection& c, const QString& executionId,
                                   const std::optional<QString>& fallbackError, qint64 nowSecs)
{
    const auto items = c.select(QStringLiteral("SELECT state, error_message FROM playlist_execution_items WHERE "
                                               "execution_id = ? ORDER BY position, video_id"),
                                {executionId});
    // A session without items keeps its state; an empty list would otherwise count as all ended
    // and derive "completed".
    if (items.empty())
        return;
    QStringList states;
    bool allTerminal = true;
    for (const db::ResultRow& row : items) {
        states << sourceExecutionColumnText(row, "state");
        allTerminal = allTerminal && isSourceExecutionTerminalItemState(states.last());
    }
    const QString state = allTerminal ? deriveSourceExecutionTerminalState(states) : QStringLiteral("active");
    const std::optional<QString> error =
        allTerminal ? aggregateSourceExecutionTerminalError(items, fallbackError) : std::nullopt;
    // The WHERE clause makes the update a no-op for a session that is being cancelled or has
    // ended, so the first terminal_at stands. While an item is unfinished, error_summary and
    // terminal_at are written as NULL.
    c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET state = ?, error_summary = ?, terminal_at = ?, "
                             "updated_at = ? WHERE id = ? AND control_intent <> 'cancel' AND state NOT IN ") +
                  sourceExecutionTerminalSessionStates(),
              {state, db::textOrNull(error), allTerminal ? db::SqlValue(nowSecs) : db::SqlValue{}, nowSecs,
               executionId});
}

} // namespace tarvo
