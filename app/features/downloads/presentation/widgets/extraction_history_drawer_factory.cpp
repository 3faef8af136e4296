/*
 * Creates the history drawer and ties it to the container's providers. The drawer gets pointers to
 * two provider values and two callbacks for the clipboard setting; later changes of that setting
 * reach it through stateChanged.
 */
#include "features/downloads/presentation/providers/extraction_history_drawer_providers.h"

#include "core/providers/provider_container.h"
#include "features/downloads/presentation/providers/extraction_history_notifier.h"
#include "features/downloads/presentation/widgets/extraction_history_drawer.h"
#include "features/settings/presentation/providers/settings_providers.h"

namespace tarvo {

QWidget* createExtractionHistoryDrawer(ProviderContainer& container, ExtractionHistoryDrawerCallbacks callbacks,
                                       QWidget* parent)
{
    // Held by shared pointer because both callbacks below capture it, which keeps the notifier
    // alive for as long as the drawer holds them.
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    ExtractionHistoryDrawerSources sources;
    sources.history = &container.read(extractionHistoryProvider);
    sources.keepAfterDownload = &container.read(pendingClipboardKeepAfterDownloadProvider);
    sources.autoClipboardDetection = [settings] { return settings->state().autoClipboardDetection; };
    sources.toggleAutoClipboardDetection = [settings] {
        QCoro::connect(settings->toggleAutoClipboardDetection(), settings.get(), [] {});
    };
    auto* drawer = new ExtractionHistoryDrawer(std::move(sources), std::move(callbacks), parent);
    // The drawer is the receiver, so Qt drops this connection when it is destroyed and the
    // captured pointer is not used afterwards.
    QObject::connect(settings.get(), &SettingsNotifier::stateChanged, drawer,
                     [drawer](const SettingsState& state) { drawer->setAutoClipboardDetection(state.autoClipboardDetection); });
    drawer->followPending(container.read(pendingExtractionHistoryProvider));
    return drawer;
}

} // namespace tarvo
