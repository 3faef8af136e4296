#pragma once

#include "core/platform/secondary_windows.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

namespace tarvo {

class StartupSubsystems;

// The program's secondary windows, in this process: each is made by the entry its launch JSON
// names (openSecondaryWindow), hidden, and handed to the runner (which attaches that window's
// native plug-ins) before the entry sets it up. Ids count up from 1; 0 is the main window.
class DesktopSecondaryWindows final : public SecondaryWindows {
public:
    using WindowAttached = std::function<void(QWidget* window, qint64 windowId)>;

    DesktopSecondaryWindows(std::shared_ptr<StartupSubsystems> subsystems, WindowAttached attached);
    ~DesktopSecondaryWindows() override;

    QCoro::Task<qint64> create(QString launchArguments) override;
    QList<SecondaryWindowInfo> windows() const override;
    void show(qint64 id) override;
    void hide(qint64 id) override;
    void close(qint64 id) override;

    // The window's widget; none for an unknown id (tests and the runner).
    QWidget* widget(qint64 id) const;

private:
    struct Entry {
        QString launchArguments;
        QPointer<QWidget> widget;
    };
    QWidget* require(qint64 id) const;

    std::shared_ptr<StartupSubsystems> m_subsystems;
    WindowAttached m_attached;
    std::map<qint64, Entry> m_windows;
    qint64 m_nextId = 1;
};

} // namespace tarvo
