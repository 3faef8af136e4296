#include "core/database/queries/browser_intent_journal_queries.h"

namespace tarvo::db {

qint64 sweepBrowserIntentJournal(SqliteConnection& connection, qint64 before, int exhaustedAttempts)
{
    return connection.execute(QStringLiteral("DELETE FROM browser_intent_journal_entries WHERE updated_at < ?1 AND "
                                             "(state = 'queued' OR (state = 'failed' AND attempts >= ?2))"),
                              {before, qint64(exhaustedAttempts)});
}

std::optional<BrowserIntentJournalEntry> getBrowserIntentJournalEntry(SqliteConnection& connection,
                                                                      const QString& intentId)
{
    const auto rows = connection.select(
        QStringLiteral("SELECT * FROM browser_intent_journal_entries WHERE intent_id = ?"), {intentId});
    if (rows.empty())
        return std::nullopt;
    return BrowserIntentJournalEntry::map(rows.front());
}

bool browserIntentHandoffIdExists(SqliteConnection& connection, const QString& handoffId)
{
    return !connection
                .select(QStringLiteral("SELECT 1 FROM browser_intent_journal_entries WHERE handoff_id = ?"),
                        {handoffId})
                .empty();
}

void insertBrowserIntentJournalEntry(SqliteConnection& connection, const QString& intentId, const QString& handoffId,
                                     int handoffVersion, const QString& envelopeJson, qint64 now)
{
    connection.execute(QStringLiteral("INSERT INTO browser_intent_journal_entries (intent_id, handoff_id, "
                                      "handoff_version, envelope_json, state, attempts, created_at, updated_at) "
                                      "VALUES (?1, ?2, ?3, ?4, 'processing', 1, ?5, ?5)"),
                       {intentId, handoffId, qint64(handoffVersion), envelopeJson, now});
}

void restartBrowserIntentAttempt(SqliteConnection& connection, const QString& intentId, qint64 attempts, qint64 now)
{
    connection.execute(QStringLiteral("UPDATE browser_intent_journal_entries SET state = 'processing', attempts = ?1, "
                                      "last_error = NULL, updated_at = ?2 WHERE intent_id = ?3"),
                       {attempts, now, intentId});
}

qint64 markBrowserIntentQueued(SqliteConnection& connection, const QString& intentId, qint64 downloadId, qint64 now,
                               std::optional<qint64> attempt)
{
    const QString set = QStringLiteral("UPDATE browser_intent_journal_entries SET state = 'queued', download_id = ?1, "
                                       "last_error = NULL, updated_at = ?2 WHERE intent_id = ?3");
    if (!attempt)
        return connection.execute(set, {downloadId, now, intentId});
    return connection.execute(set + QStringLiteral(" AND state = 'processing' AND attempts = ?4"),
                              {downloadId, now, intentId, *attempt});
}

qint64 markBrowserIntentFailed(SqliteConnection& connection, const QString& intentId, const QString& error,
                               qint64 attempt, qint64 now)
{
    return connection.execute(QStringLiteral("UPDATE browser_intent_journal_entries SET state = 'failed', "
                                             "last_error = ?1, updated_at = ?2 WHERE intent_id = ?3 AND "
                                             "state = 'processing' AND attempts = ?4"),
                              {error, now, intentId, attempt});
}

} // namespace tarvo::db
