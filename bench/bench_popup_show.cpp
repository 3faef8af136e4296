// The floating capture popup, offscreen: from the main window's spawn to the popup on screen, for
// the first popup (a new secondary window that builds its screen and says it is ready) and for a
// re-used one (a host that finds the running popup window, polls it ready, sends it the preview
// and shows it), beside a bare QWidget of the same size shown in the same run.
#include "floating_window_main.h"
#include "features/floating_capture/data/desktop_multi_window_floating_window.h"
#include "startup/desktop_secondary_windows.h"
#include "startup/program_startup_subsystems.h"

#include <QApplication>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

// The condition is tested before the clock, so one that already holds returns true without
// handling an event. The limit is only looked at between rounds of events, so a slow handler can
// stretch the wait past limitMs.
bool waitUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        // Events are polled, not slept on: the call returns once nothing is pending, or after
        // about 1 ms of work. The coroutines waited for need this thread's events to go on.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

tarvo::VideoPreview benchPreview()
{
    tarvo::VideoPreview preview;
    preview.rawUrl = QStringLiteral("https://vimeo.com/76979871");
    preview.platform = tarvo::VideoPlatform::vimeo;
    preview.urlType = tarvo::UrlType::video;
    preview.title = QStringLiteral("The New Vimeo Player");
    return preview;
}

// Each call builds a separate facility, so the caller decides whether popups share one. Only the
// floating capture entry is filled in.
std::shared_ptr<tarvo::DesktopSecondaryWindows> benchFacility()
{
    tarvo::ProgramStartupSubsystems::SecondaryWindowEntries entries;
    entries.floatingCapture = &tarvo::runFloatingWindow;
    return std::make_shared<tarvo::DesktopSecondaryWindows>(std::make_shared<tarvo::ProgramStartupSubsystems>(entries),
                                                            nullptr);
}

// Spawns and shows the popup; answers once it is visible.
bool spawnAndShow(tarvo::DesktopMultiWindowFloatingWindow& host, tarvo::DesktopSecondaryWindows& facility)
{
    bool done = false;
    // The lambda captures nothing and takes pointers as parameters, because parameters are copied
    // into the coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    [](tarvo::DesktopMultiWindowFloatingWindow* h, bool* flag) -> QCoro::Task<> {
        QCoro::Task<> spawning = h->spawn(benchPreview());
        co_await spawning;
        // Starts only after the spawn has ended, so the two steps never overlap.
        QCoro::Task<> showing = h->show();
        co_await showing;
        *flag = true;
    }(&host, &done);
    if (!waitUntil([&] { return done; }, 5000))
        return false;
    // Asking the widget itself makes success mean that Qt counts the window as visible, not merely
    // that both tasks ended.
    QWidget* popup = facility.widget(*host.windowId());
    return popup && popup->isVisible();
}

void disposeHost(tarvo::DesktopMultiWindowFloatingWindow& host)
{
    bool done = false;
    [](tarvo::DesktopMultiWindowFloatingWindow* h, bool* flag) -> QCoro::Task<> {
        QCoro::Task<> disposing = h->dispose();
        co_await disposing;
        *flag = true;
    }(&host, &done);
    waitUntil([&] { return done; }, 5000);
}

void BM_FirstPopupSpawnToVisible(benchmark::State& state)
{
    for (auto _ : state) {
        // A new facility in each pass leaves no earlier popup to find, so the window is built anew
        // and that cost is timed.
        auto facility = benchFacility();
        tarvo::DesktopMultiWindowFloatingWindow host(facility, tarvo::systemClock());
        if (!spawnAndShow(host, *facility))
            state.SkipWithError("the popup did not show");
        // Taking the popup down is kept off the clock, along with the events it leaves posted.
        state.PauseTiming();
        disposeHost(host);
        facility.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstPopupSpawnToVisible)->Unit(benchmark::kMillisecond);

void BM_ReusedPopupSpawnToVisible(benchmark::State& state)
{
    auto facility = benchFacility();
    {
        // One popup is spawned and disposed before the loop, so building the window stays out of
        // the figures. The facility outlives this block and is what later hosts share with it.
        tarvo::DesktopMultiWindowFloatingWindow first(facility, tarvo::systemClock());
        spawnAndShow(first, *facility);
        disposeHost(first);
    }
    for (auto _ : state) {
        tarvo::DesktopMultiWindowFloatingWindow host(facility, tarvo::systemClock());
        if (!spawnAndShow(host, *facility))
            state.SkipWithError("the popup did not show");
        state.PauseTiming();
        disposeHost(host);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReusedPopupSpawnToVisible)->Unit(benchmark::kMillisecond);

void BM_BareWidgetShow(benchmark::State& state)
{
    for (auto _ : state) {
        // With no parent the widget is a window of its own, and a new one is created and destroyed
        // in each pass.
        QWidget widget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        widget.setAttribute(Qt::WA_ShowWithoutActivating);
        widget.resize(300, 420);
        widget.show();
        QCoreApplication::processEvents();
        if (!widget.isVisible())
            state.SkipWithError("the widget did not show");
    }
}
BENCHMARK(BM_BareWidgetShow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, whose constructor picks the platform plugin; no display is
    // then needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Sends standard paths to Qt's test locations, so the user's own data folders are left alone.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
