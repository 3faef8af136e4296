// The pane in the composed window: the root container's own providers over a real database file,
// Debian's yt-dlp fetching an ffmpeg-made MP4 trickled from 127.0.0.1, the real queue and the
// shell with the real home screen. A row chosen in the home list shows beside it and follows
// the running download to its end.
#include "bridge/bridge_test_support.h"
#include "core/l10n/localization.h"
#include "features/player/presentation/providers/right_panel_notifier.h"
#include "features/downloads/data/link_analysis_providers.h"
#include "features/downloads/presentation/providers/download_start_providers.h"
#include "features/home/presentation/home/home_screen.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "features/home/presentation/right_panel/right_panel.h"
#include "features/home/presentation/right_panel/right_panel_item_view.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "queue/queue_program_fixture.h"
#include "shell/app_scaffold.h"
#include "shell/right_panel_dock.h"
#include "support/test_media.h"

#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QProgressBar>
#include <QStandardPaths>
#include <QToolButton>

#include <gtest/gtest.h>
#include "support/test_paths.h"

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

// Adds a slow local media route and a main window to the base fixture, whose container, server,
// env, save folder and queue it uses. startDownload() must run after SetUp(), since it relies on
// the route and the save folder set there.
class RightPanelProgramTest : public ComposedQueueTest {
protected:
    void SetUp() override
    {
        // GTEST_SKIP leaves SetUp() at once and the test body is not run, but TearDown() still is,
        // so it has to cope with a window that was never made; reset() on an empty pointer does
        // nothing.
        if (QStandardPaths::findExecutable(QStringLiteral("yt-dlp")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            GTEST_SKIP() << "yt-dlp or ffmpeg is not installed";
        Localization::instance().load(QStringLiteral("en"));
        ensureNativeBridge();
        ASSERT_TRUE(server.start());
        save = env.path(QStringLiteral("save"));
        QDir().mkpath(save);
        // Slow enough that the user can pause it on the way.
        BytesRouteOptions slow;
        // 16 KiB every 40 ms is 25 pieces a second, so at most about 400 KiB a second reaches the
        // downloader.
        slow.trickleBytes = 16 * 1024;
        slow.trickleInterval = 40ms;
        server.routeFile(QStringLiteral("/media/clip.mp4"), TestMedia::mp4(6, QSize(480, 270)), "video/mp4", slow);
        SettingsNotifier& settings = container.read(settingsProvider);
        // The settings initialise asynchronously, so the event loop runs here until they are ready
        // and no download starts before them.
        ASSERT_TRUE(QTest::qWaitFor([&] { return settings.isInitialized(); }, 10000));
    }
    void TearDown() override
    {
        // The window owns the shell, which was built on the container, so it goes before the base
        // class takes its own things down.
        window.reset();
        ComposedQueueTest::TearDown();
    }

    // Analyses the local address, then starts the download and returns its id, or -1 when either
    // step fails. It uses EXPECT with an early return because the ASSERT macros need a function
    // that returns void.
    qint64 startDownload()
    {
        const Result<VideoInfo> info = awaitFuture(
            container.read(extractVideoInfoUseCaseProvider).call(server.url(QStringLiteral("/media/clip.mp4")).toString()));
        EXPECT_TRUE(info.isSuccess()) << info.toString().toStdString();
        if (!info.isSuccess())
            return -1;
        StartDownloadRequest r;
        r.videoInfo = *info.dataOrNull();
        // There is no break, so the last matching quality wins; with no match the request keeps
        // its default quality.
        for (const Quality& q : r.videoInfo.availableQualities)
            if (q.encryptedUrl == QLatin1String("ytdlp:best:mp4"))
                r.quality = q;
        r.savePath = save;
        const Result<DownloadEntity> started = awaitTask(container.read(startDownloadUseCaseProvider).call(std::move(r)));
        EXPECT_TRUE(started.isSuccess()) << started.toString().toStdString();
        return started.isSuccess() ? started.dataOrNull()->id : -1;
    }

    std::unique_ptr<QMainWindow> window;
};

// Gives null when the shown body has no such action, so callers assert before they click. The
// button is looked up each time because pause and resume belong to different bodies.
QToolButton* actionButton(QWidget* panel, const char* id)
{
    return panel->findChild<QToolButton*>(QStringLiteral("right_panel_action_") + QLatin1String(id));
}

} // namespace

TEST_F(RightPanelProgramTest, ARowChosenInTheListShowsLivePercentPausesResumesAndEndsOnItsMedia)
{
    queue = std::make_unique<DownloadQueueStartup>(container);
    queue->start();
    window = std::make_unique<QMainWindow>();
    window->resize(1500, 900);
    auto* shell = new AppScaffold(container, Brand::tarvo);
    window->setCentralWidget(shell);
    window->show();
    auto* home = qobject_cast<HomeScreen*>(shell->home());
    ASSERT_NE(home, nullptr);
    RightPanel* panel = shell->panelDock()->panel();
    EXPECT_FALSE(panel->isVisible()) << "nothing chosen yet";

    const qint64 id = startDownload();
    ASSERT_GT(id, 0);
    QListView* rows = home->downloadList()->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->model()->rowCount() > 0; }, 20000)) << "the download reached the list";
    // visualRect() is in viewport coordinates and the viewport is what receives an item view's
    // mouse events, so the click goes there and not to the list itself.
    const QRect first = rows->visualRect(rows->model()->index(0, 0));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, QPoint(first.left() + 200, first.center().y()));

    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, 5000));
    EXPECT_TRUE(shell->panelDock()->currentLayout().docked);
    EXPECT_EQ(panel->currentKey(), QStringLiteral("item_%1").arg(id));
    RightPanelItemView* view = panel->itemView();
    ASSERT_NE(view, nullptr);

    // Live percent while the bytes trickle in.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The body is tested first and the card's pointer next, so the chain stops before a null
        // card is used while another body is still up.
        return view->body() == RightPanelBody::downloading && view->statusCard() && view->statusCard()->progressBar()->isVisibleTo(view) &&
               view->statusCard()->progressBar()->value() > 0;
    }, 60000)) << "percent shown";
    ASSERT_NE(actionButton(panel, "pause"), nullptr);
    QTest::mouseClick(actionButton(panel, "pause"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->body() == RightPanelBody::paused; }, 30000)) << "paused";
    // Only the six letters of the word are compared, since the percent after it depends on how far
    // the download had come.
    EXPECT_EQ(view->statusCard()->titleLabel()->text().left(6), QStringLiteral("Paused"));

    ASSERT_NE(actionButton(panel, "resume"), nullptr);
    QTest::mouseClick(actionButton(panel, "resume"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->body() == RightPanelBody::player; }, 180000))
        << "the download ended; body " << static_cast<int>(view->body());
    ASSERT_NE(view->mediaBody(), nullptr);
    QTest::qWait(300);
    EXPECT_TRUE(view->mediaBody()->mediaSlot()->isVisibleTo(view));
    const QImage shot = window->grab().toImage();
    EXPECT_TRUE(shot.save((tarvo::test::buildDir() + QStringLiteral("/screenshots/right_panel_completed.png"))));
}
