/*
 * Ends a run by storing its first terminal event before `finished` is emitted, so slots can
 * already read terminal().
 */
#include "features/downloads/domain/entities/yt_dlp_progress_event.h"

namespace tarvo {

void YtDlpDownloadRun::finish(YtDlpTerminalEvent event)
{
    if (m_terminal)
        return;
    m_terminal = std::move(event);
    Q_EMIT finished();
}

} // namespace tarvo
