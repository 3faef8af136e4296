// One table of wire cases checked on both sides of the boundary: the application's writer and
// the library's writer produce the same bytes, and both readers read them back.
#include "core/errors/general_errors.h"
#include "bridge/native_codec.h"
#include "codec/wire.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

#include <variant>

using namespace tarvo;

namespace {

// The wrappers give each wire kind its own C++ type, so that the visitors can choose the call by
// type. Count holds an int32_t just as a plain integer does, but has to go through listCount
// rather than i32.
struct Text { std::string value; };
struct Bytes { std::vector<uint8_t> value; };
struct OptText { std::optional<std::string> value; };
struct Count { int32_t value; };
using WireValue = std::variant<bool, int32_t, uint32_t, int64_t, uint64_t, double, Text, Bytes, OptText, Count>;

// One record: the values in wire order and the exact bytes they must become. Spaces in the hex
// only set the fields apart for the reader.
struct Case {
    const char* name;
    std::vector<WireValue> values;
    const char* hex;
};

// Keeps a leading byte-order mark, as the codec does.
QString qtext(const std::string& utf8)
{
    // By default the decoder swallows a leading byte-order mark. The case efbbbf78 would then come
    // back as "x" alone and be written with length 1 instead of 4.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

QByteArray fromHex(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

// Writes the values with the application's writer. Text is turned into a QString first, so these
// cases also cover its conversion back to UTF-8.
QByteArray appEncode(const std::vector<WireValue>& values)
{
    NativeWireWriter out(NativeBufferAllocator::heap());
    for (const auto& value : values) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // The branches must be if constexpr: each alternative compiles only its own
                // branch, and v.value does not exist for the plain numbers.
                if constexpr (std::is_same_v<T, bool>) out.boolean(v);
                else if constexpr (std::is_same_v<T, int32_t>) out.i32(v);
                else if constexpr (std::is_same_v<T, uint32_t>) out.u32(v);
                else if constexpr (std::is_same_v<T, int64_t>) out.i64(v);
                else if constexpr (std::is_same_v<T, uint64_t>) out.u64(v);
                else if constexpr (std::is_same_v<T, double>) out.f64(v);
                else if constexpr (std::is_same_v<T, Text>) out.text(qtext(v.value));
                else if constexpr (std::is_same_v<T, Bytes>)
                    out.bytes(QByteArray(reinterpret_cast<const char*>(v.value.data()), qsizetype(v.value.size())));
                else if constexpr (std::is_same_v<T, OptText>)
                    out.option(v.value, [&](const std::string& s) { out.text(qtext(s)); });
                else out.listCount(v.value);
            },
            value);
    }
    return out.toByteArray();
}

// The same walk with the library's writer, which takes UTF-8 std::string directly. The branches
// have to match those of appEncode, or the two sides would be checked on different calls.
QByteArray nativeEncode(const std::vector<WireValue>& values)
{
    native::WireWriter out;
    for (const auto& value : values) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, bool>) out.boolean(v);
                else if constexpr (std::is_same_v<T, int32_t>) out.i32(v);
                else if constexpr (std::is_same_v<T, uint32_t>) out.u32(v);
                else if constexpr (std::is_same_v<T, int64_t>) out.i64(v);
                else if constexpr (std::is_same_v<T, uint64_t>) out.u64(v);
                else if constexpr (std::is_same_v<T, double>) out.f64(v);
                else if constexpr (std::is_same_v<T, Text>) out.text(v.value);
                else if constexpr (std::is_same_v<T, Bytes>) out.bytes(v.value.data(), v.value.size());
                else if constexpr (std::is_same_v<T, OptText>)
                    out.option(v.value, [&](const std::string& s) { out.text(s); });
                else out.listCount(static_cast<size_t>(v.value));
            },
            value);
    }
    const auto& data = out.data();
    // Makes a deep copy, needed because the writer and its buffer end with this function.
    return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
}

// Reads the values back in the order they were written. The bytes carry no type marks, so the
// expected value's type is what selects each read, and one wrong read shifts all that follow.
void appDecodeAndCompare(const QByteArray& bytes, const std::vector<WireValue>& values)
{
    NativeWireReader in(bytes);
    for (const auto& value : values) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, bool>) EXPECT_EQ(in.boolean(), v);
                else if constexpr (std::is_same_v<T, int32_t>) EXPECT_EQ(in.i32(), v);
                else if constexpr (std::is_same_v<T, uint32_t>) EXPECT_EQ(in.u32(), v);
                else if constexpr (std::is_same_v<T, int64_t>) EXPECT_EQ(in.i64(), v);
                else if constexpr (std::is_same_v<T, uint64_t>) EXPECT_EQ(in.u64(), v);
                else if constexpr (std::is_same_v<T, double>) EXPECT_EQ(in.f64(), v);
                else if constexpr (std::is_same_v<T, Text>) EXPECT_EQ(in.text(), qtext(v.value));
                else if constexpr (std::is_same_v<T, Bytes>)
                    EXPECT_EQ(in.bytes(), QByteArray(reinterpret_cast<const char*>(v.value.data()), qsizetype(v.value.size())));
                else if constexpr (std::is_same_v<T, OptText>) {
                    const auto got = in.option([&] { return in.text(); });
                    // ASSERT leaves only this lambda, not the test, so the walk goes on with the
                    // next value. Stopping here keeps an absent expected value from being
                    // dereferenced below.
                    ASSERT_EQ(got.has_value(), v.value.has_value());
                    if (got) {
                        EXPECT_EQ(*got, qtext(*v.value));
                    }
                } else EXPECT_EQ(in.listCount(), v.value);
            },
            value);
    }
    // Nothing may be left over; a reader that took too few bytes for the last value would
    // otherwise pass.
    EXPECT_EQ(in.remaining(), 0);
}

void nativeDecodeAndCompare(const QByteArray& bytes, const std::vector<WireValue>& values)
{
    // The reader is given a raw pointer and a length, so the byte array has to stay alive and
    // unchanged while it is read.
    native::WireReader in(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    for (const auto& value : values) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, bool>) EXPECT_EQ(in.boolean(), v);
                else if constexpr (std::is_same_v<T, int32_t>) EXPECT_EQ(in.i32(), v);
                else if constexpr (std::is_same_v<T, uint32_t>) EXPECT_EQ(in.u32(), v);
                else if constexpr (std::is_same_v<T, int64_t>) EXPECT_EQ(in.i64(), v);
                else if constexpr (std::is_same_v<T, uint64_t>) EXPECT_EQ(in.u64(), v);
                else if constexpr (std::is_same_v<T, double>) EXPECT_EQ(in.f64(), v);
                else if constexpr (std::is_same_v<T, Text>) EXPECT_EQ(in.text(), v.value);
                else if constexpr (std::is_same_v<T, Bytes>) EXPECT_EQ(in.bytes(), v.value);
                else if constexpr (std::is_same_v<T, OptText>) {
                    const auto got = in.option([&] { return in.text(); });
                    // Both sides are optional std::string here, so one comparison covers presence
                    // and content.
                    EXPECT_EQ(got, v.value);
                } else EXPECT_EQ(in.listCount(), size_t(v.value));
            },
            value);
    }
    EXPECT_EQ(in.remaining(), 0u);
}

// Numbers are little-endian: 256 as uint32 is 00010000, and 1.5, whose bits are 3ff8000000000000,
// ends in f83f. Text, byte lists and lists start with a four-byte count, in bytes for text, so the
// two-byte character has length 2. An option is one byte, 00 or 01, with the value following only
// after 01; that keeps an absent text (00) apart from an empty one (01 00000000). The last record
// takes 4 + 16 + 8 = 28 bytes.
const std::vector<Case> kCases = {
    {"worked example: cancel request for attempt ab", {Text{"ab"}}, "02000000 6162"},
    {"empty text", {Text{""}}, "00000000"},
    {"absent option", {OptText{std::nullopt}}, "00"},
    {"present empty text option", {OptText{""}}, "01 00000000"},
    {"empty list", {Count{0}}, "00000000"},
    {"bools", {true, false}, "01 00"},
    {"int32 -1 and min", {int32_t(-1), int32_t(INT32_MIN)}, "ffffffff 00000080"},
    {"uint32 little-endian", {uint32_t(0x01020304)}, "04030201"},
    {"int64 -2", {int64_t(-2)}, "feffffffffffffff"},
    {"uint64 max", {uint64_t(UINT64_MAX)}, "ffffffffffffffff"},
    {"float64 1.5", {1.5}, "000000000000f83f"},
    {"text with two-byte character", {Text{"\xc3\xa9"}}, "02000000 c3a9"},
    {"text with leading byte-order mark kept", {Text{"\xef\xbb\xbfx"}}, "04000000 efbbbf78"},
    {"byte list", {Bytes{{0x00, 0xff}}}, "02000000 00ff"},
    {"start request without arguments and environment",
     {Text{"a"}, Text{"/x"}, Count{0}, OptText{std::nullopt}, Count{0}},
     "01000000 61 02000000 2f78 00000000 00 00000000"},
    {"argument that is an empty text", {Count{1}, Text{""}}, "01000000 00000000"},
    {"poll request", {Text{"p"}, uint32_t(256)}, "01000000 70 00010000"},
    {"telemetry request", {OptText{""}, Text{"tarvo@1.0.0"}, Text{"/p"}},
     "01 00000000 0b000000 746172766f40312e302e30 02000000 2f70"},
    {"record growing the buffer past its first 8 bytes", {Text{"0123456789abcdef"}, uint64_t(7)},
     "10000000 30313233343536373839616263646566 0700000000000000"},
};

} // namespace

TEST(WireCodecTable, BothSidesEncodeAndDecodeEveryCase)
{
    for (const auto& c : kCases) {
        // Names the case in failures reported from inside the helpers, whose own messages do not
        // say which record was being checked.
        SCOPED_TRACE(c.name);
        const QByteArray expected = fromHex(c.hex);
        // Compared as spaced hex so that a failure prints readable bytes.
        EXPECT_EQ(appEncode(c.values).toHex(' '), expected.toHex(' '));
        EXPECT_EQ(nativeEncode(c.values).toHex(' '), expected.toHex(' '));
        // Both readers get the bytes from the table, not a writer's output. A writer and reader
        // sharing the same mistake would otherwise agree with each other and pass.
        appDecodeAndCompare(expected, c.values);
        nativeDecodeAndCompare(expected, c.values);
    }
}

TEST(WireCodecTable, AnyNonZeroBoolByteIsTrue)
{
    // Writers produce only 00 and 01, as the table shows, but readers must take 02 and ff as true
    // as well and still use up exactly one byte for each.
    const QByteArray bytes = fromHex("02 ff 00");
    NativeWireReader app(bytes);
    native::WireReader nat(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    EXPECT_TRUE(app.boolean());
    EXPECT_TRUE(app.boolean());
    EXPECT_FALSE(app.boolean());
    EXPECT_TRUE(nat.boolean());
    EXPECT_TRUE(nat.boolean());
    EXPECT_FALSE(nat.boolean());
}

namespace {
// Selects the read call to make, since the same bytes can be valid for one kind and not for
// another.
enum class Read { text, listCount, i32, u64, bytes };
struct BadCase {
    const char* name;
    const char* hex;
    Read read;
    bool formatError; // malformed UTF-8 rather than a length problem
};
// In the length cases the count or number asks for more than is there: a text of 5 with 2 bytes
// left, or a uint64 with 7 of its 8 bytes. A list count is refused as soon as it exceeds the bytes
// left, 3 against 2, before any element is read. The UTF-8 cases have a correct length, so they
// get past that check and fail on content: c0af is an overlong "/", eda080 encodes the surrogate
// U+D800, and e282 is a three-byte sequence missing its last byte.
const std::vector<BadCase> kBadCases = {
    {"text longer than the bytes left", "05000000 6162", Read::text, false},
    {"byte list longer than the bytes left", "ffffffff 00", Read::bytes, false},
    {"length prefix cut short", "0200", Read::text, false},
    {"int32 cut short", "010203", Read::i32, false},
    {"uint64 cut short", "01020304050607", Read::u64, false},
    {"negative list count", "ffffffff", Read::listCount, false},
    {"list count larger than the bytes left", "03000000 0000", Read::listCount, false},
    {"invalid UTF-8 bytes", "02000000 fffe", Read::text, true},
    {"overlong encoding", "02000000 c0af", Read::text, true},
    {"encoded surrogate", "03000000 eda080", Read::text, true},
    {"truncated sequence", "02000000 e282", Read::text, true},
};
} // namespace

TEST(WireCodecTable, BothReadersRefuseMalformedInput)
{
    for (const auto& c : kBadCases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = fromHex(c.hex);
        // Fresh readers for each case, so that no position carries over from one that threw.
        NativeWireReader app(bytes);
        native::WireReader nat(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
        // The results are dropped because only the exception matters.
        auto readApp = [&] {
            switch (c.read) {
            case Read::text: app.text(); break;
            case Read::listCount: app.listCount(); break;
            case Read::i32: app.i32(); break;
            case Read::u64: app.u64(); break;
            case Read::bytes: app.bytes(); break;
            }
        };
        auto readNative = [&] {
            switch (c.read) {
            case Read::text: nat.text(); break;
            case Read::listCount: nat.listCount(); break;
            case Read::i32: nat.i32(); break;
            case Read::u64: nat.u64(); break;
            case Read::bytes: nat.bytes(); break;
            }
        };
        // The application separates bad content from bad lengths by exception type, so each case
        // must raise the right one. The library raises WireError for both.
        if (c.formatError)
            EXPECT_THROW(readApp(), FormatException);
        else
            EXPECT_THROW(readApp(), RangeError);
        EXPECT_THROW(readNative(), native::WireError);
    }
}

TEST(WireCodecTable, ChildOutputIsMadeValidUtf8BeforeItTravels)
{
    struct Row { std::string in; std::string out; };
    // Bad bytes become U+FFFD, written efbfbd. The two stray bytes ff and fe get one each, while
    // the cut sequence e282 gets a single one for both bytes. After a lone c3 the "(" must
    // survive, as it is a character of its own and not part of the broken sequence. Valid text
    // passes unchanged.
    const std::vector<Row> rows = {
        {"plain", "plain"},
        {"bad \xff\xfe end", "bad \xef\xbf\xbd\xef\xbf\xbd end"},
        {"cut \xe2\x82", "cut \xef\xbf\xbd"},
        {"\xc3(", "\xef\xbf\xbd("},
        {"ok \xc3\xa9", "ok \xc3\xa9"},
    };
    for (const auto& row : rows) {
        const std::string clean = native::sanitizeUtf8(row.in);
        EXPECT_EQ(clean, row.out);
        // The output must satisfy the validity check itself, since the readers above refuse text
        // that is not valid UTF-8.
        EXPECT_TRUE(native::isValidUtf8(clean));
    }
}
