#pragma once

#include "core/desktop/power_event_service.h"

#include <QCoroTask>
#include <QObject>

#include <functional>

namespace tarvo {

class ProviderContainer;

// The players and the due work follow the window and the machine: a blur of the application
// applies the background-audio rule and a focus ends it; a sleep pauses the video players and a
// resume wakes the due work. Stops listening to the system when it goes.
class ShellWindowFollow : public QObject {
public:
    ShellWindowFollow(ProviderContainer& container, PowerEventService& power, std::function<bool()> pictureInPictureActive,
                      QObject* parent = nullptr);
    ~ShellWindowFollow() override;

    // Before a sleep: the picture-in-picture window and the video overlay go, so that no video
    // surface outlives the sleep of the graphics device.
    void setCloseVideoOverlays(std::function<QCoro::Task<>()> close) { m_closeVideoOverlays = std::move(close); }

private:
    void handleApplicationState(Qt::ApplicationState state);
    void handlePowerEvent(PowerEvent event);

    ProviderContainer& m_container;
    PowerEventService& m_power;
    std::function<bool()> m_pictureInPictureActive;
    std::function<QCoro::Task<>()> m_closeVideoOverlays;
    // Between a blur of the application and its next focus.
    bool m_windowBlurred = false;
};

} // namespace tarvo
