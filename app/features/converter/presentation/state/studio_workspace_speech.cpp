// The studio's speech recognition into a subtitle track.
#include "core/l10n/l10n.h"
#include "features/converter/data/services/whisper_service.h"
#include "features/converter/domain/entities/subtitle_languages.h"
#include "features/converter/domain/services/subtitle_utils.h"
#include "features/converter/presentation/state/studio_workspace.h"

#include <QFile>
#include <QStringDecoder>

#include <cmath>

namespace tarvo {

namespace {

QString studioSpeechKey(const char* key)
{
    return QStringLiteral("converter.studio.transcribe.") + QLatin1String(key);
}

QString studioQualityWord(WhisperQuality quality)
{
    switch (quality) {
    case WhisperQuality::fast:
        return QStringLiteral("Fast");
    case WhisperQuality::balanced:
        return QStringLiteral("Balanced");
    case WhisperQuality::best:
        return QStringLiteral("Best");
    }
    return {};
}

} // namespace

void StudioWorkspace::setSttQuality(WhisperQuality quality)
{
    StudioState next = m_state;
    next.sttQuality = quality;
    publish(next);
}

void StudioWorkspace::setSttTranslate(bool on)
{
    StudioState next = m_state;
    next.sttTranslate = on;
    publish(next);
}

QString StudioWorkspace::sttEta() const
{
    const qint64 seconds = m_state.info && m_state.info->duration ? m_state.info->duration->count() / 1000 : 0;
    if (seconds < 1)
        return {};
    const double factor = m_state.sttQuality == WhisperQuality::fast ? 1.6 : m_state.sttQuality == WhisperQuality::balanced ? 4.0 : 10.0;
    const double work = double(seconds) * factor;
    if (work >= 90)
        return l10n(studioSpeechKey("etaMinutes"), {{QStringLiteral("count"), QString::number(std::llround(work / 60.0))}});
    return l10n(studioSpeechKey("etaMinute"));
}

void StudioWorkspace::cancelTranscribe()
{
    if (m_sttStopped)
        *m_sttStopped = true;
    if (m_deps.whisper)
        m_deps.whisper->cancel();
    if (!*m_shown || !m_state.transcribing)
        return;
    StudioState next = m_state;
    next.transcribing = false;
    publish(next);
}

QCoro::Task<> StudioWorkspace::transcribe(QString lang)
{
    if (!m_state.filePath || m_state.transcribing)
        co_return;
    auto shown = m_shown;
    const QString input = *m_state.filePath;
    std::shared_ptr<WhisperService> service = m_deps.whisper;
    std::optional<QString> ffmpeg;
    if (m_deps.ffmpegPath) {
        QCoro::Task<std::optional<QString>> looking = m_deps.ffmpegPath();
        ffmpeg = co_await looking;
    }
    if (!*shown)
        co_return;
    if (!ffmpeg || ffmpeg->isEmpty()) {
        message(StudioMessageKind::error, l10n(QStringLiteral("converter.studio.error.ffmpegMissing")));
        co_return;
    }
    auto stopped = std::make_shared<bool>(false);
    m_sttStopped = stopped;
    auto progress = [this, shown, stopped](std::optional<double> fraction, std::optional<QString> stage, std::optional<bool> running) {
        if (!*shown || *stopped)
            return;
        StudioState next = m_state;
        if (fraction)
            next.sttProgress = *fraction;
        if (stage)
            next.sttStage = *stage;
        if (running)
            next.transcribing = *running;
        publish(next);
    };
    progress(0.0, l10n(studioSpeechKey("stagePreparing")), true);
    const WhisperQuality quality = m_state.sttQuality;
    const bool translate = m_state.sttTranslate;
    // An engine is the user's own install: without one (or without the service) the step ends here.
    bool engine = service && service->hasEngine();
    if (service && !engine) {
        progress(std::nullopt, l10n(studioSpeechKey("stageEngine")), std::nullopt);
        QCoro::Task<bool> ensuring = service->ensureEngine([progress](double f) { progress(f * 0.5, std::nullopt, std::nullopt); });
        engine = co_await ensuring;
    }
    if (!*shown || *stopped)
        co_return;
    if (!engine) {
        progress(std::nullopt, std::nullopt, false);
        message(StudioMessageKind::error, l10n(studioSpeechKey("engineFailed")));
        co_return;
    }
    if (!service->hasModel(quality)) {
        progress(std::nullopt, l10n(studioSpeechKey("stageModel"), {{QStringLiteral("quality"), studioQualityWord(quality)}}), std::nullopt);
        QCoro::Task<bool> ensuring = service->ensureModel(quality, [progress](double f) { progress(0.5 + f * 0.5, std::nullopt, std::nullopt); });
        const bool model = co_await ensuring;
        if (!*shown || *stopped)
            co_return;
        if (!model) {
            progress(std::nullopt, std::nullopt, false);
            message(StudioMessageKind::error, l10n(studioSpeechKey("modelFailed")));
            co_return;
        }
    }
    if (!*shown || *stopped)
        co_return;
    progress(0.0, l10n(studioSpeechKey("stageListening")), std::nullopt);
    const std::optional<SubtitleLanguage> known = lang == QLatin1String("und") ? std::nullopt : subtitleLanguage(lang);
    const QString engineLanguage = known && !known->code.isEmpty() ? known->code : QStringLiteral("auto");
    QCoro::Task<WhisperProgress> running =
        service->transcribe(*ffmpeg, engineLanguage, input, quality, translate, [progress](const WhisperProgress& event) {
            if (!event.error)
                progress(event.fraction, event.stage.isEmpty() ? std::nullopt : std::optional<QString>(event.stage), std::nullopt);
        });
    const WhisperProgress outcome = co_await running;
    if (!*shown || *stopped)
        co_return;
    progress(std::nullopt, std::nullopt, false);
    if (outcome.error) {
        if (*outcome.error != QLatin1String("Cancelled"))
            message(StudioMessageKind::error, *outcome.error);
        co_return;
    }
    if (!outcome.srtPath)
        co_return;
    QList<SubtitleLine> lines;
    QFile file(*outcome.srtPath);
    if (file.open(QIODevice::ReadOnly)) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(file.readAll());
        if (!decoder.hasError()) {
            try {
                lines = parseSubtitles(text);
            } catch (const std::exception&) {
                lines.clear();
            }
        }
    }
    if (lines.isEmpty()) {
        message(StudioMessageKind::info, l10n(studioSpeechKey("noSpeech")));
        co_return;
    }
    StudioState next = m_state;
    next.subTracks << StudioSubTrack{translate ? QStringLiteral("eng") : lang, std::nullopt, true, true, lines};
    publish(next);
    QCoro::Task<> opening = openTrack(int(m_state.subTracks.size()) - 1);
    co_await opening;
    if (!*shown)
        co_return;
    message(StudioMessageKind::info, l10nPlural(studioSpeechKey("done"), int(lines.size()),
                                                         {{QStringLiteral("count"), QString::number(lines.size())}}));
}

} // namespace tarvo
