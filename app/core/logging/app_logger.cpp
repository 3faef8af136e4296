/*
 * Appends warnings, errors and fatal events to a dated text file as boxed blocks; debug and info
 * events are dropped. The public level methods pass events to log(), which filters, takes the
 * mutex, renders the block and writes it, swallowing failures. Those that can carry an error also
 * note their caller in a thread-local variable, so that a captured stack can start at the code
 * that logged. The single instance is made on first use and chooses its file then.
 */
#include "core/logging/app_logger.h"

#include "core/config/brand_config.h"
#include "core/storage/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <execinfo.h>

#include <memory>

namespace tarvo {

namespace {

constexpr int kLineLength = 120;
constexpr int kErrorStackLines = 3;

// reset() empties this slot, and the next appLogger() call fills it again.
std::unique_ptr<AppLogger>& instanceSlot()
{
    static std::unique_ptr<AppLogger> instance;
    return instance;
}

// The scrubber and its mutex live outside the logger, so an installed scrubber survives reset().
QMutex& scrubberMutex()
{
    static QMutex m;
    return m;
}

AppLogger::Scrubber& scrubberSlot()
{
    static AppLogger::Scrubber scrubber;
    return scrubber;
}

// Holds the clock for the next instance, because reset() destroys the current one without creating
// another.
TimeSource& pendingClock()
{
    static TimeSource clock;
    return clock;
}

QString emoji(LogLevel level)
{
    switch (level) {
    case LogLevel::debug: return QStringLiteral("🐛");
    case LogLevel::info: return QStringLiteral("💡");
    case LogLevel::warning: return QStringLiteral("⚠️");
    case LogLevel::error: return QStringLiteral("⛔");
    case LogLevel::fatal: return QStringLiteral("👾");
    }
    return {};
}

// The return address into the code that logged the event being rendered on this thread, or null.
thread_local const void* appLogCaller = nullptr;

// Restores the previous caller instead of null, so a nested scope on the same thread leaves the
// outer one intact.
struct AppLogCallerScope {
    explicit AppLogCallerScope(const void* caller) : previous(appLogCaller) { appLogCaller = caller; }
    ~AppLogCallerScope() { appLogCaller = previous; }
    AppLogCallerScope(const AppLogCallerScope&) = delete;
    AppLogCallerScope& operator=(const AppLogCallerScope&) = delete;
    const void* previous;
};

// The stack from the frame of the code that logged on: the logger's own frames before it often
// carry no name (helpers are not in the symbol table), so the name test alone lets them through.
// Without a known caller the whole stack is taken.
QString currentStack(const void* caller)
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    // Stays 0 when the caller is not among the 64 frames, so the whole stack is kept.
    int first = 0;
    if (caller) {
        for (int i = 0; i < count; ++i)
            if (frames[i] == caller) {
                first = i;
                break;
            }
    }
    // The names lie in one allocated block, so a single free() releases them all. On failure the
    // result is null: the loop is skipped and free() does nothing.
    char** symbols = backtrace_symbols(frames, count);
    QStringList lines;
    for (int i = first; i < count && symbols; ++i)
        lines << QString::fromLocal8Bit(symbols[i]);
    free(symbols);
    return lines.join(QLatin1Char('\n'));
}

// Up to three frames, skipping blank lines and frames inside the logger itself, renumbered from 0.
QStringList stackFrames(const QString& stackTrace)
{
    static const QRegularExpression leadingNumber(QStringLiteral("^#\\d+\\s+"));
    QStringList out;
    for (const QString& raw : stackTrace.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.contains(QStringLiteral("AppLogger")) || line.contains(QStringLiteral("app_logger")))
            continue;
        // An old number is cut and the position among the kept frames used instead: if "#4  main"
        // is the first one kept, it becomes "#0   main".
        QString frame = line;
        frame.remove(leadingNumber);
        out << QStringLiteral("#%1   %2").arg(out.size()).arg(frame);
        if (out.size() == kErrorStackLines)
            break;
    }
    return out;
}

bool passesFilter(LogLevel level) { return level == LogLevel::warning || level == LogLevel::error || level == LogLevel::fatal; }

} // namespace

// The lock covers creation only. A returned reference ends with reset(), so it must not be kept
// across one.
AppLogger& appLogger()
{
    auto& slot = instanceSlot();
    static QMutex creation;
    QMutexLocker lock(&creation);
    if (!slot)
        slot.reset(new AppLogger());
    return *slot;
}

AppLogger::AppLogger()
{
    // Must be set before initLogFile(), which asks the clock for the date in the file name.
    m_clock = pendingClock() ? pendingClock() : systemTimeSource();
    initLogFile();
}

void AppLogger::reset(TimeSource clock)
{
    pendingClock() = std::move(clock);
    instanceSlot().reset();
}

QString AppLogger::logsDir() { return QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("logs")); }

// Used for both writing and reading, so the two agree on the name for a given day.
QString AppLogger::fileNameFor(const QDate& date)
{
    return BrandConfig::current().brandWord() + QLatin1Char('_') + date.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".log");
}

QString AppLogger::currentFilePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_filePath;
}

void AppLogger::initLogFile()
{
    // Failures are swallowed: events are then dropped because no file was remembered.
    const QString dir = logsDir();
    if (QDir().mkpath(dir)) {
        const QString path = QDir(dir).filePath(fileNameFor(m_clock().date()));
        // Opening for append creates the file and proves it can be written; only then is the path
        // remembered.
        QFile file(path);
        if (file.open(QIODevice::Append))
            m_filePath = path;
    }
    m_initialised = true;
}

// The error and its stack stand above the message. A null error leaves that part out, along with
// any stack trace passed in; an empty but non-null error still gets it.
QStringList AppLogger::renderBlock(LogLevel level, const QString& message, const QString& error,
                                   const QString& stackTrace)
{
    // One corner and 119 line characters make 120 columns.
    const QString top = QStringLiteral("┌") + QString(kLineLength - 1, QChar(0x2500));
    const QString middle = QStringLiteral("├") + QString(kLineLength - 1, QChar(0x2504));
    const QString bottom = QStringLiteral("└") + QString(kLineLength - 1, QChar(0x2500));
    QStringList lines{top};
    if (!error.isNull()) {
        for (const QString& line : error.split(QLatin1Char('\n')))
            lines << QStringLiteral("│ ") + line;
        lines << middle;
        // A stack is captured only when none was given, and on the logging thread, where
        // appLogCaller is set.
        const QStringList frames = stackFrames(stackTrace.isEmpty() ? currentStack(appLogCaller) : stackTrace);
        for (const QString& frame : frames)
            lines << QStringLiteral("│ ") + frame;
        if (!frames.isEmpty())
            lines << middle;
    }
    for (const QString& line : message.split(QLatin1Char('\n')))
        lines << QStringLiteral("│ ") + emoji(level) + QLatin1Char(' ') + line;
    lines << bottom;
    return lines;
}

void AppLogger::log(LogLevel level, const QString& message, const QString& error, const QString& stackTrace)
{
    if (!passesFilter(level))
        return;
    // Held until the write is done, so blocks from different threads do not mix.
    QMutexLocker lock(&m_mutex);
    if (m_filePath.isEmpty())
        return;
    try {
        // Terminal colour sequences would be unreadable in a file.
        static const QRegularExpression colour(QStringLiteral("\x1b\\[[0-9;]*m"));
        // Taken once, so all lines of a block carry the same time.
        const QString stamp = QLatin1Char('[') + m_clock().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                              QStringLiteral("] ");
        QString text;
        for (QString line : renderBlock(level, message, error, stackTrace)) {
            line.remove(colour);
            text += stamp + line + QLatin1Char('\n');
        }
        // Opened and closed for each event; if opening fails, this event is dropped and the next
        // one tries again.
        QFile file(m_filePath);
        if (file.open(QIODevice::Append)) {
            file.write(text.toUtf8());
            file.flush();
        }
    } catch (...) {
        // The caller never sees a logging failure.
    }
}

// Kept out of line, so that the return address is a frame of the code that logged; it is handed
// to the rendering of this event on the same thread.
#define TARVO_LOG_AS_CALLER(level, m, e, s)                                                            \
    const AppLogCallerScope scope(__builtin_extract_return_addr(__builtin_return_address(0)));           \
    log(level, m, e, s)
[[gnu::noinline]] void AppLogger::debug(const QString& m, const QString& e, const QString& s)
{
    TARVO_LOG_AS_CALLER(LogLevel::debug, m, e, s);
}
// Notes no caller, because info events are filtered out before any stack is rendered.
void AppLogger::info(const QString& m) { log(LogLevel::info, m, QString(), QString()); }
[[gnu::noinline]] void AppLogger::warning(const QString& m, const QString& e, const QString& s)
{
    TARVO_LOG_AS_CALLER(LogLevel::warning, m, e, s);
}
[[gnu::noinline]] void AppLogger::error(const QString& m, const QString& e, const QString& s)
{
    TARVO_LOG_AS_CALLER(LogLevel::error, m, e, s);
}
[[gnu::noinline]] void AppLogger::fatal(const QString& m, const QString& e, const QString& s)
{
    TARVO_LOG_AS_CALLER(LogLevel::fatal, m, e, s);
}
#undef TARVO_LOG_AS_CALLER

// An empty scrubber turns scrubbing off.
void AppLogger::setDiagnosticScrubber(Scrubber scrubber)
{
    QMutexLocker lock(&scrubberMutex());
    scrubberSlot() = std::move(scrubber);
}

QString AppLogger::scrubDiagnosticLog(const QString& text)
{
    // Copied under the lock but called after it is released, so a slow scrubber blocks nobody and
    // may itself install another.
    Scrubber scrubber;
    {
        QMutexLocker lock(&scrubberMutex());
        scrubber = scrubberSlot();
    }
    return scrubber ? scrubber(text) : text;
}

// The limit counts file lines, not events, so the first block may be cut. Of 10 lines with a limit
// of 3, the last 3 are kept; 0 gives no lines and a negative limit gives all. Scrubbing happens
// here, on the joined text, not when events are written.
QString AppLogger::getRecentLogs(int maxLines) const
{
    try {
        const QString dir = logsDir();
        if (!QDir(dir).exists())
            return {};
        QFile file(QDir(dir).filePath(fileNameFor(m_clock().date())));
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // The file ends with a line break, which leaves an empty last piece that would count
        // against the limit.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        if (maxLines >= 0 && lines.size() > maxLines)
            lines = lines.mid(lines.size() - maxLines);
        return scrubDiagnosticLog(lines.join(QLatin1Char('\n')));
    } catch (...) {
        return {};
    }
}

void AppLogger::cleanOldLogs()
{
    const QDir dir(logsDir());
    if (!dir.exists())
        return;
    // The system clock is used, not the logger's own, because file times come from the system.
    const QDateTime now = QDateTime::currentDateTime();
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!info.filePath().endsWith(QStringLiteral(".log")))
            continue;
        // Whole days, rounded down: a file 7 days and 23 hours old counts as 7 and stays; it goes
        // after 8 full days. The first failed removal ends the clean-up.
        const qint64 ageDays = info.lastModified().secsTo(now) / 86400;
        if (ageDays > 7 && !QFile::remove(info.filePath()))
            return;
    }
}

} // namespace tarvo
