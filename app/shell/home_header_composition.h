#pragma once

#include "features/home/presentation/header/advanced_download_defaults_dialog.h"
#include "features/home/presentation/header/mixed_batch_import_dialog.h"

namespace tarvo {

class HomeScreen;
class ProviderContainer;

// The home header's automation section over the active preset and the settings: the
// automatic-download switch, the inline media type, format, quality and save-location controls.
void composeHomeHeaderControls(ProviderContainer& container, HomeScreen& screen);

// The advanced download defaults over the application's active preset, or a private copy of a
// configuration.
AdvancedDefaultsServices advancedDefaultsServicesOf(ProviderContainer& container);

// The mixed batch import's services: its draft sessions, source dialog, options, library
// destinations and the saved TikTok profile.
MixedBatchServices mixedBatchServicesOf(ProviderContainer& container);

} // namespace tarvo
