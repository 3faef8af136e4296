#pragma once

#include "core/platform/mpv_player.h"
#include "features/converter/presentation/kit/studio_media_preview.h"

#include <memory>

namespace tarvo::test {

// The studio's previews on the media engine without a sound device, drawn in software.
inline StudioPlayback headlessStudioPlayback()
{
    StudioPlayback playback;
    playback.makePlayer = [] { return std::make_shared<MpvPlayer>(MpvPlayerOptions{QStringLiteral("libmpv"), QStringLiteral("null")}); };
    playback.output.hardwareAcceleration = false;
    return playback;
}

} // namespace tarvo::test
