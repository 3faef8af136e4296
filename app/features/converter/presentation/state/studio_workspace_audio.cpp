// The studio's sound tools that need more than a recipe: the silence scan and the music choice.
#include "core/l10n/localization.h"
#include "core/process/process_helper.h"
#include "features/converter/domain/services/studio_recipes.h"
#include "features/converter/presentation/state/studio_workspace.h"

namespace tarvo {

// Decodes the file through ffmpeg's silence filter and parses the ranges out of its log text. The
// level and the duration come from the current state, not from path, so path has to be the
// selected file. Exceptions are left to the callers, which both catch them.
QCoro::Task<QList<StudioMsRange>> StudioWorkspace::detectSilence(QString path)
{
    std::optional<QString> ffmpeg;
    if (m_deps.ffmpegPath) {
        QCoro::Task<std::optional<QString>> finding = m_deps.ffmpegPath();
        ffmpeg = co_await finding;
    }
    if (!ffmpeg)
        co_return QList<StudioMsRange>();
    const qint64 durationMs = m_state.source().durationMs();
    // The null muxer throws the decoded output away; only the filter's report on stderr matters,
    // and -nostats keeps progress lines out of it.
    QCoro::Task<ProcessResult> running = ProcessHelper::runDirect(
        *ffmpeg, {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-i"), path, QStringLiteral("-af"),
                  studioSilenceFilter(m_state.settings.desilenceLevel), QStringLiteral("-f"), QStringLiteral("null"),
                  QStringLiteral("-")});
    const ProcessResult result = co_await running;
    co_return studioParseSilences(result.stderrText, durationMs);
}

QCoro::Task<> StudioWorkspace::analyzeSilencePreview()
{
    if (!m_state.filePath || m_state.silenceScanning)
        co_return;
    // Only a known lack of audio stops the scan; a file without probed info is still tried.
    if (m_state.info && !m_state.info->hasAudio) {
        message(StudioMessageKind::warning, l10n(QStringLiteral("converter.studio.error.noAudioToScan")));
        co_return;
    }
    // This copy keeps the flag alive across the await, so it can be tested before any member is
    // touched.
    auto shown = m_shown;
    const int generation = m_state.fileGen;
    const StudioSilenceLevel level = m_state.settings.desilenceLevel;
    StudioState scanning = m_state;
    scanning.silenceScanning = true;
    publish(scanning);
    QList<StudioMsRange> found;
    // A throw must not leave the coroutine here: silenceScanning would stay set and block later
    // scans and desilenceConfig. It leaves found empty instead.
    try {
        QCoro::Task<QList<StudioMsRange>> detecting = detectSilence(*m_state.filePath);
        found = co_await detecting;
    } catch (...) {
    }
    if (!*shown)
        co_return;
    // Starts from the state as it is now; publishing the earlier copy would undo edits made during
    // the scan. The flag is cleared even when the result is dropped.
    StudioState next = m_state;
    next.silenceScanning = false;
    // A scan of another file or level is not this one's preview.
    if (next.fileGen == generation && next.settings.desilenceLevel == level)
        next.silences = found;
    publish(next);
}

QCoro::Task<> StudioWorkspace::analyzeLoudness()
{
    // A second press while one measurement runs is not a second measurement.
    if (!m_state.filePath || m_state.loudnessBusy)
        co_return;
    auto shown = m_shown;
    const int generation = m_state.fileGen;
    const QString path = *m_state.filePath;
    StudioState busy = m_state;
    busy.loudnessBusy = true;
    publish(busy);
    std::optional<double> lufs;
    try {
        std::optional<QString> ffmpeg;
        if (m_deps.ffmpegPath) {
            QCoro::Task<std::optional<QString>> finding = m_deps.ffmpegPath();
            ffmpeg = co_await finding;
        }
        if (ffmpeg) {
            // With print_format=json, loudnorm writes its measurements to stderr as it finishes,
            // and no output file is made.
            QCoro::Task<ProcessResult> running = ProcessHelper::runDirect(
                *ffmpeg, {QStringLiteral("-hide_banner"), QStringLiteral("-i"), path, QStringLiteral("-af"),
                          QStringLiteral("loudnorm=print_format=json"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
            const ProcessResult result = co_await running;
            lufs = studioLoudnessFromReport(result.stderrText);
        }
    } catch (...) {
        lufs.reset();
    }
    if (!*shown)
        co_return;
    StudioState done = m_state;
    done.loudnessBusy = false;
    // A measurement of the file before is not this one's.
    if (done.fileGen == generation)
        done.loudnessLufs = lufs;
    publish(done);
    // A missing ffmpeg, a throw and an unreadable report all end here with lufs empty. After a
    // change of file nothing is said.
    if (!lufs && m_state.fileGen == generation)
        message(StudioMessageKind::info, l10n(QStringLiteral("converter.studio.loudness.readFailed")));
}

// Builds the job from the preview's silences, or from a scan of its own when there are none. An
// empty result means there is nothing to queue. A file must be selected, since filePath is
// dereferenced unchecked.
QCoro::Task<std::optional<ConversionConfig>> StudioWorkspace::desilenceConfig()
{
    // A scan already running (the preview's, or one a first press started) is not started again,
    // and a second press queues nothing of its own.
    if (m_state.silenceScanning)
        co_return std::nullopt;
    auto shown = m_shown;
    const int generation = m_state.fileGen;
    QList<StudioMsRange> silences;
    // An empty list still counts as scanned: it starts no new scan and ends at the message that no
    // silence was found.
    if (m_state.silences) {
        silences = *m_state.silences;
    } else {
        StudioState scanning = m_state;
        scanning.silenceScanning = true;
        publish(scanning);
        try {
            QCoro::Task<QList<StudioMsRange>> detecting = detectSilence(*m_state.filePath);
            silences = co_await detecting;
        } catch (...) {
        }
        if (!*shown)
            co_return std::nullopt;
        StudioState done = m_state;
        done.silenceScanning = false;
        publish(done);
        // The flag is already cleared by now, so leaving for a changed file does not block the
        // next scan.
        if (m_state.fileGen != generation)
            co_return std::nullopt;
    }
    const qint64 durationMs = m_state.source().durationMs();
    // Without a known length the parts to keep cannot be worked out, so that case ends the same
    // way as finding no silence.
    if (durationMs < 1 || silences.isEmpty()) {
        message(StudioMessageKind::warning, l10n(QStringLiteral("converter.studio.error.noSilenceFound")));
        co_return std::nullopt;
    }
    const QList<StudioMsRange> kept = studioKeptFromSilences(silences, durationMs);
    if (kept.isEmpty()) {
        message(StudioMessageKind::warning, l10n(QStringLiteral("converter.studio.error.allSilent")));
        co_return std::nullopt;
    }
    co_return studioDesilenceConfig(m_state.source(), kept);
}

QCoro::Task<> StudioWorkspace::pickMusic()
{
    QCoro::Task<std::optional<QString>> picking = pickOne(QStringLiteral("converter.studio.picker.chooseMusic"), studioMusicExtensions());
    const std::optional<QString> chosen = co_await picking;
    if (!chosen)
        co_return;
    const QString path = *chosen;
    // The change goes through updateSettings once the dialog has closed, so nothing copied before
    // the await is written back. Cancelling keeps the earlier music.
    updateSettings([path](StudioSettings& s, const StudioSource&) { s.musicPath = path; });
}

} // namespace tarvo
