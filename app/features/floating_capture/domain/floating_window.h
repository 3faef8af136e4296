#pragma once

#include "features/downloads/domain/entities/video_preview.h"
#include "features/floating_capture/domain/floating_window_event.h"
#include "features/floating_capture/domain/entities/popup_action_result.h"

#include <QCoroTask>
#include <QObject>

namespace tarvo {

// How the main window drives the floating capture popup: spawn it with a first preview, show,
// feed and hide it, send it the outcome of its downloads, and hear what the user did in it.
class FloatingWindow : public QObject {
    Q_OBJECT
public:
    // Completes once the popup is ready (hidden); fails after dispose or when it does not become ready.
    virtual QCoro::Task<> spawn(VideoPreview preview) = 0;
    virtual QCoro::Task<> show() = 0;
    virtual QCoro::Task<> hide() = 0;
    virtual bool isVisible() const = 0;
    // A popup window is held (spawned, not disposed).
    virtual bool isSpawned() const = 0;
    virtual QCoro::Task<> showPreview(VideoPreview preview) = 0;
    virtual QCoro::Task<> pushQueue(VideoPreview preview) = 0;
    // Fails only after dispose; any other failure is logged and dropped.
    virtual QCoro::Task<> setActionResult(PopupActionResult result) = 0;
    // A second call does nothing.
    virtual QCoro::Task<> dispose() = 0;

Q_SIGNALS:
    // Every listener sees every later event, after the popup's call has been answered.
    void event(const tarvo::FloatingWindowEvent& event);
    // The event stream has ended (dispose).
    void eventsClosed();
};

} // namespace tarvo
