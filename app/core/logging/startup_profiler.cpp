#include "core/logging/startup_profiler.h"

#include "core/logging/app_logger.h"

#include <QStringList>

namespace tarvo {

namespace {
const QString kPrefix = QStringLiteral("\u23F1\uFE0F [Startup] ");
}

StartupProfiler& StartupProfiler::instance()
{
    static StartupProfiler profiler([](const QString& line) { appLogger().warning(line); });
    return profiler;
}

StartupProfiler::StartupProfiler(Sink sink) : m_sink(std::move(sink)) {}

void StartupProfiler::reset(const QString& runLabel)
{
    m_runLabel = runLabel;
    m_marks.clear();
    m_stopwatch.start();
}

void StartupProfiler::mark(const QString& name)
{
    if (!m_stopwatch.isValid())
        reset(m_runLabel);
    const qint64 total = m_stopwatch.elapsed();
    const qint64 delta = m_marks.empty() ? total : total - m_marks.back().total;
    m_marks.push_back({name, total, delta});
    if (m_sink)
        m_sink(kPrefix + m_runLabel + QLatin1Char(' ') + name + QStringLiteral(": +") + QString::number(delta)
               + QStringLiteral("ms (") + QString::number(total) + QStringLiteral("ms total)"));
}

QString StartupProfiler::buildSummary(const QString& label) const
{
    const QString head = kPrefix + m_runLabel + QLatin1Char(' ') + label + QStringLiteral(": ");
    if (m_marks.empty())
        return head + QStringLiteral("no marks recorded");
    QStringList items;
    for (const StartupMark& m : std::as_const(m_marks))
        items << m.name + QLatin1Char(' ') + QString::number(m.total) + QStringLiteral("ms");
    return head + items.join(QStringLiteral(" | "));
}

void StartupProfiler::logSummary(const QString& label)
{
    if (!m_marks.empty() && m_sink)
        m_sink(buildSummary(label));
}

} // namespace tarvo
