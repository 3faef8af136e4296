/*
 * Settles repeated arrivals of one browser intent by comparing its journal row with the downloads
 * table. claim comes first and gives out an attempt number; the caller then reports with
 * markQueued or markFailed, passing that number back. reconcileQueuedDownload needs no number,
 * since it relies on the download alone. Each call does its reads and writes in one transaction,
 * so the decision and the row it leaves belong together.
 */
#include "features/browser/data/handoff/browser_intent_journal.h"

#include "core/database/app_database.h"
#include "core/database/queries/browser_intent_journal_queries.h"
#include "core/database/queries/download_rows.h"

namespace tarvo {

namespace {

std::optional<qint64> downloadOfIntent(db::SqliteConnection& c, const QString& intentId)
{
    const auto download = db::getDownloadByBrowserIntentId(c, intentId);
    if (!download)
        return std::nullopt;
    return download->id;
}

} // namespace

BrowserIntentJournal::BrowserIntentJournal(db::AppDatabase& database, TimeSource now)
    : m_database(database), m_now(std::move(now))
{
}

qint64 BrowserIntentJournal::nowSeconds() const { return m_now().toUTC().toSecsSinceEpoch(); }

QFuture<BrowserIntentClaim> BrowserIntentJournal::claim(const QString& envelopeJson, const QString& handoffId,
                                                        int handoffVersion, const QString& intentId)
{
    // The time is read once, so the sweep, the staleness test and the written rows agree on it.
    // The lambda copies its arguments and does not depend on the caller's references while the
    // future is pending.
    const qint64 now = nowSeconds();
    return m_database.transaction<BrowserIntentClaim>([=](db::SqliteConnection& c) -> BrowserIntentClaim {
        db::sweepBrowserIntentJournal(c, now - kRetentionSeconds, kMaxAttempts);
        const auto row = db::getBrowserIntentJournalEntry(c, intentId);
        const auto download = downloadOfIntent(c, intentId);
        if (!row) {
            // A download can be there without a journal row, so it is looked for before a new row
            // is made.
            if (download)
                return {.status = BrowserIntentClaimStatus::alreadyQueued, .downloadId = download};
            if (db::browserIntentHandoffIdExists(c, handoffId))
                return {.status = BrowserIntentClaimStatus::conflict};
            db::insertBrowserIntentJournalEntry(c, intentId, handoffId, handoffVersion, envelopeJson, now);
            return {.status = BrowserIntentClaimStatus::acquired, .attempt = 1};
        }
        // The envelopes are compared as text: the same JSON with its keys in another order is a
        // conflict, even when the download exists.
        if (row->envelopeJson != envelopeJson)
            return {.status = BrowserIntentClaimStatus::conflict};
        if (download) {
            db::markBrowserIntentQueued(c, intentId, *download, now);
            return {.status = BrowserIntentClaimStatus::alreadyQueued, .downloadId = download};
        }
        // A row updated at second 1000 still blocks at 1899; at 1900 it counts as abandoned and
        // falls through to the attempt limit.
        if (row->state == QLatin1String("processing")
            && row->updatedAt.toSecsSinceEpoch() > now - kStaleProcessingSeconds)
            return {.status = BrowserIntentClaimStatus::inProgress};
        // Rows at attempt 1 or 2 restart as 2 or 3; a row at 3 is refused.
        if (row->attempts >= kMaxAttempts)
            return {.status = BrowserIntentClaimStatus::exhausted};
        db::restartBrowserIntentAttempt(c, intentId, row->attempts + 1, now);
        return {.status = BrowserIntentClaimStatus::acquired, .attempt = row->attempts + 1};
    });
}

QFuture<bool> BrowserIntentJournal::markQueued(const QString& intentId, qint64 downloadId, qint64 attempt)
{
    const qint64 now = nowSeconds();
    return m_database.transaction<bool>([=](db::SqliteConnection& c) {
        // An empty optional never equals a number, so a missing download is refused here as well
        // as a different one.
        if (downloadOfIntent(c, intentId) != downloadId)
            return false;
        return db::markBrowserIntentQueued(c, intentId, downloadId, now, attempt) == 1;
    });
}

QFuture<bool> BrowserIntentJournal::markFailed(const QString& intentId, const QString& error, qint64 attempt)
{
    const qint64 now = nowSeconds();
    const QString stored = error.left(kMaxErrorLength);
    return m_database.transaction<bool>([=](db::SqliteConnection& c) {
        // Once a download carries the intent, a late failure report must not overwrite that
        // result.
        if (downloadOfIntent(c, intentId))
            return false;
        return db::markBrowserIntentFailed(c, intentId, stored, attempt, now) == 1;
    });
}

QFuture<std::optional<qint64>> BrowserIntentJournal::reconcileQueuedDownload(const QString& intentId)
{
    const qint64 now = nowSeconds();
    return m_database.transaction<std::optional<qint64>>([=](db::SqliteConnection& c) -> std::optional<qint64> {
        const auto download = downloadOfIntent(c, intentId);
        if (download)
            db::markBrowserIntentQueued(c, intentId, *download, now);
        return download;
    });
}

} // namespace tarvo
