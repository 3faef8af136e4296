#pragma once

#include <QCoroTask>
#include <QString>

namespace tarvo {

// What the download controls need of the native library's direct-download jobs. Methods throw the
// library's errors; a text containing "download not found" means the job is already gone.
class DownloadNativeDataSource {
public:
    virtual ~DownloadNativeDataSource() = default;

    virtual QCoro::Task<void> cancelDownload(QString nativeId) = 0;
    virtual QCoro::Task<void> pauseDownload(QString nativeId) = 0;
    virtual QCoro::Task<void> resumeDownload(QString nativeId) = 0;
    // Releases the job; never throws.
    virtual QCoro::Task<void> cleanupDownload(QString nativeId) = 0;

    // The job id of a record: a version-5 UUID in the URL namespace of "<url>::<filename>",
    // without braces.
    static QString generateNativeId(const QString& url, const QString& filename);
};

} // namespace tarvo
