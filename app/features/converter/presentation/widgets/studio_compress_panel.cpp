/*
 * Lets the user compress by quality or towards a size, and turns the target between megabytes and
 * slider positions. The constructor builds all widgets once; setValues then fills them and shows
 * or hides the parts that suit the mode and the kind of file. A choice goes out through a callback
 * and does not touch m_values, which only setValues writes. The slider and the size chips share
 * m_range, so setValues must renew it before it places them.
 */
#include "features/converter/presentation/widgets/studio_compress_panel.h"

#include "features/converter/domain/services/studio_formatting.h"
#include "features/converter/presentation/widgets/studio_panel_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

using namespace StudioPanelKit;

// The constructor makes one chip for each entry and setValues finds the fraction again by the
// chip's index, so both must go through this array in the same order.
constexpr double kCompressChipFractions[] = {0.75, 0.5, 0.25};

QString compressText(const char* key, const TrNamedArgs& named = {})
{
    return studioPanelText(QStringLiteral("compress.") + QLatin1String(key), named);
}

} // namespace

// Larger sources get coarser steps. 4 MiB gives 0.2 to 4 in steps of 0.1, so 38 divisions; 50 MiB
// gives 1 to 50 in steps of 1, so 49. An unknown size (0) is treated as 100, which gives 1 to 100
// and 99 divisions.
StudioCompressPanel::TargetRange StudioCompressPanel::targetRange(double sourceMb)
{
    TargetRange r;
    r.max = sourceMb > 0 ? sourceMb : 100;
    r.min = r.max > 6 ? 1 : 0.2;
    r.step = r.max <= 10 ? 0.1 : r.max <= 100 ? 1 : 5;
    // The rounded count decides the real spacing: 500 MiB gives 499 / 5 = 99.8, so 100 divisions
    // of 4.99. At least one division is kept even when max lies under min, and 400 caps huge
    // sources, where the spacing grows beyond step.
    r.divisions = int(std::clamp<long long>(std::llround((r.max - r.min) / r.step), 1, 400));
    // Under 0.2 MiB the scale collapses to the source's size.
    if (r.min > r.max)
        r.min = r.max;
    return r;
}

QString StudioCompressPanel::mbText(double mb)
{
    return mb >= 10 ? QString::number(std::llround(mb)) : QString::number(mb, 'f', 1);
}

StudioCompressPanel::StudioCompressPanel(Callbacks callbacks, QWidget* parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("studio-compress-panel"));
    QVBoxLayout* column = studioPanelCard(this);
    m_mode = new SegmentedOf<StudioCompressMode>(StudioCompressMode::quality, [this](StudioCompressMode mode) {
        // Callbacks may be left empty, and calling an empty std::function throws, so each one is
        // tested before its call.
        if (m_callbacks.onModeChanged)
            m_callbacks.onModeChanged(mode);
    }, {{StudioCompressMode::quality, compressText("byQuality")}, {StudioCompressMode::targetSize, compressText("targetSize")}});
    m_mode->setObjectName(QStringLiteral("compress-mode"));
    m_modeRow = new ConfigRow(studioPanelText(QStringLiteral("modeLabel")), m_mode, QString(), this);
    column->addWidget(m_modeRow);

    m_levelBox = new QWidget(this);
    auto* levelColumn = new QVBoxLayout(m_levelBox);
    levelColumn->setContentsMargins(0, 0, 0, 0);
    m_level = new SegmentedOf<StudioCompressLevel>(StudioCompressLevel::balanced, [this](StudioCompressLevel level) {
        if (m_callbacks.onLevelChanged)
            m_callbacks.onLevelChanged(level);
    }, {{StudioCompressLevel::light, studioPanelText(QStringLiteral("level.light"))},
        {StudioCompressLevel::balanced, studioPanelText(QStringLiteral("level.balanced"))},
        {StudioCompressLevel::strong, studioPanelText(QStringLiteral("level.strong"))}});
    m_level->setObjectName(QStringLiteral("compress-level"));
    m_levelRow = new ConfigRow(compressText("compression"), m_level, QString(), m_levelBox);
    levelColumn->addWidget(m_levelRow);
    m_levelCaption = new CaptionText(QString(), m_levelBox);
    m_levelCaption->setObjectName(QStringLiteral("compress-level-caption"));
    levelColumn->addWidget(m_levelCaption);
    column->addWidget(m_levelBox);

    m_targetBox = new QWidget(this);
    auto* target = new QVBoxLayout(m_targetBox);
    target->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QHBoxLayout();
    heading->addWidget(new FieldLabel(compressText("targetSize"), m_targetBox), 1);
    m_targetValue = new FieldLabel(QString(), m_targetBox);
    m_targetValue->setObjectName(QStringLiteral("compress-target-value"));
    m_targetValue->setWordWrap(false);
    heading->addWidget(m_targetValue);
    target->addLayout(heading);
    m_slider = new QSlider(Qt::Horizontal, m_targetBox);
    m_slider->setObjectName(QStringLiteral("compress-target"));
    m_slider->setAccessibleName(compressText("targetSize"));
    target->addWidget(m_slider);
    // Turns a position into megabytes with the range of the last setValues: on 1 to 100 with 99
    // divisions, position 19 gives 20. The lower bound of 1 keeps the division defined for a range
    // that has not been filled yet.
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        const double mb = m_range.min + (m_range.max - m_range.min) * position / std::max(1, m_range.divisions);
        if (m_callbacks.onTargetMbChanged)
            m_callbacks.onTargetMbChanged(mb);
    });
    auto* chips = new QHBoxLayout();
    chips->setSpacing(6);
    for (double fraction : kCompressChipFractions) {
        auto* chip = new FormatChip(QString(), false, [this, fraction] {
            // The range is read at the click, not when the chip is built, so the same chip follows
            // a change of source: the 25% chip sends 25 for a 100 MiB source and 10 for 40.
            if (m_callbacks.onTargetMbChanged)
                m_callbacks.onTargetMbChanged(m_range.max * fraction);
        }, m_targetBox);
        chip->setObjectName(QStringLiteral("compress-target-chip"));
        chips->addWidget(chip);
        m_chips << chip;
    }
    chips->addStretch(1);
    target->addLayout(chips);
    m_targetHint = new CaptionText(QString(), m_targetBox);
    m_targetHint->setObjectName(QStringLiteral("compress-target-hint"));
    target->addWidget(m_targetHint);
    column->addWidget(m_targetBox);

    m_resolution = new SegmentedOf<ResolutionOption>(ResolutionOption::original, [this](ResolutionOption option) {
        if (m_callbacks.onResolutionChanged)
            m_callbacks.onResolutionChanged(option);
    }, {{ResolutionOption::original, compressText("originalResolution")}, {ResolutionOption::p1080, QStringLiteral("1080p")},
        {ResolutionOption::p720, QStringLiteral("720p")}, {ResolutionOption::p480, QStringLiteral("480p")}});
    m_resolution->setObjectName(QStringLiteral("compress-resolution"));
    m_resolutionRow = new ConfigRow(compressText("resolution"), m_resolution, QString(), this);
    column->addWidget(m_resolutionRow);
    m_h265 = new ToggleRow(compressText("h265Title"), compressText("h265Subtitle"), false, [this](bool on) {
        if (m_callbacks.onH265Changed)
            m_callbacks.onH265Changed(on);
    }, this);
    m_h265->setObjectName(QStringLiteral("compress-h265"));
    column->addWidget(m_h265);

    m_estimateStrip = new QWidget(this);
    m_estimateStrip->setObjectName(QStringLiteral("compress-estimate-strip"));
    auto* strip = new QHBoxLayout(m_estimateStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    m_estimateLabel = new CaptionText(QString(), m_estimateStrip);
    strip->addWidget(m_estimateLabel, 1);
    m_estimate = new FieldLabel(QString(), m_estimateStrip);
    m_estimate->setObjectName(QStringLiteral("compress-estimate"));
    m_estimate->setWordWrap(false);
    strip->addWidget(m_estimate);
    column->addWidget(m_estimateStrip);

    column->addWidget(new ProcessButton(true, compressText("action"), [this] {
        if (m_callbacks.onProcess)
            m_callbacks.onProcess();
    }, false, this));
    // Runs the default values through the normal path, so that texts, ranges and visibility agree
    // before the first outside call.
    setValues(m_values);
}

void StudioCompressPanel::setValues(const Values& values)
{
    m_values = values;
    // Both conditions are needed: when the file can't be given a target size, the level controls
    // appear even if the mode still says targetSize.
    const bool targetMode = values.mode == StudioCompressMode::targetSize && values.canTargetSize;
    m_modeRow->setVisible(values.canTargetSize);
    m_mode->setValue(values.mode);
    m_levelBox->setVisible(!targetMode);
    m_level->setValue(values.level);
    static const char* const kLevelNames[] = {"light", "balanced", "strong"};
    // The level is used as an index, so the enum must number light, balanced and strong as 0, 1
    // and 2; a new level needs a name here too.
    const QLatin1String levelName(kLevelNames[int(values.level)]);
    m_levelCaption->setText(studioPanelText((values.audioOnly ? QStringLiteral("compress.audioCaption.") : QStringLiteral("compress.caption.")) + levelName));
    m_targetBox->setVisible(targetMode);
    m_range = targetRange(values.sourceMb);
    // Only the display is clamped; a target outside the scale is not reported back. The clamp
    // needs min no greater than max, which targetRange ensures.
    const double shown = std::clamp(values.targetMb, m_range.min, m_range.max);
    m_targetValue->setText(mbText(shown) + QStringLiteral(" MB"));
    {
        // Setting the range or the value would otherwise emit valueChanged, and the target,
        // rounded to a slider step, would go out as if the user had picked it.
        const QSignalBlocker quiet(m_slider);
        m_slider->setRange(0, m_range.divisions);
        const double span = m_range.max - m_range.min;
        // The inverse of the slider's handler: 20 on a scale of 1 to 100 gives 19 / 99 * 99 = 19.
        // A collapsed scale has no span to divide by and rests at 0.
        m_slider->setValue(span > 0 ? int(std::lround((shown - m_range.min) / span * m_range.divisions)) : 0);
    }
    m_slider->setEnabled(m_range.max > m_range.min);
    for (int i = 0; i < m_chips.size(); ++i) {
        const double fraction = kCompressChipFractions[i];
        const double size = m_range.max * fraction;
        m_chips[i]->setText(QStringLiteral("%1%  ·  %2 MB").arg(std::llround(fraction * 100)).arg(mbText(size)));
        // Half a step of tolerance lets a slider position light a chip it doesn't hit exactly:
        // with a 100 MiB source, the 25% chip is selected between 24.5 and 25.5.
        m_chips[i]->setSelected(std::abs(shown - size) < m_range.step / 2);
    }
    m_targetHint->setText(values.sourceMb > 0 ? compressText("targetHintWithSource", {{QStringLiteral("size"), mbText(values.sourceMb)}})
                                              : compressText("targetHint"));
    // A sound file has no picture to compress: the same levels choose its bit rate.
    m_levelRow->setLabel(compressText(values.audioOnly ? "audioQuality" : "compression"));
    // Resolution and H.265 are hidden for sound files but still set below, so they are up to date
    // when a video follows.
    m_resolutionRow->setVisible(!values.audioOnly);
    m_resolution->setValue(values.resolution);
    m_h265->setVisible(!values.audioOnly);
    m_h265->setValue(values.useH265);
    m_estimateStrip->setVisible(values.estimatedBytes.has_value());
    m_estimateLabel->setText(compressText(targetMode ? "targetOutput" : "estimatedOutput"));
    // Without an estimate the 0 only fills a label inside the hidden strip.
    m_estimate->setText((targetMode ? QString() : QStringLiteral("~")) + studioFormatBytes(values.estimatedBytes.value_or(0)));
}

} // namespace tarvo
