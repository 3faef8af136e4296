#include "core/widgets/elided_label.h"

#include "core/widgets/label_direction.h"

#include <QFontMetrics>
#include <QTextLayout>

namespace tarvo {

QString elideToLines(const QString& text, const QFont& font, int width, int maxLines)
{
    if (width <= 0)
        return text;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QString result;
    int lines = 0;
    const QFontMetrics metrics(font);
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        ++lines;
        const QString part = text.mid(line.textStart(), line.textLength());
        if (lines == maxLines) {
            const QString rest = text.mid(line.textStart());
            result += metrics.elidedText(rest.simplified(), Qt::ElideRight, width);
            break;
        }
        result += part;
    }
    layout.endLayout();
    return result;
}

ElidedLabel::ElidedLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(parent), m_full(text), m_maxLines(maxLines)
{
    setWordWrap(true);
    setText(text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    followLayoutDirection(this);
}

void ElidedLabel::setFullText(const QString& text)
{
    m_full = text;
    refit();
}

void ElidedLabel::setMaxLines(int maxLines)
{
    if (maxLines == m_maxLines)
        return;
    m_maxLines = maxLines;
    refit();
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refit();
}

void ElidedLabel::refit()
{
    const QString fitted = elideToLines(m_full, font(), contentsRect().width(), m_maxLines);
    if (fitted != text())
        setText(fitted);
}

} // namespace tarvo
