#pragma once

#include "core/providers/provider_container.h"
#include "core/providers/value_holder.h"
#include "features/browser/domain/rules/page_video_scanner.h"
#include "features/browser/presentation/providers/browser_tab_providers.h"
#include "features/browser/presentation/providers/intercepted_media_notifier.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tarvo {

class MediaHeadProbeService;

// What the active tab's page is, links to and plays: cleared when it starts a page, filled as the
// page finishes and its scripts report.
using BrowserPageUrlHolder = ValueHolder<std::optional<QString>>;
using BrowserDetectedVideosHolder = ValueHolder<QList<DetectedVideoLink>>;
using BrowserFlagHolder = ValueHolder<bool>;

inline const Provider<BrowserPageUrlHolder> browserPageUrlProvider{
    [](ProviderRef&) { return std::make_shared<BrowserPageUrlHolder>(); }, "browserPageUrlProvider"};
inline const Provider<BrowserDetectedVideosHolder> browserDetectedVideosProvider{
    [](ProviderRef&) { return std::make_shared<BrowserDetectedVideosHolder>(); }, "browserDetectedVideosProvider"};
inline const Provider<BrowserFlagHolder> sniffPanelOpenProvider{
    [](ProviderRef&) { return std::make_shared<BrowserFlagHolder>(false); }, "sniffPanelOpenProvider"};
// The tabs whose current page the page's own media agent serves (it said so over its status channel
// or was found installed at the page's finish); a tab leaves at its next page start and on close.
using BrowserMediaAgentCatalogByTabHolder = ValueHolder<QSet<QString>>;
inline const Provider<BrowserMediaAgentCatalogByTabHolder> browserMediaAgentCatalogByTabProvider{
    [](ProviderRef&) { return std::make_shared<BrowserMediaAgentCatalogByTabHolder>(); }, "browserMediaAgentCatalogByTabProvider"};
inline const Provider<BrowserFlagHolder> browserDrmDetectedProvider{
    [](ProviderRef&) { return std::make_shared<BrowserFlagHolder>(false); }, "browserDrmDetectedProvider"};

extern const Provider<MediaHeadProbeService> mediaHeadProbeServiceProvider;

// Where a picked address leads once the probes have followed its redirects, each hop judged for
// its page; with the probes gone, where it is.
std::function<QCoro::Task<HeadProbeLanding>(QString url, std::optional<QString> pageUrl)> browserTargetLandingOf(
    ProviderContainer& container);

// The media the page's requests showed, each enriched by a probe of its head while the probes live.
extern const Provider<InterceptedMediaNotifier> interceptedMediaProvider;

inline const Provider<UnifiedMediaNotifier> unifiedMediaProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<BrowserPageUrlHolder> page = ref.readShared(browserPageUrlProvider);
        std::shared_ptr<BrowserDetectedVideosHolder> links = ref.readShared(browserDetectedVideosProvider);
        std::shared_ptr<InterceptedMediaNotifier> intercepted = ref.readShared(interceptedMediaProvider);
        std::shared_ptr<BrowserTabsHolder> tabs = ref.readShared(browserTabsProvider);
        UnifiedMediaNotifier::Inputs inputs;
        inputs.pageUrl = [page] { return page->value(); };
        inputs.links = [links] { return links->value(); };
        inputs.intercepted = [intercepted] { return intercepted->state(); };
        inputs.tabTitle = [tabs]() -> std::optional<QString> {
            const std::optional<BrowserTab> active = tabs->state.activeTab();
            return active ? std::optional<QString>(active->title) : std::nullopt;
        };
        auto unified = std::make_shared<UnifiedMediaNotifier>(std::move(inputs));
        UnifiedMediaNotifier* raw = unified.get();
        QObject::connect(page.get(), &ValueHolderBase::changed, raw, &UnifiedMediaNotifier::recompute);
        QObject::connect(links.get(), &ValueHolderBase::changed, raw, &UnifiedMediaNotifier::recompute);
        QObject::connect(intercepted.get(), &InterceptedMediaNotifier::stateChanged, raw, &UnifiedMediaNotifier::recompute);
        unified->recompute();
        return unified;
    },
    "unifiedMediaProvider"};

} // namespace tarvo
