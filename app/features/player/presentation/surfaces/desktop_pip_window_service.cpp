/*
 * Runs the main window's side of a picture-in-picture session: it creates the secondary window,
 * answers its messages, and winds the session down after an exit, a failed start or a quit.
 * Opening installs the channel handler, creates the window and waits on a signal that the incoming
 * ready message completes. Later messages pass through the coordinator, which decides whether they
 * still apply; an accepted exit starts a deferred task that waits for the window to vanish before
 * the terminal listener is told. Coroutines can outlast the service, so they hold a QPointer and
 * test it after an await before using members again.
 */
#include "features/player/presentation/surfaces/desktop_pip_window_service.h"

#include "core/desktop/window_service.h"
#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/platform/platform_channels.h"
#include "core/utils/clock_provider.h"
#include "features/player/presentation/providers/player_providers.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <algorithm>

#include <stdexcept>

namespace tarvo {

namespace {

// This is the main window's end; DesktopPipEventChannel opens the same name from the secondary
// window's side.
MethodChannel pipHostChannel() { return MethodChannel(kDesktopPipChannel, ChannelSide::mainWindow); }
MethodChannel pipChildController(qint64 windowId)
{
    return MethodChannel(kSecondaryWindowControllerChannel, ChannelSide::mainWindow, windowId);
}

// An exception_ptr can't be inspected directly, so it is rethrown here to reach its type and text.
QString pipFailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return exceptionText(e);
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

// A payload that isn't a map and one with a member of the wrong type both become an empty result,
// so callers have a single "no usable state" case to handle.
std::optional<DesktopPipPlaybackState> pipStateOf(const QVariant& arguments)
{
    if (arguments.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    try {
        return desktopPipPlaybackStateFromJson(QJsonObject::fromVariantMap(arguments.toMap()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool pipNumberMember(const QVariantMap& map, const char* key)
{
    const QVariant v = map.value(QLatin1String(key));
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

const Provider<DesktopPipWindow> desktopPipWindowServiceProvider{
    [](ProviderRef& ref) -> std::shared_ptr<DesktopPipWindow> {
        // The bounds are passed as a function so that each open reads the main window's current
        // frame. A missing or hidden window gives no bounds.
        return std::make_shared<DesktopPipWindowService>(ref.readShared(secondaryWindowsProvider), ref.readShared(clockProvider), [] {
            QWidget* main = WindowService::window();
            return main && main->isVisible() ? std::optional<QRectF>(QRectF(main->frameGeometry())) : std::nullopt;
        });
    },
    "desktopPipWindowServiceProvider"};

DesktopPipWindowService::DesktopPipWindowService(std::shared_ptr<SecondaryWindows> windows, std::shared_ptr<Clock> clock,
                                                 std::function<std::optional<QRectF>()> hostBounds, QObject* parent)
    : QObject(parent), m_windows(std::move(windows)), m_clock(std::move(clock)), m_hostBounds(std::move(hostBounds))
{
}

DesktopPipWindowService::~DesktopPipWindowService()
{
    // Only our own handler goes: a later service may already have installed its own.
    if (m_windowsWatched)
        pipHostChannel().setMethodCallHandler({});
}

QString DesktopPipWindowService::createSessionId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Either listener may be empty. A teardown already under way keeps its own copy of the terminal
// listener, so replacing it here affects later exits.
void DesktopPipWindowService::setListeners(TerminalListener onTerminal, StateListener onState)
{
    m_onTerminal = std::move(onTerminal);
    m_onState = std::move(onState);
}

// One connection serves the service's whole life, because the slot looks up the current
// m_windowChange when the signal arrives. Connecting on each open would stack up duplicate slots.
void DesktopPipWindowService::watchWindowsOnce()
{
    if (m_windowsWatched)
        return;
    m_windowsWatched = true;
    connect(m_windows.get(), &SecondaryWindows::windowsChanged, this, [this] {
        if (m_windowChange)
            m_windowChange->complete(true);
    });
}

QCoro::Task<> DesktopPipWindowService::open(DesktopPipLaunchRequest request)
{
    const QString sessionId = request.sessionId;
    // Claims the session before the first await, so an overlapping open throws here without
    // disturbing the one in progress.
    if (!m_coordinator.begin(sessionId))
        throw std::runtime_error("A desktop PiP session is already active");
    watchWindowsOnce();
    const qint64 startedAt = m_clock->currentMSecsSinceEpoch();
    QPointer<DesktopPipWindowService> self(this);
    std::exception_ptr failure;
    try {
        // The signal and the handler have to exist before the window is created, because the child
        // may report ready while create is still pending.
        m_ready = std::make_shared<Signal>();
        // The local reference keeps the signal alive for the wait even if a quit resets m_ready in
        // the meantime.
        const std::shared_ptr<Signal> ready = m_ready;
        // Captures the guarded pointer and not this, so a call that arrives after the service is
        // gone is answered with an empty value.
        pipHostChannel().setMethodCallHandler([self](const QString& method, const QVariant& arguments) -> QCoro::Task<QVariant> {
            if (!self)
                co_return QVariant();
            QCoro::Task<QVariant> handling = self->handleIncoming(method, arguments);
            co_return co_await handling;
        });
        std::optional<QPointF> center;
        try {
            const std::optional<QRectF> bounds = m_hostBounds ? m_hostBounds() : std::nullopt;
            // Thrown just to share the catch below: an unknown frame costs the centre hint, not
            // the launch.
            if (!bounds)
                throw std::runtime_error("the main window has no frame yet");
            // A window at left 100 with width 800 gives a centre x of 500.
            center = QPointF(bounds->left() + bounds->width() / 2, bounds->top() + bounds->height() / 2);
        } catch (const std::exception& e) {
            appLogger().debug(QStringLiteral("Desktop PiP host bounds unavailable: ") + QString::fromUtf8(e.what()));
        }
        // create takes the launch argument as text, so the map is serialized to compact JSON.
        const QString launch = QString::fromUtf8(QJsonDocument(desktopPipLaunchArgument(request, center)).toJson(QJsonDocument::Compact));
        QCoro::Task<qint64> creating = m_windows->create(launch);
        const qint64 id = co_await creating;
        if (!self)
            co_return;
        m_windowId = id;
        // The wait ends when handleIncoming completes the signal on pipReady or fails it with the
        // child's message on pipFailed, or when requestTerminal cancels the start.
        QCoro::Task<bool> waiting = awaitWithin<bool>(ready, *m_clock, this, kReadyLimit, QStringLiteral("Desktop PiP did not report ready"));
        co_await waiting;
        if (!self)
            co_return;
        // A completed signal alone doesn't prove success: requestTerminal completes it too after
        // moving the phase to finishing. Just an active phase with this same id counts as started;
        // anything else is treated as a cancellation.
        if (m_coordinator.phase() == DesktopPipSessionPhase::active && m_coordinator.sessionId() == sessionId) {
            appLogger().info(QStringLiteral("Desktop PiP ready: session=") + sessionId + QStringLiteral(" duration_ms=") +
                             QString::number(m_clock->currentMSecsSinceEpoch() - startedAt));
            m_ready.reset();
            co_return;
        }
        throw DesktopPipStartupCancelled();
    } catch (...) {
        // co_await isn't allowed inside a catch handler, so the exception is stored and the
        // asynchronous cleanup runs after the block.
        failure = std::current_exception();
    }
    if (!self)
        std::rethrow_exception(failure);
    // Rethrown just to pick the log level: a cancellation is an expected outcome and goes to info,
    // other failures go to error.
    try {
        std::rethrow_exception(failure);
    } catch (const DesktopPipStartupCancelled&) {
        appLogger().info(QStringLiteral("Desktop PiP startup cancelled: session=") + sessionId);
    } catch (...) {
        appLogger().error(QStringLiteral("Desktop PiP spawn failed"), pipFailureText(failure));
    }
    // The window is dealt with before finish frees the session, so a new open can't begin while
    // the failed window is still being closed.
    QCoro::Task<> closing = closeFailedWindow();
    co_await closing;
    if (self) {
        m_coordinator.finish(sessionId);
        m_ready.reset();
    }
    // The caller learns of the failure after the cleanup, so it finds the coordinator idle and may
    // open again.
    std::rethrow_exception(failure);
}

// Does nothing if create never delivered an id. Otherwise the child is asked to dispose of itself,
// and hiding it is the substitute if that call throws; in both cases the window is then forgotten.
QCoro::Task<> DesktopPipWindowService::closeFailedWindow()
{
    if (!m_windowId)
        co_return;
    const qint64 id = *m_windowId;
    QPointer<DesktopPipWindowService> self(this);
    bool disposed = false;
    try {
        QCoro::Task<QVariant> disposing = invokeChild(id, QStringLiteral("disposeForQuit"));
        co_await disposing;
        disposed = true;
    } catch (const std::exception&) {
    }
    // Has to come before hideChildQuietly, which uses m_windows.
    if (!self)
        co_return;
    if (!disposed)
        hideChildQuietly(id);
    m_windowId.reset();
    m_lastBounds.reset();
}

void DesktopPipWindowService::hideChildQuietly(qint64 windowId)
{
    try {
        m_windows->hide(windowId);
    } catch (const std::exception&) {
        // A window that is already gone needs no hiding.
    }
}

// No member is used after the await, so this coroutine needs no guard of its own. The method and
// arguments are held by value for as long as the call is pending.
QCoro::Task<QVariant> DesktopPipWindowService::invokeChild(qint64 windowId, QString method, QVariant arguments)
{
    QCoro::Task<QVariant> call = pipChildController(windowId).invokeMethod(method, arguments);
    QVariant reply = co_await call;
    co_return reply;
}

// The answer tells the child how its message was taken: pipFailed and pipBounds are acknowledged
// with true even if ignored, state messages get whether the coordinator accepted them, and an
// unknown method or unreadable state gets an empty value.
QCoro::Task<QVariant> DesktopPipWindowService::handleIncoming(QString method, QVariant arguments)
{
    // A reference to the coordinator's own field. It stays current because this method has no
    // await between here and its uses.
    const std::optional<QString>& session = m_coordinator.sessionId();
    if (method == QLatin1String("pipFailed")) {
        if (arguments.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = arguments.toMap();
            // A failure from another session, or one that arrives after the signal is settled, is
            // acknowledged without effect. An absent sessionId reads as empty text, which no
            // running session has.
            if (session && map.value(QStringLiteral("sessionId")).toString() == *session && m_ready && !m_ready->isDone()) {
                const QVariant message = map.value(QStringLiteral("message"));
                const QString text = message.isValid() && !message.isNull() ? message.toString() : QStringLiteral("PiP failed");
                m_ready->fail(std::make_exception_ptr(std::runtime_error(text.toStdString())));
            }
        }
        co_return true;
    }
    if (method == QLatin1String("pipBounds")) {
        if (arguments.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = arguments.toMap();
            // All four numbers are required, so a partial message leaves the previous bounds
            // untouched.
            const bool numbers = pipNumberMember(map, "left") && pipNumberMember(map, "top") && pipNumberMember(map, "width") &&
                                 pipNumberMember(map, "height");
            if (session && map.value(QStringLiteral("sessionId")).toString() == *session && numbers) {
                const double left = map.value(QStringLiteral("left")).toDouble();
                const double top = map.value(QStringLiteral("top")).toDouble();
                // Built from two corners: left 100, top 50, width 400 and height 225 give the
                // corners (100, 50) and (500, 275).
                m_lastBounds = QRectF(QPointF(left, top), QPointF(left + map.value(QStringLiteral("width")).toDouble(),
                                                                  top + map.value(QStringLiteral("height")).toDouble()));
            }
        }
        co_return true;
    }
    // The remaining methods all carry a playback state, so an unreadable one ends the call here.
    const std::optional<DesktopPipPlaybackState> state = pipStateOf(arguments);
    if (!state)
        co_return QVariant();
    if (method == QLatin1String("pipReady")) {
        // The phase has to become active before the signal completes. The waiting open checks it
        // on waking and would take a phase still at starting for a cancelled start.
        const bool took = m_coordinator.markReady(*state);
        if (took && m_ready)
            m_ready->complete(true);
        co_return took;
    }
    if (method == QLatin1String("pipState")) {
        const bool took = m_coordinator.update(*state);
        if (took && m_onState) {
            // Its own turn: a failing listener must not change the child's answer.
            QPointer<DesktopPipWindowService> self(this);
            // The timer fires after this coroutine has ended, so the lambda needs its own copy of
            // the state.
            const DesktopPipPlaybackState reported = *state;
            QTimer::singleShot(0, this, [self, reported] {
                // Tested again at firing time, since the service may have been destroyed or the
                // listener cleared since the message came in.
                if (!self || !self->m_onState)
                    return;
                try {
                    self->m_onState(reported);
                } catch (const std::exception& e) {
                    appLogger().error(QStringLiteral("Desktop PiP state handler failed"), exceptionText(e));
                }
            });
        }
        co_return took;
    }
    // The three exits differ in their action alone; emitTerminal returns true for the first
    // accepted one and false for those that follow.
    if (method == QLatin1String("pipRestore"))
        co_return emitTerminal(DesktopPipExitAction::restoreOverlay, *state);
    if (method == QLatin1String("pipOpenPlayer"))
        co_return emitTerminal(DesktopPipExitAction::openPlayer, *state);
    if (method == QLatin1String("pipClose"))
        co_return emitTerminal(DesktopPipExitAction::close, *state);
    co_return QVariant();
}

bool DesktopPipWindowService::emitTerminal(DesktopPipExitAction action, const DesktopPipPlaybackState& state)
{
    // Stores the final state and locks the session, so later pipState messages and further exits
    // are refused.
    if (!m_coordinator.beginFinish(state))
        return false;
    // With no listener there is nobody to hand the event to, so the session ends at once without
    // waiting for the window to vanish.
    if (!m_onTerminal) {
        completeTerminal(state.sessionId);
        return true;
    }
    DesktopPipEvent event;
    event.action = action;
    event.state = state;
    // The child hears its acceptance first; the shell hears of the end once the window is gone.
    QCoro::connect(dispatchTerminalAfterChildTeardown(m_onTerminal, event), this, [] {});
    return true;
}

// The listener and event are held by value because both are needed after the wait, when the
// caller's copies are gone.
QCoro::Task<> DesktopPipWindowService::dispatchTerminalAfterChildTeardown(TerminalListener listener, DesktopPipEvent event)
{
    QPointer<DesktopPipWindowService> self(this);
    const QString sessionId = event.state.sessionId;
    QCoro::Task<> teardown = waitForChildTeardown(sessionId);
    co_await teardown;
    if (!self)
        co_return;
    // A quit may have finished this session during an await, and another may have begun since.
    // Both the phase and the id are compared so that this task never acts on a session that isn't
    // its own.
    auto finishing = [this, sessionId] {
        return m_coordinator.phase() == DesktopPipSessionPhase::finishing && m_coordinator.sessionId() == sessionId;
    };
    if (!finishing())
        co_return;
    // A listener that throws is logged and no more: the session still has to reach
    // completeTerminal, or begin would go on refusing new ones.
    try {
        QCoro::Task<> handing = listener(event);
        co_await handing;
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Desktop PiP deferred terminal handoff failed: session=") + sessionId, exceptionText(e));
    }
    // The listener may have taken its time, so ownership is tested once more before the session is
    // closed.
    if (self && finishing())
        completeTerminal(sessionId);
}

// Returns nothing because the caller goes on whatever the outcome; a confirmed teardown, a timeout
// and a failed probe differ just in the log and the time spent.
QCoro::Task<> DesktopPipWindowService::waitForChildTeardown(QString sessionId)
{
    if (!m_windowId || m_coordinator.sessionId() != sessionId)
        co_return;
    const qint64 id = *m_windowId;
    const qint64 startedAt = m_clock->currentMSecsSinceEpoch();
    QPointer<DesktopPipWindowService> self(this);
    // Three outcomes: true if the window vanished, false if the budget ran out, and empty if the
    // probe itself threw.
    std::optional<bool> gone;
    QString probeError;
    try {
        // Each callback tests self separately because polling can outlast the service. A destroyed
        // service reads as a vanished child and as an elapsed time far above the budget, so the
        // loop ends at its next check.
        QCoro::Task<bool> waiting = waitForDesktopPipChildTeardown(
            [self, id] {
                if (!self)
                    return false;
                const QList<SecondaryWindowInfo> windows = self->m_windows->windows();
                // Matched by id, so other secondary windows that are still open don't count as
                // this child.
                return std::any_of(windows.begin(), windows.end(), [id](const SecondaryWindowInfo& w) { return w.id == id; });
            },
            [self](std::chrono::milliseconds timeout) -> QCoro::Task<> {
                if (!self)
                    co_return;
                QCoro::Task<> change = self->waitForWindowChange(timeout);
                co_await change;
            },
            [self, startedAt] { return self ? self->m_clock->currentMSecsSinceEpoch() - startedAt : qint64(1) << 40; });
        gone = co_await waiting;
    } catch (const std::exception& e) {
        probeError = exceptionText(e);
    }
    if (!self)
        co_return;
    const QString elapsed = QString::number(m_clock->currentMSecsSinceEpoch() - startedAt);
    if (gone) {
        if (*gone)
            appLogger().info(QStringLiteral("Desktop PiP child teardown confirmed: session=") + sessionId + QStringLiteral(" duration_ms=") + elapsed);
        else
            appLogger().warning(QStringLiteral("Desktop PiP child teardown timed out: session=") + sessionId + QStringLiteral(" duration_ms=") +
                                elapsed);
        co_return;
    }
    appLogger().warning(QStringLiteral("Desktop PiP child teardown probe failed; using fallback: session=") + sessionId +
                        QStringLiteral(" error=") + probeError);
    // Without a working probe nothing can confirm the teardown, so a fixed delay takes its place
    // before the handoff.
    QCoro::Task<> fallback = delayOn(*m_clock, this, kTeardownProbeFallback);
    co_await fallback;
}

// Ends at the first of two events, a windowsChanged signal or the timeout, so a closing window is
// noticed without waiting out the full step.
QCoro::Task<> DesktopPipWindowService::waitForWindowChange(std::chrono::milliseconds timeout)
{
    auto change = std::make_shared<Signal>();
    m_windowChange = change;
    // The timer shares ownership of the signal, so completing it needs neither the service nor
    // m_windowChange.
    auto timer = m_clock->callAfter(timeout, this, [change] { change->complete(true); });
    QPointer<DesktopPipWindowService> self(this);
    auto waiting = change->wait();
    co_await waiting;
    // Cleared just if the slot still holds this signal; a later waiter may have put its own there
    // and would otherwise miss the next window change.
    if (self && m_windowChange == change)
        m_windowChange.reset();
}

QCoro::Task<> DesktopPipWindowService::requestTerminal()
{
    const std::optional<QString> session = m_coordinator.sessionId();
    if (!session)
        co_return;
    // While starting, the child isn't asked at all: completing the signal wakes open, which finds
    // the phase at finishing, closes the window and throws the cancellation to its own caller.
    if (m_coordinator.cancelStart(*session)) {
        if (m_ready && !m_ready->isDone())
            m_ready->complete(true);
        co_return;
    }
    if (!m_windowId || m_coordinator.phase() == DesktopPipSessionPhase::idle)
        co_return;
    // The phase isn't changed here. The session ends when an exit message comes in through
    // handleIncoming.
    QCoro::Task<QVariant> asking = invokeChild(*m_windowId, QStringLiteral("requestRestore"));
    co_await asking;
}

// Works just on an active session whose id equals the request's, so playback is swapped within the
// session and a new one is never started.
QCoro::Task<DesktopPipPlaybackState> DesktopPipWindowService::replacePlayback(DesktopPipLaunchRequest request)
{
    if (!m_windowId || m_coordinator.phase() != DesktopPipSessionPhase::active || m_coordinator.sessionId() != request.sessionId)
        throw std::runtime_error("No matching active desktop PiP session");
    QPointer<DesktopPipWindowService> self(this);
    QCoro::Task<QVariant> replacing =
        invokeChild(*m_windowId, QStringLiteral("replacePlayback"), desktopPipLaunchRequestToJson(request).toVariantMap());
    const QVariant reply = co_await replacing;
    const std::optional<DesktopPipPlaybackState> state = pipStateOf(reply);
    // The session may have begun to finish while the child was working, so the reply goes through
    // update, which refuses it then. The guard is tested first because m_coordinator belongs to
    // the service.
    if (!self || !state || !m_coordinator.update(*state))
        throw std::runtime_error("Desktop PiP returned a stale replacement state");
    co_return *state;
}

QCoro::Task<> DesktopPipWindowService::waitUntilIdle()
{
    const qint64 startedAt = m_clock->currentMSecsSinceEpoch();
    QPointer<DesktopPipWindowService> self(this);
    // The guard comes first because the other conditions read members, and each poll may end after
    // the service is gone.
    while (self && m_coordinator.phase() != DesktopPipSessionPhase::idle &&
           m_clock->currentMSecsSinceEpoch() - startedAt < kIdleLimit.count()) {
        QCoro::Task<> polling = delayOn(*m_clock, this, kIdlePoll);
        co_await polling;
    }
    // Judged by the phase and not the time, so a session that became idle during the last poll
    // still succeeds. A destroyed service ends in the same exception.
    if (!self || m_coordinator.phase() != DesktopPipSessionPhase::idle)
        throw TimeoutException(QStringLiteral("Desktop PiP did not return to idle"), kIdleLimit);
}

// The id must not be a reference into the coordinator, because finish resets that field before the
// log line reads the id. A stale id stops at the first test and leaves a newer session's window id
// and bounds alone.
void DesktopPipWindowService::completeTerminal(const QString& sessionId)
{
    if (!m_coordinator.finish(sessionId))
        return;
    m_windowId.reset();
    m_ready.reset();
    m_lastBounds.reset();
    appLogger().info(QStringLiteral("Desktop PiP session finished: session=") + sessionId);
}

QCoro::Task<std::optional<DesktopPipPlaybackState>> DesktopPipWindowService::disposeForQuit()
{
    // Session, window id and last state are copied before any await, as a normal exit finishing in
    // the meantime would clear the originals.
    const std::optional<QString> session = m_coordinator.sessionId();
    const std::optional<qint64> id = m_windowId;
    const std::optional<DesktopPipPlaybackState> last = m_coordinator.lastState();
    // Preset to the last known state, so a child that fails to answer still leaves something to
    // return.
    std::optional<DesktopPipPlaybackState> chosen = last;
    QPointer<DesktopPipWindowService> self(this);
    if (id) {
        try {
            // The final snapshot is requested before the disposal, while the child still has its
            // playback. Both calls carry the same time limit, so an unresponsive child can't hold
            // up the quit indefinitely.
            QCoro::Task<QVariant> preparing =
                runWithin<QVariant>(invokeChild(*id, QStringLiteral("prepareForQuit")), *m_clock, this, kQuitCallLimit,
                                    QStringLiteral("prepareForQuit did not answer in time"));
            const QVariant reply = co_await preparing;
            chosen = selectDesktopPipQuitState(last, pipStateOf(reply), session);
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("Desktop PiP final snapshot failed: ") + exceptionText(e));
        }
        // chosen lives in this coroutine, so it can be returned even though the service is gone.
        if (!self)
            co_return chosen;
        try {
            QCoro::Task<QVariant> disposing =
                runWithin<QVariant>(invokeChild(*id, QStringLiteral("disposeForQuit")), *m_clock, this, kQuitCallLimit,
                                    QStringLiteral("disposeForQuit did not answer in time"));
            co_await disposing;
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("Desktop PiP quit cleanup failed: ") + exceptionText(e));
            // A child that didn't confirm its disposal is at least taken off the screen.
            if (self)
                hideChildQuietly(*id);
        }
        if (!self)
            co_return chosen;
    }
    // finish accepts each running phase, so this also ends a session that is still starting or
    // finishing. A pending terminal task then finds itself outdated and stops before its next
    // step.
    if (session)
        m_coordinator.finish(*session);
    m_windowId.reset();
    m_ready.reset();
    m_lastBounds.reset();
    co_return chosen;
}

} // namespace tarvo
