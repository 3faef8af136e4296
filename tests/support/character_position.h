#pragma once

#include <QApplication>
#include <QGlyphRun>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

namespace tarvo::test {

// Where the character at `index` of text is drawn, laid out as a label lays it out in a paragraph
// of the given direction: the middle of the glyphs drawn for that one character, since a cursor
// position between two runs of different directions would be ambiguous.
inline qreal drawnCharacterX(const QString& text, qsizetype index, Qt::LayoutDirection direction)
{
    QTextLayout layout(text, QApplication::font());
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QRectF drawn;
    for (const QGlyphRun& run : layout.glyphRuns(int(index), 1))
        drawn |= run.boundingRect();
    return drawn.center().x();
}

} // namespace tarvo::test
