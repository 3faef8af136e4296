// The automation row over a real active preset holder and preferences file, and its save folder
// watch on real folders.
#include "core/widgets/elided_label.h"

#include "core/widgets/app_icon.h"
#include "core/theme/app_theme.h"
#include <gtest/gtest.h>
#include "core/l10n/localization.h"
#include "core/widgets/brand_switch.h"
#include "features/home/presentation/header/command_bar_automation_row.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QAction>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QPromise>
#include <QTest>
#include <QTimer>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Expected texts are looked up by key at run time instead of being spelled out, so a reworded
// translation does not break these tests.
QString tr(const char* key) { return Localization::instance().tr(QString::fromLatin1(key)); }

// These checks call static functions only, so they need no row, holder or preferences file. A
// value missing from the standard list has to be added to it, or the menu would have no entry for
// the current setting.
TEST(AutomationRowRules, OptionListsAlwaysHoldTheCurrentValue)
{
    EXPECT_EQ(CommandBarAutomationRow::videoQualityValues(1080), (QList<int>{0, 4320, 2160, 1440, 1080, 720, 480, 360, 240, 144}));
    // 1000 is not a standard height, so it is slotted in by size between 1080 and 720. The leading
    // 0 stands outside the descending order; it is the entry labelled as best quality further
    // down.
    EXPECT_EQ(CommandBarAutomationRow::videoQualityValues(1000),
              (QList<int>{0, 4320, 2160, 1440, 1080, 1000, 720, 480, 360, 240, 144}));

    // The first three fields after the name go into a configuration. The rest are what must come
    // out: the chosen entry, the first list value, the shown label and the list length.
    struct Case {
        const char* name;
        QString container;
        bool audio;
        std::optional<PlaybackPlatformTarget> target;
        QString choice;
        QString first;
        QString label;
        int count;
    };
    // An unlisted container is put in front and lengthens the list by one: 3gp gives 13 where mp4
    // gives 12. A playback target outranks the container, so mp4 with iOS yields "platform:ios",
    // and the list stays at 12 because that entry is already in it.
    const Case cases[] = {
        {"video mp4", "mp4", false, std::nullopt, "mp4", "auto", "MP4", 12},
        {"unlisted 3gp goes first", "3gp", false, std::nullopt, "3gp", "3gp", "3GP", 13},
        {"target ios", "mp4", false, PlaybackPlatformTarget::ios, "platform:ios", "auto", "iOS", 12},
        {"audio mp3", "mp3", true, std::nullopt, "mp3", "mp3", "MP3", 9},
        {"auto", "auto", false, std::nullopt, "auto", "auto", tr("home.preset.formatAuto"), 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormatPresetExtended config;
        config.containerFormat = c.container;
        config.audioOnly = c.audio;
        config.playbackTarget = c.target;
        EXPECT_EQ(CommandBarAutomationRow::formatChoice(config), c.choice);
        const QStringList values = CommandBarAutomationRow::formatValues(config);
        EXPECT_EQ(values.size(), c.count);
        EXPECT_EQ(values.front(), c.first);
        EXPECT_EQ(values.back(), "platform:android");
        EXPECT_EQ(CommandBarAutomationRow::formatLabel(c.choice), c.label);
    }

    EXPECT_EQ(CommandBarAutomationRow::videoQualityLabel(0), tr("home.preset.bestQualityShort"));
    EXPECT_EQ(CommandBarAutomationRow::videoQualityLabel(1080), "1080p");
    // Only an explicit bitrate shows its number. The bounded automatic choice below carries 128
    // and still reads as automatic.
    EXPECT_EQ(CommandBarAutomationRow::audioQualityLabel({AudioQualityIntent::explicitBitrate, 192}), "192 kbps");
    EXPECT_EQ(CommandBarAutomationRow::audioQualityLabel({AudioQualityIntent::bestAvailable, std::nullopt}),
              tr("home.preset.qualityBestAvailable"));
    EXPECT_EQ(CommandBarAutomationRow::audioQualityLabel({AudioQualityIntent::boundedAutomatic, 128}),
              tr("home.advancedDefaults.automatic"));
}

TEST(AutomationRowRules, TheSaveLocationTakesTheWidthTheOthersLeave)
{
    struct Case {
        int width;
        bool pelkin;
        int location;
        bool wraps;
    };
    // On one row the other items and gaps use 376 units: 500 leaves 124 and 480 leaves 104, while
    // at 1000 the 624 left over is capped at 176. At 479 only 103 would remain, and the row wraps,
    // which frees space and lets the location grow to 132.
    const Case cases[] = {{500, false, 124, false}, {1000, false, 176, false}, {480, false, 104, false},
                          {479, false, 132, true},  {400, false, 88, true},    {300, false, 56, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // The empty last argument passes no label widths; these matter for the large text case at
        // the end.
        const InlineOptionsGeometry g = CommandBarAutomationRow::layoutInlineOptions(c.width, false, c.pelkin, {});
        EXPECT_EQ(g.items[3].width(), c.location);
        EXPECT_EQ(g.wraps, c.wraps);
        if (!c.wraps) {
            // One row: the advanced action ends the row, 6 units after the save location.
            EXPECT_EQ(g.items[4].left(), g.items[3].right() + 1 + 6);
            EXPECT_EQ(g.height, 40);
        }
        for (const QRect& item : g.items)
            EXPECT_LE(item.right(), std::max(c.width, 56 + 40) - 1 + 40);
    }
    // A narrow row wraps into centred runs that stay inside the width.
    const InlineOptionsGeometry narrow = CommandBarAutomationRow::layoutInlineOptions(300, false, false, {});
    EXPECT_GT(narrow.height, 40);
    // 299 is the last column inside a width of 300, again because right() is inclusive.
    for (const QRect& item : narrow.items)
        EXPECT_LE(item.right(), 299);

    // Pelkin shares the width by weight and ends with the advanced action.
    const InlineOptionsGeometry pelkin = CommandBarAutomationRow::layoutInlineOptions(900, false, true, {});
    // The action takes the last 40 units, from 860 to 900. Those 40 plus four gaps of 8 make the
    // 72 taken off before sharing, so the first item gets 828 * 38 / 166 = 189, rounded down.
    EXPECT_EQ(pelkin.items[4], QRect(860, 0, 40, 40));
    EXPECT_EQ(pelkin.items[0].width(), (900 - 72) * 38 / 166);
    EXPECT_EQ(pelkin.items[3].right() + 1 + 8, 860);

    // Large text always wraps, each control as wide as its label asks.
    const InlineOptionsGeometry large = CommandBarAutomationRow::layoutInlineOptions(1200, true, false, {150, 120, 130, 300});
    EXPECT_TRUE(large.wraps);
    EXPECT_EQ(large.items[0].width(), 150);
    EXPECT_EQ(large.items[3].width(), 300);
}

// Joins a real row, holder and store, and records what the row calls back with. Tests set
// downloadPath before makeRow, or call push after changing it, because a plain member change does
// not reach the row.
class AutomationRowTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        // Loaded before any row exists, since the tests compare the row's texts with literals such
        // as "MP4" and with looked-up ones.
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        preferences = std::make_shared<PreferencesStore>(env.path("support/preferences.json"));
        // The holder shares the store with the fixture, so a test can read back what the holder
        // saved. The preset list is empty, which leaves the built-in preset active.
        controller = std::make_unique<ActivePresetController>(std::vector<FormatPresetExtended>{}, preferences);
    }

    // Wired as the home screen wires it.
    std::unique_ptr<CommandBarAutomationRow> makeRow(Brand brand = Brand::tarvo,
                                                     CommandBarAutomationRow::DirectoryTest test = {})
    {
        AutomationRowCallbacks callbacks;
        // Counts each request before running it, which lets a test prove that a click caused none.
        // The task is awaited inside the callback because tests read the holder's state straight
        // after a trigger.
        auto run = [this](QCoro::Task<bool> task) {
            ++changes;
            awaitTask(std::move(task));
        };
        callbacks.setManualMode = [this, run](bool manual) { run(controller->setManualMode(manual)); };
        callbacks.setMediaType = [this, run](bool audio) { run(controller->setMediaType(audio)); };
        callbacks.setContainerFormat = [this, run](QString format) { run(controller->setContainerFormat(format)); };
        callbacks.setPlaybackTarget = [this, run](PlaybackPlatformTarget target) { run(controller->setPlaybackTarget(target)); };
        callbacks.setVideoQuality = [this, run](int height) {
            // Works on a copy of the current configuration, so changing the height keeps all the
            // other settings.
            FormatPresetExtended config = controller->state().config;
            config.maxResolution = height;
            run(controller->updateConfig(config));
        };
        callbacks.setAudioQuality = [this, run](AudioQualityChoice choice) {
            run(controller->updateConfig(controller->state().config.copyWithAudioQuality(choice)));
        };
        callbacks.editSaveLocation = [this](QWidget*) { ++locationEdits; };
        callbacks.openAdvanced = [this](QString text) { advanced << text; };
        callbacks.openTikTokProfile = [this](QString link) { tiktokProfiles << link; };
        // The field is read through a function at click time, so a test may change fieldText after
        // the row is built. Left empty, the directory test argument makes the row check real
        // folders.
        auto row = std::make_unique<CommandBarAutomationRow>(brand, callbacks, [this] { return fieldText; },
                                                             std::move(test));
        row->resize(900, 120);
        row->show();
        // The row is also the connection's context object, so the connection ends with the row.
        // That keeps the raw pointer valid in tests that build several rows against the one
        // longer-lived holder.
        QObject::connect(controller.get(), &ActivePresetController::stateChanged, row.get(),
                         [this, r = row.get()] { push(*r); });
        // The signal only reports later changes, so the first state has to be handed over here.
        push(*row);
        return row;
    }
    void push(CommandBarAutomationRow& row)
    {
        // The collection name is left at its default; the test that needs one calls setInputs
        // itself.
        row.setInputs({controller->state().config, controller->state().useManualMode, downloadPath});
    }
    // Finds a menu entry by its exact shown text, or gives null if there is none. Callers look the
    // entry up anew for each use, since a change of media type gives the menus other entries.
    static QAction* entry(InlineDropdown* dropdown, const QString& text)
    {
        for (QAction* action : dropdown->optionsMenu()->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
    QJsonObject storedConfig() const
    {
        // A key that was never written becomes an empty string, then an empty object, so a
        // comparison with the expected value fails instead of crashing.
        return QJsonDocument::fromJson(preferences->getString(ActivePresetController::currentConfigKey).value_or(QString()).toUtf8())
            .object();
    }

    std::shared_ptr<PreferencesStore> preferences;
    std::unique_ptr<ActivePresetController> controller;
    QString downloadPath;
    int changes = 0;
    int locationEdits = 0;
    QStringList advanced;
    QStringList tiktokProfiles;
    // The surrounding spaces are deliberate: the link must reach the callbacks trimmed.
    QString fieldText = "  https://a.test/v  ";
};

TEST_F(AutomationRowTest, EachControlWritesTheWorkingConfigurationThroughTheHolder)
{
    auto row = makeRow();
    EXPECT_TRUE(row->autoDownloadSwitch()->value());
    EXPECT_TRUE(row->inlineOptionsRow()->isVisible());

    // The built-in preset targets Windows; choosing MP4 clears the target and resets the codecs.
    EXPECT_EQ(row->formatControl()->valueText(), "Windows");
    entry(row->formatControl(), "MP4")->trigger();
    EXPECT_EQ(controller->state().config.playbackTarget, std::nullopt);
    EXPECT_EQ(controller->state().config.containerFormat, "mp4");
    EXPECT_EQ(controller->state().config.videoCodec, "auto");
    EXPECT_EQ(row->formatControl()->valueText(), "MP4");
    EXPECT_EQ(storedConfig().value("containerFormat").toString(), "mp4");

    entry(row->qualityControl(), "720p")->trigger();
    EXPECT_EQ(controller->state().config.maxResolution, 720);
    EXPECT_EQ(storedConfig().value("maxResolution").toInt(), 720);

    // The entry already shown does not reach the holder.
    const int before = changes;
    entry(row->qualityControl(), "720p")->trigger();
    entry(row->formatControl(), "MP4")->trigger();
    EXPECT_EQ(changes, before);

    // Switching to audio refills both the format and the quality menu; after it, the quality
    // entries are bitrates instead of heights.
    entry(row->mediaControl(), tr("configDialog.audio"))->trigger();
    EXPECT_TRUE(controller->state().config.audioOnly);
    EXPECT_EQ(row->formatControl()->optionsMenu()->actions().front()->text(),
              CommandBarAutomationRow::formatLabel(controller->state().config.containerFormat));
    entry(row->qualityControl(), "256 kbps")->trigger();
    EXPECT_EQ(controller->state().config.audioQualityChoice(),
              (AudioQualityChoice{AudioQualityIntent::explicitBitrate, 256}));
    // The tick must follow the configuration that came back from the holder, not just the click.
    QAction* checked = nullptr;
    for (QAction* action : row->qualityControl()->optionsMenu()->actions())
        if (action->isChecked())
            checked = action;
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(checked->text(), "256 kbps");

    row->locationControl()->click();
    EXPECT_EQ(locationEdits, 1);
    row->advancedAction()->click();
    EXPECT_EQ(advanced, QStringList{"https://a.test/v"});
    // A TikTok link opens its download profile instead.
    fieldText = " https://www.tiktok.com/@someone/video/123 ";
    row->advancedAction()->click();
    EXPECT_EQ(tiktokProfiles, QStringList{"https://www.tiktok.com/@someone/video/123"});
    EXPECT_EQ(advanced, QStringList{"https://a.test/v"});
}

TEST_F(AutomationRowTest, TheSwitchTurnsManualModeOnAndTheOptionsGiveWayPerBrand)
{
    for (Brand brand : {Brand::tarvo, Brand::pelkin}) {
        SCOPED_TRACE(int(brand));
        // Both brands use the same holder, so each pass starts from automatic mode even if an
        // expectation failed in the one before.
        awaitTask(controller->setManualMode(false));
        auto row = makeRow(brand);
        QTest::mouseClick(row->autoDownloadSwitch(), Qt::LeftButton);
        EXPECT_TRUE(controller->state().useManualMode);
        // An absent key counts as false, so this passes only if the mode was really stored.
        EXPECT_TRUE(preferences->getBool(ActivePresetController::useManualModeKey).value_or(false));
        EXPECT_FALSE(row->autoDownloadSwitch()->value());
        EXPECT_FALSE(row->inlineOptionsRow()->isVisible());
        EXPECT_EQ(row->guidance()->isVisible(), brand == Brand::pelkin);
        // The advanced action: Pelkin's tuning sliders at 22, the settings gear at 18 elsewhere.
        const QSize mark = row->advancedAction()->iconSize();
        EXPECT_EQ(mark, brand == Brand::pelkin ? QSize(22, 22) : QSize(18, 18));
        // The icon is drawn again with the same name, colour and size and compared by pixels, so a
        // different tint would fail as well.
        const QImage gear = AppIcon::icon(QStringLiteral("settings_rounded"), QColor::fromRgba(AppTheme::installed().roles.textPrimary), 18)
                                .pixmap(18, 18)
                                .toImage();
        EXPECT_EQ(row->advancedAction()->icon().pixmap(mark).toImage() == gear, brand != Brand::pelkin);
        if (brand == Brand::pelkin) {
            // A guidance longer than two lines ends the second with an ellipsis.
            row->resize(520, row->height());
            row->guidance()->setFullText(row->guidance()->fullText().repeated(8));
            // The new size and text take effect through queued layout events, which have to run
            // before the shown text is read. text() then holds the shortened form, while
            // fullText() keeps the whole.
            QCoreApplication::processEvents();
            const QString shown = row->guidance()->text();
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_LE(shown.count(QLatin1Char('\n')), 1);
        }
        QTest::mouseClick(row->autoDownloadSwitch(), Qt::LeftButton);
        EXPECT_FALSE(controller->state().useManualMode);
        EXPECT_TRUE(row->inlineOptionsRow()->isVisible());
        EXPECT_FALSE(row->guidance()->isVisible());
        EXPECT_EQ(row->findChild<QLabel*>("home-basic-location-supporting-label") != nullptr, brand == Brand::pelkin);
    }
}

// The library brand names the collection new downloads go to, until the preset names a folder.
TEST_F(AutomationRowTest, TheChosenCollectionNamesTheLocationUntilThePresetHasAFolder)
{
    downloadPath = env.path("videos/Library");
    auto row = makeRow(Brand::pelkin);
    // Three names compete here: the preset's own folder wins over the collection, and the
    // collection over the download folder "Library". The label is the last part of the path, and
    // neither folder has to exist.
    AutomationRowInputs inputs{controller->state().config, false, downloadPath, QStringLiteral("Holiday")};
    row->setInputs(inputs);
    EXPECT_EQ(row->locationLabel(), "Holiday");
    inputs.config.saveLocation = env.path("videos/Elsewhere");
    row->setInputs(inputs);
    EXPECT_EQ(row->locationLabel(), "Elsewhere");
}

TEST_F(AutomationRowTest, AMissingSaveFolderShowsAWarningUntilItIsBack)
{
    const QString folder = env.path("videos/Saved");
    downloadPath = folder;
    auto row = makeRow();
    EXPECT_EQ(row->locationLabel(), "Saved");
    // The folder was never created. The name shows at once, but the answer about its existence
    // arrives later, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->isSaveLocationMissing(); }));
    ASSERT_NE(row->recheckTimer(), nullptr);
    EXPECT_EQ(row->recheckTimer()->interval(), 10000);
    EXPECT_EQ(row->locationControl()->toolTip(), tr("home.advancedDefaults.saveLocationMissing"));

    // Recreated: the next tick clears the warning and stops the timer.
    QDir().mkpath(folder);
    // qWaitFor gives up after 5 seconds by default, so the real interval of 10 seconds would never
    // tick in time. A shorter interval restarts the running timer.
    row->recheckTimer()->setInterval(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row->isSaveLocationMissing(); }));
    EXPECT_EQ(row->recheckTimer(), nullptr);
    EXPECT_EQ(row->locationControl()->toolTip(), tr("home.preset.saveLocation"));

    // Switching from a missing folder to an empty path stops the timer at once; empty counts as present.
    downloadPath = env.path("elsewhere");
    push(*row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->isSaveLocationMissing(); }));
    downloadPath.clear();
    push(*row);
    // Checked without waiting: an empty path needs no folder test, so the row must settle within
    // the push itself.
    EXPECT_EQ(row->recheckTimer(), nullptr);
    EXPECT_FALSE(row->isSaveLocationMissing());
}

TEST_F(AutomationRowTest, AnExistenceTestThatNeverReturnsIsNotJoinedByASecond)
{
    // The first test hangs (a dead mount); later ones for another path answer at once.
    auto hanging = std::make_shared<QPromise<bool>>();
    hanging->start();
    QStringList asked;
    downloadPath = env.path("dead-mount");
    auto row = makeRow(Brand::tarvo, [&](QString path) {
        asked << path;
        if (path == env.path("dead-mount"))
            return hanging->future();
        // The future already holds its answer, so it outlives this local promise.
        QPromise<bool> answered;
        answered.start();
        answered.addResult(false);
        answered.finish();
        return answered.future();
    });
    EXPECT_EQ(asked, QStringList{env.path("dead-mount")});
    // Another path goes missing, then the path comes back to the hanging one: no second test starts.
    downloadPath = env.path("other");
    push(*row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->isSaveLocationMissing(); }));
    row->recheckTimer()->setInterval(10);
    QTest::qWait(50);
    const int otherTests = int(asked.count(env.path("other")));
    // One test comes from the push and at least one from the timer. About five ticks fit in 50 ms,
    // so asking for two in total leaves room for a slow machine.
    EXPECT_GE(otherTests, 2);
    downloadPath = env.path("dead-mount");
    push(*row);
    // The path is current again while its first test is still pending, and that pending one is
    // reused.
    EXPECT_EQ(asked.count(env.path("dead-mount")), 1);
    // The hanging test's late answer still applies to its path.
    hanging->addResult(true);
    hanging->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row->isSaveLocationMissing(); }));
}

} // namespace

namespace {

// The columns a label's text is drawn over, as painted.
std::pair<int, int> inkColumns(QLabel* label)
{
    const QImage image = label->grab().toImage();
    const QRgb ground = image.pixel(0, 0);
    int first = image.width(), last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) != ground) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

} // namespace

TEST_F(AutomationRowTest, TheSaveFolderNameStandsBesideItsIconInEitherReadingDirection)
{
    downloadPath = env.path("videos/Downloads");
    for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
        // The direction applies to the whole application, so it is set before the row is built and
        // put back at the end for the tests that follow.
        QGuiApplication::setLayoutDirection(direction);
        auto row = makeRow();
        auto* label = row->findChild<QLabel*>(QStringLiteral("home-basic-location-label"));
        ASSERT_NE(label, nullptr);
        QCoreApplication::processEvents();
        ASSERT_EQ(label->text(), "Downloads");
        const auto [first, last] = inkColumns(label);
        ASSERT_GE(last, first);
        // The label is wider than the name; the name keeps to the icon's side.
        ASSERT_GT(label->width() - (last - first), 12);
        // Both checks allow the same four columns at the edge: in a label 100 wide, ink must reach
        // column 96 or beyond from right to left, and start by column 3 from left to right.
        if (direction == Qt::RightToLeft)
            EXPECT_GE(last, label->width() - 4) << "ink " << first << ".." << last << " of " << label->width();
        else
            EXPECT_LE(first, 3) << "ink " << first << ".." << last << " of " << label->width();
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}
