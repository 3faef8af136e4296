/*
 * Derives from the page stack and the shell's exposure whether the caption switch should be on,
 * and sends only changes. The route callbacks end in sync(), which compares with the last request
 * and starts send(). Each send waits on the future of the one before it, so calls go out in order.
 */
#include "shell/native_caption_surface_observer.h"

#include <QCoroFuture>

namespace tarvo {

NativeCaptionSurfaceObserver::NativeCaptionSurfaceObserver(Switch setEnabled)
    : m_switch(setEnabled ? std::move(setEnabled) : [](bool) -> QCoro::Task<> { co_return; }),
      m_pending(QtFuture::makeReadyFuture())
{
}

void NativeCaptionSurfaceObserver::didPush(Route route)
{
    // The first route pushed onto an empty stack becomes the root; later pushes leave it alone.
    if (m_routes.isEmpty() && !m_root)
        m_root = route;
    m_routes.removeAll(route);
    m_routes.append(route);
    sync();
}

void NativeCaptionSurfaceObserver::didPop(Route route)
{
    m_routes.removeAll(route);
    if (route == m_root)
        m_root = nullptr;
    sync();
}

void NativeCaptionSurfaceObserver::didReplace(Route newRoute, Route oldRoute)
{
    // An unknown or null old route has no place to take over, so the new one goes on top.
    const qsizetype at = oldRoute ? m_routes.indexOf(oldRoute) : -1;
    if (at >= 0)
        m_routes[at] = newRoute;
    else
        m_routes.append(newRoute);
    if (oldRoute && oldRoute == m_root)
        m_root = newRoute;
    sync();
}

void NativeCaptionSurfaceObserver::setShellSurfaceExposed(bool exposed)
{
    if (exposed == m_shellExposed)
        return;
    m_shellExposed = exposed;
    sync();
}

void NativeCaptionSurfaceObserver::sync()
{
    const bool enabled = m_shellExposed && m_routes.size() == 1 && m_root && m_routes.first() == m_root;
    if (m_lastRequested == enabled)
        return;
    m_lastRequested = enabled;
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> previous = m_pending;
    // Swapped before send() starts, so a change arriving during the native call queues behind it.
    m_pending = done->future();
    send(enabled, previous, done);
}

QCoro::Task<> NativeCaptionSurfaceObserver::send(bool enabled, QFuture<void> previous, std::shared_ptr<QPromise<void>> done)
{
    // After the call before it, whatever it answered: the native side ends with the last state.
    if (!previous.isFinished())
        co_await previous;
    // If sending true fails after false was already requested, m_lastRequested holds false and is
    // kept, because that newer send is still to come.
    try {
        QCoro::Task<> call = m_switch(enabled);
        co_await call;
    } catch (...) {
        // Forget what was sent, so that the next change sends again.
        if (m_lastRequested == enabled)
            m_lastRequested.reset();
    }
    done->finish();
}

} // namespace tarvo
