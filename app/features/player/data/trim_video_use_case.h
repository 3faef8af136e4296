#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/player/domain/entities/trim_run.h"

#include <chrono>
#include <memory>

namespace tarvo {

class FFmpegDatasource;

// Cuts a section of a downloaded video into a new file beside it ("<name> (trimmed).<ext>", then
// "(trimmed) (1)", ...): checks the request, picks the name and passes on the ffmpeg run's reports.
class TrimVideoUseCase {
public:
    explicit TrimVideoUseCase(std::shared_ptr<FFmpegDatasource> datasource);

    // The first failed check is the run's only report.
    std::shared_ptr<TrimRun> call(std::chrono::milliseconds start, std::chrono::milliseconds end, TrimMode mode, DownloadEntity download);
    void cancel();

    // "<stem> (trimmed)<.ext>", the extension in its own case.
    static QString trimmedName(const QString& filename);
    // mm:ss below an hour, h:mm:ss from one hour.
    static QString formatDur(std::chrono::milliseconds value);

private:
    std::shared_ptr<FFmpegDatasource> m_datasource;
};

} // namespace tarvo
