// The sorting rules holder, screen and rule dialog over a real preferences file: changes saved in
// order and published only once stored, reordering and deletion as the list reports them, the
// dialog's checks and preview, and what a failed load or save leaves behind.
#include "core/errors/general_errors.h"
#include "core/l10n/localization.h"
#include "core/storage/preferences_store.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/app_confirm_dialog.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/brand_switch.h"
#include "features/downloads/data/repositories/shared_prefs_sorting_rule_repository.h"
#include "features/downloads/domain/services/sorting_rule_service.h"
#include "features/downloads/presentation/providers/sorting_rules_notifier.h"
#include "features/downloads/presentation/screens/sorting_rules_screen.h"
#include "features/downloads/presentation/widgets/add_edit_sorting_rule_dialog.h"
#include "support/await.h"
#include "support/qt_printers.h"
#include "support/reading_step_check.h"
#include "support/temp_environment.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QGuiApplication>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>
#include "support/test_paths.h"

namespace tarvo::test {
namespace {

// Builds a rule with no condition set and, unless the caller passes an empty one, a folder to sort
// into. The order stays at the type's default; a test that cares about it sets it or lets the
// notifier number the rules.
SortingRule rule(const QString& id, const QString& name, const QString& dest = QStringLiteral("/media/sorted"))
{
    SortingRule r;
    r.id = id;
    r.name = name;
    r.destFolder = dest;
    return r;
}

// Ids come out in list position with no sorting, so a comparison with b, a, c checks the sequence
// as well as the members.
QStringList idsOf(const QList<SortingRule>& rules)
{
    QStringList ids;
    for (const SortingRule& r : rules)
        ids << r.id;
    return ids;
}

// Reads the order numbers in list position, so an expected 0, 2 shows both that a gap is left and
// that the list still runs upwards.
QList<qint64> ordersOf(const QList<SortingRule>& rules)
{
    QList<qint64> orders;
    for (const SortingRule& r : rules)
        orders << r.order;
    return orders;
}

// Works on one preferences file under the temporary environment. openStore() opens a new store on
// that path, make() builds a loaded notifier over a store, and stored() decodes the file through a
// further store, so a test can compare what was published with what reached the disk.
class SortingRulesTest : public TempEnvTest {
protected:
    // The tests compare widget texts with tr() results and with one literal English preview, so
    // English has to be loaded before a dialog or screen is built.
    SortingRulesTest() { Localization::instance().load(QStringLiteral("en")); }
    // The snack bar is reached through static calls, so a card left by one test could otherwise be
    // found by the next.
    void TearDown() override { AppSnackBar::reset(); }

    std::shared_ptr<PreferencesStore> openStore()
    {
        return std::make_shared<PreferencesStore>(env.path(QStringLiteral("prefs/preferences.json")));
    }
    // The first load is awaited before the notifier is handed out, so a test does not start from
    // the state before the file was read. The load may have failed by then: its result is dropped
    // here, and a test that needs it awaits firstLoad() again.
    std::unique_ptr<SortingRulesNotifier> make(std::shared_ptr<PreferencesStore> store)
    {
        auto notifier = std::make_unique<SortingRulesNotifier>(std::make_shared<SharedPrefsSortingRuleRepository>(store));
        awaitTask(notifier->firstLoad());
        return notifier;
    }
    // What the store holds now, read back as a restart would.
    QList<SortingRule> stored()
    {
        // The store is opened for this call and is not the one the notifier writes to, so a change
        // held only in the notifier's store would show up as a difference.
        return SharedPrefsSortingRuleRepository::decode(
            openStore()->getString(QString::fromLatin1(SharedPrefsSortingRuleRepository::kKey)).value_or(QString()));
    }
    void breakStore()
    {
        // The folder has to go first, because a file cannot take the name of an existing
        // directory. With a plain file called prefs in its place, prefs/preferences.json can be
        // neither opened nor created until that file is removed.
        QDir(env.path(QStringLiteral("prefs"))).removeRecursively();
        env.writeFile(QStringLiteral("prefs"), "not a folder");
    }
};

TEST_F(SortingRulesTest, ChangesAreSavedInOrderAndPublishedOnceStored)
{
    std::unique_ptr<SortingRulesNotifier> rules = make(openStore());
    for (const SortingRule& r : {rule("a", "First"), rule("b", "Second"), rule("c", "Third")}) {
        // The elements of a braced list are const, so the order can only be changed on a copy.
        SortingRule added = r;
        // 999 is also the number the dialog puts on a new rule. The notifier has to replace it
        // with the next position, which gives 0, 1, 2 instead of 999 three times.
        added.order = 999;
        awaitTask(rules->addRule(added));
    }
    EXPECT_EQ(ordersOf(rules->state()), (QList<qint64>{0, 1, 2}));

    // The first dropped on the third slot: the list counts the old slot.
    const struct {
        // The target is the gap before an old slot: 0 to 2 puts a in front of c and gives b, a, c,
        // while 0 to 3 puts the first rule at the end. Each row starts from the result of the row
        // before, so the rows cannot be rearranged or run alone.
        int from, to;
        QStringList ids;
    } moves[] = {{0, 2, {"b", "a", "c"}}, {2, 0, {"c", "b", "a"}}, {1, 1, {"c", "b", "a"}}, {0, 3, {"b", "a", "c"}}};
    for (const auto& m : moves) {
        awaitTask(rules->reorder(m.from, m.to));
        EXPECT_EQ(idsOf(rules->state()), m.ids) << m.from << "->" << m.to;
        // A move renumbers the whole list, so the orders read 0, 1, 2 again whichever rule was
        // moved.
        EXPECT_EQ(ordersOf(rules->state()), (QList<qint64>{0, 1, 2}));
        EXPECT_EQ(stored(), rules->state());
    }

    // Deleting the middle one leaves the others' orders alone; matching still goes by list order.
    awaitTask(rules->deleteRule(QStringLiteral("a")));
    // Rule a held order 1 in the middle, so b keeps 0 and c keeps 2.
    EXPECT_EQ(ordersOf(rules->state()), (QList<qint64>{0, 2}));
    DownloadEntity download;
    // Neither remaining rule has a condition, so both fit this file and the first in the list has
    // to win.
    download.filename = QStringLiteral("clip.mp4");
    EXPECT_EQ(SortingRuleService().findMatchingRule(download, rules->state())->id, QStringLiteral("b"));

    // Two quick toggles leave the rule as it was; each was saved and published, the second from
    // what the first published.
    QList<bool> published;
    // This connection lasts as long as the notifier, so the edit further down appends to the list
    // too. The check on the published values has to come before that edit.
    QObject::connect(rules.get(), &SortingRulesNotifier::stateChanged,
                     [&](const QList<SortingRule>& now) { published << now.last().isEnabled; });
    // QCoro tasks start running when they are called, so both toggles are under way before either
    // is awaited. A second toggle that worked from the state at its call would publish false
    // twice; it has to start from the first one's result and turn false back into true.
    QCoro::Task<> first = rules->toggleEnabled(QStringLiteral("c"));
    QCoro::Task<> second = rules->toggleEnabled(QStringLiteral("c"));
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    EXPECT_EQ(published, (QList<bool>{false, true}));
    EXPECT_TRUE(rules->state().last().isEnabled);
    EXPECT_EQ(stored(), rules->state());

    // An edit replaces by id and keeps the order it carries.
    SortingRule edited = rules->state().first();
    edited.name = QStringLiteral("Renamed");
    awaitTask(rules->updateRule(edited));
    EXPECT_EQ(rules->state().first(), edited);
    // A second notifier on a newly opened store has to arrive at the same list, which checks
    // loading as well as saving.
    EXPECT_EQ(make(openStore())->state(), rules->state());
}

TEST_F(SortingRulesTest, RulesThatCannotBeReadAreNeverOverwritten)
{
    std::shared_ptr<PreferencesStore> store = openStore();
    // The object is closed but the array is not, so this is not valid JSON. The load has to report
    // that and not pass it off as a list without rules, because a save on top of that list would
    // replace the damaged text.
    const QString damaged = QStringLiteral("[{\"id\": 1}");
    ASSERT_TRUE(store->setString(QString::fromLatin1(SharedPrefsSortingRuleRepository::kKey), damaged));
    std::unique_ptr<SortingRulesNotifier> rules = make(store);
    EXPECT_TRUE(rules->state().isEmpty());
    ASSERT_TRUE(rules->loadError());
    // Awaiting the first load again yields its outcome as a value, a failed Result. addRule()
    // below reports differently: it throws StateError, which surfaces when its task is awaited.
    const Result<void> loaded = awaitTask(rules->firstLoad());
    EXPECT_TRUE(loaded.isFailure());

    SortingRulesScreen screen(*rules);
    screen.show();
    QCoro::Task<> add = rules->addRule(rule("x", "New"));
    EXPECT_THROW(awaitTask(std::move(add)), StateError);
    // The text has to be unchanged character for character, so the refused addition wrote nothing,
    // not even a repaired form.
    EXPECT_EQ(store->getString(QString::fromLatin1(SharedPrefsSortingRuleRepository::kKey)), damaged);
    EXPECT_TRUE(screen.findChild<QWidget*>(QStringLiteral("sorting_rules_empty"))->isVisible());
}

TEST_F(SortingRulesTest, TheDialogChecksOnSubmitAndPreviewsTheTemplate)
{
    // The clock is static and so shared by both dialogs below, which is why it is set back at the
    // end. A fixed value makes the id predictable: the new rule's id is this number written as
    // text.
    AddEditSortingRuleDialog::setClock([] { return qint64(1767225600123); });
    AddEditSortingRuleDialog dialog(std::nullopt);
    // The qualified call starts the lookup at QDialog, passing over anything named show in the
    // dialog class itself.
    dialog.QDialog::show();
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("sorting_rule_name"));
    auto* ext = dialog.findChild<QLineEdit*>(QStringLiteral("sorting_rule_ext"));
    auto* templateField = dialog.findChild<QLineEdit*>(QStringLiteral("sorting_rule_template"));
    auto* submit = dialog.findChild<QPushButton*>(QStringLiteral("sorting_rule_submit"));
    EXPECT_EQ(submit->text(), Localization::instance().tr(QStringLiteral("sortingRules.add")));
    EXPECT_TRUE(dialog.previewText().isEmpty());

    // Visibility and wording are both needed, since a hidden label can still hold a text and a
    // visible one could carry the wrong message.
    const auto errorShown = [&](const char* label, const char* key) {
        auto* error = dialog.findChild<QLabel*>(QString::fromLatin1(label));
        return error->isVisible() && error->text() == Localization::instance().tr(QString::fromLatin1(key));
    };
    // Nothing typed: both checks speak, and the dialog stays.
    QTest::mouseClick(submit, Qt::LeftButton);
    EXPECT_TRUE(errorShown("sorting_rule_name_error", "sortingRules.nameRequired"));
    EXPECT_TRUE(errorShown("sorting_rule_action_error", "sortingRules.actionRequired"));
    EXPECT_TRUE(dialog.isVisible());

    // The spaces around the name and the dot before the extension have to go, which leaves Music
    // and MP4. The rule keeps the capitals although the preview shows mp4, and it still has to
    // match song.mp4.
    QTest::keyClicks(name, QStringLiteral("  Music  "));
    QTest::keyClicks(ext, QStringLiteral(".MP4"));
    QTest::keyClicks(templateField, QStringLiteral("{title} - {uploader} ({date}).{ext}"));
    EXPECT_EQ(dialog.previewText(), QStringLiteral("preview: Sample Video - Channel Name (20260101).mp4"));
    // No folder has been typed, so the template alone satisfies the check that asked for an
    // action.
    QTest::mouseClick(submit, Qt::LeftButton);
    ASSERT_TRUE(dialog.result());
    const SortingRule made = *dialog.result();
    EXPECT_EQ(made.id, QStringLiteral("1767225600123"));
    EXPECT_EQ(made.order, 999);
    EXPECT_EQ(made.name, QStringLiteral("Music"));
    EXPECT_EQ(made.condition.fileExtension, QStringLiteral("MP4"));
    EXPECT_TRUE(made.isEnabled);
    DownloadEntity download;
    download.filename = QStringLiteral("song.mp4");
    EXPECT_TRUE(SortingRuleService().matchesRule(download, made));

    // Editing keeps id, order and the switch.
    SortingRule existing = rule("42", "Old");
    // Order 3 and a switch that is off both differ from what a new rule gets, 999 and on, so a
    // dialog that built the rule afresh on saving would fail here.
    existing.order = 3;
    existing.isEnabled = false;
    AddEditSortingRuleDialog edit(existing);
    edit.QDialog::show();
    EXPECT_EQ(edit.findChild<QPushButton*>(QStringLiteral("sorting_rule_submit"))->text(),
              Localization::instance().tr(QStringLiteral("sortingRules.save")));
    edit.findChild<QLineEdit*>(QStringLiteral("sorting_rule_name"))->setText(QStringLiteral("New name"));
    QTest::mouseClick(edit.findChild<QPushButton*>(QStringLiteral("sorting_rule_submit")), Qt::LeftButton);
    ASSERT_TRUE(edit.result());
    EXPECT_EQ(edit.result()->id, QStringLiteral("42"));
    EXPECT_EQ(edit.result()->order, 3);
    EXPECT_FALSE(edit.result()->isEnabled);
    AddEditSortingRuleDialog::setClock({});
}

TEST_F(SortingRulesTest, TheScreenAddsTogglesReordersAndDeletesAndKeepsTheListWhenASaveFails)
{
    std::unique_ptr<SortingRulesNotifier> rules = make(openStore());
    // The screen works on the notifier it is given; being declared after it, the screen is
    // destroyed first.
    SortingRulesScreen screen(*rules);
    screen.resize(800, 600);
    screen.show();
    EXPECT_TRUE(screen.findChild<QWidget*>(QStringLiteral("sorting_rules_empty"))->isVisible());
    // The wrapping texts keep the body style's line spacing.
    for (const char* name : {"sorting_rules_empty_text", "sorting_rules_hint"}) {
        // The lookup goes by QLabel and the cast then proves the actual type. A plain label would
        // give null and stop the test before its line height is read.
        auto* text = dynamic_cast<SpacedLabel*>(screen.findChild<QLabel*>(QString::fromLatin1(name)));
        ASSERT_NE(text, nullptr) << name;
        EXPECT_EQ(text->lineHeight(), AppTypography::textTheme().bodyMedium.lineHeight) << name;
        EXPECT_TRUE(text->wordWrap()) << name;
    }

    // Runs the event loop until a visible dialog of this name turns up and returns null if the
    // wait times out, so callers assert on the result. The visibility test passes over an earlier
    // dialog of the same name that is closed but still exists.
    const auto dialogNamed = [](const QString& name) -> QDialog* {
        QDialog* found = nullptr;
        (void)QTest::qWaitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == name)
                    found = d;
            return found != nullptr;
        });
        return found;
    };
    for (const QString& title : {QStringLiteral("Videos"), QStringLiteral("Music"), QStringLiteral("Shorts")}) {
        // The click has to return while the dialog is open, or the code below could not find it
        // and fill it in.
        QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("sorting_rules_add")), Qt::LeftButton);
        QDialog* dialog = dialogNamed(QStringLiteral("sorting_rule_dialog"));
        ASSERT_TRUE(dialog);
        dialog->findChild<QLineEdit*>(QStringLiteral("sorting_rule_name"))->setText(title);
        dialog->findChild<QLineEdit*>(QStringLiteral("sorting_rule_dest"))->setText(QStringLiteral("/media/") + title);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("sorting_rule_submit")), Qt::LeftButton);
        // The emptiness test comes first because last() must not be called on an empty list, which
        // is what the state is until the first rule is saved.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rules->state().isEmpty() && rules->state().last().name == title; }));
        // New ids come from the clock, so two rules made at the same reading would share one. The
        // short pause lets the clock move on before the next rule.
        QTest::qWait(2);
    }
    ASSERT_EQ(screen.list()->count(), 3);
    EXPECT_EQ(ordersOf(rules->state()), (QList<qint64>{0, 1, 2}));
    const QString music = rules->state()[1].id;
    EXPECT_EQ(SortingRulesScreen::summaryOf(rules->state()[1]), QStringLiteral("📁 /media/Music"));

    // A drop as the list makes it: the first row onto the third slot.
    ASSERT_TRUE(screen.list()->model()->moveRow(QModelIndex(), 0, QModelIndex(), 3));
    // The model counts the destination before the row is taken out, so with three rows 3 means the
    // end: Videos, Music, Shorts becomes Music, Shorts, Videos.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rules->state().first().name == QStringLiteral("Music"); }));
    EXPECT_EQ(stored(), rules->state());
    // The rows may follow the state a little later, so the first row's id is awaited separately
    // before that row's switch is looked up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.list()->item(0)->data(Qt::UserRole).toString() == music; }));

    QTest::mouseClick(screen.findChild<BrandSwitch*>(QStringLiteral("sorting_rule_switch_") + music), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rules->state().first().isEnabled; }));

    // The store cannot be written: the switch, a drop and a deletion all leave the list as it was.
    const QList<SortingRule> before = rules->state();
    breakStore();
    // Waits for the card, as it may appear only after the save has failed. Until then there may be
    // no card, hence the null check before its message is read.
    const auto saveFailedShown = [&] {
        return QTest::qWaitFor([&] {
            auto* card = qobject_cast<SnackCard*>(AppSnackBar::currentCard(&screen));
            return card && card->look().message == Localization::instance().tr(QStringLiteral("sortingRules.saveFailed"));
        });
    };
    QTest::mouseClick(screen.findChild<BrandSwitch*>(QStringLiteral("sorting_rule_switch_") + music), Qt::LeftButton);
    EXPECT_TRUE(saveFailedShown());
    EXPECT_EQ(rules->state(), before);
    ASSERT_TRUE(screen.list()->model()->moveRow(QModelIndex(), 2, QModelIndex(), 0));
    // The expected outcome is that nothing changes, which leaves no condition to wait for, so a
    // fixed pause gives a wrong update time to show itself. The card from the failed switch may
    // still be up and could not prove this second failure.
    QTest::qWait(50);
    EXPECT_EQ(rules->state(), before);
    // The drop has already moved the list's own row, showing Videos, Music, Shorts while the state
    // still starts with Music. The screen has to put the rows back by itself after the failed
    // save.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.list()->item(0)->data(Qt::UserRole).toString() == music; }));

    QTest::mouseClick(screen.findChild<QToolButton*>(QStringLiteral("sorting_rule_delete_") + music), Qt::LeftButton);
    QDialog* confirm = dialogNamed(QStringLiteral("sorting_rule_delete_dialog"));
    ASSERT_TRUE(confirm);
    auto* confirmDialog = qobject_cast<AppConfirmDialog*>(confirm);
    EXPECT_EQ(confirmDialog->cancelButton()->text(), Localization::instance().tr(QStringLiteral("sortingRules.cancel")));
    QTest::mouseClick(confirmDialog->confirmButton(), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(rules->state(), before);
    EXPECT_EQ(screen.list()->count(), 3);

    // With the store back, the deletion goes through; cancelling one does nothing.
    QDir().remove(env.path(QStringLiteral("prefs")));
    // The name prefs is free again, so the save after the confirmed deletion has to create the
    // folder and the file anew. The later comparison with stored() shows that it did.
    QTest::mouseClick(screen.findChild<QToolButton*>(QStringLiteral("sorting_rule_delete_") + music), Qt::LeftButton);
    confirm = dialogNamed(QStringLiteral("sorting_rule_delete_dialog"));
    ASSERT_TRUE(confirm);
    QTest::mouseClick(qobject_cast<AppConfirmDialog*>(confirm)->cancelButton(), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(rules->state().size(), 3);
    QTest::mouseClick(screen.findChild<QToolButton*>(QStringLiteral("sorting_rule_delete_") + music), Qt::LeftButton);
    confirm = dialogNamed(QStringLiteral("sorting_rule_delete_dialog"));
    ASSERT_TRUE(confirm);
    QTest::mouseClick(qobject_cast<AppConfirmDialog*>(confirm)->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rules->state().size() == 2; }));
    EXPECT_EQ(stored(), rules->state());
    EXPECT_EQ(screen.list()->count(), 2);
}

// A rule's new name reads from the right in Arabic: the arrow at the reading start points on to
// the name, which stays one left-to-right run, as the folder does.
TEST_F(SortingRulesTest, ARulesSummaryPointsOnToItsNewNameInArabic)
{
    // The folder has a space inside and a slash at each end. Such characters have no direction of
    // their own, so in a right-to-left line they are the ones that would drift to the wrong side.
    SortingRule renaming = rule(QStringLiteral("r"), QStringLiteral("Renaming"), QStringLiteral("/media/My Clips/"));
    renaming.renameTemplate = QStringLiteral("{title} - {date}");
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    // The layout direction belongs to the whole application, so it is set back on every way out,
    // including an assertion that returns early.
    const auto restored = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
    const QString summary = SortingRulesScreen::summaryOf(renaming);
    EXPECT_EQ(rightToLeftStepFault(summary, QString(), renaming.renameTemplate), QString());
    const qsizetype folder = summary.indexOf(renaming.destFolder);
    // Position 0 is refused as well as -1, since a symbol comes before the folder in the summary.
    ASSERT_GT(folder, 0) << summary.toStdString();
    // Compares where the first and the last character are drawn: the opening slash has to lie to
    // the left of the closing one even though the line runs from the right.
    EXPECT_LT(drawnCharacterX(summary, folder, Qt::RightToLeft), drawnCharacterX(summary, folder + renaming.destFolder.size() - 1, Qt::RightToLeft))
        << "the folder reads left to right";
}

TEST_F(SortingRulesTest, Screenshots)
{
    // The images are written and not compared with anything; what is asserted is that each one
    // could be saved.
    const QString folder = (tarvo::test::buildDir() + QStringLiteral("/screenshots/sorting_rules"));
    QDir().mkpath(folder);
    std::unique_ptr<SortingRulesNotifier> rules = make(openStore());
    SortingRule music = rule("1", "Music", "/media/Music");
    music.condition.fileExtension = QStringLiteral("mp3");
    // The empty folder replaces the helper's default, which leaves the rename template as this
    // rule's only action.
    SortingRule shorts = rule("2", "Shorts", QString());
    shorts.condition.platform = QStringLiteral("youtube");
    shorts.condition.urlContains = QStringLiteral("shorts");
    shorts.renameTemplate = QStringLiteral("{uploader} - {title}.{ext}");
    shorts.isEnabled = false;
    awaitTask(rules->addRule(music));
    awaitTask(rules->addRule(shorts));
    for (const auto& [name, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()},
                                      std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
        // The theme goes in before the screen and dialog are built, so both start out with it.
        AppTheme::install(*qApp, theme);
        SortingRulesScreen screen(*rules);
        screen.resize(800, 420);
        screen.show();
        QTest::qWait(20);
        ASSERT_TRUE(screen.grab().save(folder + QStringLiteral("/screen-") + name + QStringLiteral(".png")));
        AddEditSortingRuleDialog dialog(shorts);
        dialog.resize(480, 520);
        dialog.QDialog::show();
        QTest::qWait(20);
        ASSERT_TRUE(dialog.grab().save(folder + QStringLiteral("/dialog-") + name + QStringLiteral(".png")));
    }
    // In Arabic after a switch of language, with rules and without.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    Localization::instance().load(QStringLiteral("ar"));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    // Language and direction are both global, so both are put back even when a failed save ends
    // the test early.
    const auto english = qScopeGuard([] {
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        Localization::instance().load(QStringLiteral("en"));
    });
    // This store sits on another file that nothing has written, so its notifier has no rules and
    // the screen shows its empty view.
    std::unique_ptr<SortingRulesNotifier> none = make(std::make_shared<PreferencesStore>(env.path(QStringLiteral("prefs/empty.json"))));
    for (const auto& [name, holder] : {std::pair{QStringLiteral("ar"), rules.get()}, std::pair{QStringLiteral("ar-empty"), none.get()}}) {
        SortingRulesScreen screen(*holder);
        screen.resize(800, 420);
        screen.show();
        QTest::qWait(20);
        ASSERT_TRUE(screen.grab().save(folder + QStringLiteral("/screen-") + name + QStringLiteral(".png")));
    }
}

} // namespace
} // namespace tarvo::test
