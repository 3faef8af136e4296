#include "core/process/process_helper.h"

#include "core/errors/general_errors.h"
#include "core/process/one_shot_signal.h"

#include <QCoroProcess>
#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcessEnvironment>
#include <QStringDecoder>
#include <QUrl>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace tarvo {

namespace {

std::optional<DesktopOpener>& testOpener()
{
    static std::optional<DesktopOpener> opener;
    return opener;
}

std::shared_ptr<QProcess> makeProcess(const QString& executable, const QStringList& arguments,
                                      const std::optional<QString>& workingDirectory,
                                      const ProcessEnvironment& environment)
{
    // Deleted through the event loop: the process may be dropped inside one of its own signals.
    std::shared_ptr<QProcess> process(new QProcess, [](QProcess* p) {
        p->disconnect();
        p->deleteLater();
    });
    process->setProgram(executable);
    process->setArguments(arguments);
    if (workingDirectory)
        process->setWorkingDirectory(*workingDirectory);
    if (!environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : environment)
            env.insert(name, value);
        process->setProcessEnvironment(env);
    }
    // The child leads its own process group so that its whole tree can be ended, and dies with us.
    process->setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    return process;
}

// Waits for the start or the failure to start, whichever the process reports.
QCoro::Task<> startOrThrow(std::shared_ptr<QProcess> process)
{
    auto outcome = std::make_shared<std::optional<bool>>();
    OneShotSignal settled;
    auto settle = [outcome, settled](bool started) mutable {
        if (!*outcome) {
            *outcome = started;
            settled.complete();
        }
    };
    const auto onStarted = QObject::connect(process.get(), &QProcess::started, [settle]() mutable { settle(true); });
    const auto onError = QObject::connect(process.get(), &QProcess::errorOccurred,
                                          [settle](QProcess::ProcessError error) mutable {
                                              if (error == QProcess::FailedToStart)
                                                  settle(false);
                                          });
    process->start();
    if (!*outcome)
        co_await settled.wait();
    QObject::disconnect(onStarted);
    QObject::disconnect(onError);
    if (!**outcome)
        throw ProcessException(process->program(), process->errorString(), static_cast<int>(process->error()));
}

int exitCodeOf(const QProcess& process)
{
    return process.exitStatus() == QProcess::CrashExit ? -process.exitCode() : process.exitCode();
}

// Kills the process group and the process, then waits 2 + 2 seconds for the exit.
QCoro::Task<> terminateTree(std::shared_ptr<QProcess> process, std::shared_ptr<const Exception> cause)
{
    if (process->state() == QProcess::NotRunning)
        co_return;
    const qint64 pid = process->processId();
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
    process->kill();
    if (process->state() == QProcess::NotRunning)
        co_return;
    bool finished = co_await qCoro(*process).waitForFinished(ProcessHelper::kTerminationWait);
    if (!finished && process->state() != QProcess::NotRunning)
        finished = co_await qCoro(*process).waitForFinished(ProcessHelper::kTerminationWait);
    if (!finished && process->state() != QProcess::NotRunning)
        throw ProcessTerminationException(std::move(cause));
}

enum class Outcome { exited, limitReached, cancelled, timedOut };

struct CollectState {
    qint64 maxCapturedOutputBytes = 0;
    qint64 captured = 0;
    bool limitReached = false;
    QList<QByteArray> chunks[2];
    bool stopped[2] = {false, false};
    std::optional<Outcome> first;
    OneShotSignal decided;

    void decide(Outcome outcome)
    {
        if (first)
            return;
        first = outcome;
        decided.complete();
    }

    // Takes what the stream has; a chunk that does not fit in the budget stops the reader.
    void read(QProcess& process, int channel)
    {
        if (stopped[channel])
            return;
        const QByteArray chunk = channel == 0 ? process.readAllStandardOutput() : process.readAllStandardError();
        if (chunk.isEmpty())
            return;
        if (limitReached || chunk.size() > maxCapturedOutputBytes - captured) {
            limitReached = true;
            stopped[channel] = true;
            decide(Outcome::limitReached);
            return;
        }
        captured += chunk.size();
        chunks[channel].append(chunk);
    }
};

struct CollectConfig {
    QString executable;
    QStringList arguments;
    std::optional<QString> workingDirectory;
    ProcessEnvironment environment;
    ProcessTextEncoding stdoutEncoding = ProcessTextEncoding::utf8;
    ProcessTextEncoding stderrEncoding = ProcessTextEncoding::utf8;
    qint64 maxCapturedOutputBytes = ProcessHelper::kDefaultMaxCapturedOutputBytes;
    std::optional<std::chrono::milliseconds> timeLimit;
    std::optional<QFuture<void>> cancellation;
};

QCoro::Task<ProcessResult> collect(CollectConfig config)
{
    auto process = makeProcess(config.executable, config.arguments, config.workingDirectory, config.environment);
    co_await startOrThrow(process);
    process->closeWriteChannel();
    const qint64 pid = process->processId();

    auto state = std::make_shared<CollectState>();
    state->maxCapturedOutputBytes = config.maxCapturedOutputBytes;
    QProcess* raw = process.get();
    QObject::connect(raw, &QProcess::readyReadStandardOutput, raw, [state, raw] { state->read(*raw, 0); });
    QObject::connect(raw, &QProcess::readyReadStandardError, raw, [state, raw] { state->read(*raw, 1); });
    QObject::connect(raw, &QProcess::finished, raw, [state] { state->decide(Outcome::exited); });
    if (config.cancellation) {
        auto* watcher = new QFutureWatcher<void>(raw);
        QObject::connect(watcher, &QFutureWatcherBase::finished, raw, [state] { state->decide(Outcome::cancelled); });
        watcher->setFuture(*config.cancellation);
    }
    if (raw->state() == QProcess::NotRunning)
        state->decide(Outcome::exited);

    if (config.timeLimit) {
        const bool decided = co_await state->decided.wait(*config.timeLimit);
        if (!decided)
            state->decide(Outcome::timedOut);
    } else {
        co_await state->decided.wait();
    }

    switch (*state->first) {
    case Outcome::exited: {
        state->read(*raw, 0);
        state->read(*raw, 1);
        if (state->limitReached)
            throw ProcessOutputLimitException(state->maxCapturedOutputBytes);
        ProcessResult result;
        result.pid = pid;
        result.exitCode = exitCodeOf(*raw);
        result.stdoutText = ProcessHelper::decode(state->chunks[0].join(), config.stdoutEncoding);
        result.stderrText = ProcessHelper::decode(state->chunks[1].join(), config.stderrEncoding);
        co_return result;
    }
    case Outcome::limitReached:
        co_await terminateTree(process, nullptr);
        throw ProcessOutputLimitException(state->maxCapturedOutputBytes);
    case Outcome::cancelled:
        co_await terminateTree(process, nullptr);
        throw ProcessCancelledException();
    case Outcome::timedOut: {
        const auto limit = *config.timeLimit;
        auto timeout = std::make_shared<TimeoutException>(
            QStringLiteral("Process timed out after %1ms").arg(limit.count()), limit);
        co_await terminateTree(process, timeout);
        timeout->raise();
    }
    }
    throw StateError(QStringLiteral("unreachable process outcome"));
}

DesktopOpener platformOpener()
{
    DesktopOpener opener;
    opener.openPath = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    opener.revealPath = [](QString path, std::chrono::milliseconds limit) -> QCoro::Task<std::optional<QString>> {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            co_return QStringLiteral("no session bus");
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        message << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(message, static_cast<int>(limit.count())));
        if (!watcher->isFinished())
            co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
        if (watcher->isError()) {
            if (watcher->error().type() == QDBusError::NoReply || watcher->error().type() == QDBusError::Timeout)
                throw TimeoutException(QStringLiteral("The file manager did not answer within %1 ms").arg(limit.count()),
                                       limit);
            co_return watcher->error().message();
        }
        co_return std::nullopt;
    };
    return opener;
}

DesktopOpener currentOpener()
{
    return testOpener() ? *testOpener() : platformOpener();
}

ProcessResult openerResult(bool opened, const QString& failure)
{
    ProcessResult result;
    result.exitCode = opened ? 0 : 1;
    if (!opened)
        result.stderrText = failure;
    return result;
}

} // namespace

QString ProcessHelper::decode(const QByteArray& bytes, ProcessTextEncoding encoding)
{
    std::optional<QStringDecoder::Encoding> qtEncoding;
    switch (encoding) {
    case ProcessTextEncoding::utf8: qtEncoding = QStringDecoder::Utf8; break;
    case ProcessTextEncoding::systemCodePage: qtEncoding = QStringDecoder::System; break;
    case ProcessTextEncoding::latin1: qtEncoding = QStringDecoder::Latin1; break;
    case ProcessTextEncoding::ascii: {
        for (char c : bytes)
            if (static_cast<unsigned char>(c) > 0x7f)
                return QString::fromUtf8(bytes);
        return QString::fromLatin1(bytes);
    }
    }
    QStringDecoder decoder(*qtEncoding, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QString::fromUtf8(bytes); // every malformed sequence becomes U+FFFD
    return text;
}

QCoro::Task<ProcessResult> ProcessHelper::run(QString executable, QStringList arguments)
{
    return runDirect(std::move(executable), std::move(arguments));
}

QCoro::Task<ProcessResult> ProcessHelper::runDirect(QString executable, QStringList arguments,
                                                    ProcessRunOptions options)
{
    if (options.maxCapturedOutputBytes <= 0)
        throw ArgumentError(QStringLiteral("maxCapturedOutputBytes"), QStringLiteral("must be positive"),
                            QString::number(options.maxCapturedOutputBytes));
    CollectConfig config;
    config.executable = std::move(executable);
    config.arguments = std::move(arguments);
    config.workingDirectory = std::move(options.workingDirectory);
    config.environment = std::move(options.environment);
    config.stdoutEncoding = options.stdoutEncoding;
    config.stderrEncoding = options.stderrEncoding;
    config.maxCapturedOutputBytes = options.maxCapturedOutputBytes;
    return collect(std::move(config));
}

QCoro::Task<ProcessResult> ProcessHelper::runDirectWithTimeout(QString executable, QStringList arguments,
                                                               std::chrono::milliseconds timeLimit,
                                                               ProcessTimeoutOptions options)
{
    CollectConfig config;
    config.executable = std::move(executable);
    config.arguments = std::move(arguments);
    config.environment = std::move(options.environment);
    config.stdoutEncoding = options.stdoutEncoding;
    config.stderrEncoding = options.stderrEncoding;
    config.timeLimit = timeLimit;
    config.cancellation = std::move(options.cancellation);
    return collect(std::move(config));
}

QCoro::Task<std::shared_ptr<QProcess>> ProcessHelper::start(QString executable, QStringList arguments,
                                                            ProcessStartOptions options)
{
    auto process = makeProcess(executable, arguments, options.workingDirectory, options.environment);
    co_await startOrThrow(process);
    co_return process;
}

QCoro::Task<ProcessResult> ProcessHelper::openDirectoryInFileManager(QString folderPath)
{
    const bool opened = currentOpener().openPath(folderPath);
    co_return openerResult(opened, QStringLiteral("No file manager could open %1").arg(folderPath));
}

QCoro::Task<ProcessResult> ProcessHelper::revealInFileManager(QString filePath, QString)
{
    const auto opener = currentOpener();
    const std::optional<QString> failure = co_await opener.revealPath(filePath, kOpenerTimeLimit);
    if (!failure)
        co_return openerResult(true, {});
    // No file manager answered the request to select it: open its folder instead.
    const bool opened = opener.openPath(QFileInfo(filePath).absolutePath());
    co_return openerResult(opened, *failure);
}

QCoro::Task<ProcessResult> ProcessHelper::openNotificationSettings()
{
    throw ProcessException(QString(), QStringLiteral("The notification settings cannot be opened on this platform"));
    co_return ProcessResult{};
}

QCoro::Task<ProcessResult> ProcessHelper::openFileWithSystem(QString filePath)
{
    const bool opened = currentOpener().openPath(filePath);
    co_return openerResult(opened, QStringLiteral("No program could open %1").arg(filePath));
}

void ProcessHelper::setDesktopOpener(std::optional<DesktopOpener> opener)
{
    testOpener() = std::move(opener);
}

} // namespace tarvo
