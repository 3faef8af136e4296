#pragma once

#include <QString>

namespace tarvo {

// The page script that reads a YouTube video page's own player data (player response, page
// configuration, initial data) as the JSON text the snapshot store takes; empty text on any other
// page, for an id that is not a video id, or when the page holds no player data of that video.
// It reads page globals, so it runs in the page's own world.
QString youTubePageSnapshotScript();

} // namespace tarvo
