/*
 * Declares the abstract interface through which conversions, splits, extractions and probes are
 * requested, so callers depend on no concrete engine. Longer jobs return a shared run that the
 * caller has to start, while extractions and probes return a coroutine task to await. The job id
 * links a request to its later log and cancel calls.
 */
#pragma once

#include "core/conversion/conversion_config.h"
#include "features/converter/domain/entities/conversion_run.h"
#include "features/converter/domain/entities/media_info.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvo {

// What one job hands to the engine.
struct ConversionJobInput {
    // Plays the part of the jobId argument in the methods that take no job struct.
    QString id;
    ConversionConfig config;
    // Empty means that no length was given, which is different from a length of zero.
    std::optional<std::chrono::milliseconds> duration;
    QString inputPath;
    QString outputPath;
};

// The engine as the queue and the studio reach it. Streaming operations hand back a run that
// does nothing before start(); the ones that write one output file delete it after a failure
// the listener stayed for.
class ConversionRepository {
public:
    // Virtual, so deleting an implementation through a pointer to this interface runs its own
    // destructor.
    virtual ~ConversionRepository() = default;

    virtual std::shared_ptr<ConversionRun> convertFile(const ConversionJobInput& job) = 0;
    virtual std::shared_ptr<ConversionRun> stabilizeFile(const ConversionJobInput& job) = 0;
    virtual std::shared_ptr<ConversionRun> concatFiles(const ConversionConfig& config, const QStringList& inputs,
                                                       const QString& jobId, const QString& output,
                                                       std::optional<std::chrono::milliseconds> duration) = 0;
    virtual std::shared_ptr<ConversionRun> concatWithTransitions(const ConversionConfig& config,
                                                                 const QStringList& inputs, const QString& jobId,
                                                                 const QString& output, double transitionSeconds) = 0;
    // Input, job id and output are neighbouring strings of the same type, so swapped arguments
    // would still compile.
    virtual std::shared_ptr<ConversionRun> muxSubtitleTracks(const ConversionConfig& config,
                                                             std::optional<std::chrono::milliseconds> duration,
                                                             const QString& input, const QString& jobId,
                                                             const QString& output) = 0;
    // Noise removal through the outside engine; its failures delete nothing (the queue does).
    virtual std::shared_ptr<ConversionRun> denoiseWithDeepFilter(const ConversionJobInput& job) = 0;
    // Writes to a folder, not to one file. Default arguments follow the static type of the call,
    // so an override that declares different ones would behave differently when called directly.
    virtual std::shared_ptr<ConversionRun> splitVideo(std::optional<std::chrono::milliseconds> duration,
                                                      const QString& input, qint64 intervalSeconds,
                                                      const QString& jobId, const QString& outputFolder,
                                                      bool asFrames = false,
                                                      std::optional<QString> imageExt = std::nullopt) = 0;
    // Parameters of the tasks are taken by value because a coroutine can outlive the caller's
    // strings; references could dangle after a suspension.
    virtual QCoro::Task<std::optional<QString>> extractSubtitles(QString input, QString jobId, QString output,
                                                                 qint64 track) = 0;
    virtual QCoro::Task<std::optional<QString>> extractThumbnail(QString input, QString jobId, QString output,
                                                                 double seconds) = 0;
    virtual std::optional<QString> getJobLog(const QString& jobId) const = 0;
    virtual void clearJobLog(const QString& jobId) = 0;
    virtual QCoro::Task<MediaInfo> probeFile(QString path) = 0;
    virtual QCoro::Task<std::optional<QString>> getOrExtractInputThumbnail(QString input) = 0;
    // Returns nothing, so the caller is not told here whether the id matched a job.
    virtual void cancelConversion(const QString& jobId) = 0;
};

} // namespace tarvo
