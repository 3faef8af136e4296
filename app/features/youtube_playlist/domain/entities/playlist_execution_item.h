#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

enum class PlaylistExecutionItemState {
    skeleton,
    enriching,
    extracting,
    queued,
    downloading,
    postProcessing,
    completed,
    failed,
    needsAttention,
    awaitingChoice,
    missed,
    skipped,
    cancelled,
};

// Wire names: "post_processing", "needs_attention", the others as their value names ("awaitingChoice"
// keeps its case); an unknown text reads as failed.
QString playlistExecutionItemStateName(PlaylistExecutionItemState state);
PlaylistExecutionItemState playlistExecutionItemStateFromName(const QString& name);
bool isTerminal(PlaylistExecutionItemState state);

// One media item of an execution as its item row holds it.
struct PlaylistExecutionItem {
    QString executionId;
    QString videoId;
    QString canonicalUrl;
    qint64 position = 0;
    PlaylistExecutionItemState state = PlaylistExecutionItemState::skeleton;
    std::optional<QString> title;
    std::optional<QString> author;
    std::optional<QString> thumbnail;
    std::optional<QString> flatMetadataJson;
    std::optional<qint64> downloadId;
    // download_id first when positive, then the positive ids of download_ids_json, each once.
    QList<qint64> downloadIds;
    QString sourcePlatform = QStringLiteral("youtube");
    std::optional<QString> canonicalMediaId;
    std::optional<QString> rawUrl;
    std::optional<QString> requestedPresetJson;
    std::optional<QString> triggerKind;
    std::optional<QString> liveStatus;
    std::optional<QDateTime> scheduledStartAt;
    std::optional<QString> probeLeaseOwnerId;
    std::optional<QString> archiveFallbackState;
    std::optional<QString> runtimeOwnerId;
    std::optional<QString> runtimeAttemptId;

    bool operator==(const PlaylistExecutionItem&) const = default;

    bool isLiveWatch() const { return triggerKind == QStringLiteral("liveWatch"); }
};

} // namespace tarvo
