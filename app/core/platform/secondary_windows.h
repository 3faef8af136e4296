#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace tarvo {

// What a secondary window's entry is handed: its id (its platform channels are scoped to it) and
// the hook through which it hands over its top-level widget once that exists, before it sets the
// widget up, so that the runner's plug-ins for this window are there when the entry calls them.
struct SecondaryWindowContext {
    qint64 windowId = 0;
    std::function<void(QWidget* window)> attachWindow;
};

// One running secondary window: its id (only logged) and the launch JSON it was created with.
struct SecondaryWindowInfo {
    qint64 id = 0;
    QString launchArguments;
    bool operator==(const SecondaryWindowInfo&) const = default;
};

// The secondary top-level windows of this process (floating capture, picture-in-picture): each is
// created hidden from its launch JSON, whose "windowType" picks its entry, runs with its own
// provider container and talks to the main window only over inter-window channels. A window lives
// until it is closed or the process ends; hiding keeps it.
class SecondaryWindows : public QObject {
    Q_OBJECT
public:
    // Creates a window hidden and runs its entry; answers its id once the entry has set it up.
    // Fails when no entry takes the launch JSON.
    virtual QCoro::Task<qint64> create(QString launchArguments) = 0;
    virtual QList<SecondaryWindowInfo> windows() const = 0;
    // Show (without taking the focus from the window that has it), hide and close a window; an
    // unknown id is a state error.
    virtual void show(qint64 id) = 0;
    virtual void hide(qint64 id) = 0;
    virtual void close(qint64 id) = 0;

Q_SIGNALS:
    // A window was created or closed.
    void windowsChanged();
};

// A process without the facility (tests of a single screen): no windows, and creating one fails.
class NoSecondaryWindows final : public SecondaryWindows {
public:
    QCoro::Task<qint64> create(QString launchArguments) override;
    QList<SecondaryWindowInfo> windows() const override { return {}; }
    void show(qint64 id) override;
    void hide(qint64 id) override;
    void close(qint64 id) override;
};

// Bound by the composition root to the program's facility.
inline const Provider<SecondaryWindows> secondaryWindowsProvider{
    [](ProviderRef&) -> std::shared_ptr<SecondaryWindows> { return std::make_shared<NoSecondaryWindows>(); },
    "secondaryWindows"};

} // namespace tarvo
