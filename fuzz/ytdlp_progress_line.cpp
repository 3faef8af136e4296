// yt-dlp's --newline output, line by line, as the download monitor reads it.
#include "ytdlp/ytdlp_progress_parser.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

// Cuts the input at newlines and parses each piece, empty ones included, aborting when a parsed
// percent is NaN.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        if (const auto progress = tarvo::native::parseYtDlpProgressLine(line)) {
            if (std::isnan(progress->percent))
                std::abort();
        }
        // The last piece has no newline; npos + 1 would wrap to 0, remove nothing and loop
        // forever.
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return 0;
}
