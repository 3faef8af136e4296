#pragma once

namespace tarvo {

class HomeScreen;
class ProviderContainer;

// The home header's automation section over the active preset and the settings: the
// automatic-download switch, the inline media type, format, quality and save-location controls.
void composeHomeHeaderControls(ProviderContainer& container, HomeScreen& screen);

} // namespace tarvo
