/*
 * Creates, lists, shows and closes the secondary windows, tracking each by id in one map. During
 * create() the window arrives through a callback, which records it and tells the listeners before
 * the opening task ends. An entry leaves the map either through close() or when its widget is
 * destroyed by other means, and whichever comes first announces the change. Showing, hiding or
 * closing an unknown id throws StateError.
 */
#include "startup/desktop_secondary_windows.h"

#include "core/errors/general_errors.h"
#include "startup/application_startup.h"

#include <utility>

namespace tarvo {

DesktopSecondaryWindows::DesktopSecondaryWindows(std::shared_ptr<StartupSubsystems> subsystems, WindowAttached attached)
    : m_subsystems(std::move(subsystems)), m_attached(std::move(attached))
{
}

DesktopSecondaryWindows::~DesktopSecondaryWindows()
{
    // The map is emptied before anything is deleted, so code running during a deletion finds no
    // half-destroyed entries.
    auto windows = std::exchange(m_windows, {});
    for (auto& [id, entry] : windows) {
        if (!entry.widget)
            continue;
        // Without this the destroyed handler would run and emit windowsChanged from an object
        // under destruction.
        entry.widget->disconnect(this);
        delete entry.widget.data();
    }
}

QCoro::Task<qint64> DesktopSecondaryWindows::create(QString launchArguments)
{
    // Taken before the await, so overlapping calls get different ids. A failed call uses its id
    // up: if 1 fails, the next window is 2.
    const qint64 id = m_nextId++;
    QPointer<DesktopSecondaryWindows> self(this);
    // Shared between this coroutine and the callback. The inner pointer turns null if the window
    // is destroyed before the task ends.
    auto attachedWidget = std::make_shared<QPointer<QWidget>>();
    SecondaryWindowContext context;
    context.windowId = id;
    context.attachWindow = [this, self, id, launchArguments, attachedWidget](QWidget* window) {
        if (!self || !window)
            return;
        *attachedWidget = window;
        window->hide();
        m_windows[id] = Entry{launchArguments, window};
        // After close() the entry is already gone and erase returns 0, so the change is not
        // announced twice.
        QObject::connect(window, &QObject::destroyed, this, [this, id] {
            if (m_windows.erase(id) > 0)
                Q_EMIT windowsChanged();
        });
        if (m_attached)
            m_attached(window, id);
        Q_EMIT windowsChanged();
    };
    QCoro::Task<bool> open = openSecondaryWindow(launchArguments, m_subsystems, std::move(context));
    const bool opened = co_await open;
    // Must come before any member is used, since the object may have been destroyed during the
    // await.
    if (!self)
        throw StateError(QStringLiteral("The secondary windows were closed while a window was created"));
    // Success needs both a true answer and a window that still exists. Deleting a leftover window
    // fires its destroyed handler, which removes the entry.
    if (!opened || !*attachedWidget) {
        // An entry that failed after handing over its window leaves nothing behind.
        if (*attachedWidget)
            delete attachedWidget->data();
        throw StateError(QStringLiteral("No secondary window entry took the launch arguments"));
    }
    co_return id;
}

QList<SecondaryWindowInfo> DesktopSecondaryWindows::windows() const
{
    QList<SecondaryWindowInfo> list;
    for (const auto& [id, entry] : m_windows)
        if (entry.widget)
            list.append({id, entry.launchArguments});
    return list;
}

QWidget* DesktopSecondaryWindows::widget(qint64 id) const
{
    const auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : it->second.widget.data();
}

QWidget* DesktopSecondaryWindows::require(qint64 id) const
{
    QWidget* window = widget(id);
    if (!window)
        throw StateError(QStringLiteral("No secondary window with id ") + QString::number(id));
    return window;
}

void DesktopSecondaryWindows::show(qint64 id)
{
    QWidget* window = require(id);
    // Shown beside the window that has the focus, which keeps it.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->show();
    window->raise();
}

void DesktopSecondaryWindows::hide(qint64 id) { require(id)->hide(); }

void DesktopSecondaryWindows::close(qint64 id)
{
    QWidget* window = require(id);
    // Erased first, so windows() no longer lists the id when the listeners are told.
    m_windows.erase(id);
    window->hide();
    // Deletion waits for the event loop, because the call may come from one of the window's own
    // handlers.
    window->deleteLater();
    Q_EMIT windowsChanged();
}

} // namespace tarvo
