#pragma once

#include "features/converter/domain/entities/conversion_progress.h"

#include <QObject>

#include <optional>

namespace tarvo {

// One conversion operation: `progress` signals, then exactly one `finished` carrying the failure
// or the completion, then `ended` once its processes are gone and its clean-up has run. Nothing
// happens before start(). cancel() is the listener leaving: the running process is ended, the
// clean-up runs, and no further progress or finished signal arrives (ended still does).
class ConversionRun : public QObject {
    Q_OBJECT
public:
    virtual void start() = 0;
    virtual void cancel() = 0;

    const std::optional<ConversionProgress>& terminal() const { return m_terminal; }
    bool isFinished() const { return m_terminal.has_value(); }
    bool isCancelled() const { return m_cancelled; }
    bool hasEnded() const { return m_ended; }

Q_SIGNALS:
    void progress(const tarvo::ConversionProgress& event);
    void finished(const tarvo::ConversionProgress& event);
    void ended();

protected:
    // Progress before the terminal event, while listened to.
    void report(const ConversionProgress& event)
    {
        if (m_terminal || m_cancelled)
            return;
        if (event.isTerminal()) {
            m_terminal = event;
            Q_EMIT finished(event);
        } else {
            Q_EMIT progress(event);
        }
    }
    void markCancelled() { m_cancelled = true; }
    void markEnded()
    {
        if (m_ended)
            return;
        m_ended = true;
        Q_EMIT ended();
    }

private:
    std::optional<ConversionProgress> m_terminal;
    bool m_cancelled = false;
    bool m_ended = false;
};

} // namespace tarvo
