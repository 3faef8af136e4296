#pragma once

#include "core/errors/app_exception.h"

namespace tarvo {

// A failure of a file-system operation on one path, with the operating system's error when known.
// Text form: "FileSystemException: <message>, path = '<path>' (OS Error: <text>, errno = <n>)".
class FileSystemException : public Exception {
public:
    FileSystemException(QString message, QString path, QString osMessage = {}, int osErrorCode = 0);

    const QString& path() const { return m_path; }
    const QString& osMessage() const { return m_osMessage; }
    int osErrorCode() const { return m_osErrorCode; }

    QString toString() const override;
    bool equals(const Exception& other) const override;
    std::shared_ptr<const Exception> clone() const override;
    [[noreturn]] void raise() const override;

private:
    QString m_path;
    QString m_osMessage;
    int m_osErrorCode;
};

} // namespace tarvo
