/*
 * Translates item states to and from their stored names and tells which states end an item. Both
 * directions search one table, so a name that is written reads back as the same state.
 */
#include "features/youtube_playlist/domain/entities/playlist_execution_item.h"

#include <array>
#include <utility>

namespace tarvo {

namespace {

using I = PlaylistExecutionItemState;
// A new state needs a row here and a larger array size; without the row it would be written as
// "failed" and lost on reading.
constexpr std::array<std::pair<I, const char*>, 13> kItemStates{{
    {I::skeleton, "skeleton"},
    {I::enriching, "enriching"},
    {I::extracting, "extracting"},
    {I::queued, "queued"},
    {I::downloading, "downloading"},
    {I::postProcessing, "post_processing"},
    {I::completed, "completed"},
    {I::failed, "failed"},
    {I::needsAttention, "needs_attention"},
    {I::awaitingChoice, "awaitingChoice"},
    {I::missed, "missed"},
    {I::skipped, "skipped"},
    {I::cancelled, "cancelled"},
}};

} // namespace

QString playlistExecutionItemStateName(PlaylistExecutionItemState state)
{
    for (const auto& [value, name] : kItemStates)
        if (value == state)
            return QString::fromLatin1(name);
    return QStringLiteral("failed");
}

PlaylistExecutionItemState playlistExecutionItemStateFromName(const QString& name)
{
    for (const auto& [value, text] : kItemStates)
        if (name == QLatin1String(text))
            return value;
    return I::failed;
}

bool isTerminal(PlaylistExecutionItemState state)
{
    // awaitingChoice is not an end, whereas needsAttention and missed are.
    return state == I::completed || state == I::failed || state == I::needsAttention || state == I::missed ||
           state == I::skipped || state == I::cancelled;
}

} // namespace tarvo
