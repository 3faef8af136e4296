#pragma once

#include "features/downloads/domain/entities/video_info.h"
#include "features/settings/domain/entities/format_preset_extended.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tarvo {

// The preset a start decides with: the working copy of the active preset, or a caller's own.
struct HomePresetChoice {
    FormatPresetExtended config;
    bool useManualMode = false;
    bool operator==(const HomePresetChoice&) const = default;
};

// The browser cookies an analysis may read: the chosen browser, the fallback browser and the
// chain tried in order (arguments in the form the engines take).
struct ExtractionCookieSources {
    std::optional<QString> browser;
    std::optional<QString> fallback;
    std::optional<QStringList> fallbackChain;
};

// The remembered analyses the home screen reads and adds to; every member may be left empty.
struct HomeExtractionHistory {
    // A reusable earlier analysis of the link, or none.
    std::function<QCoro::Task<std::optional<VideoInfo>>(QString url)> cached;
    // Remembers an analysis; written in the background.
    std::function<void(QString url, VideoInfo info)> remember;
    // Keeps a copied link as a clipboard entry; written in the background.
    std::function<void(QString url)> rememberClipboard;
    // Brings the history up to date (before its drawer opens).
    std::function<QCoro::Task<>()> refresh;
};

} // namespace tarvo
