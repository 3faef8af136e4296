#pragma once

#include "core/process/process_errors.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tarvo {

struct ProcessResult {
    qint64 pid = 0;
    int exitCode = 0; // a child ended by a signal reports minus the signal number
    QString stdoutText;
    QString stderrText;
    bool operator==(const ProcessResult&) const = default;
};

enum class ProcessTextEncoding { utf8, systemCodePage, latin1, ascii };

// Variables added to the environment the child inherits, in the caller's order.
using ProcessEnvironment = QList<std::pair<QString, QString>>;

struct ProcessRunOptions {
    std::optional<QString> workingDirectory;
    ProcessEnvironment environment;
    ProcessTextEncoding stdoutEncoding = ProcessTextEncoding::utf8;
    ProcessTextEncoding stderrEncoding = ProcessTextEncoding::utf8;
    qint64 maxCapturedOutputBytes = 33554432;
};

struct ProcessTimeoutOptions {
    ProcessEnvironment environment;
    ProcessTextEncoding stdoutEncoding = ProcessTextEncoding::utf8;
    ProcessTextEncoding stderrEncoding = ProcessTextEncoding::utf8;
    // Cancels the run when it completes; one that never completes changes nothing.
    std::optional<QFuture<void>> cancellation;
};

struct ProcessStartOptions {
    std::optional<QString> workingDirectory;
    ProcessEnvironment environment;
};

// What the openers hand to the desktop; replaceable in tests.
struct DesktopOpener {
    // Opens a file or folder with the program the desktop associates with it.
    std::function<bool(const QString& path)> openPath;
    // Asks the file manager to show the file selected in its folder; empty when it answered.
    std::function<QCoro::Task<std::optional<QString>>(QString path, std::chrono::milliseconds limit)> revealPath;
};

// Runs external programs: never through a shell, every argument as one argument. Collecting runs
// share one output budget between both streams; a run that goes over it, times out or is
// cancelled ends the whole process tree (the child leads its own process group) before it fails.
class ProcessHelper {
public:
    static constexpr qint64 kDefaultMaxCapturedOutputBytes = 33554432;
    static constexpr std::chrono::milliseconds kTerminationWait{2000};
    static constexpr std::chrono::milliseconds kOpenerTimeLimit{5000};

    // Runs the program to its end with the default budget and no time limit.
    static QCoro::Task<ProcessResult> run(QString executable, QStringList arguments);
    // ArgumentError "maxCapturedOutputBytes" "must be positive" for a budget of 0 or less.
    static QCoro::Task<ProcessResult> runDirect(QString executable, QStringList arguments,
                                                ProcessRunOptions options = {});
    // Fails with TimeoutException "Process timed out after <ms>ms" once the limit has passed.
    static QCoro::Task<ProcessResult> runDirectWithTimeout(QString executable, QStringList arguments,
                                                           std::chrono::milliseconds timeLimit,
                                                           ProcessTimeoutOptions options = {});
    // Starts the program and hands the running process to the caller (no budget, no limit).
    static QCoro::Task<std::shared_ptr<QProcess>> start(QString executable, QStringList arguments,
                                                        ProcessStartOptions options = {});

    static QCoro::Task<ProcessResult> openDirectoryInFileManager(QString folderPath);
    // The folder argument is not used; the file is shown selected in its folder.
    static QCoro::Task<ProcessResult> revealInFileManager(QString filePath, QString folderPath = QString());
    // The desktop's notification settings; this desktop offers no page to open, so it always throws
    // a ProcessException.
    static QCoro::Task<ProcessResult> openNotificationSettings();
    static QCoro::Task<ProcessResult> openFileWithSystem(QString filePath);

    static void setDesktopOpener(std::optional<DesktopOpener> opener);

    // Decodes with the encoding; malformed input falls back to UTF-8 with U+FFFD.
    static QString decode(const QByteArray& bytes, ProcessTextEncoding encoding);
};

} // namespace tarvo
