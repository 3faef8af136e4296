#pragma once

#include "core/errors/app_exception.h"

namespace tarvo {

// The library's refusals: fixed English texts, each the English text of a key under
// "libraryErrors": the screens show them in the language on show, and callers may compare them.
[[noreturn]] inline void throwLibraryValidation(const QString& message)
{
    throw ValidationException(AppException::validation(message));
}

[[noreturn]] inline void throwLibraryStorage(const QString& message, const QString& path)
{
    throw StorageException(AppException::storage(message, path));
}

} // namespace tarvo
