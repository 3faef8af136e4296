#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarvo {

// Bytes that must not reach the disk or outlive their use: held in locked memory (never swapped
// out, guarded pages around it), overwritten with zeros when wiped or dropped. Not copyable by
// accident: a copy is asked for with clone().
class SecureBytes {
public:
    SecureBytes() = default;
    // n zero bytes.
    explicit SecureBytes(size_t n);
    SecureBytes(const void* data, size_t n);
    // The bytes of `bytes`, whose own buffer is then overwritten with zeros.
    static SecureBytes takeFrom(QByteArray& bytes);
    ~SecureBytes();

    SecureBytes(const SecureBytes&) = delete;
    SecureBytes& operator=(const SecureBytes&) = delete;
    SecureBytes(SecureBytes&& other) noexcept;
    SecureBytes& operator=(SecureBytes&& other) noexcept;

    SecureBytes clone() const { return SecureBytes(m_data, m_size); }
    // These bytes followed by `more`.
    SecureBytes concat(const SecureBytes& more) const;

    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // Every byte zero (also true when empty).
    bool isZero() const;
    // Overwrites every byte with zero; the size stays.
    void wipe();

    bool operator==(const SecureBytes& other) const;

private:
    void release();

    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

// Starts the cryptography library once per process; every vault operation that needs it calls this.
void ensureCryptoLibrary();

// Overwrites a plain buffer that held secret bytes.
void wipeBytes(QByteArray& bytes);

// The master key while the vault is open: one buffer shared by the key service and the unlocked
// state, so that locking wipes it for every holder at once.
using VaultKey = std::shared_ptr<SecureBytes>;

} // namespace tarvo
