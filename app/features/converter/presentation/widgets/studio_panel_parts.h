#pragma once

#include "core/l10n/localization.h"

#include <QPushButton>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class QLabel;
class QButtonGroup;

namespace tarvo {

// The studio's texts of the panels.
QString studioPanelText(const QString& key, const TrNamedArgs& named = {});
QString studioPanelPlural(const QString& key, qint64 count, const TrNamedArgs& named = {});

// A segmented choice: one checkable button per option, the chosen one checked; a click reports
// the option's value. Shown anew through select().
class StudioSegmented : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QString label;
        QVariant value;
    };
    StudioSegmented(const QString& name, QList<Option> options, std::function<void(QVariant)> onPick, QWidget* parent = nullptr);
    void select(const QVariant& value);
    QPushButton* button(const QVariant& value) const;

private:
    QList<Option> m_options;
    QList<QPushButton*> m_buttons;
};

// A chip with a selected look that reports its tap.
QPushButton* studioChip(const QString& label, std::function<void()> onTap, QWidget* parent);
void studioSetChipSelected(QPushButton* chip, bool selected);
// A label above a choice, a muted caption under one.
QLabel* studioFieldLabel(const QString& text, QWidget* parent);
QLabel* studioCaption(const QString& text, QWidget* parent);
// The panel's action: always the studio's process button.
QPushButton* studioProcessButton(const QString& label, std::function<void()> onPressed, QWidget* parent);
// The panel's card.
void studioDecoratePanel(QWidget* panel);

} // namespace tarvo
