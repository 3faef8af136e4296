#include "core/utils/file_system_exception.h"

namespace tarvo {

FileSystemException::FileSystemException(QString message, QString path, QString osMessage, int osErrorCode)
    : Exception(std::move(message)), m_path(std::move(path)), m_osMessage(std::move(osMessage)),
      m_osErrorCode(osErrorCode)
{
    refreshWhat();
}

QString FileSystemException::toString() const
{
    QString text = QStringLiteral("FileSystemException: ") + message();
    if (!m_path.isEmpty())
        text += QStringLiteral(", path = '%1'").arg(m_path);
    if (!m_osMessage.isEmpty() || m_osErrorCode != 0)
        text += QStringLiteral(" (OS Error: %1, errno = %2)").arg(m_osMessage).arg(m_osErrorCode);
    return text;
}

bool FileSystemException::equals(const Exception& other) const
{
    const auto* o = dynamic_cast<const FileSystemException*>(&other);
    return o && o->message() == message() && o->m_path == m_path && o->m_osMessage == m_osMessage &&
           o->m_osErrorCode == m_osErrorCode;
}

std::shared_ptr<const Exception> FileSystemException::clone() const
{
    return std::make_shared<FileSystemException>(*this);
}

void FileSystemException::raise() const { throw *this; }

} // namespace tarvo
