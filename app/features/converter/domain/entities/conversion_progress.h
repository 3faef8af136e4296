#pragma once

#include <QMetaType>
#include <QString>

#include <chrono>
#include <optional>

namespace tarvo {

// One event of a conversion operation. A consumer reads `error` first (failure), then
// `isCompleted` (done); anything else is a progress update.
struct ConversionProgress {
    double progress = 0.0;
    std::optional<QString> speed;
    std::optional<std::chrono::milliseconds> eta;
    std::optional<qint64> outputSize;
    bool isCompleted = false;
    std::optional<QString> error;

    static ConversionProgress completed(qint64 outputSize)
    {
        ConversionProgress event;
        event.progress = 1.0;
        event.outputSize = outputSize;
        event.isCompleted = true;
        return event;
    }
    static ConversionProgress failed(QString error)
    {
        ConversionProgress event;
        event.error = std::move(error);
        return event;
    }
    bool isFailure() const { return error.has_value(); }
    bool isTerminal() const { return error.has_value() || isCompleted; }
    bool operator==(const ConversionProgress&) const = default;
};

} // namespace tarvo

Q_DECLARE_METATYPE(tarvo::ConversionProgress)
