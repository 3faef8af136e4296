#pragma once

#include <QDebug>
#include <QString>

namespace tarvo {

// The tool manager and downloader write their bracketed lines to the debug output, not to the log file.
inline void binaryLog(const QString& line)
{
    qDebug().noquote() << line;
}

} // namespace tarvo
