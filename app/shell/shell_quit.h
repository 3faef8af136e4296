#pragma once

#include "core/desktop/tray_service.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace tarvo {

class ProviderContainer;

// How the shell ends the process and decides what the close button does.
class ShellQuit {
public:
    // Ends the process (hardExit in the program; tests record it).
    using ProcessExit = std::function<void()>;

    explicit ShellQuit(ProviderContainer& container, ProcessExit exit);

    // The close button: quit, hide to the tray or minimize, by the tray setting and running work.
    QCoro::Task<> onWindowClose(int activeWork);
    // Writes what must survive (window state, analytics, the database's queued writes) and ends
    // the process. Each step runs on its own; the steps before the database share a 3-second
    // limit, the database drain has its own.
    QCoro::Task<> quitNow(QString reason);

    static constexpr int kFlushLimitMs = 3000;
    static constexpr int kDatabaseDrainLimitMs = 10000;

private:
    QCoro::Task<> flushBeforeQuit();
    void drainDatabase();

    ProviderContainer& m_container;
    ProcessExit m_exit;
    bool m_backgroundNoticeShown = false;
    bool m_quitting = false;
};

} // namespace tarvo
