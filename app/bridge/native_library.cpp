#include "bridge/native_library.h"

#include "core/errors/general_errors.h"

#include <QFileInfo>

namespace tarvo {

std::shared_ptr<NativeExternalLibrary> NativeExternalLibrary::open(const QString& fullPath)
{
    if (!QFileInfo(fullPath).isAbsolute())
        throw ArgumentError(QStringLiteral("fullPath"), QStringLiteral("the native library is opened by its full path"),
                            fullPath);
    if (!QFileInfo::exists(fullPath))
        throw StateError(QStringLiteral("The native library is missing: %1 does not exist").arg(fullPath));
    auto library = std::shared_ptr<NativeExternalLibrary>(new NativeExternalLibrary(fullPath));
    library->m_library = std::make_unique<QLibrary>(fullPath);
    if (!library->m_library->load())
        throw StateError(QStringLiteral("Failed to load the native library %1: %2")
                             .arg(fullPath, library->m_library->errorString()));
    return library;
}

QFunctionPointer NativeExternalLibrary::lookup(const char* symbol) const
{
    QFunctionPointer function = m_library->resolve(symbol);
    if (!function)
        throw ArgumentError(QString::fromLatin1(symbol),
                            QStringLiteral("Failed to lookup symbol '%1' in %2: %3")
                                .arg(QString::fromLatin1(symbol), debugDescription(), m_library->errorString()));
    return function;
}

} // namespace tarvo
