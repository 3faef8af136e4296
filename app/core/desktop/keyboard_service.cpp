#include "core/desktop/keyboard_service.h"

#include "core/desktop/window_service.h"
#include "core/logging/app_logger.h"

#include <QUuid>

namespace tarvo {

namespace {

std::vector<KeyboardService::Registration>& table()
{
    static std::vector<KeyboardService::Registration> registrations;
    return registrations;
}

void call(const KeyboardService::Hook& hook)
{
    if (hook)
        hook();
}

QCoro::Task<> quitShortcut()
{
    if (KeyboardService::onQuit) {
        QCoro::Task<> quit = KeyboardService::onQuit();
        co_await quit;
    } else {
        QCoro::Task<> close = WindowService::close();
        co_await close;
    }
}

struct Row {
    Qt::KeyboardModifiers modifiers;
    int key;
    const char* label;
    std::function<void()> handler;
};

std::vector<Row> rows()
{
    const auto ctrl = Qt::ControlModifier;
    const auto ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    return {
        {ctrl, 'q', "Quit app",
         [] {
             appLogger().info(QStringLiteral("Ctrl+Q pressed - Quitting app"));
             quitShortcut();
         }},
        {ctrl, 'w', "Close tab or minimize window",
         [] {
             if (KeyboardService::onCloseTabOrMinimize) {
                 KeyboardService::onCloseTabOrMinimize();
                 return;
             }
             appLogger().info(QStringLiteral("Ctrl+W pressed - Minimizing window"));
             WindowService::minimize();
         }},
        {ctrl, 'f', "Find in Browser or focus search",
         [] {
             appLogger().debug(QStringLiteral("Ctrl+F pressed - Dispatching contextual find"));
             call(KeyboardService::onFind);
         }},
        {ctrl, 'n', "New download",
         [] {
             appLogger().debug(QStringLiteral("Ctrl+N pressed - New download"));
             call(KeyboardService::onNewDownload);
         }},
        {ctrl, ',', "Open settings",
         [] {
             appLogger().debug(QStringLiteral("Ctrl+, pressed - Opening settings"));
             call(KeyboardService::onOpenSettings);
         }},
        {ctrlShift, 'v', "Paste URL and start download",
         [] {
             appLogger().debug(QStringLiteral("Ctrl+Shift+V pressed - Paste URL and start"));
             call(KeyboardService::onPasteAndDownload);
         }},
        {ctrlShift, 'p', "Pause all downloads",
         [] {
             appLogger().debug(QStringLiteral("Ctrl+Shift+P pressed - Pause all"));
             call(KeyboardService::onPauseAll);
         }},
        {ctrlShift, 'r', "Resume all downloads",
         [] {
             appLogger().debug(QStringLiteral("Ctrl+Shift+R pressed - Resume all"));
             call(KeyboardService::onResumeAll);
         }},
        {ctrl, 'p', "Open player",
         [] {
             appLogger().debug(QStringLiteral("Ctrl+P pressed - Open player"));
             call(KeyboardService::onOpenPlayer);
         }},
        {ctrlShift, 'm', "Toggle PiP",
         [] {
             appLogger().debug(QStringLiteral("Ctrl+Shift+M pressed - Toggle PiP"));
             call(KeyboardService::onTogglePip);
         }},
    };
}

void unregisterAll()
{
    for (auto& registration : table())
        delete registration.shortcut.data();
    table().clear();
}

} // namespace

Qt::Key KeyboardService::toPhysical(int logicalKey)
{
    switch (logicalKey) {
    case 'q': case 'Q': return Qt::Key_Q;
    case 'w': case 'W': return Qt::Key_W;
    case 'f': case 'F': return Qt::Key_F;
    case 'n': case 'N': return Qt::Key_N;
    case 'h': case 'H': return Qt::Key_H;
    case 'm': case 'M': return Qt::Key_M;
    case 'v': case 'V': return Qt::Key_V;
    case 'p': case 'P': return Qt::Key_P;
    case 'r': case 'R': return Qt::Key_R;
    case 'd': case 'D': return Qt::Key_D;
    case 's': case 'S': return Qt::Key_S;
    case ',': return Qt::Key_Comma;
    default: return Qt::Key_A;
    }
}

QCoro::Task<> KeyboardService::initialize()
{
    try {
        unregisterAll();
        QWidget* window = WindowService::window();
        for (const Row& row : rows()) {
            const QString label = QString::fromLatin1(row.label);
            try {
                if (!window)
                    throw std::runtime_error("no main window");
                const QKeySequence keys(QKeyCombination(row.modifiers, toPhysical(row.key)));
                auto* shortcut = new QShortcut(keys, window);
                // In-application hotkeys of the main window only: a key pressed in the
                // picture-in-picture or the capture popup is that window's own.
                shortcut->setContext(Qt::WindowShortcut);
                QObject::connect(shortcut, &QShortcut::activated, shortcut, row.handler);
                table().push_back({QUuid::createUuid().toString(QUuid::WithoutBraces), keys, label, shortcut});
                appLogger().debug(QStringLiteral("Registered hotkey: ") + label);
            } catch (const std::exception& e) {
                appLogger().warning(QStringLiteral("Failed to register hotkey: ") + label, QString::fromUtf8(e.what()));
            }
        }
        appLogger().info(QStringLiteral("Keyboard shortcuts initialized"));
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Failed to initialize keyboard shortcuts"), QString::fromUtf8(e.what()));
    }
    co_return;
}

const std::vector<KeyboardService::Registration>& KeyboardService::registrations() { return table(); }

bool KeyboardService::trigger(const QKeySequence& keys)
{
    for (const auto& registration : table()) {
        if (registration.keys == keys && registration.shortcut) {
            Q_EMIT registration.shortcut->activated();
            return true;
        }
    }
    return false;
}

void KeyboardService::reset()
{
    unregisterAll();
    onQuit = {};
    onCloseTabOrMinimize = onFind = onNewDownload = onOpenSettings = onPasteAndDownload = onPauseAll = onResumeAll =
        onOpenPlayer = onTogglePip = {};
}

} // namespace tarvo
