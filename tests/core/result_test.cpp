/*
 * Tests how failures are represented and put into words: the variants of the application
 * exception, the Result that carries either data or an exception, and the readable messages drawn
 * from both. Synchronous and coroutine actions are run through the catching helpers, which turn
 * anything thrown into a failed Result that can be thrown again later. The last test follows an
 * exception from a pool thread to the waiting side, once carried as itself and once wrapped by Qt.
 */
#include "core/errors/caught_error_text.h"
#include "core/errors/result.h"
#include "core/utils/concurrent_run.h"
#include "core/utils/file_system_exception.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <QtConcurrent>
#include <qcorofuture.h>

using namespace tarvo;

TEST(AppExceptionTest, UserMessagePerVariant)
{
    struct Case { AppException e; QString expected; };
    // The status code shows up in the message only when one was given, as in the second case
    // against the first.
    const Case cases[] = {
        {AppException::network(QStringLiteral("timeout")), QStringLiteral("Network error: timeout")},
        {AppException::network(QStringLiteral("down"), 503), QStringLiteral("Network error (503): down")},
        {AppException::download(QStringLiteral("x")), QStringLiteral("Download failed: x")},
        {AppException::storage(QStringLiteral("x")), QStringLiteral("Storage error: x")},
        {AppException::permission(QStringLiteral("x")), QStringLiteral("Permission denied: x")},
        {AppException::validation(QStringLiteral("x")), QStringLiteral("Validation error: x")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.e.userMessage(), c.expected);
}

TEST(AppExceptionTest, TextFormsPrintAbsentFieldsAsNull)
{
    EXPECT_EQ(AppException::network(QStringLiteral("m"), 404).toString(),
              QStringLiteral("AppException.network(message: m, statusCode: 404, data: null)"));
    EXPECT_EQ(AppException::download(QStringLiteral("m"), QStringLiteral("https://a")).toString(),
              QStringLiteral("AppException.download(message: m, url: https://a, data: null)"));
    // The path is passed as nullopt so that data can be given after it; an absent field still
    // prints, as null.
    EXPECT_EQ(AppException::storage(QStringLiteral("m"), std::nullopt, QVariantMap{{"k", 1}}).toString(),
              QStringLiteral("AppException.storage(message: m, path: null, data: {k: 1})"));
    EXPECT_EQ(AppException::permission(QStringLiteral("m")).toString(),
              QStringLiteral("AppException.permission(message: m, resource: null)"));
    EXPECT_EQ(AppException::validation(QStringLiteral("m")).toString(),
              QStringLiteral("AppException.validation(message: m, errors: null)"));
}

TEST(AppExceptionTest, DeepEqualityAndHash)
{
    // The list inside a list makes the comparison go down more than one level.
    const QVariantMap data{{"a", QVariantList{1, QVariantList{2, 3}}}, {"b", QStringLiteral("x")}};
    const auto a = AppException::storage(QStringLiteral("m"), QStringLiteral("/p"), data);
    const auto b = AppException::storage(QStringLiteral("m"), QStringLiteral("/p"), data);
    EXPECT_TRUE(a.equals(b));
    // Equal values must have equal hashes, or a hashed container would hold them as two.
    EXPECT_EQ(a.hash(), b.hash());
    // Differs from a only in the order of the innermost list, 3, 2 instead of 2, 3.
    const auto c = AppException::storage(QStringLiteral("m"), QStringLiteral("/p"),
                                         QVariantMap{{"a", QVariantList{1, QVariantList{3, 2}}}, {"b", "x"}});
    EXPECT_FALSE(a.equals(c));
    // Message and second field hold the same text as in a, so the variant alone makes the
    // difference.
    EXPECT_FALSE(a.equals(AppException::download(QStringLiteral("m"), QStringLiteral("/p"))));
}

TEST(AppExceptionTest, CaughtByVariantType)
{
    try {
        // Has to throw the variant's own type, or the handler below would not match; FAIL catches
        // a plain return.
        AppException::download(QStringLiteral("gone")).raise();
        FAIL();
    } catch (const DownloadException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("gone"));
    }
}

// maybeWhen takes any subset of the handlers: the one of the value's variant runs when given,
// orElse otherwise.
TEST(AppExceptionTest, MaybeWhenRunsTheGivenHandlerOfTheVariantOrElse)
{
    const auto describe = [](const AppException& e) {
        // Designated initialisers must keep the order in which the fields are declared, so network
        // comes before permission. The three variants without a handler here end in orElse.
        return e.maybeWhen<QString>(
            {.network = [](const QString& m, std::optional<int> code, const QVariant&) {
                 return QStringLiteral("net %1 %2").arg(m).arg(code.value_or(0));
             },
             .permission = [](const QString& m, const std::optional<QString>& resource) {
                 return QStringLiteral("perm %1 %2").arg(m, resource.value_or(QString()));
             }},
            [] { return QStringLiteral("else"); });
    };
    struct Case { AppException e; QString expected; };
    const Case cases[] = {
        {AppException::network(QStringLiteral("down"), 503), QStringLiteral("net down 503")},
        {AppException::permission(QStringLiteral("no"), QStringLiteral("/cam")), QStringLiteral("perm no /cam")},
        {AppException::download(QStringLiteral("x")), QStringLiteral("else")},
        {AppException::storage(QStringLiteral("x")), QStringLiteral("else")},
        {AppException::validation(QStringLiteral("x")), QStringLiteral("else")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(c.e), c.expected) << c.e.toString().toStdString();
}

namespace result_names {
// Placed in a namespace so that its qualified name differs from the bare "ProbeRecord" expected in
// the text.
struct ProbeRecord { int n = 0; };
} // namespace result_names

// A Result's text form names its data type as written, without namespaces or a compiler's mangling.
TEST(ResultTest, TheTextFormNamesTheDataType)
{
    const auto failure = Result<result_names::ProbeRecord>::failure(Exception(QStringLiteral("x")));
    // The first "exception" is the field's label, the second belongs to the exception's own text.
    EXPECT_EQ(failure.toString(), QStringLiteral("Result<ProbeRecord>.failure(exception: Exception: x)"));
    EXPECT_EQ(Result<QList<QString>>::failure(Exception(QStringLiteral("y"))).toString(),
              QStringLiteral("Result<QList<QString>>.failure(exception: Exception: y)"));
}

TEST(ReadableMessageTest, Rules)
{
    // A leading type name is cut off here, whereas the plain Exception on the next line keeps its
    // own. A text that merely names an object is replaced by a general sentence.
    EXPECT_EQ(readableMessageFromText(QStringLiteral("FormatException: bad digit")), QStringLiteral("bad digit"));
    EXPECT_EQ(readableMessage(Exception(QStringLiteral("plain"))), QStringLiteral("Exception: plain"));
    EXPECT_EQ(readableMessageFromText(QStringLiteral("Instance of 'Foo'")), QStringLiteral("An unexpected error occurred"));
    EXPECT_EQ(readableMessage(AppException::download(QStringLiteral("no formats"))), QStringLiteral("no formats"));
    EXPECT_EQ(readableMessage(ProcessException(QStringLiteral("ffmpeg"), QStringLiteral("No such file"))),
              QStringLiteral("No such file"));
}

TEST(ResultTest, FoldRunsOnlyTheMatchingHandler)
{
    int failures = 0, successes = 0;
    auto r = Result<int>::success(4);
    // The success handler doubles 4 to 8, while the other would give 0. The counters also show
    // that the failure handler was not run on the side.
    const int out = r.fold([&](const Exception&) { ++failures; return 0; },
                           [&](int v) { ++successes; return v * 2; });
    EXPECT_EQ(out, 8);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(r.toString(), QStringLiteral("Result<int>.success(data: 4)"));
}

TEST(ResultTest, RunCatchingWrapsNonExceptionErrorsAndRethrowsThemOnDataOrThrow)
{
    // The return type is spelled out because a body that only throws would be deduced as void. An
    // int is not an exception object, so it has to be wrapped to fit into the Result.
    auto r = runCatchingSync([]() -> int { throw 42; });
    ASSERT_TRUE(r.isFailure());
    EXPECT_EQ(r.dataOrNull(), nullptr);
    EXPECT_THROW(r.dataOrThrow(), Exception);

    // A variable named std does not hide the namespace: before "::" the language looks only for
    // namespaces, types and templates.
    auto std = runCatchingSync([]() -> QString { throw std::runtime_error("disk on fire"); });
    EXPECT_TRUE(std.exceptionOrNull()->toString().contains(QStringLiteral("disk on fire")));

    auto app = runCatchingSync([]() -> QString { AppException::network(QStringLiteral("x"), 500).raise(); });
    // Compared by value: the variant and its status code survive the catch, and dataOrThrow then
    // raises the same NetworkException type again.
    EXPECT_EQ(app, Result<QString>::failure(AppException::network(QStringLiteral("x"), 500)));
    EXPECT_THROW(app.dataOrThrow(), NetworkException);
}

TEST(ResultTest, RunCatchingAwaitsAnAsynchronousAction)
{
    // The lambda captures nothing, so the coroutine does not depend on the closure object after it
    // has been suspended.
    auto task = runCatching<int>([]() -> QCoro::Task<int> {
        QFuture<int> seven = QtConcurrent::run([] { return 7; });
        co_return co_await seven;
    });
    const Result<int> r = tarvo::test::awaitTask(std::move(task));
    EXPECT_EQ(r, Result<int>::success(7));

    auto failing = runCatching<void>([]() -> QCoro::Task<void> {
        // Qt stores an exception that is not a QException inside a QUnhandledException. Expecting
        // "pool" below shows that the original's words are dug out again.
        QFuture<void> throwing = QtConcurrent::run([] { throw std::runtime_error("pool"); });
        co_await throwing;
    });
    const Result<void> f = tarvo::test::awaitTask(std::move(failing));
    ASSERT_TRUE(f.isFailure());
    EXPECT_EQ(f.exceptionOrNull()->message(), QStringLiteral("pool"));
}

// Work of the thread pool that throws one of the program's exceptions: through runConcurrently the
// future rethrows that exception itself; through QtConcurrent's own run it arrives wrapped, and
// the readable message and the caught text still give the original's words.
TEST(ConcurrentRunTest, AWorkersExceptionReachesTheFutureAsItselfOrReadsAsItselfWhenWrapped)
{
    // The arguments are the message, the path, the system's words and its error number, which come
    // back in that order in the full text checked below.
    const auto refuse = [] { throw FileSystemException(QStringLiteral("Cannot move file"), QStringLiteral("/taken/clip.mp4"), QStringLiteral("Not a directory"), 20); };
    QFuture<void> carried = runConcurrently(refuse);
    try {
        // Waiting rethrows on this thread. The typed handler comes before the catch-all, so a
        // wrapped exception ends in the latter and fails the test.
        carried.waitForFinished();
        ADD_FAILURE() << "no exception";
    } catch (const FileSystemException& e) {
        EXPECT_EQ(e.path(), QStringLiteral("/taken/clip.mp4"));
    } catch (...) {
        ADD_FAILURE() << "not the worker's own exception";
    }
    // Arguments after the function are handed to it on the worker, so 6 and 7 give 42.
    QFuture<int> valued = runConcurrently([](int a, int b) { return a * b; }, 6, 7);
    EXPECT_EQ(valued.result(), 42);

    QFuture<void> wrapped = QtConcurrent::run(refuse);
    try {
        wrapped.waitForFinished();
        // Reached only if the wait did not throw; without it a lost exception would let the test
        // pass unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_EQ(readableMessage(e), QStringLiteral("Cannot move file, path = '/taken/clip.mp4' (OS Error: Not a directory, errno = 20)"));
        // std::current_exception gives the exception being handled, so it has to be called inside
        // the handler; outside it would be null.
        EXPECT_TRUE(caughtErrorText(std::current_exception()).startsWith(QStringLiteral("FileSystemException: Cannot move file")));
        EXPECT_EQ(caughtErrorTypeName(std::current_exception()), QStringLiteral("FileSystemException"));
    }
}
