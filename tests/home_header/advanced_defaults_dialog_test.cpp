// The advanced download defaults on a real preferences file, through the application's own
// active preset holder and a transient one.
#include "core/logging/app_logger.h"

#include <gtest/gtest.h>
#include "core/binaries/binary_providers.h"
#include "core/l10n/localization.h"
#include "core/providers/provider_container.h"
#include "features/home/presentation/providers/home_preset_composition.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/brand_switch.h"
#include "core/widgets/elided_label.h"
#include "core/theme/app_typography.h"
#include "core/theme/app_theme.h"
#include "core/theme/desktop_appearance.h"
#include "features/home/presentation/header/advanced_defaults_controls.h"
#include "features/home/presentation/header/advanced_download_defaults_dialog.h"
#include "features/home/presentation/header/controller_preset_access.h"
#include "features/home/presentation/header/language_preference.h"
#include "features/settings/presentation/providers/settings_notifier.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QComboBox>
#include <QCoroFuture>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QVBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QResizeEvent>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include "support/test_paths.h"

using namespace tarvo;
using namespace tarvo::test;

namespace {

using D = AdvancedDownloadDefaultsDialog;

QString tr(const QString& key) { return Localization::instance().tr(key); }

// Sets the three fields the format rules look at and leaves the rest of the preset at its
// defaults, so a case that needs more, such as a playback target, sets it afterwards.
FormatPresetExtended configWith(const QString& container, bool audio = false, QString videoCodec = "auto")
{
    FormatPresetExtended config;
    config.containerFormat = container;
    config.audioOnly = audio;
    config.videoCodec = std::move(videoCodec);
    return config;
}

TEST(AdvancedDefaultsRules, StoredValuesAreShownAsTheFormCanOfferThem)
{
    // The language has to be loaded before the table below, because its expected texts are looked
    // up while the table is being built.
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    struct Case {
        const char* name;
        FormatPresetExtended config;
        QString format;
        QString videoCodec;
        QString summaryCodec;
    };
    // A preset for a playback target still carries a plain container. Its normalized format
    // therefore stays mp4, and the target shows up in formatChoice as platform:ios.
    FormatPresetExtended ios = configWith("mp4");
    ios.playbackTarget = PlaybackPlatformTarget::ios;
    const Case cases[] = {
        {"webm keeps no h264", configWith("webm", false, "h264"), "webm", "auto", tr("home.advancedDefaults.automatic")},
        {"mkv keeps av1", configWith("mkv", false, "av1"), "mkv", "av1", "AV1"},
        {"audio auto shows mp3", configWith("auto", true), "mp3", "auto", tr("home.advancedDefaults.mp3Transcode")},
        {"audio mp4 shows mp3", configWith("mp4", true), "mp3", "auto", tr("home.advancedDefaults.mp3Transcode")},
        {"audio flac", configWith("flac", true), "flac", "auto", "FLAC"},
        {"video 3gp shows mp4", configWith("3gp"), "mp4", "auto", tr("home.advancedDefaults.automatic")},
        {"video auto stays", configWith("auto"), "auto", "auto", tr("home.advancedDefaults.automatic")},
        {"target", ios, "mp4", "auto", tr("home.advancedDefaults.automatic")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(D::normalizedFormat(c.config), c.format);
        EXPECT_EQ(D::normalizedVideoCodec(c.config), c.videoCodec);
        // An audio preset is summed up by its format and a video preset by its codec. The audio
        // row stored as mp4, for example, normalizes to mp3 and must then read as the mp3
        // transcode text.
        EXPECT_EQ(c.config.audioOnly ? D::fixedAudioCodecText(c.format) : D::videoCodecLabel(c.videoCodec), c.summaryCodec);
    }
    EXPECT_EQ(D::formatChoice(ios), "platform:ios");
    EXPECT_EQ(D::formatChoiceLabel("platform:macos"), "macOS");
    // Both heights get the same prefix, but 2160 also gets its familiar name in brackets while
    // 1600 stays a bare number.
    EXPECT_EQ(D::videoQualityLabel(1600), tr("home.advancedDefaults.maximum") + " 1600p");
    EXPECT_EQ(D::videoQualityLabel(2160), tr("home.advancedDefaults.maximum") + " 2160p (4K)");

    struct Place {
        std::optional<QString> location;
        QString choice;
        std::optional<QString> segment;
    };
    // Backslash paths must split on any platform, and a trailing separator must not yield an empty
    // name: both spellings of the Clips folder give Clips. A path made of separators alone has no
    // last segment at all.
    const Place places[] = {{std::nullopt, "downloads", std::nullopt},
                            {QString("/home/u/Downloads"), "downloads", "Downloads"},
                            {QString("/home/u/Desktop"), "desktop", "Desktop"},
                            {QString("D:\\Media\\Clips"), "previous", "Clips"},
                            {QString("D:\\Media\\Clips\\"), "previous", "Clips"},
                            {QString("///"), "previous", std::nullopt}};
    for (const Place& p : places) {
        FormatPresetExtended config;
        config.saveLocation = p.location;
        EXPECT_EQ(D::locationChoice(config, "/home/u/Downloads", QString("/home/u/Desktop")), p.choice);
        // A preset without a location has no path to split, so its row checks the choice alone.
        if (p.location) {
            EXPECT_EQ(D::lastSegment(*p.location), p.segment);
        }
    }
    // Without a desktop folder nothing is taken for it.
    FormatPresetExtended desktop;
    desktop.saveLocation = "/home/u/Desktop";
    EXPECT_EQ(D::locationChoice(desktop, "/home/u/Downloads", std::nullopt), "previous");

    // The step from two to four columns lies exactly at 650. The widths below follow from gaps of
    // 8: at 650 three gaps leave 626 for four columns, which is 156.5 each, and at 649 one gap
    // leaves 641 for two, which is 320.5 each.
    EXPECT_EQ(ResponsiveGrid::columnsFor(649), 2);
    EXPECT_EQ(ResponsiveGrid::columnsFor(650), 4);
    EXPECT_DOUBLE_EQ(ResponsiveGrid::childWidth(650), 156.5);
    EXPECT_DOUBLE_EQ(ResponsiveGrid::childWidth(649), 320.5);
    // The limit of 760 is inclusive, and the flag has to be set as well. Not-a-number fails every
    // ordered comparison, so an unknown width must come out as not compact.
    EXPECT_TRUE(Band::isCompact(true, 760));
    EXPECT_FALSE(Band::isCompact(true, 761));
    EXPECT_FALSE(Band::isCompact(false, 500));
    EXPECT_FALSE(Band::isCompact(true, std::nan("")));
}

// A band's info mark tells its text when clicked, not only when hovered; a band without an info
// text has no mark.
TEST(AdvancedDefaultsBand, TheInfoMarkShowsItsTextAboveItWhenClickedOrHovered)
{
    QWidget window;
    window.resize(400, 200);
    auto* plain = new Band(QStringLiteral("plain"), QStringLiteral("tune"), QStringLiteral("Plain"), std::nullopt, new QLabel, false, &window);
    auto* band = new Band(QStringLiteral("told"), QStringLiteral("tune"), QStringLiteral("Told"), QStringLiteral("What this band does"),
                          new QLabel, false, &window);
    // The window has no layout, so both bands start at its top left corner. Moving this one down
    // also leaves room above its mark for the tip.
    band->move(0, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(plain->findChild<QToolButton*>("plain-info"), nullptr);
    auto* mark = band->findChild<QToolButton*>("told-info");
    ASSERT_NE(mark, nullptr);
    // Qt shows a tool tip in a private top-level widget, which can be recognised only by its class
    // name. A null result means that no tip is visible.
    const auto shownTip = []() -> QWidget* {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->inherits("QTipLabel"))
                return top;
        return nullptr;
    };
    // A click, or the pointer resting on the mark: the text stands above the mark either way.
    for (const bool click : {true, false}) {
        SCOPED_TRACE(click ? "click" : "hover");
        QToolTip::hideText();
        // The tip of the round before must be gone first, or the wait for a visible tip would
        // succeed at once without the mark having done anything.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownTip() == nullptr; }, 2000));
        // The pointer is parked away from the mark, so that the hover round really begins with the
        // pointer entering it.
        QTest::mouseMove(&window, QPoint(390, 10));
        if (click)
            QTest::mouseClick(mark, Qt::LeftButton);
        else
            QTest::mouseMove(mark, mark->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownTip() != nullptr; }, 3000));
        EXPECT_EQ(QToolTip::text(), QStringLiteral("What this band does"));
        // The tip is a window of its own, so its geometry is in screen coordinates and the mark's
        // top edge has to be mapped to them before the two compare.
        EXPECT_LE(shownTip()->geometry().bottom(), mark->mapToGlobal(QPoint(0, 0)).y());
    }
    QToolTip::hideText();
}

// The media type control built after a change of type moves its selection fill from the segment
// shown before to the chosen one, and takes it at once while the desktop asks for no animations.
TEST(AdvancedDefaultsBand, TheMediaTypeFillMovesFromTheSegmentShownBefore)
{
    struct Case {
        const char* name;
        std::optional<bool> noAnimations;
        // The position runs from 0.0 on the video segment to 1.0 on the audio segment. An animated
        // control starts at the old segment, and one without animations starts at the new one.
        double firstFill;
    };
    for (const Case& c : {Case{"animated", false, 0.0}, Case{"no animations", true, 1.0}}) {
        SCOPED_TRACE(c.name);
        // The override sits in the shared appearance object and outlasts the control, so it is
        // cleared again further down. It must be set before the control is built, since that is
        // when the fill decides whether to move.
        DesktopAppearance::instance().setAnimationsDisabledOverride(c.noAnimations);
        // The first argument makes audio the choice, and the last one says that video was shown
        // before, which gives the fill a distance to travel.
        MediaTypeControl control(true, QStringLiteral("Video"), QStringLiteral("Audio"), {}, nullptr, false);
        control.resize(300, 40);
        control.show();
        // Read before the wait below lets the event loop carry the animation on, so this is still
        // the starting position.
        EXPECT_EQ(control.fillPosition(), c.firstFill);
        EXPECT_TRUE(QTest::qWaitFor([&] { return control.fillPosition() == 1.0; }, 2000));
        EXPECT_TRUE(control.audioSegment()->isChecked());
        EXPECT_TRUE(control.audioSegment()->font().bold());
        EXPECT_FALSE(control.videoSegment()->font().bold());
    }
    // Built without a previous choice it shows its own at once.
    DesktopAppearance::instance().setAnimationsDisabledOverride(false);
    MediaTypeControl fresh(false, QStringLiteral("Video"), QStringLiteral("Audio"), {});
    EXPECT_EQ(fresh.fillPosition(), 0.0);
    // Hands the decision back to the desktop, so that tests running later in this process are not
    // bound to the value set here.
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);

    // The control in both themes and in Arabic, under the build folder for a person to look at.
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/home_header");
    QDir().mkpath(folder);
    struct Look {
        const char* name;
        const char* language;
        bool dark;
    };
    for (const Look& look : {Look{"light", "en", false}, Look{"dark", "en", true}, Look{"arabic", "ar", false}}) {
        // Language, direction and theme come before the controls, because the texts are looked up
        // while the controls are being created.
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(look.language)));
        QGuiApplication::setLayoutDirection(QString::fromLatin1(look.language) == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        QWidget surface;
        surface.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&surface);
        column->addWidget(new MediaTypeControl(false, tr("configDialog.video"), tr("configDialog.audio"), {}));
        column->addWidget(new MediaTypeControl(true, tr("configDialog.video"), tr("configDialog.audio"), {}));
        surface.resize(320, 110);
        surface.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
        surface.grab().save(folder + QStringLiteral("/media-type-%1.png").arg(QString::fromLatin1(look.name)));
    }
    // Direction, theme and language belong to the whole application, so they are put back for the
    // tests that follow.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::resetInstalled();
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

// A band's title and a select's label keep to two lines in a narrow form, the second cut with an
// ellipsis, and the select's field stays where two lines put it.
TEST(AdvancedDefaultsBand, LongTitlesAndLabelsAreCutAfterTwoLines)
{
    // The sentence is repeated three times so that it is far too long for two lines in a window
    // 220 wide. The trim removes the trailing space left by the last repeat.
    const QString longText = QStringLiteral("Where every finished download is kept once it has been converted ").repeated(3).trimmed();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* band = new Band(QStringLiteral("long"), QStringLiteral("tune"), longText, QStringLiteral("About it"), new QLabel, false, &window);
    auto* select = new DirectSelect(QStringLiteral("long-select"), longText, {QVariant(1)}, {QStringLiteral("One")}, QVariant(1), {},
                                    true, &window);
    column->addWidget(band);
    column->addWidget(select);
    window.resize(220, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    for (const QLabel* label : {band->findChild<QLabel*>("long-title"), select->label()}) {
        ASSERT_NE(label, nullptr);
        // The ellipsis proves that the text was really cut. The height check alone would also pass
        // for a text that happened to fit.
        EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
        const QFontMetrics metrics(label->font());
        // The text is wrapped anew in the label's own width, inside a rectangle tall enough not to
        // limit it. Two pixels are allowed for rounding: with a line spacing of 16 the limit is
        // 34, which a third line would exceed.
        EXPECT_LE(metrics.boundingRect(QRect(0, 0, label->contentsRect().width(), 10000), Qt::TextWordWrap, label->text()).height(),
                  2 * metrics.lineSpacing() + 2);
    }
}

// Gives the dialog a real preferences file and a real preset controller, and stands in for the
// other services with members that a test can change. open() runs one dialog from showing to
// result, and services() builds what that dialog asks for.
class AdvancedDefaultsTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        // The store comes first because the controller is built on it. Keeping both as members
        // lets a test compare the preset in memory with what reached the file's store.
        preferences = std::make_shared<PreferencesStore>(env.path("support/preferences.json"));
        controller = std::make_shared<ActivePresetController>(std::vector<FormatPresetExtended>{}, preferences);
        window.resize(1100, 820);
        window.show();
        // The downloads folder has to exist, or the default location would count as missing.
        QDir().mkpath(downloads);
    }

    // The lambdas hold the fixture and not copies of its members. A test can therefore change
    // ffmpeg, downloads or pickerAnswer while a dialog is open, and the next call sees the new
    // value.
    AdvancedDefaultsServices services()
    {
        AdvancedDefaultsServices s;
        auto app = std::make_shared<ControllerPresetAccess>(controller);
        // Without an initial preset the dialog edits the fixture's own controller, so its changes
        // can be seen there at once. With one it gets a transient controller that starts from the
        // given preset and leaves the fixture's alone.
        s.presetFor = [this, app](std::optional<FormatPresetExtended> initial) -> std::shared_ptr<ActivePresetAccess> {
            if (!initial)
                return app;
            return std::make_shared<ControllerPresetAccess>(
                std::shared_ptr<ActivePresetController>(ActivePresetController::transient(*initial, preferences)));
        };
        s.settings = [this] {
            SettingsState settings;
            settings.downloadPath = downloads;
            return settings;
        };
        s.ffmpegAvailable = [this] { return ffmpeg; };
        s.pickFolder = [this](QWidget*, QString, QString start) -> QCoro::Task<std::optional<QString>> {
            // Recorded before the refusal, so a start folder that is turned down still appears in
            // the list.
            pickerStarts << start;
            if (pickerRefusesStartingFolder && !start.isEmpty())
                throw std::runtime_error("the starting folder is not allowed here");
            co_return std::optional<QString>(pickerAnswer);
        };
        // There is no desktop folder in these tests, so a location can match the downloads folder
        // or stand for itself.
        s.desktopPath = [] { return std::optional<QString>(); };
        s.vaultConfigured = [this] { return vaultConfigured; };
        // Keeps the callback so that a test can announce a change itself. The context object is
        // ignored here, and a later dialog replaces the callback of the one before.
        s.watch = [this](QObject*, std::function<void()> onChange) { watcher = std::move(onChange); };
        return s;
    }

    // Opens the dialog, lets the test act on it, and returns its result.
    std::optional<FormatPresetExtended> open(std::function<void(D&)> act,
                                             std::optional<FormatPresetExtended> initial = std::nullopt)
    {
        // The coroutine starts running as soon as it is called, so the dialog can be looked up
        // while the task is still pending. The task is awaited after the test has acted, since it
        // finishes when the dialog closes.
        QCoro::Task<std::optional<FormatPresetExtended>> shown = showAdvancedDownloadDefaults(&window, services(), initial);
        // A guarded pointer turns null if the dialog is destroyed while the test acts on it, which
        // the check after the action relies on.
        QPointer<D> dialog = window.findChild<D*>();
        EXPECT_NE(dialog, nullptr);
        if (dialog) {
            settle();
            act(*dialog);
            // A failed assertion left the dialog open.
            if (dialog && dialog->isVisible())
                dialog->reject();
        }
        std::optional<FormatPresetExtended> result = awaitTask(std::move(shown));
        // Deferred deletions wait for the event loop, so they are delivered by hand. Otherwise a
        // second open() in the same test could find the closed dialog as a child of the window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return result;
    }
    // Lets posted events and timers that are already due run, so that layouts and rebuilt controls
    // are in place before the test looks at them. Work that takes longer needs a wait on its
    // condition.
    static void settle()
    {
        QTest::qWait(0);
        QCoreApplication::processEvents();
    }
    // Chooses an entry by its visible text. The combo box must sit directly inside a DirectSelect,
    // because the choice goes through that parent. A missing field or entry fails the assertion
    // and returns from this helper, not from the calling test.
    static void select(D& dialog, const QString& key, const QString& text)
    {
        auto* combo = dialog.findChild<QComboBox*>(key);
        ASSERT_NE(combo, nullptr) << key.toStdString();
        // The match is exact and case sensitive, so the text has to be in the loaded language. No
        // match gives -1, which the next line turns into a failure.
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        static_cast<DirectSelect*>(combo->parentWidget())->choose(index);
        // A choice can rebuild parts of the form, so controls should be looked up again after this
        // call and not kept from before it.
        settle();
    }
    // Reads the stored preset from the preferences and not from the controller, which shows
    // whether a change was saved. With nothing stored the parse gives an empty object and the
    // result is an empty string.
    QString storedContainer() const
    {
        return QJsonDocument::fromJson(preferences->getString(ActivePresetController::currentConfigKey).value_or(QString()).toUtf8())
            .object()
            .value("containerFormat")
            .toString();
    }

    QWidget window;
    std::shared_ptr<PreferencesStore> preferences;
    std::shared_ptr<ActivePresetController> controller;
    QString downloads = env.path("downloads");
    // Three answers are possible: empty while the check has not answered, true when ffmpeg is
    // present and false when it is not.
    std::optional<bool> ffmpeg = true;
    bool vaultConfigured = false;
    // Empty stands for a picker that the user cancelled.
    std::optional<QString> pickerAnswer;
    QStringList pickerStarts;
    bool pickerRefusesStartingFolder = false;
    std::function<void()> watcher;
};

TEST_F(AdvancedDefaultsTest, AnythingButDoneRestoresTheOpeningConfigurationOfTheActivePreset)
{
    // A copy of the state, since the controller's own configuration changes as soon as a format is
    // chosen.
    const FormatPresetExtended opening = controller->state().config;
    const auto result = open([&](D& dialog) {
        select(dialog, "advanced-defaults-format", "MKV");
        // Applied and stored at once.
        EXPECT_EQ(controller->state().config.containerFormat, "mkv");
        EXPECT_EQ(storedContainer(), "mkv");
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(controller->state().config, opening);
    // The restored preset must be in the store as well. If it were put back in memory alone, the
    // abandoned MKV would return at the next start.
    EXPECT_EQ(storedContainer(), opening.containerFormat);

    // Done keeps the change and hands it back.
    const auto done = open([&](D& dialog) {
        // This second dialog starts from the restored preset, so the WEBM found at the end comes
        // from this choice alone.
        select(dialog, "advanced-defaults-format", "WEBM");
        dialog.findChild<QPushButton*>("advanced-defaults-done")->click();
    });
    ASSERT_TRUE(done);
    EXPECT_EQ(done->containerFormat, "webm");
    EXPECT_EQ(storedContainer(), "webm");
}

TEST_F(AdvancedDefaultsTest, APrivateCopyLeavesTheActivePresetAlone)
{
    const FormatPresetExtended active = controller->state().config;
    FormatPresetExtended batch = configWith("mp4");
    // The id is a marker: finding it in the result shows that the preset handed back grew out of
    // this copy and not out of the active one.
    batch.id = "batch-copy";
    const auto cancelled = open(
        [&](D& dialog) {
            select(dialog, "advanced-defaults-format", "MKV");
            dialog.findChild<QPushButton*>("advanced-defaults-cancel")->click();
        },
        batch);
    EXPECT_EQ(cancelled, std::nullopt);
    const auto done = open(
        [&](D& dialog) {
            // The entry is named as videoQualityLabel builds it, the word for maximum followed by
            // the height, and must come back as the number 720.
            select(dialog, "advanced-defaults-quality", tr("home.advancedDefaults.maximum") + " 720p");
            dialog.findChild<QPushButton*>("advanced-defaults-done")->click();
        },
        batch);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->id, "batch-copy");
    EXPECT_EQ(done->maxResolution, 720);
    EXPECT_EQ(controller->state().config, active);
    // The transient controller was given the same store, so an absent key proves that neither the
    // cancelled nor the finished copy wrote to it.
    EXPECT_EQ(preferences->getString(ActivePresetController::currentConfigKey), std::nullopt);
}

// One dialog goes through a chain of choices, and each step builds on the state left by the one
// before: the target first, then the codec that clears it, then a container that needs conversion,
// and audio last.
TEST_F(AdvancedDefaultsTest, ControlsConstrainOneAnother)
{
    open([&](D& dialog) {
        // A target sets the container and codecs; a codec clears the target again.
        select(dialog, "advanced-defaults-format", "iOS");
        EXPECT_EQ(controller->state().config.playbackTarget, PlaybackPlatformTarget::ios);
        EXPECT_EQ(controller->state().config.containerFormat, "mp4");
        select(dialog, "advanced-defaults-video-codec", "H.265 / HEVC");
        // H.265 was chosen by hand, so the preset can no longer claim to follow the target. The
        // container stays mp4, and the format field falls back from iOS to MP4.
        EXPECT_EQ(controller->state().config.playbackTarget, std::nullopt);
        EXPECT_EQ(dialog.findChild<QComboBox*>("advanced-defaults-format")->currentText(), "MP4");

        // A container that needs conversion warns, per ffmpeg.
        select(dialog, "advanced-defaults-format", "MOV");
        auto* alert = dialog.findChild<QFrame*>("advanced-defaults-conversion-alert");
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly) != nullptr);
        // The labels inside the alert are searched by their text, and one that names the container
        // is enough. This keeps the check free of the message's full wording.
        bool mentionsMov = false;
        for (QLabel* label : alert->findChildren<QLabel*>())
            mentionsMov |= label->text().contains("MOV");
        EXPECT_TRUE(mentionsMov);

        // Audio: subtitles off and locked, the summary says none.
        dialog.findChild<QPushButton*>("advanced-defaults-audio")->click();
        // The change of media type swaps controls in the form, so the lookups below must wait
        // until that is done.
        settle();
        EXPECT_TRUE(controller->state().config.audioOnly);
        auto* subtitles = dialog.findChild<SwitchRow*>("advanced-defaults-subtitles-enabled");
        ASSERT_NE(subtitles, nullptr);
        EXPECT_FALSE(subtitles->toggle()->value());
        EXPECT_FALSE(subtitles->toggle()->isEnabled());
        // The video codec field is gone for audio and not merely disabled, whereas the subtitle
        // switch stays in place but locked.
        EXPECT_EQ(dialog.findChild<QComboBox*>("advanced-defaults-video-codec"), nullptr);
        bool none = false;
        // The value labels share one object name, so the search goes over them together and
        // succeeds if one reads as none.
        for (QLabel* label : dialog.findChildren<QLabel*>("advanced-defaults-summary-value-column"))
            none |= label->text() == tr("home.advancedDefaults.none");
        EXPECT_TRUE(none);
        dialog.findChild<QPushButton*>("advanced-defaults-done")->click();
    });
}

// A click outside the dialog gives up as Escape does: nothing is handed back and the active preset
// and its stored copy are back to how the dialog found them.
TEST_F(AdvancedDefaultsTest, AClickOutsideRestoresTheOpeningConfiguration)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const FormatPresetExtended opening = controller->state().config;
    const auto result = open([&](D& dialog) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        select(dialog, "advanced-defaults-format", "MKV");
        EXPECT_EQ(storedContainer(), "mkv");
        // The click goes to the main window's native handle and not to a widget, so Qt dispatches
        // it like a real press. The point lies in the window's top left corner, clear of the
        // dialog.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 3000)) << "a click outside left the dialog open";
    });
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(controller->state().config, opening);
    EXPECT_EQ(storedContainer(), opening.containerFormat);
}

// The bands and the summary's rows are marked as what they hold: the download, a chip for the
// codecs, a closed caption, a tree for what is missing; a video file, a chip, a closed caption, a
// language, a folder and a bolt; each mark is a drawing of its own, not the stand-in for a name
// without one.
TEST_F(AdvancedDefaultsTest, BandsAndSummaryRowsCarryTheirMarks)
{
    const auto drawn = [](const QString& name) {
        return AppIcon::icon(name, Qt::black, 18).pixmap(18, 18).toImage() !=
               AppIcon::icon("no_such_mark_anywhere", Qt::black, 18).pixmap(18, 18).toImage();
    };
    open([&](D& dialog) {
        const std::pair<const char*, const char*> bands[] = {
            {"advanced-defaults-output-band", "download"},
            {"advanced-defaults-codec-band", "memory"},
            {"advanced-defaults-subtitles-band", "closed_caption"},
            {"advanced-defaults-fallback-band", "account_tree"},
        };
        for (const auto& [band, mark] : bands) {
            auto* icon = dialog.findChild<QLabel*>(QString::fromLatin1(band) + "-icon");
            ASSERT_NE(icon, nullptr) << band;
            EXPECT_EQ(icon->property("iconName").toString(), mark) << band;
            EXPECT_TRUE(drawn(QString::fromLatin1(mark))) << mark;
        }
        QStringList rows;
        for (const QLabel* icon : dialog.findChildren<QLabel*>("advanced-defaults-summary-icon"))
            rows << icon->property("iconName").toString();
        // The list is compared in order, so this pins the sequence of the summary's rows as well
        // as their marks.
        EXPECT_EQ(rows, (QStringList{"video_file", "memory", "closed_caption", "language", "folder", "bolt"}));
        for (const QString& mark : rows)
            EXPECT_TRUE(drawn(mark)) << mark.toStdString();
    });
}

// The summary's wrapping texts, its names and values both, stand the body style's line height
// apart, not the font's own spacing.
TEST_F(AdvancedDefaultsTest, TheSummarysWrappingTextsKeepTheBodyLineHeight)
{
    open([&](D& dialog) {
        QList<QLabel*> texts = dialog.findChildren<QLabel*>("advanced-defaults-summary-value-column");
        // The names have no object name to search for, so they are reached through their columns.
        // The icons in those columns are labels too and have to be left out, since they hold no
        // text to space.
        for (QWidget* column : dialog.findChildren<QWidget*>("advanced-defaults-summary-label-column"))
            for (QLabel* label : column->findChildren<QLabel*>())
                if (label->objectName() != QLatin1String("advanced-defaults-summary-icon"))
                    texts << label;
        // Six rows with a name and a value make twelve texts. The count keeps the loop from
        // passing on a search that found too few.
        ASSERT_GE(texts.size(), 12);
        for (QLabel* label : texts) {
            auto* spaced = dynamic_cast<SpacedLabel*>(label);
            ASSERT_NE(spaced, nullptr) << label->text().toStdString() << " is drawn with the font's own spacing";
            EXPECT_TRUE(spaced->wordWrap()) << label->text().toStdString();
            EXPECT_EQ(spaced->lineHeight(), AppTypography::textTheme().bodyMedium.lineHeight) << label->text().toStdString();
        }
    });
}

// The dialog in both themes and in Arabic, under the build folder for a person to look at; in
// Arabic the summary column stands at the left.
TEST_F(AdvancedDefaultsTest, TheDialogInBothThemesAndArabic)
{
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/home_header");
    QDir().mkpath(folder);
    struct Look {
        const char* name;
        const char* language;
        bool dark;
    };
    for (const Look& look : {Look{"light", "en", false}, Look{"dark", "en", true}, Look{"arabic", "ar", false}}) {
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(look.language)));
        const bool rtl = QString::fromLatin1(look.language) == QStringLiteral("ar");
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        open([&](D& dialog) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            settle();
            const QWidget* summary = dialog.findChild<QWidget*>("advanced-defaults-summary");
            ASSERT_NE(summary, nullptr);
            const int summaryX = summary->mapTo(&dialog, QPoint(0, 0)).x();
            // One comparison serves both directions: in Arabic the summary must begin in the left
            // half of the dialog, and otherwise it must not.
            EXPECT_EQ(rtl, summaryX < dialog.width() / 2) << look.name;
            // Every label over a grid's box has the height of all its lines and ends above the box.
            QList<std::pair<QLabel*, QWidget*>> labelled;
            // Two kinds of fields hold a label over a box, so both are gathered as pairs and
            // checked by the same loop.
            for (DirectSelect* select : dialog.findChildren<DirectSelect*>())
                labelled.append({select->label(), select->field()});
            for (LanguagePreferenceField* field : dialog.findChildren<LanguagePreferenceField*>())
                labelled.append({field->labelText(), field->box()});
            ASSERT_GE(labelled.size(), 8);
            int wrapped = 0;
            for (const auto& [label, box] : labelled) {
                if (!label->isVisibleTo(&dialog))
                    continue;
                const int needed = label->heightForWidth(label->width());
                // Counts a label as wrapped when it needs more than one and a half lines. With a
                // line spacing of 16 the limit is 24, which a single line stays below and two
                // lines exceed.
                wrapped += needed > QFontMetrics(label->font()).lineSpacing() * 3 / 2 ? 1 : 0;
                EXPECT_GE(label->height(), needed) << look.name << " " << label->text().toStdString();
                // Label and box can have different parents, so both edges are mapped to the dialog
                // before they are compared.
                EXPECT_LE(label->mapTo(&dialog, QPoint(0, label->height())).y(), box->mapTo(&dialog, QPoint(0, 0)).y())
                    << look.name << " " << label->text().toStdString();
            }
            if (rtl) {
                // Without a wrapped label the height checks above would prove nothing about
                // wrapping, so Arabic must supply at least one.
                EXPECT_GT(wrapped, 0) << "a label that wraps in Arabic is among them";
            }
            dialog.grab().save(folder + QStringLiteral("/advanced-defaults-%1.png").arg(QString::fromLatin1(look.name)));
        });
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::resetInstalled();
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

// Opened before the ffmpeg check answered, the dialog goes by what was known then; once the answer
// or the settings change, it shows them as they are now.
TEST_F(AdvancedDefaultsTest, TheDialogFollowsFfmpegAndTheSettingsWhileItShows)
{
    ffmpeg = std::nullopt;
    FormatPresetExtended config = controller->state().config;
    // The embedding has to be off for this test. One that is on can be switched off even without
    // ffmpeg, so its switch would be enabled from the start.
    config.embedThumbnail = false;
    // Set to the downloads folder of the moment, so that moving that folder in the settings turns
    // this same path into a folder of its own.
    config.saveLocation = downloads;
    open([&](D& dialog) {
        // Looks the row up anew at each call, because the form can be rebuilt between two polls,
        // and takes a row that is missing for a moment as not enabled.
        const auto thumbnailEnabled = [&] {
            auto* thumbnail = dialog.findChild<SwitchRow*>("advanced-defaults-embed-thumbnail");
            return thumbnail && thumbnail->toggle()->isEnabled();
        };
        EXPECT_FALSE(thumbnailEnabled());
        ASSERT_TRUE(watcher) << "the dialog does not watch";
        ffmpeg = true;
        // The callback carries no value. The new state must be set first, and the dialog then asks
        // its services again.
        watcher();
        EXPECT_TRUE(QTest::qWaitFor(thumbnailEnabled, 3000)) << "a found ffmpeg was not shown";
        // The downloads folder moved in the settings: the location is now a folder of its own.
        downloads = env.path("elsewhere");
        watcher();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            auto* location = dialog.findChild<QComboBox*>("advanced-defaults-location");
            return location && location->currentData().toString() == "previous";
        }, 3000));
    }, config);
}

// Cancel and Done share their row one to two whatever their labels, and a label longer than its
// button is drawn smaller until it fits.
TEST_F(AdvancedDefaultsTest, TheSummaryButtonsShareTheirRowAndShrinkALongLabel)
{
    // Under the application's sheet, which gives every button a least height of its own.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    open([&](D& dialog) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto* cancel = dialog.findChild<QPushButton*>("advanced-defaults-cancel");
        auto* done = dialog.findChild<QPushButton*>("advanced-defaults-done");
        ASSERT_TRUE(cancel && done);
        EXPECT_GE(cancel->height(), 46);
        EXPECT_EQ(cancel->property("variant").toString(), "outlined");
        // Done gets two parts of the row and Cancel one. Two pixels are allowed because whole
        // pixels cannot always be split that way.
        EXPECT_NEAR(done->width(), 2 * cancel->width(), 2);
        EXPECT_GE(done->height(), 46);
        // Width and font size are noted before the text changes, since the checks below compare
        // against them.
        const int cancelWidth = cancel->width();
        const int full = QFontInfo(cancel->font()).pixelSize();
        cancel->setText("Cancel every change made since this dialog was opened");
        // The button keeps its size, so no resize event would follow from a new text by itself.
        // One with equal old and new sizes is sent by hand, and the font is measured after it.
        QResizeEvent again(cancel->size(), cancel->size());
        QApplication::sendEvent(cancel, &again);
        EXPECT_EQ(cancel->width(), cancelWidth);
        EXPECT_LT(QFontInfo(cancel->font()).pixelSize(), full);
        // The font may shrink to about six tenths of its size and no further, less one pixel for
        // rounding. From 14 pixels the lowest accepted size is 7.
        EXPECT_GE(QFontInfo(cancel->font()).pixelSize(), int(full * 0.6) - 1);
    });
    // The installed theme belongs to the application and not to this dialog, so it is removed
    // again for later tests.
    AppTheme::resetInstalled();
}

// The language search opened from the dialog closes on a click beside it, on the dialog, and
// leaves the dialog open and the preference as it was.
TEST_F(AdvancedDefaultsTest, AClickBesideTheLanguageSearchClosesOnlyTheSearch)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const FormatPresetExtended opening = controller->state().config;
    open([&](D& dialog) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto* box = dialog.findChild<QToolButton*>("advanced-defaults-audio-policy");
        ASSERT_NE(box, nullptr);
        box->click();
        LanguageSearchDialog* search = nullptr;
        // The condition also stores what it finds, so search is set once the wait succeeds. Until
        // the search exists the lookup gives null and the wait goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (search = dialog.findChild<LanguageSearchDialog*>()) && search->isVisible(); }, 3000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(search));
        // The point lies 8 pixels inside the dialog's lower left corner, which is beside the
        // search but still on the dialog. The click is sent to the dialog's own window.
        QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(8, dialog.height() - 8));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !search->isVisible(); }, 3000)) << "the search stayed open";
        // Gives a second close that might be on its way the chance to happen, so that the check
        // below does not pass too early.
        settle();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(controller->state().config.audioLanguagePolicy, opening.audioLanguagePolicy);
    });
}

// The playback targets among the formats read with their devices' icons; the containers have none;
// the dialog is headed by the settings mark.
TEST_F(AdvancedDefaultsTest, PlaybackTargetsShowTheirDeviceIcons)
{
    open([&](D& dialog) {
        auto* combo = dialog.findChild<QComboBox*>("advanced-defaults-format");
        ASSERT_NE(combo, nullptr);
        int withIcons = 0;
        for (int i = 0; i < combo->count(); ++i) {
            // The stored value tells a target from a container: targets begin with platform: and
            // containers do not. An icon must be present in exactly the first case.
            const bool target = combo->itemData(i).toString().startsWith("platform:");
            EXPECT_EQ(!combo->itemIcon(i).isNull(), target) << combo->itemText(i).toStdString();
            withIcons += target ? 1 : 0;
        }
        // Guards the loop above, which would also pass on a list without a single target.
        EXPECT_EQ(withIcons, 4);
        const int android = combo->findText("Android");
        ASSERT_GE(android, 0);
        // Images compare equal only if size and colour agree too, so the expected icon is drawn at
        // 17 pixels in the combo box's own text colour.
        EXPECT_EQ(combo->itemIcon(android).pixmap(17, 17).toImage(),
                  AppIcon::icon("android", combo->palette().color(QPalette::Text), 17).pixmap(17, 17).toImage());
        auto* header = dialog.findChild<QLabel*>("advanced-defaults-header-icon");
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->pixmap().toImage(),
                  AppIcon::icon("settings_rounded", QColor::fromRgba(AppTheme::installed().roles.accent), 20).pixmap(20, 20).toImage());
    });
}

TEST_F(AdvancedDefaultsTest, WithoutFfmpegAnEmbeddingCanOnlyBeSwitchedOff)
{
    ffmpeg = false;
    FormatPresetExtended config = controller->state().config;
    config.embedThumbnail = true;
    // The embedding is switched on and stored before the dialog opens, because without ffmpeg it
    // could not be switched on from inside.
    awaitTask(controller->updateConfig(config));
    open([&](D& dialog) {
        auto* thumbnail = dialog.findChild<SwitchRow*>("advanced-defaults-embed-thumbnail");
        ASSERT_TRUE(thumbnail->toggle()->isEnabled());
        // The click lands on the row and not on the switch itself, which shows that the whole row
        // reacts.
        QTest::mouseClick(thumbnail, Qt::LeftButton);
        settle();
        EXPECT_EQ(controller->state().config.embedThumbnail, false);
        // Looked up again because the change may have replaced the row. The switch is locked now:
        // it is off, and turning it on would need ffmpeg.
        thumbnail = dialog.findChild<SwitchRow*>("advanced-defaults-embed-thumbnail");
        EXPECT_FALSE(thumbnail->toggle()->isEnabled());
        // A click on the row must not get round the locked switch, so the embedding has to stay
        // off.
        QTest::mouseClick(thumbnail, Qt::LeftButton);
        settle();
        EXPECT_EQ(controller->state().config.embedThumbnail, false);
        dialog.findChild<QPushButton*>("advanced-defaults-done")->click();
    });
}

TEST_F(AdvancedDefaultsTest, TheSaveLocationChoicesAndTheMissingFolderAlert)
{
    const QString clips = env.path("Media/Clips");
    open([&](D& dialog) {
        // Choosing a folder and cancelling the picker changes nothing.
        select(dialog, "advanced-defaults-location", tr("home.advancedDefaults.chooseFolder"));
        // The picker has to start in the downloads folder, as the preset has no location yet. Its
        // answer is still empty at this point, which counts as cancelled.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pickerStarts == QStringList{downloads}; }));
        EXPECT_EQ(controller->state().config.saveLocation, std::nullopt);
        EXPECT_EQ(dialog.findChild<QComboBox*>("advanced-defaults-location")->currentText(),
                  tr("home.advancedDefaults.folderDownloads"));

        // A chosen folder that does not exist is kept, and reported missing.
        pickerAnswer = clips;
        select(dialog, "advanced-defaults-location", tr("home.advancedDefaults.chooseFolder"));
        // The picker runs as a task, so its result arrives after select() has returned. The
        // location is awaited first, then the finding that it is missing, then the alert that
        // shows it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller->state().config.saveLocation == clips; }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isLocationMissing(); }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.findChild<QFrame*>("advanced-defaults-location-missing-alert") != nullptr; }));
        EXPECT_EQ(dialog.findChild<QComboBox*>("advanced-defaults-location")->currentText(), "Clips");

        // The folder appears and is chosen again: the next test finds it.
        QDir().mkpath(clips);
        // The path is the same as before, so the alert can go away only if choosing it again also
        // checks the folder again.
        select(dialog, "advanced-defaults-location", tr("home.advancedDefaults.chooseFolder"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isLocationMissing(); }));
        dialog.findChild<QPushButton*>("advanced-defaults-done")->click();
    });
}

// A folder picker that refuses the starting folder is opened once more without one, and says so
// in the log; the folder then chosen is taken.
TEST_F(AdvancedDefaultsTest, APickerThatRefusesTheStartingFolderIsOpenedAgainWithoutIt)
{
    QDir().mkpath(downloads);
    const QString chosen = env.path("Chosen");
    pickerRefusesStartingFolder = true;
    pickerAnswer = chosen;
    open([&](D& dialog) {
        select(dialog, "advanced-defaults-location", tr("home.advancedDefaults.chooseFolder"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller->state().config.saveLocation == chosen; }));
        // The second entry is an empty string, which stands for opening without a start folder.
        // Exactly two entries also show that the retry happens once.
        EXPECT_EQ(pickerStarts, (QStringList{downloads, QString()}));
        EXPECT_TRUE(appLogger().getRecentLogs(50).contains(
            QStringLiteral("Folder picker refused the starting folder; retrying without it")));
        dialog.findChild<QPushButton*>("advanced-defaults-done")->click();
    });
    EXPECT_EQ(controller->state().config.saveLocation, chosen);
}

TEST_F(AdvancedDefaultsTest, OnceAVaultIsSetUpItIsOfferedAsASaveLocation)
{
    // Searches by the visible text, as the entry must be missing from the list until a vault is
    // set up.
    auto offered = [](D& dialog) {
        auto* box = dialog.findChild<QComboBox*>("advanced-defaults-location");
        return box->findText(tr("vault.saveLocation")) >= 0;
    };
    open([&](D& dialog) { EXPECT_FALSE(offered(dialog)); });
    // The service reads this member when it is asked, so the dialog opened next already sees the
    // vault.
    vaultConfigured = true;
    open([&](D& dialog) {
        ASSERT_TRUE(offered(dialog));
        select(dialog, "advanced-defaults-location", tr("vault.saveLocation"));
        // Choosing the vault stores a marker address in place of a folder path, and the separate
        // flag has to be set with it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller->state().config.saveLocation == QStringLiteral("vault://downloads"); }));
        EXPECT_TRUE(controller->state().config.saveToVault);
        settle();
        // The vault is no folder that could be missing.
        EXPECT_FALSE(dialog.isLocationMissing());
        EXPECT_EQ(dialog.findChild<QComboBox*>("advanced-defaults-location")->currentText(), tr("vault.saveLocation"));
        dialog.findChild<QPushButton*>("advanced-defaults-done")->click();
    });
}

TEST_F(AdvancedDefaultsTest, ManualModeHidesTheMissingDataBandAndTheLayoutFollowsTheWidth)
{
    // A picture of each layout under the build folder, for a person to look at.
    const QString folder = (tarvo::test::buildDir() + QStringLiteral("/screenshots/home_header"));
    QDir().mkpath(folder);
    open([&](D& dialog) {
        dialog.resize(1052, 772);
        settle();
        dialog.grab().save(folder + "/advanced-defaults-wide.png");
        dialog.resize(700, 772);
        settle();
        dialog.grab().save(folder + "/advanced-defaults-narrow.png");
        // Closed without Done, so that the pictures leave the active preset as it was.
        dialog.reject();
    });
    // Awaited before the dialog opens, so that the form is built in manual mode from the start.
    awaitTask(controller->setManualMode(true));
    open([&](D& dialog) {
        EXPECT_EQ(dialog.findChild<QWidget*>("advanced-defaults-fallback-band"), nullptr);
        bool asks = false;
        // In manual mode the summary says that the user is asked each time, which takes the place
        // of the choices in the missing band.
        for (QLabel* label : dialog.findChildren<QLabel*>("advanced-defaults-summary-value-column"))
            asks |= label->text() == tr("home.advancedDefaults.askEachTime");
        EXPECT_TRUE(asks);
        // The two widths sit on either side of the limit: 759 is still narrow and 760 is already
        // wide. The scroll area found in each case shows that the form was really rebuilt for that
        // layout.
        dialog.resize(759, 700);
        settle();
        EXPECT_FALSE(dialog.isWide());
        EXPECT_NE(dialog.findChild<QWidget*>("advanced-defaults-narrow-scroll"), nullptr);
        dialog.resize(760, 700);
        settle();
        EXPECT_TRUE(dialog.isWide());
        EXPECT_NE(dialog.findChild<QWidget*>("advanced-defaults-form-scroll"), nullptr);
        dialog.reject();
    });
    awaitTask(controller->setManualMode(false));
    open([&](D& dialog) {
        EXPECT_NE(dialog.findChild<QWidget*>("advanced-defaults-fallback-band"), nullptr);
        select(dialog, "advanced-defaults-quality-fallback", tr("home.advancedDefaults.stopDownload"));
        // The entry for stopping the download must be stored as block, which shows that the band
        // works again once manual mode is off.
        EXPECT_EQ(controller->state().config.fallbackBehavior, FormatPresetFallback::block);
        dialog.findChild<QPushButton*>("advanced-defaults-done")->click();
    });
}

// The private-copy dialog the mixed batch, the playlist sheet and the source picker open reads
// ffmpeg's presence from the binary check: with ffmpeg an embedding that is off can be switched on.
TEST_F(AdvancedDefaultsTest, ThePrivateCopyDialogReadsWhetherFfmpegIsInstalled)
{
    for (const bool installed : {true, false}) {
        ProviderContainer container;
        // The override answers in place of the real binary check, so the result does not depend on
        // what is installed on the machine running the test.
        container.overrideWith(binaryAvailableProvider(BinaryType::ffmpeg), [installed](ProviderRef&) {
            return std::make_shared<AsyncValue<bool>>([installed]() -> QCoro::Task<bool> { co_return installed; });
        });
        const AdvancedDefaultsDialog dialogOf = advancedDefaultsDialogOf(container);
        FormatPresetExtended config = controller->state().config;
        config.embedThumbnail = false;
        QCoro::Task<std::optional<FormatPresetExtended>> shown = dialogOf(&window, config);
        QPointer<D> dialog;
        // Here the dialog may appear some time after the call, so the test waits for it where
        // open() looks it up at once. The condition stores the dialog it finds, and the guarded
        // pointer drops it if it is deleted.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = window.findChild<D*>()) != nullptr; }, 5000)) << installed;
        settle();
        auto* thumbnail = dialog->findChild<SwitchRow*>("advanced-defaults-embed-thumbnail");
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_EQ(thumbnail->toggle()->isEnabled(), installed) << installed;
        dialog->reject();
        // The task is finished inside the loop, while the container that serves the dialog still
        // exists.
        awaitTask(std::move(shown));
        // The closed dialog has to be gone before the next round, or its search by type could find
        // this one again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The application's services tell an open dialog once the ffmpeg check has answered and whenever
// the settings change.
TEST_F(AdvancedDefaultsTest, TheApplicationsServicesTellTheDialogOfFfmpegAndTheSettings)
{
    // The promise lets the test decide when the check answers. The overridden provider waits on
    // its future, so the state before the answer can be observed for as long as needed.
    auto answer = std::make_shared<QPromise<bool>>();
    answer->start();
    ProviderContainer container;
    container.overrideWith(binaryAvailableProvider(BinaryType::ffmpeg), [answer](ProviderRef&) {
        return std::make_shared<AsyncValue<bool>>([answer]() -> QCoro::Task<bool> {
            QFuture<bool> found = answer->future();
            co_return co_await found;
        });
    });
    const AdvancedDefaultsServices services = advancedDefaultsServicesOf(container);
    ASSERT_TRUE(services.watch);
    QObject context;
    int told = 0;
    services.watch(&context, [&] { ++told; });
    // Empty and not false: a check that is still running must not be taken for a missing ffmpeg.
    EXPECT_EQ(services.ffmpegAvailable(), std::nullopt);
    answer->addResult(true);
    // The answer is delivered once the promise is finished, and the coroutine waiting on the
    // future then continues.
    answer->finish();
    // Exactly one call is expected, so watching alone must not have counted as a change before the
    // answer came.
    ASSERT_TRUE(QTest::qWaitFor([&] { return told == 1; }, 3000)) << "the answer was not told";
    EXPECT_EQ(services.ffmpegAvailable(), std::optional<bool>(true));
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    awaitTask(settings->updateDownloadPath(env.path("moved")));
    // At least one further call is needed. The exact number is left open, since one change of the
    // settings may be told more than once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return told >= 2; }, 3000)) << "a settings change was not told";
}

} // namespace
