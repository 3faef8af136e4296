#pragma once

#include "core/binaries/binary_type.h"
#include "core/errors/app_exception.h"
#include "core/process/one_shot_signal.h"
#include "features/converter/data/services/hw_encoder_probe.h"
#include "core/conversion/conversion_config.h"
#include "features/converter/domain/entities/conversion_run.h"
#include "features/converter/domain/entities/media_info.h"
#include "features/converter/domain/services/ffmpeg_command_builder.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// A bounded run whose job was cancelled while it ran.
class ConversionCancelledException : public Exception {
public:
    ConversionCancelledException() : Exception(QStringLiteral("Cancelled")) {}
    std::shared_ptr<const Exception> clone() const override
    {
        return std::make_shared<ConversionCancelledException>(*this);
    }
    [[noreturn]] void raise() const override { throw *this; }
};

struct TextProcessResult {
    int exitCode = 0;
    QString stdoutText;
    QString stderrText;
};

// The one owner of the engine's child processes: ffmpeg runs with live progress, ffprobe, the
// job logs (at most 600 lines each, in memory), cancellation and readable failures. Every
// streaming operation answers a run that starts on start(); all of it lives on the event loop,
// and the object outlives every run it made (it lives as long as the program).
class ConversionDatasource {
public:
    using ToolPath = std::function<QCoro::Task<std::optional<QString>>(BinaryType)>;
    using ProcessStarter = std::function<QCoro::Task<std::shared_ptr<QProcess>>(
        QString executable, QStringList arguments, std::optional<QString> workingDirectory)>;

    struct Options {
        // Where the private work folders (two-pass logs, stabilisation transforms, concat lists) go;
        // empty means the system's temporary folder.
        QString tempDir;
        // The folder of the cached input thumbnails; empty means the application's cache folder.
        QString thumbnailCacheDir;
        // The hardware probe's answers; none means the process-wide table.
        std::shared_ptr<HwEncoderResults> hwResults;
        // Starts a program; none means ProcessHelper::start.
        ProcessStarter startProcess;
    };

    static constexpr int kJobLogLines = 600;
    static constexpr std::chrono::seconds kProbeTimeLimit{20};
    static constexpr std::chrono::seconds kExtractionTimeLimit{30};
    static constexpr std::chrono::seconds kInputThumbnailTimeLimit{15};
    static constexpr std::chrono::seconds kTerminateWait{2};
    static constexpr std::chrono::seconds kKillWait{1};

    ConversionDatasource(ToolPath toolPath, std::shared_ptr<const FFmpegCommandBuilder> builder, Options options);
    ConversionDatasource(ToolPath toolPath, std::shared_ptr<const FFmpegCommandBuilder> builder);
    ~ConversionDatasource();
    ConversionDatasource(const ConversionDatasource&) = delete;
    ConversionDatasource& operator=(const ConversionDatasource&) = delete;

    // Single-file conversion: hardware encoder with software fallback, the Balanced denoiser
    // after a failed Voice denoiser, or two passes in a private work folder.
    std::shared_ptr<ConversionRun> convert(ConversionConfig config, std::optional<std::chrono::milliseconds> duration,
                                           QString input, QString jobId, QString output);
    std::shared_ptr<ConversionRun> stabilize(ConversionConfig config, std::optional<std::chrono::milliseconds> duration,
                                             QString input, QString jobId, QString output);
    std::shared_ptr<ConversionRun> concat(ConversionConfig config, QStringList inputs, QString jobId, QString output,
                                          std::optional<std::chrono::milliseconds> duration);
    std::shared_ptr<ConversionRun> concatWithTransitions(ConversionConfig config, QStringList inputs, QString jobId,
                                                         QString output, double transitionSeconds);
    std::shared_ptr<ConversionRun> muxSubtitleTracks(ConversionConfig config,
                                                     std::optional<std::chrono::milliseconds> duration, QString input,
                                                     QString jobId, QString output);
    // Noise removal through the outside engine at config.deepFilterPath.
    std::shared_ptr<ConversionRun> denoiseWithDeepFilter(ConversionConfig config,
                                                         std::optional<std::chrono::milliseconds> duration,
                                                         QString input, QString jobId, QString output);
    std::shared_ptr<ConversionRun> splitVideo(std::optional<std::chrono::milliseconds> duration, QString input,
                                              qint64 intervalSeconds, QString jobId, QString outputFolder,
                                              bool asFrames, std::optional<QString> imageExt);

    // The image or subtitle file made, or none (no ffmpeg, a failed exit, a time-out, a cancel).
    QCoro::Task<std::optional<QString>> extractThumbnail(QString input, QString jobId, QString output, double seconds);
    QCoro::Task<std::optional<QString>> extractSubtitles(QString input, QString jobId, QString output, qint64 track);
    // The cached 160-pixel preview of an input; one extraction at a time, one per file. Never throws.
    QCoro::Task<std::optional<QString>> getOrExtractInputThumbnail(QString input);
    QCoro::Task<MediaInfo> probeMediaInfo(QString path);

    std::optional<QString> getJobLog(const QString& jobId) const;
    void clearJobLog(const QString& jobId);
    void cancelConversion(const QString& jobId);

    // Progress of one ffmpeg status line against the expected length; none without a "time=".
    static std::optional<ConversionProgress> parseProgress(const QString& line, qint64 totalMs);
    // The arguments with the Voice denoiser replaced by the Balanced one; none without it.
    static std::optional<QStringList> balancedDenoiseFallback(const QStringList& args);
    // The element after the first "-c:v", or none.
    static std::optional<QString> softwareEncoderIn(const QStringList& args);
    // The mix-back of the enhanced sound: alone, or blended with the source's at deepFilterMix.
    static QStringList deepFilterMixArgs(const ConversionConfig& config, const QString& input,
                                         const QString& enhanced, bool keepVideo, const QString& output);
    QString explainFailure(const QString& jobId, int exitCode) const;
    QString cacheKeyFor(const QString& input) const;
    const QString& thumbnailCacheDir() const { return m_thumbnailCacheDir; }

    struct RunSink;

private:
    struct ActiveProcess {
        std::shared_ptr<QProcess> process;
        std::function<void()> cancelled;
    };

    using Body = std::function<QCoro::Task<void>(std::shared_ptr<RunSink>)>;
    using ProgressSink = std::function<void(const ConversionProgress&)>;

    std::shared_ptr<ConversionRun> makeRun(Body body);
    // One input made into one output: the body runs with ffmpeg's path once it is found; without
    // ffmpeg the run fails at once with "FFmpeg binary not found".
    using FileRunBody = QCoro::Task<void> (ConversionDatasource::*)(std::shared_ptr<RunSink> sink, QString ffmpeg,
                                                                    ConversionConfig config,
                                                                    std::optional<std::chrono::milliseconds> duration,
                                                                    QString input, QString jobId, QString output);
    std::shared_ptr<ConversionRun> makeFileRun(FileRunBody body, ConversionConfig config,
                                               std::optional<std::chrono::milliseconds> duration, QString input,
                                               QString jobId, QString output);
    QCoro::Task<void> runFileBody(std::shared_ptr<RunSink> sink, FileRunBody body, ConversionConfig config,
                                  std::optional<std::chrono::milliseconds> duration, QString input, QString jobId,
                                  QString output);
    // ffmpeg with live progress; the failure event, or none after a clean exit.
    QCoro::Task<std::optional<ConversionProgress>> runFfmpeg(std::shared_ptr<RunSink> sink, QStringList args,
                                                             QString executable, QString jobId, qint64 totalMs,
                                                             std::optional<QString> workingDirectory,
                                                             ProgressSink onProgress);
    QCoro::Task<TextProcessResult> runTextProcess(QStringList args, QString executable, QString label,
                                                  std::chrono::milliseconds timeout,
                                                  std::optional<QString> jobId = std::nullopt);
    QCoro::Task<std::optional<QString>> ffmpegPath();
    // The ffmpeg path, or none after sending "FFmpeg binary not found".
    QCoro::Task<std::optional<QString>> requireFfmpeg(std::shared_ptr<RunSink> sink);
    // The start event; the job's log starts over.
    void announceStart(RunSink& sink, const QString& jobId);
    // Two ffmpeg runs reported as the two halves of one operation, then the output check; false
    // after a failure (already sent) or when the listener left.
    QCoro::Task<bool> runHalves(std::shared_ptr<RunSink> sink, QList<QStringList> passes, QString ffmpeg,
                                QString jobId, qint64 totalMs, QString workingDirectory, QString passLog,
                                QString output, QString completedLog);
    QCoro::Task<std::optional<std::chrono::milliseconds>> probedDuration(QString input, QString failureLog);
    void appendJobLog(const QString& jobId, const QString& line);
    void logCommand(const QString& jobId, const QString& executable, const QStringList& args);
    void forgetProcess(const QString& jobId, const std::shared_ptr<QProcess>& process);
    // A fresh private folder (mkdtemp) in the work folder; FileSystemException when none can be made.
    QString makeWorkFolder(const QString& prefix) const;

    QCoro::Task<void> convertBody(std::shared_ptr<RunSink> sink, QString ffmpeg, ConversionConfig config,
                                  std::optional<std::chrono::milliseconds> duration, QString input, QString jobId,
                                  QString output);
    QCoro::Task<void> convertSinglePass(std::shared_ptr<RunSink> sink, const ConversionConfig& config,
                                        std::optional<std::chrono::milliseconds> duration, QString ffmpeg,
                                        QString input, QString jobId, QString output, qint64 totalMs);
    QCoro::Task<void> convertTwoPass(std::shared_ptr<RunSink> sink, const ConversionConfig& config, QString ffmpeg,
                                     QString input, QString jobId, QString output, qint64 totalMs);
    QCoro::Task<void> stabilizeBody(std::shared_ptr<RunSink> sink, QString ffmpeg, ConversionConfig config,
                                    std::optional<std::chrono::milliseconds> duration, QString input, QString jobId,
                                    QString output);
    QCoro::Task<void> concatBody(std::shared_ptr<RunSink> sink, ConversionConfig config, QStringList inputs,
                                 QString jobId, QString output, std::optional<std::chrono::milliseconds> duration);
    QCoro::Task<void> transitionsBody(std::shared_ptr<RunSink> sink, ConversionConfig config, QStringList inputs,
                                      QString jobId, QString output, double transitionSeconds);
    QCoro::Task<void> muxBody(std::shared_ptr<RunSink> sink, QString ffmpeg, ConversionConfig config,
                              std::optional<std::chrono::milliseconds> duration, QString input, QString jobId,
                              QString output);
    QCoro::Task<void> deepFilterBody(std::shared_ptr<RunSink> sink, QString ffmpeg, ConversionConfig config,
                                     std::optional<std::chrono::milliseconds> duration, QString input, QString jobId,
                                     QString output);
    QCoro::Task<void> splitBody(std::shared_ptr<RunSink> sink, std::optional<std::chrono::milliseconds> duration,
                                QString input, qint64 interval, QString jobId, QString outputFolder, bool asFrames,
                                std::optional<QString> imageExt);
    QCoro::Task<std::optional<QString>> extractOneFile(QStringList args, QString jobId, QString output,
                                                       QString startLine, QString label, QString what);
    QCoro::Task<std::optional<QString>> extractAndCacheInputThumbnail(QString cached, QString input);

    static QCoro::Task<void> terminateProcess(std::shared_ptr<QProcess> process);

    ToolPath m_toolPath;
    std::shared_ptr<const FFmpegCommandBuilder> m_builder;
    ProcessStarter m_startProcess;
    QString m_tempDir;
    QString m_thumbnailCacheDir;
    std::shared_ptr<HwEncoderResults> m_hwResults;
    std::unique_ptr<HwEncoderProbe> m_hwProbe;
    QHash<QString, ActiveProcess> m_activeProcesses;
    QHash<QString, QStringList> m_jobLogs;
    QHash<QString, QFuture<std::optional<QString>>> m_thumbnailJobs;
    OneShotSignal m_thumbnailChain;
};

} // namespace tarvo
