#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/clock_provider.h"
#include "core/utils/url_classifier_service.h"
#include "features/home/domain/clipboard_radar_ports.h"
#include "features/home/presentation/providers/home_search_suggestions_notifier.h"

#include <QFuture>

namespace tarvo {

// The clipboard watcher and preview coordinator belong to the floating capture, and the
// suggestion lookup to the search service; a build that has them overrides these providers at
// its composition root. Until then the watcher can be held but reports nothing (so holding it
// never fails and the stored setting stays as the user left it), a preview carries no page
// information, and no text has suggestions.
class IdleClipboardMonitor : public ClipboardMonitor {
public:
    QFuture<void> acquire(ClipboardMonitorConsumer) override { return QtFuture::makeReadyFuture(); }
    QFuture<void> release(ClipboardMonitorConsumer) override { return QtFuture::makeReadyFuture(); }
    std::optional<QString> normalizeEligibleMediaUrl(const QString&) const override { return std::nullopt; }
};

class UnfetchedClipboardPreviews : public ClipboardPreviewResolver {
public:
    QFuture<VideoPreview> resolve(const QString& url) override
    {
        VideoPreview preview;
        preview.rawUrl = url;
        return QtFuture::makeReadyFuture(preview);
    }
};

inline const Provider<ClipboardMonitor> clipboardMonitorServiceProvider{
    [](ProviderRef&) { return std::make_shared<IdleClipboardMonitor>(); }, "clipboardMonitorServiceProvider"};

inline const Provider<ClipboardPreviewResolver> clipboardPreviewCoordinatorProvider{
    [](ProviderRef&) { return std::make_shared<UnfetchedClipboardPreviews>(); }, "clipboardPreviewCoordinatorProvider"};

inline const Provider<HomeSearchSuggestionsNotifier::Lookup> homeSearchSuggestionLookupProvider{
    [](ProviderRef&) {
        return std::make_shared<HomeSearchSuggestionsNotifier::Lookup>(
            [](const QString&) { return QtFuture::makeReadyFuture(QStringList{}); });
    },
    "homeSearchSuggestionLookupProvider"};

// Suggestions under the home input for text that the input classifier reads as search words.
inline const Provider<HomeSearchSuggestionsNotifier> homeSearchSuggestionsProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<HomeSearchSuggestionsNotifier::Lookup> lookup = ref.readShared(homeSearchSuggestionLookupProvider);
        return std::make_shared<HomeSearchSuggestionsNotifier>(
            [lookup](const QString& query) { return (*lookup)(query); },
            [](const QString& text) { return UrlClassifierService::classify(text) == SmartInputType::searchKeyword; },
            ref.readShared(clockProvider));
    },
    "homeSearchSuggestionsProvider"};

} // namespace tarvo
