#pragma once

namespace tarvo {

// How the transfer of a download behaves on a slow or failing connection. The settings choose it,
// a start carries it and a download's stored plan keeps it for its retries, all with these
// defaults; a run made without one leaves yt-dlp's own. The segments a download is fetched in are
// not part of it: each start chooses them for itself, up to the settings' most.
struct TransferTuning {
    int socketTimeout = 30; // seconds
    int maxRetries = 3;
    int httpChunkSizeMb = 10;

    bool operator==(const TransferTuning&) const = default;
};

} // namespace tarvo
