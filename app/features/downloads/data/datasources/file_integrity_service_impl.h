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
// happily; an ISO media file whose movie header already shows what ffprobe would look for is
// not probed (starting ffprobe costs more than the download's last steps together). Probes are time-limited; local files go to ffprobe as "file:" paths with only the file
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
    // Whether the movie header of an ISO media file shows, without a prober, all a finished
    // download must hold: a duration above zero, a video track of a known video codec with a
    // picture size and samples, an audio track with samples when one is required, and every chunk
    // inside the file's media data. It only confirms: fragmented files, unknown codecs, cover art
    // as a track or a missing duration answer false, for the prober to judge.
    static bool isoHeaderConfirmsPlayable(const QString& path, bool requireAudioStream);
    // Whether the first bytes are those of a known audio format.
    static bool hasAudioHeader(const QString& path);

private:
    QCoro::Task<std::optional<QString>> ffprobePath();
    QCoro::Task<std::optional<QJsonObject>> probe(QString ffprobe, QString target, QString protocols);

    ToolPath m_toolPath;
};

} // namespace tarvo
