/*
 * Groups downloads by the popup click behind them and turns each group into at most one result. An
 * operation gathers rows and start failures and is sealed at some point; update then matches its
 * rows against the newest download list. Once a sealed operation has no row left running, resultOf
 * words the answer and the operation is dropped. Rows hold a copy of the last record seen, so the
 * answer still works after a download has left the list.
 */
#include "features/floating_capture/domain/entities/capture_operation_tracker.h"

#include "features/downloads/domain/entities/download_error_code.h"
#include "features/downloads/domain/rules/download_error_classifier.h"

#include <QDir>
#include <QHash>
#include <QSet>

namespace tarvo {

// The pointer goes into m_operations and holds only until that vector is next changed.
CaptureOperationTracker::Operation* CaptureOperationTracker::find(const QString& key)
{
    for (Operation& operation : m_operations)
        if (operation.key == key)
            return &operation;
    return nullptr;
}

void CaptureOperationTracker::begin(const std::optional<QString>& operationId, const std::optional<QString>& url)
{
    if (!operationId)
        return;
    Operation fresh;
    fresh.key = *operationId;
    fresh.operationId = operationId;
    fresh.rawUrl = url;
    // Beginning an id again replaces the operation in its place: earlier rows, start failures,
    // seal and suppression are gone.
    if (Operation* existing = find(*operationId))
        *existing = std::move(fresh);
    else
        m_operations.push_back(std::move(fresh));
}

void CaptureOperationTracker::seal(const QString& operationId)
{
    if (Operation* operation = find(operationId))
        operation->sealed = true;
}

void CaptureOperationTracker::startFailed(const QString& operationId)
{
    if (Operation* operation = find(operationId))
        ++operation->startFailures;
}

void CaptureOperationTracker::registerDownload(qint64 downloadId, const std::optional<QString>& operationId,
                                        const std::optional<QString>& url, bool suppressResult)
{
    // Download 42 without an operation id gets the key "download:42". An id that matches no open
    // operation also gets a new one, sealed from the start, so it can finish without a call to
    // seal.
    const QString key = operationId ? *operationId : QStringLiteral("download:") + QString::number(downloadId);
    Operation* operation = find(key);
    if (!operation) {
        Operation created;
        created.key = key;
        created.operationId = operationId;
        created.rawUrl = url;
        created.sealed = true;
        m_operations.push_back(std::move(created));
        operation = &m_operations.back();
    }
    // Set before the duplicate check, so registering a known download again can still silence the
    // operation; nothing here turns it back off.
    if (suppressResult)
        operation->suppressResult = true;
    for (const Row& row : operation->rows)
        if (row.id == downloadId)
            return;
    operation->rows.push_back(Row{downloadId});
}

QList<PopupActionResult> CaptureOperationTracker::update(const DownloadList& previous, const DownloadList& next,
                                                         const QString& cancelledText, const QString& startFailedText,
                                                         const std::function<bool(qint64)>& pendingRecovery)
{
    QSet<qint64> previousIds;
    for (const DownloadEntity& download : previous)
        previousIds.insert(download.id);
    // Points into next, which is enough because the map is not used beyond this call.
    QHash<qint64, const DownloadEntity*> nextById;
    for (const DownloadEntity& download : next)
        nextById.insert(download.id, &download);

    QList<PopupActionResult> results;
    std::vector<Operation> remaining;
    for (Operation& operation : m_operations) {
        bool allTerminal = true;
        for (Row& row : operation.rows) {
            const DownloadEntity* now = nextById.value(row.id, nullptr);
            if (!now) {
                // Not in the list yet: a download registered before the queue has shown it.
                if (!row.terminal && (row.seen || previousIds.contains(row.id))) {
                    row.terminal = true;
                    row.vanished = true;
                }
            } else {
                row.seen = true;
                row.vanished = false;
                row.record = *now;
                const DownloadStatus status = now->status;
                // Recomputed on every pass, so a failed row that is retried counts as running
                // again. A failure is not final while pendingRecovery answers true for it; without
                // that callback it is final at once.
                row.terminal = status == DownloadStatus::completed || status == DownloadStatus::cancelled
                               || (status == DownloadStatus::failed && !(pendingRecovery && pendingRecovery(row.id)));
            }
            allTerminal = allTerminal && row.terminal;
        }
        // With no rows allTerminal stays true, so a sealed operation whose starts all failed is
        // answered on the next update.
        if (!operation.sealed || !allTerminal) {
            remaining.push_back(std::move(operation));
            continue;
        }
        if (std::optional<PopupActionResult> result = resultOf(operation, cancelledText, startFailedText))
            results.append(*result);
    }
    m_operations = std::move(remaining);
    return results;
}

std::optional<PopupActionResult> CaptureOperationTracker::resultOf(const Operation& operation,
                                                                   const QString& cancelledText,
                                                                   const QString& startFailedText)
{
    // Giving no result does not keep the operation: update removes it all the same.
    if (operation.suppressResult || (operation.rows.empty() && operation.startFailures == 0))
        return std::nullopt;
    std::vector<const Row*> failing;
    for (const Row& row : operation.rows)
        if (row.vanished || !row.record || row.record->status != DownloadStatus::completed)
            failing.push_back(&row);
    if (failing.empty() && operation.startFailures == 0) {
        // Several completed downloads are answered with the first registered one's name and path.
        // The record is present here, since a row without one would be in failing.
        const DownloadEntity& first = *operation.rows.front().record;
        return PopupActionResult::completed(operation.operationId, operation.rawUrl, first.filename,
                                            QDir::cleanPath(QDir(first.savePath).filePath(first.filename)));
    }
    const Row* first = failing.empty() ? nullptr : failing.front();
    const bool cancelled =
        first && (first->vanished || (first->record && first->record->status == DownloadStatus::cancelled));
    const std::optional<QString> stored = first && first->record ? first->record->errorMessage : std::nullopt;
    const DownloadErrorCode code = DownloadErrorCodeX::fromStoredMessage(stored).value_or(
        DownloadErrorClassifier::classifyMessage(stored.value_or(QString())));
    const int total = static_cast<int>(operation.rows.size()) + operation.startFailures;
    // The login answer is only for a lone download; in a larger operation the same error becomes a
    // counted failure.
    if (code == DownloadErrorCode::loginRequired && operation.rows.size() == 1 && operation.startFailures == 0)
        return PopupActionResult::authRequired(operation.operationId, operation.rawUrl);
    QString message = cancelled ? cancelledText
                                : (stored && !stored->isEmpty() ? *stored : startFailedText);
    // Three rows with one failed, plus one failed start, give "2/4: ". The message is appended
    // after the arg calls, so a percent sign in it is not taken as a placeholder.
    if (total > 1)
        message = QStringLiteral("%1/%2: ").arg(static_cast<int>(failing.size()) + operation.startFailures).arg(total)
                  + message;
    return PopupActionResult::failed(operation.operationId, operation.rawUrl, message,
                                     cancelled ? std::nullopt : std::optional<QString>(name(code)));
}

} // namespace tarvo
