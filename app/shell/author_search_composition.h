#pragma once

#include "core/providers/provider_container.h"
#include "features/youtube_search/presentation/youtube_search_sheet.h"

#include <QList>

namespace tarvo {

// The search sheet's TikTok and Instagram panes: each opening gets its own search over the kept
// data sources, ended with its pane.
QList<YouTubeSearchSheet::PlatformPane> authorSearchPanes(ProviderContainer& container);

} // namespace tarvo
