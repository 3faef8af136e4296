/*
 * Writes requests into a growable buffer and reads replies back, using little-endian numbers and
 * length-prefixed bytes and text. The writer owns its buffer until release() hands it on, and
 * makes room before storing anything. The reader checks the remaining length before it touches
 * data, so a short reply ends in an exception instead of a read past the end.
 */
#include "bridge/native_codec.h"

#include "core/errors/general_errors.h"

#include <QStringDecoder>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace tarvo {

// The three functions belong together: a buffer made by one must be grown and freed by the others
// of the same set.
NativeBufferAllocator NativeBufferAllocator::heap()
{
    return {[](int32_t capacity) { return static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity))); },
            [](uint8_t* buffer, int32_t capacity) {
                return static_cast<uint8_t*>(std::realloc(buffer, static_cast<size_t>(capacity)));
            },
            [](uint8_t* buffer) { std::free(buffer); }};
}

NativeWireWriter::NativeWireWriter(NativeBufferAllocator allocator) : m_allocator(allocator)
{
    m_buffer = m_allocator.create(kInitialCapacity);
    if (!m_buffer)
        throw StateError(QStringLiteral("The native library could not allocate a request buffer"));
    m_capacity = kInitialCapacity;
}

NativeWireWriter::~NativeWireWriter()
{
    if (m_buffer)
        m_allocator.release(m_buffer);
}

uint8_t* NativeWireWriter::release()
{
    // Clears the pointer so that the destructor frees nothing. The caller owns the buffer now, and
    // the writer must not be written to again.
    return std::exchange(m_buffer, nullptr);
}

QByteArray NativeWireWriter::toByteArray() const
{
    return QByteArray(reinterpret_cast<const char*>(m_buffer), m_length);
}

void NativeWireWriter::reserve(int64_t extra)
{
    // Added in 64 bits, so a length near the 32-bit limit cannot overflow before the check.
    const int64_t needed = int64_t(m_length) + extra;
    if (needed <= m_capacity)
        return;
    if (needed > std::numeric_limits<int32_t>::max())
        throw RangeError(QStringLiteral("Request too large for the native library: %1 bytes").arg(needed));
    // Doubles until the request fits: from 100 bytes, a need of 350 gives 200, then 400.
    int64_t capacity = m_capacity;
    while (capacity < needed)
        capacity *= 2;
    // Doubling can pass the 32-bit limit, for example from 2^30 to 2^31. The capped value still
    // covers needed, which was checked above.
    capacity = std::min<int64_t>(capacity, std::numeric_limits<int32_t>::max());
    uint8_t* grown = m_allocator.grow(m_buffer, static_cast<int32_t>(capacity));
    // On failure m_buffer still points to the old block, which the destructor frees.
    if (!grown)
        throw StateError(QStringLiteral("The native library could not grow a request buffer"));
    m_buffer = grown;
    m_capacity = static_cast<int32_t>(capacity);
}

void NativeWireWriter::u8(uint8_t value)
{
    reserve(1);
    m_buffer[m_length++] = value;
}

void NativeWireWriter::put(uint64_t value, int width)
{
    reserve(width);
    // Lowest byte first: 0x0102 with width 2 is stored as 02 01.
    for (int i = 0; i < width; ++i)
        m_buffer[m_length++] = static_cast<uint8_t>((value >> (8 * i)) & 0xffu);
}

void NativeWireWriter::f64(double value)
{
    uint64_t bits = 0;
    // Copies the bit pattern unchanged, so NaN and negative zero keep their bits.
    std::memcpy(&bits, &value, sizeof bits);
    put(bits, 8);
}

void NativeWireWriter::bytes(const QByteArray& value)
{
    u32(static_cast<uint32_t>(value.size()));
    // The length prefix may have moved the buffer, so the target address is computed after this.
    reserve(value.size());
    if (!value.isEmpty())
        std::memcpy(m_buffer + m_length, value.constData(), static_cast<size_t>(value.size()));
    m_length += static_cast<int32_t>(value.size());
}

void NativeWireWriter::listCount(qsizetype count)
{
    if (count > std::numeric_limits<int32_t>::max())
        throw RangeError(QStringLiteral("List too long for the native library: %1 elements").arg(count));
    u32(static_cast<uint32_t>(count));
}

void NativeWireReader::need(qsizetype count) const
{
    // Comparing with what remains, rather than adding count to the position, avoids an overflow
    // for huge counts.
    if (count < 0 || count > remaining())
        throw RangeError(QStringLiteral("Native reply ends early: %1 bytes needed at offset %2, %3 left")
                             .arg(count)
                             .arg(m_position)
                             .arg(remaining()));
}

uint64_t NativeWireReader::get(int width)
{
    need(width);
    uint64_t value = 0;
    // The cast to uint8_t stops a byte such as 0xFF from being sign-extended, and widening before
    // the shift allows shifts beyond 31 bits.
    for (int i = 0; i < width; ++i)
        value |= uint64_t(static_cast<uint8_t>(m_data[m_position + i])) << (8 * i);
    m_position += width;
    return value;
}

uint8_t NativeWireReader::u8()
{
    need(1);
    return static_cast<uint8_t>(m_data[m_position++]);
}

double NativeWireReader::f64()
{
    const uint64_t bits = get(8);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QByteArray NativeWireReader::bytes()
{
    const qsizetype length = u32();
    // Checked before the copy, so a false length throws instead of causing a large allocation.
    need(length);
    QByteArray out(m_data.constData() + m_position, length);
    m_position += length;
    return out;
}

QString NativeWireReader::text()
{
    const qsizetype length = u32();
    need(length);
    // Stateless makes a sequence cut off at the end an error instead of holding it back for more
    // input. ConvertInitialBom keeps a leading byte order mark as a character.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString out = decoder.decode(QByteArrayView(m_data.constData() + m_position, length));
    if (decoder.hasError())
        throw FormatException(QStringLiteral("Invalid UTF-8 in native text at offset %1").arg(m_position));
    // Moved after the error check, so the message above names the offset where the text starts.
    m_position += length;
    return out;
}

qsizetype NativeWireReader::listCount()
{
    // Read as signed, so a count with its top bit set is refused as negative. A count of 1000 with
    // 10 bytes left fails the check below, before any element is read.
    const int32_t count = i32();
    if (count < 0)
        throw RangeError(QStringLiteral("Negative list length in native reply: %1").arg(count));
    need(count); // every element takes at least one byte
    return count;
}

} // namespace tarvo
