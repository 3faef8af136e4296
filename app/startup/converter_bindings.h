#pragma once

#include "core/navigation/conversion_access.h"

#include <memory>

namespace tarvo {

class ProviderContainer;
class ProviderRef;
class SettingsFolderBinding;

// ConversionAccess over the one conversion queue and the shared conversion settings, and the
// shared edit panels for the player's quick edit.
void bindConversionAccess(ProviderContainer& container);
// The settings screen's studio folder row over the studio's output folder.
std::shared_ptr<SettingsFolderBinding> studioOutputSetting(ProviderRef& ref);

} // namespace tarvo
