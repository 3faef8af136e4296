#pragma once

// One download per browser intent, however often the intent arrives or the program dies between
// accepting it and creating its download. A row per intent keeps the envelope and the current
// attempt; the attempt number is the ownership token, and an existing download carrying the
// intent's id is always the final truth.

#include "core/utils/clock.h"

#include <QFuture>
#include <QString>

#include <optional>

namespace tarvo {

namespace db {
class AppDatabase;
}

// Every status after alreadyQueued is a refusal.
enum class BrowserIntentClaimStatus { acquired, inProgress, alreadyQueued, conflict, exhausted };

struct BrowserIntentClaim {
    BrowserIntentClaimStatus status = BrowserIntentClaimStatus::conflict;
    std::optional<qint64> downloadId;
    std::optional<qint64> attempt;
    bool operator==(const BrowserIntentClaim&) const = default;
};

class BrowserIntentJournal {
public:
    static constexpr int kMaxAttempts = 3;
    static constexpr qint64 kStaleProcessingSeconds = 900;
    static constexpr qint64 kRetentionSeconds = 604800;
    static constexpr int kMaxErrorLength = 1024;

    explicit BrowserIntentJournal(db::AppDatabase& database, TimeSource now = systemTimeSource());

    QFuture<BrowserIntentClaim> claim(const QString& envelopeJson, const QString& handoffId, int handoffVersion,
                                      const QString& intentId);
    QFuture<bool> markQueued(const QString& intentId, qint64 downloadId, qint64 attempt);
    QFuture<bool> markFailed(const QString& intentId, const QString& error, qint64 attempt);
    QFuture<std::optional<qint64>> reconcileQueuedDownload(const QString& intentId);

private:
    qint64 nowSeconds() const;

    db::AppDatabase& m_database;
    TimeSource m_now;
};

} // namespace tarvo
