#pragma once

#include "core/platform/secondary_windows.h"
#include "core/providers/provider_container.h"
#include "features/floating_capture/data/default_capture_service.h"
#include "features/floating_capture/data/desktop_multi_window_floating_window.h"
#include "features/floating_capture/data/lightweight_preview_service.h"

#include <QFuture>
#include <QString>

class QWidget;

namespace tarvo {

class CaptureDownloadCoordinator;
class CaptureLifecycleController;
class CapturePreferencesNotifier;
class CapturePreferencesStore;
class CaptureSideEffectRouter;
class ClipboardMonitorService;
class NativeClipboardSource;
class SnoozeStore;

// The UI language code the popup is started with: the platform locale's language when the popup
// has texts for it, else "en".
QString captureLocaleCode(const QString& localeName);

// Whether the main window is shown and the window with the focus.
bool mainWindowHasFocus();

// The runner's clipboard monitor and the watcher over it, which the composition root binds as the
// program's one clipboard watcher.
extern const Provider<NativeClipboardSource> clipboardSourceProvider;
extern const Provider<ClipboardMonitorService> nativeClipboardMonitorProvider;
extern const Provider<SnoozeStore> snoozeStoreProvider;
extern const Provider<CapturePreferencesStore> capturePreferencesStoreProvider;
extern const Provider<CapturePreferencesNotifier> capturePreferencesNotifierProvider;
// The quick previews of links, one service for the program; the composition root binds its hosts,
// TikTok's catalogue and the extraction history.
extern const Provider<LightweightPreviewService> lightweightPreviewServiceProvider;
extern const Provider<ClipboardPreviewResolver> clipboardPreviewCoordinatorProvider;
// The link preview the popup shows first: the clipboard previews'.
extern const Provider<DefaultCaptureService::PreviewResolver> capturePreviewResolverProvider;
extern const Provider<DesktopMultiWindowFloatingWindow> floatingWindowProvider;
extern const Provider<DefaultCaptureService> captureServiceProvider;
// A router without the application's handlers; the composition root replaces it.
extern const Provider<CaptureSideEffectRouter> captureSideEffectRouterProvider;
extern const Provider<CaptureLifecycleController> captureLifecycleControllerProvider;
// The settings screen's floating capture card, over the program's capture.
QWidget* makeFloatingCaptureSettingsCard(ProviderContainer& container);

// The popup's background downloads; without the composition root's services it reaches nothing.
extern const Provider<CaptureDownloadCoordinator> captureDownloadCoordinatorProvider;

} // namespace tarvo
