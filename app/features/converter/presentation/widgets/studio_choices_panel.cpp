/*
 * Builds a card of rows on demand and keeps them in step with the studio's state. The add methods
 * put a widget in the one column and store a Row with it: a function that shows a state in the
 * widget and a condition for its visibility. setValues walks these rows in the order they were
 * added. Choices leave through the functions handed in; a click on a chip only reports, and the
 * selection moves at the next setValues.
 */
#include "features/converter/presentation/widgets/studio_choices_panel.h"

#include "features/converter/presentation/widgets/studio_panel_parts.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo {

StudioChoicesPanel::StudioChoicesPanel(const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    studioDecoratePanel(this);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(10);
}

// Label and control share one row widget, so a condition that hides the row takes the label along
// with the control.
StudioSegmented* StudioChoicesPanel::addSegmented(const QString& label, const QString& name, QList<QPair<QString, QVariant>> options,
                                                  Read read, std::function<void(QVariant)> pick, When when)
{
    auto* row = new QWidget(this);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    if (!label.isEmpty())
        column->addWidget(studioFieldLabel(label, row));
    QList<StudioSegmented::Option> choices;
    for (const auto& [text, value] : options)
        choices << StudioSegmented::Option{text, value};
    auto* segmented = new StudioSegmented(name, choices, std::move(pick), row);
    column->addWidget(segmented);
    addRow(row, [segmented, read](const StudioState& s) { segmented->select(read(s)); }, std::move(when));
    return segmented;
}

void StudioChoicesPanel::addChips(const QString& label, const QString& name, QList<QPair<QString, QVariant>> options, Read read,
                                  std::function<void(QVariant)> pick, When when)
{
    auto* row = new QWidget(this);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    if (!label.isEmpty())
        column->addWidget(studioFieldLabel(label, row));
    auto* grid = new QGridLayout();
    grid->setSpacing(4);
    QList<QPair<QPushButton*, QVariant>> chips;
    for (int i = 0; i < options.size(); ++i) {
        const QVariant value = options[i].second;
        // Each chip's lambda needs its own copy of pick; moving it into the first would leave the
        // later chips with an empty function.
        QPushButton* chip = studioChip(options[i].first, [pick, value] { pick(value); }, row);
        chip->setObjectName(name);
        // Six chips to a line: the chip at index 7 lands in row 1, column 1.
        grid->addWidget(chip, i / 6, i % 6);
        chips << qMakePair(chip, value);
    }
    // Column 6 never holds a chip; it takes the spare width, so the chips stay packed together
    // instead of spreading out.
    grid->setColumnStretch(6, 1);
    column->addLayout(grid);
    // If read() gives a value equal to none of the options, every chip ends up unselected.
    addRow(row, [chips, read](const StudioState& s) {
        const QVariant current = read(s);
        for (const auto& [chip, value] : chips)
            studioSetChipSelected(chip, value == current);
    }, std::move(when));
}

QWidget* StudioChoicesPanel::addCaption(std::function<QString(const StudioState&)> text, When when, const QString& name)
{
    QLabel* caption = studioCaption(QString(), this);
    caption->setObjectName(name);
    addRow(caption, [caption, text](const StudioState& s) { caption->setText(text(s)); }, std::move(when));
    return caption;
}

QWidget* StudioChoicesPanel::addButton(const QString& label, const QString& name, std::function<void()> press, When when)
{
    auto* button = new QPushButton(label, this);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QPushButton::clicked, this, [press] { press(); });
    addRow(button, {}, std::move(when));
    return button;
}

void StudioChoicesPanel::addRow(QWidget* row, std::function<void(const StudioState&)> show, When when)
{
    row->setParent(this);
    // A push button keeps its natural width at the left; an empty alignment lets other rows fill
    // the column.
    Qt::Alignment align = qobject_cast<QPushButton*>(row) ? Qt::AlignLeft : Qt::Alignment();
    m_column->addWidget(row, 0, align);
    m_rows << Row{row, std::move(show), std::move(when)};
}

QWidget* StudioChoicesPanel::addProcess(const QString& label, std::function<void()> press, When enabled)
{
    QPushButton* button = studioProcessButton(label, std::move(press), this);
    m_column->addWidget(button, 0, Qt::AlignLeft);
    // The condition here drives the enabled state, not the visibility: it sits inside the show
    // function and the Row's own condition stays empty, so the button remains in view and is
    // greyed out instead. Without a condition it is always enabled.
    m_rows << Row{button, [button, enabled](const StudioState& s) { button->setEnabled(!enabled || enabled(s)); }, {}};
    return button;
}

void StudioChoicesPanel::setValues(const StudioState& state)
{
    for (const Row& row : m_rows) {
        const bool shown = !row.when || row.when(state);
        row.widget->setVisible(shown);
        // A hidden row is not refreshed. That leaves nothing stale on screen, since the pass that
        // makes it visible again also shows the state in it. Rows from addButton have no show
        // function, hence the second test.
        if (shown && row.show)
            row.show(state);
    }
}

} // namespace tarvo
