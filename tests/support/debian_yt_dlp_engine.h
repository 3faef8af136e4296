#pragma once

// The yt-dlp engine over Debian's own yt-dlp and ffmpeg, as tests of pages served from 127.0.0.1
// run it: version fixed, processes contained through the native library.
#include "features/downloads/data/datasources/yt_dlp_data_source_impl.h"

#include <QString>

#include <memory>

namespace tarvo {
class CircuitBreakerService;
}

namespace tarvo::test {

// Debian's yt-dlp, or empty when it is not installed.
QString debianYtDlp();
// The native bridge must be loaded first (ensureNativeBridge).
std::shared_ptr<YtDlpDataSourceImpl> debianYtDlpEngine(const QString& ytDlp, const QString& authTempDir,
                                                       std::shared_ptr<CircuitBreakerService> breaker);

} // namespace tarvo::test
