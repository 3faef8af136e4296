#include "features/downloads/presentation/widgets/note_editor_dialog.h"

#include "core/l10n/localization.h"
#include "core/widgets/dialog_finished.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

NoteEditorDialog::NoteEditorDialog(const QString& draft, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("note-editor"));
    setWindowTitle(l10n(QStringLiteral("notes.editNote")));
    setModal(true);
    setMaximumWidth(400);
    if (parent)
        setMaximumHeight(int(parent->window()->height() * 0.54));
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(l10n(QStringLiteral("notes.editNote")), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    auto* row = new QHBoxLayout;
    m_field = new QPlainTextEdit(this);
    m_field->setObjectName(QStringLiteral("note-field"));
    m_field->setPlaceholderText(l10n(QStringLiteral("notes.noteHint")));
    m_field->setAccessibleName(l10n(QStringLiteral("notes.editNote")));
    m_field->setPlainText(limited(draft));
    m_field->setTabChangesFocus(true);
    m_field->setMaximumHeight(QFontMetrics(m_field->font()).lineSpacing() * 3 + 16);
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);
    auto* clear = new QToolButton(this);
    clear->setObjectName(QStringLiteral("note-clear"));
    clear->setText(QStringLiteral("✕"));
    clear->setToolTip(l10n(QStringLiteral("notes.clearNote")));
    clear->setAccessibleName(l10n(QStringLiteral("notes.clearNote")));
    connect(clear, &QToolButton::clicked, m_field, &QPlainTextEdit::clear);
    row->addWidget(clear, 0, Qt::AlignTop);
    column->addLayout(row);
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
    connect(m_field, &QPlainTextEdit::textChanged, this, &NoteEditorDialog::enforceLimit);
    enforceLimit();
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->moveCursor(QTextCursor::End);
}

QString NoteEditorDialog::limited(const QString& text)
{
    if (text.size() <= maxLength)
        return text;
    qsizetype cut = maxLength;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

void NoteEditorDialog::enforceLimit()
{
    const QString text = m_field->toPlainText();
    QString cut = text;
    if (text.size() > maxLength) {
        // Further input is refused: what was just typed or pasted before the caret is taken back
        // as far as it goes over the limit; the rest of the note stays, the caret where it was.
        const qsizetype caret = m_field->textCursor().position();
        qsizetype from = std::max<qsizetype>(0, caret - (text.size() - maxLength));
        if (from > 0 && text.at(from - 1).isHighSurrogate())
            --from;
        cut = limited(text.left(from) + text.mid(caret));
        const QSignalBlocker quiet(m_field);
        m_field->setPlainText(cut);
        QTextCursor at = m_field->textCursor();
        at.setPosition(std::min<qsizetype>(from, cut.size()));
        m_field->setTextCursor(at);
    }
    m_counter->setText(QStringLiteral("%1/%2").arg(cut.size()).arg(maxLength));
}

void NoteEditorDialog::save()
{
    m_result = m_field->toPlainText();
    accept();
}

bool NoteEditorDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            save();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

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

QCoro::Task<std::optional<QString>> NoteEditorDialog::show(QWidget* context, QString draft)
{
    auto* dialog = new NoteEditorDialog(draft, context ? context->window() : nullptr);
    QCoro::Task<std::optional<QString>> edited = openAndAwaitResult(dialog);
    co_return co_await edited;
}

} // namespace tarvo
