#pragma once

#include "core/l10n/localization.h"
#include "core/providers/provider_container.h"
#include "features/browser/domain/entities/browser_tabs.h"

namespace tarvo {

// The open tabs, kept as long as the root container: they outlive a browser screen that the
// shell builds again (a change of theme or language) within one run.
struct BrowserTabsHolder {
    BrowserTabState state = BrowserTabState::initial(l10n(QStringLiteral("browser.newTabTitle")));
};

inline const Provider<BrowserTabsHolder> browserTabsProvider{
    [](ProviderRef&) { return std::make_shared<BrowserTabsHolder>(); }, "browserTabsProvider"};

} // namespace tarvo
