/*
 * Holds the stored names of the execution enums and the decisions that follow from a session's
 * fields alone: whether it has ended, what a retry targets, when a retry is offered and which
 * group its downloads belong to. Names convert both ways, with a fixed fallback for unknown text.
 * The decisions look at organizationState apart from state, because either one can call for a
 * retry.
 */
#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"

#include <array>
#include <utility>

namespace tarvo {

namespace {

using S = PlaylistExecutionState;
// Serves both directions, so a new state needs a row here and a larger array size; without the row
// it would be written as "failed".
constexpr std::array<std::pair<S, const char*>, 10> kStates{{
    {S::enumerating, "enumerating"},
    {S::preparing, "preparing"},
    {S::queueing, "queueing"},
    {S::active, "active"},
    {S::completed, "completed"},
    {S::completedWithErrors, "completed_with_errors"},
    {S::needsAttention, "needs_attention"},
    {S::awaitingChoice, "awaitingChoice"},
    {S::cancelled, "cancelled"},
    {S::failed, "failed"},
}};

} // namespace

QString playlistExecutionStateName(PlaylistExecutionState state)
{
    for (const auto& [value, name] : kStates)
        if (value == state)
            return QString::fromLatin1(name);
    return QStringLiteral("failed");
}

PlaylistExecutionState playlistExecutionStateFromName(const QString& name)
{
    for (const auto& [value, text] : kStates)
        if (name == QLatin1String(text))
            return value;
    return S::failed;
}

bool isTerminal(PlaylistExecutionState state)
{
    // needsAttention counts as ended although it may call for action; awaitingChoice does not.
    return state == S::completed || state == S::completedWithErrors || state == S::needsAttention ||
           state == S::cancelled || state == S::failed;
}

QString playlistExecutionControlIntentName(PlaylistExecutionControlIntent intent)
{
    switch (intent) {
    case PlaylistExecutionControlIntent::run: return QStringLiteral("run");
    case PlaylistExecutionControlIntent::pause: return QStringLiteral("pause");
    case PlaylistExecutionControlIntent::cancel: return QStringLiteral("cancel");
    }
    // Reached only by a value outside the enum; run is also what unknown text reads as.
    return QStringLiteral("run");
}

PlaylistExecutionControlIntent playlistExecutionControlIntentFromName(const QString& name)
{
    if (name == QLatin1String("pause"))
        return PlaylistExecutionControlIntent::pause;
    if (name == QLatin1String("cancel"))
        return PlaylistExecutionControlIntent::cancel;
    return PlaylistExecutionControlIntent::run;
}

QString playlistExecutionSelectionModeName(PlaylistExecutionSelectionMode mode)
{
    return mode == PlaylistExecutionSelectionMode::entirePlaylist ? QStringLiteral("entire_playlist")
                                                                  : QStringLiteral("explicit");
}

PlaylistExecutionSelectionMode playlistExecutionSelectionModeFromName(const QString& name)
{
    return name == QLatin1String("entire_playlist") ? PlaylistExecutionSelectionMode::entirePlaylist
                                                    : PlaylistExecutionSelectionMode::explicitIds;
}

bool PlaylistExecutionSession::isHeroSingleRequest() const
{
    // Both conditions must hold: a single_media session whose id lacks the prefix is treated like
    // any other.
    return sourceKind == QLatin1String("single_media") && id.startsWith(QLatin1String("hero-"));
}

PlaylistExecutionRetryTarget PlaylistExecutionSession::retryTarget() const
{
    // Checked before the state, so a cancelled session whose organization needs attention retries
    // the organization and not its cancelled items.
    if (organizationState == QLatin1String("needs_attention"))
        return PlaylistExecutionRetryTarget::organization;
    if (state == S::cancelled)
        return PlaylistExecutionRetryTarget::cancelledItems;
    return PlaylistExecutionRetryTarget::failedItems;
}

// The result depends only on stored fields, so the same session gives the same group id each time.
// Changing any of the three forms would separate a session from downloads already carrying the old
// one.
QString PlaylistExecutionSession::downloadGroupId() const
{
    if (isHeroSingleRequest())
        return QStringLiteral("single_") + id;
    // A playlist id made only of spaces counts as missing, and the session id alone then names the
    // group.
    const QString playlist = sourcePlaylistId.value_or(QString()).trimmed();
    if (playlist.isEmpty())
        return QStringLiteral("batch_") + id;
    // Takes the first 16 hex digits of the session id, in lower case and skipping other
    // characters, and pads with zeros on the right. Playlist "PL9" with id "3F2a-77" gives
    // "PL9__sel_3f2a770000000000".
    QString digits;
    for (const QChar c : id) {
        if (digits.size() == 16)
            break;
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
            (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            digits += c.toLower();
    }
    return playlist + QStringLiteral("__sel_") + digits.leftJustified(16, QLatin1Char('0'));
}

bool PlaylistExecutionSession::shouldOfferRetry(bool hasRetryableItems) const
{
    // Offers the retry even while the execution is still running.
    if (organizationState == QLatin1String("needs_attention"))
        return true;
    if (!isTerminal(state))
        return false;
    // hasRetryableItems decides only for completed, since each of the other terminal states offers
    // a retry by itself.
    return hasRetryableItems || state == S::cancelled || state == S::completedWithErrors || state == S::needsAttention ||
           state == S::failed;
}

QString playlistExecutionActionName(PlaylistExecutionAction action)
{
    switch (action) {
    case PlaylistExecutionAction::retryFailed: return QStringLiteral("retryFailed");
    case PlaylistExecutionAction::pause: return QStringLiteral("pause");
    case PlaylistExecutionAction::resume: return QStringLiteral("resume");
    case PlaylistExecutionAction::play: return QStringLiteral("play");
    case PlaylistExecutionAction::openFolder: return QStringLiteral("openFolder");
    case PlaylistExecutionAction::copyUrl: return QStringLiteral("copyUrl");
    case PlaylistExecutionAction::openInBrowser: return QStringLiteral("openInBrowser");
    case PlaylistExecutionAction::cancel: return QStringLiteral("cancel");
    case PlaylistExecutionAction::removeRecord: return QStringLiteral("removeRecord");
    case PlaylistExecutionAction::deleteFilesAndRecord: return QStringLiteral("deleteFilesAndRecord");
    }
    return {};
}

} // namespace tarvo
