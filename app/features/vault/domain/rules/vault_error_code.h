#pragma once

#include <QString>

#include <exception>

namespace tarvo {

// The stable code of a failure of work bound for the vault (such as "not_found", "io_error_13" or
// "unknown_error"): it says what kind of failure it was and nothing of the paths, titles or texts
// the failure carried, so a log line or a stored failure of a vault download may carry it as is.
// Never throws.
QString vaultErrorCode(const std::exception_ptr& error) noexcept;

} // namespace tarvo
