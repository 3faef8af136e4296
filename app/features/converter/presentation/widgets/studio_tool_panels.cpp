#include "features/converter/presentation/widgets/studio_tool_panels.h"

#include "features/converter/domain/services/studio_recipes.h"
#include "features/converter/presentation/state/studio_workspace.h"
#include "core/widgets/edit_panel_parts.h"
#include "features/converter/domain/services/studio_formatting.h"
#include "features/converter/presentation/widgets/studio_choices_panel.h"
#include "features/converter/presentation/widgets/studio_merge_panel.h"
#include "features/converter/presentation/widgets/studio_panel_parts.h"
#include "features/converter/presentation/widgets/studio_speed_panel.h"
#include "features/converter/presentation/widgets/studio_subtitle_panel.h"
#include "features/converter/presentation/widgets/studio_trim_panel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo {

namespace {

// Shows a panel anew from each published state until the panel goes.
template <typename Panel, typename Show>
Panel* studioFollowState(Panel* panel, StudioWorkspace& workspace, Show show)
{
    QPointer<StudioWorkspace> ws(&workspace);
    auto refresh = [panel, ws, show] {
        if (ws)
            show(*panel, ws->state());
    };
    QObject::connect(&workspace, &StudioWorkspace::stateChanged, panel, refresh);
    refresh();
    return panel;
}

QWidget* studioTrimPanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioTrimPanel::Callbacks callbacks;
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
    callbacks.onProcess = [&ws, run] { run(ws.process()); };
    return studioFollowState(new StudioTrimPanel(callbacks, parent), ws, [](StudioTrimPanel& panel, const StudioState& state) {
        const StudioSettings& s = state.settings;
        panel.setValues({state.source().durationMs(), s.trimStartMs, s.trimEndMs, s.trimMode, s.cuts});
    });
}

QWidget* studioSpeedPanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioSpeedPanel::Callbacks callbacks;
    callbacks.onSpeedChanged = [&ws](double factor) {
        ws.updateSettings([factor](StudioSettings& s, const StudioSource&) { s.speed = factor; });
    };
    callbacks.onProcess = [&ws, run] { run(ws.process()); };
    return studioFollowState(new StudioSpeedPanel(callbacks, parent), ws,
                             [](StudioSpeedPanel& panel, const StudioState& state) { panel.setValues(state.settings.speed); });
}


using StudioChange = std::function<void(StudioSettings&, const StudioSource&)>;

// A panel of choice rows that follows the workspace.
StudioChoicesPanel* studioChoicesFor(const QString& name, QWidget* parent)
{
    return new StudioChoicesPanel(name, parent);
}

QWidget* studioFollowChoices(StudioChoicesPanel* panel, StudioWorkspace& ws)
{
    return studioFollowState(panel, ws, [](StudioChoicesPanel& p, const StudioState& state) { p.setValues(state); });
}

QString studioToolText(const char* key)
{
    return studioPanelText(QLatin1String(key));
}

// A toggle bound to one flag of the settings.
QWidget* studioToggleRow(const QString& title, const QString& name, StudioChoicesPanel* panel, StudioWorkspace& ws,
                         std::function<bool(const StudioSettings&)> read, std::function<void(StudioSettings&, bool)> write,
                         StudioChoicesPanel::When when = {})
{
    auto* box = new QCheckBox(title, panel);
    box->setObjectName(name);
    QObject::connect(box, &QCheckBox::clicked, panel, [&ws, write](bool on) {
        ws.updateSettings([write, on](StudioSettings& s, const StudioSource&) { write(s, on); });
    });
    panel->addRow(box, [box, read](const StudioState& state) { box->setChecked(read(state.settings)); }, std::move(when));
    return box;
}

// A slider over whole steps of a real setting, with its value text at the right.
void studioSliderRow(const QString& label, const QString& name, StudioChoicesPanel* panel, StudioWorkspace& ws, double min,
                     double max, double step, std::function<double(const StudioSettings&)> read,
                     std::function<void(StudioSettings&, double)> write, std::function<QString(double)> text,
                     StudioChoicesPanel::When when = {})
{
    auto* row = new QWidget(panel);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(studioFieldLabel(label, row));
    auto* slider = new QSlider(Qt::Horizontal, row);
    slider->setObjectName(name);
    slider->setAccessibleName(label);
    slider->setRange(0, int(std::lround((max - min) / step)));
    line->addWidget(slider, 1);
    QLabel* value = editPlainLabel(QString(), row);
    value->setMinimumWidth(64);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(value);
    QObject::connect(slider, &QSlider::valueChanged, panel, [&ws, write, min, step](int position) {
        const double v = min + position * step;
        ws.updateSettings([write, v](StudioSettings& s, const StudioSource&) { write(s, v); });
    });
    panel->addRow(row, [slider, value, read, text, min, step](const StudioState& state) {
        const double v = read(state.settings);
        const QSignalBlocker quiet(slider);
        slider->setValue(int(std::lround((v - min) / step)));
        value->setText(text(v));
    }, std::move(when));
}

StudioChoicesPanel::Read studioRead(std::function<QVariant(const StudioSettings&)> read)
{
    return [read](const StudioState& s) { return read(s.settings); };
}

std::function<void(QVariant)> studioWrite(StudioWorkspace& ws, std::function<void(StudioSettings&, const QVariant&, const StudioSource&)> write)
{
    return [&ws, write](QVariant v) { ws.updateSettings([write, v](StudioSettings& s, const StudioSource& src) { write(s, v, src); }); };
}

QWidget* studioCompressPanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioChoicesPanel* panel = studioChoicesFor(QStringLiteral("studio-compress-panel"), parent);
    auto targetMode = [](const StudioState& s) {
        return s.settings.compressMode == StudioCompressMode::targetSize && studioCanTargetSize(s.source());
    };
    panel->addSegmented(studioToolText("compress.mode"), QStringLiteral("compress-mode"),
                        {{studioToolText("compress.byQuality"), QStringLiteral("quality")}, {studioToolText("compress.targetSize"), QStringLiteral("targetSize")}},
                        studioRead([](const StudioSettings& s) { return QVariant(studioCompressModeName(s.compressMode)); }),
                        studioWrite(ws, [](StudioSettings& s, const QVariant& v, const StudioSource& src) {
                            s = studioWithCompressMode(s, src, v.toString() == QLatin1String("targetSize") ? StudioCompressMode::targetSize : StudioCompressMode::quality);
                        }),
                        [](const StudioState& s) { return studioCanTargetSize(s.source()); });
    panel->addSegmented(studioToolText("compress.compression"), QStringLiteral("compress-level"),
                        {{studioToolText("level.light"), QStringLiteral("light")}, {studioToolText("level.balanced"), QStringLiteral("balanced")},
                         {studioToolText("level.strong"), QStringLiteral("strong")}},
                        studioRead([](const StudioSettings& s) { return QVariant(studioCompressLevelName(s.compressLevel)); }),
                        studioWrite(ws, [](StudioSettings& s, const QVariant& v, const StudioSource&) {
                            const QString n = v.toString();
                            s.compressLevel = n == QLatin1String("light") ? StudioCompressLevel::light
                                              : n == QLatin1String("strong") ? StudioCompressLevel::strong : StudioCompressLevel::balanced;
                        }),
                        [targetMode](const StudioState& s) { return !targetMode(s); });
    studioSliderRow(studioToolText("compress.targetSize"), QStringLiteral("compress-target"), panel, ws, 0.2, 100, 0.1,
                    [](const StudioSettings& s) { return s.compressTargetMB; },
                    [](StudioSettings& s, double v) { s.compressTargetMB = v; },
                    [](double v) { return (v >= 10 ? QString::number(std::lround(v)) : QString::number(v, 'f', 1)) + QStringLiteral(" MB"); },
                    targetMode);
    panel->addSegmented(studioToolText("compress.resolution"), QStringLiteral("compress-resolution"),
                        {{studioToolText("compress.originalResolution"), int(ResolutionOption::original)}, {QStringLiteral("1080p"), int(ResolutionOption::p1080)},
                         {QStringLiteral("720p"), int(ResolutionOption::p720)}, {QStringLiteral("480p"), int(ResolutionOption::p480)}},
                        studioRead([](const StudioSettings& s) { return QVariant(int(s.compressRes)); }),
                        studioWrite(ws, [](StudioSettings& s, const QVariant& v, const StudioSource&) { s.compressRes = ResolutionOption(v.toInt()); }),
                        [](const StudioState& s) { return !s.source().audioOnly(); });
    studioToggleRow(studioToolText("compress.h265Title"), QStringLiteral("compress-h265"), panel, ws,
                    [](const StudioSettings& s) { return s.compressH265; }, [](StudioSettings& s, bool on) { s.compressH265 = on; },
                    [](const StudioState& s) { return !s.source().audioOnly(); });
    panel->addCaption([targetMode](const StudioState& s) {
        const std::optional<qint64> bytes = studioCompressEstBytes(s.source(), s.settings);
        const bool target = targetMode(s);
        return studioToolText(target ? "compress.targetOutput" : "compress.estimatedOutput") + QStringLiteral("  ")
               + (target ? QString() : QStringLiteral("~")) + studioFormatBytes(bytes.value_or(0));
    }, [](const StudioState& s) { return studioCompressEstBytes(s.source(), s.settings).has_value(); }, QStringLiteral("compress-estimate"));
    panel->addProcess(studioToolText("compress.action"), [&ws, run] { run(ws.process()); });
    return studioFollowChoices(panel, ws);
}

QString studioEngineText(const StudioState& s)
{
    return s.settings.dfEnginePath ? l10n(QStringLiteral("converter.studio.maxEngine.ready"))
                                   : l10n(QStringLiteral("converter.studio.maxEngine.downloadFailed"));
}

// Looks for the engine again and says on the card what was found, even when nothing changed.
QCoro::Task<> studioSearchEngine(StudioWorkspace& ws, std::shared_ptr<bool> looking, QPointer<QPushButton> button, QPointer<QLabel> body)
{
    QPointer<StudioWorkspace> guard(&ws);
    QCoro::Task<> search = ws.refreshDfPath();
    co_await search;
    *looking = false;
    if (button)
        button->setEnabled(true);
    if (body && guard)
        body->setText(studioEngineText(guard->state()));
}

QWidget* studioDenoisePanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioChoicesPanel* panel = studioChoicesFor(QStringLiteral("studio-denoise-panel"), parent);
    auto maxMissing = [](const StudioState& s) { return s.settings.noiseMethod == StudioNoiseMethod::max && !s.settings.dfEnginePath; };
    panel->addSegmented(studioToolText("denoise.method"), QStringLiteral("denoise-method"),
                        {{studioToolText("denoise.methodBalanced"), int(StudioNoiseMethod::balanced)}, {studioToolText("denoise.methodVoice"), int(StudioNoiseMethod::voice)},
                         {studioToolText("denoise.methodMax"), int(StudioNoiseMethod::max)}},
                        studioRead([](const StudioSettings& s) { return QVariant(int(s.noiseMethod)); }),
                        studioWrite(ws, [](StudioSettings& s, const QVariant& v, const StudioSource&) { s.noiseMethod = StudioNoiseMethod(v.toInt()); }));
    panel->addSegmented(studioToolText("denoise.strength"), QStringLiteral("denoise-strength"),
                        {{studioToolText("strength.light"), int(StudioNoiseStrength::light)}, {studioToolText("strength.medium"), int(StudioNoiseStrength::medium)},
                         {studioToolText("strength.strong"), int(StudioNoiseStrength::strong)}},
                        studioRead([](const StudioSettings& s) { return QVariant(int(s.noiseStrength)); }),
                        studioWrite(ws, [](StudioSettings& s, const QVariant& v, const StudioSource&) { s.noiseStrength = StudioNoiseStrength(v.toInt()); }));
    // The engine card: on this platform the engine is installed by the user, so its button looks again.
    auto* card = new QWidget(panel);
    card->setObjectName(QStringLiteral("denoise-engine-card"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(QStringLiteral("#denoise-engine-card { background: %1; border-radius: 10px; }").arg(editCssColor(editAccent(), 30)));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->addWidget(studioFieldLabel(QStringLiteral("✦ ") + studioToolText("maxEngine.title"), card));
    QLabel* body = studioCaption(QString(), card);
    body->setObjectName(QStringLiteral("denoise-engine-state"));
    cardColumn->addWidget(body);
    auto* look = new QPushButton(studioToolText("maxEngine.lookAgain"), card);
    look->setObjectName(QStringLiteral("denoise-engine-look"));
    cardColumn->addWidget(look, 0, Qt::AlignLeft);
    auto looking = std::make_shared<bool>(false);
    QPointer<QLabel> bodyGuard(body);
    QObject::connect(look, &QPushButton::clicked, card, [&ws, run, looking, bodyGuard, look] {
        *looking = true;
        look->setEnabled(false);
        if (bodyGuard)
            bodyGuard->setText(studioToolText("maxEngine.looking"));
        run(studioSearchEngine(ws, looking, QPointer<QPushButton>(look), bodyGuard));
    });
    panel->addRow(card, [body, looking](const StudioState& s) {
        if (*looking)
            body->setText(studioToolText("maxEngine.looking"));
        else
            body->setText(studioEngineText(s));
    }, [](const StudioState& s) { return s.settings.noiseMethod == StudioNoiseMethod::max; });
    panel->addProcess(studioToolText("denoise.action"), [&ws, run] { run(ws.process()); },
                      [maxMissing](const StudioState& s) { return !maxMissing(s); });
    return studioFollowChoices(panel, ws);
}

QWidget* studioVolumePanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioChoicesPanel* panel = studioChoicesFor(QStringLiteral("studio-volume-panel"), parent);
    panel->addSegmented(studioToolText("volume.mode"), QStringLiteral("volume-mode"),
                        {{studioToolText("volume.normalize"), int(StudioVolumeMode::normalize)}, {studioToolText("volume.adjust"), int(StudioVolumeMode::adjust)},
                         {studioToolText("volume.mute"), int(StudioVolumeMode::mute)}},
                        studioRead([](const StudioSettings& s) { return QVariant(int(s.volumeMode)); }),
                        studioWrite(ws, [](StudioSettings& s, const QVariant& v, const StudioSource&) { s.volumeMode = StudioVolumeMode(v.toInt()); }));
    panel->addChips(studioToolText("volume.target"), QStringLiteral("volume-target"),
                    {{QStringLiteral("-14 LUFS"), -14}, {QStringLiteral("-16 LUFS"), -16}, {QStringLiteral("-23 LUFS"), -23}},
                    studioRead([](const StudioSettings& s) { return QVariant(s.volumeNormTarget); }),
                    studioWrite(ws, [](StudioSettings& s, const QVariant& v, const StudioSource&) { s.volumeNormTarget = v.toInt(); }),
                    [](const StudioState& s) { return s.settings.volumeMode == StudioVolumeMode::normalize; });
    studioSliderRow(studioToolText("volume.volume"), QStringLiteral("volume-gain"), panel, ws, -20, 20, 0.5,
                    [](const StudioSettings& s) { return s.volumeDb; }, [](StudioSettings& s, double v) { s.volumeDb = v; },
                    [](double v) { return (v >= 0 ? QStringLiteral("+") : QString()) + QString::number(v, 'f', 1) + QStringLiteral(" dB"); },
                    [](const StudioState& s) { return s.settings.volumeMode == StudioVolumeMode::adjust; });
    panel->addCaption([](const StudioState&) { return studioToolText("volume.muteCaption"); },
                      [](const StudioState& s) { return s.settings.volumeMode == StudioVolumeMode::mute; });
    panel->addProcess(studioToolText("volume.action"), [&ws, run] { run(ws.process()); });
    return studioFollowChoices(panel, ws);
}

QWidget* studioDesilencePanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioChoicesPanel* panel = studioChoicesFor(QStringLiteral("studio-desilence-panel"), parent);
    panel->addSegmented(studioToolText("desilence.level"), QStringLiteral("desilence-level"),
                        {{studioToolText("desilence.gentle"), int(StudioSilenceLevel::gentle)}, {studioToolText("desilence.balanced"), int(StudioSilenceLevel::balanced)},
                         {studioToolText("desilence.aggressive"), int(StudioSilenceLevel::aggressive)}},
                        studioRead([](const StudioSettings& s) { return QVariant(int(s.desilenceLevel)); }),
                        studioWrite(ws, [](StudioSettings& s, const QVariant& v, const StudioSource&) { s.desilenceLevel = StudioSilenceLevel(v.toInt()); }));
    auto* bar = new StudioTimelineBar(panel);
    bar->setObjectName(QStringLiteral("desilence-blocks"));
    panel->addRow(bar, [bar](const StudioState& s) {
        bar->setValues(s.source().durationMs(), s.silences.value_or(QList<StudioMsRange>()), 0, 0);
    }, [](const StudioState& s) { return s.silences.has_value(); });
    panel->addCaption([](const StudioState& s) {
        if (s.silenceScanning)
            return studioToolText("desilence.scanning");
        if (!s.silences || s.silences->isEmpty())
            return studioToolText("desilence.noSilence");
        qint64 total = 0;
        for (const StudioMsRange& r : *s.silences)
            total += r.second - r.first;
        return studioPanelPlural(QStringLiteral("desilence.cutSummary"), s.silences->size(),
                                 {{QStringLiteral("count"), QString::number(s.silences->size())}})
               + QStringLiteral(" · ") + studioPanelText(QStringLiteral("desilence.removed"), {{QStringLiteral("duration"), studioClock(total)}});
    }, [](const StudioState& s) { return s.silenceScanning || s.silences.has_value(); }, QStringLiteral("desilence-summary"));
    panel->addButton(studioToolText("desilence.scan"), QStringLiteral("desilence-scan"), [&ws, run] { run(ws.analyzeSilencePreview()); });
    panel->addProcess(studioToolText("desilence.action"), [&ws, run] { run(ws.process()); });
    return studioFollowChoices(panel, ws);
}

QWidget* studioVocalsPanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioChoicesPanel* panel = studioChoicesFor(QStringLiteral("studio-vocals-panel"), parent);
    panel->addCaption([](const StudioState&) { return studioToolText("vocals.caption"); });
    studioToggleRow(studioToolText("vocals.keepBass"), QStringLiteral("vocals-keep-bass"), panel, ws,
                    [](const StudioSettings& s) { return s.vocalsKeepBass; }, [](StudioSettings& s, bool on) { s.vocalsKeepBass = on; });
    panel->addProcess(studioToolText("vocals.action"), [&ws, run] { run(ws.process()); });
    return studioFollowChoices(panel, ws);
}

QWidget* studioMusicPanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioChoicesPanel* panel = studioChoicesFor(QStringLiteral("studio-music-panel"), parent);
    panel->addCaption([](const StudioState& s) {
        return s.settings.musicPath ? QFileInfo(*s.settings.musicPath).fileName() : studioToolText("music.none");
    }, {}, QStringLiteral("music-file"));
    panel->addButton(studioToolText("music.pick"), QStringLiteral("music-pick"), [&ws, run] { run(ws.pickMusic()); });
    studioSliderRow(studioToolText("music.level"), QStringLiteral("music-level"), panel, ws, 0, 1, 0.05,
                    [](const StudioSettings& s) { return s.musicLevel; }, [](StudioSettings& s, double v) { s.musicLevel = v; },
                    [](double v) { return QStringLiteral("%1%").arg(std::lround(v * 100)); });
    studioToggleRow(studioToolText("music.replace"), QStringLiteral("music-replace"), panel, ws,
                    [](const StudioSettings& s) { return s.musicReplace; }, [](StudioSettings& s, bool on) { s.musicReplace = on; });
    panel->addChips(studioToolText("music.fade"), QStringLiteral("music-fade"),
                    {{QStringLiteral("0 s"), 0.0}, {QStringLiteral("1.5 s"), 1.5}, {QStringLiteral("3 s"), 3.0}, {QStringLiteral("5 s"), 5.0}},
                    studioRead([](const StudioSettings& s) { return QVariant(s.musicFadeSec); }),
                    studioWrite(ws, [](StudioSettings& s, const QVariant& v, const StudioSource&) { s.musicFadeSec = v.toDouble(); }));
    studioToggleRow(studioToolText("music.fadeVideo"), QStringLiteral("music-fade-video"), panel, ws,
                    [](const StudioSettings& s) { return s.musicFadeVideo; }, [](StudioSettings& s, bool on) { s.musicFadeVideo = on; });
    panel->addProcess(studioToolText("music.action"), [&ws, run] { run(ws.process()); },
                      [](const StudioState& s) { return s.settings.musicPath.has_value(); });
    return studioFollowChoices(panel, ws);
}

QWidget* studioTransformPanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioChoicesPanel* panel = studioChoicesFor(QStringLiteral("studio-transform-panel"), parent);
    auto* turns = new QWidget(panel);
    auto* turnRow = new QHBoxLayout(turns);
    turnRow->setContentsMargins(0, 0, 0, 0);
    auto turnButton = [&ws, turns, turnRow](const QString& label, const QString& name, StudioChange change) {
        auto* b = new QPushButton(label, turns);
        b->setObjectName(name);
        b->setCursor(Qt::PointingHandCursor);
        turnRow->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, turns, [&ws, change] { ws.updateSettings(change); });
    };
    turnButton(QStringLiteral("⟲ ") + studioToolText("transform.rotateLeft"), QStringLiteral("transform-left"),
               [](StudioSettings& s, const StudioSource&) { s.rotateQuarters = (s.rotateQuarters + 3) % 4; });
    turnButton(QStringLiteral("⟳ ") + studioToolText("transform.rotateRight"), QStringLiteral("transform-right"),
               [](StudioSettings& s, const StudioSource&) { s.rotateQuarters = (s.rotateQuarters + 1) % 4; });
    turnButton(QStringLiteral("⇋ ") + studioToolText("transform.flipH"), QStringLiteral("transform-flip-h"),
               [](StudioSettings& s, const StudioSource&) { s.flipH = !s.flipH; });
    turnButton(QStringLiteral("⇵ ") + studioToolText("transform.flipV"), QStringLiteral("transform-flip-v"),
               [](StudioSettings& s, const StudioSource&) { s.flipV = !s.flipV; });
    turnRow->addStretch(1);
    panel->addRow(turns, {});
    panel->addCaption([](const StudioState& s) {
        return studioPanelText(QStringLiteral("transform.turned"), {{QStringLiteral("degrees"), QString::number(s.settings.rotateQuarters * 90)}});
    }, {}, QStringLiteral("transform-turned"));
    // The ratio chips centre a box of that ratio on the turned frame; Free keeps the whole frame.
    panel->addChips(studioToolText("transform.crop"), QStringLiteral("transform-ratio"),
                    {{studioToolText("transform.free"), 0.0}, {QStringLiteral("1:1"), 1.0}, {QStringLiteral("16:9"), 16.0 / 9.0},
                     {QStringLiteral("9:16"), 9.0 / 16.0}, {QStringLiteral("4:5"), 4.0 / 5.0}},
                    [](const StudioState& s) -> QVariant {
                        for (double r : {1.0, 16.0 / 9.0, 9.0 / 16.0, 4.0 / 5.0})
                            if (studioCropActive(s.settings) && s.settings.cropRect == studioCenteredCropRect(s.source(), s.settings, r))
                                return r;
                        return studioCropActive(s.settings) ? QVariant(-1.0) : QVariant(0.0);
                    },
                    studioWrite(ws, [](StudioSettings& s, const QVariant& v, const StudioSource& src) {
                        const double r = v.toDouble();
                        s.cropRect = r > 0 ? studioCenteredCropRect(src, s, r) : StudioRelRect{};
                    }));
    panel->addProcess(studioToolText("transform.action"), [&ws, run] { run(ws.process()); });
    return studioFollowChoices(panel, ws);
}

QWidget* studioResizePanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioChoicesPanel* panel = studioChoicesFor(QStringLiteral("studio-resize-panel"), parent);
    panel->addSegmented(studioToolText("resize.frame"), QStringLiteral("resize-target"),
                        {{QStringLiteral("9:16"), int(StudioSocialTarget::vertical)}, {QStringLiteral("1:1"), int(StudioSocialTarget::square)},
                         {QStringLiteral("4:5"), int(StudioSocialTarget::portrait)}, {QStringLiteral("16:9"), int(StudioSocialTarget::wide)}},
                        studioRead([](const StudioSettings& s) { return QVariant(int(s.resizeTarget)); }),
                        studioWrite(ws, [](StudioSettings& s, const QVariant& v, const StudioSource&) { s.resizeTarget = StudioSocialTarget(v.toInt()); }));
    panel->addCaption([](const StudioState& s) {
        const auto [w, h] = studioResizeDims(s.settings.resizeTarget);
        return studioPanelText(QStringLiteral("resize.sizeLine"), {{QStringLiteral("width"), QString::number(w)}, {QStringLiteral("height"), QString::number(h)}});
    }, {}, QStringLiteral("resize-size"));
    panel->addSegmented(studioToolText("resize.fill"), QStringLiteral("resize-fill"),
                        {{studioToolText("resize.fillBlur"), int(StudioResizeFill::blur)}, {studioToolText("resize.fillBars"), int(StudioResizeFill::bars)},
                         {studioToolText("resize.fillCrop"), int(StudioResizeFill::crop)}},
                        studioRead([](const StudioSettings& s) { return QVariant(int(s.resizeFill)); }),
                        studioWrite(ws, [](StudioSettings& s, const QVariant& v, const StudioSource&) { s.resizeFill = StudioResizeFill(v.toInt()); }));
    panel->addProcess(studioToolText("resize.action"), [&ws, run] { run(ws.process()); });
    return studioFollowChoices(panel, ws);
}

QWidget* studioLoopPanelFor(StudioWorkspace& ws, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    StudioChoicesPanel* panel = studioChoicesFor(QStringLiteral("studio-loop-panel"), parent);
    panel->addSegmented(QString(), QStringLiteral("loop-mode"),
                        {{studioToolText("loop.loop"), int(StudioLoopMode::loop)}, {studioToolText("loop.reverse"), int(StudioLoopMode::reverse)}},
                        studioRead([](const StudioSettings& s) { return QVariant(int(s.loopMode)); }),
                        studioWrite(ws, [](StudioSettings& s, const QVariant& v, const StudioSource&) { s.loopMode = StudioLoopMode(v.toInt()); }));
    panel->addChips(studioToolText("loop.count"), QStringLiteral("loop-count"),
                    {{QStringLiteral("2×"), 2}, {QStringLiteral("3×"), 3}, {QStringLiteral("4×"), 4}, {QStringLiteral("5×"), 5}, {QStringLiteral("10×"), 10}},
                    studioRead([](const StudioSettings& s) { return QVariant(s.loopCount); }),
                    studioWrite(ws, [](StudioSettings& s, const QVariant& v, const StudioSource&) { s.loopCount = v.toInt(); }),
                    [](const StudioState& s) { return s.settings.loopMode == StudioLoopMode::loop; });
    panel->addCaption([](const StudioState& s) {
        if (s.settings.loopMode == StudioLoopMode::reverse)
            return studioToolText("loop.reverseCaption");
        return studioPanelText(QStringLiteral("loop.loopCaption"), {{QStringLiteral("length"), studioClock(s.source().durationMs() * s.settings.loopCount)}});
    });
    panel->addProcess(studioToolText("loop.action"), [&ws, run] { run(ws.process()); });
    return studioFollowChoices(panel, ws);
}

} // namespace

QWidget* createStudioToolPanel(StudioToolId tool, StudioWorkspace& workspace, std::function<void(QCoro::Task<>)> run, QWidget* parent)
{
    switch (tool) {
    case StudioToolId::trim: return studioTrimPanelFor(workspace, std::move(run), parent);
    case StudioToolId::speed: return studioSpeedPanelFor(workspace, std::move(run), parent);
    case StudioToolId::compress: return studioCompressPanelFor(workspace, std::move(run), parent);
    case StudioToolId::denoise: return studioDenoisePanelFor(workspace, std::move(run), parent);
    case StudioToolId::volume: return studioVolumePanelFor(workspace, std::move(run), parent);
    case StudioToolId::desilence: return studioDesilencePanelFor(workspace, std::move(run), parent);
    case StudioToolId::vocals: return studioVocalsPanelFor(workspace, std::move(run), parent);
    case StudioToolId::music: return studioMusicPanelFor(workspace, std::move(run), parent);
    case StudioToolId::transform: return studioTransformPanelFor(workspace, std::move(run), parent);
    case StudioToolId::resize: return studioResizePanelFor(workspace, std::move(run), parent);
    case StudioToolId::loop: return studioLoopPanelFor(workspace, std::move(run), parent);
    case StudioToolId::merge: return new StudioMergePanel(workspace, std::move(run), parent);
    case StudioToolId::subtitles: return new StudioSubtitlePanel(workspace, std::move(run), parent);
    default: return nullptr;
    }
}

} // namespace tarvo
