/*
 * Declares the repository that stands between the converter's domain interface and the data source
 * doing the work. Long operations return a shared ConversionRun, which the caller starts, listens
 * to and may cancel, while probing and extraction return awaitable tasks. Job logs and cancelling
 * by id are plain synchronous calls keyed by the job id given when the work was requested. The
 * only state is the shared data source.
 */
#pragma once

#include "features/converter/data/datasources/conversion_datasource.h"
#include "features/converter/domain/repositories/conversion_repository.h"

#include <memory>

namespace tarvo {

// The engine behind ConversionRepository: forwards to the data source and, for the operations
// that write one output file, deletes the partial file after a failure the listener stayed for.
class ConversionRepositoryImpl : public ConversionRepository {
public:
    // The pointer must not be null: the forwarding methods dereference it without a check.
    explicit ConversionRepositoryImpl(std::shared_ptr<ConversionDatasource> datasource)
        : m_datasource(std::move(datasource))
    {
    }

    std::shared_ptr<ConversionRun> convertFile(const ConversionJobInput& job) override;
    std::shared_ptr<ConversionRun> stabilizeFile(const ConversionJobInput& job) override;
    // Unlike the single-file calls, the joining calls take their inputs, id and output separately
    // instead of a ConversionJobInput.
    std::shared_ptr<ConversionRun> concatFiles(const ConversionConfig& config, const QStringList& inputs,
                                               const QString& jobId, const QString& output,
                                               std::optional<std::chrono::milliseconds> duration) override;
    std::shared_ptr<ConversionRun> concatWithTransitions(const ConversionConfig& config, const QStringList& inputs,
                                                         const QString& jobId, const QString& output,
                                                         double transitionSeconds) override;
    std::shared_ptr<ConversionRun> muxSubtitleTracks(const ConversionConfig& config,
                                                     std::optional<std::chrono::milliseconds> duration,
                                                     const QString& input, const QString& jobId,
                                                     const QString& output) override;
    std::shared_ptr<ConversionRun> denoiseWithDeepFilter(const ConversionJobInput& job) override;
    std::shared_ptr<ConversionRun> splitVideo(std::optional<std::chrono::milliseconds> duration, const QString& input,
                                              qint64 intervalSeconds, const QString& jobId, const QString& outputFolder,
                                              bool asFrames, std::optional<QString> imageExt) override;
    // The strings are taken by value, so the caller's originals need not outlive the call while
    // the task is pending.
    QCoro::Task<std::optional<QString>> extractSubtitles(QString input, QString jobId, QString output,
                                                         qint64 track) override;
    QCoro::Task<std::optional<QString>> extractThumbnail(QString input, QString jobId, QString output,
                                                         double seconds) override;
    std::optional<QString> getJobLog(const QString& jobId) const override;
    void clearJobLog(const QString& jobId) override;
    QCoro::Task<MediaInfo> probeFile(QString path) override;
    QCoro::Task<std::optional<QString>> getOrExtractInputThumbnail(QString input) override;
    void cancelConversion(const QString& jobId) override;

    // Returns a reference to the member, valid only while this repository lives. Copy the
    // shared_ptr to keep the data source longer.
    const std::shared_ptr<ConversionDatasource>& datasource() const { return m_datasource; }

private:
    // Shared, so the data source can outlive this repository when another owner holds it.
    std::shared_ptr<ConversionDatasource> m_datasource;
};

} // namespace tarvo
