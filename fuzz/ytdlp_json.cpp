// yt-dlp's JSON as the native library reads it into its records, and those records as the
// application decodes them from the reply: whatever the native side writes, the application must
// read back without error.
#include "bridge/ytdlp_dto.h"
#include "codec/wire.h"
#include "fuzz_support.h"
#include "ytdlp/ytdlp_records.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

using namespace tarvo::native;

namespace {

template <class Dto>
void decodeBack(const WireWriter& writer)
{
    const auto& bytes = writer.data();
    tarvo::NativeWireReader reader(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    try {
        Dto::decode(reader);
    } catch (const std::exception&) {
        std::abort();
    }
    if (reader.remaining() != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tarvo::fuzz::initialise();
    const nlohmann::json json = nlohmann::json::parse(data, data + size, nullptr, false);
    if (json.is_discarded())
        return 0;
    const std::string url = "https://example.test/list";
    // The records take any JSON: a reader that throws here would be a panic of the native library.
    WireWriter info;
    write(info, videoInfoFromJson(json));
    decodeBack<tarvo::YtDlpVideoInfoDto>(info);
    WireWriter playlist;
    write(playlist, playlistInfoFromJson(json, url));
    decodeBack<tarvo::PlaylistInfoDto>(playlist);
    WireWriter channel;
    write(channel, channelInfoFromJson(json, url));
    decodeBack<tarvo::ChannelInfoDto>(channel);
    WireWriter video;
    write(video, playlistVideoFromJson(json));
    decodeBack<tarvo::PlaylistVideoDto>(video);
    WireWriter result;
    write(result, searchResultFromJson(json));
    decodeBack<tarvo::YouTubeSearchResultDto>(result);
    return 0;
}
