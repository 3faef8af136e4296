#pragma once

// Statements of the browser intent journal. Each runs on the caller's connection so that the
// journal can group them into one transaction; times are seconds since the epoch, in UTC.

#include "core/database/schema_tables.h"
#include "core/database/sqlite_connection.h"

#include <optional>

namespace tarvo::db {

// Deletes queued rows, and failed rows with `exhaustedAttempts` or more, last changed before `before`.
qint64 sweepBrowserIntentJournal(SqliteConnection& connection, qint64 before, int exhaustedAttempts);
std::optional<BrowserIntentJournalEntry> getBrowserIntentJournalEntry(SqliteConnection& connection,
                                                                      const QString& intentId);
bool browserIntentHandoffIdExists(SqliteConnection& connection, const QString& handoffId);
void insertBrowserIntentJournalEntry(SqliteConnection& connection, const QString& intentId, const QString& handoffId,
                                     int handoffVersion, const QString& envelopeJson, qint64 now);
// Back to "processing" with the next attempt and no error.
void restartBrowserIntentAttempt(SqliteConnection& connection, const QString& intentId, qint64 attempts, qint64 now);
// "queued" with the download, whatever the row's state; or only while `attempt` is the row's
// processing attempt. Answers the rows changed.
qint64 markBrowserIntentQueued(SqliteConnection& connection, const QString& intentId, qint64 downloadId, qint64 now,
                               std::optional<qint64> attempt = std::nullopt);
qint64 markBrowserIntentFailed(SqliteConnection& connection, const QString& intentId, const QString& error,
                               qint64 attempt, qint64 now);

} // namespace tarvo::db
