#pragma once

#include "core/l10n/localization.h"

#include <QLabel>

namespace tarvo::widget_texts {

// The text of a key in the current language, with named arguments.
inline QString l10n(const QString& key, const TrNamedArgs& named = {}) { return Localization::instance().tr(key, {}, named); }

// A label that shows its text as it is: titles, links and names from pages are never markup.
inline QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

} // namespace tarvo::widget_texts
