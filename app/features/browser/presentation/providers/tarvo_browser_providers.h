#pragma once

#include "core/providers/provider_container.h"

namespace tarvo {

struct TarvoBrowserReleaseSettings;
class TarvoBrowserInstaller;
class TarvoBrowserInstallController;

// The build's release settings: empty in the shipped build, so no release is fetched or trusted.
extern const Provider<TarvoBrowserReleaseSettings> tarvoBrowserReleaseSettingsProvider;

extern const Provider<TarvoBrowserInstaller> tarvoBrowserInstallerProvider;

// Starts in the checking state and begins its first refresh at once, without waiting for it.
extern const Provider<TarvoBrowserInstallController> tarvoBrowserInstallControllerProvider;

} // namespace tarvo
