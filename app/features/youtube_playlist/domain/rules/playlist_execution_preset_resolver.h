#pragma once

#include "features/settings/domain/entities/format_preset_extended.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_item.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"

namespace tarvo {

// The format preset of one item: its own, else the session's for its video id, else the session's
// default. Throws FormatException when no usable preset is found.
class PlaylistExecutionPresetResolver {
public:
    static FormatPresetExtended resolve(const PlaylistExecutionItem& item, const PlaylistExecutionSession& session);
};

} // namespace tarvo
