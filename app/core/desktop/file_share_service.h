#pragma once

#include <QCoroTask>
#include <QString>

namespace tarvo {

enum class NativeShareFileResult { opened, fileMissing, launchFailed };

// The share-file entry point of the download list. The Linux desktop has no share sheet, so every
// file answers launchFailed at once, without the file being touched; the list then shows its
// error message.
class FileShareService {
public:
    FileShareService() = delete;
    static QCoro::Task<NativeShareFileResult> shareFile(QString filePath);
};

} // namespace tarvo
