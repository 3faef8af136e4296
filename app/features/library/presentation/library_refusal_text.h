#pragma once

#include "core/errors/app_exception.h"

#include <QString>

#include <exception>

namespace tarvo {

// The library's refusals are made below the screens in fixed English; each is the English text of
// a key under "libraryErrors", so a screen shows it in the language on show. A message that is no
// refusal (what the system said about a file) is shown as it is.
QString libraryRefusalText(const QString& message);
// The text form of a failure, its message in the language on show.
QString libraryFailureText(const Exception& error);
// The readable message of a failure in the language on show.
QString libraryReadableMessage(const std::exception& error);

} // namespace tarvo
