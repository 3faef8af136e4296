// The video screen's subtitles and tracks, the subtitle dialogs, A-B repeat and the trim toolbar
// with its export, on the headless engine and files made by ffmpeg.
#include "core/theme/app_theme.h"
#include "core/theme/app_colors.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"

#include <QImage>
#include <QPainter>
#include "core/l10n/localization.h"
#include "core/platform/mpv_player.h"
#include "core/utils/formatters.h"
#include "features/player/domain/services/subtitle_files.h"
#include "features/player/presentation/widgets/subtitle_dialogs.h"
#include "features/player/presentation/widgets/subtitle_look.h"
#include "features/player/presentation/widgets/subtitle_menu_button.h"
#include "features/player/presentation/widgets/trim_export_dialog.h"
#include "features/player/presentation/widgets/video_controls/trim_toolbar.h"
#include "features/player/presentation/widgets/video_controls/video_controls.h"
#include "support/player_screen_fixture.h"
#include "support/player_screen_media.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QMenu>
#include <QTimer>
#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

// Writes one short SRT cue whatever the extension in the path, since these tests look at names and
// not at contents. The ASSERT returns from this helper alone, so after a failed open the calling
// test is marked as failed but still runs on. The file is closed when the QFile goes out of scope.
void touchSubtitleFile(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1\n00:00:00,000 --> 00:00:01,000\nx\n");
}

// Fills a temporary folder with names that each probe one rule of the scan, then compares the
// whole result, so a file wrongly taken shows up as clearly as one wrongly left out.
TEST(SubtitleFilesTest, OnlyRegularFilesBesideTheVideoWithTheBaseNameAndASubtitleExtension)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // Three of these names differ in letter case alone, so the test needs a file system that tells
    // case apart; elsewhere they would overwrite one another. "Movie.en.srt.bak" contains a
    // subtitle extension that is not the last one, and "Movies.txt" has the base name as a prefix
    // but the wrong extension.
    for (const char* name : {"Movie.mkv", "Movie.EN.srt", "Movie.en.SRT", "Movie2.srt", "Movie.pt-BR.vtt", "Movie.xx.ssa", "Movies.txt",
                             "movie.en.srt", "Movie.en.srt.bak"})
        touchSubtitleFile(root + QStringLiteral("/") + QString::fromLatin1(name));
    // A folder whose name would pass every name rule, so it can be left out only because it is not
    // a regular file.
    QDir(root).mkdir(QStringLiteral("Movie.fr.srt"));
    QDir(root).mkdir(QStringLiteral("sub"));
    touchSubtitleFile(root + QStringLiteral("/sub/Movie.de.srt"));
    // The link carries a fitting name and points to a real subtitle, which leaves its being a link
    // as the one reason to skip it. Its target in "sub" also shows that the scan does not go into
    // subfolders.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/sub/Movie.de.srt"), root + QStringLiteral("/Movie.de.srt")));

    // The empty third argument stands for no check on whether the scan is still wanted. An engaged
    // optional means the scan ran to its end, which is different from an empty list.
    const std::optional<QList<ExternalSubtitle>> found = SubtitleFiles::scan(root, QStringLiteral("Movie"), {});
    ASSERT_TRUE(found);
    // Collected into a set so that the order in which the folder is listed does not matter. A set
    // would also hide a file reported twice.
    std::set<std::tuple<QString, QString, QString, QString>> got;
    for (const ExternalSubtitle& s : *found) {
        // The path must be the folder, a slash and the bare file name, so an entry from deeper
        // down would fail here even if its name were expected.
        EXPECT_EQ(s.path, root + QStringLiteral("/") + QFileInfo(s.path).fileName());
        got.insert({QFileInfo(s.path).fileName(), s.languageCode, s.label, s.extension});
    }
    // The language code and extension keep the case of the file name, while the language name is
    // found in either case: "EN" and "en" both give English. A code without a known name is shown
    // in capitals, as in "PT-BR" and "XX". "Movie2.srt" has no language part and gets the plain
    // label "Subtitle".
    const std::set<std::tuple<QString, QString, QString, QString>> expected{
        {"Movie.EN.srt", "EN", "English", "srt"}, {"Movie.en.SRT", "en", "English", "SRT"}, {"Movie2.srt", "", "Subtitle", "srt"},
        {"Movie.pt-BR.vtt", "pt-BR", "PT-BR", "vtt"}, {"Movie.xx.ssa", "xx", "XX", "ssa"}};
    EXPECT_EQ(got, expected) << "a subfolder, a link, another case of the base name and other extensions are not taken";

    EXPECT_FALSE(SubtitleFiles::scan(root, QStringLiteral("Movie"), [] { return false; })) << "an outdated scan drops its list";
    // No such file exists in the folder, so the answer comes from the name alone. The text between
    // the base name and the language, " (old)", must not keep "ja" from being recognised.
    const std::optional<ExternalSubtitle> old = SubtitleFiles::fromFileName(root, QStringLiteral("Talk (old).ja.ass"), QStringLiteral("Talk"));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->label, QStringLiteral("Japanese"));
}

// The label is built from the language if there is one, else from the title, else from the track's
// number.
TEST(SubtitleFilesTest, TrackLabels)
{
    struct Case {
        const char* language;
        const char* title;
        int index;
        const char* label;
    };
    // With "jpn" and "Commentary" the language wins and the title is dropped. Index 0 without
    // language or title gives "Track 1", as the number shown counts from one. The code in brackets
    // keeps its given case, and an unknown code stands in for its own name, giving "xx (xx)" where
    // a file label would say "XX".
    const Case cases[] = {{"ENG", "", 0, "English (ENG)"}, {"jpn", "Commentary", 1, "Japanese (jpn)"}, {"xx", "", 0, "xx (xx)"},
                          {"", "Director", 2, "Director"}, {"", "", 0, "Track 1"}, {"UND", "", 4, "Undetermined (UND)"}};
    for (const Case& c : cases)
        EXPECT_EQ(SubtitleFiles::audioTrackLabel(QString::fromLatin1(c.language), QString::fromLatin1(c.title), c.index), QString::fromLatin1(c.label));
    EXPECT_EQ(SubtitleFiles::isoToLanguageName(QStringLiteral("XyZ")), QStringLiteral("XyZ")) << "an unknown code comes back as given";
}

class SubtitleLookTest : public PlayerScreenFixture {};

// Works the dialog's own controls and reads the store after each one, so it shows that a change is
// saved at once and not when the dialog closes.
TEST_F(SubtitleLookTest, TheAppearanceDialogStoresEachChangeAndResetsToTheDefaults)
{
    SubtitleLook::load(container);
    EXPECT_EQ(container.read(subtitleFontSizeProvider).value(), 32.0);
    // Colours are compared as ARGB numbers with the alpha in the top byte: 0xAA is 170, or about
    // 67 percent opaque.
    EXPECT_EQ(SubtitleLook::toArgb(container.read(subtitleBackgroundColorProvider).value()), 0xAA000000u);
    EXPECT_EQ(container.read(subtitleBottomPaddingProvider).value(), 24.0);
    EXPECT_EQ(SubtitleLook::fromArgb(0xAA000000).alpha(), 170);

    SubtitleAppearanceDialog dialog(container);
    // The stored 67 percent lies too far from the offered opacities, the nearest known here being
    // 75, so the index is -1 and no chip counts as selected.
    EXPECT_EQ(SubtitleAppearanceDialog::selectedOpacityIndex(container.read(subtitleBackgroundColorProvider).value().alphaF()), -1)
        << "0xAA is near no chip";
    dialog.findChild<QPushButton*>(QStringLiteral("subtitle_opacity_75"))->click();
    // 75 percent of 255 is 191.25, stored as 191, which is 0xBF. The cast to qint64 matters
    // because 0xBF000000 is larger than a signed 32-bit integer can hold.
    EXPECT_EQ(store->getInt(SubtitleLook::kBackgroundColorKey), qint64(0xBF000000));
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("subtitle_opacity_75"))->isChecked());
    // The button's object name ends in the ARGB value it sets, here opaque yellow, so the name and
    // the stored number can be compared directly.
    dialog.findChild<QToolButton*>(QStringLiteral("subtitle_color_ffffff00"))->click();
    EXPECT_EQ(store->getInt(SubtitleLook::kTextColorKey), qint64(0xFFFFFF00));
    // setValue on a slider emits valueChanged just as a drag does, so this goes through the same
    // path as a user's change.
    dialog.findChild<QSlider*>(QStringLiteral("subtitle_font_size_slider"))->setValue(40);
    EXPECT_EQ(store->getDouble(SubtitleLook::kFontSizeKey), 40.0);
    dialog.findChild<QSlider*>(QStringLiteral("subtitle_position_slider"))->setValue(100);
    EXPECT_EQ(store->getDouble(SubtitleLook::kBottomPaddingKey), 100.0);

    // Another screen later reads what the dialog stored.
    ProviderContainer later;
    // This container shares nothing with the first one but the store, so the yellow text and the
    // size of 40 below have to come from what was saved.
    later.overrideWithValue(sharedPreferencesProvider, store);
    SubtitleLook::load(later);
    EXPECT_EQ(SubtitleLook::toArgb(later.read(subtitleTextColorProvider).value()), 0xFFFFFF00u);
    EXPECT_EQ(later.read(subtitleFontSizeProvider).value(), 40.0);

    dialog.findChild<QPushButton*>(QStringLiteral("subtitle_appearance_reset"))->click();
    // The decimal numbers are ARGB colours again: 4294967295 is 0xFFFFFFFF, opaque white, and
    // 2852126720 is 0xAA000000, the background seen at the start. Reset must reach both the store
    // and the live providers.
    EXPECT_EQ(store->getInt(SubtitleLook::kTextColorKey), qint64(4294967295));
    EXPECT_EQ(store->getInt(SubtitleLook::kBackgroundColorKey), qint64(2852126720));
    EXPECT_EQ(store->getBool(SubtitleLook::kBackgroundEnabledKey), true);
    EXPECT_EQ(container.read(subtitleFontSizeProvider).value(), 32.0);

    // The preview limits its font to between 12 and 40: 8 is raised to 12, 64 is lowered to 40,
    // and 32 passes unchanged.
    const std::pair<double, double> sizes[] = {{8, 12}, {32, 32}, {64, 40}};
    for (const auto& [value, shown] : sizes)
        EXPECT_EQ(SubtitleAppearanceDialog::previewFontSize(value), shown);
    // These values fit half the padding, held between 2 and 20: 24 gives 12, 0 is raised to 2, and
    // 100 would give 50 but stops at 20.
    const std::pair<double, double> paddings[] = {{0, 2}, {24, 12}, {100, 20}};
    for (const auto& [value, shown] : paddings)
        EXPECT_EQ(SubtitleAppearanceDialog::previewBottomPadding(value), shown);
}

// The preview's sample lines stand 1.4 of its font apart, in the chosen colours, at the bottom.
TEST_F(SubtitleLookTest, ThePreviewSpacesItsLinesAsTheSubtitlesAre)
{
    // The dialog is built before any setting changes, so every check below also shows that the
    // open preview follows the providers.
    SubtitleAppearanceDialog dialog(container);
    auto* sample = dialog.findChild<SpacedLabel*>(QStringLiteral("subtitle_appearance_preview_text"));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->lineHeight(), 1.4);
    EXPECT_EQ(sample->text(), l10n(QStringLiteral("subtitleAppearance.preview")));
    // A chosen size, the size the preview draws it at and the distance expected between its lines.
    struct Case {
        double fontSize;
        int shownPixels;
        int pitch;
    };
    // The distance follows the size shown, not the size chosen, and is rounded up. 32 times 1.4 is
    // 44.8, giving 45; 64 is shown as 40, giving 56; 16 gives 22.4, which must become 23 where
    // rounding to the nearest would give 22.
    for (const Case& c : {Case{32, 32, 45}, Case{64, 40, 56}, Case{16, 16, 23}}) {
        SubtitleLook::setFontSize(container, c.fontSize);
        EXPECT_EQ(sample->font().pixelSize(), c.shownPixels);
        EXPECT_EQ(sample->pitch(), c.pitch) << c.fontSize;
    }
    SubtitleLook::setTextColor(container, SubtitleLook::fromArgb(0xFFFFFF00));
    // Half of 255 is 127.5, which becomes 128 in the alpha checked below.
    SubtitleLook::setBackgroundOpacity(container, 0.5);
    EXPECT_EQ(sample->palette().color(QPalette::WindowText), QColor(255, 255, 0));
    EXPECT_EQ(sample->palette().color(QPalette::Window).alpha(), 128);
    // Turning the background off makes the label's window colour fully transparent, whatever
    // opacity was set before.
    SubtitleLook::setBackgroundEnabled(container, false);
    EXPECT_EQ(sample->palette().color(QPalette::Window).alpha(), 0);
    SubtitleLook::setBottomPadding(container, 24);
    // The chosen padding of 24 appears as the scaled 12, set as the bottom margin of the preview's
    // layout.
    EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("subtitle_appearance_preview"))->layout()->contentsMargins().bottom(), 12);

    // A held slider labels its handle with the step it stands on.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* size = dialog.findChild<QSlider*>(QStringLiteral("subtitle_font_size_slider"));
    // Marks the handle as held, as a mouse press would, so that moving it next shows the label.
    // Position 41 lies between two steps, and the label must give the step, 40, not the raw
    // position.
    size->setSliderDown(true);
    size->setSliderPosition(41);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("40"));
    size->setSliderDown(false);
    // A tooltip does not vanish the moment it is told to hide, so its absence is waited for.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
    dialog.hide();

    // The pictures start from the defaults, not from the values left by the checks above, with a
    // half-opaque background.
    SubtitleLook::resetDefaults(container);
    SubtitleLook::setBackgroundOpacity(container, 0.5);
    const QString shots = buildDir() + QStringLiteral("/screenshots/player_screens");
    QDir().mkpath(shots);
    // Language, direction and theme belong to the whole application and are set before each dialog
    // is built, so that its texts, layout and colours are made with them from the start.
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        Localization::instance().load(language);
        QGuiApplication::setLayoutDirection(language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        for (const auto& [name, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()},
                                          std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
            AppTheme::install(*qApp, theme);
            SubtitleAppearanceDialog shown(container);
            shown.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
            EXPECT_TRUE(shown.grab().save(shots + QStringLiteral("/subtitle-appearance-") + language + QLatin1Char('-') + name +
                                          QStringLiteral(".png")));
        }
    }
    // Puts back the light theme, left-to-right layout and English, which tests running later in
    // this process would otherwise inherit.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
}

// While nothing scrolls, the appearance dialog's content spans its whole view: no strip is kept
// empty for a scroll bar, neither on the right nor, right to left, on the left.
TEST_F(SubtitleLookTest, TheAppearanceDialogsContentSpansItsViewWhileNothingScrolls)
{
    // The direction is set before the dialog is created, so that each round lays out a new dialog
    // in that direction.
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QGuiApplication::setLayoutDirection(direction);
        SubtitleAppearanceDialog dialog(container);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto* scroll = dialog.findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        QWidget* body = scroll->widget();
        ASSERT_FALSE(scroll->verticalScrollBar()->isVisible()) << "the dialog opens tall enough for its content";
        // The height is compared with itself on purpose: what counts is that the content starts at
        // the view's corner and has exactly its width.
        EXPECT_EQ(body->geometry(), QRect(QPoint(0, 0), QSize(scroll->viewport()->width(), body->height()))) << direction;
        EXPECT_GE(body->width(), 400) << direction;

        // Squeezed as on a short screen, the dialog scrolls, and its content stands beside the
        // bar, still uncut.
        scroll->setMinimumHeight(1);
        // Lets the layout take in the smaller minimum height now. Without this the dialog could
        // still hold its old minimum, and the resize to 240 would stop short of forcing a scroll
        // bar.
        dialog.layout()->activate();
        dialog.resize(dialog.width(), 240);
        EXPECT_TRUE(QTest::qWaitFor([&] { return scroll->verticalScrollBar()->isVisible(); }, 5000)) << direction;
        EXPECT_EQ(body->width(), scroll->viewport()->width()) << direction;
        EXPECT_GE(body->width(), 400) << direction;
        // The geometry of a widget is relative to its own parent, so both rectangles are mapped
        // into the scroll area before they are compared.
        const QRect bar(scroll->verticalScrollBar()->mapTo(scroll, QPoint(0, 0)), scroll->verticalScrollBar()->size());
        const QRect view(scroll->viewport()->mapTo(scroll, QPoint(0, 0)), scroll->viewport()->size());
        EXPECT_FALSE(bar.intersects(view)) << direction;
        // One comparison covers both directions: "the bar is left of the view" must be true right
        // to left and false left to right.
        EXPECT_EQ(bar.left() < view.left(), direction == Qt::RightToLeft) << "right to left, the bar stands on the left";
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// Each step is added to the provider's current value and the sum is held between -5000 and 5000
// milliseconds.
TEST_F(SubtitleLookTest, TheDelayStaysWithinFiveSecondsAndShowsInTheMenuBadge)
{
    SubtitleDelayDialog dialog(container);
    QPushButton* minus500 = dialog.findChild<QPushButton*>(QStringLiteral("subtitle_delay_step_-500"));
    // Setting the provider directly, past the dialog, shows that the buttons step from the shared
    // value and not from a copy made when the dialog opened. From -4800 a step of -500 would reach
    // -5300 and stops at -5000; a second click at the limit changes nothing.
    container.read(subtitleDelayProvider).set(-4800);
    minus500->click();
    EXPECT_EQ(container.read(subtitleDelayProvider).value(), -5000);
    minus500->click();
    EXPECT_EQ(container.read(subtitleDelayProvider).value(), -5000);
    // The same at the upper end: 4900 plus 500 would be 5400 and stops at 5000.
    container.read(subtitleDelayProvider).set(4900);
    dialog.findChild<QPushButton*>(QStringLiteral("subtitle_delay_step_500"))->click();
    EXPECT_EQ(container.read(subtitleDelayProvider).value(), 5000);
    // Zero gives an empty text, and a positive delay carries its plus sign so that the direction
    // can be read at once.
    const std::pair<int, const char*> badges[] = {{0, ""}, {100, "+100ms"}, {-5000, "-5000ms"}};
    for (const auto& [value, text] : badges)
        EXPECT_EQ(SubtitleMenuButton::delayText(value), QString::fromLatin1(text));
}

class VideoTracksTest : public PlayerScreenFixture {
protected:
    // Builds a completed download around the clip and its subtitle files. Each call uses the same
    // folder, while the id goes into both the entity and its URL, so downloads with different ids
    // stay apart.
    DownloadEntity clipDownload(qint64 id)
    {
        const QString folder = env.path(QStringLiteral("clip"));
        const QString video = PlayerScreenMedia::clipWithSidecars(folder);
        DownloadEntity d = DownloadEntity::create(id, QStringLiteral("https://example.test/clip/%1").arg(id), QStringLiteral("Clip.mkv"), folder,
                                                  DownloadStatus::completed, QStringLiteral("youtube"), QDateTime::currentDateTime(),
                                                  QDateTime::currentDateTime());
        // Taken from the file on disk, so the entity agrees with the clip it points to.
        d.totalBytes = QFileInfo(video).size();
        return d;
    }
};

// Opens the clip, checks what the menu offers, changes tracks through it, closes the screen and
// opens the same download again to see the audio choice restored.
TEST_F(VideoTracksTest, SidecarsTracksAndTheirMenuAndARestoredAudioTrack)
{
    const DownloadEntity d = clipDownload(70);
    {
        // The inner scope destroys this screen before the second one opens, so the reopened screen
        // cannot share its player.
        auto screen = openVideo(d);
        // The subtitle files are found some time after the screen opens, so the count is waited
        // for.
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->externalSubtitles().size() == 3; }, 5000));
        QStringList labels;
        for (const ExternalSubtitle& s : screen->externalSubtitles())
            labels << s.label + QStringLiteral("/") + s.languageCode;
        // Sorted so that the check does not depend on the order in which the files were found.
        labels.sort();
        EXPECT_EQ(labels, (QStringList{"English/en", "Japanese/ja", "PT-BR/pt-BR"}));

        // The engine reports its tracks once the clip has loaded; the menu entries read below
        // depend on them.
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->player()->tracks(TrackKind::audio).size() == 2; }, 5000));
        SubtitleMenuButton* button = screen->controls()->subtitleButton();
        ASSERT_EQ(button->externalSubtitles(), screen->externalSubtitles());
        QStringList texts;
        QStringList values;
        for (const SubtitleMenuEntry& e : button->entries()) {
            texts << e.text;
            values << e.value;
        }
        EXPECT_TRUE(texts.contains(QStringLiteral("English (eng)"))) << texts.join(QStringLiteral("|")).toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("Japanese (jpn)")));
        // The prefix of an entry's value tells select() what kind of choice it is: "embedded_" for
        // subtitles inside the clip, "external_" for files beside it and "audio_" for sound
        // tracks.
        EXPECT_EQ(values.filter(QStringLiteral("embedded_")).size(), 2);
        EXPECT_EQ(values.filter(QStringLiteral("external_")).size(), 3);
        // The four actions come after all tracks, so they can be picked out from the end of the
        // list however many tracks there are.
        EXPECT_EQ(values.mid(values.size() - 4), (QStringList{"delay", "load_file", "search_online", "appearance"}));
        // Each of the four actions has an icon before its text: timer, folder, search, text format,
        // none of them the dot drawn for a name that has no icon.
        const auto drawn = [](const QString& name) {
            // Starts from a clear image so that two icons differ just where they are painted,
            // which makes the images comparable pixel by pixel.
            QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            AppIcon::paint(p, QRectF(0, 0, 24, 24), name, Qt::black);
            // Releases the image before it is returned, as a painter must not outlive the image it
            // paints on.
            p.end();
            return image;
        };
        QStringList icons;
        for (const SubtitleMenuEntry& e : button->entries().mid(button->entries().size() - 4)) {
            icons << e.icon;
            EXPECT_NE(drawn(e.icon), drawn(QStringLiteral("no_such_icon_name"))) << e.icon.toStdString();
        }
        EXPECT_EQ(icons, (QStringList{"schedule_rounded", "folder_open", "search", "text_format"}));

        // The second audio track, then a sidecar file as the subtitle track.
        const QString second = screen->player()->tracks(TrackKind::audio).at(1).id;
        button->select(QStringLiteral("audio_") + second);
        // The provider holds the new choice as soon as select() returns, while the engine follows
        // later and has to be waited for.
        EXPECT_EQ(container.read(currentAudioTrackProvider).value().id, second);
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->player()->selectedTrack(TrackKind::audio).id == second; }, 3000));
        // The number after "external_" is a position in the list of files, but the choice stores
        // the file's path, with true marking it as external.
        button->select(QStringLiteral("external_0"));
        EXPECT_EQ(container.read(currentSubtitleTrackProvider).value(), (TrackChoice{screen->externalSubtitles().at(0).path, true}));
        button->select(QStringLiteral("external_9"));
        EXPECT_EQ(container.read(currentSubtitleTrackProvider).value().id, screen->externalSubtitles().at(0).path) << "beyond the list: nothing";
        // Unlike a file number beyond the list, which leaves the choice as it was, an unknown
        // audio id sets the choice to "no".
        button->select(QStringLiteral("audio_99"));
        EXPECT_EQ(container.read(currentAudioTrackProvider).value().id, QStringLiteral("no")) << "a track that is gone selects none";
        // Chosen again after the step above, because the track current at closing is the one
        // expected back later.
        button->select(QStringLiteral("audio_") + second);
        QTest::qWait(50);
        // Closing is a coroutine that is started here and not awaited. The loop below watches its
        // progress and goes on once the screen is closing and no save of the preferences is
        // pending.
        QCoro::Task<> closing = screen->closeScreen();
        Q_UNUSED(closing);
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->isClosing() && !screen->prefsSavePending(); }, 5000));
        QTest::qWait(200);
    }
    // Clears the choice left in the shared container, so that the second track can return only
    // through what was saved for the download.
    container.read(currentAudioTrackProvider).set(TrackChoice{QStringLiteral("no"), false});
    auto again = openVideo(d);
    // The reopened file lists its tracks once it has loaded, a moment later on a loaded machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return again->player()->tracks(TrackKind::audio).size() == 2; }, 5000));
    const QString second = again->player()->tracks(TrackKind::audio).value(1).id;
    // The check for an empty id is needed: value(1) yields an empty track if the list is short,
    // and its empty id could match an empty selection.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !second.isEmpty() && again->player()->selectedTrack(TrackKind::audio).id == second; }, 5000))
        << "the saved audio track comes back";
}

// A file picked in the chooser becomes the subtitle track under its own file name, so the track
// list shows which file is playing rather than a bare engine number.
TEST_F(VideoTracksTest, AChosenSubtitleFileIsTheTrackUnderItsFileName)
{
    auto screen = openVideo(clipDownload(72));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->externalSubtitles().size() == 3; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->player()->tracks(TrackKind::audio).size() == 2; }, 5000));
    // Counted after the audio tracks have appeared, since the clip's tracks become known when it
    // loads. The chosen file must later add exactly one to this number.
    const qsizetype embedded = screen->player()->tracks(TrackKind::subtitle).size();
    const QString chosen = screen->externalSubtitles().at(0).path;
    screen->loadExternalSubtitleFile();
    auto* chooser = screen->findChild<QFileDialog*>(QStringLiteral("subtitle_file_chooser"));
    ASSERT_NE(chooser, nullptr);
    // Sends the chooser's signal by hand instead of driving its window, which leads into the same
    // code as a user's choice of this file.
    Q_EMIT chooser->fileSelected(chosen);
    const TrackChoice held = container.read(currentSubtitleTrackProvider).value();
    // The choice built here has no title and still has to compare equal, so the title needs the
    // separate check that follows.
    EXPECT_EQ(held, (TrackChoice{chosen, true}));
    EXPECT_EQ(held.title, QFileInfo(chosen).fileName());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->player()->tracks(TrackKind::subtitle).size() == embedded + 1; }, 5000));
    EXPECT_EQ(screen->player()->tracks(TrackKind::subtitle).last().title, QFileInfo(chosen).fileName());
    // The signal was sent without the chooser accepting anything, so it is still open and is
    // dismissed here.
    chooser->reject();
}

// The delay row of the open menu carries its value in a chip, white on the primary colour; a click
// on the row opens the delay dialog as the other entries open theirs.
TEST_F(VideoTracksTest, TheMenusDelayRowShowsItsValueInAChip)
{
    auto screen = openVideo(clipDownload(71));
    container.read(subtitleDelayProvider).set(300);
    SubtitleMenuButton* button = screen->controls()->subtitleButton();
    QString badgeText;
    QString badgeStyle;
    bool rowFound = false;
    // The click below does not return while the menu is open, so the checks are queued beforehand
    // and run from the menu's own event loop. They copy what they find into locals, because the
    // labels may be gone once the menu has closed.
    QTimer::singleShot(0, screen.get(), [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        if (auto* badge = menu->findChild<QLabel*>(QStringLiteral("subtitle_menu_badge"))) {
            badgeText = badge->text();
            badgeStyle = badge->styleSheet();
        }
        rowFound = menu->findChild<QPushButton*>(QStringLiteral("subtitle_menu_badge_row_delay")) != nullptr;
        const QString shots = buildDir() + QStringLiteral("/screenshots/player_screens");
        QDir().mkpath(shots);
        menu->grab().save(shots + QStringLiteral("/subtitle-menu-delay-badge.png"));
        // Closes the menu and so lets the click below return; without it the test would hang
        // there.
        menu->close();
    });
    button->click();
    EXPECT_TRUE(rowFound);
    EXPECT_EQ(badgeText, QStringLiteral("+300ms"));
    EXPECT_TRUE(badgeStyle.contains(QStringLiteral("color: white"))) << badgeStyle.toStdString();
    EXPECT_TRUE(badgeStyle.contains(AppColors::css(AppTheme::installed().scheme.primary))) << badgeStyle.toStdString();
}

// Every entry of the open menu stands 48 high, its titles bold in the text's colour; the button
// shows the caption card, slashed while subtitles are off. In each look and reading direction.
TEST_F(VideoTracksTest, TheMenusEntriesStandTallUnderBoldTitles)
{
    const QString shots = buildDir() + QStringLiteral("/screenshots/player_screens");
    QDir().mkpath(shots);
    // The four rounds use ids 73 to 76, so each opens a download of its own and starts without
    // choices saved by an earlier round.
    int id = 73;
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        Localization::instance().load(language);
        QGuiApplication::setLayoutDirection(language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        for (const auto& [name, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()},
                                          std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
            AppTheme::install(*qApp, theme);
            auto screen = openVideo(clipDownload(id++));
            ASSERT_TRUE(QTest::qWaitFor([&] { return screen->externalSubtitles().size() == 3; }, 5000));
            ASSERT_TRUE(QTest::qWaitFor([&] { return screen->player()->tracks(TrackKind::audio).size() == 2; }, 5000));
            SubtitleMenuButton* button = screen->controls()->subtitleButton();
            // Sets the provider and not the menu, so the button has to follow the choice wherever
            // it is made.
            container.read(currentSubtitleTrackProvider).set(TrackChoice{QStringLiteral("no"), false});
            // Icons cannot be compared with each other, so each state is drawn at 20 by 20 and the
            // images are compared.
            const QImage off = button->icon().pixmap(20, 20).toImage();
            container.read(currentSubtitleTrackProvider).set(TrackChoice{screen->externalSubtitles().at(0).path, true});
            const QImage on = button->icon().pixmap(20, 20).toImage();
            EXPECT_FALSE(on.isNull());
            EXPECT_NE(on, off);
            EXPECT_TRUE(button->text().isEmpty());

            QList<int> heights;
            QList<QLabel*> titles;
            QTimer::singleShot(0, screen.get(), [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                // Returning here leaves the list of heights empty, which the ASSERT after the
                // click reports.
                if (!menu)
                    return;
                // Separators are left out because they are thin lines and not entries that have to
                // stand 48 high.
                for (QAction* action : menu->actions())
                    if (!action->isSeparator())
                        heights << menu->actionGeometry(action).height();
                titles = menu->findChildren<QLabel*>(QStringLiteral("subtitle_menu_header"));
                for (QLabel* title : titles) {
                    EXPECT_TRUE(title->font().bold());
                    EXPECT_EQ(title->palette().color(QPalette::WindowText), menu->palette().color(QPalette::Active, QPalette::Text));
                }
                // A popup's grab leaves out its panel: the menu is laid on the theme's menu colour.
                QImage drawn(menu->size(), QImage::Format_ARGB32);
                drawn.fill(QColor::fromRgba(theme.menuBackground));
                QPainter onPanel(&drawn);
                onPanel.drawPixmap(0, 0, menu->grab());
                onPanel.end();
                drawn.save(shots + QStringLiteral("/subtitle-menu-") + language + QLatin1Char('-') + name + QStringLiteral(".png"));
                menu->close();
            });
            button->click();
            // Guards the loop below, which would pass without checking anything if the menu had
            // not opened.
            ASSERT_FALSE(heights.isEmpty());
            for (int height : heights)
                EXPECT_GE(height, 48);
            // Only the number of labels is read here: the pointers themselves may no longer be
            // valid after the menu has closed.
            EXPECT_EQ(titles.size(), 4) << "audio, subtitles, embedded, external files";
        }
    }
    // The settings of the last round, Arabic and dark, are undone for the tests that follow.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
}

class TrimModeTest : public PlayerScreenFixture {
protected:
    // The tests below compare English texts letter by letter, so English is loaded before each of
    // them, after the base fixture has set itself up.
    void SetUp() override
    {
        PlayerScreenFixture::SetUp();
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    }
};

TEST_F(TrimModeTest, AbFeedbackTheToolbarAndAnExportThatFfprobeReads)
{
    const DownloadEntity d = videoDownload(80);
    auto screen = openVideo(d);
    VideoControls* controls = screen->controls();

    // The position is set straight in its provider, so the points land on exact times without
    // waiting for playback.
    container.read(playerPositionProvider).set(10s);
    controls->toggleAbRepeatPoint();
    EXPECT_EQ(controls->feedbackText(), QStringLiteral("A: ") + Formatters::formatDuration(10s));
    // B at the same 10 seconds as A is refused, so "after" excludes equality. A is kept, and the
    // next press at 20 seconds can complete the pair.
    container.read(playerPositionProvider).set(10s);
    controls->toggleAbRepeatPoint();
    EXPECT_EQ(controls->feedbackText(), QStringLiteral("B must be after A"));
    EXPECT_FALSE(container.read(abRepeatPointBProvider).value());
    container.read(playerPositionProvider).set(20s);
    controls->toggleAbRepeatPoint();
    EXPECT_EQ(controls->feedbackText(), QStringLiteral("B: 20s (Loop)"));
    // With both points set, another press clears them: the same call sets A, sets B and then
    // starts over.
    controls->toggleAbRepeatPoint();
    EXPECT_EQ(controls->feedbackText(), QStringLiteral("A-B Cleared"));
    EXPECT_FALSE(container.read(abRepeatPointAProvider).value());

    screen->toggleTrimMode();
    ASSERT_TRUE(controls->trimToolbar()->isVisibleTo(controls));
    auto* exportButton = controls->trimToolbar()->findChild<QPushButton*>(QStringLiteral("video_player_trim_export"));
    container.read(playerPositionProvider).set(30s);
    controls->markTrimIn();
    container.read(playerPositionProvider).set(30500ms);
    controls->markTrimOut();
    // Half a second is shown as "0s" because the length is given in whole seconds. The export
    // button is hidden rather than disabled.
    EXPECT_EQ(controls->trimToolbar()->findChild<QLabel*>(QStringLiteral("video_player_trim_length"))->text(), QStringLiteral("0s"));
    EXPECT_FALSE(exportButton->isVisibleTo(controls)) << "half a second cannot be exported";
    // Marking the end again replaces the first mark, giving 33 minus 30, a length of 3 seconds.
    container.read(playerPositionProvider).set(33s);
    controls->markTrimOut();
    EXPECT_TRUE(exportButton->isVisibleTo(controls));
    const QString shots = buildDir() + QStringLiteral("/screenshots/player_screens");
    QDir().mkpath(shots);
    // The toolbar's parent is pictured so that the surface it stands on is included.
    EXPECT_TRUE(controls->trimToolbar()->parentWidget()->grab().save(shots + QStringLiteral("/trim-bar-en.png")));

    TrimExportDialog* dialog = controls->openTrimExport();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->expectedOutputName(), QStringLiteral("Talk (trimmed).mp4"));
    // Waiting runs the event loop, in which the dialog might be deleted. The guarded pointer turns
    // null then, and the wait reads it before touching the dialog.
    QPointer<TrimExportDialog> watched(dialog);
    dialog->setMode(TrimMode::precise);
    dialog->startExport();
    // The phase changes within startExport() itself, so the refusal to close can be tested at
    // once, before the cut has had time to finish.
    EXPECT_EQ(dialog->phase(), TrimExportDialog::Phase::exporting);
    dialog->reject();
    EXPECT_TRUE(dialog->isVisible()) << "a running cut is not closed";
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched && dialog->phase() == TrimExportDialog::Phase::completed; }, 60000))
        << (watched ? dialog->errorMessage().value_or(QString()).toStdString() : "closed");
    const QString output = dialog->outputPath().value_or(QString());
    EXPECT_EQ(QFileInfo(output).fileName(), QStringLiteral("Talk (trimmed).mp4"));
    // Laid out anew for the result before it is pictured.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(dialog->grab().save(shots + QStringLiteral("/trim-export-completed-en.png")));
    const QJsonObject probe = TestMedia::probe(output);
    // ffprobe writes the duration as a string inside "format", hence the step through toString().
    // The cut from 30 to 33 seconds should last 3.0; the tolerance of 0.3 allows for frames and
    // audio packets that do not end exactly on the marks.
    EXPECT_NEAR(probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble(), 3.0, 0.3);

    // Leaving trim mode clears the points and hides the toolbar.
    dialog->findChild<QPushButton*>(QStringLiteral("trim_export_done"))->click();
    screen->toggleTrimMode();
    EXPECT_FALSE(container.read(trimStartProvider).value());
    EXPECT_FALSE(controls->trimToolbar()->isVisibleTo(controls));
}

// The in and out chips show their times in equal cells; their translated word in Arabic keeps
// the toolbar's face, where a fixed-pitch face would stand its joined letters apart.
TEST_F(TrimModeTest, TheTrimChipsKeepArabicWordsJoinedAndLatinTimesInEqualCells)
{
    // Runs on every way out of the test, including a failed ASSERT, so Arabic does not stay
    // loaded.
    const auto restored = qScopeGuard([] { Localization::instance().load(QStringLiteral("en")); });
    const QString shots = buildDir() + QStringLiteral("/screenshots/player_screens");
    QDir().mkpath(shots);
    // The flag says whether the chips should have a fixed-pitch face, and as it is true for
    // English alone it also decides the reading direction below.
    for (const auto& [language, monospace] : {std::pair{"ar", false}, std::pair{"en", true}}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(language)));
        QWidget host;
        host.setStyleSheet(QStringLiteral("background:#202020;"));
        host.setLayoutDirection(monospace ? Qt::LeftToRight : Qt::RightToLeft);
        auto* toolbar = new VideoTrimToolbar({}, &host);
        toolbar->showMarks(30s, 33s, 3s, true);
        // The host has no layout, so the toolbar is placed by hand 8 from the corner, and the host
        // is made 16 larger to leave the same edge all round.
        toolbar->setGeometry(QRect(QPoint(8, 8), toolbar->sizeHint()));
        host.resize(toolbar->width() + 16, toolbar->height() + 16);
        for (const char* name : {"video_player_trim_in", "video_player_trim_out"}) {
            auto* chip = toolbar->findChild<QPushButton*>(QLatin1String(name));
            ASSERT_NE(chip, nullptr) << name;
            // QFontInfo describes the font really found on the machine, where QFont would just
            // repeat what was asked for. The English round therefore needs a fixed-pitch font to
            // be installed.
            EXPECT_EQ(QFontInfo(chip->font()).fixedPitch(), monospace) << name;
            QFont mono = toolbar->font();
            mono.setFamilies({QStringLiteral("monospace")});
            const qreal drawn = QFontMetricsF(chip->font()).horizontalAdvance(chip->text());
            // Joined Arabic letters take less room than the same text in equal cells, so a smaller
            // width shows that the chip is not drawn in the fixed-pitch face.
            if (!monospace) {
                EXPECT_LT(drawn, QFontMetricsF(mono).horizontalAdvance(chip->text())) << name;
            }
        }
        EXPECT_TRUE(host.grab().save(shots + QStringLiteral("/trim-chips-") + QLatin1String(language) + QStringLiteral(".png")));
    }
}

TEST_F(TrimModeTest, ACancelledExportClosesTheDialogAndLeavesNoFile)
{
    // A folder of its own, so that the counts below see nothing but the source and what the export
    // writes.
    const QString folder = env.path(QStringLiteral("big"));
    QDir().mkpath(folder);
    // The long, large source and the precise mode keep the export busy long enough for Cancel to
    // be clicked while it is still running.
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(40, QSize(1280, 720)), folder + QStringLiteral("/Big.mp4")));
    DownloadEntity d = DownloadEntity::create(90, QStringLiteral("https://example.test/big"), QStringLiteral("Big.mp4"), folder,
                                              DownloadStatus::completed, QStringLiteral("youtube"), QDateTime::currentDateTime(),
                                              QDateTime::currentDateTime());
    // Created on the heap because the dialog deletes itself on closing; the guarded pointer then
    // turns null, which is how the test learns that it has closed.
    auto* dialog = new TrimExportDialog(container, 0ms, 39s, d);
    QPointer<TrimExportDialog> watched(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->setMode(TrimMode::precise);
    dialog->startExport();
    // Cancel once ffmpeg runs: its part file is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDir(folder).entryList(QDir::Files | QDir::Hidden).size() > 1; }, 20000));
    dialog->findChild<QPushButton*>(QStringLiteral("trim_export_cancel"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watched; }, 20000)) << "the cancelled report closes the dialog";
    // Hidden files are listed as well, so a part file left behind under a dotted name would be
    // noticed too.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Big.mp4")});
}

} // namespace

namespace {

using SubtitleEngineTest = tarvo::test::PlayerScreenFixture;

// Changes the settings through the same providers the dialogs use and reads the result back from
// the engine's own properties.
TEST_F(SubtitleEngineTest, TheDelayAndTheLookReachTheEngineThatDrawsTheSubtitles)
{
    using namespace tarvo;
    auto screen = openVideo(videoDownload(140));
    // Reading engine properties is particular to the mpv player, so the cast must succeed; with
    // any other player the test stops at the ASSERT.
    auto* mpv = dynamic_cast<MpvPlayer*>(screen->player().get());
    ASSERT_NE(mpv, nullptr);
    container.read(subtitleDelayProvider).set(-300);
    // The app counts the delay in milliseconds and the engine in seconds: -300 becomes -0.3, and
    // adding 0.3 should leave almost nothing. The margin of 0.001 absorbs floating-point error.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(mpv->engineProperty(QStringLiteral("sub-delay")).toDouble() + 0.3) < 0.001; }, 3000));
    SubtitleLook::setTextColor(container, SubtitleLook::fromArgb(0xFFFFFF00));
    SubtitleLook::setFontSize(container, 48);
    // The size is set after the colour, so once it has arrived the colour is expected to be there
    // and is read without a wait of its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return mpv->engineProperty(QStringLiteral("sub-font-size")).toDouble() == 48.0; }, 3000));
    // The engine writes colours as #AARRGGBB, the same order as the app's numbers. The text is put
    // in capitals so that the case of the hex digits does not matter.
    EXPECT_EQ(mpv->engineProperty(QStringLiteral("sub-color")).toUpper(), QStringLiteral("#FFFFFF00"));
    SubtitleLook::setBackgroundEnabled(container, false);
    // The first two digits are the alpha, and 00 means fully transparent; the colour digits after
    // them do not matter here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return mpv->engineProperty(QStringLiteral("sub-back-color")).startsWith(QStringLiteral("#00")); }, 3000))
        << mpv->engineProperty(QStringLiteral("sub-back-color")).toStdString();
    // 16 free at the sides (the engine's own margin is wider), regular weight, no letter spacing, centred.
    EXPECT_EQ(mpv->engineProperty(QStringLiteral("sub-margin-x")).toInt(), 16);
    EXPECT_EQ(mpv->engineProperty(QStringLiteral("sub-spacing")).toDouble(), 0.0);
    EXPECT_EQ(mpv->engineProperty(QStringLiteral("sub-bold")), QStringLiteral("no"));
    EXPECT_EQ(mpv->engineProperty(QStringLiteral("sub-align-x")), QStringLiteral("center"));
}

} // namespace
