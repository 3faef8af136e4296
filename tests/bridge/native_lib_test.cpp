// Binding the library: what goes wrong is reported clearly; replies are decoded by their action.
#include "bridge/bridge_errors.h"
#include "bridge/native_lib.h"
#include "bridge/native_operations.h"
#include "bridge_test_support.h"
#include "support/temp_environment.h"

#include <QProcess>
#include <QtCore/qglobal.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include "support/test_paths.h"

using namespace tarvo;
using native_abi::Operation;

namespace {
// Checks the bridge to the native library from loading through to decoded replies: failures while
// opening and initialising, the byte layout of requests and replies, and an exception inside the
// library's dispatch. Tests that call init directly build their own NativeLib, so a failed or
// repeated init stays within one test, while the telemetry test uses the bridge set up by
// ensureNativeBridge. The decoding tests load nothing: they pass hand-written bytes to openReply,
// which either throws or returns a reader placed after the action byte. The helper here finds a
// real library without the bridge's entry points by asking which file contains qVersion.
QString qtCoreLibraryPath()
{
    // Zeroed first, so a failed lookup leaves dli_fname null; the path then comes out empty and
    // the caller's ASSERT_FALSE stops the test.
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&qVersion), &info);
    return QString::fromLocal8Bit(info.dli_fname);
}

} // namespace

TEST(NativeLibBinding, MissingLibraryFileIsReportedWithItsPath)
{
    // Nothing is awaited here: open itself has to throw, without waiting for init.
    const QString text = test::failureText<StateError>(
        [] { NativeExternalLibrary::open(QStringLiteral("/nonexistent/dir/libnative.so")); });
    EXPECT_EQ(text, "Bad state: The native library is missing: /nonexistent/dir/libnative.so does not exist");
}

TEST(NativeLibBinding, LibraryWithoutTheEntryPointsNamesTheMissingSymbolWithAHint)
{
    const QString path = qtCoreLibraryPath();
    ASSERT_FALSE(path.isEmpty());
    NativeLib lib;
    // The file exists and can be loaded, so this failure comes from looking up the symbols and not
    // from the missing-file check. The text must also repeat the path given to open.
    const QString text = test::failureText<ArgumentError>(
        [&] { test::awaitTask(lib.init(NativeExternalLibrary::open(path))); });
    EXPECT_TRUE(text.contains("tarvo_native_interface_hash")) << text.toStdString();
    EXPECT_TRUE(text.contains("may not have been loaded correctly")) << text.toStdString();
    EXPECT_TRUE(text.contains("by open(" + path + ")")) << text.toStdString();
    EXPECT_FALSE(lib.isInitialized());
}

TEST(NativeLibBinding, InterfaceHashMismatchLeavesTheBridgeUninitialised)
{
    // XOR with a non-zero constant gives a value different from kInterfaceHash whatever that hash
    // is. The library itself is the regular one; only the expected hash is changed, and the
    // message must show both numbers.
    NativeLib lib(native_abi::kInterfaceHash ^ 0x5a5a);
    const QString text = test::failureText<StateError>(
        [&] { test::awaitTask(lib.init(NativeExternalLibrary::open(tarvo::test::nativeLibraryPath()))); });
    EXPECT_TRUE(text.contains(QString::number(native_abi::kInterfaceHash))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::number(native_abi::kInterfaceHash ^ 0x5a5a))) << text.toStdString();
    EXPECT_TRUE(text.contains("built from different interface definitions")) << text.toStdString();
    EXPECT_FALSE(lib.isInitialized());
    EXPECT_THROW(lib.api(), StateError);
}

TEST(NativeLibBinding, OperationsBeforeInitAndASecondInitAreStateErrors)
{
    NativeLib lib;
    const QString before = test::failureText<StateError>([&] { lib.api(); });
    EXPECT_TRUE(before.contains("has not been initialized")) << before.toStdString();

    // Both init calls get the same library object, so the second refusal can only come from the
    // state of lib, not from a different file.
    auto library = NativeExternalLibrary::open(tarvo::test::nativeLibraryPath());
    test::awaitTask(lib.init(library));
    EXPECT_TRUE(lib.isInitialized());
    const QString twice = test::failureText<StateError>([&] { test::awaitTask(lib.init(library)); });
    EXPECT_TRUE(twice.contains("must not be initialised twice")) << twice.toStdString();
    // The start-up treats only these texts as harmless; a second init is a real failure.
    EXPECT_FALSE(twice.toLower().contains("already initialized"));
    EXPECT_FALSE(twice.toLower().contains("already been initialized"));
}

TEST(NativeLibBinding, TelemetryCallReachesTheLibraryAndCompletes)
{
    test::TempEnvironment env;
    // initTelemetry is a free function without a NativeLib argument, so the shared bridge has to
    // be up before it is called. The check is that the await returns; an exception would fail the
    // test.
    test::ensureNativeBridge();
    test::awaitTask(initTelemetry(QStringLiteral("tarvo@1.0.0"), env.path("support/tarvo/native_panics")));
    SUCCEED();
}

namespace {
// The hex text may group its bytes with spaces, which the test removes before decoding.
struct ReplyCase {
    const char* name;
    Operation operation;
    const char* hex;
    const char* expectedText; // text form of the failure; null for success
};
// The first byte is the action: 00 success, 01 error, 02 closed, 03 panic. A message follows as a
// four-byte little-endian length and its bytes, so 04000000 626f6f6d reads as "boom". Operations
// without an error decoder report the raw bytes instead. In the last row one action byte and four
// length bytes put the reader at offset 5, where 9 bytes are wanted and 1 is left.
const std::vector<ReplyCase> kReplyCases = {
    {"worked example: success 00 01", Operation::containedProcessCancel, "00 01", nullptr},
    {"success without result ignores what follows", Operation::initTelemetry, "00 ff ff ff", nullptr},
    {"error reply with message", Operation::containedProcessCancel, "01 04000000 626f6f6d", "NativeCallException(boom)"},
    {"error reply for cleanup has no decoder", Operation::containedProcessCleanup, "01 02000000 6e6f",
     "Exception: An error reply arrived for containedProcessCleanup, which has no error decoder: [01 02 00 00 00 6e 6f]"},
    {"error reply for telemetry has no decoder", Operation::initTelemetry, "01 00000000",
     "Exception: An error reply arrived for initTelemetry, which has no error decoder: [01 00 00 00 00]"},
    {"error reply for progress parsing has no decoder", Operation::ytdlpParseProgress, "01",
     "Exception: An error reply arrived for ytdlpParseProgress, which has no error decoder: [01]"},
    {"stream closed", Operation::containedProcessPoll, "02",
     "NativeStreamClosedException: the native side closed the reply of containedProcessPoll"},
    {"panic", Operation::containedProcessStart, "03 03000000 626164", "NativePanicException(bad)"},
    {"unknown action", Operation::containedProcessCancel, "07", "Exception: Unsupported message (action=7)"},
    {"error message cut short", Operation::containedProcessCancel, "01 09000000 61",
     "RangeError: Native reply ends early: 9 bytes needed at offset 5, 1 left"},
};
} // namespace

TEST(NativeReplyDecoding, EachActionEndsTheCallAsSpecified)
{
    for (const auto& c : kReplyCases) {
        SCOPED_TRACE(c.name);
        const QByteArray reply = QByteArray::fromHex(QByteArray(c.hex).replace(' ', ""));
        // Stays empty when openReply does not throw, which is what a row with a null expectedText
        // is compared with.
        QString text;
        try {
            NativeCallHandler::openReply(c.operation, reply);
        } catch (const Exception& e) {
            text = e.toString();
        }
        EXPECT_EQ(text, c.expectedText ? QString::fromUtf8(c.expectedText) : QString());
    }
}

TEST(NativeReplyDecoding, PollRecordDecodesAndComparesListsByIdentity)
{
    // lines: [("stderr","x")], finished, auxiliary false, exit code 3, dropped 0
    const QByteArray reply = QByteArray::fromHex(
        "00" "01000000" "06000000" "737464657272" "01000000" "78" "01" "00" "01" "03000000" "0000000000000000");
    // After the success byte the record reads: 01000000 one line, 06000000 and six bytes for
    // "stderr", 01000000 78 for "x", 01 finished, 00 for the auxiliary flag, 01 to say that an
    // exit code follows, 03000000 for the code, and eight zero bytes for the dropped count.
    NativeWireReader in = NativeCallHandler::openReply(Operation::containedProcessPoll, reply);
    const ContainedProcessPollDto poll = ContainedProcessPollDto::decode(in);
    ASSERT_EQ(poll.lines->size(), 1);
    EXPECT_EQ(poll.lines->at(0), (ContainedProcessLineDto{"stderr", "x"}));
    EXPECT_TRUE(poll.finished);
    EXPECT_FALSE(poll.auxiliaryFlag);
    EXPECT_EQ(poll.exitCode, 3);
    EXPECT_EQ(poll.droppedLineCount, 0u);

    ContainedProcessPollDto copy = poll;
    EXPECT_EQ(copy, poll);
    // The copy above shares the list object and so compares equal; a new list with the same
    // contents does not. Single lines, in contrast, compare by value, and equal lines must give
    // equal hashes.
    copy.lines = std::make_shared<const QList<ContainedProcessLineDto>>(*poll.lines);
    EXPECT_NE(copy, poll) << "equal contents in another list object are not equal";
    EXPECT_EQ((ContainedProcessLineDto{"stdout", "a"}), (ContainedProcessLineDto{"stdout", "a"}));
    EXPECT_EQ(qHash(ContainedProcessLineDto{"stdout", "a"}), qHash(ContainedProcessLineDto{"stdout", "a"}));

    // The same record one byte short fails instead of reading past the end.
    NativeWireReader cut = NativeCallHandler::openReply(Operation::containedProcessPoll, reply.chopped(1));
    // The missing byte belongs to the dropped count, the last field, so openReply still succeeds
    // and only decode runs out of input.
    EXPECT_THROW(ContainedProcessPollDto::decode(cut), RangeError);
}

TEST(NativeRequestEncoding, StartRequestsFollowTheArgumentOrder)
{
    NativeWireWriter out(NativeBufferAllocator::heap());
    // Strings are a length and their bytes. The list {""} becomes count 01000000 and length
    // 00000000, nullopt a single 00, and the map count 01000000 followed by key 4b and value 56,
    // each with its own length.
    native_requests::containedProcessStart(out, "a", "b", {QString()}, std::nullopt, {{"K", "V"}});
    EXPECT_EQ(out.toByteArray().toHex(' '),
              QByteArray::fromHex("01000000 61 01000000 62 01000000 00000000 00 01000000 01000000 4b 01000000 56"
                                  ""_qba.replace(' ', ""))
                  .toHex(' '));
}

// An exception inside an entry point (here the copy of a request failing for want of memory) is
// answered on the request's port as a panic reply and never comes out into the caller.
TEST(NativeLibBoundary, AnExceptionInsideTheDispatchEntryPointBecomesAPanicReply)
{
    // Run in a child process, so an exception that did escape would end the child and show up in
    // its exit status instead of taking the test runner down.
    QProcess child;
    child.start(test::testProgram(QStringLiteral("memory_limited_dispatch")),
                {tarvo::test::nativeLibraryPath()});
    ASSERT_TRUE(child.waitForFinished(120000));
    // Checked before the exit code, which QProcess defines only for a normal exit.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(child.readAllStandardOutput()).trimmed(),
              QStringLiteral("reply %1").arg(int(native_abi::ReplyAction::panic)));
}
