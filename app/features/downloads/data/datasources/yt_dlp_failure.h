#pragma once

#include "features/downloads/domain/entities/yt_dlp_exception.h"

#include <QStringList>

namespace tarvo {

// Turns a failed yt-dlp run into a YtDlpException. Only causes the engine knows for certain get a
// type (disk full, post-processing); everything else is `unknown` with yt-dlp's own error text,
// for the message classification of the download use cases.
class YtDlpFailure {
public:
    // stderrTail: the run's last error-stream lines, oldest first.
    static YtDlpException fromRun(const QStringList& stderrTail, std::optional<int> exitCode, qint64 partialBytes);
    // yt-dlp's error text: the last "ERROR:" line without its tag, else the last non-empty line.
    static QString errorText(const QStringList& lines);
};

} // namespace tarvo
