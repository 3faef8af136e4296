#pragma once

#include "core/desktop/tray_service.h"
#include "features/player/presentation/providers/playback_host.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace tarvo {

class ProviderContainer;

// How the shell ends the process and decides what the close button does.
class ShellQuit {
public:
    // Ends the process (hardExit in the program; tests record it).
    using ProcessExit = std::function<void()>;

    // What the close and the quit ask about running work. An unset count reads as no work; an
    // unset question answers no, so nothing quits over running work without someone's yes.
    struct Work {
        // Downloads, executions and unfinished conversions, as the active-work snapshot counts them.
        std::function<QCoro::Task<int>()> activeWorkCount;
        // Conversions that are probing or converting right now.
        std::function<QCoro::Task<int>()> runningConversionCount;
        std::function<QCoro::Task<bool>(QString title, QString message, QString confirmLabel)> confirm;
        // Brings the main window forward before a question.
        std::function<void()> showWindow;
    };

    ShellQuit(ProviderContainer& container, ProcessExit exit, Work work = {});
    ~ShellQuit();

    // The close button: quit, hide to the tray or minimize, by the tray setting and running work.
    QCoro::Task<> onWindowClose();
    // Asks before ending running work, then writes what must survive (window state, analytics, the
    // database's queued writes) and ends the process. Each flush step runs on its own; the steps
    // before the database share a 3-second limit, the database drain has its own.
    QCoro::Task<> quitNow(QString reason);

    static constexpr int kFlushLimitMs = 3000;
    static constexpr int kDatabaseDrainLimitMs = 10000;

private:
    QCoro::Task<int> count(const std::function<QCoro::Task<int>()>& counter);
    // One question of the quit: what it counts and the texts it asks with.
    struct Question {
        std::function<QCoro::Task<int>()> Work::*counter;
        const char* titleKey;
        const char* messageKey;
        const char* confirmKey;
    };
    // True when the quit may go on past this work: none runs, or the user said yes.
    QCoro::Task<bool> mayEnd(Question question);
    QCoro::Task<> flushBeforeQuit();
    QCoro::Task<> keepOverlayResumePoint(MiniVideoPlayerState video, DesktopPipPlaybackState last);
    void drainDatabase();

    ProviderContainer& m_container;
    ProcessExit m_exit;
    Work m_work;
    // Awaits end early once the shell that owns this is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_backgroundNoticeShown = false;
    bool m_quitting = false;
};

} // namespace tarvo
