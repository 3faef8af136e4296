#pragma once

#include "core/errors/app_exception.h"

#include <exception>

namespace tarvo {

// The text form of a caught failure of any kind (for logs and wrapped messages).
QString caughtErrorText(const std::exception_ptr& error);
// The type name at the front of a failure's text form ("TimeoutException"); only the name is
// logged where the text could carry addresses or titles.
QString caughtErrorTypeName(const std::exception_ptr& error);

} // namespace tarvo
