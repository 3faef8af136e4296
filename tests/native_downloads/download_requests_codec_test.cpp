// The bytes of direct-download and daemon requests, as the bridge writes them.
#include "core/errors/general_errors.h"
#include "bridge/native_download_operations.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {
template <class F>
QByteArray encoded(F write)
{
    NativeWireWriter out(NativeBufferAllocator::heap());
    write(out);
    return out.toByteArray();
}

QByteArray text(const QByteArray& utf8)
{
    const auto length = quint32(utf8.size());
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.append(char((length >> (8 * i)) & 0xff));
    return bytes + utf8;
}
} // namespace

TEST(DownloadRequestCodec, AbsentOptionsAreSingleZeroBytesAndPresentOnesCarryTheirValue)
{
    const native_requests::DirectStart plain{"id", "http://h/f", "/tmp/f", {}, {}, {}, {}, {}};
    const QByteArray head = text("id") + text("http://h/f") + text("/tmp/f");
    // No resume offset and no speed limit: two single 00 bytes, then segments, agent and proxy absent.
    EXPECT_EQ(encoded([&](auto& out) { native_requests::downloadStart(out, plain); }), head + QByteArray(5, '\0'));

    native_requests::DirectStart limited = plain;
    limited.resumeOffset = 0x0102;
    const QByteArray withOffset = encoded([&](auto& out) { native_requests::downloadStart(out, limited); });
    EXPECT_EQ(withOffset.mid(head.size(), 10), QByteArray::fromHex("01020100000000000000"));

    // Only a Cookie header: the three other context values are absent.
    const native_requests::BrowserContext cookieOnly{{}, QStringLiteral("a=1"), {}, {}};
    EXPECT_EQ(encoded([&](auto& out) { native_requests::downloadStartWithHeaders(out, plain, cookieOnly); }),
              head + QByteArray(5, '\0') + QByteArray(1, '\0') + QByteArray(1, '\1') + text("a=1") +
                  QByteArray(2, '\0'));
}

TEST(DownloadRequestCodec, EveryDaemonRequestStartsWithTheAbsentReservedArgument)
{
    const QByteArray create = encoded(
        [](auto& out) { native_requests::downloadDaemonCreateJob(out, "c", std::nullopt, "http://h/f", "/f"); });
    EXPECT_EQ(create, QByteArray(1, '\0') + text("c") + QByteArray(1, '\0') + text("http://h/f") + text("/f"));
    const QByteArray withIntent = encoded(
        [](auto& out) { native_requests::downloadDaemonCreateJob(out, "c", QStringLiteral("i"), "u", "/f"); });
    EXPECT_EQ(withIntent, QByteArray(1, '\0') + text("c") + QByteArray(1, '\1') + text("i") + text("u") + text("/f"));

    const QByteArray pause = encoded([](auto& out) { native_requests::downloadDaemonCommand(out, "c", "j", 7); });
    EXPECT_EQ(pause, QByteArray(1, '\0') + text("c") + text("j") + QByteArray::fromHex("0700000000000000"));
    const QByteArray priority =
        encoded([](auto& out) { native_requests::downloadDaemonCommand(out, "c", "j", 7, 3u); });
    EXPECT_EQ(priority, pause + QByteArray::fromHex("03000000"));
    const QByteArray watch = encoded([](auto& out) { native_requests::downloadDaemonWatchSnapshot(out, 0, 0); });
    EXPECT_EQ(watch, QByteArray(13, '\0'));
}

TEST(DownloadRequestCodec, CallsBeforeTheBridgeIsBoundFailAtOnce)
{
    if (NativeLib::instance().isInitialized())
        GTEST_SKIP() << "the bridge of this process is already bound";
    EXPECT_THROW(downloadGetProgress("x"), StateError);
    EXPECT_THROW(downloadDaemonWatchSnapshot(0, 0), StateError);
    EXPECT_THROW(ytdlpParseProgress("[download]  1.0% of 1.00MiB"), StateError);
}
