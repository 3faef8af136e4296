// The seek bar's frame pictures: debounced, one grab at a time, stale answers dropped, none for
// audio; and the controls showing the picture over the bar.
#include "features/player/data/ffmpeg_datasource.h"
#include "features/player/presentation/widgets/player_seek_bar.h"
#include "features/player/presentation/widgets/seek_preview_loader.h"
#include "features/player/presentation/widgets/video_controls.h"
#include "support/player_screen_fixture.h"
#include "support/test_media.h"

#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

TEST(SeekPreviewLoaderTest, ASweepAsksOnceAndALeaveDropsTheAnswer)
{
    auto ffmpeg = std::make_shared<FFmpegDatasource>();
    SeekPreviewLoader loader(ffmpeg, TestMedia::mp4(6), true);
    ASSERT_TRUE(loader.enabled());
    QSignalSpy ready(&loader, &SeekPreviewLoader::thumbnailReady);
    for (qint64 ms : {500, 1000, 2000, 3000, 4200})
        loader.hover(ms);
    ASSERT_TRUE(ready.wait(20000));
    EXPECT_EQ(loader.requestsRun(), 1) << "the sweep asked for the last resting point only";
    const QImage image = ready.first().first().value<QImage>();
    EXPECT_FALSE(image.isNull());

    // The pointer leaves while a grab runs: its answer is not shown.
    loader.hover(5000);
    QTest::qWait(int(SeekPreviewLoader::kDebounce.count()) + 30);
    loader.leave();
    QTest::qWait(2000);
    EXPECT_EQ(ready.size(), 1);

    SeekPreviewLoader audio(ffmpeg, TestMedia::mp3(2), true);
    EXPECT_FALSE(audio.enabled());
    SeekPreviewLoader noVideo(ffmpeg, TestMedia::mp4(2), false);
    EXPECT_FALSE(noVideo.enabled());
}

class SeekPreviewControlsTest : public PlayerScreenFixture {};

TEST_F(SeekPreviewControlsTest, RestingOverTheBarShowsTheFrameAboveIt)
{
    auto screen = openVideo(videoDownload(95));
    container.read(playerDurationProvider).set(std::chrono::milliseconds(100000));
    PlayerSeekBar* bar = screen->controls()->seekBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->width() > 100; }, 3000));
    const QPointF at(bar->width() / 2.0, bar->height() / 2.0);
    QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->controls()->hoverPreview() && screen->controls()->hoverPreview()->isVisible(); }, 20000));
    EXPECT_FALSE(screen->controls()->hoverPreview()->pixmap().isNull());
    EXPECT_LT(screen->controls()->hoverPreview()->geometry().bottom(), bar->mapTo(screen->controls(), QPoint(0, 0)).y());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(bar, &leave);
    EXPECT_FALSE(screen->controls()->hoverPreview()->isVisible());
}

} // namespace
