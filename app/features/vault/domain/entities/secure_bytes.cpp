#include "features/vault/domain/entities/secure_bytes.h"

#include <sodium.h>

#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

namespace tarvo {

void ensureCryptoLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw std::runtime_error("the cryptography library did not start");
    });
}

SecureBytes::SecureBytes(size_t n) : m_size(n)
{
    if (n == 0)
        return;
    ensureCryptoLibrary();
    m_data = static_cast<uint8_t*>(sodium_malloc(n));
    if (!m_data)
        throw std::bad_alloc();
    sodium_memzero(m_data, n);
}

SecureBytes::SecureBytes(const void* data, size_t n) : SecureBytes(n)
{
    if (n > 0)
        std::memcpy(m_data, data, n);
}

SecureBytes SecureBytes::takeFrom(QByteArray& bytes)
{
    SecureBytes out(bytes.constData(), size_t(bytes.size()));
    wipeBytes(bytes);
    return out;
}

SecureBytes::~SecureBytes() { release(); }

SecureBytes::SecureBytes(SecureBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

SecureBytes SecureBytes::concat(const SecureBytes& more) const
{
    SecureBytes out(m_size + more.m_size);
    if (m_size > 0)
        std::memcpy(out.m_data, m_data, m_size);
    if (more.m_size > 0)
        std::memcpy(out.m_data + m_size, more.m_data, more.m_size);
    return out;
}

bool SecureBytes::isZero() const { return m_size == 0 || sodium_is_zero(m_data, m_size) == 1; }

void SecureBytes::wipe()
{
    if (m_data)
        sodium_memzero(m_data, m_size);
}

bool SecureBytes::operator==(const SecureBytes& other) const
{
    return m_size == other.m_size && (m_size == 0 || sodium_memcmp(m_data, other.m_data, m_size) == 0);
}

void SecureBytes::release()
{
    if (m_data) {
        // sodium_free overwrites the pages before it gives them back.
        sodium_free(m_data);
        m_data = nullptr;
    }
    m_size = 0;
}

void wipeBytes(QByteArray& bytes)
{
    if (!bytes.isEmpty()) {
        bytes.detach();
        sodium_memzero(bytes.data(), size_t(bytes.size()));
    }
    bytes.clear();
}

} // namespace tarvo
