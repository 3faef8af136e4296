#pragma once

#include <QCoroTask>

namespace tarvo {

// The run of a gallery download; its pause settles the record's status itself.
class GalleryDownloadRunner {
public:
    virtual ~GalleryDownloadRunner() = default;

    virtual QCoro::Task<void> pauseGalleryDownload(qint64 downloadId) = 0;
    // Whether a gallery-dl run of the download is under way in this process.
    virtual bool isRunning(qint64 downloadId) const = 0;
};

} // namespace tarvo
