// The quick download sheet as a user drives it: clicks and keys on the real dialog, the active
// preset in a real preferences file, a folder under a regular file, and an analysis made by the
// real yt-dlp of media served from 127.0.0.1.
#include "core/l10n/localization.h"
#include "core/storage/preferences_store.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/modal_dialog_shell.h"
#include "download_start/start_fixture.h"
#include "features/downloads/presentation/widgets/accessible_tap_target.h"
#include "features/downloads/presentation/widgets/quick_download_sheet.h"
#include "features/downloads/domain/rules/platform_preference_resolution.h"
#include "features/downloads/domain/entities/preset_download_config.h"
#include "features/home/presentation/home/home_screen.h"
#include "features/home/presentation/home/home_start_controller.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "quick_download_fixture.h"
#include "support/await.h"
#include "support/qt_printers.h"
#include "support/served_media.h"
#include "support/temp_environment.h"

#include <QAccessible>
#include "core/widgets/leading_icon_button.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>
#include <QToolButton>

#include <gtest/gtest.h>
#include "features/vault/domain/entities/vault_download_destination.h"
#include "support/test_paths.h"

namespace tarvo::test {
namespace {

// What the program does with a remembered choice (the shell's composition does the same).
QCoro::Task<> remember(std::shared_ptr<ActivePresetController> controller, FormatPresetExtended config)
{
    controller->clearMediaTypeSnapshots();
    QCoro::Task<bool> update = controller->updateConfig(std::move(config));
    co_await update;
    QCoro::Task<bool> manual = controller->setManualMode(false);
    co_await manual;
}

// Gives each test a fresh environment with its own preferences file and save folder, and a
// controller that starts on an unlimited mp4 preset. The sheet reaches all of them through
// services(), so what a test changes here is what the sheet sees.
class QuickDownloadSheetTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        Localization::instance().load(QStringLiteral("en"));
        // The snack bar state is shared by the whole process, so a card left by an earlier test is
        // dropped before and after each one.
        AppSnackBar::reset();
        preferences = std::make_shared<PreferencesStore>(env.path(QStringLiteral("prefs/preferences.json")));
        FormatPresetExtended preset;
        preset.id = QStringLiteral("1080p_mp4");
        preset.name = QStringLiteral("1080p");
        // Zero means no height limit, whatever the preset's name says, so the sheet opens on best
        // available.
        preset.maxResolution = 0;
        preset.containerFormat = QStringLiteral("mp4");
        controller = std::make_shared<ActivePresetController>(std::vector<FormatPresetExtended>{preset}, preferences);
        settings.downloadPath = env.path(QStringLiteral("save"));
        // The folder has to exist before the sheet asks for its free space.
        QDir().mkpath(settings.downloadPath);
    }
    void TearDown() override
    {
        AppSnackBar::reset();
        // The theme and the style sheet belong to the application and outlive the test, so they
        // are taken back here. The next test then starts from the same look.
        AppTheme::resetInstalled();
        qApp->setStyleSheet(QString());
    }

    // The callbacks hold this fixture and read its fields when they are called, so a test may
    // change settings or nextFolder after the sheet is open. For the same reason a sheet must not
    // outlive the test that made it.
    QuickDownloadSheetServices services()
    {
        QuickDownloadSheetServices s;
        s.settings = [this] { return settings; };
        s.activePresetInitial = [this] { return controller->state().initialConfig; };
        s.activePreset = [this] { return controller->state().config; };
        s.rememberPreset = [this](FormatPresetExtended config) { return remember(controller, std::move(config)); };
        // Replaces the folder dialog: it records the title it was asked with and answers with
        // nextFolder, which is empty until a test sets it.
        s.pickFolder = [this](QWidget*, const QString& title, const QString&) -> std::optional<QString> {
            pickerTitles << title;
            return nextFolder;
        };
        return s;
    }

    // Opens the sheet through show() and gives the shown dialog; the task holds its answer.
    QuickDownloadSheet* openSheet(QCoro::Task<std::optional<DownloadConfig>>& task, const VideoInfo& info, int remaining = 0)
    {
        // The task goes into the caller's variable and not into a local one, because it has to
        // stay alive while the sheet is open and is awaited later.
        task = QuickDownloadSheet::show(nullptr, info, VideoPlatform::youtube, services(), std::nullopt, remaining);
        QuickDownloadSheet* sheet = nullptr;
        (void)QTest::qWaitFor([&] {
            // show() hands back just the task, so the dialog is looked for among the visible
            // top-level windows. If it does not appear in time the result is null, which the
            // callers check before they use it.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* s = qobject_cast<QuickDownloadSheet*>(w); s && s->isVisible())
                    sheet = s;
            return sheet != nullptr;
        });
        return sheet;
    }

    // Looks for a visible match because a sheet that builds its rows anew can still hold an older
    // widget of the same name. Look a row up again after a click instead of keeping its pointer.
    static AccessibleTapTarget* target(QWidget* sheet, const QString& key)
    {
        for (auto* t : sheet->findChildren<AccessibleTapTarget*>(key))
            if (t->isVisible())
                return t;
        return nullptr;
    }
    static void click(QWidget* sheet, const QString& key)
    {
        AccessibleTapTarget* t = target(sheet, key);
        // An assertion in a helper leaves the helper and not the test, so a missing target is
        // reported here while the test itself runs on.
        ASSERT_TRUE(t) << key.toStdString();
        QTest::mouseClick(t, Qt::LeftButton);
    }
    static void chooseFormat(QWidget* sheet, const QString& value)
    {
        auto* menuButton = sheet->findChild<QPushButton*>(QStringLiteral("quick-download-format-menu"));
        ASSERT_TRUE(menuButton);
        // The action is triggered directly and the menu is not opened, so no popup has to be
        // driven or closed.
        QAction* action = menuButton->menu()->findChild<QAction*>(QStringLiteral("quick-download-format-") + value);
        ASSERT_TRUE(action) << value.toStdString();
        action->trigger();
    }

    std::shared_ptr<PreferencesStore> preferences;
    std::shared_ptr<ActivePresetController> controller;
    SettingsState settings;
    QStringList pickerTitles;
    std::optional<QString> nextFolder;
};

TEST_F(QuickDownloadSheetTest, ClickedChoicesComeBackAsAConfiguration)
{
    QCoro::Task<std::optional<DownloadConfig>> task;
    QuickDownloadSheet* sheet = openSheet(task, richVideoInfo());
    ASSERT_TRUE(sheet);
    // Remote text is shown as it is, never as markup.
    auto* title = sheet->findChild<QLabel*>(QStringLiteral("quick-download-source-title"));
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_TRUE(title->text().startsWith(QStringLiteral("<b>Harbour")));

    // The value joins the row's tag and its size. 1,610,612,736 bytes is 1.50 GB, 5,000,000,000
    // divided by 1024³ is 4.66 GB, and 734,003,200 divided by 1024² is 700.0 MB.
    AccessibleTapTarget* fhd = target(sheet, QStringLiteral("quick-download-quality-1080p"));
    ASSERT_TRUE(fhd);
    EXPECT_EQ(fhd->value(), QStringLiteral("Full HD, 1.50 GB"));
    EXPECT_EQ(target(sheet, QStringLiteral("quick-download-quality-2160p"))->value(), QStringLiteral("4K, 4.66 GB"));
    EXPECT_EQ(target(sheet, QStringLiteral("quick-download-quality-720p"))->value(), QStringLiteral("HD, 700.0 MB"));
    click(sheet, QStringLiteral("quick-download-quality-1080p"));
    EXPECT_EQ(sheet->state().selectedHeight(), 1080);
    chooseFormat(sheet, QStringLiteral("mkv"));
    EXPECT_EQ(sheet->state().videoFormat(), ContainerFormatPreference::mkv);

    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("quick-download-confirm")), Qt::LeftButton);
    const std::optional<DownloadConfig> config = awaitTask(std::move(task));
    ASSERT_TRUE(config);
    // The 1080p row stands for the format with audio, not for the larger video-only one, and the
    // choice made on screen has to come back as that same entry.
    EXPECT_EQ(config->selectedQualities.first().encryptedUrl, QStringLiteral("ytdlp:137+140"));
    EXPECT_EQ(config->qualityTarget->targetHeight, 1080);
    EXPECT_EQ(config->containerFormatOverride, ContainerFormatPreference::mkv);
    // Nothing else differs from the settings.
    EXPECT_FALSE(config->subtitlesEnabled);
    EXPECT_FALSE(config->embedThumbnail);
    EXPECT_FALSE(config->savePathOverride);
    // Remember was not ticked: the preset is as it was.
    EXPECT_EQ(controller->state().config.containerFormat, QStringLiteral("mp4"));
}

TEST_F(QuickDownloadSheetTest, CloseCancelEscapeAndAClickOutsideReturnNothing)
{
    ModalDialogShell::install(*qApp);
    QWidget window;
    window.setGeometry(40, 40, 1100, 1000);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const char* way : {"close", "cancel", "escape", "outside"}) {
        QCoro::Task<std::optional<DownloadConfig>> task;
        const QString name = QString::fromLatin1(way);
        if (name == QStringLiteral("outside")) {
            // A click outside needs a window to land on, so this round opens the sheet over the
            // window and finds it as a child of that window. The other three rounds open it
            // without a parent through openSheet.
            task = QuickDownloadSheet::show(&window, richVideoInfo(), VideoPlatform::youtube, services());
            auto* sheet = window.findChild<QuickDownloadSheet*>();
            ASSERT_TRUE(sheet);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
            // The click goes to the native window and not to a widget, so it passes through the
            // same modality handling as a real one. The point near the corner lies clear of the
            // sheet.
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
            // Waiting for the task first lets a sheet that stays open fail with a clear message.
            ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); })) << "a click outside left the sheet open";
            EXPECT_FALSE(awaitTask(std::move(task))) << way;
            continue;
        }
        QuickDownloadSheet* sheet = openSheet(task, richVideoInfo());
        ASSERT_TRUE(sheet);
        if (name == QStringLiteral("close"))
            QTest::mouseClick(sheet->findChild<QToolButton*>(QStringLiteral("quick-download-close")), Qt::LeftButton);
        else if (name == QStringLiteral("cancel"))
            QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("quick-download-cancel")), Qt::LeftButton);
        else
            QTest::keyClick(sheet, Qt::Key_Escape);
        EXPECT_FALSE(awaitTask(std::move(task))) << way;
    }
}

// Over the window that opened it, a click outside the sheet closes it with nothing chosen, as
// Cancel does, and reaches nothing behind.
TEST_F(QuickDownloadSheetTest, AClickOutsideTheSheetClosesItWithNothingChosen)
{
    QWidget host;
    host.setGeometry(40, 40, 1200, 1000);
    auto* behind = new QPushButton(QStringLiteral("behind"), &host);
    behind->setGeometry(4, 4, 30, 20);
    int behindClicks = 0;
    // Counts clicks that get through to the window behind, which must stay at none while the sheet
    // takes the click as its cancel.
    QObject::connect(behind, &QPushButton::clicked, [&] { ++behindClicks; });
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QCoro::Task<std::optional<DownloadConfig>> task =
        QuickDownloadSheet::show(behind, richVideoInfo(), VideoPlatform::youtube, services(), std::nullopt, 0);
    QuickDownloadSheet* sheet = host.findChild<QuickDownloadSheet*>();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    // A corner of the window that the sheet leaves free, where the button behind stands.
    QPoint outside;
    // The sheet's geometry is in global coordinates, so each corner is mapped before it is
    // compared. If both corners are free the second one is used, and a null point afterwards means
    // that the sheet covers both.
    for (const QPoint corner : {QPoint(20, 14), QPoint(host.width() - 20, host.height() - 14)})
        if (!sheet->geometry().contains(host.mapToGlobal(corner)))
            outside = corner;
    ASSERT_FALSE(outside.isNull());
    // The button is 30 by 20, so this offset puts its centre exactly under the click. A click that
    // leaked through would therefore be counted.
    behind->move(outside - QPoint(15, 10));
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, Qt::NoModifier, outside);
    ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 5000)) << "the sheet is still open";
    EXPECT_FALSE(awaitTask(std::move(task)));
    EXPECT_EQ(behindClicks, 0);
}

TEST_F(QuickDownloadSheetTest, KeyboardSelectsRowsButNotTheLosslessOne)
{
    QCoro::Task<std::optional<DownloadConfig>> task;
    QuickDownloadSheet* sheet = openSheet(task, richVideoInfo());
    ASSERT_TRUE(sheet);
    sheet->activateWindow();
    // The row is given focus as if by Tab, since it is the keyboard path that is tested here.
    AccessibleTapTarget* hd = target(sheet, QStringLiteral("quick-download-quality-720p"));
    hd->setFocus(Qt::TabFocusReason);
    QTest::keyClick(hd, Qt::Key_Space);
    EXPECT_EQ(sheet->state().selectedHeight(), 720);
    // Tab moves on to the next row, and Enter selects it.
    QWidget* focused = sheet->focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->objectName(), QStringLiteral("quick-download-quality-720p"));
    // Backtab steps to the row above, and the rows run from tall to small, so 720p leads to 1080p.
    QTest::keyClick(focused, Qt::Key_Backtab);
    focused = sheet->focusWidget();
    EXPECT_EQ(focused->objectName(), QStringLiteral("quick-download-quality-1080p"));
    QTest::keyClick(focused, Qt::Key_Return);
    EXPECT_EQ(sheet->state().selectedHeight(), 1080);
    EXPECT_TRUE(sheet->isVisible()) << "Enter belongs to the row, not to the dialog";

    QTest::keyClick(target(sheet, QStringLiteral("quick-download-mode-audio")), Qt::Key_Space);
    EXPECT_EQ(sheet->state().mode(), QuickDownloadMode::audio);
    // FLAC has a single quality, so its row is shown as checked but disabled: it tells the user
    // what applies and offers nothing to choose. The key press and the click below must therefore
    // change nothing and must not bring focus to it.
    chooseFormat(sheet, QStringLiteral("flac"));
    AccessibleTapTarget* lossless = target(sheet, QStringLiteral("quick-download-quality-Lossless"));
    ASSERT_TRUE(lossless);
    EXPECT_FALSE(lossless->isEnabled());
    EXPECT_EQ(lossless->checkState(), true);
    const QuickDownloadMode before = sheet->state().mode();
    QTest::keyClick(lossless, Qt::Key_Space);
    QTest::mouseClick(lossless, Qt::LeftButton);
    EXPECT_EQ(sheet->state().mode(), before);
    EXPECT_FALSE(lossless->hasFocus());

    // The row announces its title, value and checked state as one node.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(target(sheet, QStringLiteral("quick-download-mode-video")));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Video"));
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(awaitTask(std::move(task)));
}

TEST_F(QuickDownloadSheetTest, AnUnwritableFolderIsRefused)
{
    QCoro::Task<std::optional<DownloadConfig>> task;
    QuickDownloadSheet* sheet = openSheet(task, richVideoInfo());
    ASSERT_TRUE(sheet);
    // A path beneath a regular file cannot be created by any user. Permission bits would not do
    // for this test, because an administrator account passes over them.
    const QString blocker = env.writeFile(QStringLiteral("regular-file"), "x");
    nextFolder = blocker + QStringLiteral("/inside");
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("quick-download-change-folder")), Qt::LeftButton);
    EXPECT_EQ(pickerTitles, QStringList{QStringLiteral("Download location")});
    auto* card = qobject_cast<SnackCard*>(AppSnackBar::currentCard(sheet));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->look().message, Localization::instance().tr(QStringLiteral("downloadPath.permissionError")));
    // The refused folder must leave no trace in the state, otherwise Download would hand it on
    // although the message said no.
    EXPECT_FALSE(sheet->state().savePathOverride());

    const QString other = env.path(QStringLiteral("elsewhere"));
    QDir().mkpath(other);
    // The second pick uses the same button with a folder that exists, which shows that one refusal
    // does not block a later choice.
    nextFolder = other;
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("quick-download-change-folder")), Qt::LeftButton);
    EXPECT_EQ(sheet->state().savePathOverride(), other);
    // The free space of the new folder is read off the UI thread and shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->state().freeBytes().has_value(); }));
    auto* facts = sheet->findChild<QLabel*>(QStringLiteral("quick-download-space-facts"));
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->text().startsWith(QStringLiteral("Free space: ")));
    AppSnackBar::dismiss(sheet);
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("quick-download-confirm")), Qt::LeftButton);
    const std::optional<DownloadConfig> config = awaitTask(std::move(task));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->savePathOverride, other);
    EXPECT_FALSE(config->rememberForPlatform);
}

// A preset saved to the vault's destination marker names no folder: the sheet downloads into the
// settings folder, asks that folder's free space, and hands no marker on as a folder.
TEST_F(QuickDownloadSheetTest, AVaultMarkerInThePresetCountsAsNoFolder)
{
    // Starts from the usual services and replaces just the preset callback, so the preset changes
    // for this sheet while the controller keeps its own.
    QuickDownloadSheetServices s = services();
    s.activePreset = [this] {
        FormatPresetExtended preset = controller->state().config;
        preset.saveLocation = VaultDownloadDestination::kMarker;
        return preset;
    };
    QCoro::Task<std::optional<DownloadConfig>> task =
        QuickDownloadSheet::show(nullptr, richVideoInfo(), VideoPlatform::youtube, s, std::nullopt, 0);
    QuickDownloadSheet* sheet = nullptr;
    // The sheet is opened here with changed services, which openSheet does not take, so the same
    // search for the visible dialog is done in place.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<QuickDownloadSheet*>(w); found && found->isVisible())
                sheet = found;
        return sheet != nullptr;
    }));
    // Both ways of asking are checked: there is no effective override, and the base path falls
    // back to the settings folder. The free space arriving below shows that a real folder was
    // asked and not the marker.
    EXPECT_FALSE(sheet->state().effectiveSavePathOverride());
    EXPECT_EQ(sheet->state().baseSavePath(settings.downloadPath), settings.downloadPath);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->state().freeBytes().has_value(); }));
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("quick-download-confirm")), Qt::LeftButton);
    const std::optional<DownloadConfig> config = awaitTask(std::move(task));
    ASSERT_TRUE(config);
    EXPECT_FALSE(config->savePathOverride);
}

TEST_F(QuickDownloadSheetTest, RememberWritesTheActivePreset)
{
    // Manual mode is switched on first so that finding it off at the end proves that remembering
    // did it.
    ASSERT_TRUE(awaitTask(controller->setManualMode(true)));
    QCoro::Task<std::optional<DownloadConfig>> task;
    QuickDownloadSheet* sheet = openSheet(task, richVideoInfo());
    ASSERT_TRUE(sheet);
    click(sheet, QStringLiteral("quick-download-quality-720p"));
    chooseFormat(sheet, QStringLiteral("webm"));
    click(sheet, QStringLiteral("quick-download-remember-choice"));
    // The target is looked up afresh after the click, so the check reads the row that is now on
    // screen.
    EXPECT_EQ(target(sheet, QStringLiteral("quick-download-remember-choice"))->checkState(), true);
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("quick-download-confirm")), Qt::LeftButton);
    const std::optional<DownloadConfig> config = awaitTask(std::move(task));
    ASSERT_TRUE(config);
    // The platform's choice as well, which the browser's next item of it starts with.
    EXPECT_TRUE(config->rememberForPlatform);
    // Read after the task is done, so by the time the sheet has given its answer the controller
    // must already hold the remembered choice.
    EXPECT_EQ(controller->state().config.maxResolution, 720);
    EXPECT_EQ(controller->state().config.containerFormat, QStringLiteral("webm"));
    EXPECT_FALSE(controller->state().useManualMode);
    // Written to the preferences file: a new controller over the same file reads it back.
    auto reread = std::make_shared<PreferencesStore>(env.path(QStringLiteral("prefs/preferences.json")));
    // The new controller gets the initial configuration as its preset, which has no limit and mp4.
    // The values 720 and webm can therefore come from nowhere but the file.
    const ActivePresetController again(std::vector<FormatPresetExtended>{controller->state().initialConfig}, reread);
    EXPECT_EQ(again.state().config.maxResolution, 720);
    EXPECT_EQ(again.state().config.containerFormat, QStringLiteral("webm"));
}

TEST_F(QuickDownloadSheetTest, BatchAndAudioOnlyLayouts)
{
    QCoro::Task<std::optional<DownloadConfig>> task;
    QuickDownloadSheet* sheet = openSheet(task, richVideoInfo(), 4);
    ASSERT_TRUE(sheet);
    auto* banner = sheet->findChild<QLabel*>(QStringLiteral("quick-download-batch-banner"));
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->text(), QStringLiteral("Apply to all 4"));
    // A batch offers no remember box, so the lookup has to come back empty.
    EXPECT_FALSE(target(sheet, QStringLiteral("quick-download-remember-choice")));
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("quick-download-confirm")), Qt::LeftButton);
    EXPECT_TRUE(awaitTask(std::move(task))->applyToAll);

    // The variable is free again because its earlier task was moved into awaitTask, so the second
    // sheet can put its own task there.
    QuickDownloadSheet* audio = openSheet(task, audioOnlyVideoInfo());
    ASSERT_TRUE(audio);
    EXPECT_FALSE(target(audio, QStringLiteral("quick-download-mode-video")));
    EXPECT_EQ(audio->state().mode(), QuickDownloadMode::audio);
    // 128 kbps over three minutes of mp3.
    EXPECT_EQ(target(audio, QStringLiteral("quick-download-quality-128 kbps"))->value(), QStringLiteral("~ 2.75 MB"));
    QTest::keyClick(audio, Qt::Key_Escape);
    EXPECT_FALSE(awaitTask(std::move(task)));
}

// The advanced tab with the time range and the subtitles switched on, a subtitle picked and the
// extras open, once its switches, chevrons and chips have come to rest.
bool savePanelWithEverySectionOpen(QuickDownloadSheet& sheet, const QString& file)
{
    // Does what the fixture's click() does, but reports a missing target to the caller instead of
    // asserting.
    auto press = [&sheet](const QString& key) {
        for (auto* t : sheet.findChildren<AccessibleTapTarget*>(key))
            if (t->isVisible()) {
                QTest::mouseClick(t, Qt::LeftButton);
                return true;
            }
        return false;
    };
    if (!press(QStringLiteral("quick-download-tab-advanced"))) {
        ADD_FAILURE() << "tab";
        return false;
    }
    for (const char* key : {"config-section-time-range-switch", "config-section-subtitles-switch"})
        if (!press(QString::fromLatin1(key))) {
            ADD_FAILURE() << key;
            return false;
        }
    const QList<AccessibleTapTarget*> chips = sheet.findChildren<AccessibleTapTarget*>();
    // One chip is enough, and the loop ends right after the click because that click may change
    // the chips the list was taken from. A chip without a checked state counts as not yet picked.
    for (AccessibleTapTarget* chip : chips)
        if (chip->objectName().startsWith(QLatin1String("config-subtitle-chip-")) && chip->isVisible()
            && !chip->checkState().value_or(false)) {
            QTest::mouseClick(chip, Qt::LeftButton);
            break;
        }
    if (!press(QStringLiteral("config-include-auto-translated")))
        return false;
    // A focus mark in the picture would depend on which control was clicked last.
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    QWidget* panel = sheet.findChild<QWidget*>(QStringLiteral("config-preferences-panel"));
    // Waits until no animation object is left under the panel, not merely until none is running,
    // and until the panel has grown to the height it asks for. Saving earlier would catch sections
    // half open.
    if (!panel || !QTest::qWaitFor([panel] {
            return panel->findChildren<QVariantAnimation*>().isEmpty() && panel->height() >= panel->sizeHint().height();
        })) {
        ADD_FAILURE() << "panel " << (panel != nullptr);
        return false;
    }
    return panel->grab().save(file);
}

// The quality rows' columns: titles as wide as the widest height, the best-available title its own
// width, the sizes at most 32% of a row, and every title held within what its row leaves it.
TEST_F(QuickDownloadSheetTest, QualityColumnsFollowTheirRowsWidth)
{
    // Built on the stack without a task, as no answer is needed. The call to show() below names
    // QDialog because the sheet's own static show() hides the inherited one.
    QuickDownloadSheet sheet(QuickDownloadSheetInputs{richVideoInfo(), VideoPlatform::youtube, std::nullopt, 0, std::nullopt},
                             services());
    sheet.resize(680, 760);
    sheet.QDialog::show();
    auto labelOf = [&](const QString& row, const char* part) {
        AccessibleTapTarget* t = target(&sheet, QStringLiteral("quick-download-quality-") + row);
        return t ? t->findChild<QLabel*>(QString::fromLatin1(part)) : nullptr;
    };
    QLabel* best = labelOf(QStringLiteral("Best available"), "row-title");
    QLabel* tall = labelOf(QStringLiteral("2160p"), "row-title");
    QLabel* short_ = labelOf(QStringLiteral("720p"), "row-title");
    QLabel* size = labelOf(QStringLiteral("2160p"), "row-trailing");
    ASSERT_TRUE(best && tall && short_ && size);
    // The labels have no useful width until the first layout, and the column and widest sizes are
    // measured from these widths.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tall->width() > 0 && best->width() > 0; }));
    EXPECT_EQ(tall->width(), short_->width()) << "the heights share one column";
    EXPECT_GT(best->width(), tall->width()) << "the best-available title is not cut to the heights' column";

    AccessibleTapTarget* row = target(&sheet, QStringLiteral("quick-download-quality-2160p"));
    const int column = tall->width();
    const int widest = size->width();
    // The rows are resized directly, so the measured labels stay the same objects. At 300 a size
    // may take 96 pixels, and a size of 60 would leave the title 300 - 60 - 60 - 12 - 92 = 76. At
    // 200 and 120 what remains is below 48, which is the least a title gets.
    for (const int width : {300, 200, 120}) {
        row->resize(width, row->height());
        EXPECT_EQ(size->width(), std::min(widest, int(width * 0.32))) << width;
        EXPECT_EQ(tall->width(), std::min(column, std::max(48, width - 60 - size->width() - 12 - 92))) << width;
    }
    // A title wider than what its row leaves is held to it, and cut with an ellipsis.
    AccessibleTapTarget* bestRow = target(&sheet, QStringLiteral("quick-download-quality-Best available"));
    // Best available has no size, so nothing is taken off for one. The full title needs more than
    // the 48 pixels left, so it ends in an ellipsis.
    bestRow->resize(200, bestRow->height());
    EXPECT_EQ(best->width(), 48) << "200 less 60 and 92 for its tag leaves 48";
    EXPECT_TRUE(best->text().endsWith(QChar(0x2026))) << best->text().toStdString();
}

// The remember box and the mode toggle move to their new state over 120 ms when they change, and
// stand still in a sheet built again for any other reason.
TEST_F(QuickDownloadSheetTest, TheRememberBoxAndTheModeToggleMoveOnlyWhenTheyChange)
{
    QuickDownloadSheet sheet(QuickDownloadSheetInputs{richVideoInfo(), VideoPlatform::youtube, std::nullopt, 0, std::nullopt},
                             services());
    sheet.resize(680, 760);
    sheet.QDialog::show();
    // Gives the durations of the animations now running inside the remember box, found by the name
    // of the animation's grandparent. The list shows in one comparison both that one animation
    // runs and that it lasts 120 ms.
    auto moving = [&sheet] {
        QList<int> durations;
        for (auto* a : sheet.findChildren<QVariantAnimation*>())
            if (a->state() == QAbstractAnimation::Running && a->parent() && a->parent()->parent()
                && a->parent()->parent()->objectName() == QLatin1String("quick-download-remember-choice"))
                durations << a->duration();
        return durations;
    };
    // A sheet that has just been shown must not animate its box into a state it already has.
    EXPECT_EQ(moving(), QList<int>());
    click(&sheet, QStringLiteral("quick-download-remember-choice"));
    EXPECT_EQ(moving(), QList<int>{120});
    ASSERT_TRUE(QTest::qWaitFor([&] { return moving().isEmpty(); }));
    // The mode segments own their animations directly, so the name is tested on the parent here
    // and not on the grandparent.
    auto segmentsMoving = [&sheet] {
        int running = 0;
        for (auto* a : sheet.findChildren<QVariantAnimation*>())
            if (a->state() == QAbstractAnimation::Running && a->duration() == 120 && a->parent()
                && a->parent()->objectName().startsWith(QLatin1String("quick-download-mode-")))
                ++running;
        return running;
    };
    EXPECT_EQ(segmentsMoving(), 0);
    click(&sheet, QStringLiteral("quick-download-mode-audio"));
    // Changing the mode builds the sheet again. The box must come back at rest in its checked
    // state, without playing its change a second time.
    EXPECT_EQ(moving(), QList<int>()) << "a change elsewhere leaves the box at rest";
    EXPECT_EQ(segmentsMoving(), 2) << "the segment left and the segment chosen both move";
    ASSERT_TRUE(QTest::qWaitFor([&] { return segmentsMoving() == 0; }));
    // The opposite case: the box changes, and the two segments must not repeat the move they have
    // just finished.
    click(&sheet, QStringLiteral("quick-download-remember-choice"));
    EXPECT_EQ(segmentsMoving(), 0) << "the toggle stands while the box moves";
    sheet.reject();
}

// A height larger than any disk: once the folder's free space is known the shortage leads the
// line, a warning mark and its words before the free space and the estimate, in the reading order
// of the language.
TEST_F(QuickDownloadSheetTest, AShortageLeadsTheSaveLineWithItsWarningMark)
{
    const QString folder = (tarvo::test::buildDir() + QStringLiteral("/screenshots/quick_download"));
    QDir().mkpath(folder);
    VideoInfo info = richVideoInfo();
    // 2 to the power of 50 bytes is 1024 TB, and since TB is the largest unit it is shown as
    // 1024.0 TB. The cast comes before the shift because an int is too narrow for it.
    info.availableQualities.append(quickQuality(QStringLiteral("4320p"), QStringLiteral("ytdlp:402"), MediaType::video,
                                                qint64(1) << 50));
    struct Case {
        const char* language;
        const char* shot;
        AppThemeData theme;
    };
    for (const Case& c : {Case{"en", "shortage-light", AppTheme::lightTheme()}, Case{"en", "shortage-dark", AppTheme::darkTheme()},
                          Case{"ar", "shortage-arabic", AppTheme::lightTheme()}}) {
        // Names the picture in a failure message, since the same checks run for all three looks.
        SCOPED_TRACE(c.shot);
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(c.language)));
        // The theme is installed before the sheet is opened, so the sheet is built with that
        // theme's colours.
        AppTheme::install(*qApp, c.theme);
        QCoro::Task<std::optional<DownloadConfig>> task;
        QuickDownloadSheet* sheet = openSheet(task, info);
        ASSERT_TRUE(sheet);
        click(sheet, QStringLiteral("quick-download-quality-4320p"));
        const QString freeSpace = l10n(QStringLiteral("configDialog.freeSpace")) + QStringLiteral(": ");
        QLabel* facts = nullptr;
        // The label is looked up again on every poll because it may be replaced when the free
        // space arrives. Its opening words tell that the value is known, which the shortage
        // depends on.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            facts = sheet->findChild<QLabel*>(QStringLiteral("quick-download-space-facts"));
            return facts && facts->text().startsWith(freeSpace);
        }));
        // The words come from the loaded language, so the same check holds in Arabic. The size
        // itself keeps its Latin digits and unit.
        EXPECT_TRUE(facts->text().endsWith(QStringLiteral("  ·  ") + l10n(QStringLiteral("configDialog.estimatedSize"))
                                           + QStringLiteral(": 1024.0 TB")));
        auto* mark = sheet->findChild<QLabel*>(QStringLiteral("quick-download-space-warning-icon"));
        auto* words = sheet->findChild<QLabel*>(QStringLiteral("quick-download-space-warning"));
        ASSERT_TRUE(mark && words);
        EXPECT_FALSE(mark->pixmap().isNull());
        EXPECT_EQ(words->text(), l10n(QStringLiteral("configDialog.notEnoughSpace")));
        if (QLatin1String(c.language) == QLatin1String("en")) {
            EXPECT_EQ(words->text(), QStringLiteral("Not enough space"));
        }
        const bool rtl = QLatin1String(c.language) == QLatin1String("ar");
        // Compares the left edges on the screen and turns the comparison round for Arabic, so that
        // leading means first in reading order and not simply further left.
        const auto leads = [rtl](QWidget* a, QWidget* b) {
            const int ax = a->mapToGlobal(QPoint()).x();
            const int bx = b->mapToGlobal(QPoint()).x();
            return rtl ? ax > bx : ax < bx;
        };
        EXPECT_TRUE(leads(mark, words));
        EXPECT_TRUE(leads(words, facts));
        ASSERT_TRUE(sheet->grab().save(folder + QLatin1Char('/') + QLatin1String(c.shot) + QStringLiteral(".png")));
        sheet->reject();
        EXPECT_FALSE(awaitTask(std::move(task)));
    }
}

// A click on a quality row builds the rows anew; the new rows keep each title whole and clear of
// its radio mark and its tag, and each size whole, as the rows first shown do.
TEST_F(QuickDownloadSheetTest, QualityRowsBuiltAfterAClickKeepTitlesTagsAndSizesWhole)
{
    // The extra height gives a size of 1024.0 TB, wider than the others, which puts more pressure
    // on the row's columns.
    VideoInfo info = richVideoInfo();
    info.availableQualities.append(quickQuality(QStringLiteral("4320p"), QStringLiteral("ytdlp:402"), MediaType::video,
                                                qint64(1) << 50));
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(language)));
        // Loading a language also sets the application's layout direction, so this is read after
        // the load.
        const bool rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;
        AppTheme::install(*qApp, AppTheme::lightTheme());
        QCoro::Task<std::optional<DownloadConfig>> task;
        QuickDownloadSheet* sheet = openSheet(task, info);
        ASSERT_TRUE(sheet);
        click(sheet, QStringLiteral("quick-download-quality-4320p"));
        ASSERT_EQ(sheet->state().selectedHeight(), 4320);
        // The row's object name contains its translated title, so the key has to be put together
        // after the language is loaded.
        const QString bestKey = QStringLiteral("quick-download-quality-") + l10n(QStringLiteral("configDialog.bestAvailable"));
        // 48 pixels is the least width that a title is held to. A wider one shows that the new row
        // has been laid out with its real width, and measuring before that would report a cut
        // title.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            AccessibleTapTarget* best = target(sheet, bestKey);
            return best && best->findChild<QLabel*>(QStringLiteral("row-title"))->width() > 48;
        }));
        // Lets layout work that is still queued finish before positions are compared.
        QApplication::processEvents();
        // A label that shortens its text shows just what fits, so its full text is measured.
        // Comparing the shown text would always pass, even when the title is cut.
        const auto textWidth = [](QLabel* label) {
            auto* elided = dynamic_cast<ElidedLabel*>(label);
            return QFontMetrics(label->font()).horizontalAdvance(elided ? elided->fullText() : label->text());
        };
        // Start and end in window coordinates, so that widgets with different parents can be
        // compared.
        const auto span = [](QWidget* w) {
            const int x = w->mapTo(w->window(), QPoint()).x();
            return std::pair{x, x + w->width()};
        };
        int rows = 0;
        for (const QString& key : {bestKey, QStringLiteral("quick-download-quality-4320p"), QStringLiteral("quick-download-quality-1080p")}) {
            SCOPED_TRACE(key.toStdString());
            AccessibleTapTarget* row = target(sheet, key);
            ASSERT_TRUE(row);
            auto* radio = row->findChild<QWidget*>(QStringLiteral("row-radio"));
            auto* title = row->findChild<QLabel*>(QStringLiteral("row-title"));
            auto* tag = row->findChild<QLabel*>(QStringLiteral("row-tag"));
            auto* size = row->findChild<QLabel*>(QStringLiteral("row-trailing"));
            ASSERT_TRUE(radio && title && tag);
            // The contents rectangle is used because margins take space from the text.
            EXPECT_GE(title->contentsRect().width(), textWidth(title)) << "the title is cut";
            const auto [radioStart, radioEnd] = span(radio);
            const auto [titleStart, titleEnd] = span(title);
            const auto [tagStart, tagEnd] = span(tag);
            // In reading order: the radio mark, the title, then the tag.
            if (rightToLeft) {
                EXPECT_LE(titleEnd, radioStart) << "the title runs under the radio mark";
                EXPECT_LE(tagEnd, titleStart) << "the tag runs into the title";
            } else {
                EXPECT_LE(radioEnd, titleStart) << "the title runs under the radio mark";
                EXPECT_LE(titleEnd, tagStart) << "the title runs into the tag";
            }
            // The best-available row has no size, so the checks on it are left out there.
            if (size) {
                EXPECT_GE(size->contentsRect().width(), textWidth(size)) << size->text().toStdString() << " is cut";
                const auto [sizeStart, sizeEnd] = span(size);
                // In Arabic the order is mirrored, so the size must end before the tag starts and
                // must not pass the left end of the row.
                EXPECT_TRUE(rightToLeft ? sizeEnd <= tagStart : tagEnd <= sizeStart) << "the size runs into the tag";
                EXPECT_TRUE(rightToLeft ? sizeStart >= span(row).first : sizeEnd <= span(row).second)
                    << "the size runs past the row";
            }
            ++rows;
        }
        EXPECT_EQ(rows, 3);
        sheet->reject();
        EXPECT_FALSE(awaitTask(std::move(task)));
    }
    // The language belongs to the process, so it is put back here for tests that load none
    // themselves.
    Localization::instance().load(QStringLiteral("en"));
}

TEST_F(QuickDownloadSheetTest, Screenshots)
{
    const QString folder = (tarvo::test::buildDir() + QStringLiteral("/screenshots/quick_download"));
    QDir().mkpath(folder);
    for (const auto& [name, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()},
                                      std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
        AppTheme::install(*qApp, theme);
        QuickDownloadSheet sheet(QuickDownloadSheetInputs{richVideoInfo(), VideoPlatform::youtube, std::nullopt, 0, std::nullopt},
                                 services());
        sheet.resize(680, 760);
        sheet.QDialog::show();
        // Gives the sheet a moment to lay itself out and paint before it is grabbed.
        QTest::qWait(20);
        ASSERT_TRUE(sheet.grab().save(folder + QStringLiteral("/video-") + name + QStringLiteral(".png")));
        // Under the theme's button rule the Download button keeps its size and its whole text.
        auto* confirm = sheet.findChild<LeadingIconButton*>(QStringLiteral("quick-download-confirm"));
        ASSERT_TRUE(confirm);
        // A style sheet can override a button's own minimum size, so the size is measured with the
        // theme installed. The shown text is checked as well, because a button of the right size
        // could still shorten its label.
        EXPECT_GE(confirm->width(), 172);
        EXPECT_GE(confirm->height(), 52);
        EXPECT_EQ(confirm->placement().shownText, QStringLiteral("Download"));
        auto* formats = sheet.findChild<QPushButton*>(QStringLiteral("quick-download-format-menu"));
        ASSERT_TRUE(formats && formats->menu());
        // The menu is measured without being opened. It has to take on its style and its size
        // first, otherwise the item rectangles would not yet be those the user sees.
        formats->menu()->ensurePolished();
        formats->menu()->adjustSize();
        for (QAction* item : formats->menu()->actions()) {
            if (!item->isSeparator()) {
                EXPECT_EQ(formats->menu()->actionGeometry(item).height(), 48) << item->text().toStdString();
            }
        }
        // Each playback platform shows a picture of its own device (a name the icons lack would
        // give every item the same dot).
        QList<QImage> platformIcons;
        for (QAction* item : formats->menu()->actions())
            if (item->data().toString().startsWith(QLatin1String("platform:")))
                platformIcons << item->icon().pixmap(20, 20).toImage();
        ASSERT_EQ(platformIcons.size(), 4);
        // Compares each pair of the four pictures once, six comparisons in all, so two platforms
        // with the same picture are named by their positions.
        for (qsizetype i = 0; i < platformIcons.size(); ++i) {
            EXPECT_FALSE(platformIcons[i].isNull()) << i;
            for (qsizetype j = i + 1; j < platformIcons.size(); ++j)
                EXPECT_NE(platformIcons[i], platformIcons[j]) << i << " and " << j;
        }
        ASSERT_TRUE(formats->menu()->grab().save(folder + QStringLiteral("/format-menu-") + name + QStringLiteral(".png")));
        click(&sheet, QStringLiteral("quick-download-mode-audio"));
        // The mode toggle moves for 120 ms. Grabbing earlier would save the segments halfway
        // between their two states.
        ASSERT_TRUE(QTest::qWaitFor([&sheet] {
            for (auto* a : sheet.findChildren<QVariantAnimation*>())
                if (a->state() == QAbstractAnimation::Running && a->duration() == 120)
                    return false;
            return true;
        }));
        ASSERT_TRUE(sheet.grab().save(folder + QStringLiteral("/audio-") + name + QStringLiteral(".png")));
        click(&sheet, QStringLiteral("quick-download-tab-advanced"));
        QTest::qWait(20);
        ASSERT_TRUE(sheet.grab().save(folder + QStringLiteral("/advanced-") + name + QStringLiteral(".png")));
        // The mode buttons are on the basic tab, so the test goes back there to choose video
        // before it opens the advanced tab again.
        click(&sheet, QStringLiteral("quick-download-tab-basic"));
        click(&sheet, QStringLiteral("quick-download-mode-video"));
        click(&sheet, QStringLiteral("quick-download-tab-advanced"));
        click(&sheet, QStringLiteral("config-section-subtitles"));
        QTest::qWait(20);
        ASSERT_TRUE(sheet.grab().save(folder + QStringLiteral("/subtitle-") + name + QStringLiteral(".png")));
        ASSERT_TRUE(savePanelWithEverySectionOpen(sheet, folder + QStringLiteral("/panel-") + name + QStringLiteral(".png")));
        sheet.reject();
    }
}

// A folder longer than its row is cut with an ellipsis; the tabs show a line under them and no
// box, in the accent colour for the visible tab and the focus colour for the focused one; the
// format button is announced as the chosen value.
TEST_F(QuickDownloadSheetTest, ALongFolderIsCutTabsAreUnderlinedAndTheFormatButtonIsAnnouncedAsChosen)
{
    // Two folder names of 80 characters make the path far longer than the row, while each name
    // stays within the usual limit of a file system. The settings are changed before the sheet is
    // built, and the services read them when asked.
    settings.downloadPath = env.path(QStringLiteral("save/") + QString(80, QLatin1Char('d')) + QStringLiteral("/") +
                                     QString(80, QLatin1Char('e')));
    QDir().mkpath(settings.downloadPath);
    QuickDownloadSheet sheet(QuickDownloadSheetInputs{richVideoInfo(), VideoPlatform::youtube, std::nullopt, 0, std::nullopt},
                             services());
    sheet.resize(560, 760);
    sheet.QDialog::show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));

    auto* path = sheet.findChild<QLabel*>(QStringLiteral("quick-download-save-path"));
    ASSERT_TRUE(path);
    // The label shortens its text once it knows its width, so the ellipsis is waited for. The
    // check after it makes sure that the cut label also ends inside the sheet.
    EXPECT_TRUE(QTest::qWaitFor([&] { return path->text().endsWith(QChar(0x2026)); })) << path->text().toStdString();
    EXPECT_LE(path->mapTo(&sheet, QPoint(path->width(), 0)).x(), sheet.width());

    auto* menuButton = sheet.findChild<QPushButton*>(QStringLiteral("quick-download-format-menu"));
    ASSERT_TRUE(menuButton);
    QAccessibleInterface* announced = QAccessible::queryAccessibleInterface(menuButton);
    ASSERT_TRUE(announced);
    // A screen reader has to hear the chosen format, so the accessible name must equal the visible
    // text, and the text must not be empty or both could match by being blank.
    EXPECT_EQ(announced->text(QAccessible::Name), menuButton->text());
    EXPECT_FALSE(menuButton->text().isEmpty());
    EXPECT_TRUE(announced->state().selected);

    const AppSemanticColors roles = AppTheme::installed().roles;
    AccessibleTapTarget* basic = target(&sheet, QStringLiteral("quick-download-tab-basic"));
    AccessibleTapTarget* advanced = target(&sheet, QStringLiteral("quick-download-tab-advanced"));
    ASSERT_TRUE(basic && advanced);
    // The tab is cut out of a grab of the whole sheet, so the picture holds what the sheet paints
    // behind it as well.
    auto look = [&sheet](QWidget* tab) { return sheet.grab(QRect(tab->mapTo(&sheet, QPoint(0, 0)), tab->size())).toImage(); };
    // One pixel in the middle of the bottom row stands for the underline, and one near the left
    // side at half height for a box. A box would colour that second pixel, a mere underline does
    // not.
    auto bottomMiddle = [](const QImage& image) { return QColor(image.pixel(image.width() / 2, image.height() - 1)); };
    auto edge = [](const QImage& image) { return QColor(image.pixel(1, image.height() / 2)); };
    // Focus is parked on the Download button first, so that neither tab shows the focus colour in
    // the first two pictures.
    sheet.findChild<QPushButton*>(QStringLiteral("quick-download-confirm"))->setFocus();
    QImage visibleTab = look(basic);
    QImage otherTab = look(advanced);
    EXPECT_EQ(bottomMiddle(visibleTab), QColor::fromRgba(roles.accent));
    EXPECT_NE(bottomMiddle(otherTab), QColor::fromRgba(roles.accent));
    EXPECT_EQ(edge(visibleTab), edge(otherTab)) << "the visible tab is boxed";
    // The focus is set with the Tab reason because the mark is meant for keyboard use. That it is
    // shown is asserted before its colour is read.
    advanced->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(advanced->isFocusShown());
    QImage focusedTab = look(advanced);
    EXPECT_EQ(bottomMiddle(focusedTab), QColor::fromRgba(roles.focus));
    EXPECT_EQ(edge(focusedTab), edge(otherTab)) << "the focused tab is boxed";
    sheet.reject();
}

// The batch banner leads its text with the playlist-check icon, at the reading start, in both
// themes and in Arabic.
TEST_F(QuickDownloadSheetTest, TheBatchBannerLeadsWithItsIcon)
{
    const QString folder = (tarvo::test::buildDir() + QStringLiteral("/screenshots/quick_download"));
    QDir().mkpath(folder);
    const struct {
        const char* name;
        const char* language;
        AppThemeData theme;
    } looks[] = {{"light", "en", AppTheme::lightTheme()}, {"dark", "en", AppTheme::darkTheme()}, {"arabic", "ar", AppTheme::lightTheme()}};
    // Each round loads its language and its theme before the sheet is built. The remaining count
    // of 4 is what makes the banner appear.
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        Localization::instance().load(QString::fromLatin1(look.language));
        AppTheme::install(*qApp, look.theme);
        QuickDownloadSheet sheet(QuickDownloadSheetInputs{richVideoInfo(), VideoPlatform::youtube, std::nullopt, 4, std::nullopt},
                                 services());
        sheet.resize(680, 760);
        sheet.QDialog::show();
        auto* icon = sheet.findChild<QLabel*>(QStringLiteral("quick-download-batch-icon"));
        auto* text = sheet.findChild<QLabel*>(QStringLiteral("quick-download-batch-banner"));
        ASSERT_TRUE(icon && text);
        // The banner wraps at the body text's line height.
        auto* spaced = dynamic_cast<SpacedLabel*>(text);
        ASSERT_TRUE(spaced) << "the banner is drawn with the font's own spacing";
        EXPECT_EQ(spaced->lineHeight(), AppTypography::textTheme().bodyMedium.lineHeight);
        EXPECT_TRUE(spaced->wordWrap());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        EXPECT_FALSE(icon->pixmap().isNull());
        const int iconX = icon->mapTo(&sheet, QPoint(0, 0)).x();
        const int textX = text->mapTo(&sheet, QPoint(0, 0)).x();
        // The direction is asked of the application and not taken from the look's name, so the
        // check follows what the language really set.
        if (QGuiApplication::layoutDirection() == Qt::RightToLeft) {
            EXPECT_GT(iconX, textX) << "the icon starts the banner at the right";
        } else {
            EXPECT_LT(iconX, textX) << "the icon starts the banner at the left";
        }
        ASSERT_TRUE(sheet.grab().save(folder + QStringLiteral("/batch-") + QLatin1String(look.name) + QStringLiteral(".png")));
        sheet.reject();
    }
    Localization::instance().load(QStringLiteral("en"));
    AppTheme::install(*qApp, AppTheme::lightTheme());
}

TEST_F(QuickDownloadSheetTest, InArabicTheHeaderReadsFromTheRightWithItsLatinTitleAndLink)
{
    const QString folder = (tarvo::test::buildDir() + QStringLiteral("/screenshots/quick_download"));
    QDir().mkpath(folder);
    // As the program shows it: the theme installed, then the language switched while it runs.
    for (const auto& [look, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()},
                                      std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
        SCOPED_TRACE(look.toStdString());
        AppTheme::install(*qApp, theme);
        Localization::instance().load(QStringLiteral("en"));
        // Counts the signal to show that the switch took place, and took place once, while the
        // program was running. The other tests load a language directly before they open a sheet.
        QSignalSpy switched(&Localization::instance(), &Localization::languageChanged);
        Localization::instance().setLanguage(QStringLiteral("ar"), nullptr);
        ASSERT_EQ(switched.count(), 1);
        ASSERT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        QuickDownloadSheet sheet(QuickDownloadSheetInputs{richVideoInfo(), VideoPlatform::youtube, std::nullopt, 0, std::nullopt},
                                 services());
        sheet.resize(680, 760);
        sheet.QDialog::show();
        QTest::qWait(20);
        ASSERT_TRUE(sheet.grab().save(folder + QStringLiteral("/video-arabic-%1.png").arg(look)));
        {
            // The second sheet lives in a scope of its own, so it is gone before the header of the
            // first one is measured. It is needed because saving the panel switches tabs and opens
            // sections.
            QuickDownloadSheet advanced(QuickDownloadSheetInputs{richVideoInfo(), VideoPlatform::youtube, std::nullopt, 0, std::nullopt},
                                        services());
            advanced.resize(680, 760);
            advanced.QDialog::show();
            ASSERT_TRUE(savePanelWithEverySectionOpen(advanced, folder + QStringLiteral("/panel-arabic-%1.png").arg(look)));
            advanced.reject();
        }
        auto* thumbnail = sheet.findChild<QWidget*>(QStringLiteral("quick-download-source-thumbnail"));
        auto* title = sheet.findChild<QLabel*>(QStringLiteral("quick-download-source-title"));
        auto* url = sheet.findChild<QLabel*>(QStringLiteral("quick-download-source-url"));
        auto* close = sheet.findChild<QWidget*>(QStringLiteral("quick-download-close"));
        ASSERT_TRUE(thumbnail && title && url && close);
        auto left = [&](QWidget* w) { return w->mapTo(&sheet, QPoint(0, 0)).x(); };
        // The mapped x is a widget's left edge. The picture must begin at or beyond the title's
        // right edge, while the close button has to end at or before its left edge.
        EXPECT_GT(left(thumbnail), left(title) + title->width() - 1) << "the picture starts the header at the right";
        EXPECT_LT(left(close) + close->width(), left(title) + 1) << "the close button ends it at the left";
        // The Latin title and link start at the right edge of their column, not at its left.
        for (QLabel* label : {title, url}) {
            // Works out where the text falls inside the label with its own font and alignment. The
            // label's rectangle alone would not tell, since it fills the column whichever side the
            // text keeps to. Two pixels are allowed for the font's side space.
            const QRect painted = label->fontMetrics().boundingRect(label->contentsRect(), label->alignment(), label->text());
            EXPECT_GE(painted.right(), label->contentsRect().right() - 2) << label->text().toStdString();
        }
    }
    Localization::instance().load(QStringLiteral("en"));
}

// The first and last columns of a label's painted text, read from its pixels.
std::pair<int, int> sizeLabelInkColumns(QLabel* label)
{
    const QImage image = label->grab().toImage();
    const QColor background = image.pixelColor(0, 0);
    int first = image.width();
    int last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // Lightness runs from 0 to 255. A difference of more than 60 skips the faint edges of
            // smoothed letters and works on light and dark backgrounds alike.
            if (std::abs(c.lightness() - background.lightness()) > 60) {
                first = std::min(first, x);
                last = std::max(last, x);
                // One marked pixel settles the column, so the rest of it is not read.
                break;
            }
        }
    return {first, last};
}

// The sizes of the quality rows end where the language ends its lines, one under the other: at
// the right in English, at the left in Arabic, whatever the length of each size.
TEST_F(QuickDownloadSheetTest, QualitySizesEndWhereTheLanguageEndsItsLines)
{
    for (const char* language : {"en", "ar"}) {
        Localization::instance().load(QString::fromLatin1(language));
        const bool rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;
        QuickDownloadSheet sheet(QuickDownloadSheetInputs{richVideoInfo(), VideoPlatform::youtube, std::nullopt, 0, std::nullopt},
                                 services());
        sheet.resize(680, 760);
        sheet.QDialog::show();
        int sizes = 0;
        // The four sizes differ in length, which is what makes the check useful: texts of equal
        // length would line up on both sides.
        for (const char* row : {"2160p", "1440p", "1080p", "720p"}) {
            AccessibleTapTarget* t = target(&sheet, QStringLiteral("quick-download-quality-") + QString::fromLatin1(row));
            QLabel* size = t ? t->findChild<QLabel*>(QStringLiteral("row-trailing")) : nullptr;
            ASSERT_TRUE(size) << language << " " << row;
            ASSERT_TRUE(QTest::qWaitFor([&] { return size->width() > 0; }));
            const auto [first, last] = sizeLabelInkColumns(size);
            // Catches a label without visible text, whose values could otherwise satisfy the
            // comparison for one of the languages.
            ASSERT_LE(first, last) << language << " " << row << ": no text painted";
            // Both sides allow two pixels: columns count from 0, so a text that ends at the very
            // edge has its last column at width - 1, and width - 3 is two short of that.
            if (rightToLeft)
                EXPECT_LE(first, 2) << row << " " << size->text().toStdString() << " starts " << first << " px in";
            else
                EXPECT_GE(last, size->width() - 3) << row << " " << size->text().toStdString() << " ends at " << last
                                                   << " of " << size->width();
            ++sizes;
        }
        EXPECT_EQ(sizes, 4);
        sheet.reject();
    }
    Localization::instance().load(QStringLiteral("en"));
}

// Adds nothing to StartTest and exists to give these tests a name of their own. The media server,
// the save folder, the analysis, the use case and the repository they use come from that base.
class QuickDownloadSheetRealAnalysis : public StartTest {};

TEST_F(QuickDownloadSheetRealAnalysis, AnAnalysisByYtDlpOpensAndDownloadsItsOwnQuality)
{
    server.routeFile(QStringLiteral("/clip.mp4"), TestMedia::mp4(2), "video/mp4");
    const VideoInfo info = analyse(QStringLiteral("/clip.mp4"));
    ASSERT_FALSE(info.availableQualities.isEmpty());
    // Just the settings callback is filled in, so the sheet has to open and answer without a
    // preset, a way to remember one or a folder picker.
    QuickDownloadSheetServices services;
    SettingsState settings;
    settings.downloadPath = save;
    // Straight into the chosen folder, without the platform subfolders.
    settings.usePlatformSubfolders = false;
    // Captures a copy, so the callback does not depend on the local variable or on later changes
    // to it.
    services.settings = [settings] { return settings; };
    QCoro::Task<std::optional<DownloadConfig>> task =
        QuickDownloadSheet::show(nullptr, info, VideoPlatform::unknown, services);
    QuickDownloadSheet* sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<QuickDownloadSheet*>(w); s && s->isVisible())
                sheet = s;
        return sheet != nullptr;
    }));
    EXPECT_EQ(sheet->state().mode(), QuickDownloadMode::video);
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("quick-download-confirm")), Qt::LeftButton);
    const std::optional<DownloadConfig> config = awaitTask(std::move(task));
    ASSERT_TRUE(config);
    ASSERT_EQ(config->selectedQualities.size(), 1);
    // The quality handed back must be one that this analysis offered. One made up by the sheet
    // could carry an id that yt-dlp does not know for this link.
    EXPECT_TRUE(info.availableQualities.contains(config->selectedQualities.first()));
}

// The home screen's road asks through the sheet in manual mode: closing it starts nothing, and
// what Download returns is what is started.
TEST_F(QuickDownloadSheetRealAnalysis, ManualModeAsksTheSheetAndStartsItsChoice)
{
    server.routeFile(QStringLiteral("/clip.mp4"), TestMedia::mp4(2), "video/mp4");
    SettingsState settings;
    settings.downloadPath = save;
    // Straight into the chosen folder, without the platform subfolders.
    settings.usePlatformSubfolders = false;
    struct Call {
        QString url;
        QString sourceUrl;
    };
    QList<Call> calls;
    // Starts empty, which is the answer of a closed sheet, and is filled before the second round.
    // The callback below reads it each time it is asked.
    std::optional<DownloadConfig> answer;
    HomeScreenDependencies deps;
    deps.analyse = [this](QString url) { return analysis->call(url); };
    // The fixture keeps ownership of the use case, so this pointer gets a deleter that does
    // nothing. With the normal one the object would be deleted twice.
    deps.start.startDownload = std::shared_ptr<StartDownloadUseCase>(useCase.get(), [](StartDownloadUseCase*) {});
    deps.repository = repository;
    deps.settings = [settings] { return settings; };
    // The second value switches manual mode on, and that is what sends the start through the
    // question.
    deps.activePreset = [] { return HomePresetChoice{FormatPresetExtended{}, true}; };
    // Holds references to calls and answer, and the coroutine uses them when it runs. Both are
    // declared before the home screen, so they are destroyed after it.
    deps.start.chooseDownloadConfig = [&](QWidget*, VideoInfo info, QString sourceUrl) -> QCoro::Task<std::optional<DownloadConfig>> {
        calls.append(Call{info.url, sourceUrl});
        co_return answer;
    };
    HomeScreen home(std::move(deps));
    const QString link = server.url(QStringLiteral("/clip.mp4")).toString();

    home.urlField()->setText(link);
    // Awaits a whole run with a real yt-dlp analysis, which is why the time allowed is this long.
    awaitTask(home.startDownloadFromHeader(), std::chrono::seconds(120));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().url, link);
    // The question was asked once and answered with nothing, so no record may exist, and the link
    // stays in the field for another try.
    EXPECT_TRUE(awaitTask(repository->getAllDownloads()).dataOrNull()->isEmpty());
    EXPECT_EQ(home.urlField()->text(), link);

    const VideoInfo info = analyse(QStringLiteral("/clip.mp4"));
    DownloadConfig chosen;
    chosen.selectedQualities = {info.availableQualities.first()};
    // The container and the folder both differ from the settings, so finding them in the finished
    // download shows that the answer was used and not the defaults.
    chosen.containerFormatOverride = ContainerFormatPreference::mkv;
    chosen.savePathOverride = save + QStringLiteral("/chosen");
    answer = chosen;
    awaitTask(home.startDownloadFromHeader(), std::chrono::seconds(120));
    ASSERT_EQ(calls.size(), 2);
    const QList<DownloadEntity> rows = *awaitTask(repository->getAllDownloads()).dataOrNull();
    ASSERT_EQ(rows.size(), 1);
    // Paths are cleaned on both sides, so a doubled or trailing separator does not count as a
    // difference.
    EXPECT_EQ(QDir::cleanPath(rows.first().savePath), QDir::cleanPath(save + QStringLiteral("/chosen")));
    // The start returns before the download is finished, so the record is waited for and then read
    // again for its final file name.
    ASSERT_TRUE(waitForRecord(rows.first().id, [](const DownloadEntity& d) { return d.status == DownloadStatus::completed; }));
    const DownloadEntity done = read(rows.first().id);
    EXPECT_TRUE(done.filename.endsWith(QStringLiteral(".mkv"))) << done.filename.toStdString();
    EXPECT_FALSE(TestMedia::probe(QDir(done.savePath).filePath(done.filename)).isEmpty());
}

// A platform's remembered choice decides a link that the preset leaves open: the quality it names
// is the one downloaded, not the first one offered, and the sheet is not asked.
TEST_F(QuickDownloadSheetRealAnalysis, ASavedPlatformChoiceDownloadsTheQualityItNames)
{
    const QString master = hlsMasterPlaylist({240, 360});
    ASSERT_FALSE(master.isEmpty());
    routeHlsFolder(server, master, QStringLiteral("/hls"));
    const VideoInfo info = analyse(QStringLiteral("/hls/master.m3u8"));
    QList<Quality> videos;
    for (const Quality& q : info.availableQualities)
        if (q.mediaType == MediaType::video)
            videos << q;
    ASSERT_GE(videos.size(), 2);
    // These checks set up the proof: the first quality offered is a video, and the remembered one
    // is the last video with another label. Taking the first offer could then not pass by chance.
    ASSERT_EQ(info.availableQualities.first().qualityText, videos.first().qualityText);
    const Quality remembered = videos.last();
    ASSERT_NE(remembered.qualityText, videos.first().qualityText);

    SettingsState settings;
    settings.downloadPath = save;
    settings.usePlatformSubfolders = false;
    // A preset for another platform matches nothing here, so the remembered choice decides.
    FormatPresetExtended scoped;
    scoped.platformScope = QStringLiteral("youtube");
    PlatformQualityPreference preference;
    // Matches the platform of a link to the local server, which belongs to none of the known
    // sites.
    preference.platform = VideoPlatform::unknown;
    preference.qualityText = remembered.qualityText;
    preference.mediaType = MediaType::video;
    int asked = 0;
    HomeScreenDependencies deps;
    deps.analyse = [this](QString url) { return analysis->call(url); };
    deps.start.startDownload = std::shared_ptr<StartDownloadUseCase>(useCase.get(), [](StartDownloadUseCase*) {});
    deps.repository = repository;
    deps.settings = [settings] { return settings; };
    // Manual mode is off here, so the sheet is not asked for that reason either.
    deps.activePreset = [scoped] { return HomePresetChoice{scoped, false}; };
    deps.start.chooseDownloadConfig = [&](QWidget*, VideoInfo, QString) -> QCoro::Task<std::optional<DownloadConfig>> {
        // Counts the questions and answers with nothing. Had the question been asked, no download
        // would start and the check on the rows would fail too.
        ++asked;
        co_return std::nullopt;
    };
    // What the shell's composition does with the platform's stored preference.
    deps.start.savedPlatformChoice = [preference](const VideoInfo& result) -> std::optional<SavedPlatformStart> {
        const std::optional<Quality> quality = savedChoiceQuality(preference, result);
        // An empty result means that this analysis does not offer the remembered quality, and the
        // home screen then gets no saved choice to start with.
        if (!quality)
            return std::nullopt;
        return SavedPlatformStart{*quality, buildConfigFromPreference(preference, *quality)};
    };
    HomeScreen home(std::move(deps));

    home.urlField()->setText(server.url(QStringLiteral("/hls/master.m3u8")).toString());
    awaitTask(home.startDownloadFromHeader(), std::chrono::seconds(120));
    EXPECT_EQ(asked, 0);
    const QList<DownloadEntity> rows = *awaitTask(repository->getAllDownloads()).dataOrNull();
    ASSERT_EQ(rows.size(), 1);
    ASSERT_TRUE(waitForRecord(rows.first().id, [](const DownloadEntity& d) { return d.status == DownloadStatus::completed; }))
        << toDbString(read(rows.first().id).status).toStdString();
    const DownloadEntity done = read(rows.first().id);
    // The label in the record shows what was asked for. The probe below reads the finished file,
    // because a right label would not prove that the right stream was fetched.
    EXPECT_EQ(done.qualityLabel.value_or(QString()), remembered.qualityText);
    const QJsonObject probed = TestMedia::probe(QDir(done.savePath).filePath(done.filename));
    // Without this flag a file that has no video stream would pass, since the loop would then
    // compare nothing.
    bool heightSeen = false;
    for (const QJsonValue& stream : probed.value(QStringLiteral("streams")).toArray())
        if (stream.toObject().value(QStringLiteral("codec_type")).toString() == QLatin1String("video")) {
            // A missing height in the probe reads as 0, and a label without a height gives -1, so
            // two unknown values do not count as equal.
            EXPECT_EQ(stream.toObject().value(QStringLiteral("height")).toInt(), preferenceQualityHeight(remembered).value_or(-1))
                << remembered.qualityText.toStdString();
            heightSeen = true;
        }
    EXPECT_TRUE(heightSeen);
}

} // namespace
} // namespace tarvo::test
