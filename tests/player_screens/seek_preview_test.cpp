// The seek bar's frame pictures: debounced, one grab at a time, stale answers dropped, none for
// audio; and the controls showing the picture over the bar.
#include "core/theme/app_theme.h"
#include "features/player/data/ffmpeg_datasource.h"
#include "features/player/presentation/widgets/player_seek_bar.h"
#include "features/player/presentation/widgets/seek_preview_loader.h"
#include "features/player/presentation/widgets/video_controls/seek_tip.h"
#include "features/player/presentation/widgets/video_controls/video_controls.h"
#include "support/player_screen_fixture.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// Drives one loader through a sweep, a departure and the two cases that switch it off. The spy
// must exist before the first hover, because it records only the signals sent after it is made.
TEST(SeekPreviewLoaderTest, ASweepAsksOnceAndALeaveDropsTheAnswer)
{
    auto ffmpeg = std::make_shared<FFmpegDatasource>();
    SeekPreviewLoader loader(ffmpeg, TestMedia::mp4(6), true);
    ASSERT_TRUE(loader.enabled());
    QSignalSpy ready(&loader, &SeekPreviewLoader::thumbnailReady);
    // The five calls run without a return to the event loop, so no debounce timer can fire between
    // them. Only 4200 is still waiting when ready.wait starts the loop, which is why requestsRun()
    // is 1 and not 5.
    for (qint64 ms : {500, 1000, 2000, 3000, 4200})
        loader.hover(ms);
    ASSERT_TRUE(ready.wait(20000));
    EXPECT_EQ(loader.requestsRun(), 1) << "the sweep asked for the last resting point only";
    const QImage image = ready.first().first().value<QImage>();
    EXPECT_FALSE(image.isNull());

    // The pointer leaves while a grab runs: its answer is not shown.
    loader.hover(5000);
    // Waiting 30 ms past the debounce lets the request leave the timer before the pointer goes.
    // Leaving sooner would test only the cancelling of a pending timer, not the dropping of an
    // answer.
    QTest::qWait(int(SeekPreviewLoader::kDebounce.count()) + 30);
    loader.leave();
    // An absent signal cannot be waited for, so this gives a late answer two seconds to turn up.
    // The expected count of 1 is the picture from the sweep.
    QTest::qWait(2000);
    EXPECT_EQ(ready.size(), 1);

    // Both conditions count: an mp3 is off although the flag is true, and an mp4 is off when the
    // flag is false.
    SeekPreviewLoader audio(ffmpeg, TestMedia::mp3(2), true);
    EXPECT_FALSE(audio.enabled());
    SeekPreviewLoader noVideo(ffmpeg, TestMedia::mp4(2), false);
    EXPECT_FALSE(noVideo.enabled());
}

// A bar of zero duration asks for no pictures; once it has a length, a resting pointer asks.
TEST(SeekPreviewLoaderTest, ABarOfNoLengthAsksForNoPictures)
{
    PlayerSeekBar bar;
    bar.resize(400, 30);
    bar.show();
    QSignalSpy hovered(&bar, &PlayerSeekBar::hoverMoved);
    bar.setDuration(0);
    QTest::mouseMove(&bar, QPoint(20, 15));
    QTest::mouseMove(&bar, QPoint(200, 15));
    EXPECT_EQ(hovered.size(), 0);
    bar.setDuration(60000);
    // The pointer goes to a new point, and the count of exactly one also shows that setDuration
    // itself sent no hoverMoved for the pointer already resting there.
    QTest::mouseMove(&bar, QPoint(210, 15));
    ASSERT_EQ(hovered.size(), 1);
    // Only a positive time is asked for, so the bar's margins may change without breaking this
    // test.
    EXPECT_GT(hovered.first().first().toLongLong(), 0);
}

TEST(SeekTipPictureTest, TheFrameFillsItsBoxCroppedWithRoundedCorners)
{
    // A frame taller or wider than 16:9, with a red band on the side that the crop must cut away.
    struct Case {
        QSize frame;
        QRect band;
        QPoint inside;
    };
    // Each frame is scaled to cover 160 by 90 and cropped about its centre. 160x120 keeps its
    // scale and loses 15 rows at the top and bottom, just the band's height; 320x90 loses 80
    // columns on each side, again the band. 80x45 is doubled and loses nothing, so its null
    // rectangle means no band.
    for (const Case& c : {Case{QSize(160, 120), QRect(0, 0, 160, 15), QPoint(80, 1)},
                          Case{QSize(320, 90), QRect(0, 0, 80, 90), QPoint(2, 45)},
                          Case{QSize(80, 45), QRect(), QPoint(80, 45)}}) {
        QImage frame(c.frame, QImage::Format_RGB32);
        frame.fill(Qt::green);
        if (!c.band.isNull()) {
            QPainter painter(&frame);
            painter.fillRect(c.band, Qt::red);
        }
        const QImage picture = hoverTipPicture(frame, 1.0);
        // Stops here on a wrong size, since the pixel reads below need coordinates inside the
        // image.
        ASSERT_EQ(picture.size(), QSize(160, 90)) << c.frame.width() << "x" << c.frame.height();
        const QColor inside = picture.pixelColor(c.inside);
        // The limits of 200 and 60 leave room for smoothing while still telling pure green from
        // pure red.
        EXPECT_GT(inside.green(), 200) << "the picture fills the box edge to edge";
        EXPECT_LT(inside.red(), 60) << "what overflows the box is cut away";
        // The source frame is RGB32 and has no transparency, so a clear corner can only come from
        // the rounding.
        EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << "the corners are rounded";
        EXPECT_EQ(picture.pixelColor(159, 89).alpha(), 0);
    }
}

// Adds nothing to the player fixture; it only gives these tests a suite name of their own.
class SeekPreviewControlsTest : public PlayerScreenFixture {};

TEST_F(SeekPreviewControlsTest, RestingOverTheBarShowsTheFrameAboveIt)
{
    auto screen = openVideo(videoDownload(95));
    // The length is set by hand because a bar of zero duration reports no hover. The middle of the
    // bar then stands for about 50 seconds.
    container.read(playerDurationProvider).set(std::chrono::milliseconds(100000));
    PlayerSeekBar* bar = screen->controls()->seekBar();
    // The bar needs its final layout first, as the pointer position below is computed from its
    // width and height.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->width() > 100; }, 3000));
    const QPointF at(bar->width() / 2.0, bar->height() / 2.0);
    // No button is held, so this is a hover and not a drag. Sending the event directly keeps the
    // test independent of the real cursor.
    QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
    // The label is checked for null before its visibility, and the long limit leaves time for a
    // frame to be grabbed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->controls()->hoverPreview() && screen->controls()->hoverPreview()->isVisible(); }, 20000));
    const QPixmap card = screen->controls()->hoverPreview()->pixmap();
    EXPECT_FALSE(card.isNull());
    // The 160 by 90 picture, 2 px and the time's line: no chapter, so no room for one.
    EXPECT_EQ(card.deviceIndependentSize().toSize(),
              QSize(160, 90 + 2 + QFontMetrics(screen->controls()->hoverPreview()->font()).height()));
    // Its top 100 px above the bar's top, whatever it holds.
    EXPECT_EQ(screen->controls()->hoverPreview()->geometry().top(), bar->mapTo(screen->controls(), QPoint(0, 0)).y() - 100);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(bar, &leave);
    // There is no wait here, so the tip has to hide while the leave event is being handled.
    EXPECT_FALSE(screen->controls()->hoverPreview()->isVisible());
}

TEST_F(SeekPreviewControlsTest, AChapterTipKeepsItsLongTitleToOneLineAndTheBarHasNoTipOfItsOwn)
{
    DownloadEntity d = videoDownload(96);
    const QString longTitle = QStringLiteral("A chapter whose title runs on far longer than any tooltip over a seek bar could hold, "
                                             "and on again past the width of the whole player window");
    // The chapter's times are in seconds: 0 to 100 covers the whole 100000 ms video, so the middle
    // of the bar falls inside it.
    d.chaptersJson = QStringLiteral("[{\"title\":\"%1\",\"startTime\":0,\"endTime\":100}]").arg(longTitle);
    // The brand's fonts, as the program has them before any screen opens.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    auto screen = openVideo(d);
    container.read(playerDurationProvider).set(std::chrono::milliseconds(100000));
    PlayerSeekBar* bar = screen->controls()->seekBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->width() > 100; }, 3000));
    const QPointF at(bar->width() / 2.0, bar->height() / 2.0);
    QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
    QLabel* tip = screen->controls()->hoverPreview();
    ASSERT_TRUE(tip && tip->isVisible()) << "a chapter is worth a tip before any picture";
    // A QLabel holds either text or a pixmap. No event loop has run since the hover, so no picture
    // can have replaced the text yet.
    const QStringList lines = tip->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.first().endsWith(QChar(0x2026))) << lines.first().toStdString();
    // With the ellipsis taken off, the rest must be the beginning of the title, so the cut is at
    // its end.
    EXPECT_TRUE(longTitle.startsWith(lines.first().chopped(1)));
    EXPECT_LE(tip->width(), 200);
    EXPECT_EQ(tip->geometry().top(), bar->mapTo(screen->controls(), QPoint(0, 0)).y() - 100);
    EXPECT_TRUE(bar->toolTip().isEmpty()) << "the time alone gets no tooltip";
    // The same title over the bar keeps to one line too, and the bar with its times stays in the window.
    auto* line = screen->controls()->findChild<QLabel*>(QStringLiteral("video_player_chapter_title"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(line->text().endsWith(QChar(0x2026))) << line->text().toStdString();
    EXPECT_FALSE(line->text().contains(QLatin1Char('\n')));
    auto* bottomBar = screen->controls()->findChild<QWidget*>(QStringLiteral("video_player_bottom_bar"));
    ASSERT_NE(bottomBar, nullptr);
    // A label's text can widen its parent's minimum size, so a title that was not shortened could
    // force the bar past the window.
    EXPECT_LE(bottomBar->minimumSizeHint().width(), screen->controls()->width());
    // The frame picture joins the chapter and the tip still keeps its width.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tip->pixmap().isNull(); }, 20000));
    EXPECT_LE(tip->width(), 200);

    const QString shots = buildDir() + QStringLiteral("/screenshots/player_screens");
    QDir().mkpath(shots);
    // Saves four pictures, two layout directions by two themes. Only the direction changes for
    // "ar"; the texts are not translated here.
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        QGuiApplication::setLayoutDirection(language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        for (const auto& [name, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()},
                                          std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
            AppTheme::install(*qApp, theme);
            // Lets the new theme and direction reach the widgets before the grab.
            QCoreApplication::processEvents();
            EXPECT_TRUE(screen->grab().save(shots + QStringLiteral("/seek-chapter-tip-") + language + QLatin1Char('-') + name +
                                            QStringLiteral(".png")));
        }
    }
    // Theme and layout direction belong to the whole application, so they are put back for the
    // tests that follow in this process.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace
