/*
 * Draws the timeline bar with its cuts and runs the trim panel, where a range is either kept or
 * cut out. The panel sends mode changes, slider moves, added and removed cuts and the start of the
 * job out through its callbacks. New state comes back through setValues, which stores it in
 * m_values and refreshes the widgets. Without a known duration the panel shows only a notice in
 * place of its controls. The bar works on its own: it maps milliseconds to pixels each time it
 * paints.
 */
#include "features/converter/presentation/widgets/studio_trim_panel.h"

#include "core/widgets/app_icon.h"
#include "core/widgets/edit_panel_parts.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/range_slider.h"
#include "features/converter/domain/services/studio_formatting.h"
#include "features/converter/presentation/widgets/studio_panel_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QFrame>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

// Only the height is fixed. The width is left to the layout, which is why the ranges are stored in
// milliseconds and converted when painting.
StudioTimelineBar::StudioTimelineBar(QWidget* parent, Look look) : QWidget(parent), m_look(look)
{
    setObjectName(QStringLiteral("studio-timeline"));
    setFixedHeight(10);
}

// Just stores the values and asks for a repaint. Nothing is clamped or sorted here.
void StudioTimelineBar::setValues(qint64 durationMs, QList<StudioMsRange> cuts, qint64 selectionStartMs, qint64 selectionEndMs)
{
    m_durationMs = durationMs;
    m_cuts = std::move(cuts);
    m_startMs = selectionStartMs;
    m_endMs = selectionEndMs;
    update();
}

// Turns a time range into a left edge and a width in pixels. For a file of 60000 ms on a bar 400
// pixels wide, 15000 to 30000 gives x 100 and width 100. The width never falls below least, so a
// very short cut can still be seen: 10 ms would come to 0.07 pixels. With no duration both ends
// map to 0, which avoids a division by zero.
std::pair<double, double> StudioTimelineBar::span(qint64 durationMs, qint64 startMs, qint64 endMs, double width, double least)
{
    auto px = [&](qint64 t) { return durationMs > 0 ? double(t) / double(durationMs) * width : 0.0; };
    return {px(startMs), std::max(least, px(endMs) - px(startMs))};
}

void StudioTimelineBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    // In this look the whole bar stands for what is kept, and the cuts are painted over it as
    // removed parts. The selection is not drawn, so the branch returns early.
    if (m_look == Look::silences) {
        QColor kept = QColor::fromRgb(editAccent(this));
        kept.setAlphaF(0.85f);
        painter.setBrush(kept);
        painter.drawRoundedRect(rect(), 3, 3);
        QColor removed = QColor::fromRgb(editRoles(this).borderStrong);
        removed.setAlphaF(0.55f);
        for (const StudioMsRange& c : m_cuts) {
            auto [x, w] = span(m_durationMs, c.first, c.second, this->width(), 1.0);
            painter.fillRect(QRectF(x, 0, w, height()), removed);
        }
        return;
    }
    // The rest paints from back to front: a faint track, the selection over it at about a quarter
    // opacity, then the cuts. In another order the selection would tint the cuts that lie inside
    // it.
    painter.setBrush(editDarkTheme() ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 15));
    painter.drawRoundedRect(rect(), 3, 3);
    QColor selection = QColor::fromRgb(editAccent());
    selection.setAlpha(64);
    // The name width now belongs to the selection and hides the method, so the width of the bar
    // has to be written as this->width() here and in the loop below.
    auto [left, width] = span(m_durationMs, m_startMs, m_endMs, this->width());
    painter.fillRect(QRectF(left, 0, width, height()), selection);
    QColor cut = QColor::fromRgb(editDanger());
    cut.setAlpha(217);
    for (const StudioMsRange& c : m_cuts) {
        auto [x, w] = span(m_durationMs, c.first, c.second, this->width());
        painter.fillRect(QRectF(x, 0, w, height()), cut);
    }
}

// The notice and m_body take turns: setValues shows one and hides the other. Unlike the controls,
// the figures have no text until the first call of setValues, since none is made here.
StudioTrimPanel::StudioTrimPanel(Callbacks callbacks, QWidget* parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("studio-trim-panel"));
    QVBoxLayout* outer = studioPanelCard(this);
    m_noDuration = new StudioPanelKit::CaptionText(studioPanelText(QStringLiteral("trim.noDuration")), this);
    outer->addWidget(m_noDuration);
    m_body = new QWidget(this);
    outer->addWidget(m_body);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_mode = new StudioPanelKit::SegmentedOf<StudioTrimMode>(StudioTrimMode::keep, [this](StudioTrimMode mode) {
        if (m_callbacks.onModeChanged)
            m_callbacks.onModeChanged(mode);
    }, {{StudioTrimMode::keep, studioPanelText(QStringLiteral("trim.modeKeep"))}, {StudioTrimMode::cut, studioPanelText(QStringLiteral("trim.modeCut"))}}, m_body);
    m_mode->setObjectName(QStringLiteral("trim-mode"));
    column->addWidget(m_mode);
    auto* stats = new QHBoxLayout();
    // Builds one column of the figures row, a small label above a larger value, and hands the
    // widgets back through the pointers. labelOut may be null, as it is for start and end, whose
    // labels stay the same; the middle label changes with the mode and is kept.
    auto figure = [this, stats](const QString& label, QLabel** labelOut, QLabel** value, Qt::Alignment align) {
        auto* box = new QVBoxLayout();
        QLabel* small = new StudioPanelKit::CaptionText(label, m_body);
        small->setAlignment(align);
        *value = new TabularLabel(QString(), m_body);
        (*value)->setAlignment(align);
        QFont f = (*value)->font();
        // Enlarges the font relative to the current one, so a 10 point font becomes 13 points.
        f.setPointSizeF(f.pointSizeF() * 1.3);
        (*value)->setFont(f);
        box->addWidget(small);
        box->addWidget(*value);
        stats->addLayout(box, 1);
        if (labelOut)
            *labelOut = small;
    };
    figure(studioPanelText(QStringLiteral("trim.statStart")), nullptr, &m_start, Qt::AlignLeft);
    figure(studioPanelText(QStringLiteral("trim.statClip")), &m_clipLabel, &m_clip, Qt::AlignHCenter);
    figure(studioPanelText(QStringLiteral("trim.statEnd")), nullptr, &m_end, Qt::AlignRight);
    m_start->setObjectName(QStringLiteral("trim-stat-start"));
    m_clip->setObjectName(QStringLiteral("trim-stat-clip"));
    m_end->setObjectName(QStringLiteral("trim-stat-end"));
    column->addLayout(stats);
    m_slider = new RangeSlider(m_body);
    m_slider->setObjectName(QStringLiteral("trim-range"));
    m_slider->setAccessibleName(studioPanelText(QStringLiteral("trim.range")));
    column->addWidget(m_slider);
    // The slider works in doubles, so the ends are rounded to whole milliseconds first: 1000.4 and
    // 1199.6 become 1000 and 1200, which is just far enough apart. A refused move has to be undone
    // here, because setValues returns early when it is given the values already stored and would
    // leave the thumbs where they were dragged. The ends are clamped just as in setValues.
    connect(m_slider, &RangeSlider::valuesChanged, this, [this](double lower, double upper) {
        const qint64 start = qint64(std::llround(lower));
        const qint64 end = qint64(std::llround(upper));
        // The thumbs never come closer than 200 ms: a closer move is shown back where it was.
        if (end - start >= 200 && m_callbacks.onRangeChanged)
            m_callbacks.onRangeChanged(start, end);
        else
            m_slider->setValues(double(std::clamp(m_values.startMs, qint64(0), m_values.durationMs)),
                                double(std::clamp(m_values.endMs, qint64(0), m_values.durationMs)));
    });
    // Holds all that belongs to cutting, namely the timeline, the add button, the chips and the
    // summary, so that one call hides it in keep mode.
    m_cutSection = new QWidget(m_body);
    auto* cuts = new QVBoxLayout(m_cutSection);
    cuts->setContentsMargins(0, 0, 0, 0);
    m_timeline = new StudioTimelineBar(m_cutSection);
    cuts->addWidget(m_timeline);
    auto* add = new QPushButton(AppIcon::icon(QStringLiteral("content_cut"), QColor::fromRgb(editDanger()), 16),
                                studioPanelText(QStringLiteral("trim.addCut")), m_cutSection);
    add->setObjectName(QStringLiteral("trim-add-cut"));
    add->setCursor(Qt::PointingHandCursor);
    add->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 8px; padding: 5px 12px; }")
                           .arg(editCssColor(editDanger())));
    connect(add, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onAddCut)
            m_callbacks.onAddCut();
    });
    cuts->addWidget(add, 0, Qt::AlignLeft);
    // Starts empty; setValues fills it with one chip per cut.
    m_chipRow = editWrappingRow(6);
    cuts->addLayout(m_chipRow);
    m_summary = new StudioPanelKit::CaptionText(QString(), m_cutSection);
    m_summary->setObjectName(QStringLiteral("trim-cut-summary"));
    cuts->addWidget(m_summary);
    column->addWidget(m_cutSection);
    m_process = new StudioPanelKit::ProcessButton(true, studioPanelText(QStringLiteral("trim.actionTrim")), [this] {
        if (m_callbacks.onProcess)
            m_callbacks.onProcess();
    }, false, m_body);
    column->addWidget(m_process);
}

// Takes the complete state of the panel. Equal values are skipped, and m_shown makes sure that the
// first call goes through even if it matches the defaults.
void StudioTrimPanel::setValues(const Values& values)
{
    if (m_shown && values == m_values)
        return;
    // Has to be worked out before m_values is overwritten, since afterwards the two lists would be
    // the same.
    const bool cutsChanged = !m_shown || values.cuts != m_values.cuts;
    m_values = values;
    m_shown = true;
    const qint64 d = values.durationMs;
    m_noDuration->setVisible(d < 1);
    // A file without a length has nothing to place a range on. Leaving here also protects the
    // clamps below, as std::clamp needs an upper bound that is not under the lower one.
    m_body->setVisible(d >= 1);
    if (d < 1)
        return;
    const bool cutMode = values.mode == StudioTrimMode::cut;
    // The stored values stay as given and only the shown ones are limited: an end of 12000 in a
    // file of 10000 ms is displayed as 10000.
    const qint64 s = std::clamp(values.startMs, qint64(0), d);
    const qint64 e = std::clamp(values.endMs, qint64(0), d);
    // Adds up the parts of the cuts that lie inside the file, taking them as ranges that do not
    // overlap. With a length of 60000 and cuts of 5000 to 10000 and 55000 to 70000, 5000 is
    // removed twice and 50000 remains.
    qint64 removed = 0;
    for (const StudioMsRange& c : values.cuts)
        removed += std::clamp(c.second, qint64(0), d) - std::clamp(c.first, qint64(0), d);
    const qint64 remaining = d - removed;
    m_mode->setValue(values.mode);
    m_clipLabel->setText(studioPanelText(cutMode ? QStringLiteral("trim.statSelection") : QStringLiteral("trim.statClip")));
    m_start->setText(studioClock(s));
    m_clip->setText(studioClock(e - s));
    m_end->setText(studioClock(e));
    // The clip figure and the slider share this colour, so the range is marked as something to
    // remove in cut mode and something to keep otherwise.
    const QRgb highlight = cutMode ? editDanger() : editAccent();
    m_clip->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(editCssColor(highlight)));
    m_slider->setColor(highlight);
    // The last argument is the length in milliseconds as an int. The cap of 1 << 30, a bit over 12
    // days, keeps a longer qint64 from overflowing in the conversion.
    m_slider->setRange(0, double(d), int(std::clamp<qint64>(d, 1, 1 << 30)));
    m_slider->setValues(double(s), double(e));
    m_cutSection->setVisible(cutMode);
    m_timeline->setValues(d, values.cuts, s, e);
    // The chips are replaced as a set because each close button remembers the index of its cut.
    // Once the first of three is removed, the old second cut becomes number 0 and needs a button
    // that says so. Changes of the mode or the range alone leave the chips standing.
    if (cutsChanged) {
        qDeleteAll(m_chips);
        m_chips.clear();
        for (int i = 0; i < values.cuts.size(); ++i) {
            const StudioMsRange& c = values.cuts[i];
            // Only the close mark reacts; the rest of the chip is its label.
            auto* chip = new QFrame(m_cutSection);
            chip->setObjectName(QStringLiteral("trim-cut-chip"));
            // The rule is tied to the object name, so the border and background stay on the frame;
            // without a selector the labels inside would take them over too.
            chip->setStyleSheet(QStringLiteral("#trim-cut-chip { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                    .arg(editCssColor(editDanger(), 26), editCssColor(editDanger(), 77)));
            auto* chipRow = new QHBoxLayout(chip);
            chipRow->setContentsMargins(8, 2, 4, 2);
            auto* scissors = new QLabel(chip);
            scissors->setObjectName(QStringLiteral("trim-cut-mark"));
            scissors->setPixmap(AppIcon::icon(QStringLiteral("content_cut"), QColor::fromRgb(editDanger()), 14).pixmap(14, 14));
            chipRow->addWidget(scissors);
            QLabel* label = new TabularLabel(QStringLiteral("%1–%2").arg(studioClock(c.first), studioClock(c.second)), chip);
            label->setObjectName(QStringLiteral("trim-cut-label"));
            label->setStyleSheet(QStringLiteral("color: %1;").arg(editCssColor(editDanger())));
            chipRow->addWidget(label);
            auto* close = new QToolButton(chip);
            close->setObjectName(QStringLiteral("trim-cut-remove"));
            close->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), QColor::fromRgb(editDanger()), 14));
            close->setIconSize(QSize(14, 14));
            close->setAutoRaise(true);
            close->setCursor(Qt::PointingHandCursor);
            // The button has only an icon, so the time range tells a screen reader which cut it
            // belongs to.
            close->setAccessibleName(label->text());
            chipRow->addWidget(close);
            // The index is captured by value, as the loop variable is gone by the time of a click.
            connect(close, &QToolButton::clicked, this, [this, i] {
                if (m_callbacks.onRemoveCut)
                    m_callbacks.onRemoveCut(i);
            });
            m_chipRow->addWidget(chip);
            m_chips << chip;
        }
    }
    // Hidden while there are no cuts; the text is still written then, with a count of 0 and the
    // full length remaining.
    m_summary->setVisible(!values.cuts.isEmpty());
    m_summary->setText(studioPanelPlural(QStringLiteral("trim.cutSummary"), values.cuts.size(),
                                         {{QStringLiteral("count"), QString::number(values.cuts.size())}})
                       + QStringLiteral(" · ")
                       + studioPanelText(QStringLiteral("trim.remains"), {{QStringLiteral("duration"), studioClock(remaining)}}));
    // Only the label depends on the mode; the two flags are the same as in the constructor.
    m_process->setValues(true, studioPanelText(cutMode ? QStringLiteral("trim.actionCut") : QStringLiteral("trim.actionTrim")), false);
}

} // namespace tarvo
