#pragma once

#include "core/binaries/binary_type.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class BinaryManager;

// What the engine asks of the tool manager; tests hand in their own programs.
struct YtDlpTools {
    std::function<QCoro::Task<std::optional<QString>>(BinaryType)> path;
    std::function<QCoro::Task<std::optional<QString>>(BinaryType)> version;
    std::function<QCoro::Task<bool>(BinaryType)> repair;

    static YtDlpTools fromBinaryManager(std::shared_ptr<BinaryManager> manager);
    // Fixed paths: yt-dlp and, when given, FFmpeg; the version text as given; no repair.
    static YtDlpTools fixed(QString ytDlpPath, std::optional<QString> ffmpegPath, QString version = QStringLiteral("unknown"));
};

} // namespace tarvo
