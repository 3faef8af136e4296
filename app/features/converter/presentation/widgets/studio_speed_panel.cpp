/*
 * Builds a card with a chip per speed factor, a caption and a process button, and words what a
 * factor does to the running time. A chip's click handler only reports its factor through the
 * callbacks; setValues then marks the matching chip and rewrites the caption, so the owner calls
 * it with each new speed.
 */
#include "features/converter/presentation/widgets/studio_speed_panel.h"

#include "features/converter/presentation/widgets/studio_panel_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo {

namespace {

constexpr double kStudioSpeedFactors[] = {0.25, 0.5, 0.75, 1.25, 1.5, 2, 3, 4};

} // namespace

StudioSpeedPanel::StudioSpeedPanel(Callbacks callbacks, QWidget* parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("studio-speed-panel"));
    QVBoxLayout* column = studioPanelCard(this);
    column->addWidget(new StudioPanelKit::FieldLabel(studioPanelText(QStringLiteral("speed.playbackSpeed")), this));
    QList<QWidget*> row;
    for (double factor : kStudioSpeedFactors) {
        auto* chip = new StudioPanelKit::FormatChip(formatFactor(factor) + QStringLiteral("×"), false, [this, factor] {
            if (m_callbacks.onSpeedChanged)
                m_callbacks.onSpeedChanged(factor);
        }, this);
        chip->setObjectName(QStringLiteral("speed-chip"));
        // The chip carries the exact double, so setValues compares numbers and need not parse the
        // label.
        chip->setProperty("factor", factor);
        row << chip;
        m_chips << chip;
    }
    column->addLayout(studioChipRows(row));
    m_caption = new StudioPanelKit::CaptionText(QString(), this);
    m_caption->setObjectName(QStringLiteral("speed-caption"));
    column->addWidget(m_caption);
    column->addWidget(new StudioPanelKit::ProcessButton(true, studioPanelText(QStringLiteral("speed.action")), [this] {
        if (m_callbacks.onProcess)
            m_callbacks.onProcess();
    }, false, this));
}

void StudioSpeedPanel::setValues(double speedFactor)
{
    // Exact equality holds when the owner hands back the reported double. A speed of 1 matches no
    // chip and leaves them all unselected.
    for (StudioPanelKit::FormatChip* chip : m_chips)
        chip->setSelected(chip->property("factor").toDouble() == speedFactor);
    m_caption->setText(captionText(speedFactor));
}

QString StudioSpeedPanel::formatFactor(double factor)
{
    // The bound keeps the cast within qint64; infinity and NaN fail the test and take the other
    // branch.
    if (factor == std::floor(factor) && std::abs(factor) < 1e15)
        return QString::number(qint64(factor));
    // The shortest text that reads back as the same number.
    return QString::number(factor, 'g', QLocale::FloatingPointShortest);
}

QString StudioSpeedPanel::captionText(double factor)
{
    if (factor >= 1) {
        // The share of time saved: at 1.5 the clip takes 1 / 1.5 = 0.667 of its length, so 33; at
        // 1 it is 0.
        const qint64 percent = std::llround((1 - 1 / factor) * 100);
        return studioPanelText(QStringLiteral("speed.captionFaster"),
                               {{QStringLiteral("speed"), formatFactor(factor)}, {QStringLiteral("percent"), QString::number(percent)}});
    }
    // Below 1 the stretch is given instead: 0.25 makes the time 4 times as long.
    return studioPanelText(QStringLiteral("speed.captionSlower"),
                           {{QStringLiteral("speed"), formatFactor(factor)}, {QStringLiteral("factor"), formatFactor(1 / factor)}});
}

} // namespace tarvo
