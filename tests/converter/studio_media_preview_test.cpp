// The studio's preview and stage over the real media engine (software picture, no sound device):
// opened paused, the slider's seek, jump tokens, the stage's shape and a file that cannot be read.
#include "features/converter/presentation/kit/studio_media_preview.h"

#include "core/l10n/localization.h"
#include "core/platform/mpv_player.h"
#include "support/studio_playback.h"
#include "support/temp_environment.h"
#include "support/test_media.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

StudioPlayback previewEngine()
{
    return headlessStudioPlayback();
}

class StudioMediaPreviewTest : public TempEnvTest {
protected:
    void SetUp() override { ASSERT_TRUE(Localization::instance().load(QStringLiteral("en"))); }
};

TEST(StudioPreviewRules, SeekTargetsAndStageShapes)
{
    struct Seek {
        double fraction;
        qint64 duration;
        qint64 expected;
    };
    const Seek seeks[] = {{0.5, 61001, 30501}, {0.5, 0, -1}, {0.3, -5, -1}, {1.4, 1000, 1000}, {-0.2, 1000, 0}, {0.25, 4002, 1001}};
    for (const Seek& s : seeks)
        EXPECT_EQ(studioSeekTargetMs(s.fraction, s.duration), s.expected) << s.fraction << " of " << s.duration;
    EXPECT_DOUBLE_EQ(studioStageHeightForWidth(16.0 / 9.0, 1), 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(studioStageHeightForWidth(16.0 / 9.0, 4), 9.0 / 16.0);
    EXPECT_DOUBLE_EQ(studioStageHeightForWidth(0, 0), 9.0 / 16.0);
    EXPECT_DOUBLE_EQ(studioStageHeightForWidth(-1, 3), 16.0 / 9.0);
    // The picture takes the whole width at its ratio; one taller than the shown height is as high
    // as that and narrowed to its ratio.
    struct Picture {
        double aspect;
        int turns;
        int width;
        int limit;
        QSize expected;
    };
    const Picture pictures[] = {{16.0 / 9.0, 0, 600, 500, {600, 338}}, {0, 0, 640, 1000, {640, 360}},
                                {9.0 / 16.0, 0, 600, 500, {281, 500}}, {16.0 / 9.0, 1, 360, 1000, {360, 640}},
                                {16.0 / 9.0, 1, 600, 400, {225, 400}}, {16.0 / 9.0, 0, 600, 338, {600, 338}}};
    for (const Picture& p : pictures)
        EXPECT_EQ(studioStagePictureSize(p.aspect, p.turns, p.width, p.limit), p.expected) << p.aspect << " turned " << p.turns << " at " << p.width;
}

TEST_F(StudioMediaPreviewTest, OpensPausedSeeksByTheSliderAndOnlyOnAChangedToken)
{
    QList<qint64> starts;
    StudioMediaPreview preview(TestMedia::mp4(4), true, [&](qint64 ms) { starts << ms; }, {}, {}, 7, 2000, previewEngine());
    preview.resize(480, 300);
    EXPECT_EQ(preview.timeText(), QStringLiteral("0:00 / 0:00"));
    // Before the length is known the slider goes nowhere.
    preview.seekFraction(0.5);
    EXPECT_EQ(preview.lastSeekMs(), -1);
    preview.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.ready() && preview.durationMs() > 0; }, 20000));
    EXPECT_FALSE(preview.playing());
    EXPECT_FALSE(preview.player()->playing());
    EXPECT_EQ(preview.lastSeekMs(), -1) << "the token the view was made with does not jump";
    EXPECT_EQ(preview.timeText(), QStringLiteral("0:00 / 0:04"));

    preview.seekFraction(0.5);
    EXPECT_EQ(preview.lastSeekMs(), studioSeekTargetMs(0.5, preview.durationMs()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(preview.positionMs() - preview.durationMs() / 2) < 150; }, 10000)) << preview.positionMs();
    EXPECT_NEAR(preview.slider()->value(), preview.slider()->maximum() / 2, preview.slider()->maximum() / 20);
    preview.findChild<QPushButton*>(QStringLiteral("studio-preview-set-start"))->click();
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts[0], preview.positionMs());

    preview.setSeek(7, 500);
    EXPECT_EQ(preview.lastSeekMs(), studioSeekTargetMs(0.5, preview.durationMs()));
    preview.setSeek(8, 1000);
    EXPECT_EQ(preview.lastSeekMs(), 1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(preview.positionMs() - 1000) < 150; }, 10000)) << preview.positionMs();

    preview.togglePlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.playing(); }, 10000));
    EXPECT_EQ(preview.playButton()->toolTip(), l10n(QStringLiteral("player.pause")));
}

TEST_F(StudioMediaPreviewTest, ASoundShowsItsStripAndABrokenFileStaysAtZero)
{
    StudioMediaPreview sound(TestMedia::mp3(2), false, {}, {}, {}, 0, 0, previewEngine());
    sound.resize(480, 120);
    sound.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sound.ready() && sound.durationMs() > 0; }, 20000));
    EXPECT_EQ(sound.area()->height(), 62);
    QLabel* strip = sound.findChild<QLabel*>(QStringLiteral("studio-preview-audio"));
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->text(), l10n(QStringLiteral("converter.studio.preview.audio")));

    const QString broken = env.path(QStringLiteral("broken.mp4"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a video");
    file.close();
    StudioMediaPreview bad(broken, true, {}, {}, {}, 0, 0, previewEngine());
    bad.resize(480, 300);
    bad.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bad.ready(); }, 20000));
    QTest::qWait(100);
    EXPECT_EQ(bad.timeText(), QStringLiteral("0:00 / 0:00"));
    bad.seekFraction(0.5);
    EXPECT_EQ(bad.lastSeekMs(), -1);
}

TEST_F(StudioMediaPreviewTest, AQuarterTurnMakesATallStageAndTheOverlayFollowsThePosition)
{
    auto* layer = new StudioStageLayer();
    StudioVideoStage stage(TestMedia::mp4(2, QSize(320, 180)), 16.0 / 9.0, layer, {}, 1, true, false, 0, 0, previewEngine());
    stage.resize(360, 900);
    stage.show();
    // The file is open before its length is known, and a seek needs the length.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage.ready() && stage.durationMs() > 0; }, 20000));
    // The turned picture takes the stage's whole width at 9:16: the window shows all of it.
    EXPECT_EQ(stage.area()->size(), QSize(360, 640));
    EXPECT_EQ(stage.mirrorFilter(), QStringLiteral("hflip,transpose=clock"));
    EXPECT_EQ(stage.rotationDegrees(), 90);
    ASSERT_EQ(stage.overlay(), layer);
    EXPECT_EQ(layer->size(), stage.area()->size());
    EXPECT_TRUE(layer->isVisible());
    stage.seekFraction(0.5);
    // The same layer hears the new position: it is never built again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return layer->positionMs() > 500; }, 10000));
    EXPECT_EQ(stage.overlay(), layer);
    stage.setLook(0, 4, false, false);
    EXPECT_EQ(stage.area()->size(), QSize(360, 203));
    EXPECT_EQ(stage.rotationDegrees(), 0);
    EXPECT_TRUE(stage.mirrorFilter().isEmpty());
    // A narrower window narrows a wide picture with it: nothing holds the stage at its old width.
    stage.resize(300, 900);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage.width() == 300; }, 5000));
    EXPECT_EQ(stage.area()->size(), QSize(300, 169));
}

// On a page that scrolls, a tall picture and its controls fit the height the page shows, the
// picture narrowed to its ratio, and it follows that height as the window changes.
TEST_F(StudioMediaPreviewTest, ATallStageFitsThePageItScrollsIn)
{
    QScrollArea page;
    page.setWidgetResizable(true);
    page.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* stage = new StudioVideoStage(QString(), 16.0 / 9.0, nullptr, {}, 1, false, false, 0, 0, StudioPlayback{});
    page.setWidget(stage);
    for (int high : {500, 700}) {
        page.resize(380, high);
        page.show();
        const auto fits = [&] {
            const int shown = page.viewport()->height();
            const int limit = shown - stage->playButton()->parentWidget()->sizeHint().height() - 6 - StudioVideoStage::kShownHeightMargin;
            return stage->area()->height() == limit;
        };
        ASSERT_TRUE(QTest::qWaitFor(fits, 5000)) << high << ": " << stage->area()->height() << " in " << page.viewport()->height();
        EXPECT_NEAR(double(stage->area()->height()) / stage->area()->width(), 16.0 / 9.0, 0.02) << high;
        EXPECT_LT(stage->area()->width(), stage->width()) << high;
    }
}

} // namespace
