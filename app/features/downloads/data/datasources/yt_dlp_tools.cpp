#include "features/downloads/data/datasources/yt_dlp_tools.h"

#include "core/binaries/binary_manager.h"

namespace tarvo {

YtDlpTools YtDlpTools::fromBinaryManager(std::shared_ptr<BinaryManager> manager)
{
    YtDlpTools tools;
    tools.path = [manager](BinaryType type) { return manager->getBinaryPath(type); };
    tools.version = [manager](BinaryType type) { return manager->getVersion(type); };
    tools.repair = [manager](BinaryType type) { return manager->triggerRepair(type); };
    return tools;
}

YtDlpTools YtDlpTools::fixed(QString ytDlpPath, std::optional<QString> ffmpegPath, QString version)
{
    YtDlpTools tools;
    tools.path = [ytDlpPath, ffmpegPath](BinaryType type) -> QCoro::Task<std::optional<QString>> {
        if (type == BinaryType::ytDlp)
            co_return std::optional<QString>(ytDlpPath);
        if (type == BinaryType::ffmpeg)
            co_return ffmpegPath;
        co_return std::nullopt;
    };
    tools.version = [version](BinaryType type) -> QCoro::Task<std::optional<QString>> {
        if (type == BinaryType::ytDlp)
            co_return std::optional<QString>(version);
        co_return std::nullopt;
    };
    tools.repair = [](BinaryType) -> QCoro::Task<bool> { co_return false; };
    return tools;
}

} // namespace tarvo
