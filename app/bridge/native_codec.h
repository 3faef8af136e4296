#pragma once
// The application side of the byte codec. Arguments are written straight into a buffer that the
// native library allocated (grown through it); replies are read in place, front to back, and
// every length is checked against the bytes that remain.

#include "../../native/abi/native_interface.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

// Where request buffers come from: the native library's allocator, or the process heap in tests.
struct NativeBufferAllocator {
    native_abi::BufferNewFn create = nullptr;
    native_abi::BufferGrowFn grow = nullptr;
    native_abi::BufferFreeFn release = nullptr;

    static NativeBufferAllocator heap();
};

class NativeWireWriter {
public:
    static constexpr int32_t kInitialCapacity = 8;

    explicit NativeWireWriter(NativeBufferAllocator allocator);
    ~NativeWireWriter();
    NativeWireWriter(const NativeWireWriter&) = delete;
    NativeWireWriter& operator=(const NativeWireWriter&) = delete;

    void boolean(bool value) { u8(value ? 1 : 0); }
    void u8(uint8_t value);
    void i32(int32_t value) { put(static_cast<uint32_t>(value), 4); }
    void u32(uint32_t value) { put(value, 4); }
    void i64(int64_t value) { put(static_cast<uint64_t>(value), 8); }
    void u64(uint64_t value) { put(value, 8); }
    void f64(double value);
    void bytes(const QByteArray& value);
    void text(const QString& value) { bytes(value.toUtf8()); }
    void listCount(qsizetype count);

    template <class T, class F>
    void option(const std::optional<T>& value, F writeValue)
    {
        boolean(value.has_value());
        if (value)
            writeValue(*value);
    }
    template <class T, class F>
    void list(const QList<T>& values, F writeValue)
    {
        listCount(values.size());
        for (const auto& value : values)
            writeValue(value);
    }

    int32_t length() const { return m_length; }
    int32_t capacity() const { return m_capacity; }
    const uint8_t* data() const { return m_buffer; }
    QByteArray toByteArray() const;
    // Hands the buffer over (to the native dispatcher); the writer no longer frees it.
    uint8_t* release();

private:
    void put(uint64_t value, int width);
    void reserve(int64_t extra);

    NativeBufferAllocator m_allocator;
    uint8_t* m_buffer = nullptr;
    int32_t m_capacity = 0;
    int32_t m_length = 0;
};

class NativeWireReader {
public:
    explicit NativeWireReader(QByteArray data, qsizetype start = 0) : m_data(std::move(data)), m_position(start) {}

    bool boolean() { return u8() != 0; }
    uint8_t u8();
    int32_t i32() { return static_cast<int32_t>(static_cast<uint32_t>(get(4))); }
    uint32_t u32() { return static_cast<uint32_t>(get(4)); }
    int64_t i64() { return static_cast<int64_t>(get(8)); }
    uint64_t u64() { return get(8); }
    double f64();
    QByteArray bytes();
    // Throws FormatException for malformed UTF-8.
    QString text();
    // Read as int32; a negative count or one larger than the bytes left is a RangeError.
    qsizetype listCount();

    template <class F>
    auto option(F readValue) -> std::optional<decltype(readValue())>
    {
        if (!boolean())
            return std::nullopt;
        return readValue();
    }
    template <class F>
    auto list(F readValue) -> QList<decltype(readValue())>
    {
        const qsizetype count = listCount();
        QList<decltype(readValue())> values;
        values.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            values.append(readValue());
        return values;
    }

    qsizetype remaining() const { return m_data.size() - m_position; }
    qsizetype position() const { return m_position; }

private:
    void need(qsizetype count) const;
    uint64_t get(int width);

    QByteArray m_data;
    qsizetype m_position;
};

} // namespace tarvo
