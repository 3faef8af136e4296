/*
 * Shows one assistant session as a list of painted bubbles above an input field, and sends what is
 * typed. rebuild turns the phase of the session detail into a spinner, an error, an empty note or
 * the list, and messages reach the model only through it; sendMessage posts the text and
 * invalidates the detail. The delegate lays each message out in a kept QTextDocument that sizing,
 * painting, hit testing and the selectable overlay share, so their positions agree. Code chips are
 * marked by character properties when a document is filled, and those marks later drive both chip
 * drawing and plain-text copying.
 */
#include "features/assistant/presentation/ai_chat_view.h"
#include "core/theme/app_typography.h"

#include "core/config/brand_look.h"
#include "core/desktop/clipboard_service.h"
#include "core/l10n/localization.h"
#include "core/network/backend_service.h"
#include "core/services/backend_providers.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/brand_colors.h"
#include "core/utils/clock.h"
#include "core/utils/clock_provider.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/reader_names.h"
#include "core/widgets/turning_ring.h"
#include "features/assistant/domain/assistant_markdown.h"
#include "features/assistant/presentation/assistant_providers.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStackedLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QTextBlock>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tarvo {

namespace {

// The widest bubble, its padding included. The next two are the room kept free on the side away
// from the writer and the margin at both edges of the list.
constexpr int kAssistantMaxBubble = 680;
constexpr int kAssistantAwaySide = 80;
constexpr int kAssistantListInset = 24;

bool assistantDark() { return AppTheme::installed().brightness == Brightness::dark; }

// The local hour and minute of a message. Text that does not parse is shown as it came, so
// geometry must measure this result rather than assume five characters.
QString assistantBubbleTime(const QString& createdAt)
{
    QDateTime at = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(createdAt, Qt::ISODate);
    return at.isValid() ? at.toLocalTime().toString(QStringLiteral("HH:mm")) : createdAt;
}

// Three dots that pulse one after the other while a reply is on its way. Their animations live only
// while the dots are shown, so each appearance starts them afresh and a hidden indicator costs nothing.
class AssistantThinkingDots : public QWidget {
public:
    AssistantThinkingDots(QColor colour, QWidget* parent) : QWidget(parent), m_colour(colour)
    {
        setObjectName(QStringLiteral("assistant-thinking-dots"));
        setFixedSize(30, 10);
    }

protected:
    // Showing and hiding the widget is all the control the animation needs: the view calls show
    // and hide on the surrounding box, and these events start and stop the dots.
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        startDots();
    }
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        stopDots();
    }

private:
    void startDots()
    {
        // Clears an earlier set first, so a repeated show event cannot leave two sets of
        // animations writing the same values.
        stopDots();
        m_generation = new QObject(this);
        for (int i = 0; i < 3; ++i) {
            // One run is 600 ms out and 600 ms back, each half eased in and out.
            auto* animation = new QVariantAnimation(m_generation);
            animation->setStartValue(0.0);
            // The value runs to 2 so that one loop holds both halves; the handler folds the second
            // half back down.
            animation->setEndValue(2.0);
            animation->setDuration(1200);
            animation->setLoopCount(-1);
            connect(animation, &QVariantAnimation::valueChanged, this, [this, i](const QVariant& v) {
                static const QEasingCurve eased(QEasingCurve::InOutCubic);
                const double t = v.toDouble();
                // Folds 0 to 2 into up and down before easing: 0.5 on the way out and 1.5 on the
                // way back both give 0.5, so the loop joins at 0 without a jump.
                m_values[i] = eased.valueForProgress(t <= 1.0 ? t : 2.0 - t);
                update();
            });
            // Started only if this appearance is still the current one.
            QTimer::singleShot(i * 200, animation, [animation] { animation->start(); });
        }
    }
    void stopDots()
    {
        // The animations are children of this object and the delayed starts use them as context,
        // so one delete ends running animations and drops starts still waiting. Deleting a null
        // pointer on the first call does nothing.
        delete m_generation;
        m_generation = nullptr;
        // The dots go back to their faintest, so the next appearance does not begin with half-lit
        // ones.
        std::fill(std::begin(m_values), std::end(m_values), 0.0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i) {
            QColor c = m_colour;
            // Opacity runs from 0.32 at rest to full; at the peak the sum is 1.02, which the cap
            // brings back into the range a colour accepts.
            c.setAlphaF(std::min(1.0, 0.32 + 0.7 * m_values[i]));
            painter.setBrush(c);
            painter.drawEllipse(QRectF(2 + i * 10, 2, 6, 6));
        }
    }

private:
    QColor m_colour;
    QPointer<QObject> m_generation;
    double m_values[3] = {0, 0, 0};
};

} // namespace

namespace {

// The number of the chip a character belongs to (from 1), so that two chips side by side stay
// two; the chip's colour; and the mark of the spacers that hold its inset room.
constexpr int kAssistantChipNumber = QTextFormat::UserProperty + 40;
// These property ids must stay distinct from each other and from other user properties set on the
// same text, or a chip's number, colour and spacer mark would overwrite one another.
constexpr int kAssistantChipColour = QTextFormat::UserProperty + 41;
constexpr int kAssistantChipSpacer = QTextFormat::UserProperty + 42;
// The side inset becomes letter spacing in the text and so takes part in line breaking; the upper
// and lower inset is only added to the drawn rectangle and does not change the text's layout.
constexpr int kAssistantChipInsetX = 8;
constexpr int kAssistantChipInsetY = 2;
// A word joiner: no width of its own and no line break beside it, so the spacers stay with the
// code they frame; their letter spacing is the inset. The chip is a direction isolate, so in a
// right-to-left reply its spacers stay on the code's two sides.
constexpr char16_t kAssistantChipSpacerChar = 0x2060;
constexpr char16_t kAssistantChipIsolateStart = 0x2068;
constexpr char16_t kAssistantChipIsolateEnd = 0x2069;

// A chip's place in the document: from its opening spacer to the end of its closing one.
struct AssistantChipSpan {
    int start = 0;
    int end = 0;
    QTextCharFormat format;
};

// Finds the chips of one block by joining neighbouring fragments that carry the same number. Qt
// splits text into fragments wherever the format changes, so the isolates, spacers and code of one
// chip arrive as several pieces. Positions count from the start of the document, not of the block.
QList<AssistantChipSpan> assistantChipSpans(const QTextBlock& block)
{
    QList<AssistantChipSpan> spans;
    int current = 0;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int number = fragment.charFormat().intProperty(kAssistantChipNumber);
        // A missing property reads as 0, which is why chip numbers start at 1. Ordinary text ends
        // the current chip.
        if (number == 0) {
            current = 0;
            continue;
        }
        if (number == current && !spans.isEmpty()) {
            spans.last().end = fragment.position() + fragment.length();
            continue;
        }
        current = number;
        // The format kept is that of the first fragment, the opening isolate. It carries the same
        // font and colour as the code, which is what the drawing needs.
        spans.append({fragment.position(), fragment.position() + fragment.length(), fragment.charFormat()});
    }
    return spans;
}

} // namespace

namespace {

struct AssistantChipPiece {
    QRectF rect;
    QColor colour;
};

// Gives one rectangle for each line a chip touches, in the document's own coordinates. The
// document must have been laid out first, since the positions are read from its text lines.
QList<AssistantChipPiece> assistantChipPieces(const QTextDocument& document)
{
    QList<AssistantChipPiece> pieces;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        // A block without lines has no positions to read, so its chips give no rectangles.
        if (!layout || layout->lineCount() == 0)
            continue;
        const QList<AssistantChipSpan> spans = assistantChipSpans(block);
        if (spans.isEmpty())
            continue;
        const QPointF origin = layout->position();
        for (const AssistantChipSpan& span : spans) {
            // Measured in the face the run is drawn in: its own format over the document's font.
            const QFontMetricsF metrics(span.format.font().resolve(document.defaultFont()));
            const QColor colour = span.format.property(kAssistantChipColour).value<QColor>();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const int lineStart = block.position() + line.textStart();
                const int from = std::max(span.start, lineStart);
                const int to = std::min(span.end, lineStart + line.textLength());
                if (from >= to)
                    continue;
                // In right-to-left text the start can lie to the right of the end, so the
                // rectangle takes the smaller x and the absolute distance.
                const qreal a = line.cursorToX(from - block.position());
                const qreal b = line.cursorToX(to - block.position());
                // The chip sits on the line's baseline, around the monospace text's own height.
                const qreal baseline = origin.y() + line.y() + line.ascent();
                pieces.append({QRectF(origin.x() + std::min(a, b), baseline - metrics.ascent() - kAssistantChipInsetY,
                                      std::abs(b - a), metrics.ascent() + metrics.descent() + 2 * kAssistantChipInsetY),
                               colour});
            }
        }
    }
    return pieces;
}

// The selectable copy of a message: what it copies is the message's text, without the spacers
// that make room around its code chips.
class AssistantSelectableText : public QTextEdit {
public:
    using QTextEdit::QTextEdit;

protected:
    // Offers plain text alone, so a paste brings no colours or chip fonts along. The base class
    // takes the new object and hands it on, so it is not deleted here.
    QMimeData* createMimeDataFromSelection() const override
    {
        const QTextCursor cursor = textCursor();
        auto* data = new QMimeData;
        data->setText(assistantDocumentText(*document(), cursor.selectionStart(), cursor.selectionEnd()));
        return data;
    }
};

} // namespace

QList<QRectF> assistantChipRects(const QTextDocument& document)
{
    QList<QRectF> rects;
    for (const AssistantChipPiece& piece : assistantChipPieces(document))
        rects.append(piece.rect);
    return rects;
}

// Draws in document coordinates: the painter must already be moved to where the document's top
// left corner goes. It has to run before the text is drawn, or the filled chips would cover the
// code.
void paintAssistantChips(QPainter& painter, const QTextDocument& document, qreal radius)
{
    const QList<AssistantChipPiece> pieces = assistantChipPieces(document);
    if (pieces.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const AssistantChipPiece& piece : pieces) {
        // The radius is held to half the chip's height, so a large card radius gives round ends
        // rather than a distorted shape.
        const qreal r = std::min(radius, piece.rect.height() / 2);
        painter.setBrush(piece.colour);
        painter.drawRoundedRect(piece.rect, r, r);
    }
    painter.restore();
}

// Reads the characters between two document positions, in either order, leaving out the marked
// spacers and isolates and putting a newline between blocks. With "ab" and "cd" as two blocks at 0
// and 3, positions 1 to 4 give "b", a newline and "c".
QString assistantDocumentText(const QTextDocument& document, int from, int to)
{
    if (from > to)
        std::swap(from, to);
    QString text;
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        // Only blocks after the first begin past `from`, so the result does not open with a
        // newline.
        if (block.position() > from)
            text += QLatin1Char('\n');
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // The isolates carry the spacer mark too, so none of the four helper characters around
            // a piece of code is copied.
            if (fragment.charFormat().boolProperty(kAssistantChipSpacer))
                continue;
            const int a = std::max(from, fragment.position());
            const int b = std::min(to, fragment.position() + fragment.length());
            if (a < b)
                text += fragment.text().mid(a - fragment.position(), b - a);
        }
    }
    return text;
}

// Replaces the whole content with the parsed reply. Line breaks in the text become blocks, while a
// code run never crosses a line, so each chip lies in one block and assistantChipSpans can work
// block by block.
void fillAssistantDocument(QTextDocument& document, const QString& text, const QFont& base, QColor textColour,
                           QColor strongColour, QColor codeBackground)
{
    document.clear();
    document.setDefaultFont(base);
    // Without a margin the text starts at the document's origin, so the bubble's padding alone
    // sets the distance to its edge.
    document.setDocumentMargin(0);
    QTextCursor cursor(&document);
    QTextCharFormat plain;
    plain.setForeground(textColour);
    int chips = 0;
    for (const AssistantRun& run : parseAssistantMarkdown(text)) {
        QTextCharFormat format = plain;
        switch (run.kind) {
        case AssistantRunKind::plain: break;
        case AssistantRunKind::strong:
            format.setFontWeight(QFont::Bold);
            format.setForeground(strongColour);
            break;
        case AssistantRunKind::emphasis: format.setFontItalic(true); break;
        case AssistantRunKind::code: {
            // Code stands in equal cells, but a run of Arabic letters keeps the text's own face:
            // a fixed-pitch face gives each joined letter a Latin cell and pulls the word apart.
            const QFont face = AppTypography::monospace(base, run.text);
            if (face.families() != base.families())
                format.setFontFamilies(face.families());
            // 14 pixels at the usual 96 dots per inch.
            format.setFontPointSize(10.5);
            // Each code run gets the next number. Two runs side by side would otherwise look like
            // one stretch of equal format and be drawn as a single chip.
            format.setProperty(kAssistantChipNumber, ++chips);
            format.setProperty(kAssistantChipColour, codeBackground);
            // Copied after the number and colour are set, so the helper characters belong to the
            // chip and are covered by its background.
            QTextCharFormat isolate = format;
            isolate.setProperty(kAssistantChipSpacer, true);
            // Only the word joiners get the letter spacing; set on the code's own format it would
            // push its letters apart.
            QTextCharFormat spacer = isolate;
            spacer.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            spacer.setFontLetterSpacing(kAssistantChipInsetX);
            const QString room{QChar(kAssistantChipSpacerChar)};
            // The order is isolate start, spacer, code, spacer, isolate end. A code run "x" so
            // becomes five characters with one chip number, of which only the "x" is ever copied.
            cursor.insertText(QString(QChar(kAssistantChipIsolateStart)), isolate);
            cursor.insertText(room, spacer);
            cursor.insertText(run.text, format);
            cursor.insertText(room, spacer);
            cursor.insertText(QString(QChar(kAssistantChipIsolateEnd)), isolate);
            // Goes on with the next run; falling out of the switch would insert the code a second
            // time without its spacers.
            continue;
        }
        }
        cursor.insertText(run.text, format);
    }
}

void AssistantMessagesModel::setMessages(QList<ChatMessageResponse> messages)
{
    // An unchanged list causes no reset, so a rebuild that brings the same messages leaves the
    // rows and the scroll position alone.
    if (messages == m_messages)
        return;
    beginResetModel();
    m_messages = std::move(messages);
    endResetModel();
}

// The list is flat: a row has no children, so a valid parent gives 0.
int AssistantMessagesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_messages.size()); }

QVariant AssistantMessagesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_messages.size())
        return {};
    const ChatMessageResponse& message = m_messages[index.row()];
    // Screen readers get the raw content, marks included, since the bubbles themselves are painted
    // and expose no text.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return message.content;
    // The view's event filter reads the id through this role to tell which message the pointer is
    // over.
    if (role == Qt::UserRole)
        return message.id;
    return {};
}

// Paints one message: header and copy action for replies, the bubble, and its time.
class AssistantBubbleDelegate : public QStyledItemDelegate {
public:
    AssistantBubbleDelegate(AiChatView* view) : QStyledItemDelegate(view), m_view(view) {}

    // The parts of one row, measured from the row's own top left corner. Callers move them by the
    // item's rectangle before comparing them with viewport positions.
    struct Geometry {
        QRect bubble;
        QRect header;
        QRect time;
        QRect copy;
        int height = 0;
    };

    // A reply laid out at one text width: its document, its width and its height. Laying a long
    // reply out costs far more than painting it, so each is made once per width and kept.
    struct Laid {
        QString content;
        bool user = false;
        bool dark = false;
        QString font;
        // The widest the text may be, which is the bubble's limit less 32 for padding; it is the
        // width part of the key. The next field is the width the text really took.
        int availableWidth = 0;
        int textWidth = 0;
        int height = 0;
        // Shared, so a caller can keep the document alive after the entry itself has been dropped.
        std::shared_ptr<QTextDocument> document;
    };

    // Returns the kept layout for this message, width and look, or makes one. The reference points
    // into the cache and holds only until the next call that adds or drops entries, so use it at
    // once or copy the document pointer.
    const Laid& laidOut(const ChatMessageResponse& message, int rowWidth) const
    {
        const bool user = message.role == QLatin1String("user");
        const int available = std::max(120, rowWidth - 2 * kAssistantListInset - kAssistantAwaySide);
        // A row of 600 leaves 600 - 48 - 80 = 472 for the bubble and 440 for the text; a row of
        // 1000 is held to 680 and 648. geometry repeats the first two steps for the header's
        // width.
        const int width = std::min(kAssistantMaxBubble, available) - 32;
        const bool dark = assistantDark();
        // The font is part of the comparison, so a changed application font gives new layouts
        // without anyone having to clear the cache.
        const QString font = QApplication::font().key();
        QList<Laid>& kept = m_laid[message.id];
        for (const Laid& laid : kept)
            if (laid.availableWidth == width && laid.user == user && laid.dark == dark && laid.font == font &&
                laid.content == message.content)
                return laid;
        // Another text, look or font makes the kept ones stale; another width adds one (a list
        // asks for two widths, with and without its scroll bar, and a resize passes through more).
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [&](const Laid& laid) {
                                      return laid.user != user || laid.dark != dark || laid.font != font ||
                                             laid.content != message.content;
                                  }),
                   kept.end());
        // At most three widths are kept for a message. New ones go to the end, so the one made
        // earliest leaves first.
        if (kept.size() >= 3)
            kept.removeFirst();
        Laid laid{message.content, user, dark, font, width, 0, 0, std::make_shared<QTextDocument>()};
        fill(*laid.document, message, user);
        // Both kinds of message read at one and a half lines.
        for (QTextBlock block = laid.document->begin(); block.isValid(); block = block.next()) {
            QTextCursor spacing(block);
            QTextBlockFormat format = block.blockFormat();
            format.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
            spacing.setBlockFormat(format);
        }
        laid.document->setTextWidth(width);
        // A short message gets a narrow bubble: the width its text needs, rounded up. The extra
        // pixel keeps rounding from wrapping the last word.
        laid.textWidth = std::min(width, int(std::ceil(laid.document->idealWidth())) + 1);
        if (laid.textWidth != width)
            laid.document->setTextWidth(laid.textWidth);
        // Read after the final width is set, since the height depends on where the lines break.
        laid.height = int(std::ceil(laid.document->size().height()));
        ++m_layouts;
        kept.append(std::move(laid));
        return kept.last();
    }

    // Drops what was kept for messages no longer shown.
    void forgetAllBut(const QList<ChatMessageResponse>& messages)
    {
        // Ids are collected in a set first, so the sweep over the cache does not search the
        // message list again for each entry. An empty list clears the cache.
        QSet<QString> shown;
        for (const ChatMessageResponse& message : messages)
            shown.insert(message.id);
        for (auto it = m_laid.begin(); it != m_laid.end();)
            it = shown.contains(it.key()) ? std::next(it) : m_laid.erase(it);
    }

    int layoutsMade() const { return m_layouts; }

    // Places the parts from top to bottom and mirrors them at the end. This is the one source of
    // positions for painting, row height, the copy hit test and the selectable overlay; a distance
    // changed here has to match the offsets in paint and placeSelectable.
    Geometry geometry(const ChatMessageResponse& message, int rowWidth, const Laid& laid) const
    {
        const bool user = message.role == QLatin1String("user");
        const int available = std::max(120, rowWidth - 2 * kAssistantListInset - kAssistantAwaySide);
        const int width = std::min(kAssistantMaxBubble, available);
        // 16 of padding on the left and right, 12 above and below. paint and placeSelectable start
        // the text at (16, 12) for this reason.
        const int bubbleWidth = laid.textWidth + 32;
        const int bubbleHeight = laid.height + 24;
        const QFontMetrics small(smallFont());
        Geometry g;
        int y = 0;
        // The user's bubble is placed from the right edge, so a narrow one still ends at the
        // margin.
        const int left = user ? rowWidth - kAssistantListInset - bubbleWidth : kAssistantListInset;
        if (!user) {
            g.header = QRect(left + 16, y, width, 18);
            y += 22;
        }
        g.bubble = QRect(left, y, bubbleWidth, bubbleHeight);
        y += bubbleHeight + 4;
        const QString time = assistantBubbleTime(message.createdAt);
        const int timeWidth = small.horizontalAdvance(time);
        g.time = user ? QRect(g.bubble.right() - 16 - timeWidth, y, timeWidth, small.height())
                      : QRect(left + 16, y, timeWidth, small.height());
        if (!user) {
            // The room is measured with the label that has more characters, so the click area
            // keeps its size when the text switches to the copied notice and back.
            const QString copyText = l10n(QStringLiteral("assistant.messageCopied")).size() > l10n(QStringLiteral("assistant.copyMessage")).size()
                                         ? l10n(QStringLiteral("assistant.messageCopied"))
                                         : l10n(QStringLiteral("assistant.copyMessage"));
            // The added width holds the icon, its inset and the gap, 2 + 12 + 4, with a little
            // left after the text. For the user's messages the rectangle stays null and so
            // contains no point.
            g.copy = QRect(g.time.right() + (time.isEmpty() ? 0 : 8), y - 2, small.horizontalAdvance(copyText) + 24, small.height() + 4);
        }
        // With a text height of 40 and a small font of 14, a reply takes 22 + 64 + 4 + 14 + 20 =
        // 124 and a user's message, which has no header, 102.
        y += small.height() + 4 + 16;
        g.height = y;
        // Read from the right, the row is its own mirror: the replies start at the right, the
        // user's own messages stand at the left, each part keeping its place in the reading order.
        if (m_view->m_list->isRightToLeft()) {
            // QRect's right edge is the last pixel inside it, hence the 1. In a row of 600, a part
            // at 24 with a width of 200 ends at 223 and moves to 376, which leaves 24 on the
            // right.
            const auto mirrored = [rowWidth](const QRect& r) { return r.isNull() ? r : QRect(rowWidth - 1 - r.right(), r.top(), r.width(), r.height()); };
            g.bubble = mirrored(g.bubble);
            g.header = mirrored(g.header);
            g.time = mirrored(g.time);
            g.copy = mirrored(g.copy);
        }
        return g;
    }

    Geometry geometry(const ChatMessageResponse& message, int rowWidth) const
    {
        // For callers without a layout at hand. It may add to the cache, so a reference from an
        // earlier laidOut call should not be used after it.
        return geometry(message, rowWidth, laidOut(message, rowWidth));
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // When the view asks with an empty rectangle, its viewport width stands in. The width
        // decides the line breaks and with them the height, so it cannot be left at zero.
        const int width = option.rect.width() > 0 ? option.rect.width() : m_view->m_list->viewport()->width();
        return {width, geometry(m_view->m_model->messages().at(index.row()), width).height};
    }

    // Paints in row coordinates from back to front: header, shadow, bubble, side bar, chips, text,
    // then the time and the copy action. The layout comes from the same cache that sizeHint
    // filled, so scrolling normally lays nothing out again.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ChatMessageResponse& message = m_view->m_model->messages().at(index.row());
        const bool user = message.role == QLatin1String("user");
        const bool dark = assistantDark();
        const BrandColors& colours = BrandColors::forBrand(m_view->m_brand);
        const Laid& laid = laidOut(message, option.rect.width());
        // A copy of the pointer, so the document stays alive for the whole paint.
        const std::shared_ptr<QTextDocument> document = laid.document;
        const Geometry g = geometry(message, option.rect.width(), laid);
        const bool rtl = m_view->m_list->isRightToLeft();
        painter->save();
        painter->translate(option.rect.topLeft());
        painter->setRenderHint(QPainter::Antialiasing);
        const QColor muted = QColor::fromRgba(dark ? colours.darkMetaText : colours.lightMetaText);
        painter->setFont(smallFont());
        if (!user) {
            QLinearGradient gradient(g.header.topLeft(), g.header.topLeft() + QPoint(18, 18));
            gradient.setColorAt(0, QColor::fromRgba(colours.brandGlow));
            gradient.setColorAt(1, QColor::fromRgba(colours.brand));
            painter->setPen(Qt::NoPen);
            painter->setBrush(gradient);
            // The mark leads, the name follows it in the reading direction.
            const QRect mark(rtl ? g.header.right() - 17 : g.header.left(), g.header.top(), 18, 18);
            painter->drawEllipse(mark);
            painter->setPen(Qt::white);
            painter->drawText(mark, Qt::AlignCenter, QStringLiteral("\u2726"));
            QFont semi = smallFont();
            semi.setWeight(QFont::DemiBold);
            painter->setFont(semi);
            painter->setPen(dark ? QColor::fromRgba(colours.darkLightText) : QColor(0x0A, 0x0A, 0x0A));
            painter->drawText(rtl ? g.header.adjusted(0, 0, -26, 0) : g.header.adjusted(26, 0, 0, 0),
                              Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                              BrandConfig::forBrand(m_view->m_brand).displayName() + QStringLiteral(" AI"));
            // Back from the semibold name: the time and the copy label were measured in the plain
            // small font.
            painter->setFont(smallFont());
        }
        QPainterPath path;
        const QRectF b = g.bubble;
        // The small corner is at the bottom on the writer's side.
        const bool smallAtRight = user != rtl;
        const double bl = smallAtRight ? 16 : 4;
        const double br = smallAtRight ? 4 : 16;
        path.moveTo(b.left() + 3, b.top());
        path.lineTo(b.right() - 3, b.top());
        path.quadTo(b.right(), b.top(), b.right(), b.top() + 3);
        path.lineTo(b.right(), b.bottom() - br);
        path.quadTo(b.right(), b.bottom(), b.right() - br, b.bottom());
        path.lineTo(b.left() + bl, b.bottom());
        path.quadTo(b.left(), b.bottom(), b.left(), b.bottom() - bl);
        path.lineTo(b.left(), b.top() + 3);
        path.quadTo(b.left(), b.top(), b.left() + 3, b.top());
        painter->setPen(Qt::NoPen);
        if (!user && !dark) {
            // A soft shadow of the brand colour, 4 below the reply: widening rings of it add up
            // to about 6 % where the bubble's edge is.
            QColor ring = QColor::fromRgba(colours.brand);
            ring.setAlpha(3);
            for (int spread = 10; spread > 0; spread -= 2) {
                QPainterPath halo;
                halo.addRoundedRect(b.adjusted(-spread, -spread + 4, spread, spread + 4), 4 + spread, 4 + spread);
                painter->fillPath(halo, ring);
            }
        }
        painter->setBrush(user ? QColor::fromRgba(colours.brand) : QColor::fromRgba(dark ? colours.darkElevated : 0xFFFFFFFF));
        painter->drawPath(path);
        if (!user) {
            painter->setBrush(QColor::fromRgba(colours.brand));
            painter->drawRect(QRectF(rtl ? b.right() - 2 : b.left(), b.top() + 2, 2, b.height() - 4));
        }
        // The shift to the text's corner is undone right after the text, because the time and the
        // copy action are placed in row coordinates again.
        painter->save();
        painter->translate(g.bubble.topLeft() + QPoint(16, 12));
        if (!user)
            paintAssistantChips(*painter, *document, brandLook(m_view->m_brand).screens.cardRadius);
        document->drawContents(painter);
        painter->restore();
        painter->setPen(muted);
        painter->drawText(g.time, Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter, assistantBubbleTime(message.createdAt));
        // Drawn only while its fade is above zero, and never for the user's own messages. The
        // opacity set below holds until the final restore, so the copy action has to stay the last
        // thing painted.
        if (const double shown = user ? 0.0 : m_view->copyActionOpacity(message.id); shown > 0) {
            const bool copied = m_view->isCopied(message.id);
            painter->setOpacity(shown);
            const QColor ink = copied ? QColor::fromRgba(AppColors::success(dark ? Brightness::dark : Brightness::light)) : muted;
            if (m_view->isCopyHovered(message.id)) {
                // The clickable row's hover fill, in the brand's card corners.
                QColor hover = muted;
                hover.setAlphaF(0.12f);
                const qreal radius = std::min<qreal>(brandLook(m_view->m_brand).screens.cardRadius, g.copy.height() / 2.0);
                painter->setPen(Qt::NoPen);
                painter->setBrush(hover);
                painter->drawRoundedRect(QRectF(g.copy), radius, radius);
            }
            // Inset 2: a 12 icon, a gap of 4, then the text.
            const QRectF icon(rtl ? g.copy.right() + 1 - 2 - 12 : g.copy.left() + 2, g.copy.center().y() - 5.5, 12, 12);
            AppIcon::paint(*painter, icon, copied ? QStringLiteral("check") : QStringLiteral("content_copy"), ink);
            painter->setPen(ink);
            // Beside its icon, after it in the reading direction.
            painter->drawText(rtl ? g.copy.adjusted(0, 0, -(2 + 12 + 4), 0) : g.copy.adjusted(2 + 12 + 4, 0, 0, 0),
                              Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                              l10n(copied ? QStringLiteral("assistant.messageCopied") : QStringLiteral("assistant.copyMessage")));
        }
        painter->restore();
    }

    // Builds the document for one message. The user's text goes in as typed, so asterisks and
    // backquotes stay visible; only replies are parsed for formatting and chips.
    void fill(QTextDocument& document, const ChatMessageResponse& message, bool user) const
    {
        const bool dark = assistantDark();
        const BrandColors& colours = BrandColors::forBrand(m_view->m_brand);
        QFont base = QApplication::font();
        if (user) {
            document.setDefaultFont(base);
            document.setDocumentMargin(0);
            QTextCursor cursor(&document);
            QTextCharFormat format;
            format.setForeground(Qt::white);
            cursor.insertText(message.content, format);
            return;
        }
        // The reply's own fill is the dark elevated colour: a chip on it is drawn a step lighter.
        fillAssistantDocument(document, message.content, base, QColor::fromRgba(dark ? colours.darkLightText : 0xFF262626),
                              dark ? QColor(Qt::white) : QColor(0x0A, 0x0A, 0x0A),
                              dark ? QColor::fromRgba(colours.darkElevated).darker(80)
                                   : QColor::fromRgba(AppColors::surface3(Brightness::light)));
    }

    // Used for measuring in geometry and for drawing in paint. Both must take the font from here,
    // or the time and the copy label would no longer fit their rectangles.
    static QFont smallFont()
    {
        QFont f = QApplication::font();
        f = scaledFont(f, 0.85);
        return f;
    }

private:
    AiChatView* m_view;
    // Message id to its layouts at different widths. Mutable because sizeHint and paint are const
    // in the delegate interface, yet fill the cache.
    mutable QHash<QString, QList<Laid>> m_laid;
    mutable int m_layouts = 0;
};

// Builds a column of three parts: the stacked pages for the message area, the thinking row and the
// input bar. The session detail is connected last, when each widget that rebuild touches exists.
AiChatView::AiChatView(ProviderContainer& container, Brand brand, QString sessionId, QWidget* parent)
    : QWidget(parent), m_container(container), m_brand(brand), m_sessionId(std::move(sessionId)),
      m_backend(container.readShared(backendServiceProvider)), m_store(container.readShared(aiSessionDetailProvider)),
      m_clock(container.readShared(clockProvider))
{
    setObjectName(QStringLiteral("assistant-chat-view"));
    const bool dark = assistantDark();
    const BrandColors& colours = BrandColors::forBrand(brand);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* area = new QWidget(this);
    m_stack = new QStackedLayout(area);
    m_spinner = centredTurningRing(20, 2, area, QColor::fromRgba(colours.downloadAction));
    m_error = new QLabel(QStringLiteral("<div style='font-size:32px;color:#DC2626'>\u26A0</div>") , area);
    {
        auto* box = new QWidget(area);
        auto* v = new QVBoxLayout(box);
        v->addStretch();
        auto* icon = new QLabel(box);
        icon->setObjectName(QStringLiteral("assistant-chat-error-icon"));
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(AppIcon::icon(QStringLiteral("error_outline"), QColor(0xDC, 0x26, 0x26), 32).pixmap(32, 32));
        auto* text = new QLabel(l10n(QStringLiteral("assistant.loadError")), box);
        text->setObjectName(QStringLiteral("assistant-chat-error"));
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(AppTheme::installed().scheme.error).name()));
        v->addWidget(icon);
        v->addWidget(text);
        v->addStretch();
        delete m_error;
        m_error = box;
    }
    {
        auto* box = new QWidget(area);
        auto* v = new QVBoxLayout(box);
        v->addStretch();
        auto* icon = new QLabel(box);
        icon->setObjectName(QStringLiteral("assistant-chat-empty-icon"));
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(AppIcon::icon(QStringLiteral("chat_bubble_outline"),
                                      QColor::fromRgba(dark ? colours.darkMetaText : colours.lightMetaText), 40)
                            .pixmap(40, 40));
        auto* text = new QLabel(l10n(QStringLiteral("assistant.noMessages")), box);
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(dark ? colours.darkMetaText : colours.lightMetaText).name()));
        v->addWidget(icon);
        v->addWidget(text);
        v->addStretch();
        m_empty = box;
    }
    m_model = new AssistantMessagesModel(this);
    m_list = new QListView(area);
    m_list->setObjectName(QStringLiteral("assistant-messages"));
    m_list->setModel(m_model);
    m_delegate = new AssistantBubbleDelegate(this);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    // A reply can be taller than the whole view; scrolling by item would jump over parts of it.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Without tracking, moves arrive only while a button is held, and the hover effects and the
    // selectable overlay depend on plain moves.
    m_list->setMouseTracking(true);
    // Rows differ in height, so the list must ask for the size of each one instead of reusing the
    // first.
    m_list->setUniformItemSizes(false);
    // Lays the rows out again when the view is resized, since another width breaks the lines
    // differently and changes the heights.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setSpacing(0);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; padding-top: 16px; padding-bottom: 16px; }"));
    // Mouse events go to the viewport rather than to the list itself, so the filter has to sit
    // there.
    m_list->viewport()->installEventFilter(this);
    m_stack->addWidget(m_spinner);
    m_stack->addWidget(m_error);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_list);
    column->addWidget(area, 1);

    m_thinking = new QWidget(this);
    m_thinking->setObjectName(QStringLiteral("assistant-thinking"));
    {
        auto* outer = new QHBoxLayout(m_thinking);
        outer->setContentsMargins(24, 8, 24, 8);
        auto* box = new QFrame(m_thinking);
        box->setObjectName(QStringLiteral("assistant-thinking-box"));
        // Its bar on the side the replies start from, as on a reply's bubble.
        box->setStyleSheet(QStringLiteral("#assistant-thinking-box { background: %1; border-%4: 2px solid %2; border-radius: %3px; }")
                               .arg(QColor::fromRgba(dark ? colours.darkElevated : 0xFFFFFFFF).name(),
                                    QColor::fromRgba(colours.brand).name())
                               .arg(brandLook(brand).screens.cardRadius)
                               .arg(isRightToLeft() ? QStringLiteral("right") : QStringLiteral("left")));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(8);
        row->addWidget(new AssistantThinkingDots(QColor::fromRgba(colours.brandGlow), box));
        auto* text = new QLabel(l10n(QStringLiteral("assistant.thinking")), box);
        text->setStyleSheet(QStringLiteral("font-style: italic; font-size: 12px; color: %1;")
                                .arg(QColor::fromRgba(dark ? colours.darkMetaText : colours.lightMetaText).name()));
        row->addWidget(text);
        outer->addWidget(box);
        outer->addStretch();
    }
    // Hidden until a message is sent. Showing it also starts the dots through their show event.
    m_thinking->hide();
    column->addWidget(m_thinking);

    auto* input = new QFrame(this);
    input->setObjectName(QStringLiteral("assistant-input-bar"));
    input->setStyleSheet(QStringLiteral("#assistant-input-bar { border-top: 1px solid %1; }")
                             .arg(dark ? QStringLiteral("rgba(255,255,255,0.06)") : QStringLiteral("rgba(0,0,0,0.06)")));
    auto* inputRow = new QHBoxLayout(input);
    inputRow->setContentsMargins(24, 12, 24, 16);
    inputRow->setSpacing(0);
    // The field's frame holds the send button at its end: the frame draws the border, focused in
    // the brand colour, and the text box inside it has none of its own.
    m_fieldBox = new QFrame(input);
    m_fieldBox->setObjectName(QStringLiteral("assistant-chat-field-box"));
    const QString hairline = dark ? QStringLiteral("rgba(255,255,255,0.14)") : QStringLiteral("rgba(0,0,0,0.14)");
    const int fieldRadius = brandLook(brand).screens.cardRadius;
    const QString focusColour = QColor::fromRgba(colours.brand).name();
    // Kept as a function because the border is restyled on each focus change. Colours and radius
    // are captured by value, as the locals are gone by then; the arguments fill the numbered
    // places in order, although %4 stands first in the text.
    m_styleFieldBox = [this, hairline, fieldRadius, focusColour](bool focused) {
        // A filled field: the theme's input fill under the border.
        m_fieldBox->setStyleSheet(
            QStringLiteral("#assistant-chat-field-box { background: %4; border: %1px solid %2; border-radius: %3px; }")
                .arg(focused ? 2 : 1)
                .arg(focused ? focusColour : hairline)
                .arg(fieldRadius)
                .arg(QColor::fromRgba(AppTheme::installed().inputFill).name(QColor::HexArgb)));
    };
    m_styleFieldBox(false);
    auto* boxRow = new QHBoxLayout(m_fieldBox);
    boxRow->setContentsMargins(12, 4, 4, 4);
    boxRow->setSpacing(4);
    m_field = new QPlainTextEdit(m_fieldBox);
    m_field->setObjectName(QStringLiteral("assistant-chat-field"));
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->setPlaceholderText(l10n(QStringLiteral("assistant.typeMessage")));
    nameFieldForReaders(m_field, m_field->placeholderText());
    // Tab moves on to the next control instead of putting a tab character in the message.
    m_field->setTabChangesFocus(true);
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit { border: none; background: transparent; padding: 0; margin: 0; min-height: 0; }"));
    m_field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const int line = m_field->fontMetrics().lineSpacing();
    m_field->setFixedHeight(line + 12);
    m_field->installEventFilter(this);
    connect(m_field, &QPlainTextEdit::textChanged, this, [this, line] {
        // A plain text edit's document gives its height in lines, not pixels. The field grows from
        // one to three lines and then scrolls: with a line spacing of 20 it is 32, 52 or 72 high.
        const int lines = std::clamp(int(m_field->document()->size().height()), 1, 3);
        m_field->setFixedHeight(lines * line + 12);
    });
    m_send = new QPushButton(QStringLiteral("\u2191"), m_fieldBox);
    m_send->setObjectName(QStringLiteral("assistant-send"));
    m_send->setFixedSize(40, 40);
    m_send->setToolTip(l10n(QStringLiteral("common.send")));
    connect(m_send, &QPushButton::clicked, this, [this] { QCoro::connect(sendMessage(), this, [] {}); });
    // The field is centred and the button held at the bottom, so the button stays beside the last
    // line as the field grows.
    boxRow->addWidget(m_field, 1, Qt::AlignVCenter);
    boxRow->addWidget(m_send, 0, Qt::AlignBottom);
    inputRow->addWidget(m_fieldBox, 1);
    column->addWidget(input);

    m_detail = &m_store->detail(m_sessionId, this);
    connect(m_detail.data(), &ValueHolderBase::changed, this, &AiChatView::rebuild);
    // The signal reports only later changes, so the present phase has to be shown by hand once.
    rebuild();
}

// The flag is shared with any send still waiting, which checks it before touching the view again.
AiChatView::~AiChatView() { *m_alive = false; }

// Brings the visible page in line with the session detail. It runs on every change of the detail
// and must work from any earlier page. The value is read only after the loading and error phases
// have returned.
void AiChatView::rebuild()
{
    using Phase = RemoteValue<SessionResponse>::Phase;
    // A detail object that is gone is shown as loading rather than dereferenced.
    if (!m_detail || m_detail->phase() == Phase::loading) {
        m_shown = QStringLiteral("loading");
        m_stack->setCurrentWidget(m_spinner);
        return;
    }
    if (m_detail->phase() == Phase::error) {
        m_shown = QStringLiteral("error");
        m_stack->setCurrentWidget(m_error);
        return;
    }
    // A session without a message list is treated like one with an empty list.
    const QList<ChatMessageResponse> messages = m_detail->value()->messages.value_or(QList<ChatMessageResponse>{});
    if (messages.isEmpty()) {
        m_shown = QStringLiteral("empty");
        m_delegate->forgetAllBut({});
        m_model->setMessages({});
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    m_shown = QStringLiteral("messages");
    m_delegate->forgetAllBut(messages);
    // The overlay was placed for the old rows and could lie over a different message once the
    // model changes.
    dropSelectable();
    m_model->setMessages(messages);
    m_stack->setCurrentWidget(m_list);
    if (!m_firstScroll) {
        m_firstScroll = true;
        // Put off to the event loop, because the first call can come from the constructor, when
        // the list is not yet visible. It happens once per view, so later rebuilds leave the
        // reader's position alone.
        QTimer::singleShot(0, this, [list = QPointer(m_list)] {
            if (list && list->isVisible())
                list->scrollToBottom();
        });
    }
}

// Sends the typed text and locks the input until the answer is in. The view does not add the
// message itself: new messages appear when the detail changes and rebuild runs. The view can be
// destroyed during the wait, so what is needed afterwards is held in locals.
QCoro::Task<> AiChatView::sendMessage()
{
    const QString text = m_field->toPlainText().trimmed();
    if (text.isEmpty() || m_sending)
        co_return;
    // Set before the wait, so a second Enter or click in the meantime ends at the check above and
    // nothing is sent twice.
    m_sending = true;
    m_thinking->show();
    m_field->setEnabled(false);
    m_send->setEnabled(false);
    m_field->clear();
    // Locals of a coroutine outlive the suspension even when the view does not. The shared flag in
    // particular can still be read after the destructor has set it to false.
    std::shared_ptr<bool> alive = m_alive;
    std::shared_ptr<AssistantSessionsStore> store = m_store;
    const QString sessionId = m_sessionId;
    QCoro::Task<Result<ChatResponse>> sending = m_backend->sendAiMessage(sessionId, text);
    const Result<ChatResponse> result = co_await sending;
    // From here on members are used again, so this check has to come directly after the wait.
    if (!*alive)
        co_return;
    if (result.isSuccess()) {
        store->invalidateDetail(sessionId);
        // The scroll range is read when the timer fires, not at this point. If another page is
        // showing by then, nothing is scrolled.
        QTimer::singleShot(0, this, [list = QPointer(m_list)] {
            if (list && list->isVisible()) {
                auto* animation = new QVariantAnimation(list);
                QScrollBar* bar = list->verticalScrollBar();
                animation->setStartValue(bar->value());
                animation->setEndValue(bar->maximum());
                animation->setDuration(300);
                animation->setEasingCurve(QEasingCurve::OutCubic);
                QObject::connect(animation, &QVariantAnimation::valueChanged, bar, [bar](const QVariant& v) { bar->setValue(v.toInt()); });
                // The animation belongs to the list and deletes itself when done, so it neither
                // piles up nor outlives the scroll bar it moves.
                animation->start(QAbstractAnimation::DeleteWhenStopped);
            }
        });
    } else {
        AppSnackBar::error(this, l10n(QStringLiteral("assistant.loadError")));
        // The typed message comes back unless something new was typed meanwhile.
        if (m_field->toPlainText().isEmpty())
            m_field->setPlainText(text);
    }
    m_sending = false;
    m_thinking->hide();
    m_field->setEnabled(true);
    m_send->setEnabled(true);
}

int AiChatView::bubbleLayouts() const { return m_delegate->layoutsMade(); }

bool AiChatView::isCopied(const QString& messageId) const { return m_copied.count(messageId) > 0; }

// Copies a reply's content as it was received, formatting marks included, whereas a selection in
// the overlay gives the text without them. An id that is no longer in the model does nothing.
void AiChatView::copyMessage(const QString& messageId)
{
    for (const ChatMessageResponse& message : m_model->messages()) {
        if (message.id != messageId)
            continue;
        QCoro::connect(ClipboardService::setText(message.content), this, [](bool) {});
        // A second click within the 2 seconds keeps the first one's end.
        if (!m_copied.count(messageId)) {
            // The entry is what isCopied looks for, so erasing it ends the copied notice. The id
            // is captured by value, because the message list may have been replaced by then.
            m_copied[messageId] = m_clock->callAfter(std::chrono::seconds(2), this, [this, messageId] {
                m_copied.erase(messageId);
                m_list->viewport()->update();
            });
        }
        m_list->viewport()->update();
        return;
    }
}

// Moves the one overlay onto the given row, making it on first use. Size and position come from
// the same layout that paint uses, so both texts break their lines at the same places.
void AiChatView::placeSelectable(const QModelIndex& index)
{
    const ChatMessageResponse& message = m_model->messages().at(index.row());
    const QRect row = m_list->visualRect(index);
    const auto& laid = m_delegate->laidOut(message, row.width());
    const auto g = m_delegate->geometry(message, row.width(), laid);
    if (!m_selectable) {
        // A painted bubble cannot be selected: a read-only copy of its text lies exactly over the
        // painted one, so a drag selects it and the usual keys copy it.
        m_selectable = new AssistantSelectableText(m_list->viewport());
        m_selectable->setObjectName(QStringLiteral("assistant-selectable-text"));
        m_selectable->setReadOnly(true);
        m_selectable->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_selectable->setFrameShape(QFrame::NoFrame);
        m_selectable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_selectable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Nothing of the program's field look: with its padding or border the copy would wrap and
        // sit apart from the painted text.
        m_selectable->setStyleSheet(QStringLiteral("QTextEdit, QTextEdit:focus { background: transparent; border: none; "
                                                   "padding: 0; margin: 0; border-radius: 0; }"));
        m_selectable->viewport()->setAutoFillBackground(false);
        m_selectable->viewport()->setCursor(Qt::IBeamCursor);
        // Connected once, when the overlay is made. Its place is worked out for the current scroll
        // position, so any scrolling hides it until the pointer moves over a row again.
        connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &AiChatView::dropSelectable);
    }
    // A clone, so that the editor's own layout and selection do not touch the kept document the
    // delegate paints from.
    QTextDocument* copy = laid.document->clone(m_selectable);
    m_selectable->setDocument(copy);
    m_selectableId = message.id;
    // The text's corner inside the bubble, moved from row to viewport coordinates. The size is
    // that of the text alone, without the bubble's padding.
    m_selectable->setGeometry(QRect(g.bubble.topLeft() + QPoint(16, 12), QSize(laid.textWidth, laid.height)).translated(row.topLeft()));
    m_selectable->show();
}

void AiChatView::dropSelectable()
{
    if (!m_selectable)
        return;
    // Hidden rather than deleted, so it can be used again. Clearing the id makes the next pointer
    // move place it anew, even over the same message.
    m_selectable->hide();
    m_selectableId.clear();
}

// Handles the field's focus border and Enter key, and for the message viewport the hover, the
// overlay and the copy click. Only an Enter that sends is swallowed; everything else goes on to
// its widget.
bool AiChatView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && m_styleFieldBox)
        m_styleFieldBox(event->type() == QEvent::FocusIn);
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter on either key block sends, while Shift with Enter reaches the editor and starts a
        // new line. Returning true keeps the sending key from adding a line break of its own.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            QCoro::connect(sendMessage(), this, [] {});
            return true;
        }
    }
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::Leave) {
            // Stays empty when the pointer leaves or is over no row, which fades out the last copy
            // action.
            QString hovered;
            if (event->type() == QEvent::MouseMove) {
                const QModelIndex index = m_list->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
                if (index.isValid())
                    hovered = index.data(Qt::UserRole).toString();
            }
            // Fades start only when the message under the pointer changes. Without the comparison
            // each small move would restart them.
            if (hovered != m_hovered) {
                if (!m_hovered.isEmpty())
                    fadeCopyAction(m_hovered, false);
                m_hovered = hovered;
                if (!hovered.isEmpty())
                    fadeCopyAction(hovered, true);
                m_list->viewport()->update();
            }
            bool overCopy = false;
            QString hoveredCopy;
            if (event->type() == QEvent::MouseMove) {
                const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
                const QModelIndex index = m_list->indexAt(at);
                // Placing the overlay again on each move would replace its document and lose the
                // selection, so a message that already has it is skipped.
                if (index.isValid() && index.data(Qt::UserRole).toString() != m_selectableId)
                    placeSelectable(index);
                if (index.isValid()) {
                    const ChatMessageResponse& message = m_model->messages().at(index.row());
                    const QRect rect = m_list->visualRect(index);
                    // The same rectangle that paint draws the action in, moved to the row's place.
                    // The user's own messages have no copy action and are ruled out first.
                    overCopy = message.role != QLatin1String("user")
                               && m_delegate->geometry(message, rect.width()).copy.translated(rect.topLeft()).contains(at);
                    if (overCopy)
                        hoveredCopy = message.id;
                }
            }
            // Repaints only when the hover fill has to appear, move or go, not on every move.
            if (hoveredCopy != m_copyHoverId) {
                m_copyHoverId = hoveredCopy;
                m_list->viewport()->update();
            }
            // The copy action shows as a link to click.
            if (overCopy)
                m_list->viewport()->setCursor(Qt::PointingHandCursor);
            else
                m_list->viewport()->unsetCursor();
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QModelIndex index = m_list->indexAt(at);
            if (index.isValid()) {
                const ChatMessageResponse& message = m_model->messages().at(index.row());
                const QRect rect = m_list->visualRect(index);
                // Worked out anew from the position of the release, so the click does not depend
                // on what the last move had recorded.
                const auto g = m_delegate->geometry(message, rect.width());
                if (message.role != QLatin1String("user") && g.copy.translated(rect.topLeft()).contains(at))
                    copyMessage(message.id);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A message without an entry counts as fully hidden, so only messages that are shown or fading
// need one.
double AiChatView::copyActionOpacity(const QString& messageId) const
{
    const auto found = m_copyOpacity.find(messageId);
    return found == m_copyOpacity.end() ? 0.0 : found->second;
}

// Fades one message's copy action in or out, starting from its present opacity, so a quick change
// of direction does not jump. Each message has its own fade, which lets one go while the next
// appears.
void AiChatView::fadeCopyAction(const QString& messageId, bool shown)
{
    // A fade stopped part way does not emit finished, so its end handler cannot erase the opacity
    // the new fade starts from.
    if (QPointer<QVariantAnimation>& running = m_copyFades[messageId])
        running->stop();
    const double from = copyActionOpacity(messageId);
    const double to = shown ? 1.0 : 0.0;
    auto* fade = new QVariantAnimation(this);
    fade->setStartValue(from);
    fade->setEndValue(to);
    // The time follows the distance left: a full fade takes 120 ms, one turned back at 0.4 takes
    // 48. At least 1 ms keeps a fade with no distance from having zero length.
    fade->setDuration(std::max(1, int(std::lround(120 * std::abs(to - from)))));
    connect(fade, &QVariantAnimation::valueChanged, this, [this, messageId](const QVariant& value) {
        m_copyOpacity[messageId] = value.toDouble();
        m_list->viewport()->update();
    });
    // After fading out the opacity entry is removed, which reads as 0 again and keeps the map from
    // growing with every message hovered. After fading in it stays at 1.
    connect(fade, &QVariantAnimation::finished, this, [this, messageId, shown] {
        if (!shown)
            m_copyOpacity.erase(messageId);
        m_copyFades.erase(messageId);
        m_list->viewport()->update();
    });
    // Entered before the start, so the entry that the end handler removes is this fade's own.
    m_copyFades[messageId] = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace tarvo
