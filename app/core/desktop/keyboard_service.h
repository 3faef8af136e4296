#pragma once

#include <QCoroTask>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QShortcut>
#include <QString>

#include <functional>
#include <vector>

namespace tarvo {

// The program's ten keyboard shortcuts. They act while a window of the program has the keyboard
// focus, never system-wide; each calls the shell's hook, and quitting and Ctrl+W have a fallback
// of their own until the shell has set its hooks.
class KeyboardService {
public:
    using Hook = std::function<void()>;
    using AsyncHook = std::function<QCoro::Task<>()>;

    static inline AsyncHook onQuit;
    static inline Hook onCloseTabOrMinimize;
    static inline Hook onFind;
    static inline Hook onNewDownload;
    static inline Hook onOpenSettings;
    static inline Hook onPasteAndDownload;
    static inline Hook onPauseAll;
    static inline Hook onResumeAll;
    static inline Hook onOpenPlayer;
    static inline Hook onTogglePip;

    struct Registration {
        QString id;
        QKeySequence keys;
        QString label;
        QPointer<QShortcut> shortcut;
    };

    // Registers the shortcuts on the main window, dropping any this program registered before.
    static QCoro::Task<> initialize();
    static const std::vector<Registration>& registrations();
    // Runs the shortcut's handler as a key press would (tests, accessibility).
    static bool trigger(const QKeySequence& keys);

    // The key a shortcut is registered with: the letters and the comma map to themselves, any
    // other key to A.
    static Qt::Key toPhysical(int logicalKey);

    static void reset();
};

} // namespace tarvo
