/*
 * Decides what a start becomes: a secondary window's process, a sender that hands its request to
 * the running instance, or the owner that runs the application. The choice rests on the arguments
 * first, then on the lock in the instance folder. An owner fills a set of hooks, and
 * runApplication drives the engine host, hand-off server, clipboard monitor and power events
 * through them. With no instance folder the application runs without lock or server.
 */
#include "runner_entry.h"

#include "app.h"
#include "clipboard_monitor_plugin.h"
#include "core/config/brand_config.h"
#include "core/desktop/window_service.h"
#include "engine_host.h"
#include "floating_capture_panel.h"
#include "power_event_source.h"
#include "startup/app_launch_intent.h"
#include "single_instance.h"

#include <QApplication>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <memory>

namespace tarvo {

namespace {

// Twenty tries with 100 ms pauses give an instance about two seconds to start listening.
constexpr int kSearchAttempts = 20;
constexpr int kSearchPauseMs = 100;
constexpr int kLockWaitMs = 1500;

void bringForward(const QByteArray& token)
{
    // Before a window exists the request is dropped, yet the server still answers the sender with
    // "taken".
    QWidget* window = WindowService::window();
    if (!window)
        return;
    // The desktop lets a window take focus with the token of the start that asked for it.
    if (!token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token);
    // show() alone would leave a minimized window minimized.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

// The state the application's run needs from the runner, alive from the application object's
// creation to the end of its event loop.
struct RunnerPlugins {
    // The server and power handlers hold a raw pointer to the host, so it is declared first and,
    // by reverse destruction, goes last even if eventLoopFinished never ran.
    std::unique_ptr<EngineHost> host;
    std::unique_ptr<HandOffServer> server;
    std::unique_ptr<ClipboardMonitorPlugin> clipboard;
    std::unique_ptr<PowerEventSource> power;
};

int runOwner(int argc, char** argv, const std::optional<QString>& folder)
{
    RunnerPlugins plugins;
    RunnerHooks hooks;
    hooks.applicationReady = [&] {
        const BrandConfig& brand = BrandConfig::current();
        plugins.host = std::make_unique<EngineHost>(brand.applicationId(), pinnedArtifactSigningKey());
        EngineHost* host = plugins.host.get();
        if (folder) {
            plugins.server = std::make_unique<HandOffServer>(
                brand.brandWord(), [host](const QString& link) { return host->acceptLink(link); },
                [](const QByteArray& token) { bringForward(token); });
            QObject::connect(plugins.server.get(), &HandOffServer::refused, [](const QString& reason) {
                std::fprintf(stderr, "[Runner] hand-off refused: %s\n", qPrintable(reason));
            });
            // Listening before the window shows: a later start may already be waiting.
            if (!plugins.server->listen(*folder))
                std::fprintf(stderr, "[Runner] hand-off socket could not listen in %s\n", qPrintable(*folder));
        }
        plugins.clipboard = std::make_unique<ClipboardMonitorPlugin>();
        plugins.power = std::make_unique<PowerEventSource>();
        QObject::connect(plugins.power.get(), &PowerEventSource::powerEvent, host,
                         [host](const QString& event) { host->sendPowerEvent(event); });
    };
    hooks.secondaryWindowReady = &FloatingCapturePanelPlugin::attach;
    // The host exists only once applicationReady has run, hence the check.
    hooks.mainWindowReady = [&](QWidget* window) {
        if (plugins.host)
            plugins.host->setWindow(window);
    };
    // The server goes first so that no link reaches a closing host; the host object goes last
    // because the others' handlers point to it.
    hooks.eventLoopFinished = [&] {
        plugins.server.reset();
        if (plugins.host)
            plugins.host->close();
        plugins.power.reset();
        plugins.clipboard.reset();
        plugins.host.reset();
    };
    return runApplication(argc, argv, hooks);
}

} // namespace

int runRunner(int argc, char** argv)
{
    const BrandConfig& brand = BrandConfig::current();
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << handoff::strictUtf8(QByteArray(argv[i]));
    const QByteArray link = handoff::pendingLink(arguments, brand.brandWord());

    QStringList texts;
    for (const QByteArray& argument : arguments)
        texts << QString::fromUtf8(argument);
    // A secondary window's own process is never the instance that takes links.
    if (isDesktopMultiWindowEngine(texts)) {
        RunnerHooks hooks;
        hooks.secondaryWindowReady = &FloatingCapturePanelPlugin::attach;
        return runApplication(argc, argv, hooks);
    }

    const std::optional<QString> folder = instanceFolder(brand.applicationId());
    if (!folder)
        return runOwner(argc, argv, std::nullopt);

    SingleInstanceLock lock(*folder);
    // This first try does not wait; failure means another process holds the lock.
    if (!lock.tryAcquire()) {
        const QString socket = *folder + QStringLiteral("/handoff");
        const QByteArray frame = link.isEmpty() ? handoff::activateFrame(qgetenv("XDG_ACTIVATION_TOKEN"))
                                                : handoff::linkFrame(link);
        // First search: the instance may still be creating its window and socket.
        for (int attempt = 0; attempt < kSearchAttempts; ++attempt) {
            const HandOffResult result = sendHandOffFrame(socket, frame);
            if (result == HandOffResult::taken)
                return 0;
            // Only noInstance is worth another try here; a refusal goes straight to the wait for
            // the lock.
            if (result == HandOffResult::refused)
                break;
            QThread::msleep(kSearchPauseMs);
        }
        // The instance may be ending: its lock then comes free.
        if (!lock.tryAcquire(kLockWaitMs)) {
            // The lock is still held, so an instance lives: search once more, ending at the first
            // answer of either kind.
            for (int attempt = 0; attempt < kSearchAttempts; ++attempt) {
                const HandOffResult result = sendHandOffFrame(socket, frame);
                if (result == HandOffResult::noInstance) {
                    QThread::msleep(kSearchPauseMs);
                    continue;
                }
                if (result == HandOffResult::taken)
                    return 0;
                break;
            }
            // An undelivered link is a failure for the caller; an unanswered activation is not, as
            // nothing was lost.
            return link.isEmpty() ? 0 : 1;
        }
    }
    // The lock outlives runOwner, and with it the server. Released earlier, a new owner could
    // create its socket just before the old server's closing removed the file at that same path.
    const int status = runOwner(argc, argv, folder);
    lock.release();
    return status;
}

} // namespace tarvo
