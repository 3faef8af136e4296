// The studio's speech recognition into a subtitle track.
#include "core/l10n/l10n.h"
#include "features/converter/presentation/state/studio_speech.h"
#include "features/converter/presentation/state/studio_workspace.h"

#include <cmath>

namespace tarvo {

namespace {

// Joins a short key to the transcription prefix, so "done" gives
// "converter.studio.transcribe.done". The result is a lookup key, and l10n or l10nPlural still has
// to turn it into text.
QString studioSpeechKey(const char* key)
{
    return QStringLiteral("converter.studio.transcribe.") + QLatin1String(key);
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

// Guesses the time as the media length in seconds times a factor for the quality. A 600 s file at
// balanced gives 600 * 4.0 = 2400 s of work, shown as 40 minutes; at fast it is 960 s, shown as
// 16. An unknown length, or one under a second, gives an empty string.
QString StudioWorkspace::sttEta() const
{
    const qint64 seconds = m_state.info && m_state.info->duration ? m_state.info->duration->count() / 1000 : 0;
    if (seconds < 1)
        return {};
    const double factor = m_state.sttQuality == WhisperQuality::fast ? 1.6 : m_state.sttQuality == WhisperQuality::balanced ? 4.0 : 10.0;
    const double work = double(seconds) * factor;
    // From 90 s up the rounded count is at least 2 (90 / 60 = 1.5, rounded to 2); shorter work
    // gets the text without a number.
    if (work >= 90)
        return l10n(studioSpeechKey("etaMinutes"), {{QStringLiteral("count"), QString::number(std::llround(work / 60.0))}});
    return l10n(studioSpeechKey("etaMinute"));
}

// Writes into the state it is given and publishes nothing. A run on another file counts as not
// transcribing here, and progress and stage then keep their former values.
void StudioWorkspace::applySpeechStatus(StudioState& state) const
{
    if (!m_speech) {
        state.transcribing = false;
        return;
    }
    const StudioSpeechStatus& status = m_speech->status();
    state.transcribing = status.running && state.filePath && *state.filePath == status.inputPath;
    if (state.transcribing) {
        state.sttProgress = status.progress;
        state.sttStage = status.stage;
    }
}

void StudioWorkspace::cancelTranscribe()
{
    // Whichever studio started it: the engine is killed and nothing lands.
    if (m_speech)
        m_speech->stop();
}

QCoro::Task<> StudioWorkspace::transcribe(QString lang)
{
    // One recognition at a time: a run started for another file blocks this one too.
    if (!m_state.filePath || (m_speech && m_speech->status().running))
        co_return;
    // The coroutine keeps its own handle to the flag, because after a co_await the studio may be
    // gone and its members must not be touched before this is tested.
    auto shown = m_shown;
    const QString input = *m_state.filePath;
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
    // A build without speech recognition has no engine to offer.
    if (!m_speech) {
        message(StudioMessageKind::error, l10n(studioSpeechKey("engineFailed")));
        co_return;
    }
    // The recognition is the notifier's: it goes on when this studio is rebuilt, and the next one
    // takes its track.
    std::shared_ptr<StudioSpeechNotifier> speech = m_speech;
    m_awaitingSpeech = true;
    // The input path was fixed before the ffmpeg lookup, while quality and translation are read
    // here, after it.
    QCoro::Task<std::optional<StudioSpeechOutcome>> running =
        speech->run(*ffmpeg, input, lang, m_state.sttQuality, m_state.sttTranslate);
    const std::optional<StudioSpeechOutcome> outcome = co_await running;
    if (!*shown)
        co_return;
    m_awaitingSpeech = false;
    if (!outcome)
        co_return;
    QCoro::Task<> adopting = adoptSpeechOutcome(*outcome);
    co_await adopting;
}

// Checks for an error first, then for an empty result, and only then adds a track.
QCoro::Task<> StudioWorkspace::adoptSpeechOutcome(StudioSpeechOutcome outcome)
{
    // A studio showing another file by now leaves the result alone.
    if (!*m_shown || !m_state.filePath || *m_state.filePath != outcome.inputPath)
        co_return;
    if (outcome.error) {
        message(StudioMessageKind::error, *outcome.error);
        co_return;
    }
    if (outcome.lines.isEmpty()) {
        if (outcome.info)
            message(StudioMessageKind::info, *outcome.info);
        co_return;
    }
    auto shown = m_shown;
    const int count = int(outcome.lines.size());
    StudioState next = m_state;
    // No source index, and both loaded and edited set: loadTrackLines then has nothing to fetch,
    // and applySubTracks writes the lines out as a file.
    next.subTracks << StudioSubTrack{outcome.lang, std::nullopt, true, true, outcome.lines};
    publish(next);
    // Read after publish, so the last index is the track just added.
    QCoro::Task<> opening = openTrack(int(m_state.subTracks.size()) - 1);
    co_await opening;
    if (!*shown)
        co_return;
    message(StudioMessageKind::info, l10nPlural(studioSpeechKey("done"), count, {{QStringLiteral("count"), QString::number(count)}}));
}

} // namespace tarvo
