/*
 * Makes the playback view above a tool's panel and keeps it in step with the studio's state. A
 * tool gets a stage with an editing layer, a plain preview, or no view. The view is created once
 * from the current state, and later states are pushed into that same view. Edits go the other way:
 * the callbacks change the workspace's settings, and the layer takes its values from the state
 * passed in. The callbacks hold the workspace through QPointer, so one that comes after its end
 * does nothing.
 */
#include "features/converter/presentation/studio_screen/studio_tool_preview.h"

#include "features/converter/domain/services/studio_recipes.h"
#include "features/converter/presentation/state/studio_workspace.h"
#include "features/converter/presentation/widgets/studio_stage_layers.h"

#include <QPointer>

namespace tarvo {

namespace {

// A tool belongs in this list or the next, not both, since the stage is tested first. A tool added
// here also needs its case in studioStageLayerFor, or its stage gets a null layer.
bool studioUsesStage(StudioToolId tool)
{
    return tool == StudioToolId::transform || tool == StudioToolId::overlay || tool == StudioToolId::blur
           || tool == StudioToolId::subtitles;
}

bool studioUsesPreview(StudioToolId tool)
{
    return tool == StudioToolId::trim || tool == StudioToolId::speed || tool == StudioToolId::music || tool == StudioToolId::loop
           || tool == StudioToolId::frames || tool == StudioToolId::tovideo;
}

// The seek a tool asks of its view: its counter and target.
std::pair<int, qint64> studioPreviewSeek(StudioToolId tool, const StudioState& s)
{
    if (tool == StudioToolId::trim)
        return {s.settings.trimSeekGen, s.settings.trimSeekMs};
    if (tool == StudioToolId::subtitles)
        return {s.subSeekGen, s.subSeekMs};
    // The pair is the same for every state, so these tools never show a new seek.
    return {0, 0};
}

// The tool's layer over the stage: the crop frame, the captions and logo, or the blur regions.
StudioStageLayer* studioStageLayerFor(StudioToolId tool, QPointer<StudioWorkspace> ws)
{
    // Narrows the workspace's update to edits that need only the settings. The edit is applied to
    // the settings handed in at that moment, not to a copy from when the layer was made.
    auto change = [ws](std::function<void(StudioSettings&)> edit) {
        if (ws)
            ws->updateSettings([edit](StudioSettings& s, const StudioSource&) { edit(s); });
    };
    switch (tool) {
    case StudioToolId::transform:
        return new StudioCropLayer([change](StudioRelRect rect) { change([rect](StudioSettings& s) { s.cropRect = rect; }); });
    case StudioToolId::overlay: {
        StudioCaptionLayer::Callbacks callbacks;
        callbacks.onSelectCaption = [change](int i) { change([i](StudioSettings& s) { s = studioWithCaptionSelected(s, i); }); };
        callbacks.onCaptionMoved = [change](double x, double y) { change([x, y](StudioSettings& s) { s = studioWithCaptionMoved(s, x, y); }); };
        callbacks.onLogoMoved = [change](double x, double y) { change([x, y](StudioSettings& s) { s = studioWithLogoMoved(s, x, y); }); };
        return new StudioCaptionLayer(callbacks);
    }
    case StudioToolId::blur: {
        StudioBlurLayer::Callbacks callbacks;
        callbacks.onSelectArea = [change](int i) {
            change([i](StudioSettings& s) {
                // The index comes from the layer and is checked against the current list: with
                // three regions 0 to 2 are taken, while -1 or 3 leaves the selection alone.
                if (i >= 0 && i < s.blurRegions.size())
                    s.selBlurRegion = i;
            });
        };
        callbacks.onAreaChanged = [change](StudioRelRect r) { change([r](StudioSettings& s) { s = studioWithBlurRegionEdited(s, r); }); };
        callbacks.onTrackedBoxChanged = [change](StudioRelRect r) { change([r](StudioSettings& s) { s = studioWithBlurBoxEdited(s, r); }); };
        return new StudioBlurLayer(callbacks);
    }
    case StudioToolId::subtitles: return new StudioSubtitleLineLayer();
    default: return nullptr;
    }
}

// Serves both the first fill and each later state. The layer's real type decides what it is given;
// a null layer matches no cast and is left alone.
void studioShowStageLayer(StudioStageLayer* layer, const StudioState& state)
{
    const StudioSettings& s = state.settings;
    if (auto* crop = qobject_cast<StudioCropLayer*>(layer))
        crop->setRect(s.cropRect);
    else if (auto* captions = qobject_cast<StudioCaptionLayer*>(layer))
        captions->setSettings(s);
    else if (auto* blur = qobject_cast<StudioBlurLayer*>(layer))
        blur->setSettings(s);
    else if (auto* line = qobject_cast<StudioSubtitleLineLayer*>(layer)) {
        // With two tracks, index 0 or 1 is open; -1 or 2 gives none, which also replaces the lines
        // of a track shown before.
        const bool open = state.openTrackIndex >= 0 && state.openTrackIndex < state.subTracks.size();
        line->setLines(open ? std::optional(state.subTracks[state.openTrackIndex].lines) : std::nullopt);
    }
}

} // namespace

// Returns null when there is nothing to show, so callers must allow for it.
StudioPlaybackView* createStudioToolPreview(StudioToolId tool, StudioWorkspace& workspace, const StudioPlayback& playback,
                                            QWidget* parent)
{
    const StudioState& s = workspace.state();
    // A missing path has to be ruled out first, as it is dereferenced below.
    if (!s.filePath || s.reading || (!studioUsesStage(tool) && !studioUsesPreview(tool)))
        return nullptr;
    // Without a length there is nothing to mark a part of: the trim panel says so alone.
    if (tool == StudioToolId::trim && s.source().durationMs() < 1)
        return nullptr;
    QPointer<StudioWorkspace> ws(&workspace);
    const auto [token, seekMs] = studioPreviewSeek(tool, s);
    // Only the tools listed use the playing position; for the others, such as transform or speed,
    // the report is dropped.
    std::function<void(qint64)> onPosition = [ws, tool](qint64 ms) {
        if (!ws)
            return;
        switch (tool) {
        case StudioToolId::overlay: ws->reportOverlayPosition(ms); break;
        case StudioToolId::blur: ws->reportBlurPosition(ms); break;
        case StudioToolId::frames: ws->reportFramesPosition(ms); break;
        case StudioToolId::subtitles: ws->reportSubPosition(ms); break;
        default: break;
        }
    };
    StudioPlaybackView* view = nullptr;
    if (studioUsesStage(tool)) {
        const StudioSettings& set = s.settings;
        const bool turns = tool == StudioToolId::transform;
        StudioStageLayer* layer = studioStageLayerFor(tool, ws);
        // Filled before the stage is built, so the layer has its values from the start.
        studioShowStageLayer(layer, s);
        // Only transform shows the turn and flips; the other stage tools get 0 and false even when
        // the settings hold some.
        view = new StudioVideoStage(*s.filePath, s.source().frameAspect(), layer, onPosition, turns ? set.rotateQuarters : 0,
                                    turns && set.flipH, turns && set.flipV, token, seekMs, playback, parent);
    } else {
        // Trim takes the position as its range's start or end.
        std::function<void(qint64)> setStart, setEnd;
        // For the other preview tools both functions stay empty.
        if (tool == StudioToolId::trim) {
            // The duration is taken from the source at the time of the edit, so it is not fixed
            // when the view is made.
            setStart = [ws](qint64 ms) {
                if (ws)
                    ws->updateSettings([ms](StudioSettings& s, const StudioSource& src) { s = studioWithTrimStart(s, src.durationMs(), ms); });
            };
            setEnd = [ws](qint64 ms) {
                if (ws)
                    ws->updateSettings([ms](StudioSettings& s, const StudioSource& src) { s = studioWithTrimEnd(s, src.durationMs(), ms); });
            };
        }
        view = new StudioMediaPreview(*s.filePath, s.source().hasVideo(), setStart, setEnd, onPosition, token, seekMs, playback, parent);
    }
    // Stage and preview share one name, so a lookup need not know which was made.
    view->setObjectName(QStringLiteral("studio-tool-preview"));
    return view;
}

// tool must be the one the view was created for, since it picks the seek and decides whether the
// turn is set.
void showStudioToolPreview(StudioPlaybackView* view, StudioToolId tool, const StudioState& state)
{
    if (!view)
        return;
    const auto [token, seekMs] = studioPreviewSeek(tool, state);
    // Both kinds of view take a seek; what follows is for the stage alone.
    view->setSeek(token, seekMs);
    auto* stage = qobject_cast<StudioVideoStage*>(view);
    if (!stage)
        return;
    const StudioSettings& s = state.settings;
    // The same condition as at creation, so the other tools' stages keep their unturned picture.
    if (tool == StudioToolId::transform)
        stage->setLook(state.source().frameAspect(), s.rotateQuarters, s.flipH, s.flipV);
    studioShowStageLayer(stage->overlay(), state);
}

} // namespace tarvo
