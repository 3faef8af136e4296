/*
 * Builds the panel for a chosen studio tool and ties it to the workspace in both directions. Going
 * out, the panel's callbacks change the settings, call the workspace directly, or start a
 * coroutine whose task is handed to the caller's run function. Coming back, a published state is
 * turned into the panel's values and shown again, so a callback for a setting does not touch the
 * panel itself. The callbacks borrow the workspace by reference, which means it must still exist
 * whenever one of them fires. The merge panel stands apart: it gets the workspace itself and is
 * not wired here.
 */
#include "features/converter/presentation/widgets/studio_tool_panels.h"

#include "features/converter/domain/services/studio_recipes.h"
#include "features/converter/presentation/state/studio_workspace.h"
#include "features/converter/presentation/widgets/studio_audio_panels.h"
#include "features/converter/presentation/widgets/studio_blur_panel.h"
#include "features/converter/presentation/widgets/studio_compress_panel.h"
#include "features/converter/presentation/widgets/studio_convert_panel.h"
#include "features/converter/presentation/widgets/studio_frames_panels.h"
#include "features/converter/presentation/widgets/studio_merge_panel.h"
#include "features/converter/presentation/widgets/studio_music_panel.h"
#include "features/converter/presentation/widgets/studio_overlay_panel.h"
#include "features/converter/presentation/widgets/studio_speed_panel.h"
#include "features/converter/presentation/widgets/studio_subtitle_panel.h"
#include "features/converter/presentation/widgets/studio_transform_panels.h"
#include "features/converter/presentation/widgets/studio_trim_panel.h"

#include <QPointer>

#include <memory>
#include <type_traits>

namespace tarvo {

namespace {

// Shows a panel anew from each published state until the panel goes.
template <typename Panel, typename Show>
Panel* studioFollowState(Panel* panel, StudioWorkspace& workspace, Show show)
{
    // The panel can be held as a plain pointer because it is the context object of the connection
    // below, and Qt drops that connection when the panel is destroyed. The workspace is held by a
    // guarded pointer, which turns null once the workspace is gone.
    QPointer<StudioWorkspace> ws(&workspace);
    auto refresh = [panel, ws, show] {
        if (ws)
            show(*panel, ws->state());
    };
    // Passing the panel as context is what ends the updates with it; without the context, refresh
    // would later run on a deleted panel.
    QObject::connect(&workspace, &StudioWorkspace::stateChanged, panel, refresh);
    // The signal only reports later changes, so the panel is filled once by hand here. Otherwise
    // it would stand with its initial values until the next published state.
    refresh();
    return panel;
}

QWidget* studioTrimPanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioTrimPanel::Callbacks callbacks;
    // The helper returns a whole new settings value from the old one and the new range, and that
    // value replaces the old. Start and end are captured by copy, so the change does not depend on
    // the callback's arguments still being there.
    callbacks.onRangeChanged = [&ws](qint64 start, qint64 end) {
        ws.updateSettings([start, end](StudioSettings& s, const StudioSource&) { s = studioWithTrimSelection(s, start, end); });
    };
    callbacks.onModeChanged = [&ws](StudioTrimMode mode) {
        ws.updateSettings([mode](StudioSettings& s, const StudioSource&) { s.trimMode = mode; });
    };
    callbacks.onAddCut = [&ws] { ws.updateSettings([](StudioSettings& s, const StudioSource&) { s = studioWithCutAdded(s); }); };
    callbacks.onRemoveCut = [&ws](int index) {
        ws.updateSettings([index](StudioSettings& s, const StudioSource&) { s = studioWithCutRemoved(s, index); });
    };
    // Calling process() creates the task, and run takes it over. The runner is captured by copy
    // because the callback outlives this function, while the workspace is only borrowed.
    callbacks.onProcess = [&ws, run] { run(ws.process()); };
    // The show function reads the settings afresh from the state it is given and keeps nothing
    // between calls. The values in braces are matched by position, so their order has to follow
    // the order the panel expects.
    return studioFollowState(new StudioTrimPanel(callbacks, parent), ws, [](StudioTrimPanel& panel, const StudioState& state) {
        const StudioSettings& s = state.settings;
        panel.setValues({state.source().durationMs(), s.trimStartMs, s.trimEndMs, s.trimMode, s.cuts});
    });
}

QWidget* studioSpeedPanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioSpeedPanel::Callbacks callbacks;
    // The factor is stored as the panel gives it; no range is applied here, so limits have to come
    // from the panel or from the code that uses the speed.
    callbacks.onSpeedChanged = [&ws](double factor) {
        ws.updateSettings([factor](StudioSettings& s, const StudioSource&) { s.speed = factor; });
    };
    callbacks.onProcess = [&ws, run] { run(ws.process()); };
    return studioFollowState(new StudioSpeedPanel(callbacks, parent), ws,
                             [](StudioSpeedPanel& panel, const StudioState& state) { panel.setValues(state.settings.speed); });
}


using StudioChange = std::function<void(StudioSettings&, const StudioSource&)>;

// A callback that changes the settings and is done.
template <typename... Args>
std::function<void(Args...)> studioChangeOn(StudioWorkspace& ws,
                                            std::type_identity_t<std::function<void(StudioSettings&, const StudioSource&, Args...)>> change)
{
    // Args come from the explicit template arguments alone, since type_identity_t keeps the change
    // parameter out of deduction; that is what lets a bare lambda be passed. For example,
    // studioChangeOn<double> takes a lambda of settings, source and double, and gives back a
    // std::function<void(double)> that a panel can call with just the number.
    return [&ws, change](Args... args) {
        // The change and its arguments are copied into the inner function, so it owns what it
        // needs however the workspace handles it.
        ws.updateSettings([change, args...](StudioSettings& s, const StudioSource& src) { change(s, src, args...); });
    };
}

std::function<void()> studioProcessOf(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run)
{
    // The task is made anew at each press, not when the panel is built, so processing starts from
    // the workspace as it is at that moment.
    return [&ws, run] { run(ws.process()); };
}

QWidget* studioCompressPanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioCompressPanel::Callbacks callbacks;
    // The mode goes through a helper that also sees the source, whereas level, resolution and
    // codec below are plain assignments. A new mode therefore may not be written straight into the
    // field without passing by that helper.
    callbacks.onModeChanged = studioChangeOn<StudioCompressMode>(ws, [](StudioSettings& s, const StudioSource& src, StudioCompressMode mode) {
        s = studioWithCompressMode(s, src, mode);
    });
    callbacks.onTargetMbChanged = studioChangeOn<double>(ws, [](StudioSettings& s, const StudioSource&, double mb) { s.compressTargetMB = mb; });
    callbacks.onLevelChanged = studioChangeOn<StudioCompressLevel>(ws, [](StudioSettings& s, const StudioSource&, StudioCompressLevel level) {
        s.compressLevel = level;
    });
    callbacks.onResolutionChanged = studioChangeOn<ResolutionOption>(ws, [](StudioSettings& s, const StudioSource&, ResolutionOption option) {
        s.compressRes = option;
    });
    callbacks.onH265Changed = studioChangeOn<bool>(ws, [](StudioSettings& s, const StudioSource&, bool on) { s.compressH265 = on; });
    callbacks.onProcess = studioProcessOf(ws, run);
    return studioFollowState(new StudioCompressPanel(callbacks, parent), ws, [](StudioCompressPanel& panel, const StudioState& state) {
        // The source is taken once and used for the four values derived from it, so audio-only,
        // the size target's availability, the size and the estimate describe the same file.
        const StudioSource source = state.source();
        const StudioSettings& s = state.settings;
        // The estimate is worked out again on each refresh from the current source and settings,
        // so it follows a change of level, resolution or mode without being stored.
        panel.setValues({source.audioOnly(), s.compressLevel, s.compressRes, s.compressH265, s.compressMode, studioCanTargetSize(source),
                         s.compressTargetMB, source.sizeMB(), studioCompressEstBytes(source, s)});
    });
}

QWidget* studioConvertPanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioConvertPanel::Callbacks callbacks;
    callbacks.onFormatChanged = studioChangeOn<OutputFormat>(ws, [](StudioSettings& s, const StudioSource&, OutputFormat f) { s.convertFormat = f; });
    callbacks.onQualityChanged = studioChangeOn<StudioQuality>(ws, [](StudioSettings& s, const StudioSource&, StudioQuality q) { s.convertQuality = q; });
    callbacks.onAudioKbpsChanged = studioChangeOn<int>(ws, [](StudioSettings& s, const StudioSource&, int kbps) { s.convertAudioKbps = kbps; });
    // Start and length of the clip pass through helpers that are given the source, while frame
    // rate and width further down are stored as they come. Keep the two clip edits on that path,
    // so that both are settled against the same file.
    callbacks.gif.onStartChanged = studioChangeOn<qint64>(ws, [](StudioSettings& s, const StudioSource& src, qint64 ms) {
        s = studioWithClipStart(s, src, ms);
    });
    callbacks.gif.onLengthChanged = studioChangeOn<qint64>(ws, [](StudioSettings& s, const StudioSource& src, qint64 ms) {
        s = studioWithClipLength(s, src, ms);
    });
    callbacks.gif.onFpsChanged = studioChangeOn<int>(ws, [](StudioSettings& s, const StudioSource&, int fps) { s.gifFps = fps; });
    callbacks.gif.onWidthChanged = studioChangeOn<int>(ws, [](StudioSettings& s, const StudioSource&, int width) { s.gifWidth = width; });
    callbacks.onProcess = studioProcessOf(ws, run);
    return studioFollowState(new StudioConvertPanel(callbacks, StudioPlayback::standard(), parent), ws, [](StudioConvertPanel& panel, const StudioState& state) {
        const StudioSource source = state.source();
        const StudioSettings& s = state.settings;
        StudioConvertPanel::Values values;
        values.targets = studioConvertTargets(source);
        // The panel shows the format worked out from source and settings, not the raw
        // convertFormat. The stored choice and the one displayed can therefore differ, and code
        // that needs what the user sees must ask the same helper.
        values.format = studioEffectiveConvertFormat(source, s);
        values.quality = s.convertQuality;
        values.audioKbps = s.convertAudioKbps;
        // The clip's upper limit travels with the values as kStudioMaxClipMs, and the closing
        // empty braces leave the last member at its default.
        values.gif = {source.path, source.durationMs(), s.gifStartMs, s.gifLengthMs, kStudioMaxClipMs, s.gifFps, s.gifWidth, s.gifSeekGen, s.gifSeekMs, {}};
        panel.setValues(values);
    });
}

// Looks for the engine again; the card says what was found, even when nothing changed.
QCoro::Task<> studioSearchEngine(StudioWorkspace& ws, std::shared_ptr<bool> looking, std::function<void()> showAgain)
{
    // Being a coroutine, this keeps its by-value parameters in its frame, so the flag and
    // showAgain survive the wait even if the panel is gone by then. The workspace is a reference
    // and gets no such protection: it must last until the search ends.
    QCoro::Task<> search = ws.refreshDfPath();
    co_await search;
    *looking = false;
    // The flag has to be cleared before this call, because showing reads it; in the other order
    // the card would go on saying that it is looking. The direct call is needed since a search
    // that changes nothing need not publish a state.
    showAgain();
}

QWidget* studioDenoisePanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    // One flag is shared by the show function, the button's callback and the search coroutine. It
    // lives outside the workspace's settings, so it is lost with the panel's callbacks and starts
    // as false for a new panel.
    auto looking = std::make_shared<bool>(false);
    // The panel is made after its callbacks; the look-again callback finds it here.
    auto made = std::make_shared<QPointer<StudioDenoisePanel>>();
    // This guard serves showAgain, which can run after a long search, when the panel or the
    // workspace may already have been deleted.
    QPointer<StudioWorkspace> wsGuard(&ws);
    // A running search wins over a known engine: with the flag set the card says looking even if
    // dfEnginePath holds a path. Once it is cleared, a path gives ready and no path gives absent.
    auto show = [looking](StudioDenoisePanel& p, const StudioState& state) {
        const StudioSettings& s = state.settings;
        p.setValues({s.noiseMethod, s.noiseStrength,
                     *looking ? StudioDenoisePanel::Engine::looking
                     : s.dfEnginePath ? StudioDenoisePanel::Engine::ready : StudioDenoisePanel::Engine::absent});
    };
    // Both pointers are tested because either object may go first. Until the panel is stored in
    // made, the inner pointer is null and the call does nothing.
    auto showAgain = [made, wsGuard, show] {
        if (*made && wsGuard)
            show(**made, wsGuard->state());
    };
    StudioDenoisePanel::Callbacks callbacks;
    callbacks.onMethodChanged = studioChangeOn<StudioNoiseMethod>(ws, [](StudioSettings& s, const StudioSource&, StudioNoiseMethod m) { s.noiseMethod = m; });
    callbacks.onStrengthChanged = studioChangeOn<StudioNoiseStrength>(ws, [](StudioSettings& s, const StudioSource&, StudioNoiseStrength v) {
        s.noiseStrength = v;
    });
    callbacks.onLookForEngine = [&ws, run, looking, showAgain] {
        *looking = true;
        // The flag is set and shown before the search starts. A QCoro task begins running as soon
        // as it is called, so a search that ends without waiting would clear the flag at once;
        // setting it afterwards would leave the card on looking for good.
        showAgain();
        run(studioSearchEngine(ws, looking, showAgain));
    };
    callbacks.onProcess = studioProcessOf(ws, run);
    auto* panel = new StudioDenoisePanel(callbacks, parent);
    *made = panel;
    // The same show function serves the published states and showAgain, so a state that arrives in
    // the middle of a search still shows looking instead of ending it early.
    return studioFollowState(panel, ws, show);
}

QWidget* studioVolumePanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioVolumePanel::Callbacks callbacks;
    callbacks.onModeChanged = studioChangeOn<StudioVolumeMode>(ws, [](StudioSettings& s, const StudioSource&, StudioVolumeMode m) { s.volumeMode = m; });
    callbacks.onTargetChanged = studioChangeOn<int>(ws, [](StudioSettings& s, const StudioSource&, int lufs) { s.volumeNormTarget = lufs; });
    callbacks.onGainChanged = studioChangeOn<double>(ws, [](StudioSettings& s, const StudioSource&, double db) { s.volumeDb = db; });
    // The measurement's result does not come back through this callback. The panel picks up
    // loudnessLufs and loudnessBusy from the state at the next refresh.
    callbacks.onAnalyze = [&ws, run] { run(ws.analyzeLoudness()); };
    callbacks.onProcess = studioProcessOf(ws, run);
    return studioFollowState(new StudioVolumePanel(callbacks, parent), ws, [](StudioVolumePanel& panel, const StudioState& state) {
        panel.setValues({state.settings.volumeMode, state.settings.volumeNormTarget, state.settings.volumeDb, state.loudnessLufs,
                         state.loudnessBusy, state.source().audioOnly()});
    });
}

QWidget* studioDesilencePanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioSilencePanel::Callbacks callbacks;
    callbacks.onLevelChanged = studioChangeOn<StudioSilenceLevel>(ws, [](StudioSettings& s, const StudioSource&, StudioSilenceLevel l) {
        s.desilenceLevel = l;
    });
    // As with the loudness, the scan reports through the state: the found silences and the
    // scanning flag reach the panel in the show function below.
    callbacks.onScan = [&ws, run] { run(ws.analyzeSilencePreview()); };
    callbacks.onProcess = studioProcessOf(ws, run);
    return studioFollowState(new StudioSilencePanel(callbacks, parent), ws, [](StudioSilencePanel& panel, const StudioState& state) {
        panel.setValues({state.settings.desilenceLevel, state.source().durationMs(), state.silences, state.silenceScanning});
    });
}

QWidget* studioVocalsPanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioVocalsPanel::Callbacks callbacks;
    callbacks.onKeepBassChanged = studioChangeOn<bool>(ws, [](StudioSettings& s, const StudioSource&, bool on) { s.vocalsKeepBass = on; });
    callbacks.onProcess = studioProcessOf(ws, run);
    return studioFollowState(new StudioVocalsPanel(callbacks, parent), ws,
                             [](StudioVocalsPanel& panel, const StudioState& state) { panel.setValues(state.settings.vocalsKeepBass); });
}

QWidget* studioMusicPanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioMusicPanel::Callbacks callbacks;
    callbacks.onPickMusic = [&ws, run] { run(ws.pickMusic()); };
    // Clearing empties the optional path and leaves level, fade and the other music settings
    // alone, so they still apply to the next file picked.
    callbacks.onClearMusic = [&ws] { ws.updateSettings([](StudioSettings& s, const StudioSource&) { s.musicPath.reset(); }); };
    callbacks.onLevelChanged = studioChangeOn<double>(ws, [](StudioSettings& s, const StudioSource&, double v) { s.musicLevel = v; });
    callbacks.onReplaceChanged = studioChangeOn<bool>(ws, [](StudioSettings& s, const StudioSource&, bool on) { s.musicReplace = on; });
    callbacks.onFadeChanged = studioChangeOn<double>(ws, [](StudioSettings& s, const StudioSource&, double v) { s.musicFadeSec = v; });
    callbacks.onFadeVideoChanged = studioChangeOn<bool>(ws, [](StudioSettings& s, const StudioSource&, bool on) { s.musicFadeVideo = on; });
    callbacks.onProcess = studioProcessOf(ws, run);
    return studioFollowState(new StudioMusicPanel(callbacks, parent), ws, [](StudioMusicPanel& panel, const StudioState& state) {
        const StudioSettings& s = state.settings;
        // As long as the file's info is not there, the last value is true, so sound is assumed
        // until known otherwise. Info with hasAudio false gives false; info with hasAudio true
        // gives true.
        panel.setValues({s.musicPath, s.musicLevel, s.musicReplace, s.musicFadeSec, s.musicFadeVideo,
                         !state.info || state.info->hasAudio});
    });
}

QWidget* studioTransformPanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioTransformPanel::Callbacks callbacks;
    // Wraps an edit that needs no argument from the panel. The edit is copied into the callback,
    // since the parameter c ends with this call.
    auto change = [&ws](StudioChange c) { return [&ws, c] { ws.updateSettings(c); }; };
    // A left turn is three right turns, which keeps the count within 0 to 3: from 0 it goes to 3,
    // from 1 to 0. Subtracting one instead would give -1 at 0, because the remainder of a negative
    // number is negative in C++.
    callbacks.onRotateLeft = change([](StudioSettings& s, const StudioSource&) { s.rotateQuarters = (s.rotateQuarters + 3) % 4; });
    // The remainder closes the circle: after 3 comes 0.
    callbacks.onRotateRight = change([](StudioSettings& s, const StudioSource&) { s.rotateQuarters = (s.rotateQuarters + 1) % 4; });
    callbacks.onFlipH = change([](StudioSettings& s, const StudioSource&) { s.flipH = !s.flipH; });
    callbacks.onFlipV = change([](StudioSettings& s, const StudioSource&) { s.flipV = !s.flipV; });
    // Only rotation, flips and crop go back to their defaults. The settings object is shared by
    // the other tools, so replacing it whole would wipe their choices too.
    callbacks.onReset = change([](StudioSettings& s, const StudioSource&) {
        s.rotateQuarters = 0;
        s.flipH = false;
        s.flipV = false;
        s.cropRect = StudioRelRect{};
    });
    // An empty ratio means no fixed crop and puts the default rectangle back. A given ratio is
    // turned into a centred rectangle with the help of the source and the current settings, and is
    // read only after the test that it is there.
    callbacks.onCropRatio = studioChangeOn<std::optional<double>>(ws, [](StudioSettings& s, const StudioSource& src, std::optional<double> r) {
        s.cropRect = r ? studioCenteredCropRect(src, s, *r) : StudioRelRect{};
    });
    callbacks.onProcess = studioProcessOf(ws, run);
    return studioFollowState(new StudioTransformPanel(callbacks, parent), ws, [](StudioTransformPanel& panel, const StudioState& state) {
        const StudioSettings& s = state.settings;
        // The panel learns only whether a crop is active, not its rectangle or the ratio that led
        // to it.
        panel.setValues({s.rotateQuarters, s.flipH, s.flipV, studioCropActive(s)});
    });
}

QWidget* studioResizePanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioResizePanel::Callbacks callbacks;
    callbacks.onTarget = studioChangeOn<StudioSocialTarget>(ws, [](StudioSettings& s, const StudioSource&, StudioSocialTarget t) { s.resizeTarget = t; });
    callbacks.onFill = studioChangeOn<StudioResizeFill>(ws, [](StudioSettings& s, const StudioSource&, StudioResizeFill f) { s.resizeFill = f; });
    callbacks.onProcess = studioProcessOf(ws, run);
    // The still provider is asked for once, when the panel is built, and is not renewed by later
    // states; what changes with the file comes through the values.
    return studioFollowState(new StudioResizePanel(callbacks, ws.inputStill(), parent), ws, [](StudioResizePanel& panel, const StudioState& state) {
        const auto [w, h] = studioResizeDims(state.settings.resizeTarget);
        // Info may be missing, and so may the width within it, so both are tested before the value
        // is read. Zero then stands for an unknown size: info with a width but no height gives,
        // say, 1920 and 0.
        const int sourceWidth = state.info && state.info->width ? *state.info->width : 0;
        const int sourceHeight = state.info && state.info->height ? *state.info->height : 0;
        panel.setValues({state.settings.resizeTarget, state.settings.resizeFill, w, h, state.filePath.value_or(QString()),
                         state.source().frameAspect(), sourceWidth, sourceHeight});
    });
}

QWidget* studioLoopPanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioLoopPanel::Callbacks callbacks;
    callbacks.onMode = studioChangeOn<StudioLoopMode>(ws, [](StudioSettings& s, const StudioSource&, StudioLoopMode m) { s.loopMode = m; });
    callbacks.onRepeatCount = studioChangeOn<int>(ws, [](StudioSettings& s, const StudioSource&, int n) { s.loopCount = n; });
    callbacks.onProcess = studioProcessOf(ws, run);
    return studioFollowState(new StudioLoopPanel(callbacks, parent), ws, [](StudioLoopPanel& panel, const StudioState& state) {
        panel.setValues({state.settings.loopMode, state.settings.loopCount, state.source().durationMs()});
    });
}

QWidget* studioFramesPanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioFramesPanel::Callbacks callbacks;
    // The panel's two modes are a single boolean here: true means frames at an interval. The
    // seconds are kept in their own field, so switching modes does not lose them.
    callbacks.onModeChanged = studioChangeOn<bool>(ws, [](StudioSettings& s, const StudioSource&, bool every) { s.framesInterval = every; });
    callbacks.onIntervalChanged = studioChangeOn<int>(ws, [](StudioSettings& s, const StudioSource&, int seconds) { s.framesEverySec = seconds; });
    callbacks.onFormatChanged = studioChangeOn<QString>(ws, [](StudioSettings& s, const StudioSource&, QString format) { s.framesFormat = format; });
    callbacks.onProcess = studioProcessOf(ws, run);
    return studioFollowState(new StudioFramesPanel(callbacks, parent), ws, [](StudioFramesPanel& panel, const StudioState& state) {
        const StudioSettings& s = state.settings;
        panel.setValues({s.framesInterval, s.framesEverySec, s.framesFormat});
    });
}

QWidget* studioAudioVideoPanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    using Mode = StudioAudioVideoPanel::Mode;
    StudioAudioVideoPanel::Callbacks callbacks;
    // The panel has its own mode type, apart from the settings' one, and it is translated here and
    // back again in the show function. Both ways, whatever is not cover becomes waveform, so a
    // third mode would need a change in both places.
    callbacks.onModeChanged = studioChangeOn<Mode>(ws, [](StudioSettings& s, const StudioSource&, Mode mode) {
        s.audioVidMode = mode == Mode::cover ? StudioAudioVidMode::cover : StudioAudioVidMode::waveform;
    });
    callbacks.onWaveColorChanged = studioChangeOn<QString>(ws, [](StudioSettings& s, const StudioSource&, QString color) { s.waveColor = color; });
    callbacks.onPickCover = [&ws, run] { run(ws.pickCoverImage()); };
    callbacks.onProcess = studioProcessOf(ws, run);
    return studioFollowState(new StudioAudioVideoPanel(callbacks, parent), ws, [](StudioAudioVideoPanel& panel, const StudioState& state) {
        const StudioSettings& s = state.settings;
        panel.setValues({s.audioVidMode == StudioAudioVidMode::cover ? Mode::cover : Mode::waveform, s.waveColor, s.coverPath});
    });
}

QWidget* studioOverlayPanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    using Caption = StudioCaption;
    // An edit of the selected caption; nothing while none is selected.
    auto onCaption = [&ws]<typename T>(std::function<void(Caption&, T)> edit) {
        // The edit is wrapped twice: the outer function takes the panel's value, the inner one
        // applies it to the settings through studioWithSelCaption, which picks the caption.
        // Callers thus write only the change of one field and never deal with an index.
        return std::function<void(T)>([&ws, edit](T value) {
            ws.updateSettings([edit, value](StudioSettings& s, const StudioSource&) {
                s = studioWithSelCaption(s, [&](Caption& c) { edit(c, value); });
            });
        });
    };
    StudioOverlayPanel::Callbacks callbacks;
    callbacks.onMode = studioChangeOn<StudioOverlayMode>(ws, [](StudioSettings& s, const StudioSource&, StudioOverlayMode m) { s.overlayMode = m; });
    callbacks.onAddCaption = [&ws] {
        // The new caption is made with the source's duration at the moment of the click, not one
        // remembered from when the panel was built.
        ws.updateSettings([](StudioSettings& s, const StudioSource& src) { s = studioWithCaptionAdded(s, src.durationMs()); });
    };
    callbacks.onSelectCaption = studioChangeOn<int>(ws, [](StudioSettings& s, const StudioSource&, int i) { s = studioWithCaptionSelected(s, i); });
    callbacks.onRemoveCaption = studioChangeOn<int>(ws, [](StudioSettings& s, const StudioSource&, int i) { s = studioWithCaptionRemoved(s, i); });
    callbacks.onCaptionText = studioChangeOn<QString>(ws, [](StudioSettings& s, const StudioSource&, QString t) { s = studioWithCaptionText(s, t); });
    // The type is spelled out through operator() because it cannot be deduced from a lambda meant
    // for a std::function parameter, and a template lambda has no shorter way to name it.
    callbacks.onCaptionSize = onCaption.operator()<int>([](Caption& c, int size) { c.fontSize = size; });
    callbacks.onCaptionColour = onCaption.operator()<QString>([](Caption& c, QString colour) { c.color = colour; });
    callbacks.onCaptionOutline = onCaption.operator()<bool>([](Caption& c, bool on) { c.outline = on; });
    callbacks.onCaptionFont = onCaption.operator()<QString>([](Caption& c, QString font) { c.font = font; });
    callbacks.onCaptionBgBar = onCaption.operator()<bool>([](Caption& c, bool on) { c.bgBar = on; });
    callbacks.onCaptionTimed = onCaption.operator()<bool>([](Caption& c, bool on) { c.timed = on; });
    // Start and end change together in one update, so no state is published with a new start
    // beside an old end.
    callbacks.onCaptionRange = [&ws](qint64 start, qint64 end) {
        ws.updateSettings([start, end](StudioSettings& s, const StudioSource&) { s = studioWithCaptionRange(s, start, end); });
    };
    callbacks.onPickLogo = [&ws, run] { run(ws.pickLogo()); };
    callbacks.onLogoScale = studioChangeOn<double>(ws, [](StudioSettings& s, const StudioSource&, double v) { s.logoScale = v; });
    callbacks.onProcess = studioProcessOf(ws, run);
    return studioFollowState(new StudioOverlayPanel(callbacks, parent), ws, [](StudioOverlayPanel& panel, const StudioState& state) {
        const StudioSettings& s = state.settings;
        panel.setValues({s.overlayMode, s.captions, s.selCaption, s.captionText, state.source().durationMs(), s.logoPath, s.logoScale});
    });
}

QWidget* studioBlurPanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioBlurPanel::Callbacks callbacks;
    callbacks.onTrackingChanged = studioChangeOn<bool>(ws, [](StudioSettings& s, const StudioSource&, bool on) { s.blurTracking = on; });
    callbacks.onBlurTypeChanged = studioChangeOn<StudioBlurType>(ws, [](StudioSettings& s, const StudioSource&, StudioBlurType t) { s.blurType = t; });
    callbacks.onStrengthChanged = studioChangeOn<int>(ws, [](StudioSettings& s, const StudioSource&, int v) { s.blurStrength = v; });
    // An index outside the list is ignored and the old selection stays. With two regions 0 and 1
    // are accepted, while -1 and 2 change nothing; this matters when a click refers to an area
    // that has since been removed.
    callbacks.onSelectArea = studioChangeOn<int>(ws, [](StudioSettings& s, const StudioSource&, int i) {
        if (i >= 0 && i < s.blurRegions.size())
            s.selBlurRegion = i;
    });
    callbacks.onAddArea = [&ws] { ws.updateSettings([](StudioSettings& s, const StudioSource&) { s = studioWithBlurRegionAdded(s); }); };
    callbacks.onRemoveArea = studioChangeOn<int>(ws, [](StudioSettings& s, const StudioSource&, int i) { s = studioWithBlurRegionRemoved(s, i); });
    callbacks.onPinHere = [&ws] { ws.updateSettings([](StudioSettings& s, const StudioSource&) { s = studioWithBlurPinned(s); }); };
    callbacks.onRemoveKey = studioChangeOn<int>(ws, [](StudioSettings& s, const StudioSource&, int i) { s = studioWithBlurKeyRemoved(s, i); });
    callbacks.onProcess = studioProcessOf(ws, run);
    return studioFollowState(new StudioBlurPanel(callbacks, parent), ws, [](StudioBlurPanel& panel, const StudioState& state) {
        const StudioSettings& s = state.settings;
        // The panel gets only the times of the keys, in the order of the list. That order must be
        // kept, since onRemoveKey hands back an index which is applied to the settings' keys.
        QList<qint64> times;
        for (const StudioBlurKey& key : s.blurKeys)
            times << key.timeMs;
        // The count is cast to int because braces do not allow a narrowing conversion from a
        // container's wider size type.
        panel.setValues({s.blurType, s.blurStrength, s.blurTracking, int(s.blurRegions.size()), s.selBlurRegion, times});
    });
}

QWidget* studioSubtitlePanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioSubtitlePanel::Callbacks c;
    // Unlike the other tools, subtitles call the workspace's own methods instead of editing the
    // settings. Those that return a task go through run; the others, such as closing a track or
    // selecting a line, are plain calls.
    c.onOpenTrack = [&ws, run](int i) { run(ws.openTrack(i)); };
    c.onCloseTrack = [&ws] { ws.closeTrack(); };
    // The language arrives by value and is moved on into the call, so the callback keeps no copy.
    // An empty copyFrom means that no track is named to copy from.
    c.onAddTrack = [&ws, run](QString lang, std::optional<int> copyFrom) { run(ws.addSubTrack(std::move(lang), copyFrom)); };
    c.onImportTrack = [&ws, run](QString lang) { run(ws.importSubTrack(std::move(lang))); };
    c.onTranscribe = [&ws, run](QString lang) { run(ws.transcribe(std::move(lang))); };
    c.onCancelTranscribe = [&ws] { ws.cancelTranscribe(); };
    c.onQualityChanged = [&ws](WhisperQuality q) { ws.setSttQuality(q); };
    c.onTranslateChanged = [&ws](bool on) { ws.setSttTranslate(on); };
    c.onRemoveTrack = [&ws](int i) { ws.removeSubTrack(i); };
    c.onTrackLanguage = [&ws](int i, QString key) { ws.setTrackLanguage(i, key); };
    c.onShiftTrack = [&ws, run](int i, qint64 ms) { run(ws.shiftTrack(i, ms)); };
    c.onExportSrt = [&ws, run](int i) { run(ws.exportTrackSrt(i)); };
    c.onBurnTrack = [&ws, run](int i) { run(ws.burnTrack(i)); };
    c.onSaveVideo = [&ws, run] { run(ws.applySubTracks()); };
    c.onSelectLine = [&ws](int i) { ws.selectSubLine(i); };
    c.onRemoveLine = [&ws](int i) { ws.removeSubLine(i); };
    c.onAddLine = [&ws] { ws.addSubLine(); };
    c.onClearText = [&ws] { ws.clearOpenTrackText(); };
    c.onLineTextChanged = [&ws](QString text) { ws.setSubLineText(text); };
    // Edges are numbered: 0 is the start of the line and 1 its end. The nudge callback below
    // passes the panel's edge number on unchanged, so the panel has to use the same numbering.
    c.onStartToPlayhead = [&ws] { ws.setSubLineEdgeFromPlayhead(0); };
    c.onEndToPlayhead = [&ws] { ws.setSubLineEdgeFromPlayhead(1); };
    c.onNudge = [&ws](int edge, qint64 ms) { ws.nudgeSubLine(edge, ms); };
    auto* panel = new StudioSubtitlePanel(c, parent);
    // The play position has its own signal and bypasses the state. Sent through setValues, each
    // step of playback would rebuild the whole set of tracks and lines just to move a mark.
    // Connected before the tracks are asked for, the panel also misses no position sent meanwhile.
    QObject::connect(&ws, &StudioWorkspace::subPositionChanged, panel, &StudioSubtitlePanel::setPlayhead);
    // Called before the first show, so whatever this changes at once is already in the values the
    // panel starts with; later changes arrive through stateChanged.
    ws.ensureSubTracks();
    // The show function needs the workspace besides the state, for the remaining time, so it
    // carries its own guarded pointer.
    QPointer<StudioWorkspace> guard(&ws);
    return studioFollowState(panel, ws, [guard](StudioSubtitlePanel& p, const StudioState& s) {
        // The index is checked here before it is used below to fetch the lines. With two tracks, 0
        // and 1 count as open, while -1 or 2 give an empty list of lines. The panel still receives
        // the raw index in openTrack.
        const bool open = s.openTrackIndex >= 0 && s.openTrackIndex < s.subTracks.size();
        StudioSubtitlePanel::Values v;
        v.tracks = s.subTracks;
        v.openTrack = s.openTrackIndex;
        // The notice covers two waits: a track being loaded, and the list of tracks not being
        // ready yet. Either one is enough, so it shows from the start until the tracks are known.
        v.readingTrack = s.trackLoading || !s.subTracksReady;
        v.saving = s.subApplying;
        v.openLines = open ? s.subTracks[s.openTrackIndex].lines : QList<SubtitleLine>();
        v.selectedLine = s.selLineIndex;
        v.lineText = s.lineText;
        v.quality = s.sttQuality;
        v.translateToEnglish = s.sttTranslate;
        v.transcribing = s.transcribing;
        v.transcribeProgress = s.sttProgress;
        v.transcribeStage = s.sttStage;
        // The remaining time is not part of the state but asked of the workspace, so the text is
        // only as fresh as the last published state.
        v.transcribeEta = guard ? guard->sttEta() : QString();
        p.setValues(v);
    });
}

} // namespace

// Gives the new panel to the parent, or to the caller when there is no parent. The runner can be
// moved in each case because only one case is ever carried out.
QWidget* createStudioToolPanel(StudioToolId tool, StudioWorkspace& workspace, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    switch (tool) {
    case StudioToolId::trim: return studioTrimPanelFor(workspace, std::move(run), parent);
    case StudioToolId::speed: return studioSpeedPanelFor(workspace, std::move(run), parent);
    case StudioToolId::compress: return studioCompressPanelFor(workspace, std::move(run), parent);
    case StudioToolId::convert: return studioConvertPanelFor(workspace, std::move(run), parent);
    case StudioToolId::denoise: return studioDenoisePanelFor(workspace, std::move(run), parent);
    case StudioToolId::volume: return studioVolumePanelFor(workspace, std::move(run), parent);
    case StudioToolId::desilence: return studioDesilencePanelFor(workspace, std::move(run), parent);
    case StudioToolId::vocals: return studioVocalsPanelFor(workspace, std::move(run), parent);
    case StudioToolId::music: return studioMusicPanelFor(workspace, std::move(run), parent);
    case StudioToolId::transform: return studioTransformPanelFor(workspace, std::move(run), parent);
    case StudioToolId::resize: return studioResizePanelFor(workspace, std::move(run), parent);
    case StudioToolId::loop: return studioLoopPanelFor(workspace, std::move(run), parent);
    // The merge panel is built directly on the workspace, without callbacks or studioFollowState,
    // so a change to the shared wiring above does not reach it.
    case StudioToolId::merge: return new StudioMergePanel(workspace, std::move(run), parent);
    case StudioToolId::subtitles: return studioSubtitlePanelFor(workspace, std::move(run), parent);
    case StudioToolId::overlay: return studioOverlayPanelFor(workspace, std::move(run), parent);
    case StudioToolId::blur: return studioBlurPanelFor(workspace, std::move(run), parent);
    case StudioToolId::frames: return studioFramesPanelFor(workspace, std::move(run), parent);
    case StudioToolId::tovideo: return studioAudioVideoPanelFor(workspace, std::move(run), parent);
    // A tool without a panel here gives null, so the caller must test the result before using it.
    // The default also keeps the compiler from having to point out a newly added tool, which would
    // simply get no panel until it has a case.
    default: return nullptr;
    }
}

} // namespace tarvo
