/*
 * Shows an editable note and a row of removable tag chips for one media item, both backed by a
 * repository. Note edits mark the text dirty and restart a delay, after which a coroutine writes
 * the field and sets the flags that pick the status text and the retry button. Tags flow one way:
 * adding or removing one only asks the repository, and the chips are rebuilt when the tag watch
 * reports a new list. The note watch, by contrast, fills the field at most once, so later reports
 * can't overwrite what is being typed.
 */
#include "features/library/presentation/library_screen/library_annotations_panel.h"

#include "core/errors/app_exception.h"
#include "core/l10n/l10n.h"
#include "core/logging/app_logger.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/flow_layout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QAbstractTextDocumentLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

namespace {

// Prefixes the key with the panel's own section, so "tags" is looked up as "library.tags". Texts
// from other sections call l10n directly.
QString annotationText(const QString& key) { return l10n(QStringLiteral("library.") + key); }

} // namespace

// The repository is used right here and must not be null. A null clock falls back to the system
// clock, and an empty askTag leaves the add button without effect.
LibraryAnnotationsPanel::LibraryAnnotationsPanel(std::shared_ptr<LibraryRepository> repository,
                                                 std::shared_ptr<Clock> clock, QString mediaItemId, AskTag askTag,
                                                 QWidget* parent)
    : QWidget(parent), m_repository(std::move(repository)), m_clock(clock ? std::move(clock) : systemClock()),
      m_mediaItemId(std::move(mediaItemId)), m_askTag(std::move(askTag))
{
    setObjectName(QStringLiteral("library_annotations_") + m_mediaItemId);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* head = new QHBoxLayout();
    m_tagsLabel = new QLabel(this);
    head->addWidget(m_tagsLabel, 1);
    m_addTag = new QToolButton(this);
    m_addTag->setObjectName(QStringLiteral("library_add_tag"));
    m_addTag->setText(QStringLiteral("+"));
    connect(m_addTag, &QToolButton::clicked, this, [this] {
        QCoro::Task<> adding = addTag();
        QCoro::connect(std::move(adding), this, [] {});
    });
    head->addWidget(m_addTag);
    column->addLayout(head);
    m_chips = new QWidget(this);
    m_chips->setObjectName(QStringLiteral("library_tag_chips"));
    m_chipRow = new FlowLayout(m_chips, 6);
    column->addWidget(m_chips);
    m_notesLabel = new QLabel(this);
    column->addWidget(m_notesLabel);
    m_note = new QPlainTextEdit(this);
    m_note->setObjectName(QStringLiteral("library_media_note"));
    m_note->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    fitNoteHeight();
    // Wrapped lines are known only once laid out, which may come after the change itself.
    connect(m_note->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitNoteHeight(); });
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] {
        fitNoteHeight();
        if (!m_settingText)
            scheduleSave();
    });
    // Return starts a new line in a note; the chord with Ctrl saves at once.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        // The shortcut belongs to the note field and works only while that field has focus.
        auto* submit = new QShortcut(keys, m_note, nullptr, nullptr, Qt::WidgetShortcut);
        connect(submit, &QShortcut::activated, this, [this] {
            QCoro::Task<> saving = saveNote();
            QCoro::connect(std::move(saving), this, [] {});
        });
    }
    column->addWidget(m_note);
    auto* statusRow = new QHBoxLayout();
    statusRow->addStretch(1);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("library_note_status"));
    statusRow->addWidget(m_status);
    m_retry = new QPushButton(this);
    m_retry->setFlat(true);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        QCoro::Task<> saving = saveNote();
        QCoro::connect(std::move(saving), this, [] {});
    });
    statusRow->addWidget(m_retry);
    column->addLayout(statusRow);

    m_noteWatch = m_repository->watchMediaNote(m_mediaItemId);
    connect(m_noteWatch.get(), &LibraryWatch::changed, this, [this](const QVariant& value) {
        // Only the first reported value counts; the field is the authority from then on, even if
        // the panel's own save makes the watch report again.
        if (m_noteLoaded)
            return;
        m_noteLoaded = true;
        // What the user typed before the stored note arrived stays.
        if (m_dirty)
            return;
        // setPlainText emits textChanged like a keystroke would. The flag keeps that handler from
        // scheduling a save of text that was just loaded.
        m_settingText = true;
        m_note->setPlainText(value.toString());
        m_settingText = false;
    });
    m_tagsWatch = m_repository->watchMediaTags(m_mediaItemId);
    connect(m_tagsWatch.get(), &LibraryWatch::changed, this, [this](const QVariant& value) {
        m_tags = value.toStringList();
        m_tagsKnown = true;
        rebuildTags();
    });
    onLanguageChanged(this, [this] { retranslate(); });
    retranslate();
    // Started last, once the widgets exist and the handlers are connected, so that even an
    // immediate first value finds everything ready.
    m_noteWatch->start();
    m_tagsWatch->start();
}

LibraryAnnotationsPanel::~LibraryAnnotationsPanel()
{
    // The child widgets are still alive in this body, since QWidget's destructor deletes them
    // later, so the note can still be read below. m_dirty also stays set during a running save and
    // after a failed one; in both cases the text is written again here.
    m_timer.reset();
    if (!m_dirty)
        return;
    // Written without waiting; a failure can only go to the log now.
    std::shared_ptr<LibraryRepository> repository = m_repository;
    QCoro::Task<Result<void>> flushing = repository->saveMediaNote(m_mediaItemId, m_note->toPlainText().trimmed());
    // The panel is going away, so the application object serves as context for the result. The
    // captured pointer keeps the repository alive until then.
    QCoro::connect(std::move(flushing), qApp, [repository](const Result<void>& result) {
        if (result.isFailure())
            appLogger().warning(QStringLiteral("Could not flush Library note: ") + result.exceptionOrNull()->toString());
    });
}

void LibraryAnnotationsPanel::retranslate()
{
    m_tagsLabel->setText(annotationText(QStringLiteral("tags")));
    m_addTag->setToolTip(annotationText(QStringLiteral("addTag")));
    m_notesLabel->setText(annotationText(QStringLiteral("notes")));
    m_note->setPlaceholderText(annotationText(QStringLiteral("addNote")));
    m_retry->setText(l10n(QStringLiteral("common.retry")));
    // Existing chips are updated in place; the tag for the accessible name comes from the property
    // that rebuildTags stores on each button.
    for (QToolButton* remove : m_chips->findChildren<QToolButton*>(QStringLiteral("library_tag_remove"))) {
        remove->setToolTip(annotationText(QStringLiteral("removeTag")));
        remove->setAccessibleName(annotationText(QStringLiteral("removeTag")) + QStringLiteral(": ") +
                                  remove->property("tag").toString());
    }
    refreshStatus();
}

QString LibraryAnnotationsPanel::status() const { return m_status->text(); }

int LibraryAnnotationsPanel::visibleNoteLines() const
{
    // Reverses the sum in fitNoteHeight. With a line spacing of 16, a frame of 1 and a margin of
    // 4, three lines give a height of 58, and (58 - 2 - 8) / 16 is 3 again.
    const int inner = m_note->height() - 2 * m_note->frameWidth() - static_cast<int>(2 * m_note->document()->documentMargin());
    return qRound(static_cast<double>(inner) / m_note->fontMetrics().lineSpacing());
}

void LibraryAnnotationsPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The remove buttons' crosses are drawn in the text colour of the theme in force.
    // Only repainted here: a theme change walks every widget, none may go away meanwhile.
    if (event->type() == QEvent::PaletteChange && m_chips)
        for (QToolButton* remove : m_chips->findChildren<QToolButton*>(QStringLiteral("library_tag_remove")))
            remove->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), palette().color(QPalette::WindowText), 14));
}

void LibraryAnnotationsPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width can wrap the text differently and so change the line count.
    fitNoteHeight();
}

void LibraryAnnotationsPanel::fitNoteHeight()
{
    // Two lines when empty, growing with the text (wrapped lines count) up to four; more scrolls.
    const int lines = std::clamp(m_note->document()->lineCount(), 2, 4);
    const int height = lines * m_note->fontMetrics().lineSpacing() + 2 * m_note->frameWidth() +
                       static_cast<int>(2 * m_note->document()->documentMargin());
    // A new height can resize the panel, which leads back here through resizeEvent; the check ends
    // that round once the height fits.
    if (m_note->height() != height || m_note->minimumHeight() != height)
        m_note->setFixedHeight(height);
}

void LibraryAnnotationsPanel::refreshStatus()
{
    // A running save outranks every other state, so typing during it still shows the saving text.
    // A failure shows the retry button in place of a text.
    m_retry->setVisible(m_failed && !m_saving);
    if (m_saving)
        m_status->setText(annotationText(QStringLiteral("saving")));
    else if (m_failed)
        m_status->clear();
    else if (m_saved)
        m_status->setText(l10n(QStringLiteral("notes.noteSaved")));
    else if (m_dirty)
        m_status->setText(annotationText(QStringLiteral("saveNote")));
    else
        m_status->clear();
}

void LibraryAnnotationsPanel::scheduleSave()
{
    m_dirty = true;
    m_saved = false;
    m_failed = false;
    refreshStatus();
    // Replacing the pending call restarts the delay: keystrokes at 0, 300 and 600 ms lead to one
    // save at 1250 ms.
    m_timer = m_clock->callAfter(kSaveDelay, this, [this] {
        QCoro::Task<> saving = saveNote();
        QCoro::connect(std::move(saving), this, [] {});
    });
}

QCoro::Task<> LibraryAnnotationsPanel::saveNote()
{
    if (m_timer)
        m_timer->cancel();
    // One save runs at a time. A call made meanwhile returns here, and the running save picks up
    // the newer text when it finishes.
    if (m_saving || (!m_dirty && !m_failed))
        co_return;
    // The panel may be destroyed while the write is awaited, so no member may be touched after the
    // await until this pointer has been checked.
    QPointer<LibraryAnnotationsPanel> self(this);
    m_saving = true;
    m_failed = false;
    refreshStatus();
    // Kept untrimmed for the later comparison with the field. For " milk " the repository gets
    // "milk", yet the outer spaces alone don't count as a change.
    m_savingText = m_note->toPlainText();
    std::shared_ptr<LibraryRepository> repository = m_repository;
    QCoro::Task<Result<void>> saving = repository->saveMediaNote(m_mediaItemId, m_savingText.trimmed());
    const Result<void> result = co_await saving;
    if (!self)
        co_return;
    m_saving = false;
    if (result.isFailure()) {
        // m_dirty is left set, so a retry, a further edit or closing the panel writes the text
        // again.
        m_failed = true;
        AppSnackBar::error(this, l10n(QStringLiteral("library.saveNoteFailed"),
                                      {{QStringLiteral("error"), result.exceptionOrNull()->toString()}}));
        refreshStatus();
        co_return;
    }
    // A change typed while the save ran is still to be saved.
    const bool changedMeanwhile = m_note->toPlainText() != m_savingText;
    m_dirty = changedMeanwhile;
    m_saved = !changedMeanwhile;
    refreshStatus();
    Q_EMIT noteSaved();
    // Say typing at 200 ms sets the timer for 850 ms. If the save ends at 500 ms, the timer is
    // still active and does the job. If it ends at 1000 ms, the timer has already fired and been
    // turned away, so the save is repeated here.
    if (changedMeanwhile && !(m_timer && m_timer->isActive())) {
        QCoro::Task<> again = saveNote();
        co_await again;
    }
}

// Doesn't touch m_tags or the chips; the new tag appears once the tag watch reports it. No member
// is used after the await, so the panel may close meanwhile.
QCoro::Task<> LibraryAnnotationsPanel::addTag()
{
    if (!m_askTag)
        co_return;
    const std::optional<QString> tag = m_askTag(this);
    if (!tag || tag->trimmed().isEmpty())
        co_return;
    std::shared_ptr<LibraryRepository> repository = m_repository;
    QCoro::Task<Result<void>> adding = repository->addMediaTag(m_mediaItemId, *tag);
    co_await adding;
}

void LibraryAnnotationsPanel::rebuildTags()
{
    // takeAt hands over the layout item but not its widget, so both are deleted. It returns null
    // once the row is empty, which ends the loop.
    while (QLayoutItem* child = m_chipRow->takeAt(0)) {
        delete child->widget();
        delete child;
    }
    if (!m_tagsKnown)
        return;
    for (const QString& tag : m_tags) {
        auto* chip = new QFrame(m_chips);
        chip->setObjectName(QStringLiteral("library_tag_") + tag);
        // QLabel derives from QFrame, so a plain QFrame rule would outline the text inside the
        // chip too. The role limits the border to the chip itself.
        chip->setProperty("role", QStringLiteral("tagChip"));
        // Outlined in the theme's own line colour, so the chip shows in the dark theme as well.
        chip->setStyleSheet(QStringLiteral("QFrame[role=\"tagChip\"] { border: 1px solid palette(mid); border-radius: 12px; }"));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(10, 2, 4, 2);
        row->setSpacing(4);
        auto* text = new QLabel(tag, chip);
        // A tag such as "<b>x</b>" is shown literally instead of being read as rich text.
        text->setTextFormat(Qt::PlainText);
        row->addWidget(text);
        auto* remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("library_tag_remove"));
        remove->setProperty("tag", tag);
        remove->setAutoRaise(true);
        remove->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), palette().color(QPalette::WindowText), 14));
        remove->setIconSize(QSize(14, 14));
        remove->setToolTip(annotationText(QStringLiteral("removeTag")));
        remove->setAccessibleName(annotationText(QStringLiteral("removeTag")) + QStringLiteral(": ") + tag);
        // The tag is captured by value because m_tags may be replaced before the click. The chip
        // stays until the watch reports a list without it.
        connect(remove, &QToolButton::clicked, this, [this, tag] {
            std::shared_ptr<LibraryRepository> repository = m_repository;
            QCoro::Task<Result<void>> removing = repository->removeMediaTag(m_mediaItemId, tag);
            QCoro::connect(std::move(removing), this, [](const Result<void>&) {});
        });
        row->addWidget(remove);
        m_chipRow->addWidget(chip);
    }
}

} // namespace tarvo
