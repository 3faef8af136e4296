/*
 * Builds four labelled sliders from a constant table and keeps their values as doubles beside
 * them. A slider move is turned from a step into a value and handed to dragTo, which stores it,
 * redraws the row and reports all four values together. The stored value is the master: showRow
 * copies it to the slider and the number label, and the slider's rounded position is read back
 * only when the slider itself moves.
 */
#include "core/widgets/brightness_contrast_panel.h"

#include "core/l10n/localization.h"
#include "core/widgets/edit_panel_parts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// A row's range and the value at which it leaves the picture as it is.
struct AdjustRange {
    // Doubles as the last part of the row label's translation key.
    const char* key;
    double min;
    double max;
    double neutral;
};

// The order is fixed: the index also picks the entry in m_values and m_rows, and the constructor
// and emitValues name the fields by these numbers.
constexpr AdjustRange kAdjustRows[4] = {
    {"brightness", -1, 1, 0},
    {"contrast", 0, 3, 1},
    {"saturation", 0, 3, 1},
    {"gamma", 0.1, 5, 1},
};

// Slider positions per row; the value itself is kept unrounded.
constexpr int kAdjustSteps = 1000;

} // namespace

BrightnessContrastPanel::BrightnessContrastPanel(Values initial, std::function<void(Values)> onChanged, QWidget* parent)
    : QWidget(parent), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("adjust-panel"));
    // An absent value is the row's neutral one.
    m_values[0] = initial.brightness.value_or(kAdjustRows[0].neutral);
    m_values[1] = initial.contrast.value_or(kAdjustRows[1].neutral);
    m_values[2] = initial.saturation.value_or(kAdjustRows[2].neutral);
    m_values[3] = initial.gamma.value_or(kAdjustRows[3].neutral);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QHBoxLayout();
    heading->addWidget(editPlainLabel(l10n(QStringLiteral("converter.panels.enhance.adjustments")), this));
    heading->addStretch(1);
    auto* resetButton = new QPushButton(l10n(QStringLiteral("converter.panels.enhance.reset")), this);
    resetButton->setObjectName(QStringLiteral("adjust-reset"));
    resetButton->setFlat(true);
    heading->addWidget(resetButton);
    connect(resetButton, &QPushButton::clicked, this, &BrightnessContrastPanel::reset);
    column->addLayout(heading);
    auto* grid = new QGridLayout();
    for (int i = 0; i < 4; ++i) {
        auto* label = editPlainLabel(l10n(QStringLiteral("converter.panels.enhance.") + QLatin1String(kAdjustRows[i].key)), this);
        label->setFixedWidth(96);
        grid->addWidget(label, i, 0);
        m_rows[i].slider = new QSlider(Qt::Horizontal, this);
        m_rows[i].slider->setRange(0, kAdjustSteps);
        m_rows[i].slider->setAccessibleName(label->text());
        grid->addWidget(m_rows[i].slider, i, 1);
        m_rows[i].value = editPlainLabel(QString(), this);
        m_rows[i].value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_rows[i].value->setMinimumWidth(44);
        m_rows[i].value->setStyleSheet(QStringLiteral("color: %1;").arg(editCssColor(editAccent(this))));
        grid->addWidget(m_rows[i].value, i, 2);
        // Step 750 of brightness gives -1 + 2 * 750 / 1000 = 0.5. The range is a double, so
        // nothing is cut to a whole number.
        connect(m_rows[i].slider, &QSlider::valueChanged, this, [this, i](int step) {
            const AdjustRange& range = kAdjustRows[i];
            dragTo(i, range.min + (range.max - range.min) * step / kAdjustSteps);
        });
        // Needs both the slider and the label of the row, so it comes last. It does not call the
        // owner back during construction.
        showRow(i);
    }
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
}

// The value is stored first because both calls below read m_values. It is not clamped here.
void BrightnessContrastPanel::dragTo(int row, double value)
{
    m_values[row] = value;
    showRow(row);
    emitValues();
}

void BrightnessContrastPanel::reset()
{
    for (int i = 0; i < 4; ++i) {
        m_values[i] = kAdjustRows[i].neutral;
        showRow(i);
    }
    // One report after the loop, so the owner never sees a half-reset set; it arrives even if
    // nothing changed.
    emitValues();
}

void BrightnessContrastPanel::showRow(int row)
{
    const AdjustRange& range = kAdjustRows[row];
    // Only the slider is held to the range: a brightness of 2 puts it at step 1000 while the label
    // reads 2.00.
    const double shown = std::clamp(m_values[row], range.min, range.max);
    // Contrast 1 lands on step 333 (333.3 rounded). Unblocked, that move would call dragTo and
    // replace the 1 with 0.999.
    const QSignalBlocker quiet(m_rows[row].slider);
    m_rows[row].slider->setValue(int(std::lround((shown - range.min) / (range.max - range.min) * kAdjustSteps)));
    m_rows[row].value->setText(QString::number(m_values[row], 'f', 2));
}

void BrightnessContrastPanel::emitValues()
{
    if (!m_onChanged)
        return;
    // The comparison is exact, which works after a reset or an absent initial value because both
    // store the table's own constant.
    auto present = [this](int i) {
        return m_values[i] == kAdjustRows[i].neutral ? std::nullopt : std::optional<double>(m_values[i]);
    };
    m_onChanged(Values{present(0), present(1), present(2), present(3)});
}

} // namespace tarvo
