/*
 * Installs handlers on the tray and on the keyboard hooks, turning a menu choice or key press into
 * a call of one of the shell's acts. The constructor fills the hooks and the destructor empties
 * them, so the object's lifetime decides when they answer. It keeps no state but the tray
 * reference, so the tray must outlive it.
 */
#include "shell/shell_shortcuts.h"

#include "core/desktop/keyboard_service.h"
#include "core/desktop/tray_service.h"
#include "core/logging/app_logger.h"

namespace tarvo {

ShellShortcuts::ShellShortcuts(TrayService& tray, ShellShortcutActs acts) : m_tray(tray)
{
    // The reason string is the only difference between this quit and the keyboard's. The handler
    // awaits the whole quit, so its own task ends when the quit does.
    tray.onQuit = [quit = acts.quit]() -> QCoro::Task<> {
        QCoro::Task<> quitting = quit(QStringLiteral("tray menu"));
        co_await quitting;
    };
    tray.onShowDownloads = [show = acts.showAllDownloads] {
        appLogger().debug(QStringLiteral("Show downloads from tray"));
        show();
    };
    tray.onNewDownload = [home = acts.showHome] {
        appLogger().debug(QStringLiteral("New download from tray"));
        home();
    };
    tray.onOpenSettings = [settings = acts.openSettings] {
        appLogger().debug(QStringLiteral("Settings from tray"));
        settings();
    };

    // These hooks are static, not tied to an instance, so one set of handlers serves the process
    // and a later assignment replaces an earlier one.
    KeyboardService::onQuit = [quit = acts.quit]() -> QCoro::Task<> {
        QCoro::Task<> quitting = quit(QStringLiteral("keyboard shortcut"));
        co_await quitting;
    };
    // Handed over unwrapped, so this key writes no log line here.
    KeyboardService::onCloseTabOrMinimize = acts.closeTabOrMinimize;
    KeyboardService::onFind = [find = acts.find] {
        appLogger().debug(QStringLiteral("Search shortcut triggered"));
        find();
    };
    KeyboardService::onNewDownload = [home = acts.showHome] {
        appLogger().debug(QStringLiteral("New download shortcut triggered"));
        home();
    };
    KeyboardService::onOpenSettings = [settings = acts.openSettings] {
        appLogger().debug(QStringLiteral("Settings shortcut triggered"));
        settings();
    };
    KeyboardService::onPasteAndDownload = [paste = acts.pasteUrlAndStart] {
        appLogger().debug(QStringLiteral("Paste URL shortcut triggered"));
        paste();
    };
    KeyboardService::onPauseAll = [pause = acts.pauseAll] {
        appLogger().debug(QStringLiteral("Pause all shortcut triggered"));
        pause();
    };
    KeyboardService::onResumeAll = [resume = acts.resumeAll] {
        appLogger().debug(QStringLiteral("Resume all shortcut triggered"));
        resume();
    };
    KeyboardService::onOpenPlayer = [show = acts.showAllDownloads] {
        appLogger().debug(QStringLiteral("Open player shortcut triggered"));
        show();
    };
}

// The handlers hold copies of the acts, which would stay callable after the shell is gone. A hook
// added to the constructor needs its line here too.
ShellShortcuts::~ShellShortcuts()
{
    m_tray.onQuit = {};
    m_tray.onShowDownloads = {};
    m_tray.onNewDownload = {};
    m_tray.onOpenSettings = {};
    KeyboardService::onQuit = {};
    KeyboardService::onCloseTabOrMinimize = {};
    KeyboardService::onNewDownload = {};
    KeyboardService::onOpenSettings = {};
    KeyboardService::onPasteAndDownload = {};
    KeyboardService::onOpenPlayer = {};
    KeyboardService::onFind = {};
    KeyboardService::onPauseAll = {};
    KeyboardService::onResumeAll = {};
}

} // namespace tarvo
