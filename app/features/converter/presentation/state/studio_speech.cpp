/*
 * Runs one speech recognition at a time for a speech service and turns the subtitle file it writes
 * into lines. run() goes through up to three stages, getting an engine, getting the model and
 * recognising, and passes what it learns to report(), which keeps the status and signals changes.
 * Each run carries a number that stop() makes stale, so a stopped run sees after its next wait
 * that it is no longer current and leaves without an outcome. An end that has something to show
 * goes through finish, which closes the status and then signals the outcome.
 */
#include "features/converter/presentation/state/studio_speech.h"

#include "core/l10n/l10n.h"
#include "features/converter/data/services/whisper_service.h"
#include "features/converter/domain/entities/subtitle_languages.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

namespace tarvo {

namespace {

QString speechKey(const char* key)
{
    return QStringLiteral("converter.studio.transcribe.") + QLatin1String(key);
}

QString qualityWord(WhisperQuality quality)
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

// Strict about encoding: one malformed UTF-8 sequence discards the whole text rather than giving
// damaged lines. A file that cannot be opened or parsed gives an empty list too, which run()
// reports with the no-speech note.
QList<SubtitleLine> readSrtLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        return {};
    try {
        return parseSubtitles(text);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

std::shared_ptr<StudioSpeechNotifier> StudioSpeechNotifier::of(const std::shared_ptr<WhisperService>& service)
{
    if (!service)
        return nullptr;
    // Only weak references: the studios and the running recognition hold the notifier.
    static QHash<const WhisperService*, std::weak_ptr<StudioSpeechNotifier>> known;
    // The address works as a key because a live notifier owns its service, so the address cannot
    // be reused meanwhile, and an entry left by a dead notifier fails to lock.
    if (std::shared_ptr<StudioSpeechNotifier> held = known.value(service.get()).lock())
        return held;
    known.removeIf([](const auto& entry) { return entry.value().expired(); });
    auto made = std::make_shared<StudioSpeechNotifier>(service);
    known.insert(service.get(), made);
    return made;
}

StudioSpeechNotifier::StudioSpeechNotifier(std::shared_ptr<WhisperService> service) : m_service(std::move(service)) {}

StudioSpeechNotifier::~StudioSpeechNotifier() = default;

// An absent argument keeps the old value: the download callbacks move only the bar, the stage
// calls before them change only the text. An unchanged status is not signalled.
void StudioSpeechNotifier::report(int run, std::optional<double> fraction, std::optional<QString> stage)
{
    if (run != m_run || !m_status.running)
        return;
    StudioSpeechStatus next = m_status;
    if (fraction)
        next.progress = *fraction;
    if (stage)
        next.stage = *stage;
    if (next == m_status)
        return;
    m_status = next;
    Q_EMIT statusChanged();
}

void StudioSpeechNotifier::end(int run)
{
    if (run != m_run || !m_status.running)
        return;
    m_status.running = false;
    Q_EMIT statusChanged();
}

// Raising the number is what makes a waiting run() give up. If run 4 is stopped, m_run becomes 5,
// and report() and end() calls that carry 4 return at once; a new run() may start right away as
// number 6.
void StudioSpeechNotifier::stop()
{
    if (m_service)
        m_service->cancel();
    if (!m_status.running)
        return;
    ++m_run;
    m_status.running = false;
    Q_EMIT statusChanged();
}

QCoro::Task<std::optional<StudioSpeechOutcome>> StudioSpeechNotifier::run(QString ffmpeg, QString input, QString lang,
                                                                          WhisperQuality quality, bool translate)
{
    if (!m_service || m_status.running)
        co_return std::nullopt;
    const int run = ++m_run;
    // The recognition keeps its notifier, and the service, while it runs.
    const std::shared_ptr<StudioSpeechNotifier> self = shared_from_this();
    std::shared_ptr<WhisperService> service = m_service;
    m_status = StudioSpeechStatus{true, input, 0.0, l10n(speechKey("stagePreparing"))};
    Q_EMIT statusChanged();
    // Events of a stopped run change nothing.
    const auto progress = [this, run](std::optional<double> fraction, std::optional<QString> stage) { report(run, fraction, stage); };
    const auto current = [this, run] { return run == m_run; };
    // Translated speech comes out in English, so the track is marked eng whatever lang was asked
    // for.
    StudioSpeechOutcome outcome{input, translate ? QStringLiteral("eng") : lang, {}, std::nullopt, std::nullopt};
    const auto finish = [this, run, &outcome]() -> std::optional<StudioSpeechOutcome> {
        // Closed first, so that a receiver of finished sees a status that is no longer running.
        end(run);
        Q_EMIT finished(outcome);
        return outcome;
    };

    // An engine is the user's own install: without one the step ends here.
    bool engine = service->hasEngine();
    if (!engine) {
        progress(std::nullopt, l10n(speechKey("stageEngine")));
        // Engine and model share one bar, half each: an engine download at 0.4 shows 0.2, a model
        // download at 0.4 shows 0.7.
        QCoro::Task<bool> ensuring = service->ensureEngine([progress](double f) { progress(f * 0.5, std::nullopt); });
        engine = co_await ensuring;
    }
    if (!current())
        co_return std::nullopt;
    if (!engine) {
        outcome.error = l10n(speechKey("engineFailed"));
        co_return finish();
    }
    if (!service->hasModel(quality)) {
        progress(std::nullopt, l10n(speechKey("stageModel"), {{QStringLiteral("quality"), qualityWord(quality)}}));
        QCoro::Task<bool> ensuring = service->ensureModel(quality, [progress](double f) { progress(0.5 + f * 0.5, std::nullopt); });
        const bool model = co_await ensuring;
        if (!current())
            co_return std::nullopt;
        if (!model) {
            outcome.error = l10n(speechKey("modelFailed"));
            co_return finish();
        }
    }
    progress(0.0, l10n(speechKey("stageListening")));
    // The marker und, a language that is not found and one without a code for the engine all
    // become auto.
    const std::optional<SubtitleLanguage> known = lang == QLatin1String("und") ? std::nullopt : subtitleLanguage(lang);
    const QString engineLanguage = known && !known->code.isEmpty() ? known->code : QStringLiteral("auto");
    QCoro::Task<WhisperProgress> recognising =
        service->transcribe(ffmpeg, engineLanguage, input, quality, translate, [progress](const WhisperProgress& event) {
            if (!event.error)
                progress(event.fraction, event.stage.isEmpty() ? std::nullopt : std::optional<QString>(event.stage));
        });
    const WhisperProgress result = co_await recognising;
    if (!current())
        co_return std::nullopt;
    if (result.error) {
        if (*result.error == QLatin1String("Cancelled")) {
            end(run);
            co_return std::nullopt;
        }
        outcome.error = *result.error;
        co_return finish();
    }
    if (!result.srtPath) {
        end(run);
        co_return std::nullopt;
    }
    outcome.lines = readSrtLines(*result.srtPath);
    if (outcome.lines.isEmpty())
        outcome.info = l10n(speechKey("noSpeech"));
    co_return finish();
}

} // namespace tarvo
