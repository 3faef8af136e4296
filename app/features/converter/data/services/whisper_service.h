#pragma once

#include "features/converter/domain/entities/whisper_progress.h"

#include <QCoroTask>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace tarvo {

// Speech to subtitles on this machine: ffmpeg takes the sound out as 16 kHz mono WAV, the
// recognition engine "whisper-cli" writes an SRT. The engine is the user's own install
// (<support>/whisper/bin, else PATH: no build of it is published for this system); speech models
// are downloaded from the model hub into <support>/whisper/models. One recognition at a time.
class WhisperService {
public:
    using Progress = std::function<void(double)>;
    using Listener = std::function<void(const WhisperProgress&)>;

    static constexpr qint64 kModelFloorBytes = 20'971'520;
    static inline const QString kDefaultModelHub =
        QStringLiteral("https://huggingface.co/ggerganov/whisper.cpp/resolve/main/");

    // modelHub: the folder address the model files are fetched from (a trailing "/" is added).
    explicit WhisperService(QString modelHub = kDefaultModelHub);
    ~WhisperService();
    WhisperService(const WhisperService&) = delete;
    WhisperService& operator=(const WhisperService&) = delete;

    bool hasEngine() const;
    // Nothing is downloaded: true when an engine is there, else false with the reason logged.
    QCoro::Task<bool> ensureEngine(Progress progress = {});
    bool hasModel(WhisperQuality quality) const;
    QCoro::Task<bool> ensureModel(WhisperQuality quality, Progress progress = {});
    QString modelPath(WhisperQuality quality) const;
    QString root() const;

    // Every event goes to the listener; the final one is also the answer. Never throws.
    QCoro::Task<WhisperProgress> transcribe(QString ffmpegPath, QString language, QString inputPath,
                                            WhisperQuality quality, bool translate, Listener listener = {});
    void cancel();

    static int threadsFor(int logicalProcessors);
    static QStringList engineArguments(const QString& model, const QString& wav, const QString& outBase,
                                       const QString& language, bool translate, int threads);
    // The overall fraction of one engine progress line, or none.
    static std::optional<double> fractionOfLine(const QString& line);

private:
    QString enginePath() const;
    QCoro::Task<bool> download(QUrl address, QString target, qint64 minimumBytes, Progress progress);
    QCoro::Task<WhisperProgress> recognise(QString ffmpegPath, QString language, QString inputPath,
                                           WhisperQuality quality, bool translate, Listener listener, QString folder);

    QString m_modelHub;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QPointer<QProcess> m_process;
};

} // namespace tarvo
