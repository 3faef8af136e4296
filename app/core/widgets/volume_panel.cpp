/*
 * Lets the user set a gain with a slider or preset chips and passes each choice to a callback.
 * Both controls go through setVolume, which stores the decibels, redraws through showValues and
 * then reports. The stored double is the one source for the badge, the colours, the slider
 * position and the warning; the slider only mirrors it in whole steps. The constructor shows the
 * starting value without reporting it.
 */
#include "core/widgets/volume_panel.h"

#include "core/l10n/localization.h"
#include "core/widgets/edit_panel_parts.h"
#include "core/widgets/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo {

namespace {

// The slider counts half decibels.
constexpr int kVolumeSteps = 2;

} // namespace

// No starting volume counts as 0 dB. The closing showValues call needs the slider, badge and
// warning, so it stays after all three are made.
VolumePanel::VolumePanel(std::optional<double> volumeDb, std::function<void(std::optional<double>)> onChanged, QWidget* parent)
    : QWidget(parent), m_volumeDb(volumeDb.value_or(0)), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("volume-panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QHBoxLayout();
    heading->addWidget(editPlainLabel(l10n(QStringLiteral("converter.panels.enhance.volumeAdjust")), this));
    heading->addStretch(1);
    m_badge = editPlainLabel(QString(), this);
    m_badge->setObjectName(QStringLiteral("volume-badge"));
    heading->addWidget(m_badge);
    column->addLayout(heading);
    auto* row = new QHBoxLayout();
    row->addWidget(editPlainLabel(QStringLiteral("🔈"), this));
    m_slider = new QSlider(Qt::Horizontal, this);
    // Two steps a decibel give -40 to 40, so step 13 reads as 6.5 dB.
    m_slider->setRange(-20 * kVolumeSteps, 20 * kVolumeSteps);
    m_slider->setAccessibleName(l10n(QStringLiteral("converter.panels.enhance.volumeAdjust")));
    row->addWidget(m_slider, 1);
    row->addWidget(editPlainLabel(QStringLiteral("🔊"), this));
    column->addLayout(row);
    connect(m_slider, &QSlider::valueChanged, this, [this](int step) {
        const double v = double(step) / kVolumeSteps;
        setVolume(std::abs(v) < 0.3 ? 0.0 : v);
    });
    QLayout* quick = editWrappingRow();
    const std::pair<const char*, double> levels[] = {{"-6 dB", -6}, {"-3 dB", -3}, {"0 dB", 0}, {"+3 dB", 3}, {"+6 dB", 6}, {"+10 dB", 10}};
    for (const auto& [label, db] : levels) {
        QPushButton* chip = editQuickChip(QString::fromLatin1(label), this);
        quick->addWidget(chip);
        // The level is copied into the handler, since the array is gone by the time a chip is
        // clicked.
        connect(chip, &QPushButton::clicked, this, [this, db = db] { setVolume(db); });
    }
    column->addLayout(quick);
    m_warning = wrappedBodyLabel(QStringLiteral("⚠ ") + l10n(QStringLiteral("converter.panels.enhance.volumeClipWarning")), this);
    m_warning->setObjectName(QStringLiteral("volume-warning"));
    column->addWidget(m_warning);
    showValues();
}

QString VolumePanel::badgeText(double db)
{
    if (db == 0)
        return QStringLiteral("0 dB");
    // A negative number brings its own sign, so only gains need one added.
    return (db > 0 ? QStringLiteral("+") : QString()) + QString::number(db, 'f', 1) + QStringLiteral(" dB");
}

void VolumePanel::setVolume(double db)
{
    m_volumeDb = db;
    // The panel is brought up to date first, so a callback that reads it finds the new value.
    showValues();
    if (m_onChanged)
        m_onChanged(db == 0 ? std::nullopt : std::optional<double>(db));
}

void VolumePanel::showValues()
{
    {
        // Without the blocker the rounded step would come back through valueChanged as a new
        // volume: 2.3 dB lands on step 5 and would be overwritten with 2.5.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(int(std::lround(m_volumeDb * kVolumeSteps)));
    }
    m_badge->setText(badgeText(m_volumeDb));
    const QString tint = m_volumeDb > 0 ? editCssColor(editSuccess(this)) : m_volumeDb < 0 ? editCssColor(editWarning(this)) : QStringLiteral("palette(text)");
    m_badge->setStyleSheet(QStringLiteral("color: %1; border: 1px solid %1; border-radius: 8px; padding: 2px 8px;").arg(tint));
    const QString groove = m_volumeDb > 0 ? editCssColor(editSuccess(this)) : editCssColor(editAccent(this));
    m_slider->setStyleSheet(QStringLiteral("QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }"
                                           "QSlider::handle:horizontal { background: %1; width: 14px; margin: -5px 0; border-radius: 7px; }"
                                           "QSlider::groove:horizontal { height: 4px; background: palette(mid); border-radius: 2px; }")
                                .arg(groove));
    m_warning->setStyleSheet(QStringLiteral("color: %1;").arg(editCssColor(editWarning(this))));
    // The +10 dB chip stays just below the warning; the slider's next step, 10.5 dB, shows it.
    m_warning->setVisible(m_volumeDb > 10);
}

} // namespace tarvo
