// The batch download options on a private copy of a configuration, with the application's active
// preset holder on a real preferences file beside it.
#include <gtest/gtest.h>
#include "core/l10n/localization.h"
#include "features/home/presentation/header/batch_download_options_dialog.h"
#include "features/home/presentation/header/controller_preset_access.h"
#include "core/theme/app_theme.h"
#include "support/await.h"
#include "support/test_paths.h"
#include "support/temp_environment.h"

#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace tarvo;
using namespace tarvo::test;

namespace {

using D = BatchDownloadOptionsDialog;

// The lookup uses whichever language is loaded at the moment of the call, so an expected text has
// to be built after the language is loaded and before another one replaces it.
QString tr(const QString& key) { return Localization::instance().tr(key); }

// Builds on the defaults and overrides three fields. A height of 0 sets no particular resolution:
// a video configuration with it is summarised as "best available" instead of as a number.
FormatPresetExtended preset(const QString& container, int height, bool audio = false)
{
    FormatPresetExtended config;
    config.containerFormat = container;
    config.maxResolution = height;
    config.audioOnly = audio;
    return config;
}

TEST(BatchDownloadOptionsRules, SummaryFormatsAndQualitiesFollowTheConfiguration)
{
    // The language comes first because the table below calls tr() while it is being built.
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    FormatPresetExtended audio = preset("mp3", 0, true).copyWithAudioQuality({AudioQualityIntent::explicitBitrate, 320});
    FormatPresetExtended android = preset("mp4", 0);
    // A playback target takes the container's place in the summary, so this mp4 configuration is
    // expected to read "Android" and not "MP4".
    android.playbackTarget = PlaybackPlatformTarget::android;
    // An automatic quality is summarised by its word alone; the 128 must not turn up in the text
    // as a bitrate.
    FormatPresetExtended automaticAudio = preset("m4a", 0, true).copyWithAudioQuality({AudioQualityIntent::boundedAutomatic, 128});
    struct Case {
        const char* name;
        FormatPresetExtended config;
        QString summary;
    };
    const Case cases[] = {
        {"video", preset("mp4", 1080), tr("navigation.video") + " - MP4 - 1080p"},
        {"audio bitrate", audio, tr("navigation.audio") + " - MP3 - 320 kbps"},
        {"best video", preset("webm", 0), tr("navigation.video") + " - WEBM - " + tr("home.preset.qualityBestAvailable")},
        {"target", android, tr("navigation.video") + " - Android - " + tr("home.preset.qualityBestAvailable")},
        {"automatic audio", automaticAudio, tr("navigation.audio") + " - M4A - " + tr("home.advancedDefaults.automatic")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(batchDownloadOptionsSummary(c.config), c.summary);
    }

    // The platform values follow the containers in the video list and the audio list alike.
    const QStringList targets = {"platform:windows", "platform:macos", "platform:ios", "platform:android"};
    EXPECT_EQ(D::formatValues(preset("mp4", 0)), QStringList({"auto", "mp4", "webm", "mkv", "avi", "mov", "m4v", "flv"}) + targets);
    EXPECT_EQ(D::formatValues(preset("mp3", 0, true)), QStringList({"mp3", "m4a", "opus", "wav", "flac"}) + targets);
    // A container that the usual list lacks is put at its end, so the configuration's present
    // value can still be shown as a choice.
    EXPECT_EQ(D::formatValues(preset("3gp", 0)).last(), "3gp");
    EXPECT_EQ(D::formatLabel("3gp"), "3GP");
    EXPECT_EQ(D::formatLabel("auto"), "AUTO");
    EXPECT_EQ(D::formatLabel("platform:macos"), "macOS");
    // A height outside the usual steps is sorted into its place, here 1000 between 1080 and 720,
    // while 0 stays last. The 720 below is a usual step already and must not appear twice.
    EXPECT_EQ(D::videoQualityValues(1000), QList<int>({4320, 2160, 1440, 1080, 1000, 720, 480, 360, 240, 144, 0}));
    EXPECT_EQ(D::videoQualityValues(720), QList<int>({4320, 2160, 1440, 1080, 720, 480, 360, 240, 144, 0}));
}

// Opens dialogs over a shown window. The application's controller and the transient ones that the
// dialogs edit share one preferences store, so an edit that was saved by mistake would be found in
// it.
class BatchDownloadOptionsTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        preferences = std::make_shared<PreferencesStore>(env.path("support/preferences.json"));
        application = std::make_shared<ActivePresetController>(std::vector<FormatPresetExtended>{}, preferences);
        window.resize(800, 600);
        window.show();
    }

    // The returned factory captures the fixture and hands its store to a new transient controller
    // on each call, so it must not be used after the test has ended.
    TransientPresetFactory transient()
    {
        return [this](FormatPresetExtended config) -> std::shared_ptr<ActivePresetAccess> {
            return std::make_shared<ControllerPresetAccess>(
                std::shared_ptr<ActivePresetController>(ActivePresetController::transient(config, preferences)));
        };
    }
    // Starts the dialog, runs the given steps on it and returns what the opener hands back. The
    // dialog is looked up straight after the call, so the opener has to create it before it first
    // suspends.
    std::optional<FormatPresetExtended> open(const FormatPresetExtended& given, std::function<void(D&)> act)
    {
        QCoro::Task<std::optional<FormatPresetExtended>> shown = showBatchDownloadOptions(&window, transient(), given);
        // The steps may close the dialog and run events that delete it; the guarded pointer then
        // turns null, which is why it is tested again after them.
        QPointer<D> dialog = window.findChild<D*>("batch-options-dialog");
        EXPECT_NE(dialog, nullptr);
        if (dialog) {
            settle();
            act(*dialog);
            if (dialog && dialog->isVisible())
                dialog->reject();
        }
        // The task ends when the dialog closes, so steps that leave it open are followed by the
        // reject above; without that this wait would have nothing to end it.
        std::optional<FormatPresetExtended> result = awaitTask(std::move(shown));
        // Deletions queued with deleteLater are carried out now, so a second open() in the same
        // test does not find the earlier dialog under the same object name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return result;
    }
    static void settle()
    {
        QTest::qWait(0);
        QCoreApplication::processEvents();
    }
    // A missing list gives no entries, so it shows up as a failed comparison and not as a crash.
    static QStringList entries(D& dialog, const QString& key)
    {
        QStringList texts;
        if (auto* combo = dialog.findChild<QComboBox*>(key))
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        return texts;
    }
    // Looks the list up by name on each call, because an earlier choice may have replaced the
    // widgets. A failed assertion leaves this helper only; the calling test goes on.
    static void choose(D& dialog, const QString& key, const QString& text)
    {
        auto* combo = dialog.findChild<QComboBox*>(key);
        ASSERT_NE(combo, nullptr) << key.toStdString();
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
        // Qt emits activated for a user's choice and not for setCurrentIndex, so the signal is
        // sent by hand to reach code that listens for it.
        Q_EMIT combo->activated(index);
        settle();
    }

    QWidget window;
    std::shared_ptr<PreferencesStore> preferences;
    std::shared_ptr<ActivePresetController> application;
};

TEST_F(BatchDownloadOptionsTest, ApplyReturnsTheEditedCopyAndNothingOutsideChanges)
{
    const FormatPresetExtended given = preset("mp4", 1080);
    const FormatPresetExtended activeBefore = application->state().config;
    FormatPresetExtended given1440 = given;
    // The flag starts out true, so finding it false in the result shows that the choices made in
    // the dialog cleared it.
    given1440.autoUseMkvForHighResolution = true;
    std::optional<FormatPresetExtended> result = open(given1440, [&](D& dialog) {
        EXPECT_EQ(entries(dialog, "batch-options-type"), QStringList({tr("navigation.video"), tr("navigation.audio")}));
        choose(dialog, "batch-options-video-quality", "720p");
        choose(dialog, "batch-options-format", "iOS");
        dialog.findChild<QPushButton*>("batch-options-apply")->click();
    });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->maxResolution, 720);
    EXPECT_FALSE(result->autoUseMkvForHighResolution);
    EXPECT_EQ(result->playbackTarget, PlaybackPlatformTarget::ios);
    // The application's preset and the preferences file are untouched.
    EXPECT_EQ(application->state().config, activeBefore);
    // No stored value at all shows that the edit was not saved, not even as a copy equal to the
    // old one.
    EXPECT_FALSE(preferences->getString(ActivePresetController::currentConfigKey).has_value());

    // Unchanged, Apply hands back the given configuration itself.
    EXPECT_EQ(open(given, [](D& dialog) { dialog.findChild<QPushButton*>("batch-options-apply")->click(); }), given);
}

TEST_F(BatchDownloadOptionsTest, AudioSwapsTheListsAndCancelReturnsNothing)
{
    const FormatPresetExtended given = preset("mp4", 1080);
    const std::optional<FormatPresetExtended> result = open(given, [&](D& dialog) {
        choose(dialog, "batch-options-type", tr("navigation.audio"));
        const QStringList formats = entries(dialog, "batch-options-format");
        // The five audio containers come first and the platforms after them, as in formatValues,
        // here with their labels.
        EXPECT_EQ(formats.mid(0, 5), QStringList({"MP3", "M4A", "OPUS", "WAV", "FLAC"}));
        EXPECT_EQ(formats.mid(5), QStringList({"Windows", "macOS", "iOS", "Android"}));
        // The video quality list can no longer be found at all, which is stricter than its being
        // hidden.
        EXPECT_EQ(dialog.findChild<QComboBox*>("batch-options-video-quality"), nullptr);
        const QStringList audio = entries(dialog, "batch-options-audio-quality");
        ASSERT_FALSE(audio.isEmpty());
        EXPECT_EQ(audio.first(), tr("home.preset.qualityBestAvailable"));
        EXPECT_TRUE(audio.contains("320 kbps"));
        choose(dialog, "batch-options-audio-quality", "320 kbps");
        // The edit has reached the dialog's own preset before Cancel is pressed. The empty result
        // below therefore means that a real change was dropped, not that none was made.
        EXPECT_EQ(dialog.preset().view().config.audioQualityChoice(), (AudioQualityChoice{AudioQualityIntent::explicitBitrate, 320}));
        dialog.findChild<QPushButton*>("batch-options-cancel")->click();
    });
    EXPECT_EQ(result, std::nullopt);
    EXPECT_FALSE(preferences->getString(ActivePresetController::currentConfigKey).has_value());
}

} // namespace

namespace {

// A click on the window beside the dialog cancels it as Cancel does: the change made in it is not
// handed back.
TEST_F(BatchDownloadOptionsTest, AClickBesideTheDialogCancelsIt)
{
    // The button lies in the window's top left corner, beside the dialog and not beneath it.
    auto* under = new QPushButton(QStringLiteral("Under"), &window);
    under->setGeometry(4, 4, 80, 30);
    // A child added to a window that is already shown stays hidden until it is shown itself.
    under->show();
    int pressedUnder = 0;
    QObject::connect(under, &QPushButton::clicked, &window, [&] { ++pressedUnder; });
    bool closedByClick = false;
    const std::optional<FormatPresetExtended> result = open(preset("mp4", 1080), [&](D& dialog) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        choose(dialog, "batch-options-video-quality", "720p");
        // The click is addressed to the button itself, so its counter would go to 1 if nothing
        // held the click back.
        QTest::mouseClick(under, Qt::LeftButton);
        settle();
        // Read inside the steps, because open() rejects a dialog that is still visible afterwards
        // and would make it look closed by the click.
        closedByClick = !dialog.isVisible();
    });
    EXPECT_TRUE(closedByClick);
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(pressedUnder, 0) << "the click that closes the dialog does not also press what lies under it";
}

// The heading stands above the fields in the title style, larger than the labels under it, and
// Cancel is in the reader's language and before Apply; the dialog in both themes and in Arabic goes under the build folder for a person to look at.
TEST_F(BatchDownloadOptionsTest, TheHeadingIsTitleSizedInBothThemesAndArabic)
{
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/home_header");
    // Saving a picture does not create folders, so the whole path is made beforehand.
    QDir().mkpath(folder);
    struct Look {
        const char* name;
        const char* language;
        bool dark;
    };
    // Language, layout direction and theme belong to the whole application. They are set before
    // the dialog is built, so that it is laid out with them from the start.
    for (const Look& look : {Look{"light", "en", false}, Look{"dark", "en", true}, Look{"arabic", "ar", false}}) {
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(look.language)));
        QGuiApplication::setLayoutDirection(QString::fromLatin1(look.language) == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        open(preset("mp4", 1080), [&](D& dialog) {
            auto* heading = dialog.findChild<QLabel*>("batch-options-title");
            auto* label = dialog.findChild<QLabel*>("batch-options-format-label");
            ASSERT_TRUE(heading && label);
            // QFontInfo gives the size of the font really used, in pixels, so the two compare
            // whether their sizes were set in points or pixels.
            EXPECT_GT(QFontInfo(heading->font()).pixelSize(), QFontInfo(label->font()).pixelSize());
            EXPECT_EQ(dialog.findChild<QPushButton*>("batch-options-cancel")->text(), tr("common.cancel"));
            // The desktop's order: Cancel, then Apply at the row's end, mirrored in Arabic.
            const QRect cancel = dialog.findChild<QPushButton*>("batch-options-cancel")->geometry();
            const QRect apply = dialog.findChild<QPushButton*>("batch-options-apply")->geometry();
            // The order alone would not place the pair, so Apply must also reach into the half of
            // the dialog where the row ends: the left half from right to left, the right half
            // otherwise.
            if (dialog.layoutDirection() == Qt::RightToLeft) {
                EXPECT_LT(apply.right(), cancel.left()) << look.name;
                EXPECT_LT(apply.left(), dialog.width() / 2) << look.name;
            } else {
                EXPECT_LT(cancel.right(), apply.left()) << look.name;
                EXPECT_GT(apply.right(), dialog.width() / 2) << look.name;
            }
            dialog.grab().save(folder + QStringLiteral("/batch-options-%1.png").arg(QString::fromLatin1(look.name)));
        });
    }
    // Later tests in the same process would otherwise run mirrored, themed and in Arabic.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::resetInstalled();
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

} // namespace
