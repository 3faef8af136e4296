#pragma once

#include "features/converter/domain/entities/studio_tool.h"
#include "features/converter/presentation/kit/studio_media_preview.h"

class QWidget;

namespace tarvo {

struct StudioState;
class StudioWorkspace;

// The view of the selected file above a tool's panel: the compact preview for the tools that pick
// times, the stage for those that place things on the picture; none for the others. It is made
// when the tool or the file changes and reports its position to the workspace.
StudioPlaybackView* createStudioToolPreview(StudioToolId tool, StudioWorkspace& workspace, const StudioPlayback& playback,
                                            QWidget* parent);
// Shown anew: the seek the tool asks for and, on the stage, the turn and mirrors.
void showStudioToolPreview(StudioPlaybackView* view, StudioToolId tool, const StudioState& state);

} // namespace tarvo
