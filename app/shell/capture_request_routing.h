#pragma once

#include "core/network/proxy_configuration.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/floating_capture/domain/entities/capture_side_effect.h"
#include "features/floating_capture/presentation/capture_download_coordinator.h"
#include "features/home/presentation/home/home_capture_controller.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class HomeDestination;
class ProviderContainer;

// The popup's requests to the main window, taken by the shell: a download the popup could not
// start by itself goes to the home screen, a saved file plays in the right panel or the full
// viewer, a link to open goes into home's field. Each parked request is taken once.
class CaptureRequestRouting : public QObject {
public:
    // What the routing reaches of the shell it serves.
    struct Shell {
        // The home screen once it stands; none while it does not.
        std::function<HomeDestination*()> home;
        // Switches to home and prepares its field.
        std::function<void()> navigateToHome;
        // The main window's width now.
        std::function<int()> windowWidth;
    };
    using HomeRoute = std::function<QCoro::Task<>(CaptureDownloadRequest, ProxyRouteSnapshot)>;
    using DirectStart = std::function<QCoro::Task<bool>(CaptureDownloadRequest, ProxyRouteSnapshot)>;

    // Takes what is parked already and everything parked later.
    CaptureRequestRouting(ProviderContainer& container, Shell shell, QObject* parent);
    ~CaptureRequestRouting() override;

    // Attaches the active preset now and runs the request in its turn.
    QCoro::Task<> handleCaptureDownloadRequest(CaptureDownloadRequest request);
    QCoro::Task<> handleCapturePlaySavedFile(QString path);

    // A direct request the coordinator deals with ends there; anything else goes the home road
    // with the same route.
    static QCoro::Task<> dispatchCaptureDownloadRequest(ProxyRouteSnapshot route, CaptureDownloadRequest request,
                                                        HomeRoute routeToHome, DirectStart directStart);
    // The download whose file, resolved inside its save folder, is the path; none otherwise.
    static std::optional<DownloadEntity> findDownloadBySavedPath(const DownloadList& downloads, const QString& path);
    // Whether a window this wide shows the right panel beside the content.
    static bool rightPanelDocked(int windowWidth);

private:
    void takePendingDownload();
    void takePendingPlay();
    void takePendingOpenInApp();
    QCoro::Task<> dispatch(CaptureDownloadRequest request);
    QCoro::Task<> routeToHome(CaptureDownloadRequest request, ProxyRouteSnapshot route);
    QCoro::Task<> leavePictureInPicture();

    ProviderContainer& m_container;
    Shell m_shell;
    // The shell's own: the coordinator's queue is another, since a run here waits for a run there.
    CaptureRequestQueue m_queue;
    std::shared_ptr<ProxySnapshotResolver> m_proxies;
};

// What the home screen's capture road reaches of the floating capture.
HomeCaptureServices homeCaptureServicesOf(ProviderContainer& container);

} // namespace tarvo
