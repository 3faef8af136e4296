/*
 * Covers both ends of an execution's handling: it turns a submission into the command that
 * describes the execution, and it works out what the menus and the cancel prompt show for a
 * session. The menu functions are tied together by the action value:
 * playlistExecutionActionEntries picks the actions, and the others give each its label key, icon
 * name and destructive flag. Nothing here stores or starts anything; the functions only compute
 * values from their arguments.
 */
#include "features/youtube_playlist/domain/entities/playlist_execution_submission.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tarvo {

PlaylistExecutionCommand playlistExecutionCommandFor(const PlaylistExecutionSubmission& submission, QString id,
                                                     std::optional<QString> destinationPath,
                                                     std::optional<QString> resolvedCollectionId)
{
    PlaylistExecutionCommand command;
    command.id = std::move(id);
    command.sourcePlaylistId = submission.sourcePlaylistId;
    command.sourceUrl = submission.sourceUrl;
    command.title = submission.title;
    // The submission has a single title, which also becomes the requested name of the collection
    // and of the player playlist, whether or not createFolder and createPlayerPlaylist are set.
    command.requestedCollectionName = submission.title;
    command.requestedPlayerPlaylistName = submission.title;
    command.thumbnail = submission.thumbnail;
    command.uploader = submission.uploader;
    command.reportedTotal = submission.reportedTotal;
    command.selectionMode = submission.selectionMode;
    command.selectedVideoIds = submission.selectedVideoIds;
    command.defaultPresetJson = submission.defaultPreset.toJsonText();
    // Without presets of their own for some videos the field is left untouched, not set to "{}".
    // Otherwise it becomes one JSON object keyed by video id; insert replaces an existing key, so
    // each video has one preset.
    if (!submission.presetByVideoId.isEmpty()) {
        QJsonObject presets;
        for (const auto& [videoId, preset] : submission.presetByVideoId)
            presets.insert(videoId, preset.toJson());
        command.presetByVideoIdJson = QString::fromUtf8(QJsonDocument(presets).toJson(QJsonDocument::Compact));
    }
    command.createFolder = submission.createFolder;
    command.createPlayerPlaylist = submission.createPlayerPlaylist;
    command.destinationPath = std::move(destinationPath);
    command.resolvedCollectionId = std::move(resolvedCollectionId);
    return command;
}

// The order of the checks is the order of the menu. A running session with only canPlay set gives
// pause, play, copyUrl, openInBrowser, an empty entry, cancel, removeRecord and
// deleteFilesAndRecord. canRetry, canPlay and canOpenFolder are taken as given and not checked
// against the session's state.
QList<std::optional<PlaylistExecutionAction>> playlistExecutionActionEntries(const PlaylistExecutionSession& session,
                                                                             bool canRetry, bool canPlay,
                                                                             bool canOpenFolder)
{
    using A = PlaylistExecutionAction;
    const bool terminal = isTerminal(session.state);
    const bool paused = session.controlIntent == PlaylistExecutionControlIntent::pause;
    QList<std::optional<A>> entries;
    // Pause and resume exclude each other, and an ended session gets neither, even if its control
    // intent still says pause.
    if (!terminal && !paused)
        entries << A::pause;
    if (!terminal && paused)
        entries << A::resume;
    if (canRetry)
        entries << A::retryFailed;
    if (canPlay)
        entries << A::play;
    if (canOpenFolder)
        entries << A::openFolder;
    // The entry without an action separates these from the ones that cancel or remove, so callers
    // must test an entry before using it. It always has a neighbour on both sides, because
    // copyUrl, openInBrowser and removeRecord are added unconditionally.
    entries << A::copyUrl << A::openInBrowser << std::nullopt;
    if (!terminal)
        entries << A::cancel;
    entries << A::removeRecord;
    // A session shown as a single item gets no such entry, which is why its label below has only
    // the execution wording.
    if (!session.projectsAsHistoryItem())
        entries << A::deleteFilesAndRecord;
    return entries;
}

QString playlistExecutionActionLabelKey(PlaylistExecutionAction action, const PlaylistExecutionSession& session)
{
    // Only cancel and removeRecord change their wording with this; the other labels are the same
    // for items and groups.
    const bool item = session.projectsAsHistoryItem();
    switch (action) {
    case PlaylistExecutionAction::pause: return QStringLiteral("downloads.pause");
    case PlaylistExecutionAction::resume: return QStringLiteral("downloads.resume");
    case PlaylistExecutionAction::retryFailed: return QStringLiteral("batchOps.retry");
    case PlaylistExecutionAction::play: return QStringLiteral("player.play");
    case PlaylistExecutionAction::openFolder: return QStringLiteral("contextMenu.showInFolder");
    case PlaylistExecutionAction::copyUrl: return QStringLiteral("contextMenu.copyUrl");
    case PlaylistExecutionAction::openInBrowser: return QStringLiteral("home.openBrowser");
    case PlaylistExecutionAction::cancel:
        return item ? QStringLiteral("contextMenu.cancel") : QStringLiteral("playlistExecution.cancelDownloads");
    case PlaylistExecutionAction::removeRecord:
        return item ? QStringLiteral("contextMenu.delete") : QStringLiteral("playlistExecution.removeRecord");
    case PlaylistExecutionAction::deleteFilesAndRecord: return QStringLiteral("playlistExecution.deleteFilesAndRecord");
    }
    return {};
}

QString playlistExecutionActionIconName(PlaylistExecutionAction action)
{
    switch (action) {
    case PlaylistExecutionAction::pause: return QStringLiteral("pause");
    // Shares its icon with play, so the icon name alone does not identify the action.
    case PlaylistExecutionAction::resume: return QStringLiteral("play_arrow");
    case PlaylistExecutionAction::retryFailed: return QStringLiteral("refresh");
    case PlaylistExecutionAction::play: return QStringLiteral("play_arrow");
    case PlaylistExecutionAction::openFolder: return QStringLiteral("folder_open");
    case PlaylistExecutionAction::copyUrl: return QStringLiteral("content_copy");
    case PlaylistExecutionAction::openInBrowser: return QStringLiteral("open_in_browser");
    case PlaylistExecutionAction::cancel: return QStringLiteral("cancel_outlined");
    case PlaylistExecutionAction::removeRecord: return QStringLiteral("delete_outline");
    case PlaylistExecutionAction::deleteFilesAndRecord: return QStringLiteral("delete_forever");
    }
    return {};
}

bool playlistExecutionActionIsDestructive(PlaylistExecutionAction action)
{
    // removeRecord is not counted as destructive, unlike the action that also deletes the files.
    return action == PlaylistExecutionAction::deleteFilesAndRecord;
}

// Uses real item counts when there are items, and otherwise an estimate from the session. The
// completed count and the wording flag are set first because both ways return them.
PlaylistExecutionCancelCounts playlistExecutionCancelCounts(const PlaylistExecutionSession& session,
                                                            const PlaylistExecutionCancellationSummary& summary)
{
    PlaylistExecutionCancelCounts counts;
    counts.completedCount = summary.completedCount;
    counts.usePostWording = session.sourcePlatform == QLatin1String("tiktok") ||
                            session.sourcePlatform == QLatin1String("instagram");
    if (summary.itemCount >= 1) {
        counts.totalCount = summary.itemCount;
        counts.remainingCount = summary.cancellableCount;
        return counts;
    }
    // The first value that is set wins: the accepted limit, then the resolved total, then the
    // number of selected ids or, for an entire playlist, the reported total. A limit of 50 with a
    // resolved total of 200 gives 50. A limit of 0 is also set, so the later ones are not tried.
    std::optional<qint64> expected = session.acceptedItemLimit;
    if (!expected)
        expected = session.resolvedTotal;
    if (!expected)
        expected = session.selectionMode == PlaylistExecutionSelectionMode::explicitIds
                       ? std::optional<qint64>(session.selectedVideoIds.size())
                       : session.reportedTotal;
    // Limits the 64-bit value before narrowing it: 3000000000 becomes 2147483647. An absent value
    // or one below 1 leaves the total at its default.
    if (expected && *expected >= 1)
        counts.totalCount = int(qMin<qint64>(*expected, std::numeric_limits<int>::max()));
    // With no items counted, the whole estimate is taken as still remaining.
    counts.remainingCount = counts.totalCount;
    return counts;
}

} // namespace tarvo
