// The tools' panels on the studio's kit: what each shows for the values it is given and what a
// click reports, the studio's value deciding what stands chosen.
#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/widgets/app_icon.h"
#include "core/theme/app_theme.h"
#include "core/widgets/elided_label.h"
#include "studio_app_look.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"
#include "features/converter/presentation/widgets/studio_audio_panels.h"
#include "features/converter/presentation/widgets/studio_compress_panel.h"
#include "features/converter/presentation/widgets/studio_convert_panel.h"
#include "features/converter/presentation/widgets/studio_frames_panels.h"
#include "support/temp_environment.h"
#include "support/test_paths.h"
#include "features/converter/presentation/widgets/studio_transform_panels.h"
#include "features/converter/presentation/widgets/studio_trim_panel.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace tarvo;

// A panel in each look, saved for a person to look at: light and dark, in English and in Arabic.
void saveLooks(const QString& name, const std::function<QWidget*()>& make)
{
    // The folder has to exist before the first picture, as saving an image does not create it.
    QDir().mkpath(tarvo::test::buildDir() + QStringLiteral("/screenshots/studio"));
    for (const auto& [look, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()}, std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
        for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
            AppTheme::install(*qApp, theme);
            // Language and direction are set before make() runs, because the widgets take their
            // texts when they are built. A panel made outside and passed in would keep the look of
            // its creation.
            Localization::instance().load(language);
            QGuiApplication::setLayoutDirection(Localization::layoutDirection(language));
            // make() hands over a new widget without a parent; the pointer deletes it at the end
            // of each pass, before the next theme is installed.
            std::unique_ptr<QWidget> shown(make());
            shown->resize(560, shown->sizeHint().height());
            shown->show();
            QCoreApplication::processEvents();
            // Sized twice: the first time by the hint, to get the layout going, and then by the
            // height that wrapped text needs at 560 pixels. heightForWidth() is -1 for a widget
            // whose height does not depend on its width, and the hint is used then.
            shown->resize(560, shown->heightForWidth(560) > 0 ? shown->heightForWidth(560) : shown->sizeHint().height());
            QCoreApplication::processEvents();
            EXPECT_TRUE(shown->grab().save(tarvo::test::buildDir() + QStringLiteral("/screenshots/studio/") + name + QLatin1Char('-') + language +
                                           QLatin1Char('-') + look + QStringLiteral(".png")));
        }
    }
    // Theme, direction and language belong to the whole application, so they are put back to
    // light, left to right and English for the tests that follow.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
}

class ToolPanelsTest : public ::testing::Test {
protected:
    // The expectations are English literals, or texts fetched through l10n() in the current
    // language, so each test starts from a freshly loaded English.
    void SetUp() override { ASSERT_TRUE(Localization::instance().load(QStringLiteral("en"))); }
};

TEST_F(ToolPanelsTest, TheCompressTargetScaleAndItsChipsFollowTheSourceSize)
{
    // A source size with the scale and the three chip texts expected for it, so the numbers and
    // what is displayed are checked on the same case.
    struct Case {
        double sourceMb;
        StudioCompressPanel::TargetRange range;
        QStringList chips;
    };
    // A scale is lowest, highest, step and number of steps: (4 − 0.2) / 0.1 gives 38, and 56.3
    // rounds to 56. 3000 would need 600 steps of 5 and is capped at 400. From 10 up the lowest is
    // 1, below that 0.2. Chip sizes have one decimal below 10 and none from 10 on, so half of 57.3
    // reads 29 and half of 10 reads 5.0.
    const Case cases[] = {
        {4, {0.2, 4, 0.1, 38}, {"75%  ·  3.0 MB", "50%  ·  2.0 MB", "25%  ·  1.0 MB"}},
        {10, {1, 10, 0.1, 90}, {"75%  ·  7.5 MB", "50%  ·  5.0 MB", "25%  ·  2.5 MB"}},
        {6, {0.2, 6, 0.1, 58}, {"75%  ·  4.5 MB", "50%  ·  3.0 MB", "25%  ·  1.5 MB"}},
        {57.3, {1, 57.3, 1, 56}, {"75%  ·  43 MB", "50%  ·  29 MB", "25%  ·  14 MB"}},
        {3000, {1, 3000, 5, 400}, {"75%  ·  2250 MB", "50%  ·  1500 MB", "25%  ·  750 MB"}},
        // Unknown size: 1 to 100.
        {0, {1, 100, 1, 99}, {"75%  ·  75 MB", "50%  ·  50 MB", "25%  ·  25 MB"}},
        // Under 0.2 MiB the scale is the source's size alone.
        {0.1, {0.1, 0.1, 0.1, 1}, {"75%  ·  0.1 MB", "50%  ·  0.1 MB", "25%  ·  0.0 MB"}},
    };
    for (const Case& c : cases) {
        const StudioCompressPanel::TargetRange r = StudioCompressPanel::targetRange(c.sourceMb);
        // The ends are computed from the source and compared with a tolerance; step and number of
        // steps are picked from fixed values or rounded and have to match exactly.
        EXPECT_NEAR(r.min, c.range.min, 1e-9) << c.sourceMb;
        EXPECT_NEAR(r.max, c.range.max, 1e-9) << c.sourceMb;
        EXPECT_EQ(r.step, c.range.step) << c.sourceMb;
        EXPECT_EQ(r.divisions, c.range.divisions) << c.sourceMb;
        // A new panel for each case, so no choice or slider range is carried over from the size
        // before.
        StudioCompressPanel panel({});
        panel.setValues({false, StudioCompressLevel::balanced, ResolutionOption::original, false, StudioCompressMode::targetSize, true, 20,
                         c.sourceMb, std::nullopt});
        QStringList shown;
        for (StudioPanelKit::FormatChip* chip : panel.targetChips())
            shown << chip->text();
        EXPECT_EQ(shown, c.chips) << c.sourceMb;
        // At 0.1 both ends of the scale coincide and there is nothing to drag, so the slider is
        // shut; the single step it still has only avoids an empty range.
        EXPECT_EQ(panel.targetSlider()->isEnabled(), c.sourceMb != 0.1) << c.sourceMb;
    }
    // A stored 20 MB on a 4 MiB file shows as 4.0 MB at the slider's right end.
    double reported = 0;
    StudioCompressPanel::Callbacks callbacks;
    callbacks.onTargetMbChanged = [&](double mb) { reported = mb; };
    StudioCompressPanel panel(callbacks);
    panel.setValues({false, StudioCompressLevel::balanced, ResolutionOption::original, false, StudioCompressMode::targetSize, true, 20, 4, 123456});
    // The stored 20 lies beyond the source, so it is shown held at the top of the scale. The
    // estimate divides by 1024: 123456 bytes are 120.6 and read as 121 KB.
    EXPECT_EQ(panel.targetValue()->text(), QStringLiteral("4.0 MB"));
    EXPECT_EQ(panel.targetSlider()->value(), panel.targetSlider()->maximum());
    EXPECT_EQ(panel.estimate()->text(), QStringLiteral("121 KB"));
    // Half of 4 is reported as 2.0. The chip does not mark itself: the panel shows what
    // setValues() gave it last, which is still 20.
    panel.targetChips()[1]->click();
    EXPECT_DOUBLE_EQ(reported, 2.0);
    EXPECT_FALSE(panel.targetChips()[1]->selected()) << "the studio's value decides";
    // 2.04 is close enough to the chip's 2.0 to mark it, as both are displayed as 2.0 MB. An exact
    // comparison would leave the chip unmarked after a drag to the same reading.
    panel.setValues({false, StudioCompressLevel::balanced, ResolutionOption::original, false, StudioCompressMode::targetSize, true, 2.04, 4, 1});
    EXPECT_TRUE(panel.targetChips()[1]->selected());
    EXPECT_FALSE(panel.targetChips()[0]->selected());
    // Slider position 0 is the low end of the scale for this source, 0.2, and not a size of zero.
    panel.targetSlider()->setValue(0);
    EXPECT_NEAR(reported, 0.2, 1e-9);
    // A short file keeps the quality controls even with target size stored; its estimate has a tilde.
    panel.setValues({false, StudioCompressLevel::balanced, ResolutionOption::original, false, StudioCompressMode::targetSize, false, 2, 4, 2048});
    // The panel was not shown in this test, so isVisible() would be false for every child.
    // isVisibleTo() asks whether the child would appear along with the panel.
    EXPECT_FALSE(panel.targetSlider()->isVisibleTo(&panel));
    // 2048 bytes are 2 KB. The tilde belongs to the quality mode, where the size is a guess; with
    // a target size the estimate above stands without one.
    EXPECT_EQ(panel.estimate()->text(), QStringLiteral("~2 KB"));
    EXPECT_EQ(StudioCompressPanel::mbText(20), QStringLiteral("20"));
    EXPECT_EQ(StudioCompressPanel::mbText(4), QStringLiteral("4.0"));
    // 14.325 is past 10 and loses its decimals, while 4 keeps one.
    EXPECT_EQ(StudioCompressPanel::mbText(57.3 / 4), QStringLiteral("14"));
}

// The same level means something else for sound and for video, so label and caption both change
// with the kind of file, and the H.265 switch goes away for sound.
TEST_F(ToolPanelsTest, ASoundFileChoosesItsAudioQualityWhereAVideoChoosesItsCompression)
{
    struct Case {
        bool audioOnly;
        const char* label;
        const char* caption;
    };
    // Both cases use the strong level, so the two captions differ only by the kind of file.
    for (const Case& c : {Case{true, "converter.panels.compress.audioQuality", "converter.panels.compress.audioCaption.strong"},
                          Case{false, "converter.panels.compress.compression", "converter.panels.compress.caption.strong"}}) {
        StudioCompressPanel panel({});
        panel.setValues({c.audioOnly, StudioCompressLevel::strong, ResolutionOption::original, false, StudioCompressMode::quality, true, 20, 4,
                         std::nullopt});
        EXPECT_EQ(panel.levelRow()->label(), l10n(QString::fromLatin1(c.label))) << c.audioOnly;
        EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("compress-level-caption"))->text(), l10n(QString::fromLatin1(c.caption))) << c.audioOnly;
        // Compared with !audioOnly, so one line checks both that a video has the switch and that a
        // sound file does not.
        EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("compress-h265"))->isVisibleTo(&panel), !c.audioOnly);
    }
    // How a sound file's panel reads, in light, dark and Arabic.
    const QString folder = test::buildDir() + QStringLiteral("/screenshots/studio");
    QDir().mkpath(folder);
    // Named so that it lives to the end of the test; it covers the theme changes made in the loop
    // below.
    const test::ApplicationLookRestorer applicationLook;
    for (const auto& [name, language, dark] : {std::tuple{"light", "en", false}, std::tuple{"dark", "en", true}, std::tuple{"arabic", "ar", false}}) {
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(language)));
        AppTheme::install(*static_cast<QApplication*>(QCoreApplication::instance()), dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        StudioCompressPanel panel({});
        // Loading the language does not turn this panel round, so the direction is set on the
        // panel itself to make the Arabic picture read from the right.
        panel.setLayoutDirection(QLatin1String(language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        panel.setValues({true, StudioCompressLevel::balanced, ResolutionOption::original, false, StudioCompressMode::quality, true, 20, 4, 123456});
        panel.resize(600, panel.sizeHint().height());
        panel.grab().save(folder + QStringLiteral("/compress-sound-file-") + QLatin1String(name) + QStringLiteral(".png"));
    }
    // The loop ends on the Arabic pass, with the light theme already in place; both are set here
    // explicitly so that the order of the looks can change.
    AppTheme::install(*static_cast<QApplication*>(QCoreApplication::instance()), AppTheme::lightTheme());
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

TEST_F(ToolPanelsTest, TheCropRatioChipsActOnceAndTheLoopCaptionGivesTheResultsLength)
{
    // Starts at -1, which is neither a ratio nor empty, so a callback that did not run cannot look
    // like either answer.
    std::optional<double> asked = -1.0;
    StudioTransformPanel::Callbacks callbacks;
    callbacks.onCropRatio = [&](std::optional<double> r) { asked = r; };
    StudioTransformPanel transform(callbacks);
    transform.setValues({0, false, false, false});
    QList<StudioPanelKit::FormatChip*> chips = transform.ratioChips();
    // Chip 0 stands for no crop and chip 3 for 9:16; the clicks below use these positions, so the
    // count is made sure of first.
    ASSERT_EQ(chips.size(), 6);
    EXPECT_TRUE(chips[0]->selected());
    chips[3]->click();
    ASSERT_TRUE(asked.has_value());
    // 9 divided by 16: the ratio is width over height, and an upright frame is below 1.
    EXPECT_DOUBLE_EQ(*asked, 0.5625);
    // The last value says that a crop is set, though not which ratio made it. No chip can
    // therefore claim it, and the first one, no crop, must not be marked either.
    transform.setValues({1, false, false, true});
    for (StudioPanelKit::FormatChip* chip : chips)
        EXPECT_FALSE(chip->selected()) << chip->text().toStdString();
    chips[0]->click();
    // An empty ratio asks for the crop to be removed. It replaces the 0.5625 from the earlier
    // click, so the callback has run again.
    EXPECT_FALSE(asked.has_value());

    StudioLoopPanel loop({});
    loop.setValues({StudioLoopMode::loop, 3, 30000});
    // Three plays of 0:30 run 1:30.
    EXPECT_TRUE(loop.caption()->text().contains(QStringLiteral("1:30"))) << loop.caption()->text().toStdString();
    loop.setValues({StudioLoopMode::reverse, 3, 30000});
    // The number of plays is still 3 here but has no meaning backwards, so the caption drops both
    // the count and the length.
    EXPECT_EQ(loop.caption()->text(), QStringLiteral("The file plays backwards, sound included."));
}

TEST_F(ToolPanelsTest, TheConvertPanelGroupsItsFormatsAndTheAnimatedRangeShowsItsPartAndSize)
{
    using F = OutputFormat;
    // A GIF's rough size: 5 s at 12 fps and 480 pixels, and 1 s at 8 fps and 320.
    EXPECT_EQ(StudioConvertPanel::gifEstimateBytes(5000, 12, 480), 1244160);
    // 1 s at 8 fps is 8 frames. At 320 pixels wide and 16:9 a frame has 320 × 180 = 57600 pixels,
    // and 0.16 byte for each comes to 73728. The 5 s case follows the same sum with 60 frames of
    // 480 × 270.
    EXPECT_EQ(StudioConvertPanel::gifEstimateBytes(1000, 8, 320), 73728);
    EXPECT_EQ(StudioGifRangePicker::coverText(0, 5000), QString::fromUtf8("0:00 → 0:05   ·   5.0s"));

    QList<F> chosen;
    QList<qint64> starts;
    StudioConvertPanel::Callbacks callbacks;
    callbacks.onFormatChanged = [&](F f) { chosen << f; };
    callbacks.gif.onStartChanged = [&](qint64 ms) { starts << ms; };
    StudioConvertPanel panel(callbacks);
    StudioConvertPanel::Values values;
    // The targets decide which groups exist: video, sound and animated image, with a heading for
    // each once there is more than one group.
    values.targets = {F::mp4, F::mkv, F::gif, F::webp, F::mp3, F::wav};
    values.format = F::mp3;
    // The file lasts 3500 ms, the range starts at 1000 and is 2500 long, so it ends exactly with
    // the file. The slider's end and the chips expected below follow from these three numbers.
    values.gif = {QStringLiteral("/clips/a.mp4"), 3500, 1000, 2500, 15000, 12, 480, 0, 0, {}};
    panel.setValues(values);
    QStringList headings;
    for (QLabel* heading : panel.groupHeadings())
        headings << heading->text();
    EXPECT_EQ(headings, (QStringList{"Video", "Extract the sound", "Animated image"}));
    EXPECT_EQ(panel.caption()->text(), QStringLiteral("Saves only the sound, as MP3."));
    EXPECT_TRUE(panel.bitrateChips()[2]->selected());
    // The values for the GIF are already filled in; the picker stays away because the chosen
    // format is MP3.
    EXPECT_FALSE(panel.gifPicker()->isVisibleTo(&panel));
    panel.formatChips()[0]->click();
    // The panel only reports the format. It goes on showing MP3 until setValues() brings another
    // one.
    EXPECT_EQ(chosen, QList<F>{F::mp4});

    // GIF: the range's part and size; a 3.5 s file offers the 1, 2 and 3 second chips only.
    values.format = F::gif;
    panel.setValues(values);
    StudioGifRangePicker* gif = panel.gifPicker();
    ASSERT_TRUE(gif->isVisibleTo(&panel));
    // The end at 3.5 s is cut to 0:03 and not rounded up, while the exact length stands beside it
    // as 2.5s.
    EXPECT_EQ(gif->cover()->text(), QString::fromUtf8("0:01 → 0:03   ·   2.5s"));
    QStringList lengths;
    for (StudioPanelKit::FormatChip* chip : gif->lengthChips())
        if (chip->isVisibleTo(gif))
            lengths << chip->text();
    EXPECT_EQ(lengths, (QStringList{"1s", "2s", "3s"}));
    // The latest start that still leaves room for the range: 3500 less 2500.
    EXPECT_EQ(gif->startSlider()->maximum(), 1000);
    // 30 frames of 480 × 270 at 0.16 byte a pixel are 622080 bytes, which is 607.5 KB and rounds
    // to 608.
    EXPECT_EQ(gif->roughSize()->text(), QStringLiteral("~") + QStringLiteral("608 KB"));
    EXPECT_EQ(gif->preview()->objectName(), QStringLiteral("gif-/clips/a.mp4"));

    // The nudges report the start moved, unclamped; the studio holds it in the file.
    for (QPushButton* nudge : gif->nudges())
        nudge->click();
    // From a start of 1000 the buttons step by -1000, -100, +100 and +1000. 2000 lies beyond the
    // slider's maximum of 1000 and is reported all the same, so whoever receives it has to limit
    // it.
    EXPECT_EQ(starts, (QList<qint64>{0, 900, 1100, 2000}));
    // Start-at-playhead wears the same target mark as the subtitle editor's playhead chip.
    const QColor accent = AppColors::qcolor(AppColors::roles().accent);
    // QIcon has no comparison of its own, so both are drawn at 15 pixels and compared as images;
    // another size or colour would make them differ.
    EXPECT_EQ(gif->playheadButton()->icon().pixmap(15).toImage(),
              AppIcon::icon(QStringLiteral("gps_fixed_rounded"), accent, 15).pixmap(15).toImage());
    // A range as long as the file: the start slider spans 0 to 1 and stands at 0.
    values.gif.startMs = 0;
    values.gif.lengthMs = 3500;
    panel.setValues(values);
    EXPECT_EQ(gif->startSlider()->maximum(), 1);
    EXPECT_EQ(gif->startSlider()->value(), 0);
    // Another file gets a preview of its own.
    QPointer<StudioMediaPreview> first = gif->preview();
    values.gif.inputPath = QStringLiteral("/clips/b.mp4");
    panel.setValues(values);
    // A QPointer empties itself when its object is destroyed, so this proves that the old preview
    // is gone by the time setValues() returns, not merely hidden or left for the event loop.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(gif->preview()->objectName(), QStringLiteral("gif-/clips/b.mp4"));
    // Unknown length: the picker only says it is reading.
    values.gif.durationMs = 0;
    panel.setValues(values);
    // A length of 0 stands for one not known yet. Without it neither the slider's end nor the
    // length chips can be worked out, so the controls stay hidden.
    EXPECT_FALSE(gif->startSlider()->isVisibleTo(&panel));

    // A sound file: one group without heading, and WAV is lossless without a bit rate.
    values.targets = {F::mp3, F::wav};
    values.format = F::wav;
    panel.setValues(values);
    // One group needs no heading, and the caption speaks of converting the sound where it spoke of
    // saving only the sound for a video.
    EXPECT_TRUE(panel.groupHeadings().isEmpty());
    EXPECT_EQ(panel.caption()->text(), QStringLiteral("Converts the sound to WAV."));
    // The bit rate row belongs to formats that use one; it was shown for MP3 and is hidden for
    // WAV.
    EXPECT_FALSE(panel.bitrateChips()[0]->isVisibleTo(&panel));
    values.targets = {F::mp4, F::webm};
    values.format = F::webm;
    panel.setValues(values);
    EXPECT_EQ(panel.caption()->text(), QStringLiteral("Saves the video as WebM with VP9."));
}

TEST_F(ToolPanelsTest, TheFramesAndAudioToVideoPanelsFollowTheirModes)
{
    StudioFramesPanel frames({});
    // Default values stand for one single frame, so the interval means nothing and is hidden, and
    // the button speaks of one frame.
    frames.setValues({});
    EXPECT_FALSE(frames.intervalChips().first()->isVisibleTo(&frames));
    EXPECT_EQ(frames.processButton()->text(), QStringLiteral("Save the frame"));
    EXPECT_TRUE(frames.formatChips()[0]->selected());
    // Many frames, one every 2 seconds, as PNG: the interval selects the second chip and the
    // format the second format chip.
    frames.setValues({true, 2, QStringLiteral("png")});
    ASSERT_TRUE(frames.intervalChips()[1]->isVisibleTo(&frames));
    EXPECT_TRUE(frames.intervalChips()[1]->selected());
    EXPECT_EQ(frames.intervalChips()[1]->text(), QStringLiteral("2s"));
    EXPECT_TRUE(frames.formatChips()[1]->selected());
    EXPECT_EQ(frames.processButton()->text(), QStringLiteral("Export the frames"));

    // Gives the test a place for its own files; env.path() is used for the broken, the good and
    // the long-named picture.
    tarvo::test::TempEnvironment env;
    QString colour;
    int picks = 0;
    StudioAudioVideoPanel::Callbacks callbacks;
    callbacks.onWaveColorChanged = [&](QString name) { colour = name; };
    callbacks.onPickCover = [&] { ++picks; };
    StudioAudioVideoPanel panel(callbacks);
    // The defaults are the waveform with its first colour, which needs no picture, so the job can
    // run at once.
    panel.setValues({});
    EXPECT_TRUE(panel.processButton()->reacts());
    EXPECT_TRUE(panel.swatches()[0]->property("selected").toBool());
    panel.swatches()[2]->click();
    // The swatch reports a colour by its name; waveColor() turns such a name into the opaque ARGB
    // number used for drawing.
    EXPECT_EQ(colour, QStringLiteral("red"));
    EXPECT_EQ(StudioAudioVideoPanel::waveColor(QStringLiteral("yellow")), 0xFFFFEB3Bu);
    // Cover mode without a picture cannot run; a picture that cannot be read still shows its name.
    panel.setValues({StudioAudioVideoPanel::Mode::cover, QStringLiteral("cyan"), std::nullopt});
    // Without a path the button does not react, but the tile still does, since a click on it is
    // the way to get a picture.
    EXPECT_FALSE(panel.processButton()->reacts());
    EXPECT_EQ(panel.coverName()->fullText(), QStringLiteral("Choose an image"));
    panel.coverTile()->click();
    EXPECT_EQ(picks, 1);
    // The name contains a tag so that it would lose characters if the label took it for rich text.
    const QString broken = env.path(QStringLiteral("<b>cover.png"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    panel.setValues({StudioAudioVideoPanel::Mode::cover, QStringLiteral("cyan"), broken});
    // A path is enough for the button to react, even though the file holds no picture. The panel
    // shows that through the empty thumbnail and leaves the name readable.
    EXPECT_TRUE(panel.processButton()->reacts());
    EXPECT_EQ(panel.coverName()->fullText(), QStringLiteral("<b>cover.png"));
    EXPECT_EQ(panel.coverName()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(panel.coverThumb()->pixmap().isNull());
    const QString good = env.path(QStringLiteral("cover.png"));
    QImage image(320, 320, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(good));
    panel.setValues({StudioAudioVideoPanel::Mode::cover, QStringLiteral("cyan"), good});
    // The source is square. Merely fitted into the tile it would be 40 × 40, so a width of 64
    // shows that the picture is made to fill the whole thumbnail.
    EXPECT_EQ(panel.coverThumb()->pixmap().size(), QSize(64, 40));
    // A long name stays on one line of the tile, cut with an ellipsis.
    const QString longName = env.path(QString(QStringLiteral("a very long name of a cover picture ")).repeated(4) + QStringLiteral(".png"));
    // The name comes to 148 characters: far too long for a 360-pixel panel, yet within the usual
    // limit of 255 for a file name, so saving succeeds.
    ASSERT_TRUE(image.save(longName));
    panel.setValues({StudioAudioVideoPanel::Mode::cover, QStringLiteral("cyan"), longName});
    // Where the name is cut depends on the width the layout gives it, so the panel is sized, shown
    // and exposed before the label's text is read.
    panel.resize(360, panel.sizeHint().height());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(panel.coverName()->fullText(), QFileInfo(longName).fileName());
    // text() is the cut form with the single character U+2026 at its end; fullText() keeps the
    // whole name.
    EXPECT_TRUE(panel.coverName()->text().endsWith(QChar(0x2026))) << panel.coverName()->text().toStdString();
    EXPECT_FALSE(panel.coverName()->text().contains(QLatin1Char('\n')));
    // The label's right edge, mapped into the panel: a label that refused to shrink would push
    // past the border even with its text cut.
    EXPECT_LE(panel.coverName()->mapTo(&panel, QPoint(panel.coverName()->width(), 0)).x(), panel.width());
    // Back to the waveform: it runs again and the picture is kept for cover mode.
    panel.setValues({StudioAudioVideoPanel::Mode::waveform, QStringLiteral("cyan"), good});
    EXPECT_TRUE(panel.processButton()->reacts());
}

// Four panels one after another: noise, volume, silences and vocals. They are shown for real, so
// visibility, positions and drawn pixels can be checked and not just their values.
TEST_F(ToolPanelsTest, TheSoundPanelsSayTheirEngineLoudnessGainAndSilencesAndResizeItsSize)
{
    // The engine card: shown for the AI method only; the job runs only with a ready engine.
    using E = StudioDenoisePanel::Engine;
    int looks = 0;
    StudioDenoisePanel::Callbacks denoiseCallbacks;
    denoiseCallbacks.onLookForEngine = [&] { ++looks; };
    StudioDenoisePanel denoise(denoiseCallbacks);
    denoise.show();
    // For one engine state: the text, whether its card is shown, whether another look can be
    // started, and whether the job may run.
    struct EngineCase {
        E engine;
        QString said;
        bool shown;
        bool lookable;
        bool runs;
    };
    // A ready engine's card goes away: nothing is left to do about it.
    const EngineCase engines[] = {
        {E::absent, l10n(QStringLiteral("converter.studio.maxEngine.downloadFailed")), true, true, false},
        {E::looking, QStringLiteral("Looking for the engine…"), true, false, false},
        {E::ready, QStringLiteral("The AI denoiser is ready."), false, true, true},
    };
    for (const EngineCase& c : engines) {
        denoise.setValues({StudioNoiseMethod::max, StudioNoiseStrength::medium, c.engine});
        EXPECT_EQ(denoise.engineState()->isVisible(), c.shown);
        // The text is checked even for the ready engine, whose card is hidden: the label is kept
        // up to date although nobody sees it.
        EXPECT_EQ(denoise.engineState()->text(), c.said);
        // While the engine is being looked for, a second search is shut out; with the engine
        // absent or ready it is allowed.
        EXPECT_EQ(denoise.lookAgain()->isEnabled(), c.lookable);
        EXPECT_EQ(denoise.processButton()->reacts(), c.runs);
    }
    // Under the method, what it does at the chosen strength; under the strength, for the AI
    // method only, what the strength means there.
    auto* methodCaption = denoise.findChild<QLabel*>(QStringLiteral("denoise-method-caption"));
    auto* maxHint = denoise.findChild<QLabel*>(QStringLiteral("denoise-max-hint"));
    ASSERT_TRUE(methodCaption && maxHint);
    const struct {
        StudioNoiseMethod method;
        StudioNoiseStrength strength;
        const char* caption;
        const char* word;
    } captions[] = {{StudioNoiseMethod::balanced, StudioNoiseStrength::light, "captionBalanced", "light"},
                    {StudioNoiseMethod::voice, StudioNoiseStrength::medium, "captionVoice", "medium"},
                    {StudioNoiseMethod::max, StudioNoiseStrength::strong, "captionMax", "strong"}};
    // The engine is ready in all three cases, so the engine card does not interfere and only
    // method and strength change the captions.
    for (const auto& c : captions) {
        denoise.setValues({c.method, c.strength, E::ready});
        EXPECT_EQ(methodCaption->text(),
                  l10n(QStringLiteral("converter.panels.denoise.") + QString::fromLatin1(c.caption),
                       {{QStringLiteral("strength"), l10n(QStringLiteral("converter.panels.strength.") + QString::fromLatin1(c.word))}}));
        // The comparison above builds its text with the same l10n() call, so it would also pass if
        // the translation had no place for the strength. This line proves that the word really
        // appears.
        EXPECT_TRUE(methodCaption->text().contains(l10n(QStringLiteral("converter.panels.strength.") + QString::fromLatin1(c.word))));
        EXPECT_EQ(maxHint->isVisible(), c.method == StudioNoiseMethod::max);
    }
    // The card stands between the method and the strength.
    denoise.setValues({StudioNoiseMethod::max, StudioNoiseStrength::medium, E::absent});
    auto* card = denoise.findChild<QWidget*>(QStringLiteral("denoise-engine-card"));
    auto* strengthRow = denoise.findChild<QWidget*>(QStringLiteral("denoise-strength"));
    ASSERT_TRUE(card && strengthRow);
    // The card has just come back into the layout; the positions compared below are not settled
    // until its pending events have run.
    QCoreApplication::processEvents();
    // Both are mapped to the panel, since y() alone is relative to a widget's own parent. The
    // smaller value stands higher.
    EXPECT_LT(card->mapTo(&denoise, QPoint(0, 0)).y(), strengthRow->mapTo(&denoise, QPoint(0, 0)).y());
    EXPECT_GT(card->mapTo(&denoise, QPoint(0, 0)).y(), methodCaption->mapTo(&denoise, QPoint(0, 0)).y());
    // Its heading is a drawn sparkle beside the title, not a typed star.
    EXPECT_FALSE(card->findChild<QLabel*>(QStringLiteral("denoise-engine-mark"))->pixmap().isNull());
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("denoise-engine-title"))->text(), l10n(QStringLiteral("converter.panels.maxEngine.title")));
    QDir().mkpath(test::buildDir() + QStringLiteral("/screenshots/studio"));
    // The captions wrap, so the height is asked for at the current width first, with the size hint
    // for a layout that gives none.
    denoise.resize(denoise.width(), denoise.heightForWidth(denoise.width()) > 0 ? denoise.heightForWidth(denoise.width()) : denoise.sizeHint().height());
    QCoreApplication::processEvents();
    denoise.grab().save(test::buildDir() + QStringLiteral("/screenshots/studio/denoise-engine-card.png"));
    denoise.setValues({StudioNoiseMethod::max, StudioNoiseStrength::medium, E::absent});
    denoise.lookAgain()->click();
    EXPECT_EQ(looks, 1);
    // The engine is absent here as well, but a method other than the AI one does not need it: no
    // card appears and the job can run.
    denoise.setValues({StudioNoiseMethod::balanced, StudioNoiseStrength::medium, E::absent});
    EXPECT_FALSE(denoise.engineState()->isVisible());
    EXPECT_TRUE(denoise.processButton()->reacts());

    // Loudness targets and the gain line.
    QList<int> targets;
    QList<double> gains;
    StudioVolumePanel::Callbacks volumeCallbacks;
    volumeCallbacks.onTargetChanged = [&](int lufs) { targets << lufs; };
    volumeCallbacks.onGainChanged = [&](double db) { gains << db; };
    StudioVolumePanel volume(volumeCallbacks);
    volume.show();
    // The target: a labelled choice of three named levels, each with its caption; a level none of
    // them names marks none and reads as the standard one.
    auto* target = volume.findChild<StudioPanelKit::Segmented*>(QStringLiteral("volume-target"));
    auto* normCaption = volume.findChild<QLabel*>(QStringLiteral("volume-target-caption"));
    ASSERT_TRUE(target && normCaption);
    QStringList levels;
    for (int i = 0; i < target->count(); ++i)
        levels << target->cell(i)->text();
    // The order of the cells is checked because they are addressed by position below: 0 is
    // streaming, 1 standard and 2 broadcast.
    EXPECT_EQ(levels, (QStringList{l10n(QStringLiteral("converter.panels.volume.targetStreaming")),
                                   l10n(QStringLiteral("converter.panels.volume.targetStandard")),
                                   l10n(QStringLiteral("converter.panels.volume.targetBroadcast"))}));
    // -18 is none of the three levels. No cell may then look chosen, hence -1, while the caption
    // still needs some text and falls back to the standard one.
    const struct {
        int lufs;
        int marked;
        const char* caption;
    } levelCases[] = {{-14, 0, "normCaptionStreaming"}, {-16, 1, "normCaptionStandard"}, {-23, 2, "normCaptionBroadcast"}, {-18, -1, "normCaptionStandard"}};
    for (const auto& c : levelCases) {
        volume.setValues({StudioVolumeMode::normalize, c.lufs, 6});
        EXPECT_EQ(target->selectedIndex(), c.marked) << c.lufs;
        EXPECT_EQ(normCaption->text(), l10n(QStringLiteral("converter.panels.volume.") + QString::fromLatin1(c.caption))) << c.lufs;
    }
    target->cell(0)->click();
    // One entry, from the click. The four setValues() calls before it changed the marked cell
    // without reporting anything, so a value handed in does not come back as a choice.
    EXPECT_EQ(targets, QList<int>{-14});
    EXPECT_FALSE(volume.gainSlider()->isVisible());
    // The other mode brings the gain in place of the target; the value is displayed with one
    // decimal and its sign.
    volume.setValues({StudioVolumeMode::adjust, -16, -3.5});
    EXPECT_TRUE(volume.gainSlider()->isVisible());
    EXPECT_EQ(volume.gainValue()->text(), QStringLiteral("-3.5 dB"));
    // Under the gain, what it does: a gain of 0 or more raises the sound, a negative one lowers it.
    auto* gainCaption = volume.findChild<QLabel*>(QStringLiteral("volume-gain-caption"));
    ASSERT_NE(gainCaption, nullptr);
    // Zero is the border case: it changes nothing, but counts with the gains that raise the sound.
    for (const auto& [db, key] : {std::pair{-0.5, "captionLower"}, std::pair{0.0, "captionBoost"}, std::pair{6.0, "captionBoost"}}) {
        volume.setValues({StudioVolumeMode::adjust, -16, db});
        EXPECT_TRUE(gainCaption->isVisible()) << db;
        EXPECT_EQ(gainCaption->text(), l10n(QStringLiteral("converter.panels.volume.") + QString::fromLatin1(key))) << db;
    }
    volume.setValues({StudioVolumeMode::normalize, -16, 0});
    EXPECT_FALSE(gainCaption->isVisible());
    // Puts the slider at -3.5, away from both ends. setValue() on a slider signals only a change,
    // so each of the two moves below is sure to be one.
    volume.setValues({StudioVolumeMode::adjust, -16, -3.5});
    volume.gainSlider()->setValue(volume.gainSlider()->maximum());
    volume.gainSlider()->setValue(0);
    // The ends of the slider are 20 and -20 dB. Just two entries also show that the gains set
    // through setValues() were not reported.
    EXPECT_EQ(gains, (QList<double>{20, -20}));
    // Mute is offered only where there is a picture to keep.
    auto* modes = volume.findChild<StudioPanelKit::Segmented*>(QStringLiteral("volume-mode"));
    ASSERT_TRUE(modes);
    // Both kinds of file go through the same panel, so the mute cell has to come back after it was
    // hidden, not only disappear.
    for (const bool audioOnly : {true, false}) {
        volume.setValues({StudioVolumeMode::normalize, -16, 6, std::nullopt, false, audioOnly});
        // The cell keeps its place and text while hidden, so the positions of the modes stay the
        // same for sound and video.
        EXPECT_EQ(modes->cell(2)->text(), l10n(QStringLiteral("converter.panels.volume.modeMute")));
        EXPECT_EQ(modes->cell(2)->isVisible(), !audioOnly) << audioOnly;
        EXPECT_TRUE(modes->cell(0)->isVisible());
        if (audioOnly)
            volume.grab().save(test::buildDir() + QStringLiteral("/screenshots/studio/volume-sound-file.png"));
    }
    // The loudness: an outlined button with a sound-wave icon; while it measures, a turning ring in
    // the icon's place and the button shut; measured, a tinted card with the mark and a text button.
    auto* analyze = volume.findChild<QPushButton*>(QStringLiteral("loudness-analyze"));
    auto* mark = volume.findChild<QLabel*>(QStringLiteral("loudness-mark"));
    ASSERT_TRUE(analyze && mark);
    // The last two values used here are the measured loudness and whether a measurement runs:
    // neither yet, so the button offers to analyse.
    volume.setValues({StudioVolumeMode::normalize, -16, 0, std::nullopt, false});
    EXPECT_EQ(analyze->text(), l10n(QStringLiteral("converter.panels.loudness.analyze")));
    EXPECT_FALSE(analyze->icon().isNull());
    EXPECT_EQ(analyze->property("variant").toString(), QStringLiteral("outlined"));
    EXPECT_FALSE(mark->isVisible());
    // The cache key changes when a button is given another icon, so it serves to notice the
    // exchange without comparing pixels.
    const qint64 idleIcon = analyze->icon().cacheKey();
    volume.setValues({StudioVolumeMode::normalize, -16, 0, std::nullopt, true});
    EXPECT_EQ(analyze->text(), l10n(QStringLiteral("converter.studio.analyzing")));
    EXPECT_FALSE(analyze->isEnabled());
    EXPECT_NE(analyze->icon().cacheKey(), idleIcon);
    const qint64 firstTurn = analyze->icon().cacheKey();
    // The ring is a series of new icons, so the key has to change again by itself. qWaitFor()
    // keeps the event loop running, without which nothing would turn.
    EXPECT_TRUE(QTest::qWaitFor([&] { return analyze->icon().cacheKey() != firstTurn; }, 5000)) << "the ring turns";
    // A measurement of -20 with none running: the mark appears and the same button becomes the
    // quiet one that measures again.
    volume.setValues({StudioVolumeMode::normalize, -16, 0, -20.0, false});
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(analyze->text(), l10n(QStringLiteral("converter.panels.loudness.redo")));
    EXPECT_EQ(analyze->property("variant").toString(), QStringLiteral("text"));
    volume.grab().save(test::buildDir() + QStringLiteral("/screenshots/studio/volume-measured.png"));
    QStringList lines;
    for (double db : {6.0, 0.0, -0.5, 20.0})
        lines << StudioVolumePanel::gainText(db);
    // Zero carries a plus sign too, so only a lowering gain starts with a minus.
    EXPECT_EQ(lines, (QStringList{"+6.0 dB", "+0.0 dB", "-0.5 dB", "+20.0 dB"}));

    // Silences: before a scan, one outlined button that scans (its ring turning and the button shut
    // while it runs); after it, the summary, the bar, the legend and a rescan beside it.
    int scans = 0;
    StudioSilencePanel::Callbacks silenceCallbacks;
    silenceCallbacks.onScan = [&scans] { ++scans; };
    StudioSilencePanel silence(silenceCallbacks);
    silence.show();
    QPushButton* previewCuts = silence.previewCutsButton();
    QPushButton* rescan = silence.rescanButton();
    // A copy of the current colours, taken once: the theme does not change before these checks,
    // and the expected style sheets are built from it.
    const AppSemanticColors roles = AppColors::roles();
    // No list and an empty list are two different states: without one there has been no scan, with
    // an empty one the scan found nothing. The process button follows this, as it reacts before a
    // scan but not when there is nothing to cut.
    const struct {
        std::optional<QList<StudioMsRange>> silences;
        bool scanning;
        QString button;  // empty: the button is gone
        bool buttonShut;
        QString summary; // empty: no result shown
        QRgb summaryColour;
        bool rescanShut;
        bool processReacts;
    } silenceCases[] = {
        {std::nullopt, false, l10n(QStringLiteral("converter.panels.desilence.previewCuts")), false, {}, 0, false, true},
        {std::nullopt, true, QStringLiteral("Listening for silences…"), true, {}, 0, false, false},
        {QList<StudioMsRange>{}, false, {}, false, QStringLiteral("No silence found yet."), roles.textMuted, false, false},
        {QList<StudioMsRange>{{1000, 1100}, {5000, 7000}}, false, {}, false, QString::fromUtf8("2 silences \u00B7 0:02 removed"), roles.accent, false, true},
        // A new scan keeps the last result in view, its rescan shut, the process button busy.
        {QList<StudioMsRange>{{1000, 1100}, {5000, 7000}}, true, {}, false, QString::fromUtf8("2 silences \u00B7 0:02 removed"), roles.accent, true, false},
    };
    for (const auto& c : silenceCases) {
        // The same panel goes through all the cases in order, so each step also checks that what
        // the previous state showed has been put away.
        silence.setValues({StudioSilenceLevel::balanced, 3600000, c.silences, c.scanning});
        // Button and summary text name the case, since one of the two is filled in each.
        SCOPED_TRACE(c.button.toStdString() + c.summary.toStdString());
        EXPECT_EQ(previewCuts->isVisible(), !c.button.isEmpty());
        if (!c.button.isEmpty()) {
            EXPECT_EQ(previewCuts->text(), c.button);
            EXPECT_EQ(previewCuts->isEnabled(), !c.buttonShut);
            EXPECT_EQ(previewCuts->property("variant").toString(), QStringLiteral("outlined"));
            EXPECT_FALSE(previewCuts->icon().isNull());
        }
        EXPECT_EQ(silence.result()->isVisible(), !c.summary.isEmpty());
        if (!c.summary.isEmpty()) {
            // 100 ms and 2000 ms make 2.1 s removed, displayed as 0:02. The summary counts the
            // silences and adds up their lengths, whatever the length of the file.
            EXPECT_EQ(silence.summary()->text(), c.summary);
            // The colour is looked up in the style sheet: muted when nothing was found, the accent
            // when there is something to remove.
            EXPECT_TRUE(silence.summary()->styleSheet().contains(AppColors::css(c.summaryColour))) << silence.summary()->styleSheet().toStdString();
            EXPECT_EQ(rescan->isEnabled(), !c.rescanShut);
            EXPECT_EQ(rescan->text(), l10n(QStringLiteral("converter.panels.desilence.rescan")));
        }
        // While a scan runs the job is held back, even when an earlier result is still on view.
        EXPECT_EQ(silence.processButton()->reacts(), c.processReacts);
    }
    // The legend names what the bar's two colours stand for: kept in the accent, removed in the
    // outline colour.
    for (const auto& [name, key] : {std::pair{"desilence-legend-kept", "legendKept"}, std::pair{"desilence-legend-removed", "legendRemoved"}}) {
        auto* dot = silence.findChild<QLabel*>(QLatin1String(name));
        // The caption's object name is the dot's name with "-text" added, so each pair can be
        // found from one string.
        auto* text = silence.findChild<QLabel*>(QLatin1String(name) + QStringLiteral("-text"));
        ASSERT_TRUE(dot && text) << name;
        EXPECT_TRUE(dot->isVisible()) << name;
        EXPECT_EQ(text->text(), l10n(QStringLiteral("converter.panels.desilence.") + QLatin1String(key))) << name;
    }
    EXPECT_TRUE(silence.findChild<QLabel*>(QStringLiteral("desilence-legend-kept"))->styleSheet().contains(AppColors::css(roles.accent)));
    // Each button scans; the legend's rescan too.
    silence.setValues({StudioSilenceLevel::balanced, 60000, std::nullopt, false});
    // The first scan starts from the large button; the rescan button belongs to the result, so a
    // result, even an empty one, has to be set before it is clicked.
    previewCuts->click();
    silence.setValues({StudioSilenceLevel::balanced, 60000, QList<StudioMsRange>{}, false});
    rescan->click();
    // Both buttons lead to the same callback, once for each click.
    EXPECT_EQ(scans, 2);
    // The level says what it cuts.
    auto* levelCaption = silence.findChild<QLabel*>(QStringLiteral("desilence-level-caption"));
    ASSERT_NE(levelCaption, nullptr);
    for (const auto& [level, key] : {std::pair{StudioSilenceLevel::gentle, "captionGentle"}, std::pair{StudioSilenceLevel::balanced, "captionBalanced"},
                                     std::pair{StudioSilenceLevel::aggressive, "captionAggressive"}}) {
        silence.setValues({level, 60000, std::nullopt, false});
        // No scan has been made here, so the caption of the level does not depend on a result.
        EXPECT_TRUE(levelCaption->isVisible());
        EXPECT_EQ(levelCaption->text(), l10n(QStringLiteral("converter.panels.desilence.") + QString::fromLatin1(key)));
    }
    // A tenth of a second in an hour still shows, one pixel wide.
    EXPECT_EQ(StudioTimelineBar::span(3600000, 1000, 1100, 600, 1.0).second, 1.0);
    // What stays is the accent, at 85 %; each silence to remove is the outline colour over it.
    {
        StudioTimelineBar* blocks = silence.blocks();
        // At 600 pixels for 60 s, 10 ms take a tenth of a pixel and each second takes ten pixels.
        // The silence from 30 s to 36 s therefore covers 300 to 360, with 330 in its middle, while
        // 100 lies in the part that is kept.
        blocks->resize(600, blocks->height());
        silence.setValues({StudioSilenceLevel::balanced, 60000, QList<StudioMsRange>{{30000, 36000}}, false});
        QImage drawn(blocks->size(), QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        // Rendered without the window background onto a transparent image. With the background
        // drawn too, the pixels would be opaque and the bar's own alpha could not be read.
        blocks->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        const QColor kept = drawn.pixelColor(100, blocks->height() / 2);
        const QColor accent = QColor::fromRgb(AppColors::roles().accent);
        EXPECT_NEAR(kept.alphaF(), 0.85, 0.02);
        // A few steps of tolerance: the colour passes through a form multiplied by its alpha while
        // it is drawn, and turning it back loses a little.
        EXPECT_NEAR(kept.red(), accent.red(), 3);
        EXPECT_NEAR(kept.green(), accent.green(), 3);
        EXPECT_NEAR(kept.blue(), accent.blue(), 3);
        EXPECT_NE(drawn.pixelColor(330, blocks->height() / 2), kept) << "the silence is drawn over the kept bar";
    }

    // Keeping the bass says why it may be wanted.
    StudioVocalsPanel vocals({});
    QStringList vocalTexts;
    // The hint has no name of its own, so the texts of all labels inside the switch are gathered
    // and the hint has to be among them.
    for (QLabel* label : vocals.findChild<QWidget*>(QStringLiteral("vocals-keep-bass"))->findChildren<QLabel*>())
        vocalTexts << label->text();
    EXPECT_TRUE(vocalTexts.contains(l10n(QStringLiteral("converter.panels.vocals.preserveBassHint")))) << vocalTexts.join('|').toStdString();
    // Under it, the note that a finer separation is coming: a sparkle beside its muted text.
    vocals.show();
    auto* coming = vocals.findChild<QLabel*>(QStringLiteral("vocals-ai-coming"));
    auto* sparkle = vocals.findChild<QLabel*>(QStringLiteral("vocals-ai-mark"));
    ASSERT_TRUE(coming && sparkle);
    EXPECT_EQ(coming->text(), l10n(QStringLiteral("converter.panels.vocals.aiComing")));
    EXPECT_TRUE(coming->styleSheet().contains(AppColors::css(AppColors::roles().textMuted)));
    EXPECT_FALSE(sparkle->pixmap().isNull());
    EXPECT_LT(vocals.findChild<QWidget*>(QStringLiteral("vocals-keep-bass"))->y(), coming->y());

    // The function makes a new panel for each look, and saveLooks() deletes it. The three silences
    // of different length give the bar something to show in each picture.
    saveLooks(QStringLiteral("desilence-found"), [] {
        auto* shown = new StudioSilencePanel({});
        shown->setValues({StudioSilenceLevel::balanced, 60000, QList<StudioMsRange>{{6000, 9000}, {30000, 36000}, {50000, 51000}}, false});
        return shown;
    });
    // Without setValues() the panel is in its first state, with no scan made yet.
    saveLooks(QStringLiteral("desilence-before-scan"), [] { return new StudioSilencePanel({}); });
    saveLooks(QStringLiteral("vocals"), [] { return new StudioVocalsPanel({}); });

}

// The words of the transform, resize and loop panels follow their values: the turn shows its degrees
// and the reset only once something changed; the size line starts from the source size when known;
// the target and the fill explain themselves; the loop counts its plays and names its action.
TEST(StudioTransformResizeLoopPanels, TheirLinesCaptionsAndButtonsFollowTheirValues)
{
    // This is a plain TEST without the fixture, so it has to load English itself and cannot count
    // on the test that ran before.
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    // Removes the invisible direction marks, such as U+2066 and U+200E, that keep numbers and
    // arrows in order within right-to-left text. They would make equal-looking strings compare as
    // different.
    const auto bare = [](QString text) {
        for (QChar mark : {QChar(0x2066), QChar(0x2069), QChar(0x200E), QChar(0x202A), QChar(0x202C)})
            text.remove(mark);
        return text;
    };
    int resets = 0;
    StudioTransformPanel::Callbacks turning;
    turning.onReset = [&resets] { ++resets; };
    StudioTransformPanel transform(turning);
    transform.show();
    auto* degrees = transform.findChild<QLabel*>(QStringLiteral("transform-turned"));
    auto* reset = transform.findChild<QPushButton*>(QStringLiteral("transform-reset"));
    // Degrees and reset are separate: a turn shows both, but a mirror or a crop alone brings the
    // reset without any degrees. The number of quarter turns times 90 gives the text, so 3 reads
    // 270°.
    const struct {
        StudioTransformPanel::Values values;
        bool degreesShown;
        QString degreesText;
        bool resetShown;
    } turns[] = {{{0, false, false, false}, false, {}, false},
                 {{1, false, false, false}, true, QString::fromUtf8("90\u00B0"), true},
                 {{3, false, false, false}, true, QString::fromUtf8("270\u00B0"), true},
                 {{0, true, false, false}, false, {}, true},
                 {{0, false, false, true}, false, {}, true}};
    for (const auto& t : turns) {
        transform.setValues(t.values);
        EXPECT_EQ(degrees->isVisible(), t.degreesShown) << t.values.quarterTurns;
        if (t.degreesShown) {
            EXPECT_EQ(degrees->text(), t.degreesText);
        }
        EXPECT_EQ(reset->isVisible(), t.resetShown) << t.values.quarterTurns;
    }
    // The last case left a crop set, so the reset button is visible when it is clicked.
    reset->click();
    EXPECT_EQ(resets, 1);
    // The turns and mirrors are square tools: an icon alone, the name as tooltip and to a reader.
    for (const auto& [name, key] : {std::pair{"transform-left", "rotateLeft"}, std::pair{"transform-right", "rotateRight"},
                                    std::pair{"transform-flip-h", "flipHorizontal"}, std::pair{"transform-flip-v", "flipVertical"}}) {
        auto* tool = transform.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(tool, nullptr) << name;
        // With no text on the button, the tooltip and the accessible name are the two places where
        // its name can still be found, and they have to agree.
        EXPECT_TRUE(tool->text().isEmpty()) << name;
        EXPECT_FALSE(tool->icon().isNull()) << name;
        EXPECT_EQ(tool->size(), QSize(40, 40)) << name;
        EXPECT_EQ(tool->toolTip(), l10n(QStringLiteral("converter.panels.transform.") + QString::fromLatin1(key))) << name;
        EXPECT_EQ(tool->accessibleName(), tool->toolTip()) << name;
    }
    QDir().mkpath(tarvo::test::buildDir() + QStringLiteral("/screenshots/studio"));
    for (const auto& [look, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()}, std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
        // Both languages for both themes, four pictures in all. The direction has to be set along
        // with the language, since loading Arabic does not turn the application's layout.
        for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
            AppTheme::install(*qApp, theme);
            Localization::instance().load(language);
            QGuiApplication::setLayoutDirection(Localization::layoutDirection(language));
            // Built inside the loop, after theme, language and direction, and gone at the end of
            // each pass. One quarter turn and a mirror make the degrees and the reset appear in
            // the picture.
            StudioTransformPanel shown(turning);
            shown.setValues({1, true, false, false});
            shown.resize(560, shown.sizeHint().height());
            shown.show();
            QCoreApplication::processEvents();
            EXPECT_TRUE(shown.grab().save(tarvo::test::buildDir() + QStringLiteral("/screenshots/studio/transform-tools-") + language + QLatin1Char('-') +
                                          look + QStringLiteral(".png")));
        }
    }
    // The last pass leaves dark and Arabic behind; the English texts compared below need all three
    // settings put back.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));

    // What the frame is made for: a label over four chips in the formats' order, the stored one
    // chosen, each reporting its format.
    QList<StudioSocialTarget> targets;
    StudioResizePanel::Callbacks resizing;
    resizing.onTarget = [&targets](StudioSocialTarget t) { targets << t; };
    StudioResizePanel resize(resizing);
    // The result size comes first, 1080 × 1920, and the source size last, 1920 × 1080. The size
    // line further down is made from these two pairs.
    resize.setValues({StudioSocialTarget::vertical, StudioResizeFill::blur, 1080, 1920, QString(), 16.0 / 9.0, 1920, 1080});
    QStringList chipLabels;
    for (StudioPanelKit::FormatChip* chip : resize.targetChips())
        chipLabels << chip->text();
    EXPECT_EQ(chipLabels, (QStringList{"9:16", "1:1", "4:5", "16:9"}));
    // The label is looked for by its text among all labels of the panel, as it has no name to find
    // it by.
    bool madeFor = false;
    for (QLabel* label : resize.findChildren<QLabel*>())
        madeFor = madeFor || label->text() == l10n(QStringLiteral("converter.panels.resize.madeFor"));
    EXPECT_TRUE(madeFor);
    // The order of the chips written out once; the same array drives the selection check and the
    // expected reports, so both fail together if a chip moves.
    const StudioSocialTarget order[] = {StudioSocialTarget::vertical, StudioSocialTarget::square, StudioSocialTarget::portrait, StudioSocialTarget::wide};
    for (int i = 0; i < 4; ++i) {
        resize.setValues({order[i], StudioResizeFill::blur, 1080, 1920, QString(), 16.0 / 9.0, 1920, 1080});
        // Every chip is checked for each target, so a chip that stays marked after the target has
        // changed is found as well.
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(resize.targetChips()[j]->selected(), i == j) << i << " " << j;
    }
    for (StudioPanelKit::FormatChip* chip : resize.targetChips())
        chip->click();
    // The clicks report the four targets in order. The panel was set up five times before without
    // adding to the list, so setting values does not report.
    EXPECT_EQ(targets, (QList<StudioSocialTarget>{std::begin(order), std::end(order)}));
    saveLooks(QStringLiteral("resize-made-for"), [] {
        auto* shown = new StudioResizePanel({});
        shown->setValues({StudioSocialTarget::portrait, StudioResizeFill::blur, 1080, 1350, QString(), 16.0 / 9.0, 1920, 1080});
        return shown;
    });
    // Back to the upright target: the loop above ended with the wide one, and the captions below
    // belong to vertical and blur.
    resize.setValues({StudioSocialTarget::vertical, StudioResizeFill::blur, 1080, 1920, QString(), 16.0 / 9.0, 1920, 1080});
    EXPECT_EQ(bare(resize.sizeLine()->text()), QString::fromUtf8("1920 \u00D7 1080  \u2192  1080 \u00D7 1920"));
    EXPECT_EQ(resize.findChild<QLabel*>(QStringLiteral("resize-target-caption"))->text(),
              l10n(QStringLiteral("converter.panels.resize.target.vertical")));
    EXPECT_EQ(resize.findChild<QLabel*>(QStringLiteral("resize-fill-caption"))->text(),
              l10n(QStringLiteral("converter.panels.resize.fillCaptionBlur")));
    // A source of 0 × 0 stands for an unknown size. The line then begins with the arrow and gives
    // the result alone, instead of printing zeros.
    resize.setValues({StudioSocialTarget::wide, StudioResizeFill::crop, 1920, 1080, QString(), 16.0 / 9.0, 0, 0});
    EXPECT_EQ(bare(resize.sizeLine()->text()), QString::fromUtf8("\u2192  1920 \u00D7 1080"));
    EXPECT_EQ(resize.findChild<QLabel*>(QStringLiteral("resize-target-caption"))->text(),
              l10n(QStringLiteral("converter.panels.resize.target.wide")));
    EXPECT_EQ(resize.findChild<QLabel*>(QStringLiteral("resize-fill-caption"))->text(),
              l10n(QStringLiteral("converter.panels.resize.fillCaptionCrop")));

    StudioLoopPanel loop({});
    auto* caption = loop.findChild<QLabel*>(QStringLiteral("loop-caption"));
    // The lookup gives both the type and the name, so a button of another class under that name
    // counts as missing.
    auto* make = loop.findChild<StudioPanelKit::ProcessButton*>(QStringLiteral("studio-process"));
    ASSERT_TRUE(caption && make);
    // With a length of 0 the total cannot be worked out, so the caption names just the number of
    // plays; the next call adds 30 s and gets 1:30 for three of them.
    loop.setValues({StudioLoopMode::loop, 3, 0});
    EXPECT_EQ(caption->text(), l10n(QStringLiteral("converter.panels.loop.caption"), {{QStringLiteral("count"), QStringLiteral("3")}}));
    loop.setValues({StudioLoopMode::loop, 3, 30000});
    EXPECT_EQ(bare(caption->text()),
              l10n(QStringLiteral("converter.panels.loop.captionWithLength"), {{QStringLiteral("duration"), QStringLiteral("1:30")}, {QStringLiteral("count"), QStringLiteral("3")}}));
    EXPECT_EQ(make->label(), l10n(QStringLiteral("converter.panels.loop.actionLoop")));
    loop.setValues({StudioLoopMode::reverse, 3, 30000});
    EXPECT_EQ(caption->text(), l10n(QStringLiteral("converter.panels.loop.reverseCaption")));
    // The button's words follow the mode, so the same button that offered to loop now offers to
    // reverse.
    EXPECT_EQ(make->label(), l10n(QStringLiteral("converter.panels.loop.actionReverse")));
}

} // namespace
