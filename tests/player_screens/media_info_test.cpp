// The media information dialog's texts, and the dialog over a real engine's report of a file.
#include "support/test_paths.h"

#include <QDir>
#include "features/player/domain/services/media_info_format.h"
#include "features/player/presentation/widgets/media_info_dialog.h"
#include "features/player/presentation/widgets/video_controls/video_controls.h"
#include "support/player_screen_fixture.h"
#include "support/player_screen_media.h"

#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

TEST(MediaInfoFormatTest, EachTextAndItsMissingValue)
{
    // The rows sit on the edges where the unit changes: 1023 is still a plain byte count, while
    // 1024 / 1024 gives "1.0 KB". 1610612736 is 1.5 × 1073741824, which shows that a fraction
    // survives. Zero reads as a missing size, not as "0 B".
    const std::pair<qint64, const char*> sizes[] = {{0, "—"},           {1023, "1023 B"},          {1024, "1.0 KB"},
                                                    {1048576, "1.0 MB"}, {1073741824, "1.0 GB"}, {1610612736, "1.5 GB"}};
    // The streamed byte count names the failing row, and EXPECT lets the remaining rows still run.
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(MediaInfoFormat::fileSize(bytes), QString::fromUtf8(text)) << bytes;
    // Thousands are grouped with a comma whatever the digit count before it, and 800 is too short
    // to get one.
    EXPECT_EQ(MediaInfoFormat::sampleRate(48000), QStringLiteral("48,000 Hz"));
    EXPECT_EQ(MediaInfoFormat::sampleRate(8000), QStringLiteral("8,000 Hz"));
    EXPECT_EQ(MediaInfoFormat::sampleRate(800), QStringLiteral("800 Hz"));
    EXPECT_EQ(MediaInfoFormat::sampleRate(std::nullopt), QStringLiteral("—"));
    // The number is taken as kbps already, so it is grouped but not scaled. Here zero stands for
    // the missing value, where the sample rate above uses nullopt.
    EXPECT_EQ(MediaInfoFormat::bitrate(1234567), QStringLiteral("1,234,567 kbps"));
    EXPECT_EQ(MediaInfoFormat::bitrate(0), QStringLiteral("—"));
    // The layout and the count are independent: with both, the count goes in brackets; with one,
    // it stands alone; only with neither does the dash appear. A layout that starts with a digit
    // passes through unchanged.
    EXPECT_EQ(MediaInfoFormat::channels(QStringLiteral("stereo"), 2), QStringLiteral("Stereo (2ch)"));
    EXPECT_EQ(MediaInfoFormat::channels(QStringLiteral("5.1(side)"), 6), QStringLiteral("5.1(side) (6ch)"));
    EXPECT_EQ(MediaInfoFormat::channels(std::nullopt, 6), QStringLiteral("6ch"));
    EXPECT_EQ(MediaInfoFormat::channels(QStringLiteral("mono"), std::nullopt), QStringLiteral("Mono"));
    EXPECT_EQ(MediaInfoFormat::channels(std::nullopt, std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(MediaInfoFormat::resolution(1920, 1080), QStringLiteral("1920×1080"));
    // One zero side is enough to make the whole resolution missing.
    EXPECT_EQ(MediaInfoFormat::resolution(0, 1080), QStringLiteral("—"));
    // A known codec gets its common name even from upper-case input; one without such a name is
    // just upper-cased.
    EXPECT_EQ(MediaInfoFormat::codecName(QStringLiteral("HEVC")), QStringLiteral("H.265"));
    EXPECT_EQ(MediaInfoFormat::codecName(QStringLiteral("prores")), QStringLiteral("PRORES"));
    EXPECT_EQ(MediaInfoFormat::codecName(QString()), QStringLiteral("—"));
    EXPECT_EQ(MediaInfoFormat::frameRate(25.0), QStringLiteral("25 fps"));
    // 24000 / 1001 is 23.97602…, cut to three decimals, while a whole rate such as 25.0 shows
    // none.
    EXPECT_EQ(MediaInfoFormat::frameRate(24000.0 / 1001), QStringLiteral("23.976 fps"));
}

class MediaInfoDialogTest : public PlayerScreenFixture {};

TEST_F(MediaInfoDialogTest, TheOpenFilesPictureAudioAndFileFromTheEngine)
{
    const QString folder = env.path(QStringLiteral("info"));
    const QString video = PlayerScreenMedia::clipWithSidecars(folder);
    DownloadEntity d = DownloadEntity::create(60, QStringLiteral("https://example.test/info"), QStringLiteral("Clip.mkv"), folder,
                                              DownloadStatus::completed, QStringLiteral("youtube"), QDateTime::currentDateTime(),
                                              QDateTime::currentDateTime());
    // The file size row checked below follows from this: 1536 / 1024 = 1.5, so "1.5 KB".
    d.totalBytes = 1536;
    auto screen = openVideo(d);
    // Tracks arrive some time after opening, so the dialog is not asked for until both audio
    // tracks are listed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->player()->tracks(TrackKind::audio).size() == 2; }, 5000));
    QPointer<MediaInfoDialog> dialog = screen->controls()->showMediaInfoDialog();
    ASSERT_TRUE(dialog);
    // The picture's size is known once the engine decoded a frame.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Each poll rebuilds the rows before reading them. The method is called by its name as
            // a string, so renaming it still compiles and only shows up when the test runs.
            QMetaObject::invokeMethod(dialog, "rebuild");
            return dialog->value(QStringLiteral("video"), QStringLiteral("resolution")) == QStringLiteral("320×180");
        },
        5000));
    EXPECT_EQ(dialog->value(QStringLiteral("video"), QStringLiteral("codec")), QStringLiteral("H.264"));
    EXPECT_EQ(dialog->value(QStringLiteral("video"), QStringLiteral("frameRate")), QStringLiteral("25 fps"));
    EXPECT_EQ(dialog->value(QStringLiteral("audio"), QStringLiteral("codec")), QStringLiteral("AAC"));
    EXPECT_EQ(dialog->value(QStringLiteral("audio"), QStringLiteral("sampleRate")), QStringLiteral("44,100 Hz"));
    // "(1ch)" is five characters, so only the count is checked and the layout word before it is
    // left open.
    EXPECT_EQ(dialog->value(QStringLiteral("audio"), QStringLiteral("channels")).right(5), QStringLiteral("(1ch)"));
    EXPECT_EQ(dialog->value(QStringLiteral("file"), QStringLiteral("fileName")), QStringLiteral("Clip.mkv"));
    EXPECT_EQ(dialog->value(QStringLiteral("file"), QStringLiteral("fileSize")), QStringLiteral("1.5 KB"));
    const QString shots = tarvo::test::buildDir() + QStringLiteral("/screenshots/player_screens");
    // QPixmap::save does not create folders, so the path has to exist before the first grab.
    QDir().mkpath(shots);
    dialog->close();
    // The card in each look, made in its language and theme as the controls make it.
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        Localization::instance().load(language);
        QGuiApplication::setLayoutDirection(language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        // Two languages by two themes give four images, such as media-info-ar-dark.png.
        for (const auto& [name, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()},
                                          std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
            AppTheme::install(*qApp, theme);
            QPointer<MediaInfoDialog> look = screen->controls()->showMediaInfoDialog();
            ASSERT_TRUE(look);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(look));
            EXPECT_TRUE(look->grab().save(shots + QStringLiteral("/media-info-") + language + QLatin1Char('-') + name + QStringLiteral(".png")));
            look->close();
        }
    }
    // Theme, direction and language belong to the whole process, and the loop ends in dark,
    // right-to-left Arabic. Without these resets, later tests in the same run would start in that
    // state.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
}

} // namespace
