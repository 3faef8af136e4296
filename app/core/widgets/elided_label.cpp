#include "core/widgets/elided_label.h"

#include "core/widgets/label_direction.h"

#include "core/theme/app_typography.h"

#include <QEvent>
#include <QStyle>
#include <QPainter>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTextLayout>
#include <QTextOption>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

namespace tarvo {

namespace {

// The text laid out at the width, one part per line, with the last line the count allows cut with
// an ellipsis over all that is left.
QStringList layOutLines(const QString& text, const QFont& font, int width, int maxLines, QTextOption::WrapMode wrap)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(wrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    const QFontMetrics metrics(font);
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (int(lines.size()) + 1 == maxLines) {
            lines << metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

} // namespace

QString elideToLines(const QString& text, const QFont& font, int width, int maxLines)
{
    if (width <= 0)
        return text;
    return layOutLines(text, font, width, maxLines, QTextOption::WordWrap).join(QString());
}

QString breakToLines(const QString& text, const QFont& font, int width, int maxLines)
{
    if (width <= 0 || maxLines <= 0)
        return text;
    // A word longer than the width breaks inside itself rather than running past the edge.
    QStringList lines = layOutLines(text, font, width, maxLines, QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (QString& line : lines)
        line = line.trimmed();
    return lines.join(QLatin1Char('\n'));
}

ElidedLabel::ElidedLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(parent), m_full(text), m_maxLines(maxLines)
{
    // The cut is made on the letters, so the text is letters: markup in a name is shown as written.
    setTextFormat(Qt::PlainText);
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

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A font or style sheet set after the text changes the letters' widths or the room for them:
    // the cut made for the old ones would stay.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        refit();
}

void ElidedLabel::refit()
{
    const QString fitted = elideToLines(m_full, font(), contentsRect().width(), m_maxLines);
    if (fitted != text())
        setText(fitted);
}

OneLineLabel::OneLineLabel(const QString& text, QWidget* parent) : QLabel(parent), m_full(text)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setText(text);
}

void OneLineLabel::setFullText(const QString& text)
{
    m_full = text;
    setText(text);
    updateGeometry();
    refit();
}

int OneLineLabel::chromeWidth() const
{
    const QMargins margins = contentsMargins();
    return margins.left() + margins.right() + 2 * margin();
}

QSize OneLineLabel::sizeHint() const
{
    return QSize(QFontMetrics(font()).horizontalAdvance(m_full) + chromeWidth(), QLabel::sizeHint().height());
}

QSize OneLineLabel::minimumSizeHint() const
{
    return QSize(QFontMetrics(font()).horizontalAdvance(QChar(0x2026)) + chromeWidth(), QLabel::minimumSizeHint().height());
}

void OneLineLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refit();
}

void OneLineLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A style sheet's weight or size arrives as a font change: the whole text is measured again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        refit();
    }
}

void OneLineLabel::refit()
{
    const int room = contentsRect().width() - 2 * margin();
    if (room <= 0)
        return;
    const QFontMetrics metrics(font());
    // Measured as the size hint measures it: the cut's own measure may round the other way and
    // would cut a text that was given all the room it asked for.
    const QString fitted =
        metrics.horizontalAdvance(m_full) <= room ? m_full : metrics.elidedText(m_full, Qt::ElideRight, room);
    if (fitted != text())
        setText(fitted);
}

} // namespace tarvo

namespace tarvo {

namespace {

void alignToDirection(QLabel* label)
{
    // Only a label that reads from its start: a side set on purpose other than the one this
    // helper chose itself stays.
    const Qt::Alignment current = label->alignment();
    const Qt::Alignment horizontal = current & Qt::AlignHorizontal_Mask;
    const Qt::Alignment ownSides[] = {Qt::AlignLeft, Qt::AlignAbsolute | Qt::AlignLeft, Qt::AlignAbsolute | Qt::AlignRight};
    if (std::find(std::begin(ownSides), std::end(ownSides), horizontal) == std::end(ownSides))
        return;
    label->setAlignment((current & ~Qt::AlignHorizontal_Mask) | Qt::AlignAbsolute
                        | (label->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
}

// Its text ends where the language ends its lines, whatever the letters of the text are.
void alignLabelToLineEnd(QLabel* label)
{
    label->setAlignment((label->alignment() & ~Qt::AlignHorizontal_Mask) | Qt::AlignAbsolute
                        | (label->isRightToLeft() ? Qt::AlignLeft : Qt::AlignRight));
}

class LabelDirectionFollower : public QObject {
public:
    LabelDirectionFollower(QLabel* label, void (*align)(QLabel*)) : QObject(label), m_label(label), m_align(align)
    {
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_label && event->type() == QEvent::LayoutDirectionChange)
            m_align(m_label);
        return false;
    }

private:
    QLabel* m_label;
    void (*m_align)(QLabel*);
};

void followLabelDirectionWith(QLabel* label, void (*align)(QLabel*))
{
    if (!label || label->findChild<LabelDirectionFollower*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new LabelDirectionFollower(label, align);
    align(label);
}

} // namespace

void followLayoutDirection(QLabel* label) { followLabelDirectionWith(label, &alignToDirection); }

void followLayoutDirectionToLineEnd(QLabel* label) { followLabelDirectionWith(label, &alignLabelToLineEnd); }

MonospaceLabel::MonospaceLabel(const QFont& base, QWidget* parent) : QLabel(parent), m_base(base)
{
    setTextFormat(Qt::PlainText);
    setFont(AppTypography::monospace(m_base, {}));
}

void MonospaceLabel::setText(const QString& text)
{
    setFont(AppTypography::monospace(m_base, text));
    QLabel::setText(text);
}

SpacedLabel::SpacedLabel(const QString& text, double lineHeight, QWidget* parent)
    : QLabel(parent), m_lineHeight(lineHeight)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
}

SpacedLabel::SpacedLabel(const QString& text, const AppTextStyle& style, QWidget* parent)
    : SpacedLabel(text, style.lineHeight, parent)
{
    setFont(style.font(font()));
}

SpacedLabel* wrappedBodyLabel(const QString& text, QWidget* parent)
{
    return new SpacedLabel(text, AppTypography::textTheme().bodyMedium, parent);
}

int SpacedLabel::pitch() const
{
    const QFont shown = font();
    const double size = shown.pixelSize() > 0 ? shown.pixelSize() : QFontInfo(shown).pixelSize();
    return std::max(fontMetrics().height(), static_cast<int>(std::ceil(size * m_lineHeight)));
}

namespace {

// The reading direction a letter gives its text; none for a figure, a space or a mark.
std::optional<Qt::LayoutDirection> strongDirection(QChar c)
{
    switch (c.direction()) {
    case QChar::DirL:
        return Qt::LeftToRight;
    case QChar::DirR:
    case QChar::DirAL:
        return Qt::RightToLeft;
    default:
        return std::nullopt;
    }
}

// A paragraph reads in the direction of its first strong letter, as the toolkit's own label lays it
// out: a Latin sentence on an Arabic screen keeps its full stop at its end. One of no letters (a
// number, a time) takes the screen's.
Qt::LayoutDirection spacedParagraphDirection(const QString& paragraph, Qt::LayoutDirection screen)
{
    for (const QChar c : paragraph)
        if (const auto direction = strongDirection(c))
            return *direction;
    return screen;
}

} // namespace

QStringList SpacedLabel::linesAt(int width) const
{
    return linesWithDirectionAt(width).first;
}

std::pair<QStringList, QList<Qt::LayoutDirection>> SpacedLabel::linesWithDirectionAt(int width) const
{
    QStringList lines;
    QList<Qt::LayoutDirection> directions;
    const int room = std::max(1, width - contentsMargins().left() - contentsMargins().right());
    const QStringList paragraphs = text().split(QLatin1Char('\n'));
    if (!wordWrap()) {
        const QString joined = paragraphs.join(QLatin1Char(' '));
        lines << QFontMetricsF(font()).elidedText(joined, Qt::ElideRight, room);
        directions << spacedParagraphDirection(joined, layoutDirection());
        return {lines, directions};
    }
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs.at(p);
        const Qt::LayoutDirection direction = spacedParagraphDirection(paragraph, layoutDirection());
        QTextLayout layout(paragraph, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(direction);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(room);
            if (m_maxLines > 0 && int(lines.size()) + 1 == m_maxLines) {
                // The last line the count allows takes all that is left, cut with an ellipsis.
                QStringList rest{paragraph.mid(line.textStart())};
                rest << paragraphs.mid(p + 1);
                layout.endLayout();
                lines << QFontMetricsF(font()).elidedText(rest.join(QLatin1Char(' ')).simplified(), Qt::ElideRight, room);
                directions << direction;
                return {lines, directions};
            }
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
            directions << direction;
            any = true;
        }
        layout.endLayout();
        if (!any) {
            lines << QString();
            directions << direction;
        }
    }
    return {lines, directions};
}

void SpacedLabel::setMaxLines(int maxLines)
{
    if (maxLines == m_maxLines)
        return;
    m_maxLines = maxLines;
    updateGeometry();
    update();
}

int SpacedLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    return static_cast<int>(linesAt(width).size()) * pitch() + margins.top() + margins.bottom();
}

QSize SpacedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const QString& paragraph : text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(paragraph));
    // A wrapping label offers a moderate width and grows in height when it gets less.
    const int width = qCeil(wordWrap() ? std::min<qreal>(widest, 80 * metrics.averageCharWidth()) : widest)
                      + margins.left() + margins.right();
    return {width, wordWrap() ? heightForWidth(width) : pitch() + margins.top() + margins.bottom()};
}

QSize SpacedLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    if (!wordWrap())
        return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + margins.left() + margins.right(),
                pitch() + margins.top() + margins.bottom()};
    return {fontMetrics().averageCharWidth() * 4, pitch() + margins.top() + margins.bottom()};
}

namespace {

// An ellipsis is of no direction: at the end of a line it would take the screen's, and stand at
// the left of a Latin title cut in Arabic. A mark of the direction of the letters it follows
// keeps it at their end: the right of a Latin text, the left of an Arabic one, in any language.
QString spacedLineEllipsisBound(const QString& line)
{
    if (!line.endsWith(QChar(0x2026)))
        return line;
    for (qsizetype i = line.size() - 2; i >= 0; --i)
        if (const auto direction = strongDirection(line.at(i)))
            return line + QChar(*direction == Qt::LeftToRight ? 0x200E : 0x200F);
    return line;
}

} // namespace

void SpacedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    const auto [lines, directions] = linesWithDirectionAt(width());
    const int step = pitch();
    const int total = static_cast<int>(lines.size()) * step;
    const Qt::Alignment vertical = alignment() & Qt::AlignVertical_Mask;
    int y = area.top();
    if (vertical & Qt::AlignVCenter)
        y += (area.height() - total) / 2;
    else if (vertical & Qt::AlignBottom)
        y += area.height() - total;
    const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), alignment() & Qt::AlignHorizontal_Mask);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The place follows the screen; the order of the letters follows the paragraph's own
        // direction. Each line in the middle of its own step, so the extra room falls evenly above
        // and below.
        painter.setLayoutDirection(directions.at(i));
        painter.drawText(QRect(area.left(), y, area.width(), step),
                         static_cast<int>(horizontal | Qt::AlignVCenter) | Qt::TextSingleLine,
                         spacedLineEllipsisBound(lines.at(i)));
        y += step;
    }
}

namespace {

bool isTabularDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// A character that stands in the same left-to-right run as a digit after it: another digit or a
// separator inside a number.
bool joinsTabularRun(QChar c)
{
    return isTabularDigit(c) || c == QLatin1Char(':') || c == QLatin1Char('.') || c == QLatin1Char(',');
}

// Each digit gets the spacing that makes its advance the widest digit's; a format of its own per
// character, so the text's shaping and bidi order stay the layout's. Spacing falls after a glyph,
// so half of a digit's is given to the character before it where that one stands at its left in
// the same run, which centres the digit in its cell.
void layOutTabularFigures(QTextLayout& layout, const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(digit)));
    QList<qreal> extra(text.size(), 0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isTabularDigit(text.at(i)))
            continue;
        const qreal pad = widest - metrics.horizontalAdvance(text.at(i));
        if (i > 0 && joinsTabularRun(text.at(i - 1))) {
            extra[i - 1] += pad / 2;
            extra[i] += pad / 2;
        } else {
            extra[i] += pad;
        }
    }
    QList<QTextLayout::FormatRange> ranges;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (extra[i] <= 0)
            continue;
        QTextLayout::FormatRange range;
        range.start = int(i);
        range.length = 1;
        range.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        range.format.setFontLetterSpacing(font.letterSpacing() + extra[i]);
        ranges << range;
    }
    layout.setText(text);
    layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // The text's own direction, as a label's: "30 s" reads so in a right-to-left screen too.
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.setFormats(ranges);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

} // namespace

qreal tabularFiguresWidth(const QString& text, const QFont& font)
{
    QTextLayout layout;
    layOutTabularFigures(layout, text, font);
    return layout.lineCount() > 0 ? layout.lineAt(0).naturalTextWidth() : 0;
}

void drawTabularFigures(QPainter& painter, const QRectF& area, Qt::Alignment alignment, const QString& text,
                        const QFont& font, Qt::LayoutDirection direction)
{
    QTextLayout layout;
    layOutTabularFigures(layout, text, font);
    if (layout.lineCount() == 0)
        return;
    QTextLine line = layout.lineAt(0);
    const qreal width = line.naturalTextWidth();
    const Qt::Alignment horizontal = QStyle::visualAlignment(direction, alignment & Qt::AlignHorizontal_Mask);
    qreal x = area.left();
    if (horizontal & Qt::AlignRight)
        x = area.right() - width;
    else if (horizontal & Qt::AlignHCenter)
        x = area.left() + (area.width() - width) / 2;
    qreal y = area.top();
    if (alignment & Qt::AlignBottom)
        y = area.bottom() - line.height();
    else if (!(alignment & Qt::AlignTop))
        y = area.top() + (area.height() - line.height()) / 2;
    // The line's own start, so a right-to-left line is placed by its visual left edge.
    line.setPosition(QPointF(-line.naturalTextRect().left(), 0));
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    layout.draw(&painter, QPointF(x, y));
    painter.restore();
}

TabularLabel::TabularLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setText(text);
}

QSize TabularLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return {qCeil(tabularFiguresWidth(text(), font())) + margins.left() + margins.right() + 2 * margin(),
            QLabel::sizeHint().height()};
}

QSize TabularLabel::minimumSizeHint() const
{
    return sizeHint();
}

void TabularLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    drawTabularFigures(painter, area, alignment(), text(), font(), layoutDirection());
}

} // namespace tarvo
