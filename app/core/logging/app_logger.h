#pragma once

#include "core/utils/clock.h"

#include <QDateTime>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

namespace tarvo {

enum class LogLevel { debug, info, warning, error, fatal };

// The one logger of the application. Warning, error and fatal events are rendered as a framed
// block and appended, every line time-stamped, to one file per day in the "logs" folder of the
// application-support directory; debug and info are dropped before any rendering.
class AppLogger {
public:
    using Scrubber = std::function<QString(const QString&)>;

    // A null error text means no error is attached; an empty stack trace means "use the current stack".
    void debug(const QString& message, const QString& error = QString(), const QString& stackTrace = QString());
    void info(const QString& message);
    void warning(const QString& message, const QString& error = QString(), const QString& stackTrace = QString());
    void error(const QString& message, const QString& error = QString(), const QString& stackTrace = QString());
    void fatal(const QString& message, const QString& error = QString(), const QString& stackTrace = QString());

    // The last maxLines lines of today's file, passed through the diagnostic scrubber; empty text
    // when there is no file or anything fails.
    QString getRecentLogs(int maxLines = 200) const;
    // Deletes ".log" files in the logs folder whose age in whole days is greater than 7.
    static void cleanOldLogs();

    static QString logsDir();
    // Today's file name: brand word + "_" + yyyy-MM-dd + ".log".
    static QString fileNameFor(const QDate& date);
    QString currentFilePath() const;

    // The scrubber that removes personal data from log text before it leaves the machine; set by
    // the telemetry layer at start-up.
    static void setDiagnosticScrubber(Scrubber scrubber);
    static QString scrubDiagnosticLog(const QString& text);

    // Renders the block of one event exactly as it goes to the file, without time stamps.
    static QStringList renderBlock(LogLevel level, const QString& message, const QString& error,
                                   const QString& stackTrace);

    // Tests: start over with a new clock (the output is created again, so the day is re-read).
    static void reset(TimeSource clock = {});

private:
    friend AppLogger& appLogger();
    AppLogger();
    void log(LogLevel level, const QString& message, const QString& error, const QString& stackTrace);
    void initLogFile();

    mutable QMutex m_mutex;
    TimeSource m_clock;
    QString m_filePath;
    bool m_initialised = false;
};

AppLogger& appLogger();

} // namespace tarvo
