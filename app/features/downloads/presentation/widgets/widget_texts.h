#pragma once

#include "core/l10n/localization.h"
#include "core/theme/app_typography.h"
#include "core/widgets/elided_label.h"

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

// A wrapping plain text in the body style, its lines as far apart as that style's line height.
inline QLabel* wrappedPlainLabel(const QString& text, QWidget* parent)
{
    return wrappedBodyLabel(text, parent);
}

} // namespace tarvo::widget_texts
