#pragma once

#include "ytdlp/ytdlp_runner.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tarvo::native {

class OperationTable;
class ContainedProcessRegistry;
class WireReader;

// Adds the eight yt-dlp and YouTube operations. Commands for a native download attempt act on the
// contained process started under that attempt id.
void registerYtDlpOperations(OperationTable& table, ContainedProcessRegistry& attempts);

// A 1-based inclusive window of a listing; 0 as start means the first entry, 0 as end no upper bound.
struct YtDlpListingWindow {
    uint32_t start = 0;
    uint32_t end = 0;

    // yt-dlp's --playlist-items value; none for the whole list. OperationError for an end before the start.
    std::optional<std::string> itemsSpec() const;
    // The whole list's length when yt-dlp did not give it: known when the window came back short.
    std::optional<uint32_t> countFrom(size_t received) const;
};

struct YtDlpListingRequest {
    YtDlpInvocation run;
    YtDlpListingWindow window;
};

struct YtDlpSearchRequest {
    YtDlpInvocation run;
    uint32_t maxResults = 0; // 0: answer an empty list without running yt-dlp
};

// The requests of the operations that run yt-dlp, read and checked the way their handlers take
// them, without running anything: WireError for bytes that do not decode, OperationError for a
// request the operation refuses.
YtDlpInvocation readExtractInfoRequest(WireReader& in);
YtDlpListingRequest readListingRequest(WireReader& in);
YtDlpInvocation readChannelMetadataRequest(WireReader& in);
YtDlpSearchRequest readSearchRequest(WireReader& in);
YtDlpInvocation readSearchPageRequest(WireReader& in);

} // namespace tarvo::native
