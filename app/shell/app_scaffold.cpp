#include "shell/support_composition.h"
#include "shell/app_scaffold.h"
#include "features/downloads/domain/repositories/lan_transfer_service.h"

#include "core/navigation/browser_shortcut_controller.h"
#include "features/player/presentation/providers/desktop_pip_window_provider.h"
#include "core/navigation/full_page_navigator.h"
#include "features/converter/presentation/providers/conversion_queue_provider.h"
#include "shell/studio_composition.h"

#include "core/desktop/window_service.h"
#include "core/widgets/app_icon.h"
#include "core/services/due_work_wake.h"
#include "core/l10n/l10n.h"
#include "core/logging/app_logger.h"
#include "core/navigation/navigation_notifier.h"
#include "core/navigation/pending_website_download_deep_link.h"
#include "core/navigation/website_deep_link_queue.h"
#include "core/providers/provider_container.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/storage/preferences_providers.h"
#include "shell/app_theme_controller_provider.h"
#include "shell/browser_composition.h"
#include "features/floating_capture/presentation/providers/capture_request_routing_providers.h"
#include "features/player/presentation/providers/player_providers.h"
#include "features/assistant/presentation/assistant_screen.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "shell/home_screen_composition.h"
#include "shell/website_link_lookahead.h"
#include "shell/history_drawer_wrapper.h"
#include "shell/home_download_list_composition.h"
#include "shell/left_nav_rail.h"
#include "shell/library_composition.h"
#include "shell/right_panel_composition.h"
#include "shell/right_panel_dock.h"
#include "shell/desktop_pip_handoff.h"
#include "shell/persistent_playback.h"
#include "shell/shell_banners.h"
#include "shell/shell_status_banners.h"
#include "shell/shell_window_follow.h"
#include "shell/shell_layout.h"
#include "shell/ytdlp_update_row.h"
#include "shell/shell_quit.h"
#include "shell/shell_shortcuts.h"
#include "shell/shell_drop.h"
#include "shell/shell_drop_overlay.h"
#include "shell/update_install_binding.h"
#include "features/player/presentation/providers/right_panel_notifier.h"
#include "core/widgets/app_confirm_dialog.h"
#include "core/widgets/app_global_banner.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/fade_slide.h"
#include "core/database/app_database.h"
#include "core/update/source_execution_activity.h"
#include "core/database/queries/conversion_job_queries.h"
#include "core/desktop/process_exit.h"
#include "core/desktop/desktop_service_providers.h"
#include "core/desktop/keyboard_service.h"
#include "core/desktop/power_event_service.h"
#include "shell/window_top_strip.h"
#include "shell/explore_composition.h"
#include "shell/following_composition.h"
#include "features/downloads/presentation/providers/download_list_providers.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/downloads/presentation/providers/sorting_rules_notifier.h"
#include "features/downloads/presentation/screens/sorting_rules_screen.h"
#include "features/settings/presentation/about_screen.h"
#include "features/settings/presentation/settings_screen.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDragEnterEvent>
#include <QEvent>
#include <QWindowStateChangeEvent>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPalette>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// Any code from 4 to 999 shows the all-downloads screen; this is the one the shell asks for.
constexpr int kAllDownloads = 4;

// The brand's page-header colour, where its colour set gives the strip a fill.
std::optional<QColor> stripBackground(Brand brand, Brightness brightness, int code)
{
    const ScreensLook& look = brandLook(brand).screens;
    const std::optional<QRgb> fill = brightness == Brightness::dark ? look.stripHomeFillDark : look.stripHomeFillLight;
    if (!fill || !shell_layout::homeLikeDestination(code))
        return std::nullopt;
    return QColor::fromRgb(*fill);
}

} // namespace

AppScaffold::AppScaffold(ProviderContainer& container, Brand brand, QWidget* parent)
    : QWidget(parent), m_container(container), m_brand(brand), m_brightness(Brightness::light),
      m_navigation(container.read(navigationProvider)), m_tray(container.read(trayServiceProvider)),
      m_power(container.read(powerEventServiceProvider))
{
    setObjectName(QStringLiteral("app-scaffold"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Reading the controller installs the theme of the user's choice before anything is drawn.
    AppThemeController& theme = m_container.read(appThemeControllerProvider);
    m_brightness = AppTheme::installed().brightness;
    buildChrome();
    connect(&m_navigation, &NavigationNotifier::stateChanged, this, &AppScaffold::showDestination);
    // Every screen reads its texts and colours while it is built: a new language or theme builds
    // the open screens again. Queued, so that the rail that asked is not deleted inside its click.
    connect(&theme, &AppThemeController::themeChanged, this, &AppScaffold::scheduleChromeRebuild);
    onLanguageChanged(this, &AppScaffold::scheduleChromeRebuild);
    // Full pages that features push lie over the whole shell until they close.
    connect(&container.read(fullPageNavigatorProvider), &FullPageNavigator::pushRequested, this, [this](QWidget* page) {
        if (!page)
            return;
        page->setParent(this);
        page->setAttribute(Qt::WA_DeleteOnClose);
        page->setAutoFillBackground(true);
        page->setGeometry(rect());
        m_fullPages.append(page);
        page->show();
        page->raise();
    });

    buildHistoryDrawer();
    buildStatusBanners();
    buildDropOverlay();
    wireTrayAndKeys();
    followPowerAndWindowState();
    takeIncomingRequests();
    // Last, as the wiring's last step: due work runs from now on.
    m_container.read(dueWorkWakeProvider).setShellStanding(true);
}

void AppScaffold::buildHistoryDrawer()
{
    // The history drawer lies over everything below the strip, the rail included; its entries go to
    // the home screen, which asks for it with its header.
    QPointer<AppScaffold> host(this);
    m_historyDrawer = new HistoryDrawerWrapper(
        [host](std::function<void()> onClose, QWidget* parent) -> QWidget* {
            ExtractionHistoryDrawerCallbacks callbacks;
            auto withOptions = [host](const VideoInfo& info) {
                if (host && host->m_home)
                    QCoro::connect(host->m_home->downloadClipboardHistoryItem(info, true), host.data(), [] {});
            };
            callbacks.onOpenItem = withOptions;
            callbacks.onCustomizeItem = withOptions;
            callbacks.onDownloadItems = [host](const QList<VideoInfo>& items) {
                if (host && host->m_home)
                    QCoro::connect(host->m_home->downloadClipboardHistoryItems(items), host.data(), [] {});
            };
            callbacks.onClose = std::move(onClose);
            return createExtractionHistoryDrawer(host->m_container, std::move(callbacks), parent);
        },
        [host] {
            if (host)
                host->closeHistoryDrawer();
        },
        this);
    placeHistoryDrawer();
    pushHistoryDrawerState();
    // A change of what the right panel shows closes an open drawer.
    auto& panel = m_container.read(rightPanelProvider);
    m_lastPanelState = panel.current();
    connect(&panel, &RightPanelNotifier::stateChanged, this, &AppScaffold::followRightPanel);
}

AppGlobalStatusBannerStack* AppScaffold::banners() const { return m_banners->stack(); }

void AppScaffold::buildStatusBanners()
{
    m_banners = std::make_unique<ShellStatusBanners>(m_container, this, [this](int height) {
        // The window's content ends above the banners rather than under them: the rail's last rows
        // (the language and theme switches) and the list's last row stay in reach.
        const QMargins reserved(0, 0, 0, height);
        if (layout()->contentsMargins() != reserved)
            layout()->setContentsMargins(reserved);
        if (m_dropOverlay && m_dropOverlay->isVisible())
            m_dropOverlay->raise();
    });
}

void AppScaffold::buildDropOverlay()
{
    // Links and text files dropped anywhere on the window.
    setAcceptDrops(true);
    m_dropOverlay = new ShellDropOverlay(this);
}

// The tray's menu and the keyboard shortcuts act on the shell while it lives.
void AppScaffold::wireTrayAndKeys()
{
    installQuit([] { hardExit(); });
    QPointer<AppScaffold> self(this);
    ShellShortcutActs acts;
    acts.quit = [self](QString reason) -> QCoro::Task<> {
        if (self) {
            QCoro::Task<> quit = self->quitNow(std::move(reason));
            co_await quit;
        }
    };
    acts.showAllDownloads = [self] {
        if (self)
            self->navigateToAllDownloads();
    };
    acts.showHome = [self] {
        if (self)
            self->navigateToHome();
    };
    acts.openSettings = [self] {
        if (self)
            self->handleNavigationTap(destination::settings);
    };
    acts.closeTabOrMinimize = [self] {
        // While the browser is shown the key closes its tab, else it minimizes the window.
        if (self && self->currentDestination() == destination::browser
            && self->m_container.read(browserShortcutControllerProvider).closeActiveTab())
            return;
        if (self && self->window())
            self->window()->showMinimized();
    };
    acts.find = [self] {
        if (self && self->currentDestination() == destination::browser
            && self->m_container.read(browserShortcutControllerProvider).findInPage())
            return;
        if (self && self->currentDestination() == destination::home && self->m_home)
            self->m_home->focusSearch();
    };
    acts.pasteUrlAndStart = [self] {
        if (!self)
            return;
        self->navigateToHome();
        // After the next frame, so that the link field it fills is the one shown.
        QTimer::singleShot(0, self, [self] {
            if (self && self->m_home) {
                QCoro::Task<> pasting = self->m_home->pasteUrlAndStart();
                Q_UNUSED(pasting);
            }
        });
    };
    acts.pauseAll = [self] {
        if (self && self->m_container.exists(downloadsNotifierProvider)) {
            QCoro::Task<> pausing = self->m_container.read(downloadBulkOperationsProvider).pauseAllDownloads();
            Q_UNUSED(pausing);
        }
    };
    acts.resumeAll = [self] {
        if (self && self->m_container.exists(downloadsNotifierProvider)) {
            QCoro::Task<> resuming = self->m_container.read(downloadBulkOperationsProvider).resumeAllDownloads();
            Q_UNUSED(resuming);
        }
    };
    m_shortcuts = std::make_unique<ShellShortcuts>(m_tray, std::move(acts));
}

void AppScaffold::followPowerAndWindowState()
{
    // The window's geometry is always the shell's to save, and no picture-in-picture mode of the
    // system ever holds the main window here, so a show needs no preparation.
    WindowService::registerHooks(
        this, []() -> QCoro::Task<bool> { co_return false; }, [] { return false; });
    QPointer<AppScaffold> self(this);
    m_windowFollow = std::make_unique<ShellWindowFollow>(m_container, m_power, [self] {
        return self && self->m_pipWindow && self->m_pipWindow->phase() != DesktopPipSessionPhase::idle;
    });
    m_windowFollow->setCloseVideoOverlays([self] { return closeVideoOverlaysForSleep(self); });
}

QCoro::Task<> AppScaffold::closeVideoOverlaysForSleep(QPointer<AppScaffold> self)
{
    if (!self || !self->m_playback)
        co_return;
    const std::optional<MiniVideoPlayerState> video = self->m_playback->core().videoOverlay();
    const std::shared_ptr<DesktopPipWindow> window = self->m_pipWindow;
    if (window && window->phase() != DesktopPipSessionPhase::idle) {
        QCoro::Task<std::optional<DesktopPipPlaybackState>> disposing = window->disposeForQuit();
        const std::optional<DesktopPipPlaybackState> last = co_await disposing;
        // The overlay keeps where the window had got to, paused, for the resume point it saves.
        if (self && self->m_pip && video && video->player && last) {
            QCoro::Task<> applying = self->m_pip->applyDesktopPipStatePaused(video->player, *last);
            co_await applying;
        }
    }
    if (self && self->m_playback && video) {
        QCoro::Task<bool> closing = self->m_playback->closeMiniVideoPlayer(*video);
        co_await closing;
    }
}

void AppScaffold::takeIncomingRequests()
{
    // Requests parked before the shell existed are taken once; later ones as they arrive. Each
    // waits its turn in the queue until home can start it.
    QPointer<AppScaffold> owner(this);
    m_deepLinks = new WebsiteDeepLinkQueue(
        [owner] { return !owner || !owner->m_home || owner->m_home->isStartRoadFree(); },
        [owner](WebsiteDownloadDeepLinkRequest request) -> QCoro::Task<> {
            if (!owner)
                co_return;
            QCoro::Task<> handled = owner->handleWebsiteDownloadDeepLink(std::move(request));
            co_await handled;
        },
        this);
    connect(m_home, &HomeDestination::startRoadStateChanged, m_deepLinks, &WebsiteDeepLinkQueue::roadChanged);
    analyseWebsiteLinksAhead(*m_deepLinks, m_container);
    auto& pending = m_container.read(pendingWebsiteDownloadDeepLinkProvider);
    connect(&pending, &PendingWebsiteDownloadDeepLink::published, this, [this] { consumePendingDeepLink(); },
            Qt::QueuedConnection);
    QTimer::singleShot(0, this, &AppScaffold::consumePendingDeepLink);
    publishFollowingAdmission(m_container, this, [owner]() -> HomeDestination* { return owner ? owner->m_home : nullptr; });
    CaptureWindowHooks frame;
    frame.home = [owner]() -> HomeDestination* { return owner ? owner->m_home : nullptr; };
    frame.navigateToHome = [owner] {
        if (owner)
            owner->navigateToHome();
    };
    frame.rightPanelDocked = [owner] {
        const int width = owner && owner->window() ? owner->window()->width() : 0;
        return shell_layout::rightPanelLayout(width, true, true).docked;
    };
    routeCaptureRequests(m_container, std::move(frame), this);
}

AppScaffold::~AppScaffold()
{
    withdrawFollowingAdmission(m_container, this);
    // Nothing due runs without the shell.
    m_container.read(dueWorkWakeProvider).setShellStanding(false);
    m_updateWork.reset();
    KeyboardService::onTogglePip = {};
    if (m_pipWindow)
        releaseDesktopPipWindow(m_pipWindow);
    m_pip.reset();
    m_playback.reset();
    // The shell going takes every player with it.
    if (m_container.exists(playerManagerProvider)) {
        appLogger().info(QStringLiteral("Disposing all active players on app close"));
        m_container.read(playerManagerProvider).disposeAll();
    }
    WindowService::clearHooks(this);
    m_shortcuts.reset();
    m_windowFollow.reset();
}

void AppScaffold::installQuit(std::function<void()> exit)
{
    ShellQuit::Work work;
    work.activeWorkCount = [this] { return activeWorkCount(); };
    work.runningConversionCount = [this] { return runningConversionCount(); };
    work.confirm = [this](QString title, QString message, QString confirmLabel) {
        if (m_quitConfirm)
            return m_quitConfirm(title, message, confirmLabel);
        return AppConfirmDialog::show(this, title, message, confirmLabel);
    };
    work.showWindow = [] {
        QCoro::Task<> showing = WindowService::show();
        Q_UNUSED(showing);
    };
    m_quit = std::make_unique<ShellQuit>(m_container, std::move(exit), std::move(work));
}

void AppScaffold::setProcessExit(std::function<void()> exit)
{
    installQuit(std::move(exit));
}

void AppScaffold::setQuitConfirm(std::function<QCoro::Task<bool>(QString, QString, QString)> confirm)
{
    m_quitConfirm = std::move(confirm);
}

QCoro::Task<int> AppScaffold::activeWorkCount()
{
    int running = 0;
    if (m_updateWork && m_updateWork->mounted()) {
        QPointer<AppScaffold> self(this);
        QCoro::Task<ActiveWorkActivity> reading = m_updateWork->activeWorkActivity();
        const ActiveWorkActivity activity = co_await reading;
        if (!self)
            co_return activity.activeWorkCount();
        running = activity.activeWorkCount();
    }
    // A transfer to another device is running work too, counted only while a service exists.
    if (const std::shared_ptr<LanTransferService> transfers = m_container.readShared(lanTransferServiceProvider))
        running += transfers->activeSessionCount();
    co_return running;
}

QCoro::Task<int> AppScaffold::runningConversionCount()
{
    // The queue's own list: it is what runs, and it knows jobs its rows have not caught up with.
    if (!m_container.exists(conversionQueueProvider))
        co_return 0;
    co_return m_container.read(conversionQueueProvider).activeCount();
}

QCoro::Task<> AppScaffold::refreshTrayStatus()
{
    QPointer<AppScaffold> self(this);
    const quint64 generation = ++m_trayRefreshGeneration;
    if (!m_updateWork || !m_updateWork->mounted()) {
        QCoro::Task<> status = m_tray.updateDownloadStatus(0);
        co_await status;
        co_return;
    }
    QPointer<UpdateInstallWork> work(m_updateWork.get());
    QCoro::Task<ActiveWorkActivity> reading = work->activeWorkActivity();
    const ActiveWorkActivity activity = co_await reading;
    // Only the latest refresh speaks: an older count must not overwrite a newer one.
    if (!self || m_trayRefreshGeneration != generation)
        co_return;
    QCoro::Task<> status = m_tray.updateDownloadStatus(activity.activeWorkCount());
    co_await status;
    // Running work that ended may now let the update be installed.
    if (!self || !work)
        co_return;
    QCoro::Task<> surfaces = work->refreshUpdateReadySurfaces(activity);
    co_await surfaces;
}

void AppScaffold::requestClose()
{
    QCoro::Task<> close = m_quit->onWindowClose();
    Q_UNUSED(close);
}

void AppScaffold::buildChrome()
{
    // The shell's sheet is in place before the screens are made, so that each is polished once.
    applyScaffoldSheet(m_brightness);
    auto* chrome = new QWidget();
    chrome->setObjectName(QStringLiteral("shell-chrome"));
    m_rail = new LeftNavRail(m_brand, chrome);
    m_strip = new WindowTopStrip(m_brand, shell_layout::stripOverRail(m_brand), chrome);
    m_destinations = new QStackedWidget(chrome);
    m_destinations->setObjectName(QStringLiteral("app-destination-route"));
    m_destinations->setFocusPolicy(Qt::StrongFocus);
    m_home = m_container.read(homeDestinationFactoryProvider).create(m_container, m_destinations);
    m_destinations->addWidget(m_home);
    bindHome();
    m_panelDock = composeRightPanel(m_container, m_home, m_destinations, chrome);
    // The content column: the yt-dlp update row over the destination area.
    auto* content = new QWidget(chrome);
    content->setObjectName(QStringLiteral("shell-content"));
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    contentColumn->addWidget(new YtDlpUpdateRow(m_container.read(ytdlpUpdateProgressProvider), content));
    contentColumn->addWidget(m_panelDock, 1);

    if (shell_layout::stripOverRail(m_brand)) {
        auto* column = new QVBoxLayout(chrome);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(m_strip);
        auto* row = new QHBoxLayout();
        row->setSpacing(0);
        row->addWidget(m_rail);
        row->addWidget(content, 1);
        column->addLayout(row, 1);
    } else {
        auto* row = new QHBoxLayout(chrome);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(m_rail);
        auto* column = new QVBoxLayout();
        column->setSpacing(0);
        column->addWidget(m_strip);
        column->addWidget(content, 1);
        row->addLayout(column, 1);
    }
    m_frame = new AppWindowFrame(chrome, this);
    layout()->addWidget(m_frame);

    connect(m_rail, &LeftNavRail::destinationSelected, this, &AppScaffold::handleNavigationTap);
    connect(m_strip, &WindowTopStrip::brandTapped, this, [this] { handleNavigationTap(destination::home); });
    connect(m_strip, &WindowTopStrip::closeRequested, this, &AppScaffold::requestClose);
    connect(m_rail, &LeftNavRail::themeToggleRequested, this, [this] {
        // The opposite of what shows, so that a user on the system theme leaves it.
        const ThemeMode next = m_brightness == Brightness::dark ? ThemeMode::light : ThemeMode::dark;
        QCoro::Task<> saving = m_container.read(settingsProvider).updateThemeMode(next);
        Q_UNUSED(saving);
    });
    connect(m_rail, &LeftNavRail::languageChosen, this, [this](const QString& code) {
        changeLanguage(code, &m_container.read(sharedPreferencesProvider));
    });
    setBrightness(m_brightness);
    showDestination(-1, m_navigation.state());
}

void AppScaffold::scheduleChromeRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildQueued = false;
        // Home is built again with the rest, and a start, a batch or a followed item's admission
        // under way would go with it: the new look waits until home's work has ended.
        if (m_home && m_home->hasWorkUnderWay()) {
            m_rebuildWaitsForHome = true;
            return;
        }
        m_rebuildWaitsForHome = false;
        rebuildChrome();
    });
}

void AppScaffold::bindHome()
{
    connect(m_home, &HomeDestination::startRoadStateChanged, this, [this] {
        if (m_rebuildWaitsForHome && m_home && !m_home->hasWorkUnderWay())
            scheduleChromeRebuild();
    });
    if (!m_deepLinks)
        return;
    // The queue waits on the home of the moment: a link held while the old one was busy goes on
    // once the new one is free.
    connect(m_home, &HomeDestination::startRoadStateChanged, m_deepLinks, &WebsiteDeepLinkQueue::roadChanged);
    m_deepLinks->roadChanged();
}

void AppScaffold::rebuildChrome()
{
    const HomeDestination::CarryOver kept = m_home ? m_home->carryOver() : HomeDestination::CarryOver{};
    closeHistoryDrawer();
    // The old screens go before the new ones are built: nothing of theirs may outlive them and
    // undo what the new ones set up.
    delete m_frame;
    m_frame = nullptr;
    m_home = nullptr;
    m_rail = nullptr;
    m_strip = nullptr;
    m_panelDock = nullptr;
    m_destinations = nullptr;
    m_brightness = AppTheme::installed().brightness;
    buildChrome();
    m_home->takeOver(kept);
    // Shown and laid out now, not on the next turn of the event loop: no frame without screens.
    m_frame->show();
    // Beneath what lies over it, as when it was first built: the mini players stay in sight.
    m_frame->lower();
    layout()->activate();
    pushHistoryDrawerState();
    m_historyDrawer->raise();
    m_dropOverlay->retranslate();
    m_banners->rebuild();
    applyWindowSize();
    if (m_trackedWindow)
        m_frame->setShowBorder(!(m_trackedWindow->isMaximized() || m_trackedWindow->isFullScreen()));
    Q_EMIT chromeRebuilt();
}

QCoro::Task<> AppScaffold::quitNow(QString reason)
{
    QCoro::Task<> quit = m_quit->quitNow(std::move(reason));
    co_await quit;
}

int AppScaffold::currentDestination() const { return m_navigation.state(); }

void AppScaffold::setBrightness(Brightness brightness)
{
    m_brightness = brightness;
    m_rail->setBrightness(brightness);
    m_strip->setBrightness(brightness);
    m_strip->setBackground(stripBackground(m_brand, brightness, m_navigation.state()));
    const AppColorScheme& scheme = brightness == Brightness::dark ? AppColorScheme::dark(m_brand) : AppColorScheme::light(m_brand);
    QColor border = QColor::fromRgba(scheme.outlineVariant);
    if (brightness == Brightness::light)
        border.setAlphaF(0.32f);
    m_frame->setBorderColour(border);
    applyScaffoldSheet(brightness);
}

void AppScaffold::applyScaffoldSheet(Brightness brightness)
{
    const AppColorScheme& scheme = brightness == Brightness::dark ? AppColorScheme::dark(m_brand) : AppColorScheme::light(m_brand);
    const QString sheet = QStringLiteral("#app-scaffold { background: %1; } #app-scaffold QLabel { color: %2; }")
                              .arg(QColor::fromRgba(scheme.surface).name(), QColor::fromRgba(scheme.onSurface).name());
    // Setting a sheet polishes every widget below again, even when its text is the same one.
    if (sheet != styleSheet())
        setStyleSheet(sheet);
    setAttribute(Qt::WA_StyledBackground);
}

void AppScaffold::handleNavigationTap(int code)
{
    if (code == destination::browser && !m_browser) {
        m_browser = makeBrowserDestination(m_container, m_destinations);
        m_destinations->addWidget(m_browser);
    }
    // The drawer belongs to the page it was opened over: a shortcut or the tray leaving for
    // another destination must not leave it standing over the new one.
    closeHistoryDrawer();
    m_navigation.navigateToTab(code);
}

void AppScaffold::showDestination(int previous, int next)
{
    if (next == destination::browser && !m_browser) {
        m_browser = makeBrowserDestination(m_container, m_destinations);
        m_destinations->addWidget(m_browser);
    }
    // Transient destinations are built anew on every visit; home and the browser stay mounted.
    if (m_transient) {
        m_destinations->removeWidget(m_transient);
        m_transient->deleteLater();
        m_transient = nullptr;
    }
    if (next == destination::home) {
        m_destinations->setCurrentWidget(m_home);
    } else if (next == destination::browser) {
        m_destinations->setCurrentWidget(m_browser);
    } else {
        // Codes without a screen of their own show the downloads history, labelled as home:
        // 4 to 999 and any other code the table does not name (1001, 1500, 3001, ...).
        static const QSet<int> ownScreens{destination::explore,       destination::following,  destination::converter,
                                          destination::settings,      destination::sortingRules, destination::about,
                                          destination::libraryFolders, destination::libraryPlaylists,
                                          destination::support,       destination::assistant};
        const int page = ownScreens.contains(next) ? next : kAllDownloads;
        m_transient = makeDestination(page);
        if (page == kAllDownloads)
            m_transient->setObjectName(QStringLiteral("destination-placeholder-downloads-history"));
        m_destinations->addWidget(m_transient);
        m_destinations->setCurrentWidget(m_transient);
    }
    m_destinations->setAccessibleName(appDestinationSemanticLabel(next));
    m_rail->setSelectedDestination(next);
    m_panelDock->setEligibleDestination(shell_layout::panelEligibleDestination(next));
    m_strip->setBackground(stripBackground(m_brand, m_brightness, next));
    // Keyboard focus follows a change of destination, once the new page is laid out.
    if (previous >= 0 && previous != next) {
        // The page coming in fades and slides into place, unless the desktop asks for stillness.
        responsiveFadeSlideTransition(m_destinations->currentWidget());
        QPointer<QWidget> area(m_destinations);
        QTimer::singleShot(0, this, [area] {
            if (area)
                area->setFocus(Qt::OtherFocusReason);
        });
    }
}

QWidget* AppScaffold::makeDestination(int page)
{
    if (page == destination::settings)
        return new SettingsScreen(m_container, m_brand, m_destinations);
    if (page == destination::about)
        return new AboutScreen(m_container, m_brand, m_destinations);
    if (page == destination::sortingRules)
        return new SortingRulesScreen(m_container.read(sortingRulesProvider), m_destinations);
    if (page == destination::libraryFolders || page == destination::libraryPlaylists) {
        // Only the brand with a library has these screens; elsewhere they list the downloads.
        if (BrandConfig::forBrand(m_brand).keepsLibrary())
            return createLibraryDestination(m_container, page, m_destinations);
        return createDownloadsHistoryScreen(m_container, homeDownloadListHooksOf(m_container), m_destinations);
    }
    if (page == kAllDownloads)
        return createDownloadsHistoryScreen(m_container, homeDownloadListHooksOf(m_container), m_destinations);
    if (page == destination::support)
        return makeSupportDestination(m_container, m_brand, m_destinations);
    if (page == destination::explore || page == destination::following) {
        QPointer<AppScaffold> owner(this);
        const auto home = [owner]() -> HomeDestination* { return owner ? owner->m_home : nullptr; };
        if (QWidget* explore = makeExploreDestination(m_container, page, home, m_destinations))
            return explore;
    }
    if (page == destination::assistant)
        return new AssistantScreen(m_container, m_brand, m_destinations);
    if (page == destination::converter)
        return makeStudioDestination(m_container, m_destinations);
    return makePlaceholderDestination(page, m_destinations);
}

void AppScaffold::navigateToAllDownloads()
{
    m_container.read(filterProvider).selectTab(FilterTab::all);
    // The brands whose code 1 resolves to home list every download there. Where code 1 is an
    // explore screen, the all-downloads screen is the page that lists them.
    handleNavigationTap(NavigationConstants::exploreEnabled(m_brand) ? kAllDownloads : destination::home);
}

void AppScaffold::navigateToHome()
{
    m_navigation.navigateToTab(destination::home);
    QPointer<HomeDestination> home(m_home);
    QTimer::singleShot(0, this, [home] {
        if (!home)
            return;
        home->resetDownloadManagerNavigation();
        home->focusUrl();
    });
}

void AppScaffold::consumePendingDeepLink()
{
    auto& pending = m_container.read(pendingWebsiteDownloadDeepLinkProvider);
    while (std::optional<WebsiteDownloadDeepLinkRequest> request = pending.take())
        m_deepLinks->enqueue(std::move(*request));
}

QCoro::Task<> AppScaffold::handleWebsiteDownloadDeepLink(WebsiteDownloadDeepLinkRequest request)
{
    QPointer<AppScaffold> self(this);
    try {
        QCoro::Task<> show = WindowService::show();
        co_await show;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("[Website handoff] focus main window failed"), QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    // The link's start shows on home, which a floating picture-in-picture session would hide.
    std::shared_ptr<DesktopPipWindow> pip = m_container.readShared(desktopPipWindowProvider);
    if (pip && pip->phase() != DesktopPipSessionPhase::idle) {
        try {
            QCoro::Task<> ending = pip->requestTerminal();
            co_await ending;
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("[Website handoff] restore PiP failed"), QString::fromUtf8(e.what()));
        }
        if (!self)
            co_return;
    }
    navigateToHome();
    QPointer<HomeDestination> home(m_home);
    if (!home) {
        appLogger().warning(QStringLiteral("[Website handoff] HomeScreen not mounted for download request"));
        co_return;
    }
    QCoro::Task<> handled = home->handleWebsiteDownloadDeepLink(std::move(request));
    co_await handled;
}

void AppScaffold::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasUrls() && !event->mimeData()->hasText())
        return;
    event->acceptProposedAction();
    m_dropOverlay->showOver(m_brightness == Brightness::dark ? AppColorScheme::dark(m_brand) : AppColorScheme::light(m_brand));
}

void AppScaffold::dragLeaveEvent(QDragLeaveEvent*) { m_dropOverlay->hide(); }

void AppScaffold::dropEvent(QDropEvent* event)
{
    m_dropOverlay->hide();
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        paths << (url.isLocalFile() ? url.toLocalFile() : url.toString());
    if (paths.isEmpty() && event->mimeData()->hasText())
        paths << event->mimeData()->text().trimmed();
    event->acceptProposedAction();
    QCoro::Task<> handle = handleDrop(paths);
    Q_UNUSED(handle);
}

QCoro::Task<> AppScaffold::handleDrop(QStringList paths)
{
    QPointer<AppScaffold> self(this);
    m_dropOverlay->hide();
    const DropChoice choice = chooseDropItem(paths);
    if (choice.kind == DropChoice::Kind::link) {
        navigateToHome();
        QPointer<HomeDestination> home(m_home);
        if (home) {
            QCoro::Task<> start = home->setUrlAndStart(choice.path);
            co_await start;
        }
        co_return;
    }
    if (choice.kind != DropChoice::Kind::textFile)
        co_return;
    try {
        const DroppedLinks dropped = readDroppedTextFile(choice.path);
        navigateToHome();
        if (dropped.links.isEmpty()) {
            AppSnackBar::warning(this, l10n(QStringLiteral("homeBatchDownload.noValidUrls")));
            co_return;
        }
        QPointer<HomeDestination> home(m_home);
        if (!self || !home)
            co_return;
        if (dropped.cleanSingle) {
            QCoro::Task<> start = home->setUrlAndStart(dropped.links.first());
            co_await start;
        } else {
            QCoro::Task<> batch = home->showBatchImport(dropped.text);
            co_await batch;
        }
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Failed to read dropped text file: ") + QString::fromUtf8(e.what()));
    }
}

void AppScaffold::toggleHistoryDrawer()
{
    m_isHistoryDrawerOpen = !m_isHistoryDrawerOpen;
    pushHistoryDrawerState();
}

void AppScaffold::closeHistoryDrawer()
{
    if (!m_isHistoryDrawerOpen)
        return;
    m_isHistoryDrawerOpen = false;
    pushHistoryDrawerState();
}

void AppScaffold::pushHistoryDrawerState()
{
    m_historyDrawer->setOpen(m_isHistoryDrawerOpen);
    if (!m_home)
        return;
    QPointer<AppScaffold> self(this);
    m_home->setHistoryDrawerHost(
        m_isHistoryDrawerOpen,
        [self] {
            if (self)
                self->toggleHistoryDrawer();
        },
        [self] {
            if (self)
                self->closeHistoryDrawer();
        });
}

void AppScaffold::followRightPanel(const RightPanelState& next)
{
    const std::shared_ptr<const RightPanelState> previous = m_lastPanelState;
    m_lastPanelState = m_container.read(rightPanelProvider).current();
    if (m_isHistoryDrawerOpen && shell_layout::shouldDismissHistoryDrawerForRightPanelChange(previous.get(), next))
        closeHistoryDrawer();
}

void AppScaffold::placeHistoryDrawer()
{
    m_historyDrawer->setGeometry(0, shell_layout::kStripHeight, width(), std::max(0, height() - shell_layout::kStripHeight));
}

void AppScaffold::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_historyDrawer)
        placeHistoryDrawer();
    m_banners->place();
    if (m_dropOverlay)
        m_dropOverlay->setGeometry(rect());
    m_fullPages.removeAll(nullptr);
    for (const QPointer<QWidget>& page : std::as_const(m_fullPages))
        page->setGeometry(rect());
    applyWindowSize();
}

bool AppScaffold::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_trackedWindow && event->type() == QEvent::Resize)
        applyWindowSize();
    // The desktop's close (title bar, window list) asks like the strip's close button. A close the
    // program makes itself (a quit ending the event loop) goes through.
    if (watched == m_trackedWindow && event->type() == QEvent::Close && event->spontaneous()) {
        event->ignore();
        QTimer::singleShot(0, this, &AppScaffold::requestClose);
        return true;
    }
    if (watched == m_trackedWindow && event->type() == QEvent::WindowStateChange) {
        QWidget* w = m_trackedWindow;
        m_frame->setShowBorder(!(w->isMaximized() || w->isFullScreen()));
        const bool wasMinimized = static_cast<QWindowStateChangeEvent*>(event)->oldState().testFlag(Qt::WindowMinimized);
        if (w->isMinimized() && !wasMinimized)
            appLogger().debug(QStringLiteral("Window minimized"));
        else if (wasMinimized && !w->isMinimized())
            appLogger().debug(QStringLiteral("Window restored"));
    }
    return QWidget::eventFilter(watched, event);
}

void AppScaffold::applyWindowSize()
{
    QWidget* w = window();
    if (w != this && w != m_trackedWindow) {
        if (m_trackedWindow)
            m_trackedWindow->removeEventFilter(this);
        m_trackedWindow = w;
        w->installEventFilter(this);
        // The window may already be maximized or full screen when the shell comes into it (a
        // restored geometry): no state change will tell the frame so.
        m_frame->setShowBorder(!(w->isMaximized() || w->isFullScreen()));
    }
    // Measured on the window, not on the rail's own space.
    const QSize size = w->size();
    m_rail->setExpanded(shell_layout::railExpanded(size.width()));
    m_rail->setWindowHeight(size.height());
    m_strip->setWindowWidth(size.width());
}

} // namespace tarvo
