/*
 * Times the opening of one download, from the player call to its first video frame on the screen,
 * in a run that asks for it through the environment. Once the background start has finished and
 * settled, the download is looked up, the clock starts and the player is opened through the menu's
 * own entry. Signals then lead from the opened page to the rendered frame and the window's swap,
 * where the time is printed and the program quits.
 */
#include "startup/timed_open_startup.h"

#include "core/providers/provider_container.h"
#include "core/widgets/video_output_controller.h"
#include "features/downloads/presentation/providers/download_record_providers.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "features/player/presentation/providers/player_screens.h"
#include "features/player/presentation/screens/player_screens_impl.h"
#include "features/player/presentation/screens/video_player_screen.h"
#include "shell/subsystem_slots.h"
#include "startup/application_startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace tarvo {

namespace {

// A user does not click in the very instant the list appears: the late start-up work settles first.
constexpr int kSettleMs = 1000;
// Counted from the start-up call, so the background start and the settling time use up part of it.
constexpr int kGiveUpMs = 60000;

void reportAndQuit(const QElapsedTimer& clock)
{
    std::printf("video first frame %lld\n", static_cast<long long>(clock.elapsed()));
    // Output to a pipe is buffered, so the line is pushed out before the program begins to quit.
    std::fflush(stdout);
    QTimer::singleShot(200, qApp, &QApplication::quit);
}

// The frame counts once the window holding it has been composed and swapped to the screen.
void followFirstFrame(VideoPlayerScreen* screen, std::shared_ptr<QElapsedTimer> clock)
{
    // Without a controller nothing is followed, and the run ends through the give-up timer.
    const std::shared_ptr<VideoOutputController> controller = screen->videoController();
    if (!controller)
        return;
    // A plain pointer is enough, as the controller is the sender; a shared one held in its own
    // connection would keep it alive.
    QObject::connect(controller.get(), &VideoOutputController::firstFrameRendered, screen, [controller = controller.get(), clock] {
        auto* gl = qobject_cast<QOpenGLWidget*>(controller->view());
        // A view that is not an OpenGL widget has no swap to wait for, so the rendered frame
        // itself counts.
        if (!gl) {
            reportAndQuit(*clock);
            return;
        }
        QObject::connect(gl, &QOpenGLWidget::frameSwapped, gl, [clock] { reportAndQuit(*clock); }, Qt::SingleShotConnection);
    }, Qt::SingleShotConnection);
}

QCoro::Task<> openForTiming(ProviderContainer& container, qint64 id)
{
    const std::shared_ptr<DownloadRepository> downloads = container.readShared(downloadRepositoryProvider);
    QCoro::Task<Result<DownloadEntity>> reading = downloads->getDownloadById(id);
    const Result<DownloadEntity> found = co_await reading;
    const DownloadEntity* download = found.dataOrNull();
    const std::shared_ptr<DownloadItemMenuServices> entries = container.readShared(downloadMenuEntriesProvider);
    auto* screens = dynamic_cast<PlayerScreensImpl*>(container.readShared(playerScreensProvider).get());
    if (!download || !entries->openPlayer || !screens) {
        std::fprintf(stderr, "cannot open download %lld for timing\n", static_cast<long long>(id));
        QApplication::quit();
        co_return;
    }
    auto clock = std::make_shared<QElapsedTimer>();
    // Connected before the player is asked to open, because the page may appear during that call.
    QObject::connect(screens, &PlayerScreensImpl::pageOpened, screens, [clock](QWidget* page) {
        if (auto* video = qobject_cast<VideoPlayerScreen*>(page))
            followFirstFrame(video, clock);
    }, Qt::SingleShotConnection);
    // Started after the lookup, so reading the record is not part of the time.
    clock->start();
    QCoro::Task<> opening = entries->openPlayer(*download, {});
    co_await opening;
}

} // namespace

void openDownloadForTimingWhenAsked(ApplicationStartup& startup)
{
    bool ok = false;
    const qint64 id = qEnvironmentVariable("TARVO_SMOKE_OPEN").toLongLong(&ok);
    // A variable that is missing or not a number leaves the start-up untouched; "42" opens
    // download 42.
    if (!ok)
        return;
    // A run that never shows the frame still ends, so that the benchmark reports it.
    QTimer::singleShot(kGiveUpMs, qApp, [] {
        std::fprintf(stderr, "no video frame within %d ms\n", kGiveUpMs);
        QApplication::exit(1);
    });
    QObject::connect(&startup, &ApplicationStartup::backgroundStartFinished, &startup, [&startup, id] {
        QPointer<ApplicationStartup> guard(&startup);
        QTimer::singleShot(kSettleMs, &startup, [guard, id] {
            if (!guard)
                return;
            QCoro::Task<> opening = openForTiming(guard->container(), id);
            Q_UNUSED(opening);
        });
    }, Qt::SingleShotConnection);
}

} // namespace tarvo
