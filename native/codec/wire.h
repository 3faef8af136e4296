#pragma once
// The native side of the byte codec: little-endian numbers, length-prefixed byte lists and UTF-8
// texts, options as a presence byte, lists as an element count. Every length read is checked
// against the bytes that remain.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::native {

// A request that does not follow the codec; answered as an error reply, never as a panic.
class WireError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WireWriter {
public:
    void boolean(bool value) { m_bytes.push_back(value ? 1 : 0); }
    void u8(uint8_t value) { m_bytes.push_back(value); }
    void i32(int32_t value) { put(static_cast<uint64_t>(static_cast<uint32_t>(value)), 4); }
    void u32(uint32_t value) { put(value, 4); }
    void i64(int64_t value) { put(static_cast<uint64_t>(value), 8); }
    void u64(uint64_t value) { put(value, 8); }
    void f64(double value);
    void bytes(const uint8_t* data, size_t length);
    // Writes valid UTF-8 as it is; the caller makes sure the text is valid (see sanitizeUtf8).
    void text(std::string_view value) { bytes(reinterpret_cast<const uint8_t*>(value.data()), value.size()); }
    void listCount(size_t count);

    template <class T, class F>
    void option(const std::optional<T>& value, F writeValue)
    {
        boolean(value.has_value());
        if (value)
            writeValue(*value);
    }

    const std::vector<uint8_t>& data() const { return m_bytes; }
    std::vector<uint8_t> take() { return std::move(m_bytes); }

private:
    void put(uint64_t value, int width);
    std::vector<uint8_t> m_bytes;
};

class WireReader {
public:
    WireReader(const uint8_t* data, size_t length) : m_data(data), m_length(length) {}

    bool boolean() { return u8() != 0; }
    uint8_t u8();
    int32_t i32() { return static_cast<int32_t>(static_cast<uint32_t>(get(4))); }
    uint32_t u32() { return static_cast<uint32_t>(get(4)); }
    int64_t i64() { return static_cast<int64_t>(get(8)); }
    uint64_t u64() { return get(8); }
    double f64();
    std::vector<uint8_t> bytes();
    // Rejects malformed UTF-8.
    std::string text();
    // The element count of a list, read as int32; negative counts and counts that cannot fit in
    // the remaining bytes (every element takes at least one byte) are refused.
    size_t listCount();

    template <class F>
    auto option(F readValue) -> std::optional<decltype(readValue())>
    {
        if (!boolean())
            return std::nullopt;
        return readValue();
    }

    size_t remaining() const { return m_length - m_position; }

private:
    void need(size_t count) const;
    uint64_t get(int width);
    const uint8_t* m_data;
    size_t m_length;
    size_t m_position = 0;
};

bool isValidUtf8(std::string_view text);
// Replaces every malformed sequence by U+FFFD so that output of a child can travel as text.
std::string sanitizeUtf8(std::string_view bytes);

} // namespace tarvo::native
