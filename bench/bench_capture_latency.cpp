// A copied link to the floating capture popup on screen, offscreen: the engine hears the copy, asks
// the quick preview (a link-preview endpoint on 127.0.0.1) and shows the popup with it. Beside it,
// in the same run, the bare road: the clipboard's dataChanged showing a plain QWidget.
#include "floating_window_main.h"
#include "features/floating_capture/data/capture_stores.h"
#include "features/floating_capture/data/default_capture_service.h"
#include "features/floating_capture/data/desktop_multi_window_floating_window.h"
#include "features/floating_capture/data/lightweight_preview_service.h"
#include "startup/desktop_secondary_windows.h"
#include "startup/program_startup_subsystems.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

// Runs the event loop of the calling thread between checks, so the condition may depend on
// sockets, timers and queued signals. The condition is tested before the clock, so one that
// already holds returns true without handling an event. False means the limit passed.
bool waitUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Answers every request with one link-preview object and closes the connection.
class OEmbedServer : public QTcpServer {
public:
    OEmbedServer()
    {
        // One signal may stand for several waiting connections, so the queue is drained until
        // nextPendingConnection returns null.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    const QByteArray body = R"({"title":"Bench Film","author_name":"Bench","thumbnail_url":"http://127.0.0.1/t.jpg"})";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Closing this way first sends what is still buffered, so the client gets the
                    // whole body before the end of the connection.
                    socket->disconnectFromHost();
                });
                // The socket is deleted later, not at once, because the signal comes from the
                // socket itself.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one; the benchmark reads it back with
        // serverPort().
        listen(QHostAddress::LocalHost);
    }
};

// The clipboard watcher as the engine hears it: a copy is one announcement.
class BenchClipboard final : public tarvo::ClipboardMonitor {
public:
    QFuture<void> acquire(tarvo::ClipboardMonitorConsumer) override { return QtFuture::makeReadyFuture(); }
    QFuture<void> release(tarvo::ClipboardMonitorConsumer) override { return QtFuture::makeReadyFuture(); }
    // Hands every text back unchanged, so no link is turned away here and the engine sees exactly
    // what copy() announced.
    std::optional<QString> normalizeEligibleMediaUrl(const QString& text) const override { return text; }
    void allowRetry(const QString&) override {}
    void resetDedup() override {}
    void copy(const QString& link) { Q_EMIT urlCopied(link); }
};

class NoSnooze final : public tarvo::SnoozeStore {
public:
    tarvo::SnoozeState read() override { return {}; }
    void write(const tarvo::SnoozeState&) override {}
};

// Runs a coroutine to its end from plain code, for at most 5 seconds. The inner lambda captures
// nothing: the task and the flag are passed as parameters, which live in the coroutine's own
// frame, while captures would vanish with the temporary lambda at the first suspension.
void run(QCoro::Task<> task)
{
    bool done = false;
    [](QCoro::Task<> t, bool* flag) -> QCoro::Task<> {
        co_await std::move(t);
        *flag = true;
    }(std::move(task), &done);
    waitUntil([&] { return done; }, 5000);
}

void BM_CopyToPopupShown(benchmark::State& state)
{
    OEmbedServer server;
    tarvo::ProgramStartupSubsystems::SecondaryWindowEntries entries;
    entries.floatingCapture = &tarvo::runFloatingWindow;
    auto facility = std::make_shared<tarvo::DesktopSecondaryWindows>(
        std::make_shared<tarvo::ProgramStartupSubsystems>(entries), nullptr);
    auto window = std::make_shared<tarvo::DesktopMultiWindowFloatingWindow>(facility, tarvo::systemClock());
    tarvo::LinkPreviewHosts hosts;
    // Only the Vimeo hosts are pointed at the local server, which is why the links copied below
    // are vimeo.com links. The server must already be listening here, or there is no port to read.
    hosts.vimeoWeb = QStringLiteral("http://127.0.0.1:") + QString::number(server.serverPort());
    hosts.vimeoThumbnails = hosts.vimeoWeb;
    auto previews = std::make_shared<tarvo::LightweightPreviewService>(hosts);
    auto resolver = std::make_shared<tarvo::ClipboardPreviewCoordinator>(
        [previews](const QString& url) { return previews->fetchPreview(url); });
    auto clipboard = std::make_shared<BenchClipboard>();
    tarvo::DefaultCaptureService engine(
        clipboard, window, [resolver](const QString& url) { return resolver->resolve(url); }, std::make_shared<NoSnooze>(),
        [] { return false; }, tarvo::systemClock());
    run(engine.start());
    // The popup counts as shown only when its window exists, is visible and has a label with the
    // title from OEmbedServer's answer, so an empty popup still waiting for its preview does not
    // end the measurement. The title here and in the server must stay the same.
    const auto shown = [&] {
        if (!window->windowId())
            return false;
        QWidget* popup = facility->widget(*window->windowId());
        if (!popup || !popup->isVisible())
            return false;
        for (QLabel* label : popup->findChildren<QLabel*>())
            if (label->text().contains(QStringLiteral("Bench Film")))
                return true;
        return false;
    };
    int next = 1000;
    for (auto _ : state) {
        // A new link each time: a link is offered once a minute.
        clipboard->copy(QStringLiteral("https://vimeo.com/") + QString::number(++next));
        if (!waitUntil(shown, 10000))
            state.SkipWithError("the popup did not show the preview");
        // Hiding is left out of the time but must finish before the next copy: every preview has
        // the same title, so a popup still on screen would satisfy the check at once.
        state.PauseTiming();
        run(window->hide());
        waitUntil([&] { return !window->isVisible(); }, 5000);
        state.ResumeTiming();
    }
    // The engine goes first, while the window it drives still exists.
    run(engine.dispose());
    run(window->dispose());
}
BENCHMARK(BM_CopyToPopupShown)->Unit(benchmark::kMillisecond);

void BM_BareDataChangedToShow(benchmark::State& state)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    int next = 0;
    // The widget is built and destroyed inside the timed loop, so its creation counts as part of
    // the bare road.
    for (auto _ : state) {
        QWidget widget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        widget.setAttribute(Qt::WA_ShowWithoutActivating);
        widget.resize(300, 420);
        const QMetaObject::Connection connection =
            QObject::connect(clipboard, &QClipboard::dataChanged, &widget, [&widget] { widget.show(); });
        clipboard->setText(QStringLiteral("https://vimeo.com/") + QString::number(++next));
        if (!waitUntil([&] { return widget.isVisible(); }, 5000))
            state.SkipWithError("the widget did not show");
        QObject::disconnect(connection);
    }
}
BENCHMARK(BM_BareDataChangedToShow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to precede QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Moves the standard data and settings folders to test locations, so the run does not touch
    // the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
