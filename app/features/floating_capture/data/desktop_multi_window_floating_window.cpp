/*
 * Drives the capture popup's window from the main window and relays calls both ways over one
 * method channel. spawn() takes the channel, then finds or creates the window and waits until the
 * popup is ready; while the channel is not held, send() throws. Incoming calls end in
 * handleIncoming(), which keeps the visible flag in step and queues events for listeners. The
 * window id, the channel flag and the visible flag are shared by all of this, and dispose() clears
 * them. The object may be destroyed during an await, so coroutines that use members afterwards
 * hold a QPointer and test it first.
 */
#include "features/floating_capture/data/desktop_multi_window_floating_window.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/platform/platform_channels.h"
#include "features/floating_capture/domain/floating_capture_launch.h"

#include <QJsonDocument>
#include <QPointer>

namespace tarvo {

namespace {

MethodChannel hostChannel() { return MethodChannel(kFloatingCaptureChannel, ChannelSide::mainWindow); }

QString hostErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return exceptionText(e);
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

QVariant previewArgument(const VideoPreview& preview) { return preview.toJson().toVariantMap(); }

const QString kClassName = QStringLiteral("DesktopMultiWindowFloatingWindow.");

} // namespace

DesktopMultiWindowFloatingWindow::DesktopMultiWindowFloatingWindow(std::shared_ptr<SecondaryWindows> windows,
                                                                   std::shared_ptr<Clock> clock,
                                                                   AvoidRectSource avoidRect)
    : m_windows(std::move(windows)), m_clock(std::move(clock)), m_avoidRect(std::move(avoidRect))
{
}

DesktopMultiWindowFloatingWindow::~DesktopMultiWindowFloatingWindow()
{
    // A channel that was never taken, or was already given back by dispose() or a failed spawn,
    // must not be cleared a second time.
    if (m_channelHeld)
        removeHandler();
}

void DesktopMultiWindowFloatingWindow::requireAlive(const char* operation) const
{
    if (m_disposed)
        throw StateError(kClassName + QLatin1String(operation) + QStringLiteral("() called after dispose()"));
}

void DesktopMultiWindowFloatingWindow::throwBeforeSpawn(const char* operation) const
{
    throw StateError(kClassName + QLatin1String(operation) + QStringLiteral("() called before spawn()"));
}

bool DesktopMultiWindowFloatingWindow::isVisible() const { return m_window && !m_disposed && m_visible; }

QJsonObject DesktopMultiWindowFloatingWindow::placementArguments() const
{
    // An empty std::function would throw when called, so a missing source counts as having no
    // rectangle to avoid.
    return floatingCapturePlacementArguments(m_avoidRect ? m_avoidRect() : std::nullopt);
}

void DesktopMultiWindowFloatingWindow::installHandler()
{
    // The channel can still hold this handler when the object is gone. The QPointer then reads
    // null and the popup gets an empty answer instead of a call into freed memory.
    QPointer<DesktopMultiWindowFloatingWindow> self(this);
    hostChannel().setMethodCallHandler([self](const QString& method, const QVariant& argument) -> QCoro::Task<QVariant> {
        if (!self)
            co_return QVariant();
        QCoro::Task<QVariant> handling = self->handleIncoming(method, argument);
        co_return co_await handling;
    });
    m_channelHeld = true;
}

void DesktopMultiWindowFloatingWindow::removeHandler()
{
    hostChannel().setMethodCallHandler({});
    m_channelHeld = false;
}

QCoro::Task<QVariant> DesktopMultiWindowFloatingWindow::send(QString method, QVariant argument)
{
    // This check stands outside the try block, so a call made too early reaches the awaiting
    // caller as StateError without an error line in the log. Failures of the call itself are
    // logged and then rethrown, which lets callers swallow them without logging again.
    if (!m_channelHeld)
        throwBeforeSpawn(method.toUtf8().constData());
    try {
        QCoro::Task<QVariant> call = hostChannel().invokeMethod(method, argument);
        QVariant reply = co_await call;
        co_return reply;
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("[FloatingWindow] ") + method + QStringLiteral(" failed"), exceptionText(e));
        throw;
    }
}

QCoro::Task<QVariant> DesktopMultiWindowFloatingWindow::handleIncoming(const QString& method, const QVariant& argument)
{
    if (method == QLatin1String("popupReady")) {
        // m_ready exists only from the start of a spawn and is reset when that spawn fails, so a
        // late popupReady can find nothing to complete.
        if (m_ready)
            m_ready->complete(true);
        co_return QVariant();
    }
    if (method == QLatin1String("onPopupAutoHidden")) {
        // Only the flag changes here; no hide is sent to the window. With the flag cleared, the
        // next show() places the popup again before showing it.
        m_visible = false;
        co_return QVariant();
    }
    // Two kinds of bad input are told apart: an exception means the event could not be read, an
    // empty result means the method is unknown. Both are logged and answered with an empty value,
    // so neither comes back to the popup as an error.
    std::optional<FloatingWindowEvent> read;
    try {
        read = readFloatingWindowEvent(method, argument);
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("[FloatingWindow] failed to parse event ") + method, exceptionText(e));
        co_return QVariant();
    }
    if (!read) {
        appLogger().info(QStringLiteral("[FloatingWindow] unknown event: ") + method);
        co_return QVariant();
    }
    const FloatingWindowEvent delivered = *read;
    if (floatingWindowEventHidesPopup(delivered)) {
        // Cleared before the window is touched, so isVisible() is already false even if hide()
        // throws.
        m_visible = false;
        if (m_window) {
            try {
                m_windows->hide(*m_window);
            } catch (const std::exception& e) {
                appLogger().error(QStringLiteral("[FloatingWindow] defensive hide on terminal event failed"),
                                  exceptionText(e));
            }
        }
    }
    // Listeners hear the event once the popup's call has been answered, in the order of the calls.
    QPointer<DesktopMultiWindowFloatingWindow> self(this);
    // The disposed flag is tested when the timer fires, not when it is set: dispose() may start in
    // between, and listeners then no longer get the event.
    QTimer::singleShot(0, this, [self, delivered] {
        if (self && !self->m_disposed)
            Q_EMIT self->event(delivered);
    });
    co_return QVariant();
}

QCoro::Task<> DesktopMultiWindowFloatingWindow::spawn(VideoPreview preview)
{
    requireAlive("spawn");
    // A second spawn with a window in place does nothing, and its preview is dropped;
    // showPreview() is the way to change what an open popup shows.
    if (m_window)
        co_return;
    QPointer<DesktopMultiWindowFloatingWindow> self(this);
    const QString launch = QString::fromUtf8(
        QJsonDocument(floatingCaptureLaunchArguments(preview, m_localeCode, m_avoidRect ? m_avoidRect() : std::nullopt))
            .toJson(QJsonDocument::Compact));
    std::exception_ptr failure;
    try {
        // The signal and the handler are in place before the window is created, because popupReady
        // can arrive while create() is still being awaited.
        m_ready = std::make_shared<Signal>();
        auto ready = m_ready;
        installHandler();
        std::optional<qint64> reused;
        // Windows without launch arguments, or whose arguments are not a JSON object, belong to
        // something else and are skipped. The first one with the matching windowType is taken
        // over.
        for (const SecondaryWindowInfo& info : m_windows->windows()) {
            if (info.launchArguments.isEmpty())
                continue;
            const QJsonDocument document = QJsonDocument::fromJson(info.launchArguments.toUtf8());
            if (!document.isObject())
                continue;
            if (document.object().value(QStringLiteral("windowType")).toString() == kFloatingCaptureWindowType) {
                reused = info.id;
                break;
            }
        }
        if (reused) {
            m_window = reused;
        } else {
            QCoro::Task<qint64> creating = m_windows->create(launch);
            const qint64 id = co_await creating;
            if (!self)
                co_return;
            m_window = id;
        }
        m_visible = false;
        if (reused) {
            // A window found again may have sent its popupReady during an earlier spawn, so it is
            // polled instead of waited for. Its launch JSON also dates from that spawn, which is
            // why the current preview is sent separately once it answers.
            m_windows->hide(*m_window);
            QCoro::Task<> polling = pollUntilReady();
            co_await polling;
            if (!self)
                co_return;
            QCoro::Task<QVariant> sending = send(QStringLiteral("showPreview"), previewArgument(preview));
            co_await sending;
        } else {
            QCoro::Task<bool> waiting =
                awaitWithin<bool>(ready, *m_clock, this, kReadyLimit,
                                            QStringLiteral("Floating capture did not become ready"));
            co_await waiting;
        }
        if (!self)
            co_return;
        appLogger().info(QStringLiteral("[FloatingWindow] spawned: id=") + QString::number(*m_window));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // With the object gone no member may be touched, so the cleanup is skipped and the caller just
    // gets the original failure.
    if (!self)
        std::rethrow_exception(failure);
    appLogger().error(QStringLiteral("[FloatingWindow] spawn failed"), hostErrorText(failure));
    // A failure in the cleanup is only logged; the caller still receives the error that made the
    // spawn fail.
    try {
        if (m_window)
            m_windows->hide(*m_window);
        if (m_channelHeld)
            removeHandler();
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("[FloatingWindow] spawn cleanup failed"), exceptionText(e));
    }
    // The window stays: the next spawn finds it again by its launch JSON.
    m_window.reset();
    m_channelHeld = false;
    m_ready.reset();
    std::rethrow_exception(failure);
}

QCoro::Task<> DesktopMultiWindowFloatingWindow::pollUntilReady()
{
    QPointer<DesktopMultiWindowFloatingWindow> self(this);
    const QDateTime start = m_clock->now();
    const auto elapsed = [this, start] {
        return std::chrono::milliseconds(start.msecsTo(m_clock->now()));
    };
    // At most 2,999,999 microseconds: in milliseconds, anything under the full three seconds.
    while (elapsed() < kReadyLimit) {
        // Each question gets only the time still left, so one slow answer cannot stretch the whole
        // wait. After 2,400 ms of the 3,000, for example, isPopupReady has 600 ms to answer.
        const auto left = kReadyLimit - elapsed();
        try {
            QCoro::Task<QVariant> asking =
                runWithin<QVariant>(hostChannel().invokeMethod(QStringLiteral("isPopupReady")), *m_clock, this, left,
                                    QStringLiteral("isPopupReady did not answer in time"));
            const QVariant reply = co_await asking;
            if (!self)
                co_return;
            // The type is tested as well because QVariant would turn other values, such as a
            // non-empty string, into true. Anything but a real true means asking again after the
            // 50 ms pause.
            if (reply.typeId() == QMetaType::Bool && reply.toBool())
                co_return;
        } catch (const MissingPluginException&) {
            // The popup has not installed its handler yet.
        }
        if (!self)
            co_return;
        QCoro::Task<> pausing = delayOn(*m_clock, this, kPollPause);
        co_await pausing;
        if (!self)
            co_return;
    }
    throw TimeoutException(QStringLiteral("Existing floating capture did not become ready"), kReadyLimit);
}

QCoro::Task<> DesktopMultiWindowFloatingWindow::applyPlacement()
{
    const QJsonObject arguments = placementArguments();
    // With nothing to place, no message is sent and the popup keeps its position.
    if (arguments.isEmpty())
        co_return;
    try {
        QCoro::Task<QVariant> sending = send(QStringLiteral("applyPlacement"), arguments.toVariantMap());
        co_await sending;
    } catch (const std::exception&) {
        // Logged by the sending path; the popup stays where it is.
    }
}

QCoro::Task<> DesktopMultiWindowFloatingWindow::show()
{
    requireAlive("show");
    if (!m_window)
        throw StateError(QStringLiteral("DesktopMultiWindowFloatingWindow.show() called before spawn()"));
    QPointer<DesktopMultiWindowFloatingWindow> self(this);
    // Placement is sent only while the popup is hidden, so showing it again does not move it under
    // the user. The window id is tested after the wait because dispose() may have cleared it
    // meanwhile.
    if (!m_visible) {
        QCoro::Task<> placing = applyPlacement();
        co_await placing;
        if (!self || !m_window)
            co_return;
    }
    m_windows->show(*m_window);
    m_visible = true;
}

QCoro::Task<> DesktopMultiWindowFloatingWindow::hide()
{
    requireAlive("hide");
    // Hiding before spawn is a quiet no-op, whereas show() and showPreview() throw in that state.
    if (!m_window)
        co_return;
    m_windows->hide(*m_window);
    m_visible = false;
    co_return;
}

QCoro::Task<> DesktopMultiWindowFloatingWindow::showPreview(VideoPreview preview)
{
    requireAlive("showPreview");
    if (!m_window)
        throw StateError(QStringLiteral("DesktopMultiWindowFloatingWindow.showPreview() called before spawn()"));
    QPointer<DesktopMultiWindowFloatingWindow> self(this);
    // A hidden popup is placed and shown first, and only then receives the preview.
    if (!m_visible) {
        QCoro::Task<> showing = show();
        co_await showing;
        if (!self)
            co_return;
    }
    QCoro::Task<QVariant> sending = send(QStringLiteral("showPreview"), previewArgument(preview));
    co_await sending;
}

QCoro::Task<> DesktopMultiWindowFloatingWindow::pushQueue(VideoPreview preview)
{
    requireAlive("pushQueue");
    // Neither shows the popup nor checks the window id; before spawn the StateError comes from
    // send().
    QCoro::Task<QVariant> sending = send(QStringLiteral("pushQueue"), previewArgument(preview));
    co_await sending;
}

QCoro::Task<> DesktopMultiWindowFloatingWindow::setActionResult(PopupActionResult result)
{
    // Stands outside the try block, so use after dispose() still throws while a failed delivery is
    // swallowed.
    requireAlive("setActionResult");
    try {
        QCoro::Task<QVariant> sending = send(QStringLiteral("setActionResult"), result.toJson().toVariantMap());
        co_await sending;
    } catch (const std::exception&) {
        // Before spawn, or a failed call already logged by the sending path.
    }
}

QCoro::Task<> DesktopMultiWindowFloatingWindow::changeLanguage(QString code)
{
    if (code == m_localeCode)
        co_return;
    // Stored before the window is looked at, so a change made with no popup open still reaches the
    // launch JSON of the next spawn.
    m_localeCode = code;
    if (!m_window || m_disposed)
        co_return;
    try {
        QCoro::Task<QVariant> sending = send(QStringLiteral("setLanguage"), code);
        co_await sending;
    } catch (const std::exception&) {
        // A failed call is already logged by the sending path; the next spawn carries the code.
    }
}

QCoro::Task<> DesktopMultiWindowFloatingWindow::dispose()
{
    if (m_disposed)
        co_return;
    // Set before the first await: a second dispose() returns at once, other operations are refused
    // and queued events are dropped while the popup is still being asked to quit.
    m_disposed = true;
    QPointer<DesktopMultiWindowFloatingWindow> self(this);
    if (m_window && m_channelHeld) {
        try {
            QCoro::Task<QVariant> asking =
                runWithin<QVariant>(hostChannel().invokeMethod(QStringLiteral("disposeForQuit")), *m_clock, this,
                                    kDisposeLimit, QStringLiteral("disposeForQuit did not answer in time"));
            co_await asking;
        } catch (const std::exception& e) {
            if (!self)
                co_return;
            appLogger().warning(QStringLiteral("[FloatingWindow] disposeForQuit IPC did not complete; hiding fallback"),
                                exceptionText(e));
            // Reached only when the popup failed to answer within 700 ms or the call failed; the
            // window is then at least hidden from this side.
            try {
                if (m_window)
                    m_windows->hide(*m_window);
            } catch (const std::exception& hideError) {
                appLogger().error(QStringLiteral("[FloatingWindow] hide on dispose failed"), exceptionText(hideError));
            }
        }
        if (!self)
            co_return;
    }
    // The handler goes only after the popup has answered or timed out, so calls it makes while
    // quitting are still handled. An error here is logged and not thrown, so the state below is
    // cleared and eventsClosed() is still emitted.
    if (m_channelHeld) {
        try {
            removeHandler();
        } catch (const std::exception& e) {
            appLogger().error(QStringLiteral("[FloatingWindow] handler unregister failed"), exceptionText(e));
        }
    }
    m_window.reset();
    m_channelHeld = false;
    m_visible = false;
    Q_EMIT eventsClosed();
}

} // namespace tarvo
