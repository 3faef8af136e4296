// yt-dlp's --dump-json output as the analysis turns it into what the user chooses from: the first
// JSON line read into yt-dlp's record, the record built into a VideoInfo (or none, or a clear
// failure), and that VideoInfo kept and read back by the caches.
#include "features/downloads/data/datasources/yt_dlp_info_json.h"
#include "features/downloads/domain/usecases/yt_dlp_video_info_builder.h"
#include "fuzz_support.h"

#include <cstdlib>

using namespace tarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::initialise();
    if (size < 1)
        return 0;
    // The first byte picks the address: YouTube's formats are read by rules of their own.
    static const QString addresses[] = {
        QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"),
        QStringLiteral("https://vimeo.com/76979871"),
    };
    const QString& url = addresses[data[0] % 2];
    const QString output = QString::fromUtf8(fuzz::bytes(data + 1, size - 1));
    YtDlpInfoJson::isAcceptableResolvedMediaInfo(output);
    const std::optional<YtDlpVideoInfo> info = YtDlpInfoJson::parseDumpOutput(output);
    if (!info)
        return 0;
    const std::optional<Result<VideoInfo>> built = YtDlpVideoInfoBuilder::build(url, *info);
    if (built) {
        if (const VideoInfo* video = built->dataOrNull())
            fuzz::checkCachedForm(*video);
    }
    return 0;
}
