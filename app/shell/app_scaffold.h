#pragma once

#include "core/config/brand_config.h"
#include "core/desktop/power_event_service.h"
#include "core/navigation/website_download_deep_link.h"
#include "core/theme/color_scheme.h"
#include "shell/shell_drop_overlay.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QStackedWidget;

namespace tarvo {
class AppGlobalStatusBannerStack;
struct RightPanelState;
}

namespace tarvo {

class AppWindowFrame;
class HistoryDrawerWrapper;
class HomeDestination;
class WebsiteDeepLinkQueue;
class LeftNavRail;
class NavigationNotifier;
class RightPanelDock;
class ProviderContainer;
class WindowTopStrip;
class ShellQuit;
class ShellShortcuts;
class ShellStatusBanners;
class ShellWindowFollow;
class PowerEventService;
class TrayService;
class PlaybackCore;
class DesktopPipWindow;
class PersistentPlayback;
class DesktopPipHandoff;
class UpdateInstallWork;
struct UpdateInstallWorkParts;

// The main window's screen once the tools are ready: window frame, rail, top strip and the
// destination area with the home page kept mounted beside the destination in view. It takes the
// requests that reach the window from outside (website deep links) and routes them to home.
class AppScaffold : public QWidget {
    Q_OBJECT
public:
    explicit AppScaffold(ProviderContainer& container, Brand brand = BrandConfig::current().brand(),
                         QWidget* parent = nullptr);
    ~AppScaffold() override;

    // What a tap on a rail item or the strip's brand does.
    void handleNavigationTap(int code);
    int currentDestination() const;
    HomeDestination* home() const { return m_home; }
    LeftNavRail* rail() const { return m_rail; }
    RightPanelDock* panelDock() const { return m_panelDock; }
    WindowTopStrip* strip() const { return m_strip; }
    QWidget* transientDestination() const { return m_transient; }
    // The pages pushed over the shell that are still open, the top one last.
    QList<QPointer<QWidget>> fullPages() const { return m_fullPages; }
    bool browserMounted() const { return m_browser != nullptr; }
    Brightness brightness() const { return m_brightness; }
    void setBrightness(Brightness brightness);
    // The close button's decision: quit, hide to the tray or minimize.
    void requestClose();
    // Quits through the flush; the keyboard, the tray and the close button end here.
    QCoro::Task<> quitNow(QString reason);
    // Running work as the close and the quit count it (none until the update consent is mounted).
    QCoro::Task<int> activeWorkCount();
    QCoro::Task<int> runningConversionCount();
    // Sets the tray's tooltip for the running work; the latest of overlapping refreshes wins.
    QCoro::Task<> refreshTrayStatus();
    // How the process ends after the quit flush (tests record it instead).
    void setProcessExit(std::function<void()> exit);
    // Answers the quit questions instead of the dialog (tests).
    void setQuitConfirm(std::function<QCoro::Task<bool>(QString, QString, QString)> confirm);
    // Dropped items by path (links as text, files as local paths), in their order.
    QCoro::Task<> handleDrop(QStringList paths);
    bool dropHovering() const { return m_dropOverlay && m_dropOverlay->isVisible(); }
    // The window's consent to update installs and the resume of work paused for one; the start
    // resumes what an earlier install left paused.
    void mountUpdateInstallWork(UpdateInstallWorkParts parts);
    UpdateInstallWork* updateInstallWork() const { return m_updateWork.get(); }
    // The players that outlive their screen and the picture-in-picture window, once the playback
    // core provides them: the shell follows the overlays and the picture-in-picture key works.
    void mountPlayback(std::shared_ptr<PlaybackCore> core, std::shared_ptr<DesktopPipWindow> window);
    PersistentPlayback* playback() const { return m_playback.get(); }
    DesktopPipHandoff* pictureInPicture() const { return m_pip.get(); }
    // The extraction history drawer over the content, opened from the home header.
    void toggleHistoryDrawer();
    void closeHistoryDrawer();
    bool isHistoryDrawerOpen() const { return m_isHistoryDrawerOpen; }
    HistoryDrawerWrapper* historyDrawer() const { return m_historyDrawer; }
    // The status banners along the bottom edge (missing tools, offline).
    AppGlobalStatusBannerStack* banners() const;

Q_SIGNALS:
    // The rail, the strip and every destination were built anew (a new language or theme).
    void chromeRebuilt();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void installQuit(std::function<void()> exit);
    // The frame with the rail, the strip, the destinations and the right panel.
    void applyScaffoldSheet(Brightness brightness);
    void buildChrome();
    void buildHistoryDrawer();
    void buildStatusBanners();
    void buildDropOverlay();
    void wireTrayAndKeys();
    void followPowerAndWindowState();
    static QCoro::Task<> closeVideoOverlaysForSleep(QPointer<AppScaffold> self);
    void takeIncomingRequests();
    void scheduleChromeRebuild();
    void rebuildChrome();
    // Ties the home of the moment to the deep-link queue and to a rebuild waiting for it.
    void bindHome();
    void showDestination(int previous, int next);
    // The screen of a transient destination; placeholders stand where no screen is built yet.
    QWidget* makeDestination(int page);
    void applyWindowSize();
    void consumePendingDeepLink();
    QCoro::Task<> handleWebsiteDownloadDeepLink(WebsiteDownloadDeepLinkRequest request);
    void navigateToHome();
    // Home with the list's "all" tab chosen: the tray's downloads item and the player key.
    void navigateToAllDownloads();
    void placeHistoryDrawer();
    void pushHistoryDrawerState();
    void followRightPanel(const RightPanelState& next);

    ProviderContainer& m_container;
    Brand m_brand;
    Brightness m_brightness;
    bool m_rebuildQueued = false;
    // A rebuild that waits for home's work under way to end: the home goes with the rebuild.
    bool m_rebuildWaitsForHome = false;
    NavigationNotifier& m_navigation;
    TrayService& m_tray;
    PowerEventService& m_power;
    AppWindowFrame* m_frame = nullptr;
    LeftNavRail* m_rail = nullptr;
    WindowTopStrip* m_strip = nullptr;
    QStackedWidget* m_destinations = nullptr;
    RightPanelDock* m_panelDock = nullptr;
    HomeDestination* m_home = nullptr;
    WebsiteDeepLinkQueue* m_deepLinks = nullptr;
    QPointer<QWidget> m_browser;
    QPointer<QWidget> m_transient;
    QList<QPointer<QWidget>> m_fullPages;
    QPointer<QWidget> m_trackedWindow;
    std::unique_ptr<ShellQuit> m_quit;
    std::unique_ptr<ShellShortcuts> m_shortcuts;
    int m_liveDownloadCount = -1;
    quint64 m_trayRefreshGeneration = 0;
    // The number of active executions, as the records report it; each change refreshes the tray.
    std::unique_ptr<QObject> m_executionCountWatch;
    std::function<QCoro::Task<bool>(QString, QString, QString)> m_quitConfirm;
    std::unique_ptr<UpdateInstallWork> m_updateWork;
    std::unique_ptr<PersistentPlayback> m_playback;
    std::unique_ptr<DesktopPipHandoff> m_pip;
    std::shared_ptr<DesktopPipWindow> m_pipWindow;
    std::unique_ptr<ShellWindowFollow> m_windowFollow;
    ShellDropOverlay* m_dropOverlay = nullptr;
    HistoryDrawerWrapper* m_historyDrawer = nullptr;
    bool m_isHistoryDrawerOpen = false;
    std::shared_ptr<const RightPanelState> m_lastPanelState;
    std::unique_ptr<ShellStatusBanners> m_banners;
};

} // namespace tarvo
