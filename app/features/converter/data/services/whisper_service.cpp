/*
 * Turns the speech of a media file into an SRT by running two child processes in turn, one to
 * extract the sound and one to recognise it, and fetches speech models over HTTP. transcribe()
 * owns the temporary folder and turns exceptions into a failed event, while recognise() does the
 * steps inside that folder. Both steps wait in runWhisperStep(), which reduces the process signals
 * to one awaited ending. m_process points at the running engine, so that cancel() and the
 * destructor can kill it. Engine and model have to be in place before transcribe() is called, as
 * it fetches neither.
 */
#include "features/converter/data/services/whisper_service.h"

#include "core/network/bounded_reply_reader.h"
#include "core/errors/caught_error_text.h"
#include "core/logging/app_logger.h"
#include "core/process/one_shot_signal.h"
#include "core/storage/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace tarvo {

namespace {

const QString kWhisperEngineName = QStringLiteral("whisper-cli");

// The isFile() test turns down a folder of the same name, which would pass the executable test
// alone, since folders usually carry the execute bit. A symbolic link is judged by its target.
bool usableWhisperEngine(const QString& path)
{
    const QFileInfo file(path);
    return file.isFile() && file.isExecutable();
}

// A process ended by a signal has no exit code of its own, so it is given -1, which recognise()
// reports as cancelled.
int whisperExitCode(const QProcess& process)
{
    return process.exitStatus() == QProcess::CrashExit ? -1 : process.exitCode();
}

// Runs a program to its end; its exit code, -1 when it crashed. A program that cannot start
// throws, so that the failure says so instead of blaming the file or the engine's answer.
QCoro::Task<int> runWhisperStep(QString program, QStringList arguments, std::optional<QString> workingDirectory,
                                 std::function<void(QProcess*)> started)
{
    auto process = std::make_unique<QProcess>();
    QProcess* raw = process.get();
    if (workingDirectory)
        raw->setWorkingDirectory(*workingDirectory);
    OneShotSignal ended;
    QObject::connect(raw, &QProcess::finished, raw, [ended]() mutable { ended.complete(); });
    // finished() is not emitted for a program that fails to start, so without this handler the
    // wait below would not end. Other errors complete the wait only when the process is no longer
    // running.
    QObject::connect(raw, &QProcess::errorOccurred, raw, [raw, ended](QProcess::ProcessError error) mutable {
        if (error == QProcess::FailedToStart || raw->state() == QProcess::NotRunning)
            ended.complete();
    });
    // The hook runs before start(), because a redirected output has to be set by then and its
    // handlers should be connected before the first output arrives.
    if (started)
        started(raw);
    raw->start(program, arguments);
    co_await ended.wait();
    // Drops the connections before the process object is destroyed, so that a late signal cannot
    // reach the handlers of a step that is over.
    raw->disconnect();
    if (raw->error() == QProcess::FailedToStart)
        throw std::runtime_error(QStringLiteral("%1 could not start: %2").arg(program, raw->errorString()).toStdString());
    co_return whisperExitCode(*raw);
}

} // namespace

WhisperService::WhisperService(QString modelHub)
    : m_modelHub(modelHub.endsWith(QLatin1Char('/')) ? modelHub : modelHub + QLatin1Char('/'))
{
}

WhisperService::~WhisperService()
{
    // A QPointer becomes null when its process is destroyed, so the test also covers an engine
    // that has already ended and been deleted.
    if (m_process)
        m_process->kill();
}

QString WhisperService::root() const
{
    const QString path = QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("whisper"));
    // mkpath() succeeds on a folder that exists, so repeated calls do no harm, and a folder
    // deleted while the program runs is made again.
    QDir().mkpath(path);
    return path;
}

QString WhisperService::enginePath() const
{
    const QString managed = QDir(root()).filePath(QStringLiteral("bin/") + kWhisperEngineName);
    if (usableWhisperEngine(managed))
        return managed;
    const QString onPath = QStandardPaths::findExecutable(kWhisperEngineName);
    // With no engine in either place the managed path is still returned, so a caller has to check
    // the result with usableWhisperEngine() before running it.
    return onPath.isEmpty() ? managed : onPath;
}

bool WhisperService::hasEngine() const { return usableWhisperEngine(enginePath()); }

QCoro::Task<bool> WhisperService::ensureEngine(Progress)
{
    if (hasEngine())
        co_return true;
    appLogger().error(QStringLiteral("[Whisper] The speech engine is not installed: put \"whisper-cli\" in ") +
                      QDir(root()).filePath(QStringLiteral("bin")) + QStringLiteral(" or on PATH"));
    co_return false;
}

QString WhisperService::modelPath(WhisperQuality quality) const
{
    return QDir(root()).filePath(QStringLiteral("models/ggml-") + whisperModelName(quality) + QStringLiteral(".bin"));
}

bool WhisperService::hasModel(WhisperQuality quality) const
{
    const QFileInfo file(modelPath(quality));
    // A file below 20,971,520 bytes (20 MiB), such as a saved error page, does not count as a
    // model, and ensureModel() then downloads it again.
    return file.isFile() && file.size() >= kModelFloorBytes;
}

QCoro::Task<bool> WhisperService::ensureModel(WhisperQuality quality, Progress progress)
{
    if (hasModel(quality))
        co_return true;
    QDir().mkpath(QDir(root()).filePath(QStringLiteral("models")));
    const QUrl address(m_modelHub + QStringLiteral("ggml-") + whisperModelName(quality) + QStringLiteral(".bin"));
    QCoro::Task<bool> downloading = download(address, modelPath(quality), kModelFloorBytes, std::move(progress));
    const bool ok = co_await downloading;
    co_return ok;
}

QCoro::Task<bool> WhisperService::download(QUrl address, QString target, qint64 minimumBytes, Progress progress)
{
    // The model hub has no mirrors: one attempt.
    appLogger().info(QStringLiteral("[Whisper] Downloading ") + address.toString());
    // Made by the first download and kept for later ones. It has to outlive its replies, so it
    // belongs to the service and not to this call.
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(address);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // In milliseconds, so 20 minutes. This limits the time in which no bytes move, not the length
    // of the download, which has its own limit of 12 hours below.
    request.setTransferTimeout(1'200'000);
    std::unique_ptr<QNetworkReply> reply(m_network->get(request));
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [progress](qint64 received, qint64 total) {
                         // The total is -1 while the length is unknown. The check keeps that, and
                         // a zero, out of the division, so no progress is reported for such a
                         // reply.
                         if (progress && total > 0)
                             progress(double(received) / double(total));
                     });
    BoundedReadRules rules;
    // The hub's models have no size on record; only the floor below is checked.
    rules.maxBytes = std::numeric_limits<qint64>::max() - 1;
    rules.totalLimit = std::chrono::hours(12);
    rules.file = BoundedFileSink{};
    rules.file->path = target;
    // Returning none accepts the size, while a text refuses it and is logged as the reason. With
    // the model floor, a reply of 1000 bytes gives "1000 bytes, below 20971520".
    rules.file->vet = [minimumBytes](qint64 size) -> std::optional<QString> {
        if (size >= minimumBytes)
            return std::nullopt;
        return QStringLiteral("%1 bytes, below %2").arg(size).arg(minimumBytes);
    };
    QCoro::Task<BoundedRead> reading = readBoundedReply(reply.get(), std::move(rules));
    const BoundedRead read = co_await reading;
    if (read.placed)
        co_return true;
    QString failure;
    // The first matching cause names the failure. Time limit, network and HTTP status are asked
    // before the file, so that a broken connection is not logged as a file that could not be
    // written.
    if (read.ending == BoundedRead::Ending::timedOut)
        failure = QStringLiteral("timed out");
    else if (read.error != QNetworkReply::NoError)
        failure = read.errorText;
    else if (read.status < 200 || read.status >= 300)
        failure = QStringLiteral("HTTP %1").arg(read.status);
    else if (read.fileFault == BoundedRead::FileFault::place)
        failure = QStringLiteral("could not move it to ") + target;
    else if (read.fileFault == BoundedRead::FileFault::refused)
        failure = read.fileError;
    else
        failure = QStringLiteral("could not write ") + target + QStringLiteral(".part: ") + read.fileError;
    appLogger().debug(QStringLiteral("[Whisper] Download failed from ") + address.toString() + QStringLiteral(": ") +
                      failure);
    co_return false;
}

// Half the logical processors, held between 2 and 8: 1 gives 0 and is raised to 2, 12 gives 6, and
// 32 gives 16 and is lowered to 8.
int WhisperService::threadsFor(int logicalProcessors) { return std::clamp(logicalProcessors / 2, 2, 8); }

QStringList WhisperService::engineArguments(const QString& model, const QString& wav, const QString& outBase,
                                            const QString& language, bool translate, int threads)
{
    // "-of" takes the output path without its extension and "-osrt" adds ".srt", which is why
    // recognise() looks for outBase with that ending.
    QStringList args{QStringLiteral("-m"), model,   QStringLiteral("-f"), wav, QStringLiteral("-osrt"),
                     QStringLiteral("-of"), outBase, QStringLiteral("-l"), language};
    if (translate)
        args << QStringLiteral("-tr");
    // "-pp" makes the engine print the progress lines that fractionOfLine() reads, so the bar
    // would stand still without it. "-ml 42" limits a subtitle to 42 characters, and "-sow" makes
    // the split fall between words.
    args << QStringLiteral("-t") << QString::number(threads) << QStringLiteral("-ml") << QStringLiteral("42")
         << QStringLiteral("-sow") << QStringLiteral("-pp");
    return args;
}

std::optional<double> WhisperService::fractionOfLine(const QString& line)
{
    static const QRegularExpression progressLine(QStringLiteral(R"(progress\s*=\s*(\d+)%)"));
    const QRegularExpressionMatch m = progressLine.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int p = m.captured(1).toInt(&ok);
    // The engine's 0 to 100% is laid over 0.05 to 1.0, as the first part belongs to preparing the
    // audio. "progress = 40%" gives 0.4 * 0.95 + 0.05 = 0.43. Digits too large for an int count as
    // 0 and give 0.05.
    return double(ok ? p : 0) / 100.0 * 0.95 + 0.05;
}

QCoro::Task<WhisperProgress> WhisperService::transcribe(QString ffmpegPath, QString language, QString inputPath,
                                                        WhisperQuality quality, bool translate, Listener listener)
{
    // Hands the event back after sending it, so that one co_return both informs the listener and
    // answers the caller with the same value.
    auto emitEvent = [listener](const WhisperProgress& event) {
        if (listener)
            listener(event);
        return event;
    };
    if (!usableWhisperEngine(enginePath()) || !QFileInfo::exists(modelPath(quality)))
        co_return emitEvent(WhisperProgress::failed(QStringLiteral("The speech engine is not installed yet")));
    // mkdtemp() replaces the six X in place, so it needs a writable byte array and the folder name
    // is read back from it. Each run gets a new folder, which keeps its audio.wav and out.srt
    // apart from those of other runs.
    QByteArray pattern = QDir(QDir::tempPath()).filePath(QStringLiteral("drux_stt_XXXXXX")).toLocal8Bit();
    if (!::mkdtemp(pattern.data())) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        appLogger().error(QStringLiteral("[Whisper] Transcription error"), why);
        co_return emitEvent(WhisperProgress::failed(QStringLiteral("Transcription error: ") + why));
    }
    const QString folder = QString::fromLocal8Bit(pattern);
    WhisperProgress last;
    try {
        QCoro::Task<WhisperProgress> recognising =
            recognise(ffmpegPath, language, inputPath, quality, translate, listener, folder);
        last = co_await recognising;
    } catch (...) {
        const QString why = caughtErrorText(std::current_exception());
        appLogger().error(QStringLiteral("[Whisper] Transcription error"), why);
        last = emitEvent(WhisperProgress::failed(QStringLiteral("Transcription error: ") + why));
    }
    // Reached after an answer and after an exception alike, because the catch block turns the
    // exception into the last event. A successful result has been copied out of this folder by
    // then.
    QDir(folder).removeRecursively();
    co_return last;
}

QCoro::Task<WhisperProgress> WhisperService::recognise(QString ffmpegPath, QString language, QString inputPath,
                                                       WhisperQuality quality, bool translate, Listener listener,
                                                       QString folder)
{
    auto emitEvent = [listener](const WhisperProgress& event) {
        if (listener)
            listener(event);
        return event;
    };
    const QDir work(folder);
    const QString wav = work.filePath(QStringLiteral("audio.wav"));
    // 0.02 lies below the 0.05 at which the engine's progress starts, so the bar does not jump
    // back when recognition begins.
    emitEvent(WhisperProgress{0.02, QStringLiteral("Preparing audio"), std::nullopt, std::nullopt});

    // "-vn" drops the picture, "-ac 1" mixes the sound to one channel, and the rest gives 16-bit
    // samples at 16 kHz. "-y" keeps ffmpeg from asking about an existing file.
    const QStringList extract{QStringLiteral("-y"),  QStringLiteral("-i"),     inputPath,
                              QStringLiteral("-vn"), QStringLiteral("-ac"),    QStringLiteral("1"),
                              QStringLiteral("-ar"), QStringLiteral("16000"),  QStringLiteral("-c:a"),
                              QStringLiteral("pcm_s16le"), wav};
    QCoro::Task<int> extracting = runWhisperStep(ffmpegPath, extract, std::nullopt, {});
    const int extractCode = co_await extracting;
    if (extractCode != 0 || !QFileInfo::exists(wav))
        co_return emitEvent(WhisperProgress::failed(QStringLiteral("Could not read the audio track")));

    const QString engine = enginePath();
    const QString outBase = work.filePath(QStringLiteral("out"));
    const QStringList args = engineArguments(modelPath(quality), wav, outBase, language, translate,
                                             threadsFor(QThread::idealThreadCount()));
    appLogger().info(QStringLiteral("[Whisper] ") + engine + QLatin1Char(' ') + args.join(QLatin1Char(' ')));

    // Bytes read from the engine but not yet ended by a newline. The buffer is shared because the
    // signal handlers use it across several reads, and one read can stop in the middle of a line.
    auto pending = std::make_shared<QByteArray>();
    auto onLine = [emitEvent](const QString& line) {
        if (const std::optional<double> fraction = fractionOfLine(line))
            emitEvent(WhisperProgress{*fraction, QStringLiteral("Listening"), std::nullopt, std::nullopt});
    };
    // Passes on whole lines and keeps the rest: "progress = 10%\nprog" reports 0.145 and leaves
    // "prog" for the next read. With all set, at the end of the process, a last line without a
    // newline is passed on too.
    auto drain = [pending, onLine](bool all) {
        qsizetype at;
        while ((at = pending->indexOf('\n')) >= 0) {
            onLine(QString::fromLocal8Bit(pending->left(at)).remove(QLatin1Char('\r')));
            pending->remove(0, at + 1);
        }
        if (all && !pending->isEmpty()) {
            onLine(QString::fromLocal8Bit(*pending));
            pending->clear();
        }
    };
    // The engine this run started: a run that ends after another began leaves that one's alone.
    auto own = std::make_shared<QPointer<QProcess>>();
    auto started = [this, pending, drain, own](QProcess* process) {
        m_process = process;
        *own = process;
        // The result is read from the SRT file, so the printed text is discarded. Otherwise
        // QProcess would collect it in memory, as only standard error is read here.
        process->setStandardOutputFile(QProcess::nullDevice());
        QObject::connect(process, &QProcess::readyReadStandardError, process, [process, pending, drain] {
            pending->append(process->readAllStandardError());
            drain(false);
        });
        QObject::connect(process, &QProcess::finished, process, [process, pending, drain] {
            pending->append(process->readAllStandardError());
            drain(true);
        });
    };
    QCoro::Task<int> running = runWhisperStep(engine, args, QFileInfo(engine).absolutePath(), started);
    const int code = co_await running;
    if (m_process == *own)
        m_process.clear();

    const QString srt = outBase + QStringLiteral(".srt");
    if (code == 0 && QFileInfo::exists(srt)) {
        const QString last = QDir(root()).filePath(QStringLiteral("last.srt"));
        // QFile::copy() does not overwrite, so the former result has to go first. One result is
        // kept at a time, and a caller who wants it longer has to copy it before the next
        // successful run.
        QFile::remove(last);
        if (!QFile::copy(srt, last))
            throw std::runtime_error("could not keep the result as last.srt");
        co_return emitEvent(WhisperProgress{1.0, QStringLiteral("Done"), last, std::nullopt});
    }
    // -1 stands for an end by a signal, including the kill() of cancel(), and 255 is what an exit
    // code of -1 becomes in eight bits.
    if (code == -1 || code == 255)
        co_return emitEvent(WhisperProgress::failed(QStringLiteral("Cancelled")));
    co_return emitEvent(WhisperProgress::failed(QStringLiteral("Speech recognition failed (code %1)").arg(code)));
}

void WhisperService::cancel()
{
    // Sends no event itself: the waiting recognise() sees the killed engine's -1 and reports
    // "Cancelled". Clearing the pointer makes a second call do nothing.
    if (m_process) {
        m_process->kill();
        m_process.clear();
    }
}

} // namespace tarvo
