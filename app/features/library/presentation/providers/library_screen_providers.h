#pragma once

#include "core/providers/provider_container.h"
#include "features/library/presentation/providers/library_explorer_state.h"

namespace tarvo {

// The explorer's shared state: it lives as long as the root container, so the node, page, sort,
// filter and search survive leaving the library and coming back.
inline const Provider<LibraryExplorerState> libraryExplorerStateProvider{
    [](ProviderRef&) { return std::make_shared<LibraryExplorerState>(); }, "libraryExplorerStateProvider"};

} // namespace tarvo
