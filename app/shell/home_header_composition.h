#pragma once

#include "features/home/presentation/providers/home_preset_composition.h"

namespace tarvo {

class HomeScreen;
struct MixedBatchServices;
class ProviderContainer;

// The home header's controls over the application's services, with the library's save location
// and destination label where the brand keeps a library, and the TikTok profile dialog.
void composeHomeHeader(ProviderContainer& container, HomeScreen& screen);

// The library's save-location editor where the brand keeps a library, else none (the folder
// choice).
SaveLocationEditorHook librarySaveLocationHookOf(ProviderContainer& container);

// The mixed batch import's services: its draft sessions, source dialog, options, library
// destinations and the saved TikTok profile.
MixedBatchServices mixedBatchServicesOf(ProviderContainer& container);

} // namespace tarvo
