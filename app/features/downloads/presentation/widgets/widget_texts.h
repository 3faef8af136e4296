#pragma once

#include "core/l10n/localization.h"

#include <QLabel>

namespace tarvo::widget_texts {

using tarvo::l10n;

// A label that shows its text as it is: titles, links and names from pages are never markup.
inline QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

} // namespace tarvo::widget_texts
