/*
 * Forwards conversion requests to the data source and wraps some of the returned runs in a guard
 * that removes partial output. Converting, stabilizing and both kinds of joining go through
 * guarded(); denoising, subtitle muxing and splitting return the data source's run unchanged. The
 * guard relays events from the inner run to its own listeners, and after a failed finish it
 * deletes the output file unless the run was cancelled or destroyed by a listener. Probing,
 * extraction and job log calls pass straight through and keep no state here.
 */
#include "features/converter/data/repositories/conversion_repository_impl.h"

#include <QFile>
#include <QPointer>

namespace tarvo {

namespace {

// Passes the inner run's events on; after a failure that its listener stayed for, the partial
// output goes.
class OutputGuardRun : public ConversionRun {
public:
    // The signals are connected here, before a caller can reach start(), so events sent during
    // start() are not missed. Each connection has this object as its context, so Qt drops it when
    // the guard is destroyed, even if the inner run lives on elsewhere.
    OutputGuardRun(std::shared_ptr<ConversionRun> inner, QString output)
        : m_inner(std::move(inner)), m_output(std::move(output))
    {
        connect(m_inner.get(), &ConversionRun::progress, this, [this](const ConversionProgress& e) { report(e); });
        connect(m_inner.get(), &ConversionRun::finished, this, [this](const ConversionProgress& e) {
            // A listener may release the last reference to this run while report() is executing.
            // The QPointer then turns null, and the check below stops before isCancelled() or
            // m_output is read from a destroyed object.
            QPointer<OutputGuardRun> self(this);
            // Reporting comes before the removal, so a listener handles the failure while the
            // partial file is still on disk. If it drops the run at that point, the file stays.
            report(e);
            if (self && e.error && !isCancelled() && QFile::exists(m_output))
                QFile::remove(m_output);
        });
        connect(m_inner.get(), &ConversionRun::ended, this, [this] { markEnded(); });
    }

    void start() override { m_inner->start(); }
    void cancel() override
    {
        // The flag is set before the inner run is told to stop. Should that run report a failed
        // finish from inside cancel(), the handler above already sees a cancelled run and leaves
        // the file alone.
        markCancelled();
        m_inner->cancel();
    }

private:
    // Shared ownership keeps the wrapped run alive for as long as the guard exists, so a caller
    // needs to hold only the guard.
    std::shared_ptr<ConversionRun> m_inner;
    QString m_output;
};

std::shared_ptr<ConversionRun> guarded(std::shared_ptr<ConversionRun> inner, const QString& output)
{
    return std::make_shared<OutputGuardRun>(std::move(inner), output);
}

} // namespace

std::shared_ptr<ConversionRun> ConversionRepositoryImpl::convertFile(const ConversionJobInput& job)
{
    // The same path goes to the data source and to the guard; they must match, or a failure would
    // remove a different file from the one being written.
    return guarded(m_datasource->convert(job.config, job.duration, job.inputPath, job.id, job.outputPath), job.outputPath);
}

std::shared_ptr<ConversionRun> ConversionRepositoryImpl::denoiseWithDeepFilter(const ConversionJobInput& job)
{
    return m_datasource->denoiseWithDeepFilter(job.config, job.duration, job.inputPath, job.id, job.outputPath);
}

std::shared_ptr<ConversionRun> ConversionRepositoryImpl::stabilizeFile(const ConversionJobInput& job)
{
    return guarded(m_datasource->stabilize(job.config, job.duration, job.inputPath, job.id, job.outputPath),
                   job.outputPath);
}

std::shared_ptr<ConversionRun> ConversionRepositoryImpl::concatFiles(const ConversionConfig& config,
                                                                     const QStringList& inputs, const QString& jobId,
                                                                     const QString& output,
                                                                     std::optional<std::chrono::milliseconds> duration)
{
    return guarded(m_datasource->concat(config, inputs, jobId, output, duration), output);
}

std::shared_ptr<ConversionRun> ConversionRepositoryImpl::concatWithTransitions(const ConversionConfig& config,
                                                                               const QStringList& inputs,
                                                                               const QString& jobId,
                                                                               const QString& output,
                                                                               double transitionSeconds)
{
    return guarded(m_datasource->concatWithTransitions(config, inputs, jobId, output, transitionSeconds), output);
}

std::shared_ptr<ConversionRun> ConversionRepositoryImpl::muxSubtitleTracks(
    const ConversionConfig& config, std::optional<std::chrono::milliseconds> duration, const QString& input,
    const QString& jobId, const QString& output)
{
    return m_datasource->muxSubtitleTracks(config, duration, input, jobId, output);
}

std::shared_ptr<ConversionRun> ConversionRepositoryImpl::splitVideo(std::optional<std::chrono::milliseconds> duration,
                                                                    const QString& input, qint64 intervalSeconds,
                                                                    const QString& jobId, const QString& outputFolder,
                                                                    bool asFrames, std::optional<QString> imageExt)
{
    // The destination is a folder holding several results, so the guard, which removes a single
    // file, is not applied.
    return m_datasource->splitVideo(duration, input, intervalSeconds, jobId, outputFolder, asFrames, std::move(imageExt));
}

QCoro::Task<std::optional<QString>> ConversionRepositoryImpl::extractSubtitles(QString input, QString jobId,
                                                                               QString output, qint64 track)
{
    // This is an ordinary function, not a coroutine: it has no co_await, and the caller awaits the
    // data source's own task. The strings arrive by value so that they can be moved on.
    return m_datasource->extractSubtitles(std::move(input), std::move(jobId), std::move(output), track);
}

QCoro::Task<std::optional<QString>> ConversionRepositoryImpl::extractThumbnail(QString input, QString jobId,
                                                                               QString output, double seconds)
{
    return m_datasource->extractThumbnail(std::move(input), std::move(jobId), std::move(output), seconds);
}

std::optional<QString> ConversionRepositoryImpl::getJobLog(const QString& jobId) const
{
    return m_datasource->getJobLog(jobId);
}

void ConversionRepositoryImpl::clearJobLog(const QString& jobId)
{
    m_datasource->clearJobLog(jobId);
}

QCoro::Task<MediaInfo> ConversionRepositoryImpl::probeFile(QString path)
{
    return m_datasource->probeMediaInfo(std::move(path));
}

QCoro::Task<std::optional<QString>> ConversionRepositoryImpl::getOrExtractInputThumbnail(QString input)
{
    return m_datasource->getOrExtractInputThumbnail(std::move(input));
}

void ConversionRepositoryImpl::cancelConversion(const QString& jobId)
{
    // Cancels by job id at the data source. The guard's own cancelled flag is set only through
    // cancel() on the run object.
    m_datasource->cancelConversion(jobId);
}

} // namespace tarvo
