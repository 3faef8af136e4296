// The command bar's preset chip over the application's active preset holder on a real preferences
// file; the option pickers are scripted.
#include "core/widgets/elided_label.h"
#include <gtest/gtest.h>
#include "core/l10n/localization.h"
#include "core/widgets/app_icon.h"
#include "features/home/domain/header/preset_display.h"
#include "features/home/presentation/header/command_bar_preset_chip.h"
#include "features/home/presentation/header/controller_preset_access.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <deque>
#include "support/test_paths.h"

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Looks the text up at the time of the call, so expected labels follow the language loaded in
// SetUp.
QString tr(const QString& key) { return Localization::instance().tr(key); }

class PresetChipTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        preferences = std::make_shared<PreferencesStore>(env.path("support/preferences.json"));
        controller = std::make_shared<ActivePresetController>(std::vector<FormatPresetExtended>{}, preferences);
        window.resize(600, 400);
        PresetChipServices services;
        services.preset = std::make_shared<ControllerPresetAccess>(controller);
        // Reads the fixture's settings whenever the chip asks, so a test can still change them
        // after SetUp, as the popover test does with the download folder.
        services.settings = [this] { return settings; };
        services.downloadPath = [this] { return settings.downloadPath; };
        services.editSaveLocation = [this](QWidget*, FormatPresetExtended) -> QCoro::Task<> {
            ++saveLocationEdits;
            co_return;
        };
        services.openAdvanced = [this](QWidget*) -> QCoro::Task<> {
            ++advancedOpenings;
            co_return;
        };
        // Notes the request and then gives the next queued answer. An empty queue and a queued
        // nullopt both mean that the user dismissed the picker, so a test that forgets to queue an
        // answer sees no choice being made.
        services.showPicker = [this](QWidget*, QString title, QList<PickerOption> options, QVariant current,
                                     OptionPickerStyle style) -> QCoro::Task<std::optional<QVariant>> {
            pickers.push_back({title, options, current, style});
            std::optional<QVariant> answer = answers.empty() ? std::nullopt : answers.front();
            if (!answers.empty())
                answers.pop_front();
            co_return answer;
        };
        // The window is the chip's parent and deletes it; the chip member is a plain pointer and
        // must not be deleted by a test.
        chip = new CommandBarPresetChip(services, &window);
        chip->setGeometry(20, 20, 210, 52);
    }
    void setConfig(std::function<void(FormatPresetExtended&)> change)
    {
        // Starts from a copy of the present configuration, so fields that the caller leaves alone
        // keep their values. It returns once the controller's update has finished.
        FormatPresetExtended config = controller->state().config;
        change(config);
        awaitTask(controller->updateConfig(config));
    }
    // Presses a popover row and waits until its picker has answered.
    void pressRow(const QString& key)
    {
        window.show();
        chip->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return chip->isPopoverOpen(); }));
        auto* row = chip->popover()->findChild<QPushButton*>(key);
        ASSERT_NE(row, nullptr) << key.toStdString();
        // Counted before the click, because pickers from earlier presses stay in the list and a
        // test may press several rows.
        const size_t before = pickers.size();
        row->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return pickers.size() > before && !chip->isPopoverOpen(); }));
        // The picker has answered, but the choice may still be on its way to the controller. This
        // pause also gives an unwanted change time to show up in tests that expect none.
        QTest::qWait(10);
    }
    struct Picker {
        QString title;
        QList<PickerOption> options;
        QVariant current;
        OptionPickerStyle style;
    };

    QWidget window;
    std::shared_ptr<PreferencesStore> preferences;
    std::shared_ptr<ActivePresetController> controller;
    SettingsState settings;
    CommandBarPresetChip* chip = nullptr;
    std::vector<Picker> pickers;
    // Used up from the front, one per picker.
    std::deque<std::optional<QVariant>> answers;
    int saveLocationEdits = 0;
    int advancedOpenings = 0;
};

TEST_F(PresetChipTest, TheLabelFollowsTheActivePresetAndAChipNotLaidOutOpensNothing)
{
    // The expected text is computed from the same state, settings and translations that the chip
    // sees, so this checks that the chip passes them on and not the wording.
    EXPECT_EQ(chip->label(), PresetDisplay::chipLabel(controller->state().config, tr("home.advancedDefaults.automatic"),
                                                      tr("home.preset.bestQualityShort"), PresetDisplayDefaults::fromSettings(settings)));
    awaitTask(controller->setManualMode(true));
    EXPECT_EQ(chip->label(), tr("home.preset.manualModeShort"));
    // The description has to change with the visible label, or a screen reader would go on
    // announcing the old preset.
    EXPECT_EQ(chip->accessibleDescription(), tr("home.preset.manualModeShort"));

    // The window is not shown: there is no box to anchor the popover to.
    awaitTask(chip->open());
    EXPECT_FALSE(chip->isPopoverOpen());
}

TEST_F(PresetChipTest, ThePopoverShowsTheConfigurationAndItsTypeSwitchKeepsItOpen)
{
    // With no download folder set, the save location row must show an empty value, as checked
    // below.
    settings.downloadPath = QString();
    window.show();
    // The keyboard opens it too.
    chip->setFocus(Qt::TabFocusReason);
    QTest::keyClick(chip, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chip->isPopoverOpen(); }));
    QWidget* popover = chip->popover();
    EXPECT_EQ(popover->width(), 340);
    EXPECT_EQ(popover->findChild<OneLineLabel*>("command-bar-preset-save-location-value")->fullText(), QString());
    QDir().mkpath((tarvo::test::buildDir() + QStringLiteral("/screenshots/home_header")));
    popover->grab().save((tarvo::test::buildDir() + QStringLiteral("/screenshots/home_header/preset-popover.png")));

    // The format row's icon names the kind of media: a camera for video, an equalizer for audio.
    const auto formatIcon = [&] {
        const auto* icon = chip->popover()->findChild<QLabel*>("command-bar-preset-format-icon");
        return icon ? icon->pixmap().toImage() : QImage();
    };
    const auto drawn = [](const char* name) {
        // Name, colour and size must all match the row's icon, because the images are compared
        // pixel by pixel.
        return AppIcon::icon(QString::fromLatin1(name), QColor(0x6B, 0x72, 0x80), 20).pixmap(20, 20).toImage();
    };
    EXPECT_EQ(formatIcon(), drawn("videocam"));

    // The current segment ignores the tap; the other switches while the popover stays open.
    const FormatPresetExtended before = controller->state().config;
    popover->findChild<QPushButton*>("command-bar-preset-type-video")->click();
    // There is no event to wait for when nothing should happen, so a short pause gives a wrong
    // change the chance to appear.
    QTest::qWait(10);
    EXPECT_EQ(controller->state().config, before);
    popover->findChild<QPushButton*>("command-bar-preset-type-audio")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->state().config.audioOnly; }));
    ASSERT_TRUE(chip->isPopoverOpen());
    // The configuration has changed, but the popover may not have caught up; one turn of the event
    // loop comes before its row is read.
    QTest::qWait(0);
    auto* format = chip->popover()->findChild<QPushButton*>("command-bar-preset-format");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->accessibleDescription(),
              PresetDisplay::popoverFormat(controller->state().config, tr("home.preset.formatAuto"), PresetDisplayDefaults::fromSettings(settings)));
    EXPECT_EQ(formatIcon(), drawn("equalizer"));
    EXPECT_NE(formatIcon(), drawn("audiotrack"));
    // A drawn equalizer, not the mark an unknown name falls back to.
    EXPECT_NE(formatIcon(), drawn("no-such-mark"));

    // Escape closes it without a change.
    QTest::keyClick(chip->popover(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chip->isPopoverOpen(); }));
    // Still true from the switch above: a type change takes effect at once, and Escape closes the
    // popover without undoing it.
    EXPECT_EQ(controller->state().config.audioOnly, true);
}

// The quality row drives two separate values, manual mode and the height. The picker's value -1
// stands for the manual row and other values are heights, so while manual mode is on the picker
// marks -1 as current, even though a height is still stored.
TEST_F(PresetChipTest, QualityChoicesSwitchManualModeAndResolutionInTurn)
{
    struct Case {
        const char* name;
        bool manualBefore;
        std::optional<QVariant> answer;
        QVariant shownCurrent;
        bool manualAfter;
        int heightAfter;
    };
    // In the first case the stored height is 1080 and manual mode is on, so the picker opens on
    // -1; the answer 720 turns manual mode off and stores 720. In the second, -1 turns manual mode
    // on and leaves 1080 alone, ready for when it is turned off again.
    const Case cases[] = {
        {"720 while manual", true, QVariant(720), QVariant(-1), false, 720},
        {"manual row keeps the height", false, QVariant(-1), QVariant(1080), true, 1080},
        {"the same height still leaves manual mode", true, QVariant(1080), QVariant(-1), false, 1080},
        {"dismissed", true, std::nullopt, QVariant(-1), true, 1080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from 1080, as the first one leaves 720 behind.
        setConfig([](FormatPresetExtended& config) { config.maxResolution = 1080; });
        awaitTask(controller->setManualMode(c.manualBefore));
        answers = {c.answer};
        pressRow("command-bar-preset-quality");
        const Picker& shown = pickers.back();
        EXPECT_EQ(shown.style, OptionPickerStyle::qualityTheater);
        EXPECT_EQ(shown.current, c.shownCurrent);
        ASSERT_EQ(shown.options.size(), 8);
        EXPECT_EQ(shown.options[0].value, QVariant(-1));
        EXPECT_EQ(shown.options[1].badge, tr("configDialog.recommended"));
        // Manual mode and the height are changed one after the other, so each gets its own wait.
        // In the dismissed case both already hold, and the pause at the end of pressRow is what
        // would let a stray change show.
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller->state().useManualMode == c.manualAfter; }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller->state().config.maxResolution == c.heightAfter; }));
    }

    // Audio at 100 kbps: the odd bitrate is listed among the others and chosen; a choice leaves manual mode.
    setConfig([](FormatPresetExtended& config) {
        config.audioOnly = true;
        config = config.copyWithAudioQuality({AudioQualityIntent::explicitBitrate, 100});
    });
    awaitTask(controller->setManualMode(true));
    // Answers are built with the chip's own encoding, so the test does not depend on how an audio
    // choice is packed into a QVariant.
    answers = {CommandBarPresetChip::audioChoiceValue({AudioQualityIntent::explicitBitrate, 192})};
    pressRow("command-bar-preset-quality");
    QStringList labels;
    for (const PickerOption& option : pickers.back().options)
        labels << option.label;
    // 100 is not one of the usual steps. It is slotted in between 128 and 96 to keep the falling
    // order, so the current choice always has a row to be marked.
    EXPECT_EQ(labels, QStringList({tr("home.preset.qualityBestAvailable"), tr("home.advancedDefaults.automatic"), "320 kbps", "256 kbps",
                                   "192 kbps", "160 kbps", "128 kbps", "100 kbps", "96 kbps", "64 kbps", "48 kbps", "32 kbps"}));
    EXPECT_EQ(pickers.back().current, QVariant(CommandBarPresetChip::audioChoiceValue({AudioQualityIntent::explicitBitrate, 100})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->state().config.audioQualityChoice().bitrateKbps == 192; }));
    // Checked without a wait: manual mode has to be off by the time the new bitrate can be seen.
    EXPECT_FALSE(controller->state().useManualMode);
}

TEST_F(PresetChipTest, FormatChoicesReachTheHolderOnlyWhenTheyChangeSomething)
{
    // The playback target is cleared because it would take precedence over the container as the
    // current choice, as the third picker below shows.
    setConfig([](FormatPresetExtended& config) {
        config.containerFormat = "mp4";
        config.playbackTarget.reset();
    });
    int changes = 0;
    // Connected after the setup change above, so that change is not counted.
    QObject::connect(controller.get(), &ActivePresetController::stateChanged, &window, [&] { ++changes; });
    // The same container that is already set. Choosing it must not make the holder announce a
    // change, hence the count of zero below.
    answers = {QVariant("mp4")};
    pressRow("command-bar-preset-format");
    EXPECT_EQ(pickers.back().current, QVariant("mp4"));
    EXPECT_EQ(pickers.back().style, OptionPickerStyle::compact);
    EXPECT_EQ(pickers.back().options.size(), 12);
    EXPECT_EQ(pickers.back().options[4].tone, OptionTone::warning);
    EXPECT_EQ(changes, 0);

    // Values that start with "platform:" choose a playback target; the bare ones choose a
    // container.
    answers = {QVariant("platform:ios")};
    pressRow("command-bar-preset-format");
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->state().config.playbackTarget == PlaybackPlatformTarget::ios; }));
    answers = {QVariant("mkv")};
    pressRow("command-bar-preset-format");
    // Recorded before the answer was applied, so it still shows the target. Choosing mkv then sets
    // the container and clears the target, since the two are alternatives in this list.
    EXPECT_EQ(pickers.back().current, QVariant("platform:ios"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->state().config.containerFormat == "mkv"; }));
    EXPECT_FALSE(controller->state().config.playbackTarget.has_value());

    // The folder and advanced rows hand over to their own dialogs.
    window.show();
    for (const char* key : {"command-bar-preset-save-location", "command-bar-preset-advanced"}) {
        // The task is kept and awaited after the click, because the row has to be pressed while
        // the popover is open. A QCoro task starts running when it is called, so the popover opens
        // without an await.
        QCoro::Task<> open = chip->open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return chip->isPopoverOpen(); }));
        chip->popover()->findChild<QPushButton*>(key)->click();
        awaitTask(std::move(open));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return saveLocationEdits == 1 && advancedOpenings == 1; }));
}

} // namespace

#include "support/drawn_arrow.h"

// A popover row's chevron points to where the line ends, whichever way the lines run, also after
// the direction turns while the popover is open.
TEST_F(PresetChipTest, ThePopoverRowsChevronPointsAlongTheReadingDirection)
{
    // Two rounds keep the direction the popover was built with, and two turn it while the popover
    // is open. The last two would catch a chevron that is chosen once, when the row is made.
    const struct {
        Qt::LayoutDirection built;
        Qt::LayoutDirection shown;
    } turns[] = {{Qt::LeftToRight, Qt::LeftToRight}, {Qt::RightToLeft, Qt::RightToLeft}, {Qt::LeftToRight, Qt::RightToLeft},
                 {Qt::RightToLeft, Qt::LeftToRight}};
    window.show();
    for (const auto& turn : turns) {
        SCOPED_TRACE(testing::Message() << "built " << turn.built << ", shown " << turn.shown);
        // Set before the click, so that the popover is built in this direction.
        QGuiApplication::setLayoutDirection(turn.built);
        chip->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return chip->isPopoverOpen(); }));
        QWidget* arrow = loneArrow(chip->popover()->findChild<QPushButton*>(QStringLiteral("command-bar-preset-format")));
        ASSERT_NE(arrow, nullptr);
        QGuiApplication::setLayoutDirection(turn.shown);
        // Turning the direction reaches the widgets through events, so they are handled before the
        // arrow is looked at.
        QCoreApplication::processEvents();
        EXPECT_EQ(drawnArrowPointing(arrow), turn.shown == Qt::RightToLeft ? Qt::LeftArrow : Qt::RightArrow);
        // Closed in each round, so the next one opens its popover under its own starting
        // direction.
        chip->popover()->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !chip->isPopoverOpen(); }));
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

#include "core/providers/provider_container.h"
#include "features/home/presentation/header/advanced_defaults_controls.h"
#include "features/home/presentation/header/advanced_download_defaults_dialog.h"
#include "features/home/presentation/providers/home_preset_composition.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/settings_providers.h"

#include <QComboBox>
#include <QFileDialog>

namespace {

// The chip the explore screen shows, as the program makes it: its folder row lets the user choose
// where new downloads go, and its advanced row edits the active preset itself.
TEST_F(PresetChipTest, TheProgramsChipChoosesTheFolderAndOpensTheAdvancedDefaultsOnTheActivePreset)
{
    // This test uses the container's own preset holder and settings, not the fixture's controller
    // and scripted services, so changes are checked on active. From the fixture it takes the
    // window and the temporary folders.
    ProviderContainer container;
    std::shared_ptr<ActivePresetController> active = container.readShared(activePresetProvider);
    window.show();
    auto* made = qobject_cast<CommandBarPresetChip*>(activePresetChipFactory(container)(&window));
    ASSERT_NE(made, nullptr);
    made->setGeometry(20, 20, 210, 52);
    made->show();
    // Does not wait for the popover to close or for a picker to answer, as these rows open real
    // dialogs that the test then finds under the window.
    const auto press = [&](const char* key) {
        made->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return made->isPopoverOpen(); }));
        made->popover()->findChild<QPushButton*>(key)->click();
    };

    // The open popover follows the settings' download folder.
    SettingsNotifier& settings = container.read(settingsProvider);
    // Settings are loaded in the background, so the test waits for them before writing a new
    // folder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.isInitialized(); }, 5000));
    made->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return made->isPopoverOpen(); }));
    const QString settingsFolder = env.path("settings downloads");
    ASSERT_TRUE(QDir().mkpath(settingsFolder));
    awaitTask(settings.updateDownloadPath(settingsFolder));
    // Looks the row up afresh each time and gives null when there is no popover or no row, so the
    // waits below can go on polling while the popover refreshes.
    const auto shownLocation = [&]() -> OneLineLabel* {
        return made->popover() ? made->popover()->findChild<OneLineLabel*>("command-bar-preset-save-location-value") : nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] {
        OneLineLabel* value = shownLocation();
        return value && value->fullText() == PresetDisplay::popoverSaveLocation(settingsFolder);
    }));
    // A folder name longer than the row is cut with an ellipsis on its one line.
    const QString longFolder = env.path(QStringLiteral("downloads of a very long name ").repeated(5).trimmed());
    ASSERT_TRUE(QDir().mkpath(longFolder));
    awaitTask(settings.updateDownloadPath(longFolder));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        OneLineLabel* value = shownLocation();
        // fullText() keeps the whole location while text() is what is drawn, so the two together
        // show that the value is complete and only its display is cut.
        return value && value->fullText() == PresetDisplay::popoverSaveLocation(longFolder) && value->text().endsWith(QChar(0x2026));
    })) << (shownLocation() ? shownLocation()->text().toStdString() : std::string("(no row)"));
    EXPECT_FALSE(shownLocation()->text().contains(QLatin1Char('\n')));
    awaitTask(settings.updateDownloadPath(settingsFolder));
    made->popover()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !made->isPopoverOpen(); }));

    const QString folder = env.path("chosen downloads");
    ASSERT_TRUE(QDir().mkpath(folder));
    press("command-bar-preset-save-location");
    QPointer<QFileDialog> picker;
    // The folder dialog appears some time after the click, so it is looked for until it exists. A
    // QPointer holds it, because it turns null if the dialog deletes itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (picker = window.findChild<QFileDialog*>("save-location-folder-dialog")) != nullptr; }, 5000));
    picker->setDirectory(folder);
    // QFileDialog makes accept() protected, while it is public in QDialog. The call is virtual, so
    // the file dialog's own version still runs.
    static_cast<QDialog*>(picker.data())->accept();
    // The folder row writes to the preset's own save location and not to the settings' download
    // folder changed above.
    ASSERT_TRUE(QTest::qWaitFor([&] { return active->state().config.saveLocation == QDir::cleanPath(folder); }, 5000))
        << active->state().config.saveLocation.value_or("(none)").toStdString();

    press("command-bar-preset-advanced");
    QPointer<AdvancedDownloadDefaultsDialog> dialog;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = window.findChild<AdvancedDownloadDefaultsDialog*>()) != nullptr; }, 5000));
    QTest::qWait(0);
    auto* fallback = dialog->findChild<QComboBox*>("advanced-defaults-quality-fallback");
    ASSERT_NE(fallback, nullptr);
    // Found by its translated text and not by position, so reordering the list does not break the
    // test; findText gives -1 when there is no such entry.
    const int stop = fallback->findText(tr("home.advancedDefaults.stopDownload"));
    ASSERT_GE(stop, 0);
    // The choice is made through the DirectSelect around the combo box, and not by setting the
    // box's index.
    static_cast<DirectSelect*>(fallback->parentWidget())->choose(stop);
    // The preset has changed before Done is pressed, so the dialog applies each choice as it is
    // made and Done merely closes it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return active->state().config.fallbackBehavior == FormatPresetFallback::block; }, 5000));
    dialog->findChild<QPushButton*>("advanced-defaults-done")->click();
    // Either outcome counts as closed: the dialog may be hidden, or already deleted, in which case
    // the QPointer is null.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull() || !dialog->isVisible(); }, 5000));
}

} // namespace
