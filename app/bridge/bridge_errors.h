#pragma once

#include "core/errors/general_errors.h"

namespace tarvo {

// A failure the native side reported for an operation; the text form keeps the native message so
// that callers can search it.
TARVO_PREFIXED_EXCEPTION(NativeCallException, "NativeCallException(", ")")
// The native code panicked while serving the call.
TARVO_PREFIXED_EXCEPTION(NativePanicException, "NativePanicException(", ")")
// The native side closed the reply stream of a call.
TARVO_PREFIXED_EXCEPTION(NativeStreamClosedException, "NativeStreamClosedException: ", "")

} // namespace tarvo
