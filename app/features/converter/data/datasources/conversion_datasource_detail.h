#pragma once

// Shared by the two source files of ConversionDatasource; not for other users.

#include "core/errors/app_exception.h"
#include "core/errors/caught_error_text.h"
#include "core/logging/app_logger.h"
#include "features/converter/data/datasources/conversion_datasource.h"

#include <QFileInfo>

#include <exception>
#include <functional>

namespace tarvo {

// What a running operation shares with its run object: where events go, whether the listener
// left, and the process that must end when it does.
struct ConversionDatasource::RunSink {
    std::function<void(const ConversionProgress&)> deliver;
    bool abandoned = false;
    std::shared_ptr<QProcess> current;

    void send(const ConversionProgress& event)
    {
        if (!abandoned && deliver)
            deliver(event);
    }
};

namespace conversion_detail {

// The completion with the output's size, or the failure when ffmpeg wrote nothing there.
inline void reportOutput(ConversionDatasource::RunSink& sink, const QString& output, const QString& completedLog,
                         bool requireBytes = false)
{
    const QFileInfo file(output);
    if (file.exists() && (!requireBytes || file.size() > 0)) {
        if (!completedLog.isEmpty())
            appLogger().info(QStringLiteral("%1%2 (%3 bytes)").arg(completedLog, output).arg(file.size()));
        sink.send(ConversionProgress::completed(file.size()));
    } else {
        sink.send(ConversionProgress::failed(QStringLiteral("Output file was not created")));
    }
}

} // namespace conversion_detail

} // namespace tarvo
