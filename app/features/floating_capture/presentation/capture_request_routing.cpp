/*
 * Takes requests parked in three pending holders and carries them to the download coordinator, the
 * home screen or a player. Downloads pass through a queue: each gets its preset snapshot, then a
 * direct start if it asks for one, and otherwise goes to home once the popup, picture-in-picture
 * and main window have been dealt with. Play and open-in-app requests bypass that queue. The
 * object may be destroyed while a coroutine waits, so the longer ones hold a QPointer and look at
 * it before they touch members again.
 */
#include "features/floating_capture/presentation/capture_request_routing.h"

#include "core/desktop/window_service.h"
#include "core/errors/app_exception.h"
#include "core/errors/general_errors.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "features/player/presentation/providers/desktop_pip_window_provider.h"
#include "features/floating_capture/presentation/providers/home_destination_interface.h"
#include "core/navigation/navigation_notifier.h"
#include "features/floating_capture/presentation/providers/pending_capture_requests.h"
#include "features/player/presentation/providers/player_screens.h"
#include "features/player/presentation/providers/right_panel_notifier.h"
#include "core/utils/clock_waits.h"
#include "core/utils/file_utils.h"
#include "features/floating_capture/domain/entities/popup_result_delivery.h"
#include "features/floating_capture/presentation/providers/floating_capture_providers.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace tarvo {

namespace {

// The constant true only gives runWithin<bool> a value to carry, since the popup's own hide yields
// none.
QCoro::Task<bool> hidePopupForRouting(ProviderContainer* root)
{
    QCoro::Task<> hiding = root->read(floatingWindowProvider).hide();
    co_await hiding;
    co_return true;
}

// Bringing the window forward only prepares the request: a failure is logged and the request goes on.
QCoro::Task<> showMainWindowForRouting(QString failureLine)
{
    try {
        QCoro::Task<> showing = WindowService::show();
        co_await showing;
    } catch (const std::exception& e) {
        appLogger().warning(failureLine, exceptionText(e));
    }
}

// The request's operation id goes along because the popup drops a result whose id belongs to none
// of its links.
QCoro::Task<> sendRoutingFailure(ProviderContainer* root, CaptureDownloadRequest request)
{
    QCoro::Task<> telling = deliverPopupResult(
        [root](PopupActionResult result) { return root->read(floatingWindowProvider).setActionResult(std::move(result)); },
        PopupActionResult::failed(request.operationId, request.preview.rawUrl,
                                  l10n(QStringLiteral("downloads.startFailedGeneric"))),
        QStringLiteral("[Capture] terminal result delivery failed"));
    co_await telling;
}

} // namespace

CaptureRequestRouting::CaptureRequestRouting(ProviderContainer& container, Shell shell, QObject* parent)
    : QObject(parent), m_container(container), m_shell(std::move(shell))
{
    // The take methods accept an empty holder, so a change signal and the startup pass below may
    // both run for one request without handling it twice.
    connect(&container.read(pendingCaptureDownloadProvider), &ValueHolderBase::changed, this,
            &CaptureRequestRouting::takePendingDownload);
    connect(&container.read(pendingCapturePlaySavedFileProvider), &ValueHolderBase::changed, this,
            &CaptureRequestRouting::takePendingPlay);
    connect(&container.read(pendingCaptureOpenInAppProvider), &ValueHolderBase::changed, this,
            &CaptureRequestRouting::takePendingOpenInApp);
    // What was parked before the shell stood is taken once it does.
    QTimer::singleShot(0, this, [this] {
        takePendingDownload();
        takePendingPlay();
        takePendingOpenInApp();
    });
}

CaptureRequestRouting::~CaptureRequestRouting() = default;

void CaptureRequestRouting::takePendingDownload()
{
    // Nothing awaits the task here: connected to an empty callback, it runs on while the slot
    // returns to the event loop.
    if (std::optional<CaptureDownloadRequest> request = m_container.read(pendingCaptureDownloadProvider).take())
        QCoro::connect(handleCaptureDownloadRequest(std::move(*request)), this, [] {});
}

void CaptureRequestRouting::takePendingPlay()
{
    std::optional<QString> path = m_container.read(pendingCapturePlaySavedFileProvider).take();
    if (path && !path->isEmpty())
        QCoro::connect(handleCapturePlaySavedFile(std::move(*path)), this, [] {});
}

void CaptureRequestRouting::takePendingOpenInApp()
{
    // The take comes before the checks, so a blank link leaves the holder too. Only the test
    // trims; home gets the text as it came.
    std::optional<QString> url = m_container.read(pendingCaptureOpenInAppProvider).take();
    if (!url || url->trimmed().isEmpty())
        return;
    if (HomeDestination* home = m_shell.home ? m_shell.home() : nullptr)
        home->handleCaptureOpenInApp(*url);
}

QCoro::Task<> CaptureRequestRouting::handleCaptureDownloadRequest(CaptureDownloadRequest request)
{
    // The preset of the moment the request arrived; a later change leaves it alone.
    if (m_shell.activePreset)
        request = request.withPresetSnapshot(m_shell.activePreset());
    // The queued lambda may start only after earlier requests, when this object need not exist any
    // more, hence the QPointer and the request captured by value.
    QPointer<CaptureRequestRouting> self(this);
    QCoro::Task<bool> queued = m_queue.run<bool>([self, request]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        // co_await is not allowed inside a catch handler, so the handler only sets a flag and the
        // popup is told after it.
        bool failed = false;
        try {
            QCoro::Task<> dispatching = self->dispatch(request);
            co_await dispatching;
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("[Capture] request dispatch failed"), exceptionText(e));
            failed = true;
        }
        // Only a direct request has a link pending in the popup under an operation id. The others
        // are sent without one, so no result is awaited there.
        if (failed && self && request.directDownload) {
            QCoro::Task<> telling = sendRoutingFailure(&self->m_container, request);
            co_await telling;
        }
        co_return true;
    });
    co_await queued;
}

QCoro::Task<> CaptureRequestRouting::dispatch(CaptureDownloadRequest request)
{
    const ProxyRouteSnapshot route = captureProxyRoute(m_shell.proxy);
    QPointer<CaptureRequestRouting> self(this);
    ProviderContainer* root = &m_container;
    // The two callbacks guard differently. The home road needs this object and checks the
    // QPointer; the direct road needs only the container, whose plain pointer requires it to
    // outlive the request.
    QCoro::Task<> dispatching = dispatchCaptureDownloadRequest(
        route, std::move(request),
        [self](CaptureDownloadRequest r, ProxyRouteSnapshot p) -> QCoro::Task<> {
            if (!self)
                co_return;
            QCoro::Task<> routing = self->routeToHome(std::move(r), std::move(p));
            co_await routing;
        },
        [root](CaptureDownloadRequest r, ProxyRouteSnapshot p) -> QCoro::Task<bool> {
            // The shared pointer sits in the coroutine frame and keeps the coordinator alive until
            // the start is answered.
            std::shared_ptr<CaptureDownloadCoordinator> coordinator = root->readShared(captureDownloadCoordinatorProvider);
            QCoro::Task<bool> trying = coordinator->tryStartDirectDownload(std::move(r), p.proxyUrl);
            co_return co_await trying;
        });
    co_await dispatching;
}

QCoro::Task<> CaptureRequestRouting::dispatchCaptureDownloadRequest(ProxyRouteSnapshot route, CaptureDownloadRequest request,
                                                                    HomeRoute routeToHome, DirectStart directStart)
{
    // directStart gets copies, because both values are needed again when it answers false. An
    // exception from it passes straight to the caller, so home is not tried in that case.
    if (request.directDownload && directStart) {
        QCoro::Task<bool> trying = directStart(request, route);
        if (co_await trying)
            co_return;
    }
    QCoro::Task<> routing = routeToHome(std::move(request), std::move(route));
    co_await routing;
}

QCoro::Task<> CaptureRequestRouting::routeToHome(CaptureDownloadRequest request, ProxyRouteSnapshot route)
{
    QPointer<CaptureRequestRouting> self(this);
    std::shared_ptr<Clock> clock = systemClock();
    // Hiding is bounded at 800 ms so that a popup that does not answer cannot hold up this request
    // and those queued behind it. A failure is logged and routing goes on.
    try {
        QCoro::Task<bool> hiding = runWithin<bool>(hidePopupForRouting(&m_container), *clock, this,
                                                   std::chrono::milliseconds(800), QStringLiteral("popup hide"));
        co_await hiding;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("[Capture] hide popup before UI fallback failed"), exceptionText(e));
    }
    // Throwing, not returning, makes the queued lambda count the request as failed. With this
    // object gone it then logs and skips the message to the popup.
    if (!self)
        throw StateError(QStringLiteral("HomeScreen unavailable for capture request"));
    QCoro::Task<> leaving = leavePictureInPicture();
    co_await leaving;
    QCoro::Task<> showing = showMainWindowForRouting(QStringLiteral("[Capture] focus main window failed"));
    co_await showing;
    if (!self)
        throw StateError(QStringLiteral("HomeScreen unavailable for capture request"));
    if (m_shell.navigateToHome)
        m_shell.navigateToHome();
    // The home screen stands beside the shell, but a rebuild of the shell's chrome takes a moment.
    QPointer<HomeDestination> home;
    // Looks for home at about 0, 16 and 32 ms, and once more below after the third wait. Each wait
    // lets the event loop run, without which the shell could not finish its rebuild.
    for (int turn = 0; turn < 3 && self; ++turn) {
        home = m_shell.home ? m_shell.home() : nullptr;
        if (home)
            break;
        QCoro::Task<> frame = delayOn(*clock, this, std::chrono::milliseconds(16));
        co_await frame;
    }
    if (self && !home)
        home = m_shell.home ? m_shell.home() : nullptr;
    // Also reached when this object went away during a wait, as home is still null then.
    if (!home) {
        appLogger().warning(QStringLiteral("[Capture] HomeScreen not mounted for download request"));
        throw StateError(QStringLiteral("HomeScreen unavailable for capture request"));
    }
    // Home's bool answer does not change the outcome here; an exception is what counts as failure.
    QCoro::Task<bool> handling = home->handleCaptureDownloadRequest(std::move(request), std::move(route));
    co_await handling;
}

QCoro::Task<> CaptureRequestRouting::leavePictureInPicture()
{
    // The shared pointer keeps the session alive over the wait. Nothing of this object is read
    // after it, so the QPointer check is left to the callers.
    std::shared_ptr<DesktopPipWindow> pip = m_container.readShared(desktopPipWindowProvider);
    if (!pip || pip->phase() == DesktopPipSessionPhase::idle)
        co_return;
    try {
        QCoro::Task<> ending = pip->requestTerminal();
        co_await ending;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("[Capture] restore PiP failed"), exceptionText(e));
    }
}

std::optional<DownloadEntity> CaptureRequestRouting::findDownloadBySavedPath(const DownloadList& downloads,
                                                                             const QString& path)
{
    // Both sides are cleaned before the compare, so "/videos/a/../b.mp4" finds a record that
    // resolves to "/videos/b.mp4". Letter case counts and symbolic links are not followed. With
    // duplicates the first record in the list wins.
    const QString wanted = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (const DownloadEntity& download : downloads) {
        // A file name that is absolute or leaves its folder names no file of this download.
        const std::optional<QString> resolved = FileUtils::resolvePathWithinRoot(download.filename, download.savePath);
        if (resolved && QDir::cleanPath(*resolved) == wanted)
            return download;
    }
    return std::nullopt;
}

QCoro::Task<> CaptureRequestRouting::handleCapturePlaySavedFile(QString path)
{
    QPointer<CaptureRequestRouting> self(this);
    const std::optional<DownloadEntity> match =
        findDownloadBySavedPath(m_shell.downloads ? m_shell.downloads() : DownloadList{}, path);
    // This return and the next come before the main window is shown, so a request that cannot be
    // met leaves the screen as it is.
    if (!match) {
        appLogger().warning(QStringLiteral("[Capture] PlaySavedFile had no matching download: ") + path);
        co_return;
    }
    // The file is rebuilt from the record; the path that came in serves only to find it. The match
    // has already proved that it resolves, so the empty fallback is a formality.
    const QString file = FileUtils::resolvePathWithinRoot(match->filename, match->savePath).value_or(QString());
    if (!QFileInfo::exists(file)) {
        if (m_shell.revalidateFile)
            m_shell.revalidateFile(*match);
        appLogger().warning(QStringLiteral("[Capture] PlaySavedFile target missing: ") + file);
        co_return;
    }
    QCoro::Task<> showing = showMainWindowForRouting(QStringLiteral("[Capture] focus main window for Play failed"));
    co_await showing;
    if (!self)
        co_return;
    QCoro::Task<> leaving = leavePictureInPicture();
    co_await leaving;
    if (!self)
        co_return;
    // Read once before the selection is cleared and the tab switched, so neither step can alter
    // the choice between panel and viewer.
    const bool docked = m_shell.rightPanelDocked && m_shell.rightPanelDocked();
    if (m_shell.clearSelection)
        m_shell.clearSelection();
    m_container.read(navigationProvider).navigateToTab(destination::home);
    if (docked) {
        m_container.read(rightPanelProvider).showDetail(*match);
        co_return;
    }
    ProviderContainer* root = &m_container;
    const DownloadEntity download = *match;
    // Opening the player waits for the next event loop turn, after this coroutine has finished.
    // The timer is dropped if this object goes first, which is why the lambda holds its own copy
    // of the download. Once begun, the player's task is tied to qApp and no longer to this object.
    QTimer::singleShot(0, this, [root, download] {
        if (std::shared_ptr<PlayerScreens> screens = root->readShared(playerScreensProvider))
            QCoro::connect(screens->openPlayerForDownload(download), qApp, [] {});
    });
}

} // namespace tarvo
