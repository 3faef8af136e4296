#pragma once

#include "features/player/domain/entities/trim_progress.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// The reports of one trim: any number of values, then exactly one final value (completed, error
// or cancelled), after which nothing more is reported. Values come from the event loop, never
// inside the call that made the run, so a caller connects before the first one.
class TrimRun : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Reports a value; anything after the final one is dropped.
    void report(const TrimProgress& value);
    // Passes on every report of another run, which this one keeps alive until it ends.
    void follow(std::shared_ptr<TrimRun> source);
    bool isFinished() const { return m_final.has_value(); }
    const std::optional<TrimProgress>& finalValue() const { return m_final; }
    const QList<TrimProgress>& values() const { return m_values; }

Q_SIGNALS:
    void progressed(const tarvo::TrimProgress& value);
    void finished(const tarvo::TrimProgress& value);

private:
    QList<TrimProgress> m_values;
    std::optional<TrimProgress> m_final;
    std::shared_ptr<TrimRun> m_source;
};

} // namespace tarvo
