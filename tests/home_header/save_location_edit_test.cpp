// The save-location edit and its missing-folder question, on a real preferences file and real
// folders; the folder dialog is scripted.
#include <gtest/gtest.h>
#include "core/widgets/modal_dialog_shell.h"
#include "core/widgets/app_snack_bar.h"
#include "features/home/presentation/header/active_save_location_edit.h"
#include "features/home/presentation/header/missing_save_folder_dialog.h"
#include "features/library/presentation/providers/library_destination_roads.h"
#include "features/library/presentation/providers/library_download_collection_choice.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "support/await.h"
#include "support/test_paths.h"
#include "core/theme/app_theme.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QCoroSignal>
#include "core/l10n/localization.h"

#include <deque>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Each test gets a fresh preferences store and controller, while the folder picker and the
// missing-folder question are replaced by coroutines that read the fixture's fields. A test sets
// those fields, passes services() to the edit and then reads what was recorded. The window is
// declared first of these members, so it is destroyed after the controller and the gate.
class SaveLocationEditTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        // The tests compare whole English sentences such as "Choose a save folder", so the
        // language is fixed first; when loading fails, the ASSERT in SetUp keeps the test body
        // from running.
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        // The snack bar is reached through static functions, so a card could outlive its test. It
        // is reset here and again in TearDown, which runs while the window member still exists.
        AppSnackBar::reset();
        window.resize(900, 600);
        window.show();
        // The store is shared with the controller, so storedSaveLocation() reads the same
        // preferences that the controller writes.
        preferences = std::make_shared<PreferencesStore>(env.path("support/preferences.json"));
        controller = std::make_unique<ActivePresetController>(std::vector<FormatPresetExtended>{}, preferences);
    }
    void TearDown() override { AppSnackBar::reset(); }

    // Each call builds a new set of callbacks, but they all act on this one fixture. The callbacks
    // capture this, so a task made with them must finish before the fixture goes away.
    SaveLocationEditServices services()
    {
        SaveLocationEditServices s;
        // The gate is shared and not made per call: two edits started with separate services()
        // results still meet at the same busy flag.
        s.gate = gate;
        s.activePresetId = [this] { return controller->state().presetId; };
        s.workingConfig = [this] { return controller->state().config; };
        // Only writes made through this callback are counted. setConfig() and the change made in
        // whileOpen call the controller directly, so updates holds the edit's own writes.
        s.updateConfig = [this](FormatPresetExtended config) {
            ++updates;
            return controller->updateConfig(std::move(config));
        };
        s.downloadPath = [this] { return downloadPath; };
        // guided is copied at the time of the call, unlike downloadPath, which its callback reads
        // when asked. A test must set guided before it calls services().
        s.guided = guided;
        // Stands in for the folder dialog: it records the request first, then waits, throws or
        // changes things as the flags say, and answers last. So dialogs also counts a chooser that
        // fails. The strings are taken by value and therefore live on in the coroutine while it is
        // suspended.
        s.pickFolder = [this](QWidget*, QString title, QString start) -> QCoro::Task<std::optional<QString>> {
            dialogs << start;
            titles << title;
            // Suspending for 50 ms returns control to the caller with the edit unfinished, which
            // gives a second edit the time to start against a closed gate.
            if (holdDialog) {
                QTimer timer;
                timer.setSingleShot(true);
                timer.start(50);
                co_await qCoro(&timer, &QTimer::timeout);
            }
            if (failDialog)
                throw std::runtime_error("The folder dialog could not open");
            // Runs after the dialog was asked for and before it answers, so a change made here
            // falls between the edit's first look at the configuration and its use of the choice.
            if (whileOpen)
                whileOpen();
            co_return std::optional<QString>(answer);
        };
        // Records the path and answers at once with missingChoice; an empty optional means the
        // question was closed without a choice.
        s.askMissingFolder = [this](QWidget*, QString path) -> QCoro::Task<std::optional<MissingSaveFolderChoice>> {
            asked << path;
            co_return missingChoice;
        };
        s.pickerDefault = [this] { return env.path("downloads/Tarvo"); };
        return s;
    }

    // Reads the configuration back from the store as JSON, past the controller's state. An absent
    // entry, unreadable JSON, a missing key and a null value all give nullopt, so nullopt alone
    // does not show that a configuration was written.
    std::optional<QString> storedSaveLocation() const
    {
        const QJsonObject stored = QJsonDocument::fromJson(
                                       preferences->getString(ActivePresetController::currentConfigKey).value_or(QString()).toUtf8())
                                       .object();
        if (!stored.contains("saveLocation") || stored.value("saveLocation").isNull())
            return std::nullopt;
        return stored.value("saveLocation").toString();
    }
    // Gives an empty string when the window has no current card or the card is not a SnackCard, so
    // comparing with a message also proves that a card is there.
    QString snackMessage()
    {
        auto* card = qobject_cast<SnackCard*>(AppSnackBar::currentCard(&window));
        return card ? card->look().message : QString();
    }
    // Puts the controller in a known starting state and waits until that is done. The counter is
    // zeroed last, so writes left over from an earlier table row do not count towards the next
    // one.
    void setConfig(std::optional<QString> location, bool vault)
    {
        FormatPresetExtended config = controller->state().config;
        config.saveLocation = std::move(location);
        config.saveToVault = vault;
        awaitTask(controller->updateConfig(config));
        updates = 0;
    }

    QWidget window;
    std::shared_ptr<PreferencesStore> preferences;
    std::unique_ptr<ActivePresetController> controller;
    std::shared_ptr<SaveLocationGate> gate = std::make_shared<SaveLocationGate>();
    QString downloadPath;
    bool guided = false;
    bool holdDialog = false;
    bool failDialog = false;
    std::function<void()> whileOpen;
    std::optional<QString> answer;
    std::optional<MissingSaveFolderChoice> missingChoice = MissingSaveFolderChoice::cancel;
    QStringList dialogs, titles, asked;
    int updates = 0;
};

// Each row runs one whole edit. The dialog starts at the preset's folder, else at the settings
// folder, else at an empty path, and a write is expected only if the folder or the vault flag
// would change.
TEST_F(SaveLocationEditTest, AChosenFolderIsWrittenOnlyWhenItChangesSomething)
{
    const QString a = env.path("a"), b = env.path("b");
    QDir().mkpath(a);
    QDir().mkpath(b);
    struct Case {
        const char* name;
        std::optional<QString> location;
        bool vault;
        QString settingsFolder;
        std::optional<QString> chosen;
        QString expectedStart;
        int expectedUpdates;
        std::optional<QString> expectedLocation;
    };
    // In "same folder, vault" the chosen folder equals the stored one, yet one update is expected
    // because saveToVault has to go off. With the flag already off, the same choice gives 0
    // updates.
    const Case cases[] = {
        {"new folder", a, false, "", b, a, 1, b},
        {"same folder", a, false, "", a, a, 0, a},
        {"same folder, vault", a, true, "", a, a, 1, a},
        {"settings folder is the start", std::nullopt, false, b, a, b, 1, a},
        {"no start at all", std::nullopt, false, "", a, "", 1, a},
        {"nothing chosen", a, false, "", std::nullopt, a, 0, a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setConfig(c.location, c.vault);
        downloadPath = c.settingsFolder;
        answer = c.chosen;
        // The fixture lives through all rows, so the list is emptied each time; the size check
        // below then means exactly one dialog for this row.
        dialogs.clear();
        awaitTask(editActiveDownloadLocation(&window, services()));
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_EQ(dialogs.front(), c.expectedStart);
        EXPECT_EQ(titles.front(), "Choose a save folder");
        EXPECT_EQ(updates, c.expectedUpdates);
        EXPECT_EQ(controller->state().config.saveLocation, c.expectedLocation);
        // Demands that the vault flag is off after a write. In rows without a write the second
        // half is false, so the check passes whatever the flag is.
        EXPECT_FALSE(controller->state().config.saveToVault && c.expectedUpdates == 1);
        // The store is compared only where the edit wrote something; setConfig() also goes through
        // the controller, so in the other rows a stored value would say nothing about the edit.
        if (c.expectedUpdates == 1) {
            EXPECT_EQ(storedSaveLocation(), c.expectedLocation);
        }
        // The gate has to be open again after every outcome, a dismissed dialog included, or the
        // next row could not open its chooser.
        EXPECT_FALSE(gate->busy);
    }
}

TEST_F(SaveLocationEditTest, AFolderThatCannotTakeFilesOrAFailingDialogLeavesTheConfigurationAsItWas)
{
    const QString file = env.writeFile("plain.txt", "x");
    // Folder a is not created here. With guided left false the edit still reaches the dialog's
    // answer, as the message about that answer shows.
    setConfig(env.path("a"), false);
    // A folder below a regular file (the test runs as root, so permissions would not refuse).
    answer = file + "/sub";
    awaitTask(editActiveDownloadLocation(&window, services()));
    EXPECT_EQ(snackMessage(), "Permission denied: " + file + "/sub");
    EXPECT_EQ(updates, 0);
    EXPECT_FALSE(gate->busy);

    // The picker now throws from inside its coroutine. The edit has to turn that into a message
    // and open the gate on this path too. The expected text differs from the first one, so a card
    // left from the first half would not pass.
    failDialog = true;
    awaitTask(editActiveDownloadLocation(&window, services()));
    EXPECT_EQ(snackMessage(), "Error: The folder dialog could not open");
    EXPECT_EQ(controller->state().config.saveLocation, env.path("a"));
    EXPECT_FALSE(gate->busy);
}

TEST_F(SaveLocationEditTest, OneChooserAtATimeAndAChangeMadeMeanwhileWins)
{
    const QString a = env.path("a"), b = env.path("b");
    QDir().mkpath(a);
    QDir().mkpath(b);
    setConfig(a, false);
    // With an immediate answer the first edit could be over before the second starts, and the gate
    // would never be found closed.
    holdDialog = true;
    answer = b;
    // Two quick requests: the second finds the gate closed and shows nothing.
    QCoro::Task<> first = editActiveDownloadLocation(&window, services());
    // A QCoro task starts running when it is created, so first already has its dialog open and
    // waits on the timer. This second edit runs to its end meanwhile, and the count stays at 1.
    awaitTask(editActiveDownloadLocation(&window, services()));
    EXPECT_EQ(dialogs.size(), 1);
    awaitTask(std::move(first));
    EXPECT_EQ(controller->state().config.saveLocation, b);
    EXPECT_FALSE(gate->busy);

    // The working configuration moved while the dialog was open: the choice is dropped.
    holdDialog = false;
    // The working folder is b at this point and the dialog answers b. Moving the folder to a in
    // between makes that answer stale, and writing it would undo the newer change.
    whileOpen = [&] {
        FormatPresetExtended moved = controller->state().config;
        moved.saveLocation = a;
        // whileOpen returns void and cannot co_await, so QCoro::connect takes over the task. The
        // update goes straight to the controller and is not counted.
        QCoro::connect(controller->updateConfig(moved), &window, [](bool) {});
    };
    awaitTask(editActiveDownloadLocation(&window, services()));
    EXPECT_EQ(controller->state().config.saveLocation, a);
    // Still the one write of the first edit: setConfig() is not called between the two halves, so
    // a write of the dropped choice would make this 2.
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(gate->busy);
}

TEST_F(SaveLocationEditTest, TheGuidedChooserAsksAboutAMissingFolderBeforeOpening)
{
    // Two missing levels, so recreating has to make the parent as well as the folder itself.
    const QString gone = env.path("gone/deeper");
    setConfig(gone, false);
    guided = true;
    answer = env.path("b");
    QDir().mkpath(*answer);
    struct Case {
        std::optional<MissingSaveFolderChoice> choice;
        QString opensAt;
        bool recreated;
    };
    // An empty opensAt means that no dialog may open. Closing the question and pressing cancel
    // both end the edit there, while the other two choices decide where the dialog starts.
    const Case cases[] = {
        {std::nullopt, "", false},
        {MissingSaveFolderChoice::cancel, "", false},
        {MissingSaveFolderChoice::useDefault, env.path("downloads/Tarvo"), false},
        {MissingSaveFolderChoice::recreate, gone, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opensAt.toStdString());
        // Every row must begin with the folder missing and the preset naming it. After the
        // useDefault row, for one, the picker has answered b, so without the setConfig() below the
        // next row would start from another folder.
        QDir(env.path("gone")).removeRecursively();
        setConfig(gone, false);
        missingChoice = c.choice;
        dialogs.clear();
        asked.clear();
        awaitTask(editActiveDownloadLocation(&window, services()));
        EXPECT_EQ(asked, QStringList{gone});
        EXPECT_EQ(dialogs, c.opensAt.isEmpty() ? QStringList{} : QStringList{c.opensAt});
        // Only recreate may touch the disk. A new QFileInfo is made for each check, so no earlier
        // answer about the folder is reused.
        EXPECT_EQ(QFileInfo(gone).isDir(), c.recreated);
        EXPECT_FALSE(gate->busy);
    }
}

TEST(MissingSaveFolderDialog, EachButtonAnswersItsChoiceAndEscapeOrAClickOutsideAnswersNone)
{
    ModalDialogShell::install(*qApp);
    QWidget window;
    window.setGeometry(40, 40, 900, 700);
    window.show();
    // The outside click below goes to window.windowHandle(), which exists only once the window has
    // been created on the platform, so the window has to be shown first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // 12 characters and 20 times 22 make 452, far wider than the 900-pixel window. The label must
    // keep the whole text, wrapped and selectable, and not shorten it.
    const QString longPath = "/media/disk/" + QString("very-long-folder-name/").repeated(20);
    // A row with a button name clicks that button. Without a name, outside decides between a click
    // beside the dialog and the Escape key, and both must answer an empty optional.
    struct Case {
        const char* button;
        std::optional<MissingSaveFolderChoice> expected;
        bool outside = false;
    };
    const Case cases[] = {{"missing-save-folder-cancel", MissingSaveFolderChoice::cancel},
                          {"missing-save-folder-default", MissingSaveFolderChoice::useDefault},
                          {"missing-save-folder-recreate", MissingSaveFolderChoice::recreate},
                          {nullptr, std::nullopt},
                          {nullptr, std::nullopt, true}};
    for (const Case& c : cases) {
        // The task is kept and not awaited yet: it runs up to its wait for an answer, so the
        // dialog can already be found as a child of the window and operated from here.
        QCoro::Task<std::optional<MissingSaveFolderChoice>> asking = showMissingSaveFolderDialog(&window, longPath);
        auto* dialog = window.findChild<MissingSaveFolderDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), "missing-save-folder-dialog");
        EXPECT_EQ(dialog->pathLabel()->text(), longPath);
        EXPECT_TRUE(dialog->pathLabel()->wordWrap());
        EXPECT_TRUE(dialog->pathLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
        if (c.button) {
            dialog->findChild<QPushButton*>(c.button)->click();
        } else if (c.outside) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
        } else {
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
        EXPECT_EQ(awaitTask(std::move(asking)), c.expected);
        // A dialog deleted through deleteLater() would stay a child of the window until its event
        // is handled. Flushing those events keeps findChild() from returning the old dialog in the
        // next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Cancel and "choose another" are text buttons, standing on the dialog's own surface; recreate is
// the one filled button, in the theme's action colours. In both themes and in Arabic; the pictures
// go under the build folder for a person to look at.
TEST(MissingSaveFolderDialog, TwoTextButtonsAndOneFilledRecreateInBothThemesAndArabic)
{
    ModalDialogShell::install(*qApp);
    const QString folder = buildDir() + QStringLiteral("/screenshots/home_header");
    QDir().mkpath(folder);
    struct Look {
        const char* name;
        const char* language;
        bool dark;
    };
    for (const Look& look : {Look{"light", "en", false}, Look{"dark", "en", true}, Look{"arabic", "ar", false}}) {
        SCOPED_TRACE(look.name);
        // Language, direction and theme are process-wide, so they are set before the window and
        // the dialog are built; the lines after the loop put them back for later tests.
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(look.language)));
        QGuiApplication::setLayoutDirection(Localization::layoutDirection(QString::fromLatin1(look.language)));
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        QWidget window;
        window.setGeometry(40, 40, 900, 700);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoro::Task<std::optional<MissingSaveFolderChoice>> asking = showMissingSaveFolderDialog(&window, "/media/disk/Videos");
        auto* dialog = window.findChild<MissingSaveFolderDialog*>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QApplication::processEvents();
        // The dialog is drawn once into an image and every colour is read from it. Widget
        // coordinates serve as pixel positions, which holds at a device pixel ratio of 1.
        const QImage shown = dialog->grab().toImage();
        // Samples 8 pixels inside the left edge at mid-height, to meet the button's fill and not
        // its text. geometry() is relative to the parent, so this relies on the buttons being
        // direct children of the dialog.
        const auto fillOf = [&](const char* name) {
            const QRect r = dialog->findChild<QPushButton*>(name)->geometry();
            return shown.pixelColor(r.left() + 8, r.center().y());
        };
        // The surface beside the buttons: the row's free end, before the first button.
        const QRect first = dialog->findChild<QPushButton*>("missing-save-folder-cancel")->geometry();
        const bool rtl = dialog->layoutDirection() == Qt::RightToLeft;
        // Takes the middle of the gap between the first button and the dialog's edge on its free
        // side. In a dialog 500 wide, a button starting at 200 gives x 100; in a right-to-left
        // one, a button ending at 300 gives 400.
        const QColor surface = shown.pixelColor(rtl ? (first.right() + dialog->width()) / 2 : first.left() / 2, first.center().y());
        // The path and the message stand on that surface too, not on a box of their own.
        const QRect path = dialog->pathLabel()->geometry().translated(dialog->pathLabel()->mapTo(dialog, QPoint(0, 0)) -
                                                                      dialog->pathLabel()->pos());
        // path is the label's rectangle moved into dialog coordinates: with pos() at (10, 20) and
        // mapTo() giving (40, 90), the shift is (30, 70). The sample lies 8 pixels below it, where
        // a box around the label would show another colour.
        EXPECT_EQ(shown.pixelColor(path.center().x(), path.bottom() + 8), surface);
        EXPECT_EQ(fillOf("missing-save-folder-cancel"), surface);
        EXPECT_EQ(fillOf("missing-save-folder-default"), surface);
        EXPECT_EQ(fillOf("missing-save-folder-recreate"), QColor::fromRgb(AppTheme::installed().roles.actionBg));
        // A short path and the whole message show without scrolling.
        auto* scroll = dialog->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        EXPECT_TRUE(shown.save(folder + QStringLiteral("/missing-save-folder-%1.png").arg(QString::fromLatin1(look.name))));
        // The question is closed and its task awaited inside the round, so no suspended dialog is
        // left when the window goes out of scope.
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_EQ(awaitTask(std::move(asking)), std::nullopt);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::resetInstalled();
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

// The library brand's save-location control: the Library Root or a collection takes the
// downloads back from a computer folder the preset named, and only a newly picked computer folder
// takes them out of the chosen collection.
TEST_F(SaveLocationEditTest, TheLibraryControlMovesDownloadsBetweenAComputerFolderAndTheLibrary)
{
    // presetFolder and collection are the state before the edit, choice is what the destination
    // question answers, and the expected pair is the state after it.
    struct Case {
        const char* name;
        std::optional<QString> presetFolder;
        std::optional<QString> collection;
        LibraryDestinationChoice choice;
        std::optional<QString> picked; // what the folder picker leaves as the preset's folder
        std::optional<QString> expectedFolder;
        std::optional<QString> expectedCollection;
    };
    const QString a = env.path("a");
    const QString b = env.path("b");
    // The last two rows differ only in the folder before the edit. Going from none to b drops
    // collection c1; picking b when it is already b changes nothing, so c1 stays.
    const std::vector<Case> cases = {
        {"root after a computer folder", a, std::nullopt, {LibraryDestinationChoiceType::root, std::nullopt}, std::nullopt,
         std::nullopt, std::nullopt},
        {"collection after a computer folder", a, std::nullopt, {LibraryDestinationChoiceType::collection, "c1"},
         std::nullopt, std::nullopt, QStringLiteral("c1")},
        {"a new computer folder", std::nullopt, QStringLiteral("c1"), {LibraryDestinationChoiceType::computerFolder, std::nullopt},
         b, b, std::nullopt},
        {"the same computer folder again", b, QStringLiteral("c1"),
         {LibraryDestinationChoiceType::computerFolder, std::nullopt}, b, b, QStringLiteral("c1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormatPresetExtended config = controller->state().config;
        config.saveLocation = c.presetFolder;
        ASSERT_TRUE(awaitTask(controller->updateConfig(config)));
        LibrarySaveLocationParts parts;
        parts.chosen = std::make_shared<LibraryDownloadCollectionChoice>();
        parts.chosen->setCollectionId(c.collection);
        // Left unset until the question is asked. An empty optional equals neither true nor false,
        // so the check below also fails if the edit never asks.
        std::optional<bool> toldComputerFolder;
        // These coroutines refer to locals of this round, which is sound only because the edit is
        // awaited to its end before the round is over.
        parts.choose = [&](QWidget*, bool usesComputerFolder,
                           std::optional<QString>) -> QCoro::Task<std::optional<LibraryDestinationChoice>> {
            toldComputerFolder = usesComputerFolder;
            co_return c.choice;
        };
        // Hands back no folder: the result shows only as the preset's saveLocation, so the edit
        // can tell a new folder from the same one just by reading that value before and after.
        parts.pickComputerFolder = [&](QWidget*) -> QCoro::Task<> {
            FormatPresetExtended picked = controller->state().config;
            picked.saveLocation = c.picked;
            QCoro::Task<bool> updating = controller->updateConfig(picked);
            co_await updating;
        };
        parts.preset.saveLocation = [this] { return controller->state().config.saveLocation; };
        // Drops the vault flag along with the folder, so the preset names no destination of its
        // own once the library takes the downloads back.
        parts.preset.clearSaveLocation = [this]() -> QCoro::Task<> {
            FormatPresetExtended cleared = controller->state().config;
            cleared.saveLocation.reset();
            cleared.saveToVault = false;
            QCoro::Task<bool> updating = controller->updateConfig(cleared);
            co_await updating;
        };
        awaitTask(editLibrarySaveLocation(parts, QPointer<QWidget>(&window)));
        EXPECT_EQ(toldComputerFolder, c.presetFolder.has_value());
        EXPECT_EQ(controller->state().config.saveLocation, c.expectedFolder);
        EXPECT_EQ(parts.chosen->collectionId(), c.expectedCollection);
    }
}

} // namespace
