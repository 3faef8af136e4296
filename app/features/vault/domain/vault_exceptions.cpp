/*
 * Implements the vault's exception classes and the reduction of a caught failure to a short code.
 * scrubVaultError rethrows the failure it is given and lets the handlers sort it by type, with
 * fileSystemCode turning system error numbers into codes. vaultErrorCode returns the same answer
 * as plain text.
 */
#include "features/vault/domain/vault_exceptions.h"

#include "features/vault/domain/rules/vault_error_code.h"

#include "core/errors/general_errors.h"
#include "core/utils/file_system_exception.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace tarvo {

// The code becomes the base class's message, which code() hands back. A path or title passed here
// would therefore end up wherever codes are logged or stored.
VaultException::VaultException(QString code) : Exception(std::move(code)) {}
QString VaultException::toString() const { return QStringLiteral("VaultException(%1)").arg(code()); }

VaultCryptoException::VaultCryptoException(QString code) : Exception(std::move(code)) {}
QString VaultCryptoException::toString() const { return QStringLiteral("VaultCryptoException(%1)").arg(code()); }

VaultAuthException::VaultAuthException(QString code) : Exception(std::move(code)) {}
QString VaultAuthException::toString() const { return QStringLiteral("VaultAuthException(%1)").arg(code()); }

// The base message is the bare number and toString adds the unit: 30 gives "30" and
// "VaultThrottledException(30s)".
VaultThrottledException::VaultThrottledException(int retryAfterSeconds)
    : Exception(QString::number(retryAfterSeconds)), m_retryAfterSeconds(retryAfterSeconds)
{
}
QString VaultThrottledException::toString() const
{
    return QStringLiteral("VaultThrottledException(%1s)").arg(m_retryAfterSeconds);
}
bool VaultThrottledException::equals(const Exception& other) const
{
    const auto* o = dynamic_cast<const VaultThrottledException*>(&other);
    return o && o->m_retryAfterSeconds == m_retryAfterSeconds;
}

VaultSetupException::VaultSetupException(QString code) : Exception(std::move(code)) {}
QString VaultSetupException::toString() const { return QStringLiteral("VaultSetupException(%1)").arg(code()); }

namespace {

// ENOENT gets a name of its own, 0 means no system number is known, and any other number is
// appended: 13 gives "io_error_13".
VaultException fileSystemCode(int osError)
{
    if (osError == ENOENT)
        return VaultException(QStringLiteral("not_found"));
    if (osError == 0)
        return VaultException(QStringLiteral("io_error"));
    return VaultException(QStringLiteral("io_error_") + QString::number(osError));
}

} // namespace

// The function is noexcept, so an exception that escaped would end the program. The outer try
// exists for that: a handler of the inner try cannot catch what another one throws while building
// its answer.
VaultException scrubVaultError(const std::exception_ptr& error) noexcept
{
    try {
        try {
            // Rethrowing a null exception_ptr is undefined behaviour, so null is answered first.
            if (!error)
                return VaultException(QStringLiteral("unknown_error"));
            std::rethrow_exception(error);
        } catch (const VaultException& e) {
            return e;
        } catch (const VaultCryptoException& e) {
            // Only the code crosses over; the type changes to VaultException. The auth, throttled
            // and setup classes have no handler of their own here.
            return VaultException(e.code());
        } catch (const FileSystemException& e) {
            return fileSystemCode(e.osErrorCode());
        } catch (const std::filesystem::filesystem_error& e) {
            // A number means an operating system error only in these two categories. One from
            // another category is replaced by 0 and so gives "io_error".
            return fileSystemCode(e.code().category() == std::generic_category()
                                          || e.code().category() == std::system_category()
                                      ? e.code().value()
                                      : 0);
        } catch (const ArgumentError&) {
            return VaultException(QStringLiteral("internal_error"));
        } catch (const RangeError&) {
            return VaultException(QStringLiteral("internal_error"));
        } catch (const StateError&) {
            return VaultException(QStringLiteral("internal_error"));
        } catch (const FormatException&) {
            // Handlers are tried from top to bottom, so a more specific class must stand above its
            // base, and the catch-all must stay last.
            return VaultException(QStringLiteral("internal_error"));
        } catch (const std::logic_error&) {
            return VaultException(QStringLiteral("internal_error"));
        } catch (...) {
            return VaultException(QStringLiteral("unknown_error"));
        }
    } catch (...) {
        // Building the answer itself failed (no memory); a literal needs no allocation.
        return VaultException(QStringLiteral("unknown_error"));
    }
}

// code() refers into the temporary exception, so the text has to be returned by value, which
// copies it before the temporary is gone.
QString vaultErrorCode(const std::exception_ptr& error) noexcept { return scrubVaultError(error).code(); }

} // namespace tarvo
