#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/clock.h"
#include "features/floating_capture/domain/window_position.h"
#include "features/floating_capture/presentation/popup_placement.h"
#include "features/floating_capture/presentation/popup_strings.h"

#include <QJsonObject>
#include <QWidget>

#include <memory>

namespace tarvo {

class FloatingCaptureHomeState;
class FloatingCaptureScreen;

// What the popup window reads from its own provider container; tests override them.
inline const Provider<Clock> popupClockProvider{[](ProviderRef&) { return systemClock(); }, "popupClock"};
extern const Provider<WindowPositionStore> popupPositionStoreProvider;
inline const Provider<PopupPlacement::DisplaySource> popupDisplaysProvider{
    [](ProviderRef&) { return std::make_shared<PopupPlacement::DisplaySource>(&PopupPlacement::systemDisplays); },
    "popupDisplays"};

// The floating capture popup's top-level window: frameless, 300 by 420, a tool window on top that
// shows without taking the focus. It has a provider container of its own and shares nothing with
// the main window.
class FloatingCapturePopupWindow : public QWidget {
public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 420;

    // The container's overrides must be made before start (tests).
    explicit FloatingCapturePopupWindow(qint64 windowId, std::unique_ptr<ProviderContainer> container = nullptr);
    ~FloatingCapturePopupWindow() override;

    qint64 windowId() const { return m_windowId; }
    ProviderContainer& container() { return *m_container; }
    PopupPlacement& placement();

    // The frameless, fixed-size, translucent set-up of the window.
    void configureChrome();
    // Builds the state and the screen and connects the channel (which tells the main window the
    // popup is ready).
    void start(const QJsonObject& initialPreview, PopupStrings strings);

    FloatingCaptureHomeState* state() const { return m_state; }
    FloatingCaptureScreen* screen() const { return m_screen; }

protected:
    void moveEvent(QMoveEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void showScreen(PopupStrings strings);

    qint64 m_windowId;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<PopupPlacement> m_placement;
    FloatingCaptureHomeState* m_state = nullptr;
    FloatingCaptureScreen* m_screen = nullptr;
};

} // namespace tarvo
