/*
 * Derives the display values of an execution from its record and an optional summary, computing
 * each on demand and storing nothing. Where both can supply a title, platform, thumbnail or
 * failure message, the summary's comes first. The failure methods build on one another: the
 * message feeds the error code, and both feed the decision to offer a sign-in.
 */
#include "features/home/domain/history/source_execution_item_view.h"

#include "core/utils/platform_detector.h"
#include "features/downloads/domain/rules/download_error_classifier.h"

namespace tarvo {

namespace {

// Absent and whitespace-only text both become nullopt, so a caller's value_or() moves on to its
// fallback: "  " gives nullopt, " a " gives "a". The fallback itself is returned untrimmed.
std::optional<QString> trimmedText(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

} // namespace

QString SourceExecutionItemView::title() const
{
    return trimmedText(summary ? summary->firstTitle : std::nullopt).value_or(execution.title);
}

QString SourceExecutionItemView::platform() const
{
    return trimmedText(summary ? summary->firstPlatform : std::nullopt).value_or(execution.sourcePlatform);
}

QString SourceExecutionItemView::sourceUrl() const
{
    return trimmedText(execution.canonicalSourceUrl).value_or(execution.sourceUrl);
}

std::optional<QString> SourceExecutionItemView::thumbnail() const
{
    // Only the record's own thumbnail is subject to the platform check below; one from the summary
    // is shown whatever the platform.
    if (summary && summary->firstThumbnail)
        return summary->firstThumbnail;
    if (execution.sourcePlatform.trimmed().toLower() == QLatin1String("unknown"))
        return std::nullopt;
    return execution.thumbnail;
}

std::optional<QDateTime> SourceExecutionItemView::scheduledAt() const
{
    if (!summary || !summary->nextStartAt)
        return std::nullopt;
    return summary->nextStartAt->toLocalTime();
}

bool SourceExecutionItemView::isFailure() const
{
    // One failed item is enough, even while the execution itself is still running.
    return (summary && summary->failedCount > 0) || execution.state == PlaylistExecutionState::failed;
}

QString SourceExecutionItemView::failureMessage() const
{
    if (summary && summary->firstFailureMessage)
        return *summary->firstFailureMessage;
    return execution.errorSummary.value_or(QString());
}

DownloadErrorCode SourceExecutionItemView::errorCode() const
{
    const QString message = failureMessage();
    // A message that carries a stored code is decoded directly; classifying by its wording is the
    // fallback.
    if (const auto stored = DownloadErrorCodeX::fromStoredMessage(message))
        return *stored;
    return DownloadErrorClassifier::classifyMessage(message);
}

bool SourceExecutionItemView::canRetry() const
{
    // A pending choice can be retried without any failure, so it is settled before the counts are
    // looked at.
    if (execution.state == PlaylistExecutionState::awaitingChoice)
        return true;
    // Missed items count as failures here. Without a summary this is false, and shouldOfferRetry()
    // decides from the record alone.
    const bool hasFailures = summary && (summary->failedCount >= 1 || summary->missedCount > 0);
    return execution.shouldOfferRetry(hasFailures);
}

bool SourceExecutionItemView::signInResolvesFailure() const
{
    if (!isFailure())
        return false;
    using S = PlaylistExecutionState;
    // An execution that is cancelled, completed, awaiting a choice or not meant to run gets no
    // sign-in offer, even if some of its items failed.
    if (execution.state == S::cancelled || execution.state == S::completed || execution.state == S::awaitingChoice ||
        execution.controlIntent != PlaylistExecutionControlIntent::run)
        return false;
    // The platform is detected from the address rather than taken from platform(), and counts only
    // if it has a login page.
    const bool signInPossible =
        PlatformDetector::getLoginUrl(PlatformDetector::detectPlatform(sourceUrl())).has_value();
    return DownloadErrorClassifier::offersSignInButton(errorCode(), failureMessage(), signInPossible);
}

QString SourceExecutionItemView::statusLabel() const
{
    // A pause request outranks every count and state below.
    if (execution.controlIntent == PlaylistExecutionControlIntent::pause)
        return QStringLiteral("downloadStatus.paused");
    if (summary) {
        const PlaylistExecutionHistorySummary& s = *summary;
        if (s.recoveringCount > 0)
            return QStringLiteral("playlistExecution.recovering");
        if (s.checkingLiveCount > 0)
            return QStringLiteral("playlistExecution.checkingLive");
        // Waiting is shown only when nothing is active; one running item lets the state decide
        // instead.
        if (s.activeCount == 0 && s.waitingLiveCount > 0)
            return QStringLiteral("playlistExecution.waitingForLive");
        // Missed is shown only once every item is settled: with 5 items, 3 completed, 1 failed and
        // 1 missed add up to 5, but with one still running the sum is 4 and the state decides.
        if (s.missedCount > 0 && s.completedCount + s.failedCount + s.cancelledCount + s.missedCount == s.itemCount)
            return QStringLiteral("playlistExecution.missed");
    }
    const int completed = summary ? summary->completedCount : 0;
    // Kept optional so that an absent summary stays distinct from zero failures, though both cases
    // below treat the two alike.
    const std::optional<int> failed = summary ? std::optional(summary->failedCount) : std::nullopt;
    const int cancelled = summary ? summary->cancelledCount : 0;
    using S = PlaylistExecutionState;
    switch (execution.state) {
    case S::enumerating:
    case S::preparing:
        return QStringLiteral("home.extractionFetching");
    case S::queueing:
        return QStringLiteral("playlistExecution.queueing");
    case S::active:
        return QStringLiteral("downloadStatus.active");
    case S::awaitingChoice:
        return QStringLiteral("downloadStatus.awaitingChoice");
    case S::cancelled:
        return QStringLiteral("downloadStatus.cancelled");
    case S::completed:
        if (completed > 0)
            return QStringLiteral("downloadStatus.completed");
        // With nothing completed, 0 failed and 2 cancelled read as cancelled, 1 failed reads as
        // failed, and no counts at all read as completed.
        if (!failed || *failed < 1)
            return cancelled > 0 ? QStringLiteral("downloadStatus.cancelled") : QStringLiteral("downloadStatus.completed");
        return QStringLiteral("downloadStatus.failed");
    case S::completedWithErrors:
    case S::needsAttention:
    case S::failed:
        // A single finished item outweighs the failures: 1 completed and 9 failed still read as
        // completed.
        if (completed > 0)
            return QStringLiteral("downloadStatus.completed");
        if ((!failed || *failed == 0) && cancelled > 0)
            return QStringLiteral("downloadStatus.cancelled");
        return QStringLiteral("downloadStatus.failed");
    }
    // A state without a case above reads as failed.
    return QStringLiteral("downloadStatus.failed");
}

SourceExecutionOpenTarget sourceExecutionOpenTarget(const PlaylistExecutionSession& execution)
{
    // Tested first, so a pending choice opens the options even for an execution that projects as a
    // history item.
    if (execution.state == PlaylistExecutionState::awaitingChoice)
        return SourceExecutionOpenTarget::chooseOptions;
    return execution.projectsAsHistoryItem() ? SourceExecutionOpenTarget::rightPanel
                                             : SourceExecutionOpenTarget::executionDialog;
}

} // namespace tarvo
