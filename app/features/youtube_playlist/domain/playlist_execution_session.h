#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tarvo {

enum class PlaylistExecutionState {
    enumerating,
    preparing,
    queueing,
    active,
    completed,
    completedWithErrors,
    needsAttention,
    awaitingChoice,
    cancelled,
    failed,
};

// Wire names: "completed_with_errors", "needs_attention", the others as their value names; an
// unknown text reads as failed, so that a row written by a newer version still shows as stopped.
QString playlistExecutionStateName(PlaylistExecutionState state);
PlaylistExecutionState playlistExecutionStateFromName(const QString& name);
bool isTerminal(PlaylistExecutionState state);

enum class PlaylistExecutionControlIntent { run, pause, cancel };
PlaylistExecutionControlIntent playlistExecutionControlIntentFromName(const QString& name);

// What the execution menus offer; the home screen carries each out.
enum class PlaylistExecutionAction {
    pause,
    resume,
    retryFailed,
    play,
    openFolder,
    copyUrl,
    openInBrowser,
    cancel,
    removeRecord,
    deleteFilesAndRecord,
};
QString playlistExecutionActionName(PlaylistExecutionAction action);

// One playlist or source execution, as the history and the list read it.
struct PlaylistExecutionSession {
    QString id;
    QString title;
    std::optional<QString> uploader;
    std::optional<QString> thumbnail;
    QString sourceKind;
    QString sourcePlatform;
    std::optional<QString> sourcePlaylistId;
    QString sourceUrl;
    std::optional<QString> canonicalSourceUrl;
    std::optional<qint64> reportedTotal;
    std::optional<qint64> resolvedTotal;
    PlaylistExecutionState state = PlaylistExecutionState::enumerating;
    PlaylistExecutionControlIntent controlIntent = PlaylistExecutionControlIntent::run;
    QString historyProjection = QStringLiteral("group");
    QString organizationState = QStringLiteral("pending");
    std::optional<QString> errorSummary;
    std::optional<QString> resolvedCollectionPath;
    QDateTime createdAt;

    bool operator==(const PlaylistExecutionSession&) const = default;

    // The playlist id the execution's downloads carry.
    QString downloadGroupId() const;
    bool projectsAsHistoryGroup() const { return historyProjection != QLatin1String("item"); }
    bool projectsAsHistoryItem() const { return historyProjection == QLatin1String("item"); }
    bool shouldOfferRetry(bool hasFailures) const;
};

// The item counts of one execution, and its first item, as the history shows them.
struct PlaylistExecutionHistorySummary {
    int itemCount = 0;
    int completedCount = 0;
    int failedCount = 0;
    int cancelledCount = 0;
    int activeCount = 0;
    int waitingLiveCount = 0;
    int checkingLiveCount = 0;
    int recoveringCount = 0;
    int missedCount = 0;
    std::optional<QString> firstTitle;
    std::optional<QString> firstAuthor;
    std::optional<QString> firstThumbnail;
    std::optional<QString> firstUrl;
    std::optional<QString> firstPlatform;
    std::optional<QString> firstFailureMessage;
    std::optional<QDateTime> nextStartAt;

    bool operator==(const PlaylistExecutionHistorySummary&) const = default;
};

} // namespace tarvo
