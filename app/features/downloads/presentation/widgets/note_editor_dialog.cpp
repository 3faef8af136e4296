/*
 * Edits a note of at most 200 UTF-16 units in a modal dialog. A change of the text runs
 * enforceLimit(), which takes back what goes over and updates the counter; a change of the
 * document's size, the field's size or its direction runs fitField(), which sets the height and
 * places the clear button. Saving stores the text in m_result and accepts, while cancelling leaves
 * m_result empty.
 */
#include "features/downloads/presentation/widgets/note_editor_dialog.h"

#include "core/l10n/localization.h"
#include "core/widgets/dialog_finished.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// The note's field, whose text keeps clear of the clear button laid over its end.
class NoteField : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    using QAbstractScrollArea::setViewportMargins;
    using QPlainTextEdit::blockBoundingRect;
};

} // namespace


NoteEditorDialog::NoteEditorDialog(const QString& draft, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("note-editor"));
    setWindowTitle(l10n(QStringLiteral("notes.editNote")));
    setModal(true);
    setMaximumWidth(400);
    // Caps the height at 54% of the parent's window: with a window 800 high the dialog gets at
    // most 432.
    if (parent)
        setMaximumHeight(int(parent->window()->height() * 0.54));
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(l10n(QStringLiteral("notes.editNote")), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    auto* row = new QHBoxLayout;
    m_field = new NoteField(this);
    m_field->setObjectName(QStringLiteral("note-field"));
    m_field->setPlaceholderText(l10n(QStringLiteral("notes.noteHint")));
    m_field->setAccessibleName(l10n(QStringLiteral("notes.editNote")));
    m_field->setPlainText(limited(draft));
    m_field->setTabChangesFocus(true);
    // The filter sees the field's key presses before the field does, which lets Ctrl+Enter save
    // without a line break being added. It also reports resizes for fitField().
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1, Qt::AlignTop);
    // The clear button sits inside the field, at the end of its first line; the text keeps clear of it.
    auto* clear = new QToolButton(m_field);
    m_clear = clear;
    clear->setAutoRaise(true);
    clear->setCursor(Qt::ArrowCursor);
    clear->setObjectName(QStringLiteral("note-clear"));
    clear->setText(QStringLiteral("✕"));
    clear->setToolTip(l10n(QStringLiteral("notes.clearNote")));
    clear->setAccessibleName(l10n(QStringLiteral("notes.clearNote")));
    connect(clear, &QToolButton::clicked, m_field, &QPlainTextEdit::clear);
    column->addLayout(row);
    // Fires when lines are added, removed or wrapped anew, so the field follows its text in
    // height.
    connect(m_field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitField(); });
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("note-counter"));
    m_counter->setAlignment(Qt::AlignRight);
    column->addWidget(m_counter);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), this);
    cancel->setObjectName(QStringLiteral("note-cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* saveButton = new QPushButton(l10n(QStringLiteral("common.save")), this);
    saveButton->setObjectName(QStringLiteral("note-save"));
    saveButton->setAutoDefault(false);
    connect(saveButton, &QPushButton::clicked, this, &NoteEditorDialog::save);
    buttons->addWidget(saveButton);
    column->addLayout(buttons);
    // Connected after the draft was put in, so neither the counter nor the height has been set
    // yet; the two calls that follow do this once by hand.
    connect(m_field, &QPlainTextEdit::textChanged, this, &NoteEditorDialog::enforceLimit);
    enforceLimit();
    fitField();
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->moveCursor(QTextCursor::End);
}

// Cuts by UTF-16 units. If unit 200 is the first half of a pair, for example an emoji at units 200
// and 201, the cut moves back to 199 and the whole emoji goes.
QString NoteEditorDialog::limited(const QString& text)
{
    if (text.size() <= maxLength)
        return text;
    qsizetype cut = maxLength;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

// Undoes the part of the last input that went over the limit. With 205 units and the caret at 50,
// the excess is 5, so units 45 to 50 are removed and the caret ends at 45.
void NoteEditorDialog::enforceLimit()
{
    const QString text = m_field->toPlainText();
    QString cut = text;
    if (text.size() > maxLength) {
        // Further input is refused: what was just typed or pasted before the caret is taken back
        // as far as it goes over the limit; the rest of the note stays, the caret where it was.
        const qsizetype caret = m_field->textCursor().position();
        qsizetype from = std::max<qsizetype>(0, caret - (text.size() - maxLength));
        // Steps back one more unit when the removal would start in the middle of a surrogate pair,
        // so that no lone half stays behind.
        if (from > 0 && text.at(from - 1).isHighSurrogate())
            --from;
        // limited() matters when the excess is larger than the text before the caret. With 210
        // units and the caret at 4, only 4 can go there; the 206 left are then cut at the end to
        // 200.
        cut = limited(text.left(from) + text.mid(caret));
        // Taken back inside the edit that went over, so that one undo takes back both and the
        // field keeps its undo history.
        const QSignalBlocker quiet(m_field);
        QTextCursor take(m_field->document());
        // The field's signals are blocked at this point, so these removals do not call
        // enforceLimit() again. The document's layout still reports its new size, and fitField()
        // runs as usual.
        take.joinPreviousEditBlock();
        take.setPosition(int(from));
        take.setPosition(int(caret), QTextCursor::KeepAnchor);
        take.removeSelectedText();
        // Removes the tail that limited() cut off as well, so the field and the counted text are
        // the same.
        if (m_field->toPlainText().size() > cut.size()) {
            take.setPosition(int(cut.size()));
            take.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            take.removeSelectedText();
        }
        take.endEditBlock();
        QTextCursor at = m_field->textCursor();
        at.setPosition(int(std::min<qsizetype>(from, cut.size())));
        m_field->setTextCursor(at);
    }
    m_counter->setText(QStringLiteral("%1/%2").arg(cut.size()).arg(maxLength));
}

// The result is set before accept(), which emits finished, so that a listener of that signal
// already finds the text.
void NoteEditorDialog::save()
{
    m_result = m_field->toPlainText();
    accept();
}

// Adds up the height of the first three visible lines and fixes the field to it. The new height
// causes a resize, which calls this again through the event filter; that ends once the height
// stays the same.
void NoteEditorDialog::fitField()
{
    // From one line up to three visible lines, growing with the text; beyond that it scrolls.
    if (!m_clear)
        return;
    const QSize button = m_clear->sizeHint();
    const bool rightToLeft = m_field->layoutDirection() == Qt::RightToLeft;
    // Keeps a strip as wide as the clear button free at the end of the lines, which is the left
    // side in a right-to-left layout.
    static_cast<NoteField*>(m_field)->setViewportMargins(rightToLeft ? button.width() : 0, 0, rightToLeft ? 0 : button.width(), 0);
    auto* field = static_cast<NoteField*>(m_field);
    int shown = 0;
    qreal textHeight = 0;
    for (QTextBlock block = m_field->document()->begin(); block.isValid() && shown < 3; block = block.next()) {
        const int blockLines = std::max(1, block.layout() ? block.layout()->lineCount() : 1);
        // Takes just the share of a paragraph that still fits. After a paragraph of 2 lines, one
        // of 4 lines gives 1 line, so a quarter of its height is added.
        const int taken = std::min(blockLines, 3 - shown);
        textHeight += field->blockBoundingRect(block).height() * taken / blockLines;
        shown += taken;
    }
    // What the field draws around its text (frame, padding of the look), as it stands now.
    const QMargins padding = m_field->contentsMargins();
    const int chrome = 2 * m_field->frameWidth() + padding.top() + padding.bottom();
    const int frame = chrome + int(std::ceil(2 * m_field->document()->documentMargin()));
    const int oneLine = QFontMetrics(m_field->font()).lineSpacing();
    // An empty note still gets the height of one line, and the field is at least as high as the
    // button needs.
    const int text = std::max(oneLine, int(std::ceil(textHeight)));
    m_field->setFixedHeight(std::max(text + frame, button.height() + 2 * m_field->frameWidth()));
    const int x = rightToLeft ? m_field->frameWidth() : m_field->width() - m_field->frameWidth() - button.width();
    m_clear->setGeometry(x, m_field->frameWidth(), button.width(), button.height());
}

bool NoteEditorDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The event is not consumed here, so the field handles its own resize or direction change too.
    if (watched == m_field && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange))
        fitField();
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            save();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Gives Ctrl+Enter the same effect when the key press reaches the dialog itself, for example with
// the focus on a button.
void NoteEditorDialog::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ControlModifier)) {
        save();
        return;
    }
    // Enter alone belongs to the text field, never to a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The draft is taken by value, so the coroutine owns its text while it waits for the dialog.
QCoro::Task<std::optional<QString>> NoteEditorDialog::show(QWidget* context, QString draft)
{
    auto* dialog = new NoteEditorDialog(draft, context ? context->window() : nullptr);
    QCoro::Task<std::optional<QString>> edited = openAndAwaitResult(dialog);
    co_return co_await edited;
}

} // namespace tarvo
