/*
 * Builds the small controls that the studio's panels are made of: a segmented choice, chips,
 * labels, the process button and a card frame. The controls report clicks through the functions
 * given to them, and their selected state is set from outside through select() and
 * studioSetChipSelected. Neither setter reports a click, so showing a value does not trigger the
 * callback again.
 */
#include "features/converter/presentation/widgets/studio_panel_parts.h"

#include "core/widgets/edit_panel_parts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>

namespace tarvo {

QString studioPanelText(const QString& key, const TrNamedArgs& named)
{
    return l10n(QStringLiteral("converter.panels.") + key, named);
}

QString studioPanelPlural(const QString& key, qint64 count, const TrNamedArgs& named)
{
    return Localization::instance().plural(QStringLiteral("converter.panels.") + key, count, named);
}

// Buttons are named after the control and the option's value, so "fill" with the value "crop"
// gives "fill-crop". Values need a distinct string form for the names to differ.
StudioSegmented::StudioSegmented(const QString& name, QList<Option> options, std::function<void(QVariant)> onPick, QWidget* parent)
    : QWidget(parent), m_options(std::move(options))
{
    setObjectName(name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // A button group is exclusive by default, so checking one button unchecks the others. A click
    // therefore shows the new choice at once, before onPick is called.
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < m_options.size(); ++i) {
        auto* button = new QPushButton(m_options[i].label, this);
        button->setObjectName(name + QLatin1Char('-') + m_options[i].value.toString());
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 14px; border: 1px solid %1; }"
                                             "QPushButton:checked { background: %2; color: white; border-color: %2; }")
                                  .arg(editCssColor(editMuted(), 90), editCssColor(editAccent())));
        group->addButton(button);
        row->addWidget(button);
        // Kept in the order of m_options; select() and button() rely on both lists sharing their
        // indexes.
        m_buttons << button;
        connect(button, &QPushButton::clicked, this, [onPick, value = m_options[i].value] {
            if (onPick)
                onPick(value);
        });
    }
    row->addStretch(1);
}

// An exclusive group does not let its checked button be unchecked directly; the old choice goes
// off when the matching one is checked. A value that matches no option therefore leaves the
// earlier choice standing.
void StudioSegmented::select(const QVariant& value)
{
    for (int i = 0; i < m_options.size(); ++i)
        m_buttons[i]->setChecked(m_options[i].value == value);
}

// Gives the first match when two options share a value, and null when none has it, so callers
// check the result.
QPushButton* StudioSegmented::button(const QVariant& value) const
{
    for (int i = 0; i < m_options.size(); ++i)
        if (m_options[i].value == value)
            return m_buttons[i];
    return nullptr;
}

QPushButton* studioChip(const QString& label, std::function<void()> onTap, QWidget* parent)
{
    auto* chip = new QPushButton(label, parent);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(QStringLiteral("QPushButton { padding: 5px 12px; border-radius: 12px; border: 1px solid %1; }"
                                       "QPushButton:checked { background: %2; color: white; border-color: %2; }")
                            .arg(editCssColor(editMuted(), 90), editCssColor(editAccent())));
    // Qt has already toggled a checkable button when clicked arrives. An unselected chip goes on
    // with the click, is set back off here, and turns on again when studioSetChipSelected says so.
    // The undo comes before onTap, since onTap may itself set the new state, which a later undo
    // would reverse.
    QObject::connect(chip, &QPushButton::clicked, chip, [chip, onTap = std::move(onTap)] {
        // The look follows the studio's value, not the click.
        chip->setChecked(!chip->isChecked());
        if (onTap)
            onTap();
    });
    return chip;
}

void studioSetChipSelected(QPushButton* chip, bool selected)
{
    chip->setChecked(selected);
}

QLabel* studioFieldLabel(const QString& text, QWidget* parent)
{
    QLabel* label = editPlainLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-weight: 600;"));
    return label;
}

QLabel* studioCaption(const QString& text, QWidget* parent)
{
    QLabel* label = editPlainLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(editCssColor(editMuted())));
    return label;
}

QPushButton* studioProcessButton(const QString& label, std::function<void()> onPressed, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    button->setObjectName(QStringLiteral("studio-process"));
    // In a dialog, Enter presses the default button.
    button->setDefault(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(36);
    QObject::connect(button, &QPushButton::clicked, button, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
    return button;
}

// The panel's object name must be set beforehand, as the sheet's selector is built from it; a name
// changed later no longer matches and the frame is lost.
void studioDecoratePanel(QWidget* panel)
{
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setStyleSheet(QStringLiteral("#%1 { border: 1px solid %2; border-radius: 14px; }")
                             .arg(panel->objectName(), editCssColor(editMuted(), 60)));
}

} // namespace tarvo
