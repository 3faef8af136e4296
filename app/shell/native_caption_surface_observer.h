#pragma once

#include <QCoroTask>

#include <QFuture>
#include <QList>
#include <QPromise>

#include <memory>

#include <functional>
#include <optional>

namespace tarvo {

// Tells the native window layer whether the shell's caption area is live: only while the shell is
// the sole page over the main window (no dialog, menu or page on top) and no start-up screen or
// blocking update covers it. Calls to the native side are strictly serialised, so it always ends
// with the last state asked for. On this platform the switch does nothing; the decision is kept.
class NativeCaptionSurfaceObserver {
public:
    using Route = const void*;
    using Switch = std::function<QCoro::Task<>(bool enabled)>;

    explicit NativeCaptionSurfaceObserver(Switch setEnabled = {});

    void didPush(Route route);
    void didPop(Route route);
    void didReplace(Route newRoute, Route oldRoute);
    void setShellSurfaceExposed(bool exposed);

    // The state last sent (nothing: never sent, or the last send failed).
    std::optional<bool> lastRequested() const { return m_lastRequested; }
    // Finishes once every call sent so far has finished.
    QFuture<void> settled() const { return m_pending; }

private:
    void sync();
    QCoro::Task<> send(bool enabled, QFuture<void> previous, std::shared_ptr<QPromise<void>> done);

    Switch m_switch;
    QList<Route> m_routes;
    Route m_root = nullptr;
    bool m_shellExposed = true;
    std::optional<bool> m_lastRequested;
    QFuture<void> m_pending;
};

} // namespace tarvo
