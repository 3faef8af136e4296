#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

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
QString playlistExecutionControlIntentName(PlaylistExecutionControlIntent intent);
PlaylistExecutionControlIntent playlistExecutionControlIntentFromName(const QString& name);

enum class PlaylistExecutionSelectionMode { explicitIds, entirePlaylist };
// "explicit" and "entire_playlist"; anything else reads as explicit.
QString playlistExecutionSelectionModeName(PlaylistExecutionSelectionMode mode);
PlaylistExecutionSelectionMode playlistExecutionSelectionModeFromName(const QString& name);

// What a retry of the whole execution re-runs.
enum class PlaylistExecutionRetryTarget { failedItems, cancelledItems, organization };

// What the execution menus offer; the home screen carries each out.
enum class PlaylistExecutionAction {
    retryFailed,
    pause,
    resume,
    play,
    openFolder,
    copyUrl,
    openInBrowser,
    cancel,
    removeRecord,
    deleteFilesAndRecord,
};
QString playlistExecutionActionName(PlaylistExecutionAction action);

// One playlist or source execution as its session row holds it.
struct PlaylistExecutionSession {
    QString id;
    std::optional<QString> sourcePlaylistId;
    QString sourceUrl;
    QString title;
    std::optional<QString> thumbnail;
    std::optional<QString> uploader;
    std::optional<qint64> reportedTotal;
    std::optional<qint64> resolvedTotal;
    PlaylistExecutionState state = PlaylistExecutionState::enumerating;
    PlaylistExecutionSelectionMode selectionMode = PlaylistExecutionSelectionMode::explicitIds;
    QStringList selectedVideoIds;
    QStringList excludedVideoIds;
    QString defaultPresetJson;
    std::optional<QString> presetByVideoIdJson;
    bool createFolder = false;
    bool createPlayerPlaylist = false;
    std::optional<qint64> acceptedItemLimit;
    std::optional<QString> resolvedCollectionId;
    std::optional<QString> resolvedCollectionPath;
    std::optional<QString> resolvedPlayerPlaylistId;
    std::optional<QString> destinationPath;
    std::optional<QString> requestedCollectionName;
    std::optional<QString> requestedPlayerPlaylistName;
    QString organizationState = QStringLiteral("pending");
    PlaylistExecutionControlIntent controlIntent = PlaylistExecutionControlIntent::run;
    QString sourceKind = QStringLiteral("fixed_collection");
    QString sourcePlatform = QStringLiteral("youtube");
    std::optional<QString> canonicalSourceUrl;
    QString historyProjection = QStringLiteral("group");
    std::optional<QString> errorSummary;
    QDateTime createdAt;

    bool operator==(const PlaylistExecutionSession&) const = default;

    // A single-media source execution accepted without clearing the address input.
    bool isHeroSingleRequest() const;
    // The playlist id the execution's downloads carry.
    QString downloadGroupId() const;
    PlaylistExecutionRetryTarget retryTarget() const;
    bool projectsAsHistoryGroup() const { return historyProjection != QLatin1String("item"); }
    bool projectsAsHistoryItem() const { return historyProjection == QLatin1String("item"); }
    bool shouldOfferRetry(bool hasRetryableItems) const;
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
