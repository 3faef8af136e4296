/*
 * Passes the capture service's side effects on to the handlers that carry them out, and controls
 * when that connection exists. The controller starts the service and then connects its signal to
 * the router; the router picks the handler by effect type, after checking the address or path for
 * some of them. Pausing cuts the connection and stops the service, and can be followed by another
 * start, while disposal is final. Standard exceptions from handlers and from the service are
 * logged here rather than passed to the caller.
 */
#include "features/floating_capture/presentation/capture_lifecycle.h"

#include "core/desktop/window_service.h"
#include "core/errors/general_errors.h"
#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "features/floating_capture/domain/url_pattern_service.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

namespace tarvo {

namespace {

// Runs a handler, or says that none is wired.
template <class Handler, class... Args>
QCoro::Task<> dispatchTo(const Handler& handler, QString label, QString details, Args... args)
{
    // The handler is held by reference, so it must outlive this coroutine; the arguments are
    // copies kept in the coroutine's frame. An empty handler is a normal case and leaves only a
    // log line.
    if (!handler) {
        appLogger().info(QStringLiteral("[CaptureRouter] ") + label + QString::fromUtf8(" → no handler wired")
                         + (details.isEmpty() ? QString() : QStringLiteral(" (") + details + QLatin1Char(')')));
        co_return;
    }
    // Covers both a handler that throws when called and one that fails while awaited, so one
    // failing effect does not disturb the code that emitted it.
    try {
        QCoro::Task<> running = handler(args...);
        co_await running;
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("[CaptureRouter] ") + label + QStringLiteral(" handler threw"), exceptionText(e));
    }
}

QCoro::Task<> openExternally(QString text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        appLogger().warning(QStringLiteral("[Capture] OpenExternalUrl unparseable: ") + text);
        co_return;
    }
    // A refusal by the system is only logged; the caller gets no sign that nothing was opened.
    if (!QDesktopServices::openUrl(url))
        appLogger().warning(QStringLiteral("[Capture] system cannot launch URL: ") + text);
}

QCoro::Task<> showMainWindow()
{
    // The work is done without waiting. The co_return below is what makes this a coroutine, so
    // that it fits the handler type.
    WindowService::presentWindow();
    co_return;
}

} // namespace

// Only these two handlers have built-in defaults, used when the caller left them empty. Other
// handlers may stay empty, and their effects then end in a log line.
CaptureSideEffectRouter::CaptureSideEffectRouter(Handlers handlers) : m_handlers(std::move(handlers))
{
    if (!m_handlers.onOpenExternalUrl)
        m_handlers.onOpenExternalUrl = &openExternally;
    if (!m_handlers.onOpenMainApp)
        m_handlers.onOpenMainApp = &showMainWindow;
}

bool CaptureSideEffectRouter::isSafeUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        || url.host().isEmpty())
        return false;
    return UrlPatternService::classify(text).platform != VideoPlatform::unknown;
}

// The effect is taken by value because the branches keep pointers into it across co_await; a
// reference to the signal's argument could be gone by then.
QCoro::Task<> CaptureSideEffectRouter::handle(CaptureSideEffect effect)
{
    try {
        if (const auto* e = std::get_if<StartDownloadRequested>(&effect)) {
            QCoro::Task<> t = dispatchTo(m_handlers.onDownload, QStringLiteral("StartDownloadRequested"), e->request.preview.rawUrl, e->request);
            co_await t;
        } else if (const auto* e = std::get_if<ClipboardPreviewCaptured>(&effect)) {
            if (!isSafeUrl(e->preview.rawUrl)) {
                appLogger().warning(QStringLiteral("[CaptureRouter] ClipboardPreviewCaptured blocked: ") + e->preview.rawUrl);
                co_return;
            }
            // This effect has no handler to configure: the empty function makes dispatchTo write
            // its log line and do nothing else.
            std::function<QCoro::Task<>()> none;
            QCoro::Task<> t = dispatchTo(none, QStringLiteral("ClipboardPreviewCaptured"), e->preview.rawUrl);
            co_await t;
        } else if (const auto* e = std::get_if<OpenExternalUrl>(&effect)) {
            if (!isSafeUrl(e->url)) {
                appLogger().warning(QStringLiteral("[CaptureRouter] OpenExternalUrl blocked (not http/https or unknown platform): ") + e->url);
                co_return;
            }
            QCoro::Task<> t = dispatchTo(m_handlers.onOpenExternalUrl, QStringLiteral("OpenExternalUrl"), e->url, e->url);
            co_await t;
        } else if (const auto* e = std::get_if<OpenInAppUrl>(&effect)) {
            if (!isSafeUrl(e->url)) {
                appLogger().warning(QStringLiteral("[CaptureRouter] OpenInAppUrl blocked: ") + e->url);
                co_return;
            }
            QCoro::Task<> t = dispatchTo(m_handlers.onOpenInApp, QStringLiteral("OpenInAppUrl"), e->url, e->url);
            co_await t;
        } else if (std::holds_alternative<OpenMainAppWindow>(effect)) {
            QCoro::Task<> t = dispatchTo(m_handlers.onOpenMainApp, QStringLiteral("OpenMainAppWindow"), QString());
            co_await t;
        } else if (std::holds_alternative<OpenCaptureSettings>(effect)) {
            QCoro::Task<> t = dispatchTo(m_handlers.onOpenSettings, QStringLiteral("OpenCaptureSettings"), QString());
            co_await t;
        } else if (std::holds_alternative<ShowSnoozeToast>(effect)) {
            QCoro::Task<> t = dispatchTo(m_handlers.onShowSnoozeToast, QStringLiteral("ShowSnoozeToast"), QString());
            co_await t;
        } else if (const auto* e = std::get_if<OpenSavedFolder>(&effect)) {
            // An empty path is stopped here, so the handler can count on receiving some text;
            // whether the folder exists is not checked.
            if (e->path.isEmpty()) {
                appLogger().warning(QStringLiteral("[CaptureRouter] OpenSavedFolder empty path"));
                co_return;
            }
            QCoro::Task<> t = dispatchTo(m_handlers.onOpenSavedFolder, QStringLiteral("OpenSavedFolder"), e->path, e->path);
            co_await t;
        } else if (const auto* e = std::get_if<PlaySavedFile>(&effect)) {
            if (e->path.isEmpty()) {
                appLogger().warning(QStringLiteral("[CaptureRouter] PlaySavedFile empty path"));
                co_return;
            }
            QCoro::Task<> t = dispatchTo(m_handlers.onPlaySavedFile, QStringLiteral("PlaySavedFile"), e->path, e->path);
            co_await t;
        } else if (const auto* e = std::get_if<NotifyUrlDeduplicated>(&effect)) {
            // Unlike the other rejected effects, this one is dropped without a log line.
            if (e->url.isEmpty())
                co_return;
            QCoro::Task<> t = dispatchTo(m_handlers.onNotifyDeduplicated, QStringLiteral("NotifyUrlDeduplicated"), e->url, e->url);
            co_await t;
        }
    } catch (const std::exception& e) {
        // Handler errors are already caught in dispatchTo; this catches what the checks and the
        // dispatching itself throw.
        appLogger().error(QStringLiteral("[CaptureRouter] dispatch failed"), exceptionText(e));
    }
}

CaptureLifecycleController::CaptureLifecycleController(std::shared_ptr<DefaultCaptureService> service,
                                                       std::shared_ptr<CaptureSideEffectRouter> router)
    : m_service(std::move(service)), m_router(std::move(router))
{
}

QCoro::Task<> CaptureLifecycleController::start()
{
    // Because this is a coroutine, the exception reaches the caller when the returned task is
    // awaited, not at the call itself.
    if (m_disposed)
        throw StateError(QStringLiteral("CaptureLifecycleController.start() called after dispose()"));
    // A call while the controller is already running changes nothing, so the signal is not
    // connected a second time.
    if (m_started)
        co_return;
    // The controller may be destroyed while the service starts; both the normal path and the catch
    // block check this pointer before using members.
    QPointer<CaptureLifecycleController> self(this);
    try {
        QCoro::Task<> starting = m_service->start();
        co_await starting;
        if (!self)
            co_return;
        // The connection holds the router weakly, so it does not prolong its life; effects
        // arriving after the router is gone are dropped. Connecting only after the service has
        // started means effects emitted during the start are not routed.
        std::weak_ptr<CaptureSideEffectRouter> router = m_router;
        m_subscription = connect(m_service.get(), &DefaultCaptureService::sideEffect, this, [router](const CaptureSideEffect& e) {
            if (auto r = router.lock()) {
                // The handling runs on after its task object is dropped, so the signal's emitter
                // does not wait for the handler to finish. The effect is copied into the coroutine
                // before that.
                QCoro::Task<> handling = r->handle(e);
                Q_UNUSED(handling);
            }
        });
        m_started = true;
        appLogger().info(QStringLiteral("[CaptureLifecycle] started"));
    } catch (const std::exception& e) {
        if (self) {
            // Leaves the controller in the not-started state, so start() can be tried again. The
            // caller sees a normal return and learns of the failure only from the log.
            m_started = false;
            QObject::disconnect(m_subscription);
        }
        appLogger().error(QStringLiteral("[CaptureLifecycle] service start failed"), exceptionText(e));
    }
}

QCoro::Task<> CaptureLifecycleController::pause()
{
    if (m_disposed)
        throw StateError(QStringLiteral("CaptureLifecycleController.pause() called after dispose()"));
    if (!m_started)
        co_return;
    // The flag and the connection go before the wait, so effects emitted while the service stops
    // are not routed, and a failing stop still leaves the controller paused.
    m_started = false;
    QObject::disconnect(m_subscription);
    try {
        QCoro::Task<> stopping = m_service->stop();
        co_await stopping;
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("[CaptureLifecycle] service stop failed"), exceptionText(e));
    }
    // After the wait no member is touched, which is why this method needs no guard against the
    // controller's destruction, unlike start().
    appLogger().info(QStringLiteral("[CaptureLifecycle] paused"));
}

QCoro::Task<> CaptureLifecycleController::dispose()
{
    if (m_disposed)
        co_return;
    // Set before the wait, so a second dispose() during it returns at once, and start() or pause()
    // called from now on throws.
    m_disposed = true;
    QObject::disconnect(m_subscription);
    try {
        // Runs whether or not the controller was ever started, so the service is disposed of in
        // either case.
        QCoro::Task<> disposing = m_service->dispose();
        co_await disposing;
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("[CaptureLifecycle] service dispose failed"), exceptionText(e));
    }
    appLogger().info(QStringLiteral("[CaptureLifecycle] disposed"));
}

} // namespace tarvo
