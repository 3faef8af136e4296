#pragma once

#include "core/navigation/website_deep_link_queue.h"
#include "core/providers/provider_container.h"
#include "core/utils/platform_detector.h"
#include "core/utils/url_classifier_service.h"
#include "core/utils/validators.h"
#include "features/downloads/domain/rules/queue_dispatch_rules.h"
#include "features/downloads/presentation/providers/extraction_providers.h"
#include "features/home/presentation/providers/home_start_roads.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "shell/home_screen_composition.h"

namespace tarvo {

// Links handed over together (a click on download beside every video of a page) are analysed side
// by side, as many at once as downloads may run, the one home is analysing among them; home's
// road then takes each finished analysis in its turn instead of running it again. Only a link that
// road analyses is analysed ahead, with the very options it asks for.
inline void analyseWebsiteLinksAhead(WebsiteDeepLinkQueue& queue, ProviderContainer& container)
{
    ProviderContainer* root = &container;
    queue.setLookAhead(
        [root] {
            if (!root->exists(settingsProvider))
                return 0;
            return effectiveMaxConcurrent(root->read(settingsProvider).state().maxConcurrentDownloads) - 1;
        },
        [root](const WebsiteDownloadDeepLinkRequest& request) {
            if (request.error || !request.url || !root->exists(settingsProvider))
                return;
            // What home's field holds once the link is set there, as its road reads it.
            const QString text = Validators::normalizeDownloadableInput(request.url->trimmed());
            if (!homeTakesAsOneWebLink(text))
                return;
            // A YouTube playlist opens its sheet first; the user picks what is analysed.
            if (UrlClassifierService::classify(text) == SmartInputType::playlist &&
                PlatformDetector::detectPlatform(text) == VideoPlatform::youtube)
                return;
            ExtractVideoInfoOptions options;
            fillHomeSingleLinkAnalysis(options, text, root->read(settingsProvider).state(),
                                       [root] { return extractionCookieSourcesOf(*root); });
            root->read(extractionLookaheadProvider).start(text, std::nullopt, options);
        });
}

} // namespace tarvo
