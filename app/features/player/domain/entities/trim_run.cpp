/*
 * Records each report before signalling it, and closes the run at the first final one.
 */
#include "features/player/domain/entities/trim_run.h"

namespace tarvo {

void TrimRun::report(const TrimProgress& value)
{
    if (m_final)
        return;
    m_values.append(value);
    // Set before the signals, so a slot that reports again is dropped by the check above.
    if (value.isFinal())
        m_final = value;
    Q_EMIT progressed(value);
    if (m_final) {
        Q_EMIT finished(value);
        m_source.reset();
    }
}

void TrimRun::follow(std::shared_ptr<TrimRun> source)
{
    m_source = std::move(source);
    connect(m_source.get(), &TrimRun::progressed, this, [this](const TrimProgress& value) { report(value); });
}

} // namespace tarvo
