#pragma once

#include "features/floating_capture/data/default_capture_service.h"

#include <QObject>

#include <functional>
#include <memory>

namespace tarvo {

// Carries out the engine's side effects through the handlers the composition root supplies; a
// link is opened only when it is safe (http or https, a host, a known platform).
class CaptureSideEffectRouter {
public:
    struct Handlers {
        std::function<QCoro::Task<>(CaptureDownloadRequest)> onDownload;
        std::function<QCoro::Task<>(QString)> onOpenInApp;
        std::function<QCoro::Task<>()> onOpenSettings;
        std::function<QCoro::Task<>()> onShowSnoozeToast;
        std::function<QCoro::Task<>(QString)> onOpenSavedFolder;
        std::function<QCoro::Task<>(QString)> onPlaySavedFile;
        std::function<QCoro::Task<>(QString)> onNotifyDeduplicated;
        std::function<QCoro::Task<>(QString)> onOpenExternalUrl;
        std::function<QCoro::Task<>()> onOpenMainApp;
    };
    explicit CaptureSideEffectRouter(Handlers handlers = {});

    // Never fails.
    QCoro::Task<> handle(CaptureSideEffect effect);
    static bool isSafeUrl(const QString& url);

private:
    Handlers m_handlers;
};

// Starts, pauses and disposes the capture engine and feeds its side effects to the router.
class CaptureLifecycleController : public QObject {
public:
    CaptureLifecycleController(std::shared_ptr<DefaultCaptureService> service, std::shared_ptr<CaptureSideEffectRouter> router);
    QCoro::Task<> start();
    QCoro::Task<> pause();
    QCoro::Task<> dispose();
    bool isStarted() const { return m_started; }

private:
    std::shared_ptr<DefaultCaptureService> m_service;
    std::shared_ptr<CaptureSideEffectRouter> m_router;
    QMetaObject::Connection m_subscription;
    bool m_started = false;
    bool m_disposed = false;
};

} // namespace tarvo
