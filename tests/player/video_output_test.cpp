// The adaptive video output's sizes and its timing rules on a fake clock, and the software video
// output drawing a red clip red.
#include "core/platform/mpv_player.h"
#include "core/widgets/adaptive_video_output.h"
#include "core/widgets/video_output_controller.h"
#include "player/fake_media_player.h"
#include "player/player_test_media.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/program_environment.h"
#include "support/test_paths.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

TEST(AdaptiveVideoOutputSize, FollowsTheBoxTheRatioAndTheVideo)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        VideoFit fit;
        QSizeF box;
        QSizeF source;
        double ratio;
        QSize expected;
    };
    const Case cases[] = {
        {VideoFit::contain, {640, 360}, {1920, 1080}, 1.5, {960, 540}},
        {VideoFit::contain, {640, 360}, {640, 360}, 1.5, {640, 360}},
        {VideoFit::cover, {300, 300}, {1920, 1080}, 1.0, {534, 300}},
        {VideoFit::contain, {1001, 500}, {0, 0}, 1.0, {1002, 500}},
        {VideoFit::contain, {10000, 5000}, {0, 0}, 1.0, {8192, 4096}},
        {VideoFit::contain, {640, inf}, {1920, 1080}, 1.0, {}},
        {VideoFit::contain, {640, 360}, {1920, 1080}, 0.0, {}},
        {VideoFit::none, {100, 100}, {1920, 1080}, 1.0, {1920, 1080}},
        {VideoFit::fitWidth, {960, 100}, {1920, 1080}, 1.0, {960, 540}},
        {VideoFit::contain, {1, 1}, {0, 0}, 1.0, {2, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(calculateAdaptiveVideoOutputSize(c.fit, c.box, c.source, c.ratio), c.expected)
            << c.box.width() << "x" << c.box.height() << " ratio " << c.ratio;
}

// Records every size request; fails them while asked to.
class RecordingController : public VideoOutputController {
public:
    using VideoOutputController::VideoOutputController;
    QList<std::optional<QSize>> requests;
    bool failing = false;
    QCoro::Task<> setSize(std::optional<QSize> size) override
    {
        requests << size;
        if (failing)
            throw std::runtime_error("refused");
        co_return;
    }
};

class AdaptiveVideoOutputTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeMediaPlayer> player = std::make_shared<FakeMediaPlayer>();
    VideoOutputConfiguration software{QStringLiteral("no"), false, 1.0};
    RecordingController controller{player, software};
    void settle() { QTest::qWait(5); }
};

TEST_F(AdaptiveVideoOutputTest, ABurstOfLayoutsBecomesOneRequestAndSmallChangesNone)
{
    Q_EMIT player->videoWidthChanged(0);
    AdaptiveVideoOutput output(&controller, VideoFit::contain, true, nullptr, clock);
    // The source size arrives from the player's streams.
    Q_EMIT player->videoWidthChanged(1920);
    Q_EMIT player->videoHeightChanged(1080);
    output.layoutBox(QSizeF(700, 600), 1.0);
    clock->advance(60ms);
    output.layoutBox(QSizeF(800, 600), 1.0);
    clock->advance(119ms);
    settle();
    EXPECT_TRUE(controller.requests.isEmpty());
    clock->advance(1ms);
    settle();
    ASSERT_EQ(controller.requests, (QList<std::optional<QSize>>{QSize(800, 450)}));
    EXPECT_EQ(output.lastAppliedSize(), QSize(800, 450));

    // 810 by 456 is within 24 pixels: nothing new.
    output.layoutBox(QSizeF(810, 600), 1.0);
    clock->advance(200ms);
    settle();
    EXPECT_EQ(controller.requests.size(), 1);

    // A failed request is tried again at the next schedule.
    controller.failing = true;
    output.layoutBox(QSizeF(1200, 900), 1.0);
    clock->advance(120ms);
    settle();
    EXPECT_EQ(controller.requests.size(), 2);
    EXPECT_FALSE(output.lastScheduledSize());
    controller.failing = false;
    output.layoutBox(QSizeF(1200, 900), 1.0);
    clock->advance(120ms);
    settle();
    EXPECT_EQ(controller.requests.last(), QSize(1200, 676));

    // An unbounded box forgets the known one and schedules nothing.
    output.layoutBox(std::nullopt, 1.0);
    EXPECT_FALSE(output.lastScheduledSize());
    clock->advance(500ms);
    settle();
    EXPECT_EQ(controller.requests.size(), 3);
}

TEST_F(AdaptiveVideoOutputTest, TheUnscaledModeAsksOnceForTheVideosOwnSize)
{
    AdaptiveVideoOutput output(&controller, VideoFit::contain, true, nullptr, clock);
    output.layoutBox(QSizeF(640, 360), 1.0);
    output.setInputs(&controller, VideoFit::contain, false);
    settle();
    ASSERT_EQ(controller.requests, (QList<std::optional<QSize>>{std::nullopt}));
    EXPECT_TRUE(output.automaticSizeRequested());
    output.layoutBox(QSizeF(700, 400), 1.0);
    clock->advance(500ms);
    settle();
    EXPECT_EQ(controller.requests.size(), 1);
    // Back to fitted: the state clears and a fitted size is scheduled.
    output.setInputs(&controller, VideoFit::contain, true);
    EXPECT_FALSE(output.automaticSizeRequested());
    clock->advance(120ms);
    settle();
    EXPECT_EQ(controller.requests.last(), QSize(700, 400));
}

TEST(SoftwareVideoOutput, DrawsARedClipRed)
{
    const QString clip = playerRedClip();
    ASSERT_FALSE(clip.isEmpty());
    auto player = std::make_shared<MpvPlayer>(MpvPlayerOptions{QStringLiteral("libmpv"), QStringLiteral("null")});
    VideoOutputController controller(player, VideoOutputConfiguration{QStringLiteral("no"), false, 1.0});
    std::unique_ptr<QWidget> view(controller.createView(nullptr));
    view->resize(320, 240);
    view->show();
    awaitTask(player->open(clip));
    awaitTask(player->play());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.softwareFrame().isNull() && controller.hasFirstFrame(); }, 15000));
    const QColor centre = controller.softwareFrame().pixelColor(160, 120);
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.green(), 60);
    EXPECT_LT(centre.blue(), 60);
    // The view paints the frame it was given.
    const QColor shown = view->grab().toImage().pixelColor(160, 120);
    EXPECT_GT(shown.red(), 200);
    EXPECT_LT(shown.green(), 60);
    // The player goes first: the controller lets its render context go in time.
    player->dispose();
}

} // namespace

namespace {

TEST(OpenGlVideoOutput, DrawsARedClipRedUnderXvfb)
{
    for (const char* tool : {"xvfb-run", "xauth"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    const QString clip = tarvo::test::playerRedClip();
    ASSERT_FALSE(clip.isEmpty());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral("xvfb-run"),
                  tarvo::test::xvfbAnyDisplay() + QStringList{tarvo::test::programsDir() + QStringLiteral("/gl_video_output"), clip});
    ASSERT_TRUE(program.waitForFinished(60000));
    const QString output = QString::fromUtf8(program.readAllStandardOutput()).trimmed();
    ASSERT_EQ(program.exitCode(), 0) << output.toStdString() << program.readAllStandardError().toStdString();
    const QStringList rgb = output.split(QLatin1Char(' '));
    ASSERT_EQ(rgb.size(), 3) << output.toStdString();
    EXPECT_GT(rgb.at(0).toInt(), 200) << output.toStdString();
    EXPECT_LT(rgb.at(1).toInt(), 60) << output.toStdString();
    EXPECT_LT(rgb.at(2).toInt(), 60) << output.toStdString();
}

// The 320 by 240 clip in a 400 by 400 view: fitted it keeps its shape, covering or filled it takes
// the whole view, at its own size it keeps its pixels in the middle.
TEST(OpenGlVideoOutput, EachFitPlacesThePictureUnderXvfb)
{
    for (const char* tool : {"xvfb-run", "xauth"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    const QString clip = tarvo::test::playerRedClip();
    ASSERT_FALSE(clip.isEmpty());
    const std::pair<const char*, QRect> cases[] = {{"contain", QRect(0, 50, 400, 300)},
                                                   {"cover", QRect(0, 0, 400, 400)},
                                                   {"fill", QRect(0, 0, 400, 400)},
                                                   {"none", QRect(40, 80, 320, 240)}};
    for (const auto& [fit, extent] : cases) {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral("xvfb-run"), tarvo::test::xvfbAnyDisplay() + QStringList{tarvo::test::programsDir() + QStringLiteral("/gl_video_output"),
                                                   clip, QString::fromLatin1(fit)});
        ASSERT_TRUE(program.waitForFinished(60000));
        const QString output = QString::fromUtf8(program.readAllStandardOutput()).trimmed();
        ASSERT_EQ(program.exitCode(), 0) << output.toStdString() << program.readAllStandardError().toStdString();
        const QStringList values = output.split(QLatin1Char(' '));
        ASSERT_EQ(values.size(), 7) << output.toStdString();
        const QRect lit(values.at(3).toInt(), values.at(4).toInt(), values.at(5).toInt(), values.at(6).toInt());
        EXPECT_LE(std::abs(lit.left() - extent.left()) + std::abs(lit.top() - extent.top()) +
                      std::abs(lit.width() - extent.width()) + std::abs(lit.height() - extent.height()),
                  6)
            << fit << ": " << output.toStdString();
    }
}

} // namespace
