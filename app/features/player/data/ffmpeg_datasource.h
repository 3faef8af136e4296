#pragma once

#include "features/player/domain/entities/trim_run.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QProcess>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// How long a still and a preview frame may take before their ffmpeg is ended.
struct FFmpegRunLimits {
    std::chrono::milliseconds screenshot{10000};
    std::chrono::milliseconds frame{3000};
};

// The player's own ffmpeg runs: trimming a section into a new file, a full-size still of a frame,
// and a small JPEG of a frame for the seek-bar preview. Each is a direct child process of the
// managed ffmpeg; a failing run never throws to the caller. A trim writes a hidden part file beside
// its output and gives it its final name only once ffmpeg succeeded, never over a file that is
// there; a failed or cancelled trim leaves no file behind.
class FFmpegDatasource {
public:
    using LocateFfmpeg = std::function<QCoro::Task<std::optional<QString>>()>;
    using Limits = FFmpegRunLimits;

    // Without a locator, the process-wide tools manager finds ffmpeg.
    explicit FFmpegDatasource(LocateFfmpeg locate = {}, Limits limits = FFmpegRunLimits());
    ~FFmpegDatasource();

    // Reports start at the next turn of the event loop.
    std::shared_ptr<TrimRun> trimVideo(QString sourcePath, QString outputPath, std::chrono::milliseconds start,
                                       std::chrono::milliseconds end, TrimMode mode);
    void cancel();
    // Where ffmpeg is now, as the tools manager (or the test's locator) finds it.
    QCoro::Task<std::optional<QString>> locateFfmpeg() { return m_locate(); }
    bool trimRunning() const { return m_trimProcess != nullptr; }

    QCoro::Task<std::optional<QString>> captureScreenshot(QString videoPath, std::chrono::milliseconds position, QString outputPath);
    QCoro::Task<std::optional<QByteArray>> extractFrameAt(QString videoPath, std::chrono::milliseconds position);

    // hh:mm:ss.mmm as the command line takes it.
    static QString formatDuration(std::chrono::milliseconds value);
    // The processing report of one line of ffmpeg's standard error, or none.
    static std::optional<TrimProgress> parseProgress(const QString& line, std::chrono::milliseconds trimLength);
    static QStringList trimArguments(TrimMode mode, const QString& sourcePath, const QString& outputPath,
                                     std::chrono::milliseconds start, std::chrono::milliseconds end);
    // The hidden file a trim writes first: ".<stem>.part-<random>.<ext>" beside the output.
    static QString partPathFor(const QString& outputPath);

private:
    QCoro::Task<> runTrim(std::shared_ptr<TrimRun> run, QString sourcePath, QString outputPath, std::chrono::milliseconds start,
                          std::chrono::milliseconds end, TrimMode mode);

    LocateFfmpeg m_locate;
    Limits m_limits;
    std::shared_ptr<QProcess> m_trimProcess;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tarvo
