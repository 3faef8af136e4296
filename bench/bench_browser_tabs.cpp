// From the moment a page is asked for to its first paint, for a 127.0.0.1 page in the browser
// screen and in a bare engine view, and the resident memory of the program and its renderers
// with 1 and 10 tabs of the browser beside 1 and 10 bare views. Run through
// bench_browser_tabs.sh, which prints the ratios.
#include "core/providers/provider_container.h"
#include "features/browser/presentation/providers/browser_media_providers.h"
#include "features/browser/presentation/browser_screen/browser_screen.h"
#include "support/browser_test_session.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tarvo;

namespace {

// Everything is inline, so the first paint waits on one request and on no image, style sheet or
// script.
const char* const kTabsBenchPage = "<html><head><title>Bench page</title></head><body><h1>A page on this machine</h1>"
                                   "<p>Its first paint is awaited.</p></body></html>";

// The page's first paint, as the page itself records it.
const QString kPaintedScript = QStringLiteral("performance.getEntriesByType('paint').length > 0");

// One engine session and one local site, shared by all the benchmarks here. The flag keeps whether
// the session started, and the first-paint benchmarks skip with an error when it did not. The page
// counter runs on across benchmarks, so an address is not repeated within a run.
struct TabsBenchWorld {
    test::BrowserTestSession session;
    bool ready = false;
    int pageNumber = 0;

    TabsBenchWorld()
    {
        ready = session.start();
        session.site.route("GET", QStringLiteral("/page"), [](const test::HttpRequest&) {
            return test::HttpResponse::text(200, kTabsBenchPage, "text/html");
        });
    }
    // A new address each time, so that no cache answers.
    QString nextPage() { return session.site.url(QStringLiteral("/page?n=%1").arg(++pageNumber)).toString(); }
};

TabsBenchWorld& tabsWorld()
{
    // Made on first use, after main has set the engine's environment and created the QApplication.
    static TabsBenchWorld world;
    return world;
}

// The resident set of this process and every process below it, in MiB.
double residentTreeMiB()
{
    // Parents and sizes are gathered in full before anything is summed, since a child may be
    // listed before its parent.
    QHash<qint64, qint64> parentOf;
    QHash<qint64, qint64> residentKb;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        // Names that are not numbers, such as /proc/sys, are not processes.
        if (!number)
            continue;
        QFile status(QStringLiteral("/proc/") + entry + QStringLiteral("/status"));
        // A process can end between the listing and this read; it is then left out.
        if (!status.open(QIODevice::ReadOnly))
            continue;
        // A line such as "VmRSS:   123456 kB" is cut after the colon, trimmed and split at the
        // space, leaving 123456. Kernel threads have no such line and so get a parent but no size.
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("PPid:"))
                parentOf.insert(pid, line.mid(5).trimmed().toLongLong());
            else if (line.startsWith("VmRSS:"))
                residentKb.insert(pid, line.mid(6).trimmed().split(' ').first().toLongLong());
        }
    }
    const qint64 self = QCoreApplication::applicationPid();
    qint64 total = 0;
    for (auto it = residentKb.cbegin(); it != residentKb.cend(); ++it) {
        // Climbs from each process towards the root and counts it if this program is met on the
        // way. With this program as 500, its child 510 and a renderer 620 under 510, the climb
        // 620, 510, 500 adds the renderer. An unknown parent reads as 0 and ends the climb. Pages
        // shared between processes are counted once for each of them.
        for (qint64 pid = it.key(); pid > 1; pid = parentOf.value(pid, 0)) {
            if (pid == self) {
                total += it.value();
                break;
            }
        }
    }
    return double(total) / 1024.0;
}

// Polls the page until it reports a paint, and gives false after 30 seconds. The script's answer
// comes back through a callback, so one question is kept in flight at a time and the next is put
// only after a "no".
bool waitPainted(const std::function<void(std::function<void(QVariant)>)>& ask)
{
    bool painted = false;
    bool asking = false;
    return QTest::qWaitFor(
        [&] {
            if (!asking && !painted) {
                // Set before asking, because the callback may run at once, as it does when a tab
                // has no controller yet. Set afterwards, it would undo the callback's reset and no
                // further question would be put.
                asking = true;
                ask([&](QVariant answer) {
                    painted = answer.toBool();
                    asking = false;
                });
            }
            return painted;
        },
        30000);
}

void BM_BareViewFirstPaint(benchmark::State& state)
{
    TabsBenchWorld& world = tabsWorld();
    if (!world.ready) {
        state.SkipWithError("the web engine did not open");
        return;
    }
    // One view serves all the iterations, so its creation is not in the measured times.
    QWebEngineView view;
    view.resize(900, 600);
    view.show();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        view.setUrl(QUrl(world.nextPage()));
        const bool painted = waitPainted([&](std::function<void(QVariant)> done) {
            view.page()->runJavaScript(kPaintedScript, [done](const QVariant& answer) { done(answer); });
        });
        // Manual timing takes seconds: 45,000,000 ns becomes 0.045 and is reported as 45 ms.
        // Starting the clock just before the address is set keeps the choice of what is measured
        // here.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!painted)
            state.SkipWithError("the bare view never painted");
    }
}

void BM_BrowserTabFirstPaint(benchmark::State& state)
{
    TabsBenchWorld& world = tabsWorld();
    if (!world.ready) {
        state.SkipWithError("the web engine did not open");
        return;
    }
    // As with the bare view, the screen is built once and the same tab is sent to each new page.
    BrowserScreen screen(world.session.container, *world.session.engine.factory(), MediaSniffPanelServices{});
    screen.resize(900, 600);
    screen.show();
    screen.setActive(true);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        screen.loadActiveUrl(world.nextPage());
        const bool painted = waitPainted([&](std::function<void(QVariant)> done) {
            // Looked up again for each question, since the active tab may not have its controller
            // at first. That case answers false, which means "ask again" and not failure.
            AppWebViewController* controller = screen.controllerFor(screen.tabState().activeTabId);
            if (controller)
                controller->runJavaScriptReturningResult(kPaintedScript, std::move(done));
            else
                done(false);
        });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!painted)
            state.SkipWithError("the browser tab never painted");
    }
}

// Memory once every tab (or view) has painted its page; one measured pass per run.
void BM_BareViewsResident(benchmark::State& state)
{
    TabsBenchWorld& world = tabsWorld();
    const int count = int(state.range(0));
    for (auto _ : state) {
        // Holds every view until the memory has been read; they are destroyed at the end of the
        // pass, before the next count is run.
        std::vector<std::unique_ptr<QWebEngineView>> views;
        for (int i = 0; i < count; ++i) {
            auto view = std::make_unique<QWebEngineView>();
            view->resize(900, 600);
            view->show();
            view->setUrl(QUrl(world.nextPage()));
            // A plain pointer for the callback, while the view stays owned by the local until it
            // is moved into the vector.
            QWebEngineView* shown = view.get();
            waitPainted([shown](std::function<void(QVariant)> done) {
                shown->page()->runJavaScript(kPaintedScript, [done](const QVariant& answer) { done(answer); });
            });
            views.push_back(std::move(view));
        }
        QTest::qWait(1000);
        state.counters["resident_MiB"] = residentTreeMiB();
        // Manual timing needs some value, so a constant is given; the result to read is the
        // resident_MiB counter.
        state.SetIterationTime(1);
    }
}

void BM_BrowserTabsResident(benchmark::State& state)
{
    TabsBenchWorld& world = tabsWorld();
    const int count = int(state.range(0));
    for (auto _ : state) {
        BrowserScreen screen(world.session.container, *world.session.engine.factory(), MediaSniffPanelServices{});
        screen.resize(900, 600);
        screen.show();
        screen.setActive(true);
        for (int i = 0; i < count; ++i) {
            // The screen's own first tab takes the first page, so a count of 10 calls newTab nine
            // times.
            if (i > 0)
                screen.newTab();
            screen.loadActiveUrl(world.nextPage());
            waitPainted([&](std::function<void(QVariant)> done) {
                AppWebViewController* controller = screen.controllerFor(screen.tabState().activeTabId);
                if (controller)
                    controller->runJavaScriptReturningResult(kPaintedScript, std::move(done));
                else
                    done(false);
            });
        }
        QTest::qWait(1000);
        state.counters["resident_MiB"] = residentTreeMiB();
        state.SetIterationTime(1);
    }
}

} // namespace

// Manual time makes the reported figures come from SetIterationTime, not from the loop. The counts
// are fixed, so both sides load 20 pages.
BENCHMARK(BM_BareViewFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BrowserTabFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
// The argument is the number of views or tabs. A single iteration, because each pass opens them
// all anew.
BENCHMARK(BM_BareViewsResident)->Arg(1)->Arg(10)->UseManualTime()->Iterations(1);
BENCHMARK(BM_BrowserTabsResident)->Arg(1)->Arg(10)->UseManualTime()->Iterations(1);

int main(int argc, char** argv)
{
    // Read when the engine starts, so it has to be set before any view exists.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt requires this attribute to be set before the application object is constructed, and the
    // web engine relies on the shared contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
