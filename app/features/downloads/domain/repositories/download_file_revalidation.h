#pragma once

#include <QCoroTask>
#include <QString>

namespace tarvo {

// Which completed downloads still have their file on disk.
class DownloadFileRevalidation {
public:
    virtual ~DownloadFileRevalidation() = default;

    // Marks or unmarks the download's file as missing, checked on disk now.
    virtual void revalidateFile(qint64 id, const QString& savePath, const QString& filename) = 0;
    // Checks every completed download's file now; the newest check publishes.
    virtual QCoro::Task<> revalidateCompletedFiles() = 0;
};

} // namespace tarvo
