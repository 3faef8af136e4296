/*
 * Builds the option panels for four audio tools: noise removal, volume, silence cutting and vocal
 * removal. The panels do no audio work: a choice or a button press goes out through a callback,
 * and what the panel shows comes in through setValues. The first three rewrite their
 * state-dependent widgets from the values on each call, and their constructors end with such a
 * call on default values. Measuring loudness and scanning for silence follow the same path, with a
 * flag for work in progress and an optional result. StudioButtonSpinner turns a ring on the button
 * that started such work.
 */
#include "features/converter/presentation/widgets/studio_audio_panels.h"

#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/leading_icon_button.h"
#include "core/widgets/elided_label.h"
#include "features/converter/domain/services/studio_formatting.h"
#include "features/converter/presentation/widgets/studio_panel_card.h"
#include "features/converter/presentation/widgets/studio_trim_panel.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo {

namespace {

using namespace StudioPanelKit;

QString audioText(const QString& key, const TrNamedArgs& named = {})
{
    return studioPanelText(key, named);
}

// Makes a segmented control that starts on its first option, so options must not be empty. The
// callback is taken by address and looked up at each choice; it has to outlive the control, which
// is why callers pass a field of the panel's own m_callbacks and not of the constructor's
// argument. An empty callback is skipped.
template <typename T>
SegmentedOf<T>* audioSegmented(const QString& name, QList<SegOption<T>> options, std::function<void(T)>* callback, QWidget* parent)
{
    const T first = options.first().value;
    auto* segmented = new SegmentedOf<T>(first, [callback](T value) {
        if (*callback)
            (*callback)(value);
    }, std::move(options), parent);
    segmented->setObjectName(name);
    return segmented;
}

// A ring with a gap, turned by the given angle: one frame of a button's spinner.
QIcon turningRingIcon(int angle, const QColor& colour)
{
    // The pixmap is made in device pixels and drawn in logical ones: at a ratio of 2 it holds 32
    // by 32 pixels, yet the drawing below still works in a 16 by 16 square and stays sharp.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap frame(QSize(16, 16) * ratio);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the minus sign makes a
    // growing angle turn clockwise. The arc covers 270 degrees and leaves a gap of 90. The pen is
    // 2 wide on a box from 2 to 14, so the stroke reaches from 1 to 15 and is not cut at the
    // icon's edge.
    painter.drawArc(QRectF(2, 2, 12, 12), -angle * 16, 270 * 16);
    return QIcon(frame);
}

// Volume's gain slider works in half decibels from -20 to +20.
constexpr double kGainMin = -20;
// A slider position p stands for kGainMin + p * kGainStep: 0 is -20, 40 is 0 and 80 is +20. The
// slider's range of 0 to 80 is written out in the volume panel, so it has to change along with
// either constant.
constexpr double kGainStep = 0.5;

} // namespace

// While its work runs, a small ring turns where a button's icon stood, in the colour of a shut
// button's text (the button is shut meanwhile); stopped, the button takes its idle icon again.
class StudioButtonSpinner : public QObject {
public:
    // The button is also the parent, so the spinner is deleted with it and m_button stays valid
    // for as long as the timer can fire.
    explicit StudioButtonSpinner(QPushButton* button) : QObject(button), m_button(button)
    {
        m_timer.setInterval(60);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // A step of 30 degrees every 60 ms makes a full turn in 12 frames, about 0.7 seconds;
            // the remainder keeps the angle below 360.
            m_angle = (m_angle + 30) % 360;
            paint();
        });
    }

    // Made to be called on every setValues. While the ring turns, another call with spinning set
    // changes nothing, so the turn does not stutter. A call without it sets the idle icon even if
    // no ring was turning, which lets the idle icon itself change.
    void show(bool spinning, const QIcon& idle)
    {
        if (spinning && !m_timer.isActive()) {
            m_timer.start();
            // Draws the first frame at once; the timer would bring it only after 60 ms.
            paint();
        } else if (!spinning) {
            m_timer.stop();
            m_button->setIcon(idle);
        }
    }

private:
    // The colour is read from the palette for each frame, so a ring that is already turning
    // follows a change of the button's colours.
    void paint() { m_button->setIcon(turningRingIcon(m_angle, m_button->palette().color(QPalette::Disabled, QPalette::ButtonText))); }

    QPushButton* m_button;
    QTimer m_timer;
    int m_angle = 0;
};

// The callbacks are moved into m_callbacks before the body runs, so the addresses handed to the
// segmented controls point at their final place.
StudioDenoisePanel::StudioDenoisePanel(Callbacks callbacks, QWidget* parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("studio-denoise-panel"));
    QVBoxLayout* column = studioPanelCard(this);
    m_method = audioSegmented<StudioNoiseMethod>(QStringLiteral("denoise-method"),
                                                 {{StudioNoiseMethod::balanced, audioText(QStringLiteral("denoise.methodBalanced"))},
                                                  {StudioNoiseMethod::voice, audioText(QStringLiteral("denoise.methodVoice"))},
                                                  {StudioNoiseMethod::max, audioText(QStringLiteral("denoise.methodMax"))}},
                                                 &m_callbacks.onMethodChanged, this);
    column->addWidget(new ConfigRow(audioText(QStringLiteral("denoise.method")), m_method, QString(), this));
    // What the chosen method does, at the chosen strength.
    m_methodCaption = new CaptionText(QString(), this);
    m_methodCaption->setObjectName(QStringLiteral("denoise-method-caption"));
    column->addWidget(m_methodCaption);
    // On this platform the engine is installed by the user, so the card's button looks again.
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("denoise-engine-card"));
    m_card->setAttribute(Qt::WA_StyledBackground, true);
    // The rule names the card by its id, so the fill and the rounded corners do not spread to the
    // labels and the button inside it.
    m_card->setStyleSheet(QStringLiteral("#denoise-engine-card { background: %1; border-radius: 10px; }")
                              .arg(AppColors::css(AppColors::withOpacity(AppColors::roles().accent, 0.12))));
    auto* card = new QVBoxLayout(m_card);
    auto* heading = new QHBoxLayout();
    heading->setSpacing(6);
    auto* sparkle = new QLabel(m_card);
    sparkle->setObjectName(QStringLiteral("denoise-engine-mark"));
    sparkle->setPixmap(AppIcon::icon(QStringLiteral("auto_awesome"), AppColors::qcolor(AppColors::roles().accent), 16).pixmap(16, 16));
    heading->addWidget(sparkle);
    auto* engineTitle = new FieldLabel(audioText(QStringLiteral("maxEngine.title")), m_card);
    engineTitle->setObjectName(QStringLiteral("denoise-engine-title"));
    heading->addWidget(engineTitle, 1);
    card->addLayout(heading);
    m_engineState = new CaptionText(QString(), m_card);
    m_engineState->setObjectName(QStringLiteral("denoise-engine-state"));
    card->addWidget(m_engineState);
    m_look = new MiniBtn(QStringLiteral("refresh_rounded"), audioText(QStringLiteral("maxEngine.lookAgain")), [this] {
        if (m_callbacks.onLookForEngine)
            m_callbacks.onLookForEngine();
    }, m_card);
    m_look->setObjectName(QStringLiteral("denoise-engine-look"));
    card->addWidget(m_look, 0, Qt::AlignLeft);
    column->addWidget(m_card);
    m_strength = audioSegmented<StudioNoiseStrength>(QStringLiteral("denoise-strength"),
                                                     {{StudioNoiseStrength::light, audioText(QStringLiteral("strength.light"))},
                                                      {StudioNoiseStrength::medium, audioText(QStringLiteral("strength.medium"))},
                                                      {StudioNoiseStrength::strong, audioText(QStringLiteral("strength.strong"))}},
                                                     &m_callbacks.onStrengthChanged, this);
    column->addWidget(new ConfigRow(audioText(QStringLiteral("denoise.strength")), m_strength, QString(), this));
    m_maxHint = new CaptionText(audioText(QStringLiteral("denoise.maxStrengthHint")), this);
    m_maxHint->setObjectName(QStringLiteral("denoise-max-hint"));
    column->addWidget(m_maxHint);
    m_process = new ProcessButton(true, audioText(QStringLiteral("denoise.action")), [this] {
        if (m_callbacks.onProcess)
            m_callbacks.onProcess();
    }, false, this);
    column->addWidget(m_process);
    // Fills the captions and hides what the default choice does not need, so the panel is complete
    // before its owner hands it any values.
    setValues({});
}

// The max method is the one that depends on the engine: it brings in the engine card, the hint
// about strength and the condition on the process button. The other two methods ignore the
// engine's state.
void StudioDenoisePanel::setValues(const Values& values)
{
    m_method->setValue(values.method);
    m_strength->setValue(values.strength);
    const bool max = values.method == StudioNoiseMethod::max;
    // The strength's own label, already translated, is put into the method's caption, so a change
    // of strength rewrites the caption too.
    const QString strength = audioText(values.strength == StudioNoiseStrength::light    ? QStringLiteral("strength.light")
                                       : values.strength == StudioNoiseStrength::medium ? QStringLiteral("strength.medium")
                                                                                        : QStringLiteral("strength.strong"));
    const QString caption = values.method == StudioNoiseMethod::balanced ? QStringLiteral("denoise.captionBalanced")
                            : values.method == StudioNoiseMethod::voice  ? QStringLiteral("denoise.captionVoice")
                                                                         : QStringLiteral("denoise.captionMax");
    m_methodCaption->setText(audioText(caption, {{QStringLiteral("strength"), strength}}));
    m_maxHint->setVisible(max);
    // A ready engine needs nothing more from the user.
    m_card->setVisible(max && values.engine != Engine::ready);
    // Any state other than looking and ready reads as a failed download. The text is set even
    // while the card is hidden, so it is right when the card appears.
    m_engineState->setText(values.engine == Engine::looking ? audioText(QStringLiteral("maxEngine.looking"))
                           : values.engine == Engine::ready ? l10n(QStringLiteral("converter.studio.maxEngine.ready"))
                                                            : l10n(QStringLiteral("converter.studio.maxEngine.downloadFailed")));
    // Shut while a look is under way, so a second one cannot be started from here.
    m_look->setEnabled(values.engine != Engine::looking);
    // With the voice method the button is open whatever the engine's state; with max it opens once
    // the engine is ready and stays shut while it is being looked for.
    m_process->setValues(!max || values.engine == Engine::ready, audioText(QStringLiteral("denoise.action")), false);
}

StudioVolumePanel::StudioVolumePanel(Callbacks callbacks, QWidget* parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("studio-volume-panel"));
    QVBoxLayout* column = studioPanelCard(this);
    m_mode = audioSegmented<StudioVolumeMode>(QStringLiteral("volume-mode"),
                                              {{StudioVolumeMode::normalize, audioText(QStringLiteral("volume.modeNormalize"))},
                                               {StudioVolumeMode::adjust, audioText(QStringLiteral("volume.modeAdjust"))},
                                               {StudioVolumeMode::mute, audioText(QStringLiteral("volume.modeMute"))}},
                                              &m_callbacks.onModeChanged, this);
    column->addWidget(new ConfigRow(audioText(QStringLiteral("modeLabel")), m_mode, QString(), this));
    // Holds everything that belongs to normalizing, the loudness card included, so hiding this one
    // widget hides the whole group.
    m_targetBox = new QWidget(this);
    auto* targets = new QVBoxLayout(m_targetBox);
    targets->setContentsMargins(0, 0, 0, 0);
    // Starts on -16, the middle option, whereas audioSegmented would start on the first one. The
    // numbers are the loudness targets in LUFS that setValues and loudnessChange work with.
    m_target = new SegmentedOf<int>(-16, [this](int lufs) {
        if (m_callbacks.onTargetChanged)
            m_callbacks.onTargetChanged(lufs);
    }, {{-14, audioText(QStringLiteral("volume.targetStreaming"))}, {-16, audioText(QStringLiteral("volume.targetStandard"))},
        {-23, audioText(QStringLiteral("volume.targetBroadcast"))}}, m_targetBox);
    m_target->setObjectName(QStringLiteral("volume-target"));
    targets->addWidget(new ConfigRow(audioText(QStringLiteral("volume.targetLoudness")), m_target, QString(), m_targetBox));
    // What the chosen level is for.
    m_normCaption = new CaptionText(QString(), m_targetBox);
    m_normCaption->setObjectName(QStringLiteral("volume-target-caption"));
    targets->addWidget(m_normCaption);
    // The loudness card: the measurement, what reaching the target does, and the button that measures.
    m_loudness = new QFrame(m_targetBox);
    m_loudness->setObjectName(QStringLiteral("volume-loudness"));
    {
        auto* card = new QVBoxLayout(m_loudness);
        // Kept because setValues changes this layout's margins when a measurement arrives or goes.
        m_loudnessCard = card;
        // The measurement: a sound-wave mark beside its two lines.
        auto* measuredRow = new QHBoxLayout();
        measuredRow->setSpacing(10);
        m_loudnessMark = new QLabel(m_loudness);
        m_loudnessMark->setObjectName(QStringLiteral("loudness-mark"));
        m_loudnessMark->setPixmap(AppIcon::icon(QStringLiteral("graphic_eq"), AppColors::qcolor(AppColors::roles().accent), 20).pixmap(20, 20));
        measuredRow->addWidget(m_loudnessMark, 0, Qt::AlignTop);
        auto* lines = new QVBoxLayout();
        lines->setSpacing(2);
        m_loudnessCurrent = new FieldLabel(QString(), m_loudness);
        m_loudnessCurrent->setObjectName(QStringLiteral("loudness-current"));
        m_loudnessEffect = new CaptionText(QString(), m_loudness);
        m_loudnessEffect->setObjectName(QStringLiteral("loudness-effect"));
        lines->addWidget(m_loudnessCurrent);
        lines->addWidget(m_loudnessEffect);
        measuredRow->addLayout(lines, 1);
        card->addLayout(measuredRow);
        m_analyze = new QPushButton(m_loudness);
        m_analyze->setObjectName(QStringLiteral("loudness-analyze"));
        m_analyze->setCursor(Qt::PointingHandCursor);
        m_analyze->setIconSize(QSize(16, 16));
        // While a measurement runs, a small ring turns where the sound-wave icon stood.
        m_spin = new StudioButtonSpinner(m_analyze);
        card->addWidget(m_analyze, 0, Qt::AlignLeft);
        connect(m_analyze, &QPushButton::clicked, this, [this] {
            if (m_callbacks.onAnalyze)
                m_callbacks.onAnalyze();
        });
    }
    targets->addWidget(m_loudness);
    column->addWidget(m_targetBox);
    m_gainBox = new QWidget(this);
    auto* gain = new QHBoxLayout(m_gainBox);
    gain->setContentsMargins(0, 0, 0, 0);
    gain->addWidget(new FieldLabel(audioText(QStringLiteral("volume.volume")), m_gainBox));
    m_gain = new QSlider(Qt::Horizontal, m_gainBox);
    m_gain->setObjectName(QStringLiteral("volume-gain"));
    m_gain->setAccessibleName(audioText(QStringLiteral("volume.volume")));
    // 80 steps of kGainStep cover the 40 dB from -20 to +20.
    m_gain->setRange(0, 80);
    gain->addWidget(m_gain, 1);
    m_gainValue = new FieldLabel(QString(), m_gainBox);
    // One line and a minimum width keep the slider from changing its length as the figure beside
    // it goes from, say, +0.0 dB to -12.5 dB.
    m_gainValue->setWordWrap(false);
    m_gainValue->setMinimumWidth(64);
    m_gainValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    gain->addWidget(m_gainValue);
    // Turns a position back into decibels: 52 gives -20 + 52 * 0.5 = +6.0. It runs for the user's
    // moves; setValues blocks the signal while it places the slider.
    connect(m_gain, &QSlider::valueChanged, this, [this](int position) {
        if (m_callbacks.onGainChanged)
            m_callbacks.onGainChanged(kGainMin + position * kGainStep);
    });
    column->addWidget(m_gainBox);
    m_gainCaption = new CaptionText(QString(), this);
    m_gainCaption->setObjectName(QStringLiteral("volume-gain-caption"));
    column->addWidget(m_gainCaption);
    m_muteCaption = new CaptionText(audioText(QStringLiteral("volume.captionMute")), this);
    column->addWidget(m_muteCaption);
    m_process = new ProcessButton(true, audioText(QStringLiteral("volume.actionNormalize")), [this] {
        if (m_callbacks.onProcess)
            m_callbacks.onProcess();
    }, false, this);
    column->addWidget(m_process);
    setValues({});
}

// Says how far the target lies from the measurement. From -20.3 to a target of -16 the difference
// is 4.3, so the sound gets louder by 4.3 dB; from -12 it is -4, quieter by 4.0. The size is
// written without its sign because the wording carries the direction. A difference below half a
// decibel, such as -16.4 against -16, counts as already right; exactly 0.5 does not.
QString StudioVolumePanel::loudnessChange(double measuredLufs, int targetLufs)
{
    const double d = targetLufs - measuredLufs;
    if (std::abs(d) < 0.5)
        return audioText(QStringLiteral("loudness.alreadyRight"));
    const QString db = QString::number(std::abs(d), 'f', 1);
    return audioText(d > 0 ? QStringLiteral("loudness.louder") : QStringLiteral("loudness.quieter"), {{QStringLiteral("db"), db}});
}

// Writes one decimal and an explicit plus, so 3 reads +3.0 dB and 0 reads +0.0 dB. A negative
// number brings its own minus sign.
QString StudioVolumePanel::gainText(double db)
{
    return (db >= 0 ? QStringLiteral("+") : QString()) + QString::number(db, 'f', 1) + QStringLiteral(" dB");
}

// The three modes share one column, and the chosen one decides what is visible: the target box for
// normalize, the slider with its caption for adjust, a single caption for mute. Texts of hidden
// parts are kept up to date as well, so a change of mode shows nothing stale.
void StudioVolumePanel::setValues(const Values& values)
{
    m_mode->setValue(values.mode);
    // Cell 2 is mute, the third option given in the constructor, so the index must follow if the
    // options are reordered. A file with sound alone is not offered mute.
    m_mode->cell(2)->setVisible(!values.audioOnly);
    m_targetBox->setVisible(values.mode == StudioVolumeMode::normalize);
    // A target none of the three names (from a preset) marks no option and reads as the standard one.
    m_target->setValue(values.targetLufs);
    m_normCaption->setText(audioText(values.targetLufs == -14   ? QStringLiteral("volume.normCaptionStreaming")
                                     : values.targetLufs == -23 ? QStringLiteral("volume.normCaptionBroadcast")
                                                                : QStringLiteral("volume.normCaptionStandard")));
    m_gainBox->setVisible(values.mode == StudioVolumeMode::adjust);
    {
        // Without the blocker, placing the slider would call onGainChanged and send the rounded
        // value back as if the user had chosen it: a gain of 3.2 lands on position 46, which reads
        // as 3.0.
        const QSignalBlocker quiet(m_gain);
        // A gain of 3 gives (3 + 20) / 0.5 = 46. Beyond the range the slider stops at its end,
        // while the figure beside it still shows the gain that was passed in.
        m_gain->setValue(int(std::lround((values.gainDb - kGainMin) / kGainStep)));
    }
    m_gainValue->setText(gainText(values.gainDb));
    m_gainCaption->setVisible(values.mode == StudioVolumeMode::adjust);
    // A gain of exactly 0 takes the boost caption, in line with the plus sign gainText gives it.
    m_gainCaption->setText(audioText(values.gainDb >= 0 ? QStringLiteral("volume.captionBoost") : QStringLiteral("volume.captionLower")));
    m_muteCaption->setVisible(values.mode == StudioVolumeMode::mute);
    const bool measured = values.measuredLufs.has_value();
    m_loudnessCurrent->setVisible(measured);
    m_loudnessEffect->setVisible(measured);
    m_loudnessMark->setVisible(measured);
    // Measured, a tinted card holding the result and a compact button; before that, the outlined
    // button alone.
    m_loudness->setStyleSheet(measured ? QStringLiteral("#volume-loudness { background: %1; border: none; border-radius: 10px; }")
                                             .arg(AppColors::css(AppColors::withOpacity(AppColors::roles().accent, 0.08)))
                                       : QStringLiteral("#volume-loudness { background: transparent; border: none; }"));
    m_loudnessCard->setContentsMargins(measured ? QMargins(12, 10, 12, 10) : QMargins());
    const QString variant = measured ? QStringLiteral("text") : QStringLiteral("outlined");
    // A style sheet does not react by itself when a property changes, so the button is unpolished
    // and polished again to take on the new variant. This is done only on a change, which includes
    // the first call, when the property is still unset. It comes before the icon is made because
    // the icon's colour is read from the button's palette.
    if (m_analyze->property("variant").toString() != variant) {
        m_analyze->setProperty("variant", variant);
        m_analyze->style()->unpolish(m_analyze);
        m_analyze->style()->polish(m_analyze);
    }
    // The ring stands for a first measurement. With a result in view the button has no icon, and a
    // repeated measurement shows as an ellipsis in its text.
    m_spin->show(values.analyzing && !measured,
                 measured ? QIcon() : AppIcon::icon(QStringLiteral("graphic_eq"), m_analyze->palette().color(QPalette::ButtonText), 16));
    if (measured) {
        m_loudnessCurrent->setText(audioText(QStringLiteral("loudness.current"),
                                             {{QStringLiteral("lufs"), QString::number(*values.measuredLufs, 'f', 1)},
                                              {QStringLiteral("target"), QString::number(values.targetLufs)}}));
        m_loudnessEffect->setText(audioText(QStringLiteral("loudness.effect"),
                                            {{QStringLiteral("change"), loudnessChange(*values.measuredLufs, values.targetLufs)}}));
        m_analyze->setText(values.analyzing ? QStringLiteral("\u2026") : audioText(QStringLiteral("loudness.redo")));
    } else {
        m_analyze->setText(values.analyzing ? l10n(QStringLiteral("converter.studio.analyzing")) : audioText(QStringLiteral("loudness.analyze")));
    }
    // One measurement at a time.
    m_analyze->setEnabled(!values.analyzing);
    // Indexed by the mode's number, so the order here must match that of StudioVolumeMode, and a
    // new mode needs an entry of its own; otherwise the lookup runs past the end.
    static const char* actions[] = {"volume.actionNormalize", "volume.actionAdjust", "volume.actionMute"};
    m_process->setValues(true, audioText(QLatin1String(actions[int(values.mode)])), false);
}

StudioSilencePanel::StudioSilencePanel(Callbacks callbacks, QWidget* parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("studio-desilence-panel"));
    QVBoxLayout* column = studioPanelCard(this);
    m_level = audioSegmented<StudioSilenceLevel>(QStringLiteral("desilence-level"),
                                                 {{StudioSilenceLevel::gentle, audioText(QStringLiteral("desilence.levelGentle"))},
                                                  {StudioSilenceLevel::balanced, audioText(QStringLiteral("level.balanced"))},
                                                  {StudioSilenceLevel::aggressive, audioText(QStringLiteral("desilence.levelAggressive"))}},
                                                 &m_callbacks.onLevelChanged, this);
    column->addWidget(new ConfigRow(audioText(QStringLiteral("desilence.aggressiveness")), m_level, QString(), this));
    m_levelCaption = new CaptionText(QString(), this);
    m_levelCaption->setObjectName(QStringLiteral("desilence-level-caption"));
    column->addWidget(m_levelCaption);
    // Shared by two buttons: the one shown before a result and the one in the legend that scans
    // again. Both call onScan, and the owner's values tell the panel what to show next.
    const auto scan = [this] {
        if (m_callbacks.onScan)
            m_callbacks.onScan();
    };
    // Before a scan: one outlined button that finds where the cuts would fall.
    m_previewCuts = new LeadingIconButton(audioText(QStringLiteral("desilence.previewCuts")), this);
    m_previewCuts->setObjectName(QStringLiteral("desilence-preview-cuts"));
    m_previewCuts->setProperty("variant", QStringLiteral("outlined"));
    m_previewCuts->setCursor(Qt::PointingHandCursor);
    m_previewCuts->setIconSize(QSize(16, 16));
    m_scanSpin = new StudioButtonSpinner(m_previewCuts);
    connect(m_previewCuts, &QPushButton::clicked, this, scan);
    column->addWidget(m_previewCuts, 0, Qt::AlignLeft);
    // After it: what the scan found, the file's bar with the silences on it, and its legend.
    m_result = new QWidget(this);
    m_result->setObjectName(QStringLiteral("desilence-result"));
    auto* result = new QVBoxLayout(m_result);
    result->setContentsMargins(0, 0, 0, 0);
    result->setSpacing(8);
    auto* heading = new QHBoxLayout();
    heading->addWidget(new FieldLabel(audioText(QStringLiteral("desilence.preview")), m_result));
    heading->addStretch(1);
    m_summary = new QLabel(m_result);
    m_summary->setObjectName(QStringLiteral("desilence-summary"));
    heading->addWidget(m_summary);
    result->addLayout(heading);
    m_blocks = new StudioTimelineBar(m_result, StudioTimelineBar::Look::silences);
    m_blocks->setObjectName(QStringLiteral("desilence-blocks"));
    result->addWidget(m_blocks);
    auto* legend = new QHBoxLayout();
    legend->setSpacing(6);
    // Adds a coloured dot and its text to the legend. The dot comes in as a reference to the
    // member pointer, so the call also fills m_keptDot or m_removedDot; setValues gives the dots
    // their colours later.
    const auto legendEntry = [this, legend](QLabel*& dot, const QString& name, const QString& key) {
        dot = new QLabel(m_result);
        dot->setObjectName(name);
        dot->setFixedSize(10, 10);
        legend->addWidget(dot);
        auto* text = new QLabel(audioText(key), m_result);
        text->setObjectName(name + QStringLiteral("-text"));
        text->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::roles().textMuted)));
        legend->addWidget(text);
        legend->addSpacing(10);
    };
    legendEntry(m_keptDot, QStringLiteral("desilence-legend-kept"), QStringLiteral("desilence.legendKept"));
    legendEntry(m_removedDot, QStringLiteral("desilence-legend-removed"), QStringLiteral("desilence.legendRemoved"));
    legend->addStretch(1);
    m_rescan = new QPushButton(audioText(QStringLiteral("desilence.rescan")), m_result);
    m_rescan->setObjectName(QStringLiteral("desilence-rescan"));
    m_rescan->setProperty("variant", QStringLiteral("text"));
    m_rescan->setCursor(Qt::PointingHandCursor);
    connect(m_rescan, &QPushButton::clicked, this, scan);
    legend->addWidget(m_rescan);
    result->addLayout(legend);
    column->addWidget(m_result);
    m_process = new ProcessButton(true, audioText(QStringLiteral("desilence.action")), [this] {
        if (m_callbacks.onProcess)
            m_callbacks.onProcess();
    }, false, this);
    column->addWidget(m_process);
    setValues({});
}

// Adds up the lengths of the ranges, in milliseconds: 1000 to 3000 and 10000 to 13500 make 2000 +
// 3500 = 5500, shown as a clock time after the count of 2. Ranges that overlap would be counted
// twice. An empty list gets a sentence of its own instead of a zero count.
QString StudioSilencePanel::summaryText(const QList<StudioMsRange>& silences)
{
    if (silences.isEmpty())
        return audioText(QStringLiteral("desilence.noSilence"));
    qint64 total = 0;
    for (const StudioMsRange& r : silences)
        total += r.second - r.first;
    return studioPanelPlural(QStringLiteral("desilence.cutSummary"), silences.size(), {{QStringLiteral("count"), QString::number(silences.size())}})
           + QStringLiteral(" \u00B7 ") + audioText(QStringLiteral("desilence.removed"), {{QStringLiteral("duration"), studioClock(total)}});
}

// The optional list has three meanings: absent, no scan has given a result yet; empty, a scan
// found no silence; filled, these are the cuts. The first shows the scan button, the other two
// show the result, and an empty list also shuts the process button.
void StudioSilencePanel::setValues(const Values& values)
{
    m_level->setValue(values.level);
    switch (values.level) {
    case StudioSilenceLevel::gentle: m_levelCaption->setText(audioText(QStringLiteral("desilence.captionGentle"))); break;
    case StudioSilenceLevel::balanced: m_levelCaption->setText(audioText(QStringLiteral("desilence.captionBalanced"))); break;
    case StudioSilenceLevel::aggressive: m_levelCaption->setText(audioText(QStringLiteral("desilence.captionAggressive"))); break;
    }
    const AppSemanticColors roles = AppColors::roles();
    const bool found = values.silences.has_value();
    // No result yet: the button alone, turning its ring and shut while the scan runs.
    m_previewCuts->setVisible(!found);
    m_previewCuts->setEnabled(!values.scanning);
    m_previewCuts->setText(audioText(values.scanning ? QStringLiteral("desilence.scanning") : QStringLiteral("desilence.previewCuts")));
    // The ring turns for a first scan only. During a repeated one this button is hidden behind the
    // result, so there is nothing to animate.
    m_scanSpin->show(values.scanning && !found, AppIcon::icon(QStringLiteral("content_cut"), m_previewCuts->palette().color(QPalette::ButtonText), 16));
    // A result: its summary (kept time in the accent, nothing found muted), the bar and the legend;
    // a new scan keeps the last result in view until it ends.
    m_result->setVisible(found);
    // Without a result the bar and the summary are given an empty list; they are hidden then, so
    // the text about finding no silence is not seen before a scan has ended.
    const QList<StudioMsRange> silences = values.silences.value_or(QList<StudioMsRange>());
    m_blocks->setValues(values.durationMs, silences, 0, 0);
    m_summary->setText(summaryText(silences));
    m_summary->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(AppColors::css(silences.isEmpty() ? roles.textMuted : roles.accent)));
    m_keptDot->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(AppColors::css(roles.accent)));
    m_removedDot->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 2px;").arg(AppColors::css(AppColors::withOpacity(roles.borderStrong, 0.6))));
    // Stays visible but shut during a new scan, since the last result around it remains in view.
    m_rescan->setEnabled(!values.scanning);
    // Busy while a scan runs, so a second press starts nothing; a scan that found no silence
    // leaves nothing to cut.
    m_process->setValues(!values.silences || !values.silences->isEmpty(), audioText(QStringLiteral("desilence.action")),
                         values.scanning);
}

// Unlike the other panels, this one does not store its callbacks: they are handed straight to the
// toggle and the button. It also makes no call to setValues, because the toggle already starts
// switched on and nothing else here depends on a value.
StudioVocalsPanel::StudioVocalsPanel(Callbacks callbacks, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("studio-vocals-panel"));
    QVBoxLayout* column = studioPanelCard(this);
    column->addWidget(new CaptionText(audioText(QStringLiteral("vocals.caption")), this));
    m_keepBass = new ToggleRow(audioText(QStringLiteral("vocals.preserveBass")), audioText(QStringLiteral("vocals.preserveBassHint")), true,
                               callbacks.onKeepBassChanged, this);
    m_keepBass->setObjectName(QStringLiteral("vocals-keep-bass"));
    column->addWidget(m_keepBass);
    // A note that a finer separation is to come: a small sparkle in the accent, its text muted.
    const AppSemanticColors roles = AppColors::roles();
    auto* note = new QHBoxLayout();
    note->setSpacing(6);
    auto* sparkle = new QLabel(this);
    sparkle->setObjectName(QStringLiteral("vocals-ai-mark"));
    sparkle->setPixmap(AppIcon::icon(QStringLiteral("auto_awesome"), AppColors::qcolor(roles.accent), 14).pixmap(14, 14));
    note->addWidget(sparkle, 0, Qt::AlignTop);
    auto* coming = wrappedBodyLabel(audioText(QStringLiteral("vocals.aiComing")), this);
    coming->setObjectName(QStringLiteral("vocals-ai-coming"));
    coming->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(roles.textMuted)));
    note->addWidget(coming, 1);
    column->addLayout(note);
    // Not kept in a member, since its label and state stay as they are set here.
    column->addWidget(new ProcessButton(true, audioText(QStringLiteral("vocals.action")), callbacks.onProcess, false, this));
}

void StudioVocalsPanel::setValues(bool keepBass)
{
    m_keepBass->setValue(keepBass);
}

} // namespace tarvo
