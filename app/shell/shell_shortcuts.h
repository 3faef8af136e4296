#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

namespace tarvo {

class TrayService;

// What the tray's menu and the window's keys ask of the shell.
struct ShellShortcutActs {
    std::function<QCoro::Task<>(QString reason)> quit;
    // Home with the list's "all" tab chosen: the tray's downloads item and the player key.
    std::function<void()> showAllDownloads;
    std::function<void()> showHome;
    std::function<void()> openSettings;
    std::function<void()> closeTabOrMinimize;
    std::function<void()> find;
    std::function<void()> pasteUrlAndStart;
    std::function<void()> pauseAll;
    std::function<void()> resumeAll;
};

// The tray's menu and the keyboard shortcuts act on the shell while this lives: each entry and
// key is told in the log and handed to the shell's act; the hooks are taken back when it goes.
class ShellShortcuts {
public:
    ShellShortcuts(TrayService& tray, ShellShortcutActs acts);
    ~ShellShortcuts();

    ShellShortcuts(const ShellShortcuts&) = delete;
    ShellShortcuts& operator=(const ShellShortcuts&) = delete;

private:
    TrayService& m_tray;
};

} // namespace tarvo
