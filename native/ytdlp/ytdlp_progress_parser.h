#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::native {

struct YtDlpProgress {
    double percent = 0;
    std::optional<uint64_t> downloadedBytes;
    std::optional<uint64_t> totalBytes;
    std::optional<double> speed;
    std::optional<uint64_t> eta;
    // "downloading", "postprocessing" or "finished".
    std::string status;
};

// Reads one line that yt-dlp prints with --newline: a "[download]" progress report, the final
// "100% of ... in ..." line, "has already been downloaded", or a post-processor's line. Any other
// line answers nothing. Called for every output line of a download, so it does no allocation
// beyond the result.
std::optional<YtDlpProgress> parseYtDlpProgressLine(std::string_view line);

} // namespace tarvo::native
