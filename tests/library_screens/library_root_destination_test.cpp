/*
 * Drives the library root confirmation, the destination popover and the playlist suggestion
 * preference through Google Test cases on the shared LibraryTest fixture. The confirmation cases
 * replace the prompts and settings with lambdas over fixture fields, so a test queues answers,
 * runs the coroutine to its end with awaitTask and then reads what was shown and stored. The
 * dialog cases open real modal questions and answer them from a zero timer that fires inside the
 * dialog's own event loop. The popover cases load collections from the repository before touching
 * the tree, then check geometry, painting, clicks and the resulting choice. Theme, language and
 * layout direction belong to the whole application, so cases that vary them per pass put back the
 * light theme, and where changed also English and left to right.
 */
#include <gtest/gtest.h>
#include <QPointer>
#include <QLineEdit>

#include "library/library_test_support.h"

#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "features/library/data/services/library_root_service.h"
#include "features/library/presentation/library_destination_popover.h"
#include "features/library/presentation/providers/library_explorer_state.h"
#include "features/library/presentation/library_root_confirmation.h"
#include "features/library/presentation/providers/playlist_organization_suggestions.h"

#include "support/test_paths.h"

#include <QGuiApplication>
#include <QStackedWidget>
#include "core/widgets/elided_label.h"
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

using namespace tarvo;
using tarvo::test::awaitTask;
using tarvo::test::LibraryTest;

namespace {

// The root confirmation over a real root service, with settings and answers held here.
class LibraryRootConfirmationTest : public LibraryTest {
protected:
    // Base class members are constructed before this initialiser runs, which is what lets it read
    // datasource here and root on the next line. A value assigned later, in SetUp, would not reach
    // these copies.
    std::shared_ptr<LibraryRootService> roots = std::make_shared<LibraryRootService>(datasource);
    QString downloadPath = root;
    bool movesFiles = false;
    // Left empty, this counts as declining: the prompt reads it with value_or(false).
    std::optional<bool> useLibraryAnswer;
    // A queue with one entry per showing of the root question, taken from the front. An exhausted
    // queue answers nullopt, which stands for Cancel, so a test that queues too few answers ends
    // the loop instead of hanging.
    QList<std::optional<LibraryRootAction>> rootAnswers;
    // Unlike rootAnswers this is not consumed: the value stays for later change dialogs until a
    // test assigns another. Empty means the dialog was cancelled.
    std::optional<LibraryRootChangeMode> changeAnswer;
    // Folders the picker returns, in order. A null string, queued or because the list ran out,
    // stands for a cancelled picker.
    QStringList picks;
    QStringList shownCandidates;
    QString pickerStart;
    int changeDialogs = 0;
    QStringList errors;
    QWidget context;

    void SetUp() override
    {
        // The base set-up comes first because the lines below build on the environment it
        // prepares.
        LibraryTest::SetUp();
        Localization::instance().load(QStringLiteral("en"));
        // The root folder has to exist on disk before a test confirms it or writes into it.
        QDir().mkpath(root);
    }

    LibraryRootConfirmation confirmation()
    {
        // A fresh object is built for each run, but its lambdas capture the fixture and not the
        // values. A test may therefore change an answer or setting between two runs and the next
        // run sees it.
        LibraryRootConfirmation c;
        c.roots = roots;
        c.settings.downloadPath = [this] { return downloadPath; };
        c.settings.postDownloadMovesFiles = [this] { return movesFiles; };
        // The co_return makes this lambda a coroutine, so it yields a task as the setting
        // requires. It reaches the fixture through the captured pointer, which stays valid because
        // the fixture outlives every awaited run.
        c.settings.stopPostDownloadMoves = [this]() -> QCoro::Task<> {
            movesFiles = false;
            co_return;
        };
        // The path is taken by value so that the coroutine frame owns its copy and does not depend
        // on the caller's string.
        c.settings.updateDownloadPath = [this](QString path) -> QCoro::Task<> {
            downloadPath = path;
            co_return;
        };
        c.prompts.useLibraryInsteadOfMoving = [this](QWidget*) { return useLibraryAnswer.value_or(false); };
        c.prompts.confirmRoot = [this](QWidget*, QString candidate) -> std::optional<LibraryRootAction> {
            // Recorded before the answer is chosen, so a cancelled showing is counted too.
            shownCandidates << candidate;
            // takeFirst on an empty list is not allowed, hence the check before it.
            return rootAnswers.isEmpty() ? std::nullopt : rootAnswers.takeFirst();
        };
        c.prompts.chooseChangeMode = [this](QWidget*) {
            // Counted even when the answer is a cancel, so a test can tell "asked and cancelled"
            // from "never asked".
            ++changeDialogs;
            return changeAnswer;
        };
        c.prompts.pickFolder = [this](QWidget*, QString, QString start) {
            pickerStart = start;
            return picks.isEmpty() ? QString() : picks.takeFirst();
        };
        c.prompts.showError = [this](QWidget*, QString message) { errors << message; };
        return c;
    }
    bool ensure(std::optional<QString> candidate = std::nullopt)
    {
        // Blocks until the whole confirmation has run. Without a candidate the flow starts from
        // the download path, which is how the first test comes to see root in its dialog.
        return awaitTask(ensureLibraryRootConfirmed(&context, confirmation(), std::move(candidate)));
    }
    std::optional<QString> stored() { return awaitTask(roots->confirmedRoot()); }
};

} // namespace

TEST_F(LibraryRootConfirmationTest, AFirstRootIsConfirmedAndAConfirmedOneAsksNothing)
{
    // No root yet: the shown folder is confirmed.
    rootAnswers << LibraryRootAction::confirm;
    // Traced: no candidate is given, downloadPath is root, the dialog shows root once, the queued
    // confirm is taken, and the root is stored.
    EXPECT_TRUE(ensure());
    EXPECT_EQ(shownCandidates, QStringList{root});
    // The stored value is compared through identity() because that is the form the service keeps,
    // which need not be the same text as the path given.
    EXPECT_EQ(stored(), LibraryRootService::identity(root));

    // Confirmed, and no post-download move: nothing is shown.
    shownCandidates.clear();
    // The answer queue is empty by now, so a dialog would have been cancelled and the result would
    // be false. True together with no shown candidate means that nothing was asked.
    EXPECT_TRUE(ensure());
    EXPECT_TRUE(shownCandidates.isEmpty());

    // Cancelling the dialog answers false and confirms nothing.
    const QString other = env.path(QStringLiteral("Other"));
    QDir().mkpath(other);
    // A candidate that differs from the confirmed root does bring up the question, and the empty
    // queue cancels it.
    EXPECT_FALSE(ensure(other));
    EXPECT_EQ(stored(), LibraryRootService::identity(root));
}

TEST_F(LibraryRootConfirmationTest, APostDownloadMoveIsSettledFirst)
{
    // Confirming in advance takes the root question out of the way, so the result below depends on
    // the post-download move alone.
    ASSERT_TRUE(awaitTask(roots->confirm(root)).isSuccess());
    movesFiles = true;
    useLibraryAnswer = false;
    // Declining must stop the flow and leave the setting as it was, which the next line checks.
    EXPECT_FALSE(ensure());
    EXPECT_TRUE(movesFiles);

    useLibraryAnswer = true;
    // Accepting runs stopPostDownloadMoves, which clears movesFiles. The root is already
    // confirmed, so the flow then succeeds without another question.
    EXPECT_TRUE(ensure());
    EXPECT_FALSE(movesFiles);
}

TEST_F(LibraryRootConfirmationTest, ANewCandidateLeadsToTheChangeDialogAndTheDownloadPathFollows)
{
    // Gives the old root some content. Without it, copying and starting empty would leave the same
    // result and could not be told apart.
    writeFile(QDir(root).filePath(QStringLiteral("Clips/a.mp4")));
    ASSERT_TRUE(awaitTask(roots->confirm(root)).isSuccess());
    const QString next = env.path(QStringLiteral("Next"));
    QDir().mkpath(next);

    // Cancel on the change dialog: nothing changes.
    rootAnswers << LibraryRootAction::confirm;
    // The root question is confirmed but changeAnswer is still empty, so the second dialog
    // cancels. Both have to be answered before anything is stored.
    EXPECT_FALSE(ensure(next));
    EXPECT_EQ(changeDialogs, 1);
    EXPECT_EQ(downloadPath, root);

    // Moving the library copies the tree and the download folder follows the new root.
    rootAnswers << LibraryRootAction::confirm;
    // This answer would also serve any later change dialog, which is why the third part of the
    // test overwrites it.
    changeAnswer = LibraryRootChangeMode::copy;
    EXPECT_TRUE(ensure(next));
    EXPECT_EQ(stored(), LibraryRootService::identity(next));
    EXPECT_EQ(downloadPath, next);
    // The relative path survives the copy: Clips/a.mp4 under the old root becomes Clips/a.mp4
    // under the new one.
    EXPECT_TRUE(QFileInfo(QDir(next).filePath(QStringLiteral("Clips/a.mp4"))).isFile());

    // Starting empty elsewhere copies nothing.
    const QString empty = env.path(QStringLiteral("Empty"));
    QDir().mkpath(empty);
    rootAnswers << LibraryRootAction::confirm;
    changeAnswer = LibraryRootChangeMode::useNewFolder;
    // The confirmed root at this point is Next, which holds the copied Clips folder, so there is
    // something that could wrongly have been carried over.
    EXPECT_TRUE(ensure(empty));
    EXPECT_EQ(stored(), LibraryRootService::identity(empty));
    EXPECT_FALSE(QFileInfo::exists(QDir(empty).filePath(QStringLiteral("Clips"))));
}

TEST_F(LibraryRootConfirmationTest, ChangingTheFolderShowsThePickedOneAndACancelledPickerTheSame)
{
    const QString picked = env.path(QStringLiteral("Picked"));
    QDir().mkpath(picked);
    // Change, cancel the picker: the same folder again; change, pick: the picked one, confirmed.
    rootAnswers << LibraryRootAction::change << LibraryRootAction::change << LibraryRootAction::confirm;
    // The order matches the two change answers: the first picker gives a null string and counts as
    // cancelled, the second gives the folder.
    picks << QString() << picked;
    EXPECT_TRUE(ensure());
    // Three showings: root at first, root again after the cancelled picker, then the picked
    // folder, which is the one confirmed.
    EXPECT_EQ(shownCandidates, (QStringList{root, root, picked}));
    // The picker opens in the parent of the folder on show, so that folder can be seen among its
    // neighbours. The field holds the start of the second picker, opened while root was still
    // shown.
    EXPECT_EQ(pickerStart, QFileInfo(root).dir().absolutePath());
    EXPECT_EQ(stored(), LibraryRootService::identity(picked));
    // The download path follows the confirmed folder on a first confirmation as well, where no
    // earlier root exists to change from.
    EXPECT_EQ(downloadPath, picked);
}

TEST_F(LibraryRootConfirmationTest, AFailedConfirmationIsShownAndAskedAgain)
{
    // A root inside a file cannot be written: the failure is shown and the dialog comes back.
    writeFile(env.path(QStringLiteral("plain")));
    // "plain" is a regular file, so no folder can be created beneath it on any platform. This
    // fails without relying on permissions, which a privileged user would bypass.
    const QString bad = env.path(QStringLiteral("plain/Library"));
    // One answer for two showings: the first confirm fails, and the second showing finds the queue
    // empty and cancels, which ends the retry loop.
    rootAnswers << LibraryRootAction::confirm;
    EXPECT_FALSE(ensure(bad));
    EXPECT_EQ(errors.size(), 1);
    // The same path twice: after the failure the question returns with the folder the user had,
    // not with the default one.
    EXPECT_EQ(shownCandidates, (QStringList{bad, bad}));
    // A failed write must leave no root behind, or the next run would take it as confirmed.
    EXPECT_EQ(stored(), std::nullopt);
}

#include <QApplication>
#include <QLabel>
#include <QTimer>

namespace {

// The buttons of the shown root question, left to right, by name.
QStringList rootDialogButtonNames(QWidget* dialog)
{
    // findChildren answers in object tree order, which says nothing about the place on screen, so
    // the buttons are sorted by x. That x is relative to the parent, and the order is meaningful
    // for buttons that share one.
    QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    QStringList names;
    for (QPushButton* button : buttons)
        names << button->objectName();
    return names;
}

// Runs `act` on the root question once it shows.
void onRootDialog(const std::function<void(QWidget*)>& act)
{
    // The prompts block in an event loop of their own, so this must be called before the prompt:
    // the zero timer then fires inside that loop, with the dialog up. The function is copied into
    // the timer's closure, while whatever it captured by reference stays alive because the caller
    // is still blocked in the prompt.
    QTimer::singleShot(0, [act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("library_root_dialog") && w->isVisible())
                act(w);
    });
}

} // namespace

// The three questions as the user meets them: their buttons in order, the folder button's icon, and
// the answer of each button and of Escape.
TEST_F(LibraryRootConfirmationTest, TheDialogsOfferTheirAnswersInOrderAndEscapeCancels)
{
    // The real dialogs, in place of the scripted prompts the tests above use.
    const LibraryRootConfirmationPrompts prompts = LibraryRootConfirmationPrompts::dialogs();
    const QString cancel = QStringLiteral("library_root_cancel");
    const QString change = QStringLiteral("library_root_change_folder");
    const QString use = QStringLiteral("library_root_use_folder");
    const QString startEmpty = QStringLiteral("library_root_start_empty");
    const QString move = QStringLiteral("library_root_move_library");
    const QString useLibrary = QStringLiteral("library_root_use_library");
    const QString escape = QStringLiteral("Escape");
    const QString candidate = QDir(root).filePath(QStringLiteral("Media Library"));
    context.show();

    // One press on one question: the object name of the button to click or the Escape marker, the
    // call that opens the question and turns its answer into text, the expected buttons from left
    // to right, and the expected answer.
    struct Case {
        QString press;
        std::function<QString()> ask;
        QStringList buttons;
        QString answer;
    };
    const auto confirmAnswer = [&] {
        const std::optional<LibraryRootAction> a = prompts.confirmRoot(&context, candidate);
        // An empty optional becomes "none", so a cancel differs in the comparison from both real
        // answers.
        return !a ? QStringLiteral("none") : *a == LibraryRootAction::change ? QStringLiteral("change") : QStringLiteral("confirm");
    };
    const auto modeAnswer = [&] {
        const std::optional<LibraryRootChangeMode> m = prompts.chooseChangeMode(&context);
        return !m ? QStringLiteral("none") : *m == LibraryRootChangeMode::copy ? QStringLiteral("copy") : QStringLiteral("new");
    };
    // This prompt returns a plain bool, so Cancel and Escape cannot be told from a refusal; both
    // read "no".
    const auto useAnswer = [&] { return prompts.useLibraryInsteadOfMoving(&context) ? QStringLiteral("yes") : QStringLiteral("no"); };
    // Three questions, each pressed once per button and once with Escape: four cases for the root
    // question, four for the change question and three for the move question.
    const QList<Case> cases = {
        {cancel, confirmAnswer, {cancel, change, use}, QStringLiteral("none")},
        {change, confirmAnswer, {cancel, change, use}, QStringLiteral("change")},
        {use, confirmAnswer, {cancel, change, use}, QStringLiteral("confirm")},
        {escape, confirmAnswer, {cancel, change, use}, QStringLiteral("none")},
        {cancel, modeAnswer, {cancel, startEmpty, move}, QStringLiteral("none")},
        {startEmpty, modeAnswer, {cancel, startEmpty, move}, QStringLiteral("new")},
        {move, modeAnswer, {cancel, startEmpty, move}, QStringLiteral("copy")},
        {escape, modeAnswer, {cancel, startEmpty, move}, QStringLiteral("none")},
        {cancel, useAnswer, {cancel, useLibrary}, QStringLiteral("no")},
        {useLibrary, useAnswer, {cancel, useLibrary}, QStringLiteral("yes")},
        {escape, useAnswer, {cancel, useLibrary}, QStringLiteral("no")},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that each case starts empty. If the timer found no dialog,
        // the comparison below would fail instead of passing on the previous case's values.
        QStringList shownButtons;
        QString shownPath;
        QSize changeIcon;
        onRootDialog([&](QWidget* dialog) {
            shownButtons = rootDialogButtonNames(dialog);
            if (auto* path = dialog->findChild<QLabel*>(QStringLiteral("library_root_path")))
                shownPath = path->text();
            // A button has an icon size even when it has no icon, so a missing icon is recorded as
            // an invalid size, which cannot equal 18 by 18.
            if (auto* button = dialog->findChild<QPushButton*>(change))
                changeIcon = button->icon().isNull() ? QSize() : button->iconSize();
            // Escape is a key press on the dialog itself, while the other cases look the button up
            // by name and click it.
            if (c.press == escape)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                dialog->findChild<QPushButton*>(c.press)->click();
        });
        // Calling ask() opens the dialog and returns after the timer's callback has closed it. The
        // captured buttons, path and icon size are therefore filled in by the next line.
        EXPECT_EQ(c.ask(), c.answer) << c.press.toStdString();
        EXPECT_EQ(shownButtons, c.buttons) << c.press.toStdString();
        // Only the root question has the change-folder button, and with it a path to compare.
        if (c.buttons.contains(change)) {
            EXPECT_EQ(shownPath, candidate);
            EXPECT_EQ(changeIcon, QSize(18, 18));
        }
    }
}

TEST_F(LibraryRootConfirmationTest, Screenshots)
{
    const QString shots = tarvo::test::buildDir() + QStringLiteral("/screenshots/library_screens");
    QDir().mkpath(shots);
    const LibraryRootConfirmationPrompts prompts = LibraryRootConfirmationPrompts::dialogs();
    // A fixed size for the parent keeps the dialogs in like surroundings from run to run.
    context.resize(900, 600);
    context.show();
    // Two languages, two themes and two questions give eight pictures. Each file name carries
    // language and theme, so no pass overwrites another.
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        Localization::instance().load(language);
        // Loading a language does not by itself turn the layout round here, so the direction is
        // set beside it.
        QGuiApplication::setLayoutDirection(language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        for (const auto& [name, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()},
                                          std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
            AppTheme::install(*qApp, theme);
            onRootDialog([&](QWidget* dialog) {
                EXPECT_TRUE(dialog->grab().save(shots + QStringLiteral("/root-confirmation-") + language +
                                                QLatin1Char('-') + name + QStringLiteral(".png")));
                // The click is what ends the blocking prompt below, so it comes after the picture
                // is taken.
                dialog->findChild<QPushButton*>(QStringLiteral("library_root_cancel"))->click();
            });
            // Empty is the answer Cancel gives, so this also shows that the prompt was closed by
            // the click and by no other button.
            EXPECT_EQ(prompts.confirmRoot(&context, QStringLiteral("/home/user/Videos/Tarvo Library")), std::nullopt);
            onRootDialog([&](QWidget* dialog) {
                EXPECT_TRUE(dialog->grab().save(shots + QStringLiteral("/root-change-") + language + QLatin1Char('-') +
                                                name + QStringLiteral(".png")));
                dialog->findChild<QPushButton*>(QStringLiteral("library_root_cancel"))->click();
            });
            EXPECT_EQ(prompts.chooseChangeMode(&context), std::nullopt);
        }
    }
    // These three settings are shared by the whole process. Left as the last pass set them, dark,
    // mirrored and Arabic, they would change what later tests see.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
}

TEST(LibraryDestinationPopoverPlacement, CentredBelowOrAboveTheAnchorAndAlwaysInside)
{
    const QSize window(1280, 800);
    // No anchor: centred; the tree area grows with its rows up to 344.
    EXPECT_EQ(libraryDestinationPopoverGeometry(window, {}, std::nullopt, 3, true, true),
              QRect((1280 - 440) / 2, (800 - (207 + 112)) / 2, 440, 207 + 112));
    // Forty rows hit the cap of 344, giving 159 + 344 = 503. The fixed part is 48 less than the
    // 207 above, where the last argument is true.
    EXPECT_EQ(libraryDestinationPopoverGeometry(window, {}, std::nullopt, 40, true, false).height(), 159 + 344);
    EXPECT_EQ(libraryDestinationPopoverGeometry(window, {}, std::nullopt, 1, false, false).height(), 263);
    // An anchor near the top: right edges aligned, below the control.
    const QRect high(900, 40, 120, 32);
    // Traced: the anchor's right edge is 900 + 120 = 1020, so the left is 1020 - 440 = 580. Its
    // lower edge is 40 + 32 = 72, and a gap of 8 puts the top at 80.
    EXPECT_EQ(libraryDestinationPopoverGeometry(window, {}, high, 3, true, true), QRect(1020 - 440, 80, 440, 319));
    // Near the bottom: above the control.
    const QRect low(900, 740, 120, 32);
    // Below the control the panel would need 740 + 32 + 8 + 319 = 1099 of the 800 available, so it
    // goes above. The gap of 8 ends it at 732, and QRect::bottom() names the last row inside,
    // hence 731.
    EXPECT_EQ(libraryDestinationPopoverGeometry(window, {}, low, 3, true, true).bottom(), 740 - 8 - 1);
    // A narrow, low window still gets a panel inside it.
    const QRect small = libraryDestinationPopoverGeometry(QSize(300, 200), {}, std::nullopt, 3, true, true);
    // 276 is the window's 300 less 24, and the height limit of 176 is 200 less the same 24.
    EXPECT_EQ(small.width(), 276);
    EXPECT_LE(small.height(), 176);
}

TEST_F(LibraryTest, DestinationPopoverShowsTheChoiceAndCreatesAtMostEightLevels)
{
    Localization::instance().load(QStringLiteral("en"));
    QDir().mkpath(root);
    // Empty for the first round, which puts Level 1 directly under the root; afterwards each
    // collection becomes the parent of the next.
    std::optional<QString> parent;
    QList<LibraryCollection> chain;
    // Fills the tree to its limit. chain[0] is Level 1 and chain[7] is Level 8, so indexes below
    // are one less than the level.
    for (int depth = 1; depth <= 8; ++depth) {
        chain << create(QStringLiteral("Level %1").arg(depth), parent);
        parent = chain.last().id;
    }
    int namesAsked = 0;
    LibraryDestinationPopoverServices services;
    services.repository = repository;
    services.libraryRoot = [this] { return root; };
    // Stands in for the popover's own name dialog and counts its calls, so a test can prove that a
    // refusal came before the question.
    services.askCollectionName = [&](QWidget*, QString) -> std::optional<QString> {
        ++namesAsked;
        return QStringLiteral("Fresh");
    };
    auto open = [&](std::optional<QString> selected) {
        auto popover = std::make_unique<LibraryDestinationPopover>(services, root, std::nullopt, selected, false, true);
        // The constructor does not load the folders. The breadcrumb, the tree and createFolder
        // need them, so the helper hands out a popover that is already filled.
        awaitTask(popover->loadCollections());
        return popover;
    };

    // The deepest collection: its whole branch is open and named in the breadcrumb, and a ninth
    // level is refused before any name is asked.
    auto deepest = open(chain.last().id);
    EXPECT_TRUE(deepest->breadcrumbText().endsWith(QStringLiteral("  /  Level 7  /  Level 8")));
    // The button stays enabled at the deepest level: the limit is enforced inside createFolder,
    // not by disabling the control.
    EXPECT_TRUE(deepest->newFolderButton()->isEnabled());
    awaitTask(deepest->createFolder());
    EXPECT_EQ(namesAsked, 0);
    // The refusal leaves the popover undecided, so the user can still choose another folder.
    EXPECT_FALSE(deepest->choice());

    // A gone collection: the root label alone and its creation reports the error.
    auto gone = open(QStringLiteral("col_gone"));
    // With no matching collection there is no branch to name, so the breadcrumb falls back to the
    // root's label.
    EXPECT_EQ(gone->breadcrumbText(), libraryRootLabel(root));
    awaitTask(gone->createFolder());
    EXPECT_EQ(namesAsked, 0);

    // Below level 2 a new collection is made and chosen.
    auto second = open(chain[1].id);
    // Level 2 is selected, so the new collection lands on level 3, well within the limit.
    awaitTask(second->createFolder());
    EXPECT_EQ(namesAsked, 1);
    // An assertion and not an expectation, because the lines below dereference the choice.
    ASSERT_TRUE(second->choice());
    EXPECT_EQ(second->choice()->type, LibraryDestinationChoiceType::collection);
    // Checks the stored parent, while the folder check after it covers the disk: creation has to
    // change both.
    EXPECT_EQ(textValue(QStringLiteral("SELECT parent_id FROM library_collections WHERE id = ?"),
                        {*second->choice()->collectionId}),
              chain[1].id);
    EXPECT_TRUE(QFileInfo(QDir(folder(chain[1].id)).filePath(QStringLiteral("Fresh"))).isDir());

    // A click on the root row answers the root.
    auto rootChoice = open(std::nullopt);
    // The model has one top-level row, the root, and the collections hang beneath it.
    const QModelIndex rootRow = rootChoice->treeView()->model()->index(0, 0);
    ASSERT_TRUE(rootRow.isValid());
    // Raises the view's signal directly, which tests the reaction to a click without depending on
    // pixel positions or on the popover being shown.
    Q_EMIT rootChoice->treeView()->clicked(rootRow);
    ASSERT_TRUE(rootChoice->choice());
    EXPECT_EQ(rootChoice->choice()->type, LibraryDestinationChoiceType::root);
    EXPECT_EQ(libraryDestinationLabel(root, {chain.first()}, chain.first().id), QStringLiteral("Level 1"));
    // An id absent from the list gives the root's label rather than an empty text.
    EXPECT_EQ(libraryDestinationLabel(root, {chain.first()}, QStringLiteral("col_gone")), libraryRootLabel(root));
}

// Loaded again (as a retry does), the tree changes only the rows that changed: a folder the user
// opened stays open, the chosen one keeps its check and a row held is still the same row.
TEST_F(LibraryTest, DestinationPopoverLoadedAgainKeepsTheFoldersTheUserOpened)
{
    Localization::instance().load(QStringLiteral("en"));
    QDir().mkpath(root);
    const LibraryCollection media = create(QStringLiteral("Media"));
    const LibraryCollection photos = create(QStringLiteral("Photos 2024"), media.id);
    create(QStringLiteral("Summer"), photos.id);
    const LibraryCollection music = create(QStringLiteral("Music"));
    create(QStringLiteral("Live"), music.id);
    const LibraryCollection old = create(QStringLiteral("Old"));
    LibraryDestinationPopoverServices services;
    services.repository = repository;
    services.libraryRoot = [this] { return root; };
    // Selecting "Photos 2024" opens its ancestors, so Media starts open while Music, outside that
    // branch, starts closed. The difference lets the test tell a folder the user opened from one
    // opened for the selection.
    LibraryDestinationPopover popover(services, root, std::nullopt, photos.id, false, true);
    awaitTask(popover.loadCollections());
    QTreeView* tree = popover.treeView();
    QAbstractItemModel* model = tree->model();
    // Searches the whole tree for an exact name and stops at the first hit, so the names in this
    // test have to be unique. A plain index is not kept across a model change, which is why the
    // lookup is repeated after the second load.
    const auto find = [&](const QString& name) {
        const QModelIndexList found =
            model->match(model->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? QModelIndex() : found.front();
    };
    // Returns a set, so the comparison covers which children exist and not their order.
    const auto childNames = [&](const QModelIndex& parent) {
        QSet<QString> names;
        for (int row = 0; row < model->rowCount(parent); ++row)
            names << model->index(row, 0, parent).data().toString();
        return names;
    };
    ASSERT_TRUE(find(QStringLiteral("Summer")).isValid());
    EXPECT_TRUE(tree->isExpanded(find(QStringLiteral("Media"))));
    EXPECT_FALSE(tree->isExpanded(find(QStringLiteral("Music"))));
    // Plays the user's part: nothing about the selection would open Music again after a reload.
    tree->expand(find(QStringLiteral("Music")));
    // A persistent index follows its row through insertions and removals, but turns invalid when
    // that row is removed or the model is reset. It therefore shows whether the reload updated the
    // tree or rebuilt it.
    const QPersistentModelIndex held(find(QStringLiteral("Photos 2024")));
    // Column 1 carries the check mark of the current choice; column 0 carries the name.
    EXPECT_EQ(QModelIndex(held).siblingAtColumn(1).data().toString(), QStringLiteral("✓"));

    // One addition inside the selected folder and one removal at the top level, so the reload has
    // to handle both kinds of change at once.
    create(QStringLiteral("Autumn"), photos.id);
    ASSERT_TRUE(awaitTask(repository->deleteEmptyCollection(old.id, root)).isSuccess());
    awaitTask(popover.loadCollections());

    EXPECT_EQ(childNames(model->index(0, 0)), (QSet<QString>{QStringLiteral("Media"), QStringLiteral("Music")}));
    EXPECT_EQ(childNames(find(QStringLiteral("Photos 2024"))),
              (QSet<QString>{QStringLiteral("Summer"), QStringLiteral("Autumn")}));
    EXPECT_TRUE(tree->isExpanded(find(QStringLiteral("Music"))));
    EXPECT_TRUE(tree->isExpanded(find(QStringLiteral("Media"))));
    EXPECT_TRUE(tree->isExpanded(find(QStringLiteral("Photos 2024"))));
    // Had the second load cleared and refilled the model, this index would be invalid even with a
    // row of the same name in place.
    EXPECT_TRUE(held.isValid());
    EXPECT_EQ(QModelIndex(held).siblingAtColumn(1).data().toString(), QStringLiteral("✓"));
    // An opened folder is not a chosen one: Music stays open but has no mark.
    EXPECT_EQ(find(QStringLiteral("Music")).siblingAtColumn(1).data().toString(), QString());
}

// The scroll thumb stays in view while more than eight folder rows show, as folders open and close.
TEST_F(LibraryTest, DestinationPopoverKeepsTheThumbForMoreThanEightRowsAsFoldersOpenAndClose)
{
    Localization::instance().load(QStringLiteral("en"));
    QDir().mkpath(root);
    const LibraryCollection crowd = create(QStringLiteral("Crowd"));
    // Crowd plus its eight children make nine folder rows when open, one more than the eight that
    // fit without a lasting thumb. The root row is not part of that count.
    for (int i = 0; i < 8; ++i)
        create(QStringLiteral("Inside %1").arg(i), crowd.id);
    LibraryDestinationPopoverServices services;
    services.repository = repository;
    services.libraryRoot = [this] { return root; };
    LibraryDestinationPopover popover(services, root, std::nullopt, std::nullopt, false, true);
    awaitTask(popover.loadCollections());
    QTreeView* tree = popover.treeView();
    QAbstractItemModel* model = tree->model();
    // value(0) yields an invalid index for an empty result, where first() would not be allowed;
    // the assertion below then reports it.
    const QModelIndex folder = model->match(model->index(0, 0), Qt::DisplayRole, QStringLiteral("Crowd"), 1,
                                            Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_TRUE(folder.isValid());
    // Collapsing first gives a known start, whichever state loading left the folder in.
    tree->collapse(folder);
    EXPECT_EQ(tree->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded) << "one folder row";
    tree->expand(folder);
    // The policy has to change on the expansion itself, since no reload happens between these
    // lines.
    EXPECT_EQ(tree->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn) << "nine folder rows";
    tree->collapse(folder);
    EXPECT_EQ(tree->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST_F(LibraryTest, PlaylistSuggestionsAreOnUntilTurnedOffAndRemembered)
{
    const QString file = env.path(QStringLiteral("preferences.json"));
    {
        // The inner scope destroys this object and its store before the second pair is created, so
        // the value read below must have come from the file.
        PlaylistOrganizationSuggestions suggestions(std::make_shared<PreferencesStore>(file));
        // Nothing has been written to the file yet, so this is the default.
        EXPECT_TRUE(suggestions.enabled());
        QSignalSpy changed(&suggestions, &PlaylistOrganizationSuggestions::changed);
        suggestions.setEnabled(false);
        // One change gives one signal.
        EXPECT_EQ(changed.size(), 1);
    }
    PlaylistOrganizationSuggestions again(std::make_shared<PreferencesStore>(file));
    EXPECT_FALSE(again.enabled());
}

// While the folders load a ring turns in their place; a breadcrumb longer than the popover keeps
// one line, cut with an ellipsis; the footer's rows carry their icons.
TEST_F(LibraryTest, DestinationPopoverTurnsARingWhileLoadingAndCutsALongBreadcrumb)
{
    QDir().mkpath(root);
    // Three nested names of this length make a breadcrumb far wider than the popover, which forces
    // the cut.
    const QString longName = QStringLiteral("A collection with a rather long name indeed");
    const LibraryCollection first = create(longName);
    const LibraryCollection second = create(longName + QStringLiteral(" two"), first.id);
    const LibraryCollection third = create(longName + QStringLiteral(" three"), second.id);
    LibraryDestinationPopoverServices services;
    services.repository = repository;
    services.libraryRoot = [this] { return root; };
    QWidget window;
    window.resize(1100, 760);
    window.show();
    LibraryDestinationPopover popover(services, root, std::nullopt, third.id, false, true, &window);
    // Looked up before any loading, because the ring has to be in place from construction on.
    auto* ring = popover.findChild<QWidget*>(QStringLiteral("library_destination_loading"));
    ASSERT_NE(ring, nullptr);
    // A page of a QStackedWidget has the stack as its parent, so the stack can be reached from the
    // ring without a name of its own.
    auto* area = qobject_cast<QStackedWidget*>(ring->parentWidget());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->currentWidget(), ring);
    awaitTask(popover.loadCollections());
    // The same stack now shows another page: loading swaps the ring for the tree in the same spot.
    EXPECT_NE(area->currentWidget(), ring);
    popover.show();
    // The label can be cut correctly only once the layout has given it a width, so the popover has
    // to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popover));
    auto* crumb = popover.findChild<OneLineLabel*>(QStringLiteral("library_destination_breadcrumb"));
    ASSERT_NE(crumb, nullptr);
    // The label keeps the whole text apart from what it displays; text() below returns the
    // shortened form.
    EXPECT_EQ(crumb->fullText(), popover.breadcrumbText());
    // U+2026 is the ellipsis. The cut follows a layout pass, so the test polls for up to two
    // seconds instead of checking once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return crumb->text().endsWith(QChar(0x2026)); }, 2000)) << crumb->text().toStdString();
    EXPECT_LE(crumb->geometry().right(), popover.width());
    for (const char* row : {"library_destination_new_folder", "library_destination_computer_folder"}) {
        auto* button = popover.findChild<QPushButton*>(QLatin1String(row));
        ASSERT_NE(button, nullptr) << row;
        EXPECT_FALSE(button->icon().isNull()) << row;
        EXPECT_EQ(button->iconSize(), QSize(20, 20)) << row;
    }
    // The computer's folder is not the current destination here: no check at its end.
    EXPECT_FALSE(popover.findChild<QWidget*>(QStringLiteral("library_destination_computer_folder_check")));
    // No collection is selected and the fifth argument is now true, which makes the computer's
    // folder the current destination and brings its check.
    LibraryDestinationPopover onComputer(services, root, std::nullopt, std::nullopt, true, true, &window);
    auto* check = onComputer.findChild<QWidget*>(QStringLiteral("library_destination_computer_folder_check"));
    ASSERT_NE(check, nullptr);
    // U+2713 is the check character. The mark has to be a widget of its own at the row's end, not
    // a part of the button's text.
    EXPECT_FALSE(onComputer.findChild<QPushButton*>(QStringLiteral("library_destination_computer_folder"))
                     ->text()
                     .contains(QChar(0x2713)));
}

#include "core/widgets/app_icon.h"
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {
// Whether a part of the drawn rows holds this colour (antialiased edges allowed for).
bool destinationRowsHoldColour(const QImage& rows, const QRect& part, const QColor& colour)
{
    // QRect's bottom() and right() are the last row and column inside, hence the <= bounds. The
    // coordinates go straight to the image, so the part has to lie within it.
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x) {
            const QColor c = rows.pixelColor(x, y);
            // The three channel differences are summed: 10 + 10 + 9 = 29 still matches, 30 does
            // not.
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) < 30)
                return true;
        }
    return false;
}
} // namespace

// Each row draws a folder, open while its children show and in the accent colour on the current
// choice; pointing at a row's arrow says whether it opens or closes the folder.
TEST_F(LibraryTest, DestinationRowsDrawTheirFoldersAndTheirArrowsSayWhatTheyDo)
{
    Localization::instance().load(QStringLiteral("en"));
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QDir().mkpath(root);
    const LibraryCollection media = create(QStringLiteral("Media"));
    create(QStringLiteral("Photos"), media.id);
    LibraryDestinationPopoverServices services;
    services.repository = repository;
    services.libraryRoot = [this] { return root; };
    QWidget window;
    window.resize(1100, 760);
    window.show();
    // Media is selected and has a child, so it is at once the current choice, open and furnished
    // with an arrow.
    LibraryDestinationPopover popover(services, root, std::nullopt, media.id, false, true, &window);
    awaitTask(popover.loadCollections());
    popover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popover));
    QTreeView* tree = popover.treeView();
    EXPECT_EQ(tree->iconSize(), QSize(19, 19));
    // The title stands larger than the rows, whether the theme sizes its text in points or pixels.
    auto* title = popover.findChild<QLabel*>(QStringLiteral("library_destination_title"));
    ASSERT_NE(title, nullptr);
    // QFontInfo gives the size in pixels however the font was set, whereas QFont::pixelSize()
    // answers -1 for a font sized in points.
    EXPECT_GT(QFontInfo(title->font()).pixelSize(), QFontInfo(tree->font()).pixelSize());
    const QModelIndex rootRow = tree->model()->index(0, 0);
    const QModelIndex mediaRow = tree->model()->index(0, 0, rootRow);
    ASSERT_TRUE(mediaRow.isValid());
    ASSERT_TRUE(tree->isExpanded(mediaRow));
    // Rows stand 36 high, the view indenting nothing of its own: each row places its parts.
    EXPECT_EQ(tree->visualRect(rootRow).height(), 36);
    // bottom() is the last pixel row of the root, so + 1 means the rows touch with no gap.
    EXPECT_EQ(tree->visualRect(mediaRow).top(), tree->visualRect(rootRow).bottom() + 1);
    EXPECT_EQ(tree->indentation(), 0);
    // Takes only the vertical place from visualRect and spans the full width of the viewport,
    // because the row parts are worked out from the whole row and apply their own insets.
    const auto partsOf = [&](const QModelIndex& row, int level) {
        const QRect r = tree->visualRect(row);
        return libraryDestinationRowParts(QRect(0, r.top(), tree->viewport()->width(), r.height()), level,
                                          tree->layoutDirection());
    };
    // Good for the two rows this test has: the root at level 0 and Media at level 1.
    const auto levelOf = [&](const QModelIndex& row) { return row == rootRow ? 0 : 1; };
    const auto iconPart = [&](const QModelIndex& row) {
        const QRect content = partsOf(row, levelOf(row)).content;
        // The icon's 19 pixels and the 8 of space after it, clipped to the viewport so that the
        // pixel scan stays inside the image.
        return QRect(content.left(), content.top(), 19 + 8, content.height()).intersected(tree->viewport()->rect());
    };
    const QColor accent = QColor::fromRgba(AppTheme::installed().scheme.primary);
    // Taken while Media is open and kept, since the end of the test compares it with the closed
    // state.
    const QImage open = tree->viewport()->grab().toImage();
    EXPECT_TRUE(destinationRowsHoldColour(open, iconPart(mediaRow), accent));
    EXPECT_FALSE(destinationRowsHoldColour(open, iconPart(rootRow), accent));
    // The folder stands at the start of the content, then 8 of space, then the label at once.
    const QColor muted = QColor::fromRgba(AppTheme::installed().roles.textMuted);
    EXPECT_TRUE(destinationRowsHoldColour(open, QRect(partsOf(rootRow, 0).content.left(), partsOf(rootRow, 0).content.top(), 4, 36), muted));
    const QColor ink = tree->palette().color(QPalette::Text);
    const QRect rootContent = partsOf(rootRow, 0).content;
    // The label starts 19 + 8 = 27 pixels into the content, so the eight pixels from 19 to 26 must
    // hold no text colour and the four from 27 must hold some.
    EXPECT_FALSE(destinationRowsHoldColour(open, QRect(rootContent.left() + 19, rootContent.top(), 8, 36), ink));
    EXPECT_TRUE(destinationRowsHoldColour(open, QRect(rootContent.left() + 27, rootContent.top(), 4, 36), ink));

    const auto tipOnArrow = [&](const QModelIndex& row) {
        // Clears the previous tip first; otherwise an old text could be read back as the answer
        // for this row.
        QToolTip::hideText();
        const QPoint at = partsOf(row, levelOf(row)).arrowButton.center();
        // Sends the help event that hovering would cause, without waiting for the hover delay. It
        // carries the viewport position, used to find the row, and the global one, used to place
        // the tip.
        QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(tree->viewport(), &help);
        return QToolTip::text();
    };
    EXPECT_EQ(tipOnArrow(mediaRow), l10n(QStringLiteral("common.collapse")));
    // The slot before a folder with folders under it holds the 18 px arrow, down while open and
    // along the reading direction while closed, in the secondary text colour.
    const auto arrowDrawn = [&](const QModelIndex& row, const QString& icon) {
        // Around the arrow only: the current choice's tint has rounded corners at the slot's edge.
        QRect around(0, 0, 18 + 2, 18 + 2);
        // The crop is 20 by 20, one pixel of margin around the 18 pixel arrow on each side.
        around.moveCenter(partsOf(row, levelOf(row)).arrowIcon.center());
        const QImage shown = tree->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32).copy(around);
        QImage expected(shown.size(), QImage::Format_ARGB32);
        // The expected picture starts from the row's own background, sampled near the left edge at
        // mid height. The choice's tint is thus the same in both pictures, and only the arrow is
        // compared.
        expected.fill(shown.pixelColor(1, shown.height() / 2));
        QPainter painter(&expected);
        QRect box(0, 0, 18, 18);
        box.moveCenter(QRect(QPoint(0, 0), around.size()).center());
        // Draws the named icon in the expected colour and size at the same place, so a wrong icon,
        // tint or offset shows as a difference.
        AppIcon::icon(icon, QColor::fromRgba(AppTheme::installed().roles.textSecondary), 18)
            .paint(&painter, box, Qt::AlignCenter);
        painter.end();
        int worst = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor a = shown.pixelColor(x, y);
                const QColor b = expected.pixelColor(x, y);
                // Keeps the largest difference of any single channel at any pixel, so one badly
                // wrong pixel is not averaged away.
                worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                  std::abs(a.blue() - b.blue())});
            }
        // Allows for small rounding differences in blending the antialiased edges.
        return worst <= 8;
    };
    EXPECT_TRUE(arrowDrawn(mediaRow, QStringLiteral("keyboard_arrow_down")));
    // The same row and the same helpers in the other state: the tip and the arrow both have to
    // follow the collapse.
    tree->collapse(mediaRow);
    EXPECT_EQ(tipOnArrow(mediaRow), l10n(QStringLiteral("common.expand")));
    EXPECT_TRUE(arrowDrawn(mediaRow, QStringLiteral("keyboard_arrow_right")));
    // Closed, the folder is drawn otherwise than open.
    const QImage closed = tree->viewport()->grab().toImage();
    EXPECT_NE(open.copy(iconPart(mediaRow)), closed.copy(iconPart(mediaRow)));
    QToolTip::hideText();
}

// The root row spans the list; a collection row is inset by depth x 20 + 28 at its start and 8 at
// its end; each holds its 32 x 32 arrow button in a 32-wide slot at its start, the 18 px arrow in
// the button's middle, and its folder and label after the slot; Arabic mirrors it all.
TEST(LibraryDestinationRows, SlotsInsetsAndMirroring)
{
    // The top of 72 is not zero on purpose of the sums below: a part that ignored the row's offset
    // would land in the wrong place.
    const QRect row(0, 72, 400, 36);
    struct Case {
        int level;
        Qt::LayoutDirection direction;
        QRect surface, button, icon, content;
    };
    // Depth in the inset counts from the first collection level, so level 3 gives 2 x 20 + 28 = 68
    // and a surface of 400 - 68 - 8 = 324. Its button sits at 72 + (36 - 32) / 2 = 74, its icon at
    // 68 + (32 - 18) / 2 = 75, and its content at 68 + 32 = 100. Right to left, level 1 runs from
    // 8 to 372, so its button starts at 372 - 32 = 340.
    const QList<Case> cases = {
        {0, Qt::LeftToRight, QRect(0, 72, 400, 36), QRect(0, 74, 32, 32), QRect(7, 81, 18, 18), QRect(32, 72, 368, 36)},
        {1, Qt::LeftToRight, QRect(28, 72, 364, 36), QRect(28, 74, 32, 32), QRect(35, 81, 18, 18), QRect(60, 72, 332, 36)},
        {3, Qt::LeftToRight, QRect(68, 72, 324, 36), QRect(68, 74, 32, 32), QRect(75, 81, 18, 18), QRect(100, 72, 292, 36)},
        {0, Qt::RightToLeft, QRect(0, 72, 400, 36), QRect(368, 74, 32, 32), QRect(375, 81, 18, 18), QRect(0, 72, 368, 36)},
        {1, Qt::RightToLeft, QRect(8, 72, 364, 36), QRect(340, 74, 32, 32), QRect(347, 81, 18, 18), QRect(8, 72, 332, 36)},
    };
    for (const Case& c : cases) {
        const LibraryDestinationRowParts parts = libraryDestinationRowParts(row, c.level, c.direction);
        // Names the failing case in the output, since one loop covers them all.
        const std::string label = std::to_string(c.level) + (c.direction == Qt::RightToLeft ? " rtl" : " ltr");
        EXPECT_EQ(parts.surface, c.surface) << label;
        EXPECT_EQ(parts.arrowButton, c.button) << label;
        EXPECT_EQ(parts.arrowIcon, c.icon) << label;
        EXPECT_EQ(parts.content, c.content) << label;
    }
}

// The popover is a window of its own: its corners are cut round by its mask, so no desktop shows
// them square or black, and its border runs along the rounded edge inside the mask.
TEST_F(LibraryTest, DestinationPopoverRoundsItsCornersByAMaskAndKeepsItsBorder)
{
    Localization::instance().load(QStringLiteral("en"));
    QDir().mkpath(root);
    LibraryDestinationPopoverServices services;
    services.repository = repository;
    services.libraryRoot = [this] { return root; };
    QWidget window;
    window.resize(1100, 760);
    window.show();
    for (const auto& [name, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()},
                                      std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
        // Installed before the popover is built, so that the popover takes its radius and colours
        // from this theme.
        AppTheme::install(*qApp, theme);
        LibraryDestinationPopover popover(services, root, std::nullopt, std::nullopt, false, true, &window);
        awaitTask(popover.loadCollections());
        popover.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&popover));
        const QRegion shape = popover.mask();
        const QRect box = popover.rect();
        // A precondition of the corner checks: with a radius near zero the corner pixels would
        // belong to the mask and the test would prove nothing.
        ASSERT_GT(AppTheme::installed().inputRadius, 2) << name.toStdString();
        for (const QPoint corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
            EXPECT_FALSE(shape.contains(corner)) << name.toStdString();
        // The middle of each side has to stay in the mask, so the mask cuts the corners without
        // shaving the edges where the border runs.
        for (const QPoint edge : {QPoint(box.center().x(), 0), QPoint(0, box.center().y()),
                                  QPoint(box.right(), box.center().y()), QPoint(box.center().x(), box.bottom())})
            EXPECT_TRUE(shape.contains(edge)) << name.toStdString();
        // The border is drawn on the first pixel inside the mask, apart from the surface within.
        const QImage shown = popover.grab().toImage();
        // Compares row 0, where the border is, with row 3, which lies past it on the surface.
        const QColor inside = shown.pixelColor(box.center().x(), 3);
        const QColor border = shown.pixelColor(box.center().x(), 0);
        EXPECT_GT(std::abs(inside.red() - border.red()) + std::abs(inside.green() - border.green()) +
                      std::abs(inside.blue() - border.blue()),
                  20)
            << name.toStdString();
        // How it shows where no compositor runs: outside the mask nothing of the window is drawn.
        QImage bare(shown.size(), QImage::Format_ARGB32);
        // Black marks what the mask leaves out, so a corner that is not cut would show in the
        // saved picture.
        bare.fill(Qt::black);
        QPainter painter(&bare);
        // The clip has to be set before drawing: it keeps the pixels outside the mask from
        // reaching the black image.
        painter.setClipRegion(shape);
        painter.drawImage(0, 0, shown);
        painter.end();
        const QString shots = tarvo::test::buildDir() + QStringLiteral("/screenshots/library_screens");
        QDir().mkpath(shots);
        EXPECT_TRUE(bare.save(shots + QStringLiteral("/destination-masked-") + name + QStringLiteral(".png")));
    }
    AppTheme::install(*qApp, AppTheme::lightTheme());
}

// A press on a row's 32 by 32 arrow button opens or closes its folder and chooses nothing, in
// either reading direction; a press beyond the button on the row chooses the folder.
TEST_F(LibraryTest, DestinationArrowsTakePressesInA32PixelSquareWithoutChoosing)
{
    Localization::instance().load(QStringLiteral("en"));
    QDir().mkpath(root);
    const LibraryCollection media = create(QStringLiteral("Media"));
    create(QStringLiteral("Photos"), media.id);
    LibraryDestinationPopoverServices services;
    services.repository = repository;
    services.libraryRoot = [this] { return root; };
    QWidget window;
    window.resize(1100, 760);
    window.show();
    struct Case {
        Qt::LayoutDirection direction;
        QPoint fromArrow; // towards the row's text along the reading direction, and down
        bool toggles;
    };
    // The centre of a 32 wide button is its left + 15, so -15 reaches its first column and 15 its
    // last but one. An offset of 19 is left + 34, beyond the button and 2 pixels into the content.
    const QList<Case> cases = {
        {Qt::LeftToRight, QPoint(0, 0), true},    {Qt::LeftToRight, QPoint(15, 0), true},
        {Qt::LeftToRight, QPoint(-15, 0), true},  {Qt::LeftToRight, QPoint(0, 15), true},
        {Qt::LeftToRight, QPoint(15, -15), true}, {Qt::LeftToRight, QPoint(19, 0), false},
        {Qt::RightToLeft, QPoint(15, 0), true},   {Qt::RightToLeft, QPoint(-15, 0), true},
        {Qt::RightToLeft, QPoint(19, 0), false},
    };
    for (const Case& c : cases) {
        const QString label = QStringLiteral("%1 %2,%3")
                                  .arg(c.direction == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr"))
                                  .arg(c.fromArrow.x())
                                  .arg(c.fromArrow.y());
        // Each case gets a popover of its own, because a press that chooses leaves a choice behind
        // and would spoil the next case.
        LibraryDestinationPopover popover(services, root, std::nullopt, std::nullopt, false, true, &window);
        popover.setLayoutDirection(c.direction);
        awaitTask(popover.loadCollections());
        popover.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&popover));
        QTreeView* tree = popover.treeView();
        const QModelIndex mediaRow = tree->model()->index(0, 0, tree->model()->index(0, 0));
        ASSERT_TRUE(mediaRow.isValid());
        // Remembered rather than assumed, so the checks hold whether the folder starts open or
        // closed.
        const bool wasOpen = tree->isExpanded(mediaRow);
        const QRect item = tree->visualRect(mediaRow);
        const bool rtl = c.direction == Qt::RightToLeft;
        const QPoint arrow = libraryDestinationRowParts(QRect(0, item.top(), tree->viewport()->width(), item.height()),
                                                        1, c.direction)
                                 .arrowButton.center();
        // Offsets are given along the reading direction, so x is negated for right to left: 19
        // becomes 19 pixels to the left of the centre, where the text is in that layout.
        const QPoint at = arrow + QPoint(rtl ? -c.fromArrow.x() : c.fromArrow.x(), c.fromArrow.y());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        if (c.toggles) {
            EXPECT_NE(tree->isExpanded(mediaRow), wasOpen) << label.toStdString();
            // Toggling must not count as choosing, and the popover has to stay open for the next
            // step.
            EXPECT_FALSE(popover.choice()) << label.toStdString();
            EXPECT_TRUE(popover.isVisible()) << label.toStdString();
        } else {
            EXPECT_EQ(tree->isExpanded(mediaRow), wasOpen) << label.toStdString();
            ASSERT_TRUE(popover.choice()) << label.toStdString();
            EXPECT_EQ(popover.choice()->collectionId, media.id) << label.toStdString();
        }
        popover.close();
    }
}

// A collection row's surface is inset from the list's edges: a press in an inset, before or after
// the surface, neither chooses the row nor opens it, in either reading direction.
TEST_F(LibraryTest, DestinationRowInsetsTakeNoPress)
{
    Localization::instance().load(QStringLiteral("en"));
    QDir().mkpath(root);
    const LibraryCollection media = create(QStringLiteral("Media"));
    create(QStringLiteral("Photos"), media.id);
    LibraryDestinationPopoverServices services;
    services.repository = repository;
    services.libraryRoot = [this] { return root; };
    QWidget window;
    window.resize(1100, 760);
    window.show();
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        for (const bool atStart : {true, false}) {
            const std::string label = std::string(direction == Qt::RightToLeft ? "rtl" : "ltr") + (atStart ? " start" : " end");
            LibraryDestinationPopover popover(services, root, std::nullopt, std::nullopt, false, true, &window);
            popover.setLayoutDirection(direction);
            awaitTask(popover.loadCollections());
            popover.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&popover));
            QTreeView* tree = popover.treeView();
            const QModelIndex mediaRow = tree->model()->index(0, 0, tree->model()->index(0, 0));
            const bool wasOpen = tree->isExpanded(mediaRow);
            const QRect item = tree->visualRect(mediaRow);
            const LibraryDestinationRowParts parts =
                libraryDestinationRowParts(QRect(0, item.top(), tree->viewport()->width(), item.height()), 1, direction);
            const QRect surface = parts.surface;
            // The start is the left edge when reading left to right, and the end is the left edge
            // when reading right to left. Comparing the two conditions covers all four
            // combinations.
            const bool leftEdge = atStart == (direction == Qt::LeftToRight);
            // Four pixels outside the surface. For level 1 that is 28 - 4 = 24 at the start, and
            // about the middle of the 8 pixel inset at the end.
            const QPoint at(leftEdge ? surface.left() - 4 : surface.right() + 4, item.center().y());
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
            EXPECT_FALSE(popover.choice()) << label;
            EXPECT_EQ(tree->isExpanded(mediaRow), wasOpen) << label;
            EXPECT_TRUE(popover.isVisible()) << label;
            // On the surface, the same row is chosen.
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, parts.content.center());
            // The counterpart to the checks above: the row does react on its surface, so the
            // silence in the inset is not a row that takes no clicks at all.
            ASSERT_TRUE(popover.choice()) << label;
            EXPECT_EQ(popover.choice()->collectionId, media.id) << label;
            popover.close();
        }
    }
}

// The popover's own name dialog: a field of at most 120 characters that has the focus, Cancel and
// a filled Create, and Enter gives the name trimmed; the new collection is chosen.
TEST_F(LibraryTest, DestinationNameDialogTakesATrimmedNameOnEnter)
{
    Localization::instance().load(QStringLiteral("en"));
    QDir().mkpath(root);
    LibraryDestinationPopoverServices services;
    services.repository = repository;
    // askCollectionName is left unset here, so the popover falls back on its own dialog, which is
    // the subject of this test.
    services.libraryRoot = [this] { return root; };
    QWidget window;
    window.resize(1100, 760);
    window.show();
    LibraryDestinationPopover popover(services, root, std::nullopt, std::nullopt, false, true, &window);
    awaitTask(popover.loadCollections());
    popover.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popover.isVisible(); }, 5000));
    // These are filled in by the timer's callback while createFolder waits, and checked only after
    // it has returned.
    int maxLength = 0;
    bool focused = false;
    QString createVariant;
    QStringList order;
    // createFolder does not finish until a name is given, so the typing is scheduled beforehand
    // and runs inside the event loop that awaitTask keeps turning.
    QTimer::singleShot(0, &window, [&] {
        // Becomes null if the dialog is deleted, so the waiting lambda cannot read a dead widget.
        QPointer<QWidget> dialog;
        // The callback may run before the dialog exists, so it polls for up to five seconds.
        if (!QTest::qWaitFor([&] {
                dialog = popover.findChild<QWidget*>(QStringLiteral("library_new_collection_dialog"));
                return dialog && dialog->isVisible();
            }, 5000))
            return;
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("library_new_collection_name"));
        maxLength = field->maxLength();
        focused = QTest::qWaitFor([&] { return field->hasFocus(); }, 2000);
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == l10n(QStringLiteral("library.create")))
                createVariant = b->property("variant").toString();
        // Cancel comes first, then Create at the end of the row.
        QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
        std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
        for (QPushButton* b : buttons)
            order << b->text();
        // Two spaces on either side, so that the name that comes out shows whether it was trimmed.
        QTest::keyClicks(field, QStringLiteral("  Fresh  "));
        // Ends the question and with it the createFolder that awaitTask is waiting for below.
        QTest::keyClick(field, Qt::Key_Return);
    });
    awaitTask(popover.createFolder());
    EXPECT_EQ(maxLength, 120);
    EXPECT_TRUE(focused);
    EXPECT_EQ(createVariant, QStringLiteral("filled"));
    EXPECT_EQ(order, (QStringList{l10n(QStringLiteral("common.cancel")), l10n(QStringLiteral("library.create"))}));
    ASSERT_TRUE(popover.choice());
    EXPECT_EQ(popover.choice()->type, LibraryDestinationChoiceType::collection);
    // No collection was selected, so the folder is made directly under the root. Its name carries
    // no spaces, which proves the trimming.
    EXPECT_TRUE(QFileInfo(QDir(root).filePath(QStringLiteral("Fresh"))).isDir());
}

TEST_F(LibraryTest, DestinationPopoverScreenshots)
{
    const QString shots = tarvo::test::buildDir() + QStringLiteral("/screenshots/library_screens");
    QDir().mkpath(shots);
    QDir().mkpath(root);
    const LibraryCollection media = create(QStringLiteral("Media"));
    const LibraryCollection photos = create(QStringLiteral("Photos 2024"), media.id);
    create(QStringLiteral("Summer"), photos.id);
    create(QStringLiteral("Music"));
    LibraryDestinationPopoverServices services;
    services.repository = repository;
    services.libraryRoot = [this] { return root; };
    QWidget window;
    window.resize(1100, 760);
    window.show();
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        Localization::instance().load(language);
        QGuiApplication::setLayoutDirection(language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        for (const auto& [name, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()},
                                          std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
            AppTheme::install(*qApp, theme);
            LibraryDestinationPopover popover(services, root, std::nullopt, photos.id, false, true, &window);
            awaitTask(popover.loadCollections());
            popover.show();
            // Gives the layout and painting time to settle before the picture is taken.
            QTest::qWait(200);
            EXPECT_TRUE(popover.breadcrumbText().endsWith(QStringLiteral("Media  /  Photos 2024")));
            ASSERT_TRUE(popover.grab().save(shots + QStringLiteral("/destination-") + language + QLatin1Char('-') +
                                            name + QStringLiteral(".png")));
            // The name card over the popover's surface; Escape dismisses it alone.
            bool asked = false;
            // Started but not awaited: the coroutine stops at its name question while the test
            // goes on to photograph and dismiss the card.
            QCoro::Task<> creating = popover.createFolder();
            // Takes over the task and sets the flag once it ends. The flag is a local of this
            // pass, so the pass waits for it below before going on.
            QCoro::connect(std::move(creating), &window, [&asked] { asked = true; });
            QWidget* card = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                card = popover.findChild<QWidget*>(QStringLiteral("library_new_collection_dialog"));
                return card && card->isVisible();
            }, 5000));
            QTest::qWait(50);
            ASSERT_TRUE(popover.grab().save(shots + QStringLiteral("/destination-name-") + language + QLatin1Char('-') +
                                            name + QStringLiteral(".png")));
            QTest::keyClick(card->findChild<QLineEdit*>(QStringLiteral("library_new_collection_name")), Qt::Key_Escape);
            // The task has to end before the popover is destroyed at the close of this pass, since
            // the coroutine works on that popover.
            ASSERT_TRUE(QTest::qWaitFor([&] { return asked; }, 5000));
            EXPECT_TRUE(popover.isVisible());
        }
    }
    // Undoes the application-wide settings of the last pass, which were dark, right to left and
    // Arabic.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
}

// The name card over the open popover: typing in it keeps both; a click on the popover beside the
// card dismisses the card alone; a click outside the popover closes both, and nothing is created.
TEST_F(LibraryTest, TheNameCardClosesAloneOnAClickBesideItAndWithThePopoverOnAClickOutside)
{
    Localization::instance().load(QStringLiteral("en"));
    QDir().mkpath(root);
    LibraryDestinationPopoverServices services;
    services.repository = repository;
    services.libraryRoot = [this] { return root; };
    QWidget window;
    window.resize(1100, 760);
    window.show();
    LibraryDestinationPopover popover(services, root, std::nullopt, std::nullopt, false, true, &window);
    awaitTask(popover.loadCollections());
    popover.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popover.isVisible(); }, 5000));
    // Looked up anew on each call, because the card of the first question is gone when the second
    // one is asked.
    const auto card = [&] { return popover.findChild<QWidget*>(QStringLiteral("library_new_collection_dialog")); };
    const auto cardShown = [&] { return card() && card()->isVisible(); };
    // Starts a question without blocking and reports its end through the flag. The flag is reset
    // first, so the second question cannot be taken as ended because of the first.
    const auto ask = [&](bool& ended) {
        ended = false;
        QCoro::Task<> creating = popover.createFolder();
        QCoro::connect(std::move(creating), &window, [&ended] { ended = true; });
    };

    bool ended = false;
    ask(ended);
    ASSERT_TRUE(QTest::qWaitFor(cardShown, 5000));
    EXPECT_TRUE(popover.isVisible()) << "the question keeps the popover open";
    auto* field = card()->findChild<QLineEdit*>(QStringLiteral("library_new_collection_name"));
    // A click inside the card must not count as a click beside it, so both card and popover have
    // to survive it.
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, QStringLiteral("Kept"));
    EXPECT_TRUE(popover.isVisible());
    EXPECT_TRUE(cardShown());
    // Beside the card, on the popover: the card goes, the popover stays.
    const QWidget* backdrop = popover.findChild<QWidget*>(QStringLiteral("library_new_collection_backdrop"));
    ASSERT_NE(backdrop, nullptr);
    // Sent to the native window handle rather than to a widget, so Qt itself decides which widget
    // receives it, as with a real click. The point, 4 pixels into the backdrop, is mapped to the
    // popover's coordinates.
    QTest::mouseClick(popover.windowHandle(), Qt::LeftButton, {}, backdrop->mapTo(&popover, QPoint(4, 4)));
    // Dismissing the card also ends the pending createFolder, which then makes no choice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 5000));
    EXPECT_FALSE(cardShown());
    EXPECT_TRUE(popover.isVisible());
    EXPECT_FALSE(popover.choice());

    // Outside both: the popover closes, and the question with it.
    ask(ended);
    ASSERT_TRUE(QTest::qWaitFor(cardShown, 5000));
    // Goes to the parent window near its corner, so the popover has to notice a press that is not
    // its own.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    // The coroutine must finish here too; a popover that closed without ending its question would
    // leave the task waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 5000));
    EXPECT_FALSE(popover.isVisible());
    EXPECT_FALSE(popover.choice());
    // "Kept" was typed into the first card, and dismissing a card must discard its text rather
    // than create the folder.
    EXPECT_FALSE(QFileInfo(QDir(root).filePath(QStringLiteral("Kept"))).exists());
}
