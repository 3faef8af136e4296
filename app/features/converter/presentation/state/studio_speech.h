#pragma once

#include "features/converter/domain/entities/whisper_progress.h"
#include "features/converter/domain/services/subtitle_utils.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

class WhisperService;

// The recognition running now, for the studio that shows its file.
struct StudioSpeechStatus {
    bool running = false;
    QString inputPath;
    double progress = 0.0;
    QString stage;
    bool operator==(const StudioSpeechStatus&) const = default;
};

// How a recognition ended, for the studio that shows its file: the lines of the new track in its
// language, or the message to show instead.
struct StudioSpeechOutcome {
    QString inputPath;
    QString lang;
    QList<SubtitleLine> lines;
    std::optional<QString> error;
    std::optional<QString> info;
};

// The one speech recognition at a time of a speech service. It lives as long as a studio holds it
// or a recognition runs, not as long as one studio: the studio is built anew on every visit and on
// a theme or language switch, and the studio built next shows the running recognition, can stop it
// and receives its track.
class StudioSpeechNotifier : public QObject, public std::enable_shared_from_this<StudioSpeechNotifier> {
    Q_OBJECT
public:
    // The service's recognition; a new one when nothing holds it. None without a service.
    static std::shared_ptr<StudioSpeechNotifier> of(const std::shared_ptr<WhisperService>& service);
    explicit StudioSpeechNotifier(std::shared_ptr<WhisperService> service);
    ~StudioSpeechNotifier() override;

    const StudioSpeechStatus& status() const { return m_status; }

    // Installs what is missing, runs the engine on input and reads its result. Refused (none) while a
    // recognition runs; none too when it was stopped. Otherwise the outcome, also signalled.
    QCoro::Task<std::optional<StudioSpeechOutcome>> run(QString ffmpeg, QString input, QString lang, WhisperQuality quality,
                                                        bool translate);
    // Kills the engine; the recognition ends without an outcome and without a message.
    void stop();

Q_SIGNALS:
    void statusChanged();
    void finished(const StudioSpeechOutcome& outcome);

private:
    void report(int run, std::optional<double> fraction, std::optional<QString> stage);
    void end(int run);

    std::shared_ptr<WhisperService> m_service;
    StudioSpeechStatus m_status;
    // The number of the current run; a stopped run's late events carry an older one.
    int m_run = 0;
};

} // namespace tarvo
