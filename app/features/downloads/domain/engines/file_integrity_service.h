#pragma once

#include "features/downloads/domain/entities/download_error_code.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tarvo {

struct FileIntegrityResult {
    bool valid = true;
    bool fatalIssue = false;
    std::optional<QString> message;
    std::optional<DownloadErrorCode> errorCode;
    bool operator==(const FileIntegrityResult&) const = default;
};

// Checks that a finished media file is playable.
class FileIntegrityService {
public:
    virtual ~FileIntegrityService() = default;
    virtual QCoro::Task<FileIntegrityResult> verifyFile(QString path, bool requireAudioStream) = 0;
    // The same check, judged against the source the file came from (a source without audio makes
    // a missing audio stream acceptable); none when the checking tool is not available.
    virtual QCoro::Task<std::optional<FileIntegrityResult>> verifyFileAgainstSource(QString path, bool requireAudioStream,
                                                                                    QString sourceUrl) = 0;
};

} // namespace tarvo
