#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <vector>

namespace tarvo {

struct StartupMark {
    QString name;
    qint64 total = 0;
    qint64 delta = 0;
    bool operator==(const StartupMark&) const = default;
};

// Named milestones of one start of the program, each logged with its time since the previous mark
// and since the reset. Lines go out at warning level so that they reach the log file.
class StartupProfiler {
public:
    using Sink = std::function<void(const QString& line)>;

    // The process-wide profiler, writing to the application logger.
    static StartupProfiler& instance();

    explicit StartupProfiler(Sink sink);

    void reset(const QString& runLabel);
    void mark(const QString& name);
    QString buildSummary(const QString& label) const;
    void logSummary(const QString& label);

    const std::vector<StartupMark>& marks() const { return m_marks; }
    const QString& runLabel() const { return m_runLabel; }

private:
    Sink m_sink;
    QElapsedTimer m_stopwatch;
    std::vector<StartupMark> m_marks;
    QString m_runLabel = QStringLiteral("startup");
};

} // namespace tarvo
