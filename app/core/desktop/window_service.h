#pragma once

#include <QCoroTask>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace tarvo {

class PreferencesStore;

enum class WindowCloseAction { hide, minimize, quit };

struct RestoredWindowState {
    QSizeF size;
    std::optional<QPointF> position; // none: centred
    bool maximized = false;
    bool operator==(const RestoredWindowState&) const = default;
};

// Control of the main window: its first configuration from the saved geometry, showing, hiding,
// closing, and saving the geometry back (at once or 500 ms after the last change). The window is
// the host window that the runner made; until one is set every operation does nothing.
class WindowService {
public:
    static constexpr int kMinimumWidth = 1024;
    static constexpr int kMinimumHeight = 720;
    static constexpr int kSaveDebounceMs = 500;

    static void setWindow(QWidget* window);
    static QWidget* window();
    // The store the geometry is read from and saved to; the process-wide store unless set.
    static void setPreferences(std::shared_ptr<PreferencesStore> preferences);

    static QCoro::Task<> initialize(bool startHidden);
    static RestoredWindowState restoreWindowState(bool savedMaximized, std::optional<double> savedX,
                                                  std::optional<double> savedY, double savedHeight,
                                                  double savedWidth, double displayHeight, double displayWidth);

    static QCoro::Task<> show();
    static void presentWindow();
    static QCoro::Task<> hide();
    static QCoro::Task<> minimize();
    static QCoro::Task<> close();
    static bool isFocused();

    static QCoro::Task<> saveWindowState();
    static void saveWindowStateDebounced();
    static bool hasPendingSave();

    // The shell's hooks; cleared only by the owner that registered them.
    static void registerHooks(const void* owner, std::function<QCoro::Task<bool>()> showPreparation,
                              std::function<bool()> statePersistenceBlocker);
    static void clearHooks(const void* owner);
    static const void* hookOwner();

    // The brand's window title ("Tarvo", "NORPE", ...).
    static QString windowTitle();

    static void reset();

private:
    static bool persistenceBlocked();
};

} // namespace tarvo
