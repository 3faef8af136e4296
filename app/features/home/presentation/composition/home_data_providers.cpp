/*
 * Defines the providers for home's history query source and its clipboard radar. Each factory
 * builds its object from the current state, then connects it to the notifier it follows, with the
 * object as connection context so that updates stop when it is destroyed.
 */
#include "features/home/presentation/providers/home_data_providers.h"

#include "features/downloads/presentation/providers/download_list_providers.h"
#include "features/home/presentation/history/clipboard_radar_notifier.h"
#include "features/home/presentation/history/download_history_query_provider.h"
#include "features/home/presentation/providers/home_header_providers.h"
#include "features/floating_capture/presentation/providers/floating_capture_providers.h"
#include "features/settings/presentation/providers/settings_providers.h"

#include <qcoro/qcorotask.h>

namespace tarvo {

namespace {

// Runs a task whose completion needs no handling; the empty callback is there because
// QCoro::connect() takes one.
void follow(QCoro::Task<> task, QObject* context) { QCoro::connect(std::move(task), context, [] {}); }

} // namespace

const Provider<DownloadHistoryQuerySource> downloadHistoryQueryProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<FilterNotifier> filter = ref.readShared(filterProvider);
        auto source = std::make_shared<DownloadHistoryQuerySource>(filter->state(), ref.read(watchProgressProvider).idsWithProgress);
        // The lambda captures the plain pointer, since a shared one held by the connection would
        // keep the source alive.
        DownloadHistoryQuerySource* raw = source.get();
        QObject::connect(filter.get(), &FilterNotifier::stateChanged, raw,
                         [raw](const FilterState& state) { raw->setFilter(state); });
        return source;
    },
    "downloadHistoryQueryProvider"};

const Provider<ClipboardRadarNotifier> clipboardRadarProvider{
    [](ProviderRef& ref) {
        ClipboardMonitor& monitor = ref.read(clipboardMonitorServiceProvider);
        std::shared_ptr<ClipboardPreviewResolver> previews = ref.readShared(clipboardPreviewCoordinatorProvider);
        std::shared_ptr<SettingsNotifier> settings = ref.readShared(settingsProvider);
        std::weak_ptr<SettingsNotifier> weakSettings = settings;
        auto radar = std::make_shared<ClipboardRadarNotifier>(
            monitor, [previews](const QString& url) { return previews->resolve(url); },
            [weakSettings]() -> QCoro::Task<> {
                // The local shared pointer keeps the settings alive across the await, while the
                // radar itself holds them only weakly.
                if (const std::shared_ptr<SettingsNotifier> holder = weakSettings.lock()) {
                    QCoro::Task<void> off = holder->updateAutoClipboardDetection(false);
                    co_await off;
                }
            });
        ClipboardRadarNotifier* raw = radar.get();
        // Remembers the last applied value, shared with the lambda. stateChanged also reports
        // other settings, so a change of view mode alone finds the value equal and leaves the
        // radar untouched.
        auto detection = std::make_shared<bool>(settings->state().autoClipboardDetection);
        QObject::connect(settings.get(), &SettingsNotifier::stateChanged, raw, [raw, detection](const SettingsState& state) {
            if (state.autoClipboardDetection == *detection)
                return;
            *detection = state.autoClipboardDetection;
            follow(raw->setEnabled(state.autoClipboardDetection), raw);
        });
        // The signal reports only later changes, so the initial value is applied here.
        follow(raw->setEnabled(*detection), raw);
        // Captures the plain pointer so that the dispose callback does not own the radar it shuts
        // down.
        ref.onDispose([raw] { raw->shutdown(); });
        return radar;
    },
    "clipboardRadarProvider"};

} // namespace tarvo
