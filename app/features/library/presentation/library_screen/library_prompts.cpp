// The modal dialogs through which the library screen asks its questions by default.
#include "features/library/presentation/library_screen/library_screen.h"

#include "core/widgets/app_confirm_dialog.h"
#include "core/widgets/app_icon.h"
#include "core/theme/app_theme.h"
#include "core/widgets/elided_label.h"
#include "features/library/presentation/library_screen/library_screen_shared.h"

#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace tarvo {

using namespace library_screen;

namespace {

// The file dialogs' filter: every media file the library takes.
QString mediaFileFilter()
{
    // The star goes straight before each extension with no dot added here. Sorting keeps the list
    // in the same order however the extensions arrive, and the patterns parted by spaces inside
    // one pair of brackets are what Qt's file dialogs read as a single filter.
    QStringList patterns;
    for (const QString& ext : LibraryDiscoveryService::mediaExtensions())
        patterns << QLatin1Char('*') + ext;
    patterns.sort();
    return lx(QStringLiteral("mediaFiles")) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// The longest name the name and playlist prompts take, in UTF-16 units, as both QLineEdit's limit
// and QString::size() count. The tag prompt sets no limit.
constexpr int kNameLimit = 120;

// A prompt's answer: its variant of the theme's buttons; only the one the prompt leans to answers
// Enter.
QPushButton* libraryPromptButton(const QString& text, const QString& name, const QString& variant, bool isDefault,
                                 QDialog* dialog)
{
    auto* button = new QPushButton(text, dialog);
    button->setObjectName(name);
    button->setProperty("variant", variant);
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // then take Enter over from the default button. Switching it off for the others keeps Enter on
    // the one chosen, wherever the focus is; Space still presses the focused button.
    if (isDefault)
        button->setDefault(true);
    else
        button->setAutoDefault(false);
    return button;
}

// A prompt's frame: its window title, and the bold heading over a column laid out as every library
// prompt is.
QVBoxLayout* libraryPromptColumn(QDialog& dialog, const QString& name, const QString& title, int spacing)
{
    dialog.setObjectName(name);
    dialog.setWindowTitle(title);
    dialog.setModal(true);
    // Built on the dialog itself, the layout becomes its top-level one, so this is called once for
    // each dialog and before anything is added. Callers append their widgets to the returned
    // column, which the dialog owns.
    auto* column = new QVBoxLayout(&dialog);
    column->setContentsMargins(24, 24, 16, 16);
    column->setSpacing(spacing);
    // The title is shown twice, in the window's title bar and as this heading, since some
    // platforms draw a dialog's title bar faintly or not at all.
    QLabel* heading = wrappedBodyLabel(title, &dialog);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    column->addWidget(heading);
    return column;
}

// The answers' row at the prompt's end, Cancel first; Cancel rejects.
void addLibraryPromptAnswers(QVBoxLayout* column, QDialog& dialog, QPushButton* cancel, QPushButton* confirm)
{
    // The stretch pushes both buttons to the trailing end of the row. Confirm is only placed here,
    // not connected: each prompt decides what accepting requires, as the playlist prompt does by
    // refusing a blank name. A caller that forgets to connect it has a button that does nothing.
    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    column->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}

} // namespace

std::optional<QString> askLibraryNameInDialog(QWidget* parent, const QString& title, const QString& actionLabel,
                                              const QString& initial)
{
    // The dialog lives on the stack and owns its widgets and layouts, so they all go when the
    // function returns. exec() blocks in its own event loop until an answer is given, which is why
    // the field can still be read after it.
    QDialog dialog(parent);
    QVBoxLayout* column = libraryPromptColumn(dialog, QStringLiteral("library_name_dialog"), title, 12);
    auto* caption = new QLabel(lx(QStringLiteral("name")), &dialog);
    caption->setTextFormat(Qt::PlainText);
    column->addWidget(caption);
    auto* field = new QLineEdit(&dialog);
    field->setObjectName(QStringLiteral("library_name_field"));
    field->setMaxLength(kNameLimit);
    field->setText(initial.left(kNameLimit));
    field->setMinimumWidth(320);
    caption->setBuddy(field);
    column->addWidget(field);
    auto* counter = new QLabel(&dialog);
    counter->setObjectName(QStringLiteral("library_name_counter"));
    counter->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    counter->setProperty("role", QStringLiteral("muted"));
    // Shows the used length against the limit, such as 5/120 for "Films". It counts the text as
    // typed, with the outer spaces that are trimmed from the result.
    const auto count = [counter, field] {
        counter->setText(QString::number(field->text().size()) + QLatin1Char('/') + QString::number(kNameLimit));
    };
    // Called once by hand because the initial text was set before textChanged is connected;
    // without it the counter would stay blank until the first edit.
    count();
    QObject::connect(field, &QLineEdit::textChanged, counter, count);
    column->addWidget(counter);
    auto* cancel = libraryPromptButton(l10n(QStringLiteral("common.cancel")),
                                       QStringLiteral("library_name_cancel"), QStringLiteral("text"), false, &dialog);
    auto* confirm = libraryPromptButton(actionLabel,
                                        QStringLiteral("library_name_confirm"), QStringLiteral("filled"), true, &dialog);
    addLibraryPromptAnswers(column, dialog, cancel, confirm);
    QObject::connect(confirm, &QPushButton::clicked, &dialog, &QDialog::accept);
    // Enter in the field confirms like the button; the default button takes it.
    field->setFocus();
    // With the whole text selected, typing replaces the suggested name at once, while an arrow key
    // keeps it for editing.
    field->selectAll();
    // Escape and closing the window reject the dialog just as Cancel does, so all three end here.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // A blank name acts as a cancel, without a message.
    const QString name = field->text().trimmed();
    // "  Films " comes back as "Films"; a field of spaces alone comes back as nullopt, so a
    // returned name is never empty.
    return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
}

// Hands back the text exactly as typed, neither trimmed nor checked. Add pressed on an empty field
// gives an empty string, which is not the same as the nullopt of a cancel, so the caller has to
// tell the two apart.
std::optional<QString> askLibraryTagInDialog(QWidget* parent)
{
    QDialog dialog(parent);
    const QString title = lx(QStringLiteral("addTag"));
    QVBoxLayout* column = libraryPromptColumn(dialog, QStringLiteral("library_tag_dialog"), title, 16);
    auto* field = new QLineEdit(&dialog);
    field->setObjectName(QStringLiteral("library_tag_field"));
    field->setMinimumWidth(280);
    // There is no caption beside this field, so the title serves as its name for screen readers.
    field->setAccessibleName(title);
    column->addWidget(field);
    // Neither answer is the default: Return in the field adds nothing.
    auto* cancel = libraryPromptButton(l10n(QStringLiteral("common.cancel")), QStringLiteral("library_tag_cancel"),
                                       QStringLiteral("text"), false, &dialog);
    auto* add = libraryPromptButton(lx(QStringLiteral("add")), QStringLiteral("library_tag_add"),
                                    QStringLiteral("filled"), false, &dialog);
    addLibraryPromptAnswers(column, dialog, cancel, add);
    QObject::connect(add, &QPushButton::clicked, &dialog, &QDialog::accept);
    field->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return field->text();
}

// The name starts as the collection's, cut to the limit. Included and skipped are only shown, to
// tell the user what the playlist will hold; they do not change the answer.
std::optional<QString> askLibraryPlaylistNameInDialog(QWidget* parent, const QString& collectionName, qint64 included,
                                                      qint64 skipped)
{
    QDialog dialog(parent);
    const QString title = lx(QStringLiteral("createPlaylistFromCollection"));
    // 420 for the contents plus the column's left margin of 24 and right margin of 16, 460 in all.
    // It must follow the margins set in libraryPromptColumn; the cap makes long texts wrap instead
    // of widening the dialog.
    dialog.setMaximumWidth(420 + 24 + 16);
    QVBoxLayout* column = libraryPromptColumn(dialog, QStringLiteral("library_playlist_dialog"), title, 12);
    auto* caption = new QLabel(lx(QStringLiteral("playlistName")), &dialog);
    caption->setTextFormat(Qt::PlainText);
    column->addWidget(caption);
    auto* field = new QLineEdit(&dialog);
    field->setObjectName(QStringLiteral("library_playlist_name"));
    field->setMaxLength(kNameLimit);
    field->setText(collectionName.left(kNameLimit));
    field->setMinimumWidth(320);
    caption->setBuddy(field);
    column->addWidget(field);
    QLabel* counts = wrappedBodyLabel(lxp(QStringLiteral("playableItemsIncluded"), included), &dialog);
    counts->setObjectName(QStringLiteral("library_playlist_included"));
    column->addWidget(counts);
    // The included line shows even for 0, but the skipped line appears only when something is left
    // out.
    if (skipped > 0) {
        QLabel* left = wrappedBodyLabel(lxp(QStringLiteral("unavailableItemsWillBeSkipped"), skipped), &dialog);
        left->setObjectName(QStringLiteral("library_playlist_skipped"));
        left->setProperty("role", QStringLiteral("muted"));
        column->addWidget(left);
    }
    auto* cancel = libraryPromptButton(l10n(QStringLiteral("common.cancel")),
                                       QStringLiteral("library_playlist_cancel"), QStringLiteral("text"), false, &dialog);
    auto* confirm = libraryPromptButton(lx(QStringLiteral("createPlaylist")),
                                        QStringLiteral("library_playlist_confirm"), QStringLiteral("filled"), true, &dialog);
    addLibraryPromptAnswers(column, dialog, cancel, confirm);
    // A blank name keeps the dialog open: a playlist always has a title.
    QObject::connect(confirm, &QPushButton::clicked, &dialog, [&dialog, field] {
        if (!field->text().trimmed().isEmpty())
            dialog.accept();
    });
    field->setFocus();
    field->selectAll();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return field->text().trimmed();
}

// Returns the chosen mode, or nullopt when the user leaves by Cancel, Escape or closing the
// window.
std::optional<LibraryFolderDeleteMode> askLibraryDeleteModeInDialog(QWidget* parent, const QString& title,
                                                                    const QString& message)
{
    // The pointer owns the dialog even though it may have a parent: deleting a child widget first
    // takes it off its parent, so it is not deleted twice.
    std::unique_ptr<QDialog> dialog(questionDialog(parent, QStringLiteral("library_delete_folder_dialog"), title, message));
    dialog->setModal(true);
    // In the order the question reads: leave, keep the contents, only an empty folder, everything.
    auto* cancel = libraryPromptButton(l10n(QStringLiteral("common.cancel")), QStringLiteral("library_delete_cancel"),
                                       QStringLiteral("text"), true, dialog.get());
    auto* toParent = libraryPromptButton(lx(QStringLiteral("moveContentsToParent")),
                                         QStringLiteral("library_delete_to_parent"), QStringLiteral("outlined"), false,
                                         dialog.get());
    auto* ifEmpty = libraryPromptButton(lx(QStringLiteral("deleteIfEmpty")), QStringLiteral("library_delete_if_empty"),
                                        QStringLiteral("outlined"), false, dialog.get());
    auto* everything = libraryPromptButton(lx(QStringLiteral("deleteEverything")),
                                           QStringLiteral("library_delete_everything"), QStringLiteral("filled"), false,
                                           dialog.get());
    drawAsDestructive(everything);
    addQuestionAnswers(dialog.get(), {cancel, toParent, ifEmpty, everything});
    std::optional<LibraryFolderDeleteMode> answer;
    QDialog* shown = dialog.get();
    // Connects one button to one mode. The inner lambda outlives this call, so it copies the mode
    // and the dialog's plain pointer; only the answer is held by reference, and it stays in scope
    // until exec() has returned. The answer is written before accept() closes the dialog.
    const auto choose = [shown, &answer](QPushButton* button, LibraryFolderDeleteMode mode) {
        QObject::connect(button, &QPushButton::clicked, shown, [shown, &answer, mode] {
            answer = mode;
            shown->accept();
        });
    };
    choose(toParent, LibraryFolderDeleteMode::moveContentsToParent);
    choose(ifEmpty, LibraryFolderDeleteMode::emptyOnly);
    choose(everything, LibraryFolderDeleteMode::deleteContents);
    QObject::connect(cancel, &QPushButton::clicked, shown, &QDialog::reject);
    // The result code is not needed: the answer is filled only by the three mode buttons and stays
    // empty on any other way out.
    dialog->exec();
    return answer;
}

// Returns the first half of the chosen pair; the second half is only the label. An empty string is
// a real choice, the root or the unsorted place, so callers must test the optional itself and not
// whether the text is empty.
std::optional<QString> askLibraryMoveTargetInDialog(QWidget* parent, const QString& title,
                                                    const QList<std::pair<QString, QString>>& choices,
                                                    LibraryMoveBase base)
{
    QDialog dialog(parent);
    QVBoxLayout* column = libraryPromptColumn(dialog, QStringLiteral("library_move_folder_dialog"), title, 12);
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("library_move_folder_choices"));
    list->setFrameShape(QFrame::NoFrame);
    list->setMinimumWidth(320);
    list->setIconSize(QSize(20, 20));
    // The Library Root under a home glyph first, or the files' unsorted place under an inbox, then
    // each folder under a folder glyph, by name alone.
    const QIcon inbox = AppIcon::icon(QStringLiteral("inbox"), QColor::fromRgba(AppTheme::installed().roles.textSecondary), 20);
    for (qsizetype i = 0; i < choices.size(); ++i) {
        // The base matters only for an entry whose first half is empty: an inbox for unsorted,
        // otherwise a home. An entry with a non-empty first half gets the folder glyph under
        // either base.
        const QIcon glyph = !choices[i].first.isEmpty()         ? dialog.style()->standardIcon(QStyle::SP_DirIcon)
                            : base == LibraryMoveBase::unsorted ? inbox
                                                                : dialog.style()->standardIcon(QStyle::SP_DirHomeIcon);
        // Creating the entry with the list as its parent appends it and gives the list its
        // ownership, so no separate add or delete is needed.
        auto* entry = new QListWidgetItem(glyph, choices[i].second, list);
        // The row keeps its index into choices, not the value itself. The handlers below look it
        // up again, so choices must stay unchanged while the dialog is open.
        entry->setData(Qt::UserRole, int(i));
        entry->setSizeHint(QSize(0, 40));
    }
    column->addWidget(list, 1);
    std::optional<QString> answer;
    // A single click answers at once; there is no confirm button, and Escape or closing the window
    // leaves the answer empty.
    QObject::connect(list, &QListWidget::itemClicked, &dialog, [&dialog, &answer, &choices](QListWidgetItem* entry) {
        answer = choices[entry->data(Qt::UserRole).toInt()].first;
        dialog.accept();
    });
    // Activation brings in the keyboard, where Enter on the current row answers. Where the
    // platform also activates on a single click, both handlers may run for one click and write the
    // same answer.
    QObject::connect(list, &QListWidget::itemActivated, &dialog, [&dialog, &answer, &choices](QListWidgetItem* entry) {
        answer = choices[entry->data(Qt::UserRole).toInt()].first;
        dialog.accept();
    });
    // Puts the current row on the first choice so that Enter and the arrow keys work right away.
    // With no choices it selects nothing, and the prompt can only be dismissed.
    list->setCurrentRow(0);
    list->setFocus();
    dialog.exec();
    return answer;
}

// Fills each question with a function that opens the matching dialog over the given parent and
// blocks until it is answered. The lambdas capture nothing, so the returned set depends on no
// object and can be copied and kept; a caller can also replace single questions with its own.
LibraryScreenPrompts LibraryScreenPrompts::dialogs()
{
    LibraryScreenPrompts p;
    p.askPlaylistName = [](QWidget* parent, QString collectionName, qint64 included, qint64 skipped) {
        return askLibraryPlaylistNameInDialog(parent, collectionName, included, skipped);
    };
    p.askName = [](QWidget* parent, QString title, QString actionLabel, QString initial) {
        return askLibraryNameInDialog(parent, title, actionLabel, initial);
    };
    p.askTag = [](QWidget* parent) { return askLibraryTagInDialog(parent); };
    p.confirm = [](QWidget* parent, QString title, QString message, QString confirmLabel) {
        return AppConfirmDialog::exec(parent, title, message, confirmLabel);
    };
    p.chooseDeleteMode = [](QWidget* parent, QString title, QString message) -> std::optional<LibraryFolderDeleteMode> {
        return askLibraryDeleteModeInDialog(parent, title, message);
    };
    // The choices arrive by value and live until this call returns, which covers the whole time
    // the dialog refers to them.
    p.chooseTarget = [](QWidget* parent, QString title, QList<std::pair<QString, QString>> choices,
                        LibraryMoveBase base) -> std::optional<QString> {
        return askLibraryMoveTargetInDialog(parent, title, choices, base);
    };
    p.chooseImportMode = [](QWidget* parent, QString title, QString message) -> std::optional<LibraryImportMode> {
        QDialog dialog(parent);
        dialog.setObjectName(QStringLiteral("library_import_mode_dialog"));
        dialog.setWindowTitle(title);
        dialog.setModal(true);
        auto* column = new QVBoxLayout(&dialog);
        column->setContentsMargins(24, 24, 16, 16);
        column->setSpacing(16);
        auto* heading = new QLabel(title, &dialog);
        heading->setTextFormat(Qt::PlainText);
        QFont headingFont = heading->font();
        headingFont.setBold(true);
        heading->setFont(headingFont);
        column->addWidget(heading);
        QLabel* text = wrappedBodyLabel(message, &dialog);
        column->addWidget(text);
        auto* actions = new QHBoxLayout();
        actions->addStretch(1);
        auto* cancel = libraryPromptButton(l10n(QStringLiteral("common.cancel")),
                                           QStringLiteral("library_import_cancel"), QStringLiteral("text"), false, &dialog);
        auto* move = libraryPromptButton(lx(QStringLiteral("move")),
                                         QStringLiteral("library_import_move"), QStringLiteral("outlined"), false, &dialog);
        // Copy is the default answer, so Enter copies and moving has to be picked on purpose.
        auto* copy = libraryPromptButton(lx(QStringLiteral("copy")),
                                         QStringLiteral("library_import_copy"), QStringLiteral("filled"), true, &dialog);
        actions->addWidget(cancel);
        actions->addWidget(move);
        actions->addWidget(copy);
        column->addLayout(actions);
        // Stays empty unless Move or Copy is clicked, so Cancel, Escape and closing the window all
        // return nullopt. The handlers hold it by reference, which works because exec() returns
        // before this frame ends.
        std::optional<LibraryImportMode> answer;
        QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
        QObject::connect(move, &QPushButton::clicked, &dialog, [&dialog, &answer] {
            answer = LibraryImportMode::move;
            dialog.accept();
        });
        QObject::connect(copy, &QPushButton::clicked, &dialog, [&dialog, &answer] {
            answer = LibraryImportMode::copy;
            dialog.accept();
        });
        // With the focus here, Space picks Copy as Enter does; otherwise the focus could start on
        // Cancel, the first button created.
        copy->setFocus(Qt::OtherFocusReason);
        dialog.exec();
        return answer;
    };
    // Several files may be picked; a cancelled dialog gives an empty list.
    p.pickFiles = [](QWidget* parent) {
        return QFileDialog::getOpenFileNames(parent, lx(QStringLiteral("chooseMediaFiles")), QString(), mediaFileFilter());
    };
    // This and the relink question return a plain string, so a cancel shows as an empty path and
    // not as nullopt.
    p.pickFolder = [](QWidget* parent) { return QFileDialog::getExistingDirectory(parent, lx(QStringLiteral("chooseFolderToAdd"))); };
    // Takes one file only, under the same filter as adding files, so a lost item can be pointed
    // only at a kind of file the filter lists.
    p.pickRelinkFile = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, lx(QStringLiteral("locateFile")), QString(), mediaFileFilter());
    };
    return p;
}

} // namespace tarvo
