#pragma once

#include "core/binaries/binary_type.h"
#include "features/downloads/domain/engines/file_integrity_service.h"

#include <QJsonObject>

#include <chrono>
#include <functional>
#include <optional>

namespace tarvo {

// Checks finished media with ffprobe (found beside the FFmpeg the tool manager knows) and, for
// ISO media files, a walk over the top-level boxes that catches a cut-off file ffprobe reads
// happily. Probes are time-limited; local files go to ffprobe as "file:" paths with only the file
// protocol allowed, sources only over http(s).
class FileIntegrityServiceImpl : public FileIntegrityService {
public:
    using ToolPath = std::function<QCoro::Task<std::optional<QString>>(BinaryType)>;

    static constexpr std::chrono::seconds kProbeTimeLimit{30};

    explicit FileIntegrityServiceImpl(ToolPath toolPath) : m_toolPath(std::move(toolPath)) {}

    QCoro::Task<FileIntegrityResult> verifyFile(QString path, bool requireAudioStream) override;
    // None when ffprobe is not available. A missing audio stream is accepted when the source
    // itself carries none.
    QCoro::Task<std::optional<FileIntegrityResult>> verifyFileAgainstSource(QString path, bool requireAudioStream,
                                                                            QString sourceUrl) override;

    // Whether the top-level boxes of an ISO media file fill it exactly; true for other files.
    static bool isoBoxesComplete(const QString& path);
    // Whether the first bytes are those of a known audio format.
    static bool hasAudioHeader(const QString& path);

private:
    QCoro::Task<std::optional<QString>> ffprobePath();
    QCoro::Task<std::optional<QJsonObject>> probe(QString ffprobe, QString target, QString protocols);

    ToolPath m_toolPath;
};

} // namespace tarvo
