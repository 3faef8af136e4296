/*
 * Settles which folder the library works in before something is filed there.
 * ensureLibraryRootConfirmed takes its service, settings and prompts as one value, first ends a
 * post-download move that would take files away, then repeats check, question and confirmation
 * until a candidate is confirmed or the user gives up. The prompts made by dialogs() block in
 * modal dialogs built by askRootQuestion, which answers with a button index that they turn into
 * enum values. The download folder is written last, after the root is confirmed.
 */
#include "features/library/presentation/library_root_confirmation.h"

#include "core/errors/app_exception.h"
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/elided_label.h"
#include "features/library/presentation/library_refusal_text.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo {

namespace {

QString libraryRootText(const QString& key) { return l10n(QStringLiteral("library.") + key); }

// Makes two spellings of a path comparable as text: spaces at the ends go, a relative path is made
// absolute, and dot parts are folded. On a Unix path, " /media/lib/../films/ " gives /media/films.
// Links are not resolved.
QString normalisedRootPath(const QString& path) { return QDir::cleanPath(QFileInfo(path.trimmed()).absoluteFilePath()); }

struct RootQuestionButton {
    QString text;
    QString name;
    // The theme's button look: "text", "outlined" or "filled".
    QString variant;
    QString icon = {};
};

// A modal question with buttons in the given order; the answer is the index of the button
// pressed, or -1 when the dialog was closed another way. The last button is the primary one.
int askRootQuestion(QWidget* parent, const QString& title, const QString& body, const QString& path,
                    const QList<RootQuestionButton>& buttons)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("library_root_dialog"));
    dialog.setWindowTitle(title);
    dialog.setModal(true);
    auto* column = new QVBoxLayout(&dialog);
    column->setContentsMargins(24, 24, 16, 16);
    column->setSpacing(12);
    auto* heading = new QLabel(title, &dialog);
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    column->addWidget(heading);
    QLabel* text = wrappedBodyLabel(body, &dialog);
    text->setMaximumWidth(480);
    column->addWidget(text);
    if (!path.isEmpty()) {
        column->addSpacing(4);
        auto* shown = new QLabel(path, &dialog);
        shown->setObjectName(QStringLiteral("library_root_path"));
        shown->setTextFormat(Qt::PlainText);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        shown->setWordWrap(true);
        shown->setMaximumWidth(480);
        // A shaded box with the corners of an input field.
        shown->setStyleSheet(QStringLiteral("QLabel#library_root_path { background: palette(alternate-base); "
                                            "border-radius: %1px; padding: 8px 10px; }")
                                 .arg(AppRadius::input()));
        column->addWidget(shown);
    }
    column->addSpacing(4);
    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    actions->addStretch(1);
    // Stays -1 unless a button's handler writes its index, so Escape and the window's own close
    // button read as no choice.
    int answer = -1;
    for (int i = 0; i < buttons.size(); ++i) {
        auto* button = new QPushButton(buttons[i].text, &dialog);
        button->setObjectName(buttons[i].name);
        button->setProperty("variant", buttons[i].variant);
        if (!buttons[i].icon.isEmpty()) {
            // Tinted like the button's text, the theme's accent.
            button->setIcon(AppIcon::icon(buttons[i].icon, QColor::fromRgb(installedRole(&AppSemanticColors::accent)), 18));
            button->setIconSize(QSize(18, 18));
        }
        // Enter presses the default button. The others give up autoDefault, as a dialog otherwise
        // makes a focused push button the default.
        if (i == buttons.size() - 1)
            button->setDefault(true);
        else
            button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &answer, i] {
            answer = i;
            dialog.accept();
        });
        actions->addWidget(button);
    }
    column->addLayout(actions);
    dialog.exec();
    return answer;
}

} // namespace

LibraryRootConfirmationPrompts LibraryRootConfirmationPrompts::dialogs()
{
    LibraryRootConfirmationPrompts p;
    p.useLibraryInsteadOfMoving = [](QWidget* parent) {
        // Cancel is 0, the library button 1 and a closed dialog -1, so comparing with 1 makes both
        // ways out a refusal.
        return askRootQuestion(parent, libraryRootText(QStringLiteral("postDownloadOrganizationTitle")),
                               libraryRootText(QStringLiteral("postDownloadOrganizationBody")), QString(),
                               {{l10n("common.cancel"), QStringLiteral("library_root_cancel"), QStringLiteral("text")},
                                {libraryRootText(QStringLiteral("useLibrary")), QStringLiteral("library_root_use_library"),
                                 QStringLiteral("filled")}}) == 1;
    };
    p.confirmRoot = [](QWidget* parent, QString candidate) -> std::optional<LibraryRootAction> {
        // The numbers below are positions in the button list, so a reordered list needs new case
        // values. Cancel (0) and a closed dialog (-1) fall to the default.
        switch (askRootQuestion(parent, libraryRootText(QStringLiteral("confirmLibraryRoot")),
                                libraryRootText(QStringLiteral("libraryRootRealFoldersBody")), candidate,
                                {{l10n("common.cancel"), QStringLiteral("library_root_cancel"), QStringLiteral("text")},
                                 {l10n("configDialog.changeFolder"), QStringLiteral("library_root_change_folder"),
                                  QStringLiteral("text"), QStringLiteral("folder_open")},
                                 {libraryRootText(QStringLiteral("useThisFolder")), QStringLiteral("library_root_use_folder"),
                                  QStringLiteral("filled")}})) {
        case 1: return LibraryRootAction::change;
        case 2: return LibraryRootAction::confirm;
        default: return std::nullopt;
        }
    };
    p.chooseChangeMode = [](QWidget* parent) -> std::optional<LibraryRootChangeMode> {
        // The button with the moveLibrary text answers copy, which ensureLibraryRootConfirmed
        // hands to changeRoot as true; startEmpty gives false there.
        switch (askRootQuestion(parent, libraryRootText(QStringLiteral("changeLibraryRoot")),
                                libraryRootText(QStringLiteral("changeRootBody")), QString(),
                                {{l10n("common.cancel"), QStringLiteral("library_root_cancel"), QStringLiteral("text")},
                                 {libraryRootText(QStringLiteral("startEmpty")), QStringLiteral("library_root_start_empty"),
                                  QStringLiteral("outlined")},
                                 {libraryRootText(QStringLiteral("moveLibrary")), QStringLiteral("library_root_move_library"),
                                  QStringLiteral("filled")}})) {
        case 1: return LibraryRootChangeMode::useNewFolder;
        case 2: return LibraryRootChangeMode::copy;
        default: return std::nullopt;
        }
    };
    p.pickFolder = [](QWidget* parent, QString title, QString start) {
        return QFileDialog::getExistingDirectory(parent ? parent->window() : nullptr, title, start);
    };
    p.showError = [](QWidget* parent, QString message) { AppSnackBar::error(parent, message); };
    return p;
}

QCoro::Task<bool> ensureLibraryRootConfirmed(QWidget* context, LibraryRootConfirmation confirmation,
                                             std::optional<QString> candidateRoot)
{
    // The context can be destroyed during an await or inside a modal dialog's event loop, so the
    // pointer is tested after these before the context is used again.
    QPointer<QWidget> self(context);
    // References into the by-value parameter, which lives in the coroutine's frame across the
    // awaits.
    const LibraryRootSettings& settings = confirmation.settings;
    const LibraryRootConfirmationPrompts& prompts = confirmation.prompts;

    // A download that moves its file elsewhere afterwards would leave the library with a record
    // of nothing: the library takes over the files first.
    if (settings.postDownloadMovesFiles && settings.postDownloadMovesFiles()) {
        if (!prompts.useLibraryInsteadOfMoving(context) || !self)
            co_return false;
        QCoro::Task<> stopping = settings.stopPostDownloadMoves();
        co_await stopping;
        if (!self)
            co_return false;
    }

    const QString downloadPath = settings.downloadPath();
    // A blank candidate counts as none, and the download folder is taken.
    QString candidate = candidateRoot && !candidateRoot->trimmed().isEmpty() ? candidateRoot->trimmed() : downloadPath;

    // A round starts by checking the current candidate. Picking another folder goes back to that
    // check, so a folder that is confirmed already needs no second question; a failed confirmation
    // shows its error and asks again about the same folder.
    for (;;) {
        if (!self)
            co_return false;
        QCoro::Task<bool> checking = confirmation.roots->isConfirmed(candidate);
        const bool confirmed = co_await checking;
        // Leaves the loop before the context is tested: a confirmed candidate still reaches the
        // download folder when the caller is gone.
        if (confirmed)
            break;
        if (!self)
            co_return false;
        const std::optional<LibraryRootAction> action = prompts.confirmRoot(context, candidate);
        if (!action || !self)
            co_return false;
        if (*action == LibraryRootAction::change) {
            const QString normal = normalisedRootPath(candidate);
            // The picker opens one level up: for /media/films it starts in /media, with the
            // candidate among the folders listed. For the top folder / the parent is / itself.
            const QString parentFolder = QFileInfo(normal).dir().absolutePath();
            const QString start = parentFolder == normal ? normal : parentFolder;
            const QString picked = prompts.pickFolder(context, libraryRootText(QStringLiteral("chooseLibraryRoot")), start);
            // A cancelled picker gives the empty text and leaves the candidate as it was.
            if (!picked.trimmed().isEmpty())
                candidate = picked.trimmed();
            continue;
        }
        QCoro::Task<std::optional<QString>> reading = confirmation.roots->confirmedRoot();
        const std::optional<QString> stored = co_await reading;
        if (!self)
            co_return false;
        Result<void> outcome = Result<void>::success();
        // With no root stored, or a stored one of the same identity, there is nothing to move and
        // the candidate is simply confirmed. A different stored root needs the change question
        // first.
        if (!stored || LibraryRootService::identity(*stored) == LibraryRootService::identity(candidate)) {
            QCoro::Task<Result<void>> confirming = confirmation.roots->confirm(candidate);
            outcome = co_await confirming;
        } else {
            const std::optional<LibraryRootChangeMode> mode = prompts.chooseChangeMode(context);
            if (!mode || !self)
                co_return false;
            QCoro::Task<Result<void>> changing =
                confirmation.roots->changeRoot(*mode == LibraryRootChangeMode::copy, candidate);
            outcome = co_await changing;
        }
        if (outcome.isSuccess())
            break;
        if (self)
            prompts.showError(context, libraryReadableMessage(*outcome.exceptionOrNull()));
    }

    // Once the root is confirmed the download folder follows it, whether or not the caller stayed.
    if (normalisedRootPath(downloadPath) != normalisedRootPath(candidate)) {
        // Reached when the two differ in normal form; a trailing slash alone causes no settings
        // write.
        QCoro::Task<> persisting = settings.updateDownloadPath(candidate);
        co_await persisting;
    }
    // Also true when the context has gone by now, so callers test their own pointer before
    // touching the screen.
    co_return true;
}

} // namespace tarvo
