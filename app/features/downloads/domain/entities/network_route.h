#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// How one download reaches its site: the proxy it goes through (none: directly) and whether it
// asks as from another country. A start takes them from the settings (the proxy as the road chose
// it from the user's list), a download's stored plan keeps them for its retries and a run hands
// them to yt-dlp.
struct NetworkRoute {
    std::optional<QString> proxyUrl;
    bool geoBypass = false;
    // A two-letter code; none or anything else: yt-dlp chooses.
    std::optional<QString> geoBypassCountry;

    bool operator==(const NetworkRoute&) const = default;
};

} // namespace tarvo
