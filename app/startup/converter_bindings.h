#pragma once

#include "core/navigation/conversion_access.h"

#include <memory>

namespace tarvo {

class ProviderContainer;
class ProviderRef;
class SettingsFolderBinding;
struct DownloadItemMenuServices;

// ConversionAccess over the one conversion queue and the shared conversion settings, and the
// shared edit panels for the player's quick edit.
void bindConversionAccess(ProviderContainer& container);
// The settings screen's studio folder row over the studio's output folder.
std::shared_ptr<SettingsFolderBinding> studioOutputSetting(ProviderRef& ref);
// The download rows' ways into the studio: the tools a finished file offers, and opening the
// converter destination on the file with one of them (Convert is one of them).
void bindStudioLaunchEntries(ProviderContainer& root, DownloadItemMenuServices& entries);

} // namespace tarvo
