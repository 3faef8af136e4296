/*
 * Wires the capture feature together: each provider builds one part from the parts it reads, from
 * the clipboard source and the stores up to the capture service and its lifecycle controller.
 * Previews of a URL pass through a chain of three providers before they reach the service, which
 * also takes in the popup's window and the focus of the main window. Several parts register a
 * dispose hook, and where disposal is asynchronous the hook starts it without waiting for its end.
 * The settings card is built from the same shared parts.
 */
#include "features/floating_capture/presentation/providers/floating_capture_providers.h"

#include "features/floating_capture/data/capture_stores.h"
#include "features/floating_capture/data/clipboard_monitor_service.h"
#include "features/floating_capture/presentation/capture_download_coordinator.h"
#include "features/floating_capture/presentation/capture_lifecycle.h"
#include "features/floating_capture/presentation/capture_preferences_notifier.h"
#include "features/floating_capture/presentation/floating_capture_settings_card.h"

#include "core/desktop/window_service.h"
#include "core/l10n/l10n.h"
#include "features/player/presentation/providers/desktop_pip_window_provider.h"
#include "core/storage/preferences_providers.h"
#include "core/utils/clock_provider.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace tarvo {

// Reduces a locale name to one of the listed language codes. "pt_BR" is cut at index 2 and gives
// "pt", and "zh-Hant-TW" gives "zh". "it_IT" becomes "it", which is not listed, so the result is
// "en"; an empty name ends there too.
QString captureLocaleCode(const QString& localeName)
{
    static const QStringList known = {"en", "vi", "es", "pt", "ja", "ko", "zh", "de", "fr", "ru", "ar", "hi", "id", "th", "tr"};
    QString code = localeName;
    const qsizetype cut = code.indexOf(QRegularExpression(QStringLiteral("[_-]")));
    if (cut >= 0)
        code = code.left(cut);
    // The list holds lowercase codes and the lookup is case-sensitive, so "DE" matches only after
    // this step.
    code = code.toLower();
    return known.contains(code) ? code : QStringLiteral("en");
}

// Tells whether the user is in the main window now. Both the focus window and the main window's
// handle can be null, and the check of focus keeps two nulls from passing as a match.
bool mainWindowHasFocus()
{
    QWidget* main = WindowService::window();
    QWindow* focus = QGuiApplication::focusWindow();
    // A window put away in the tray or minimised keeps the focus until the display says otherwise,
    // which may come after the next copy.
    return main && main->isVisible() && !main->isMinimized() && focus && main->windowHandle() == focus;
}

const Provider<NativeClipboardSource> clipboardSourceProvider{
    [](ProviderRef& ref) {
        auto source = std::make_shared<NativeClipboardSource>();
        NativeClipboardSource* raw = source.get();
        // The hook holds a bare pointer and so adds no owner to the source; it relies on the
        // source still existing when the hook runs.
        ref.onDispose([raw] { raw->dispose(); });
        return source;
    },
    "clipboardSourceProvider"};

const Provider<ClipboardMonitorService> nativeClipboardMonitorProvider{
    [](ProviderRef& ref) {
        auto monitor = std::make_shared<ClipboardMonitorService>(ref.readShared(clipboardSourceProvider));
        ClipboardMonitorService* raw = monitor.get();
        ref.onDispose([raw] {
            // Disposal is only started here; the future is dropped and nobody waits for it.
            QFuture<void> disposing = raw->dispose();
            Q_UNUSED(disposing);
        });
        return monitor;
    },
    "nativeClipboardMonitorProvider"};

const Provider<SnoozeStore> snoozeStoreProvider{
    [](ProviderRef& ref) -> std::shared_ptr<SnoozeStore> {
        return std::make_shared<SharedPreferencesSnoozeStore>(ref.readShared(sharedPreferencesProvider));
    },
    "snoozeStoreProvider"};

const Provider<CapturePreferencesStore> capturePreferencesStoreProvider{
    [](ProviderRef& ref) -> std::shared_ptr<CapturePreferencesStore> {
        return std::make_shared<SharedPreferencesCapturePreferencesStore>(ref.readShared(sharedPreferencesProvider));
    },
    "capturePreferencesStoreProvider"};

const Provider<CapturePreferencesNotifier> capturePreferencesNotifierProvider{
    [](ProviderRef& ref) { return std::make_shared<CapturePreferencesNotifier>(ref.readShared(capturePreferencesStoreProvider)); },
    "capturePreferencesNotifierProvider"};

// Builds the card over the shared capture parts. It is returned without a parent, so the caller
// has to place it in a widget or delete it.
QWidget* makeFloatingCaptureSettingsCard(ProviderContainer& container)
{
    std::shared_ptr<DefaultCaptureService> capture = container.readShared(captureServiceProvider);
    std::shared_ptr<CaptureLifecycleController> lifecycle = container.readShared(captureLifecycleControllerProvider);
    FloatingCaptureSettingsCard::Services services;
    services.preferences = container.readShared(capturePreferencesNotifierProvider);
    // The card's functions hold the engine weakly, so an open card does not keep it alive. Once it
    // is gone, the snooze reads as a default SnoozeState, and resuming or resetting does nothing.
    std::weak_ptr<DefaultCaptureService> engine = capture;
    services.currentSnooze = [engine] {
        const std::shared_ptr<DefaultCaptureService> alive = engine.lock();
        return alive ? alive->currentSnooze() : SnoozeState{};
    };
    services.resumeFromSnooze = [engine] {
        if (const std::shared_ptr<DefaultCaptureService> alive = engine.lock())
            alive->resumeFromSnooze();
    };
    services.resetCooldowns = [engine] {
        if (const std::shared_ptr<DefaultCaptureService> alive = engine.lock())
            alive->resetCooldowns();
    };
    // The lifecycle controller is held strongly, unlike the engine. The card copies the chosen
    // function before it awaits, so the controller outlasts a start or pause in progress even if
    // the card is closed.
    services.start = [lifecycle] { return lifecycle->start(); };
    services.pause = [lifecycle] { return lifecycle->pause(); };
    std::shared_ptr<Clock> clock = container.readShared(clockProvider);
    services.clock = [clock] { return clock->now(); };
    auto* card = new FloatingCaptureSettingsCard(std::move(services));
    // Snoozes reach the card through this connection, which redraws it after a resume as well. Qt
    // drops the connection when either side is destroyed.
    QObject::connect(capture.get(), &DefaultCaptureService::snoozeChanged, card, &FloatingCaptureSettingsCard::showSnooze);
    return card;
}

const Provider<LightweightPreviewService> lightweightPreviewServiceProvider{
    [](ProviderRef& ref) {
        auto service = std::make_shared<LightweightPreviewService>();
        LightweightPreviewService* raw = service.get();
        ref.onDispose([raw] { raw->dispose(); });
        return service;
    },
    "lightweightPreviewServiceProvider"};

// The lambda shares ownership of the preview service, so the service lives at least as long as the
// coordinator that calls it.
const Provider<ClipboardPreviewResolver> clipboardPreviewCoordinatorProvider{
    [](ProviderRef& ref) -> std::shared_ptr<ClipboardPreviewResolver> {
        std::shared_ptr<LightweightPreviewService> previews = ref.readShared(lightweightPreviewServiceProvider);
        return std::make_shared<ClipboardPreviewCoordinator>(
            [previews](const QString& url) { return previews->fetchPreview(url); });
    },
    "clipboardPreviewCoordinatorProvider"};

// Wraps the coordinator in a plain function, the form in which the capture service takes it. The
// provider hands out a pointer to that function, which captureServiceProvider unwraps.
const Provider<DefaultCaptureService::PreviewResolver> capturePreviewResolverProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<ClipboardPreviewResolver> previews = ref.readShared(clipboardPreviewCoordinatorProvider);
        return std::make_shared<DefaultCaptureService::PreviewResolver>(
            [previews](const QString& url) { return previews->resolve(url); });
    },
    "capturePreviewResolverProvider"};

const Provider<DesktopMultiWindowFloatingWindow> floatingWindowProvider{
    [](ProviderRef& ref) {
        // The popup keeps clear of the picture-in-picture window, both living at the bottom right. The
        // window is asked at each placement: it is bound once the player mounts, after this host.
        ProviderContainer* container = &ref.container();
        // The lambda keeps a bare pointer to the container, which must therefore outlive the
        // host's last placement. With no picture-in-picture window there are no bounds to avoid.
        auto host = std::make_shared<DesktopMultiWindowFloatingWindow>(
            ref.readShared(secondaryWindowsProvider), ref.readShared(clockProvider),
            [container]() -> std::optional<QRectF> {
                const std::shared_ptr<DesktopPipWindow> pip = container->readShared(desktopPipWindowProvider);
                return pip ? pip->lastBounds() : std::nullopt;
            });
        // The popup speaks the language the program shows, which the user may have chosen over the
        // device's, and follows a switch of it.
        // No language is current (an empty code) until one has loaded.
        const QString language = currentLanguage();
        // The device's locale is used only while no language is loaded. A name such as "fr_CA"
        // arrives at the host as "fr".
        host->setLocaleCode(captureLocaleCode(!language.isEmpty() ? language : QLocale::system().name()));
        DesktopMultiWindowFloatingWindow* raw = host.get();
        onLanguageChanged(raw, [raw](const QString& language) {
            // The switch runs on by itself after the Task is dropped; the signal has no use for
            // its result.
            QCoro::Task<> changing = raw->changeLanguage(captureLocaleCode(language));
            Q_UNUSED(changing);
        });
        ref.onDispose([raw] {
            QCoro::Task<> disposing = raw->dispose();
            Q_UNUSED(disposing);
        });
        return host;
    },
    "floatingWindowProvider"};

// The service gets the focus test in two ways: as a function it can call itself, and through the
// signal below, which pushes each change to it.
const Provider<DefaultCaptureService> captureServiceProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<DefaultCaptureService::PreviewResolver> previews = ref.readShared(capturePreviewResolverProvider);
        auto service = std::make_shared<DefaultCaptureService>(
            ref.readShared(clipboardMonitorServiceProvider), ref.readShared(floatingWindowProvider),
            *previews ? *previews : DefaultCaptureService::PreviewResolver(), ref.readShared(snoozeStoreProvider),
            &mainWindowHasFocus, ref.readShared(clockProvider));
        // The main window in front hides the popup and holds back capture; leaving it lets it go on.
        DefaultCaptureService* raw = service.get();
        // The window carried by the signal is ignored and the full test is run again, since focus
        // alone does not show whether the main window is hidden or minimised. With the service as
        // context, the connection ends when it is destroyed.
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, raw,
                         [raw](QWindow*) { raw->setMainWindowForeground(mainWindowHasFocus()); });
        ref.onDispose([raw] {
            QCoro::Task<> disposing = raw->dispose();
            Q_UNUSED(disposing);
        });
        return service;
    },
    "captureServiceProvider"};

const Provider<CaptureSideEffectRouter> captureSideEffectRouterProvider{
    [](ProviderRef&) { return std::make_shared<CaptureSideEffectRouter>(); }, "captureSideEffectRouterProvider"};

// Reads the same capture service as the settings card, so the card's switch and its snooze rows
// act on one engine.
const Provider<CaptureLifecycleController> captureLifecycleControllerProvider{
    [](ProviderRef& ref) {
        auto controller = std::make_shared<CaptureLifecycleController>(ref.readShared(captureServiceProvider),
                                                                       ref.readShared(captureSideEffectRouterProvider));
        CaptureLifecycleController* raw = controller.get();
        // As with the service, disposal is started here and finishes on its own.
        ref.onDispose([raw] {
            QCoro::Task<> disposing = raw->dispose();
            Q_UNUSED(disposing);
        });
        return controller;
    },
    "captureLifecycleControllerProvider"};

// Built over a default-made CaptureDownloadServices, so none of its services are filled in at this
// point.
const Provider<CaptureDownloadCoordinator> captureDownloadCoordinatorProvider{
    [](ProviderRef&) { return std::make_shared<CaptureDownloadCoordinator>(CaptureDownloadServices{}); },
    "captureDownloadCoordinatorProvider"};

} // namespace tarvo
