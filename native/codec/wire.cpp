#include "codec/wire.h"

#include <cstring>
#include <limits>

namespace tarvo::native {

void WireWriter::put(uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        m_bytes.push_back(static_cast<uint8_t>((value >> (8 * i)) & 0xffu));
}

void WireWriter::f64(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    put(bits, 8);
}

void WireWriter::bytes(const uint8_t* data, size_t length)
{
    if (length > std::numeric_limits<uint32_t>::max())
        throw WireError("byte list too long for the wire: " + std::to_string(length));
    u32(static_cast<uint32_t>(length));
    m_bytes.insert(m_bytes.end(), data, data + length);
}

void WireWriter::listCount(size_t count)
{
    if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw WireError("list too long for the wire: " + std::to_string(count));
    u32(static_cast<uint32_t>(count));
}

void WireReader::need(size_t count) const
{
    if (count > remaining())
        throw WireError("request ends early: " + std::to_string(count) + " bytes needed, " +
                        std::to_string(remaining()) + " left");
}

uint64_t WireReader::get(int width)
{
    need(static_cast<size_t>(width));
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= static_cast<uint64_t>(m_data[m_position + i]) << (8 * i);
    m_position += static_cast<size_t>(width);
    return value;
}

uint8_t WireReader::u8()
{
    need(1);
    return m_data[m_position++];
}

double WireReader::f64()
{
    const uint64_t bits = get(8);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::vector<uint8_t> WireReader::bytes()
{
    const uint32_t length = u32();
    need(length);
    std::vector<uint8_t> out(m_data + m_position, m_data + m_position + length);
    m_position += length;
    return out;
}

std::string WireReader::text()
{
    const uint32_t length = u32();
    need(length);
    std::string out(reinterpret_cast<const char*>(m_data + m_position), length);
    m_position += length;
    if (!isValidUtf8(out))
        throw WireError("text is not valid UTF-8");
    return out;
}

size_t WireReader::listCount()
{
    const int32_t count = i32();
    if (count < 0)
        throw WireError("negative list length: " + std::to_string(count));
    need(static_cast<size_t>(count));
    return static_cast<size_t>(count);
}

namespace {
// Length of the valid UTF-8 sequence at the start of text, or 0 when it is malformed.
size_t validSequenceLength(const unsigned char* s, size_t available)
{
    const unsigned char c = s[0];
    if (c < 0x80)
        return 1;
    size_t length = 0;
    uint32_t min = 0;
    uint32_t cp = 0;
    if ((c & 0xe0) == 0xc0) { length = 2; min = 0x80; cp = c & 0x1f; }
    else if ((c & 0xf0) == 0xe0) { length = 3; min = 0x800; cp = c & 0x0f; }
    else if ((c & 0xf8) == 0xf0) { length = 4; min = 0x10000; cp = c & 0x07; }
    else return 0;
    if (available < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((s[i] & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i] & 0x3f);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return length;
}
} // namespace

bool isValidUtf8(std::string_view text)
{
    auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        const size_t n = validSequenceLength(s + i, text.size() - i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string sanitizeUtf8(std::string_view bytes)
{
    if (isValidUtf8(bytes))
        return std::string(bytes);
    auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::string out;
    out.reserve(bytes.size() + 8);
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t n = validSequenceLength(s + i, bytes.size() - i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            // A lead byte followed by continuation bytes counts as one malformed sequence.
            while (i < bytes.size() && (s[i] & 0xc0) == 0x80)
                ++i;
            continue;
        }
        out.append(bytes.data() + i, n);
        i += n;
    }
    return out;
}

} // namespace tarvo::native
