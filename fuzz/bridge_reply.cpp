// Reply payloads of the native library as the application decodes them: bytes from a library built
// from another revision, or a faulty one, give a clear error and never read past the buffer.
#include "bridge/contained_process_dto.h"
#include "bridge/download_dto.h"
#include "bridge/ytdlp_dto.h"
#include "fuzz_support.h"

#include <exception>

using namespace tarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzz::initialise();
    NativeWireReader in(fuzz::bytes(data + 1, size - 1));
    try {
        switch (data[0] % 18) {
        case 0: YtDlpFormatDto::decode(in); break;
        case 1: SubtitleInfoDto::decode(in); break;
        case 2: ChapterInfoDto::decode(in); break;
        case 3: YtDlpVideoInfoDto::decode(in); break;
        case 4: YtDlpProgressDto::decode(in); break;
        case 5: PlaylistInfoDto::decode(in); break;
        case 6: ChannelInfoDto::decode(in); break;
        case 7: PlaylistVideoDto::decode(in); break;
        case 8: YouTubeSearchResultDto::decode(in); break;
        case 9: DownloadProgressDto::decode(in); break;
        case 10: DownloadDaemonJobDto::decode(in); break;
        case 11: DownloadDaemonEventDto::decode(in); break;
        case 12: DownloadDaemonSnapshotDto::decode(in); break;
        case 13: DownloadDaemonCommandDto::decode(in); break;
        case 14: DownloadDaemonCreateJobDto::decode(in); break;
        case 15: ContainedProcessStartDto::decode(in); break;
        case 16: ContainedProcessPollDto::decode(in); break;
        default: ContainedProcessLineDto::decode(in); break;
        }
    } catch (const std::exception&) {
        // Every decoding failure is one of the bridge's exceptions: a clear error for the caller.
    }
    return 0;
}
