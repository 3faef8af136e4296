/*
 * Manages the one main window: restores its geometry at start, shows, hides and closes it, and
 * saves its geometry. The static methods share a single State, and setWindow() has to run first,
 * for without a window there is nothing to show or save. Move, resize and state events pass
 * through GeometryWatch to a debounce timer and from there to saveWindowState(). Registered hooks
 * can delay a show or block a save.
 */
#include "core/desktop/window_service.h"

#include "core/config/brand_config.h"
#include "core/logging/app_logger.h"
#include "core/storage/preferences_store.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace tarvo {

namespace {

// The QPointers do not own their objects and turn null when these are destroyed, so a window
// deleted elsewhere simply counts as no window.
struct State {
    QPointer<QWidget> window;
    std::shared_ptr<PreferencesStore> preferences;
    const void* hookOwner = nullptr;
    std::function<QCoro::Task<bool>()> showPreparation;
    std::function<bool()> statePersistenceBlocker;
    QPointer<QTimer> pendingSave;
    QPointer<QObject> geometryWatch;
};

State& state()
{
    static State s;
    return s;
}

PreferencesStore& preferences()
{
    // Start-up hands the root container's store; a window shown without start-up (a test) uses
    // the process's own.
    if (!state().preferences)
        state().preferences = PreferencesStore::instance();
    return *state().preferences;
}

QSize primaryDisplaySize()
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->size();
    // Without a primary screen, the size limits and the centring still need numbers to work with.
    return {1920, 1080};
}

void cancelPendingSave()
{
    if (state().pendingSave) {
        // Stopped first, because deleteLater() takes effect only in the event loop and a running
        // timer could still fire before that.
        state().pendingSave->stop();
        state().pendingSave->deleteLater();
    }
    state().pendingSave = nullptr;
}

// Saves the geometry, debounced, whenever the main window moves, is resized, maximized or
// unmaximized: a crash or a kill then loses at most the last half second of it.
class GeometryWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            // Events of a hidden window start no save.
            if (watched == state().window && state().window->isVisible())
                WindowService::saveWindowStateDebounced();
            break;
        default: break;
        }
        // The event is only observed; false lets the window handle it as usual.
        return false;
    }
};

} // namespace

void WindowService::setWindow(QWidget* window)
{
    // Removes the filter from the previous window, so that only the current one triggers saves.
    // Deleting a null pointer does nothing.
    delete state().geometryWatch;
    state().window = window;
    if (window) {
        // The window is the parent and deletes the watch with itself; geometryWatch then turns
        // null, which keeps the delete above from hitting it twice.
        auto* watch = new GeometryWatch(window);
        window->installEventFilter(watch);
        state().geometryWatch = watch;
    }
}
QWidget* WindowService::window() { return state().window; }
void WindowService::setPreferences(std::shared_ptr<PreferencesStore> store) { state().preferences = std::move(store); }

QString WindowService::windowTitle()
{
    return BrandConfig::current().displayName();
}

RestoredWindowState WindowService::restoreWindowState(bool savedMaximized, std::optional<double> savedX,
                                                      std::optional<double> savedY, double savedHeight,
                                                      double savedWidth, double displayHeight, double displayWidth)
{
    // On a display 1920 wide the limit is 1728, so a saved width of 2500 becomes 1728. The
    // std::max keeps the limit from falling below the minimum, which std::clamp requires; on a
    // very small display the minimum size wins.
    const double maxW = std::max(0.9 * displayWidth, double(kMinimumWidth));
    const double maxH = std::max(0.9 * displayHeight, double(kMinimumHeight));
    RestoredWindowState restored;
    restored.size = QSizeF(std::clamp(savedWidth, double(kMinimumWidth), maxW),
                           std::clamp(savedHeight, double(kMinimumHeight), maxH));
    // The top left corner may lie up to 100 pixels beyond the left or top edge and must stay more
    // than 100 short of the right and bottom ones. On a width of 1920, x = 1850 is refused. If one
    // coordinate is missing or refused, both are dropped and initialize() centres the window.
    if (savedX && savedY && *savedX >= -100 && *savedX < displayWidth - 100 && *savedY >= -100 &&
        *savedY < displayHeight - 100)
        restored.position = QPointF(*savedX, *savedY);
    restored.maximized = savedMaximized;
    return restored;
}

QCoro::Task<> WindowService::initialize(bool startHidden)
{
    QWidget* window = state().window;
    if (!window)
        co_return;
    try {
        const bool wasVisible = window->isVisible();
        if (startHidden && wasVisible)
            window->hide();
        // A window that is already visible and should stay so keeps its size and place; only its
        // minimum size and title are set.
        const bool reload = wasVisible && !startHidden;
        const QSize display = primaryDisplaySize();
        PreferencesStore& store = preferences();
        const RestoredWindowState restored = restoreWindowState(
            store.getBool(QStringLiteral("window_maximized")).value_or(false),
            store.getDouble(QStringLiteral("window_x")), store.getDouble(QStringLiteral("window_y")),
            store.getDouble(QStringLiteral("window_height")).value_or(800),
            store.getDouble(QStringLiteral("window_width")).value_or(1200), display.height(), display.width());
        window->setMinimumSize(kMinimumWidth, kMinimumHeight);
        window->setWindowTitle(windowTitle());
        if (reload) {
            appLogger().info(QStringLiteral("Hot restart detected, skipping window reconfiguration"));
        } else {
            window->resize(qRound(restored.size.width()), qRound(restored.size.height()));
            if (restored.position) {
                window->move(qRound(restored.position->x()), qRound(restored.position->y()));
            } else {
                // Read back from the window, because Qt holds a resize to the widget's size
                // limits. A size of 1200 by 800 on a 1920 by 1080 display is placed at (360, 140).
                const QSize size = window->size();
                window->move((display.width() - size.width()) / 2, (display.height() - size.height()) / 2);
            }
            // Comes after size and position, so that they are the normal geometry the window
            // returns to when it is unmaximized.
            if (restored.maximized)
                window->setWindowState(window->windowState() | Qt::WindowMaximized);
            if (!startHidden) {
                window->show();
                window->activateWindow();
            }
        }
        appLogger().info(QStringLiteral("Window configured successfully"));
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Failed to initialize window manager"), QString::fromUtf8(e.what()));
        // Even after a failure the window gets the requested visibility, so an error in the stored
        // state does not leave the user without a window.
        if (startHidden)
            window->hide();
        else
            window->show();
    }
}

QCoro::Task<> WindowService::show()
{
    // The window is presented whatever value the preparation returns. An exception from it skips
    // presentWindow() and passes to whoever awaits show().
    if (state().showPreparation) {
        QCoro::Task<bool> preparation = state().showPreparation();
        co_await preparation;
    }
    presentWindow();
}

void WindowService::presentWindow()
{
    QWidget* window = state().window;
    if (!window)
        return;
    // Clears only the minimized flag, so a window that was maximized before comes back maximized.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

QCoro::Task<> WindowService::hide()
{
    if (QWidget* window = state().window)
        window->hide();
    co_return;
}

QCoro::Task<> WindowService::minimize()
{
    if (QWidget* window = state().window)
        window->showMinimized();
    co_return;
}

QCoro::Task<> WindowService::close()
{
    // Saved before closing, while the window and its geometry still exist. The pointer is read
    // again after the wait because the window may have gone meanwhile.
    QCoro::Task<> saving = saveWindowState();
    co_await saving;
    if (QWidget* window = state().window)
        window->close();
}

bool WindowService::isFocused()
{
    QWidget* window = state().window;
    return window && window->isActiveWindow();
}

bool WindowService::persistenceBlocked()
{
    if (!state().statePersistenceBlocker)
        return false;
    try {
        return state().statePersistenceBlocker();
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Window state persistence blocker failed"), QString::fromUtf8(e.what()));
        // A blocker that fails counts as blocking, so the geometry stored earlier is kept.
        return true;
    }
}

QCoro::Task<> WindowService::saveWindowState()
{
    QWidget* window = state().window;
    if (!window || persistenceBlocked())
        co_return;
    // The full-screen frame (a player holding the window) is never the window's own geometry:
    // what was saved before it stays.
    if (window->isFullScreen())
        co_return;
    try {
        // While maximized the maximized frame is what is stored.
        const QRect frame = window->geometry();
        const bool maximized = window->isMaximized();
        PreferencesStore& store = preferences();
        // The five values go in as one batch. A false result is turned into an exception, so it
        // ends in the same log entry as other failures.
        const bool stored = store.batch([&](PreferencesStore& s) {
            s.setDouble(QStringLiteral("window_width"), frame.width());
            s.setDouble(QStringLiteral("window_height"), frame.height());
            s.setDouble(QStringLiteral("window_x"), frame.x());
            s.setDouble(QStringLiteral("window_y"), frame.y());
            s.setBool(QStringLiteral("window_maximized"), maximized);
        });
        if (!stored)
            throw std::runtime_error(store.lastError().toStdString());
        appLogger().debug(QStringLiteral("Window state saved"));
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Failed to save window state"), QString::fromUtf8(e.what()));
    }
}

void WindowService::saveWindowStateDebounced()
{
    // Each call starts the wait again, so a drag with many move events ends in one save,
    // kSaveDebounceMs after the last. Cancelling comes before the blocker check, so a blocked call
    // also drops a save that was still waiting.
    cancelPendingSave();
    if (persistenceBlocked())
        return;
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    timer->setInterval(kSaveDebounceMs);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        // Cleared before the save begins, so hasPendingSave() no longer reports it, and only if no
        // newer timer has taken its place.
        if (state().pendingSave == timer)
            state().pendingSave = nullptr;
        timer->deleteLater();
        // Asked again here because the blocker's answer may have changed during the wait.
        if (!persistenceBlocked())
            saveWindowState();
    });
    state().pendingSave = timer;
    timer->start();
}

bool WindowService::hasPendingSave() { return state().pendingSave != nullptr; }

void WindowService::registerHooks(const void* owner, std::function<QCoro::Task<bool>()> showPreparation,
                                  std::function<bool()> statePersistenceBlocker)
{
    state().hookOwner = owner;
    state().showPreparation = std::move(showPreparation);
    state().statePersistenceBlocker = std::move(statePersistenceBlocker);
}

// Only the latest owner can clear the hooks: if A registers and then B, a late clearHooks(A)
// leaves B's in place. The owner pointer is only compared, never dereferenced.
void WindowService::clearHooks(const void* owner)
{
    if (state().hookOwner != owner)
        return;
    state().hookOwner = nullptr;
    state().showPreparation = {};
    state().statePersistenceBlocker = {};
}

const void* WindowService::hookOwner() { return state().hookOwner; }

void WindowService::reset()
{
    // Timer and filter are removed before the state is replaced, since its QPointers would
    // otherwise forget them while they still run. The window itself is not deleted.
    cancelPendingSave();
    delete state().geometryWatch;
    state() = State{};
}

} // namespace tarvo
