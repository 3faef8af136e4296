#pragma once

#include "core/network/proxy_configuration.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/floating_capture/domain/entities/capture_side_effect.h"
#include "features/floating_capture/presentation/capture_download_coordinator.h"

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
        // Whether the main window shows the right panel beside the content now.
        std::function<bool()> rightPanelDocked;
        // The active preset, taken as each request arrives.
        std::function<CapturePresetSnapshot()> activePreset;
        // The window's shared proxy rotation, asked once for each request's route.
        ProxyResolver proxy;
        // The download queue's downloads now.
        std::function<DownloadList()> downloads;
        // Asks the queue to look at a download's file again (it was not where the record says).
        std::function<void(const DownloadEntity& download)> revalidateFile;
        // Empties the download list's selection.
        std::function<void()> clearSelection;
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
};

} // namespace tarvo
