#pragma once

#include <QAccessible>
#include <QLabel>
#include <QString>

namespace tarvo::test {

// The characters a label puts on the screen, as a screen reader reads them: a text the label
// takes for markup loses its tags (an image, a link, a heading become their bare words or
// nothing), a text it shows as written keeps every character.
inline QString shownLabelText(QLabel* label)
{
    if (!label)
        return {};
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(label);
    return node ? node->text(QAccessible::Name) : QString();
}

// Whether the label shows the written text letter for letter, whole or cut to its width with an
// ellipsis.
inline bool showsAsWritten(QLabel* label, const QString& written)
{
    const QString shown = shownLabelText(label);
    if (shown == written)
        return true;
    return shown.endsWith(QChar(0x2026)) && shown.size() > 8 && written.startsWith(shown.chopped(1));
}

// A name as a hostile page or server might write it: an image, a link and a huge heading.
inline QString markupName()
{
    return QStringLiteral("<img src=\"http://127.0.0.1:9/x.png\"><a href=\"http://127.0.0.1:9/\"><h1 "
                          "style=\"font-size:300px\">Huge</h1></a>");
}

} // namespace tarvo::test
