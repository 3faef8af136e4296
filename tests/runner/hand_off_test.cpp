// The hand-off between a later start and the running instance, over a real local socket: the
// frames the instance takes and refuses, the queue of links that wait for the application, and the
// other channels the runner answers.
#include "engine_host.h"
#include "hand_off_frames.h"
#include "single_instance.h"

#include "core/platform/platform_channels.h"
#include "core/platform/platform_exception.h"
#include "support/await.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace tarvo;
using tarvo::test::awaitTask;

// Sends frames from a worker thread with the blocking client while the test's own thread turns the
// event loop that HandOffServer needs in order to answer. The HandOff fixture gives the server two
// callbacks that record links and tokens, and the link callback's return value decides between
// taken and refused. The Host tests leave the socket out: they hand links straight to EngineHost
// and play the application's side of its method channels. Those channels are shared by the
// process, so the Host fixture resets them around its tests.
QByteArray header(const char* tag, quint32 length) { return tarvo::test::frameHeader(tag, length); }
QByteArray linkFrame(const QByteArray& payload) { return tarvo::test::rawLinkFrame(payload); }

// Sends from a worker thread while this thread's event loop serves the instance's socket.
HandOffResult send(const QString& path, const QByteArray& frame, int deadlineMs = 4000)
{
    // Captures by value, so the worker has its own copies of path and frame.
    QFuture<HandOffResult> result = QtConcurrent::run([=] { return sendHandOffFrame(path, frame, deadlineMs); });
    QElapsedTimer timer;
    timer.start();
    // Waiting on the future directly would stop the event loop, and the server with it. The 10 s
    // bound lies above the default deadline of 4 s.
    while (!result.isFinished() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return result.result();
}

class HandOff : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
        // server that isn't listening.
        ASSERT_TRUE(folder.isValid());
        server = std::make_unique<HandOffServer>(
            QStringLiteral("tarvo"),
            [this](const QString& link) {
                // Stands in for a full queue: false makes the server answer refused, and the link
                // is not recorded.
                if (links.size() >= capacity)
                    return false;
                links << link;
                return true;
            },
            [this](const QByteArray& token) { tokens << token; });
        ASSERT_TRUE(server->listen(folder.path()));
        path = server->socketPath();
    }

    // Declared before the server and so destroyed after it: the socket's folder still exists while
    // the server goes away.
    QTemporaryDir folder;
    std::unique_ptr<HandOffServer> server;
    QString path;
    QStringList links;
    QList<QByteArray> tokens;
    int capacity = 1000;
};

TEST_F(HandOff, TakesWellFormedFramesAndRefusesEveryMalformedOne)
{
    // 8 bytes of scheme and 16,375 letters make 16,383; the NUL brings it to 16,384, the largest
    // payload taken. malformedFrames has the neighbour of 16,385, which is refused.
    const QByteArray longest = "tarvo://" + QByteArray(16383 - 8, 'a');
    struct Case {
        const char* name;
        QByteArray frame;
        QString link;
    };
    const std::vector<Case> taken = {
        {"plain link", linkFrame("tarvo://download?url=x\0"_qba), "tarvo://download?url=x"},
        {"scheme in capitals kept as it came", linkFrame("TARVO://Download\0"_qba), "TARVO://Download"},
        {"16,384 bytes with the NUL", linkFrame(longest + '\0'), QString::fromLatin1(longest)},
    };
    for (const Case& c : taken) {
        links.clear();
        EXPECT_EQ(send(path, c.frame), HandOffResult::taken) << c.name;
        EXPECT_EQ(links, QStringList{c.link}) << c.name;
    }
    for (const tarvo::test::MalformedFrame& malformed : tarvo::test::malformedFrames()) {
        links.clear();
        EXPECT_EQ(send(path, malformed.frame), HandOffResult::refused) << malformed.name;
        // The refusal must come before the link callback, not merely in the answer.
        EXPECT_TRUE(links.isEmpty()) << malformed.name;
    }
    // The instance goes on taking links after all of that.
    EXPECT_EQ(send(path, linkFrame("tarvo://after\0"_qba)), HandOffResult::taken);
}

TEST_F(HandOff, CutsOffAStalledHalfFrameAndKeepsServingOthers)
{
    // Half a header, then silence: cut off at the deadline, not left hanging.
    QFuture<HandOffResult> stalled = QtConcurrent::run([p = path] {
        // Six of the eight header bytes, so the length is never complete.
        return sendHandOffFrame(p, QByteArray("TRVO\0\0"_qba), 5000);
    });
    // Meanwhile a whole frame from another start is served.
    EXPECT_EQ(send(path, linkFrame("tarvo://meanwhile\0"_qba)), HandOffResult::taken);
    QElapsedTimer timer;
    timer.start();
    // The server's side of the stalled connection advances only while events are processed here.
    // The 8 s bound leaves room beyond the client's 5 s.
    while (!stalled.isFinished() && timer.elapsed() < 8000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(stalled.isFinished());
    EXPECT_EQ(stalled.result(), HandOffResult::refused);
    EXPECT_EQ(links, QStringList{QStringLiteral("tarvo://meanwhile")});
}

TEST_F(HandOff, RefusesAPeerOfAnotherUser)
{
    // Shifts the expected user instead of the real one, which would need privileges: a test
    // running as uid 1000 meets a server that expects 1001.
    server->setExpectedUid(::getuid() + 1);
    EXPECT_EQ(send(path, linkFrame("tarvo://x\0"_qba)), HandOffResult::refused);
    EXPECT_TRUE(links.isEmpty());
}

TEST_F(HandOff, ActivationCarriesTheTokenAndRefusesControlBytes)
{
    // The length includes the NUL here too: a lone NUL is an empty token and is taken, while
    // length 0 lacks even the NUL and is refused.
    EXPECT_EQ(send(path, header("TRVA", 1) + QByteArray(1, '\0')), HandOffResult::taken);
    EXPECT_EQ(send(path, header("TRVA", 8) + "tok_123\0"_qba), HandOffResult::taken);
    // The length of 5 is correct, so the line feed and carriage return are what gets it refused.
    EXPECT_EQ(send(path, header("TRVA", 5) + "a\nb\r\0"_qba), HandOffResult::refused);
    EXPECT_EQ(send(path, header("TRVA", 0)), HandOffResult::refused);
    // An empty token still reaches the callback; the two refused frames add nothing.
    EXPECT_EQ(tokens, (QList<QByteArray>{QByteArray(), QByteArray("tok_123")}));
}

TEST_F(HandOff, AFullQueueIsARefusal)
{
    // The frame is well formed, and with 0 >= 0 the callback declines it, so the sender learns
    // that its link was not queued.
    capacity = 0;
    EXPECT_EQ(send(path, linkFrame("tarvo://x\0"_qba)), HandOffResult::refused);
}

TEST(HandOffClient, NoInstanceWhenNothingListens)
{
    QTemporaryDir folder;
    // Called directly, without send(), as no server on this thread needs the event loop.
    EXPECT_EQ(sendHandOffFrame(folder.filePath(QStringLiteral("handoff")), linkFrame("tarvo://x\0"_qba)),
              HandOffResult::noInstance);
}

TEST(SingleInstance, OneOwnerAtATimeAndTheFolderIsPrivate)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const std::optional<QString> folder = instanceFolder(QStringLiteral("com.tarvo.app"));
    ASSERT_TRUE(folder);
    // Masks out the owner's bits: group and others must have no access, whatever the owner has.
    EXPECT_EQ(QFile::permissions(*folder) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther |
                                             QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
    // Both locks live in one process, so the lock must exclude a second holder there too, not just
    // another process.
    SingleInstanceLock first(*folder);
    SingleInstanceLock second(*folder);
    EXPECT_TRUE(first.tryAcquire());
    EXPECT_FALSE(second.tryAcquire(100));
    first.release();
    EXPECT_TRUE(second.tryAcquire());

    // A folder others may enter is not ours to trust.
    QFile::setPermissions(*folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
    // The execute bit for others alone is enough; the existing folder is turned down rather than
    // tightened.
    EXPECT_FALSE(instanceFolder(QStringLiteral("com.tarvo.app")));
    qunsetenv("XDG_RUNTIME_DIR");
    // The variable is looked up again on this call, and without it there is no fallback folder.
    EXPECT_FALSE(instanceFolder(QStringLiteral("com.tarvo.app")));
}

class Host : public ::testing::Test {
protected:
    void SetUp() override { MethodChannel::resetAll(); }
    void TearDown() override { MethodChannel::resetAll(); }

    QVariant call(const QString& channel, const QString& method, const QVariant& argument = {})
    {
        // A temporary object is enough, because handlers are found by channel name and side, not
        // through the object that registered them.
        MethodChannel app(channel, ChannelSide::application);
        return awaitTask(app.invokeMethod(method, argument));
    }
};

TEST_F(Host, QueuesSixtyFourLinksUntilTheApplicationListensThenForwardsInOrder)
{
    EngineHost host(QStringLiteral("com.tarvo.app"), {});
    QStringList arrived;
    MethodChannel(QStringLiteral("com.tarvo.app/uri_scheme"), ChannelSide::application)
        .setMethodCallHandler([&](const QString& method, const QVariant& argument) -> QCoro::Task<QVariant> {
            if (method == QLatin1String("handleUri"))
                arrived << argument.toString();
            co_return QVariant();
        });
    // The handler is already registered, yet nothing arrives: the host waits for uriHandlerReady,
    // not for a handler to appear.
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE(host.acceptLink(QStringLiteral("tarvo://%1").arg(i)));
    // The 65th link is turned away and the oldest is kept, as the complete run from 0 to 63 below
    // shows.
    EXPECT_FALSE(host.acceptLink(QStringLiteral("tarvo://64")));
    EXPECT_TRUE(arrived.isEmpty());

    call(QStringLiteral("com.tarvo.app/uri_scheme"), QStringLiteral("uriHandlerReady"));
    QCoreApplication::processEvents();
    ASSERT_EQ(arrived.size(), 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(arrived[i], QStringLiteral("tarvo://%1").arg(i));
    // Once the application is ready, links no longer wait for another call: 64 queued and this one
    // make the 65 counted at the end.
    EXPECT_TRUE(host.acceptLink(QStringLiteral("tarvo://later")));
    QCoreApplication::processEvents();
    EXPECT_EQ(arrived.last(), QStringLiteral("tarvo://later"));
    // Ready again: nothing waits, nothing is sent twice.
    call(QStringLiteral("com.tarvo.app/uri_scheme"), QStringLiteral("uriHandlerReady"));
    EXPECT_EQ(arrived.size(), 65);
}

TEST_F(Host, AnswersThemeIdentityAndUnknownMethods)
{
    EngineHost host(QStringLiteral("com.tarvo.app"), {});
    // The match is exact, so "Dark" fails on its capital; a bool and a missing argument get the
    // same error as a wrong word.
    for (const QVariant& bad : {QVariant(QStringLiteral("Dark")), QVariant(QString()), QVariant(true), QVariant()}) {
        try {
            call(QStringLiteral("com.tarvo.app/theme_events"), QStringLiteral("setBackdropTheme"), bad);
            ADD_FAILURE() << "accepted " << bad.toString().toStdString();
        } catch (const PlatformException& e) {
            EXPECT_EQ(e.code(), QStringLiteral("invalid_theme"));
            EXPECT_EQ(e.platformMessage(), QStringLiteral("Expected backdrop theme to be 'dark' or 'light'."));
        }
    }
    // Sets both values in turn, so at least one of the two checks sees the stored theme change.
    call(QStringLiteral("com.tarvo.app/theme_events"), QStringLiteral("setBackdropTheme"), QStringLiteral("light"));
    EXPECT_FALSE(EngineHost::backdropIsDark());
    call(QStringLiteral("com.tarvo.app/theme_events"), QStringLiteral("setBackdropTheme"), QStringLiteral("dark"));
    EXPECT_TRUE(EngineHost::backdropIsDark());
    for (const QString& channel : {QStringLiteral("brackwell/windows_identity"), QStringLiteral("com.tarvo.app/windows_identity")})
        EXPECT_EQ(call(channel, QStringLiteral("getAppUserModelId")).toString(), QStringLiteral("com.tarvo.app"));
    // These channels do have a handler; an unknown method still surfaces as the exception that a
    // channel without one gives.
    for (const QString& channel : {QStringLiteral("com.tarvo.app/uri_scheme"), QStringLiteral("com.tarvo.app/theme_events"),
                                   QStringLiteral("brackwell/windows_identity"), QStringLiteral("brackwell/browser_artifact")})
        EXPECT_THROW(call(channel, QStringLiteral("noSuchMethod")), MissingPluginException) << channel.toStdString();
}

TEST_F(Host, PowerEventsReachTheApplicationAndClosingDropsTheChannels)
{
    EngineHost host(QStringLiteral("com.tarvo.app"), {});
    QStringList events;
    MethodChannel(QStringLiteral("com.tarvo.app/power_events"), ChannelSide::application)
        .setMethodCallHandler([&](const QString& method, const QVariant& argument) -> QCoro::Task<QVariant> {
            events << method + QLatin1Char(':') + argument.toString();
            co_return QVariant();
        });
    // Power events need no ready call first, unlike links.
    host.sendPowerEvent(QStringLiteral("suspend"));
    host.sendPowerEvent(QStringLiteral("resume"));
    QCoreApplication::processEvents();
    EXPECT_EQ(events, (QStringList{"handlePowerEvent:suspend", "handlePowerEvent:resume"}));
    host.close();
    // The queue is empty here, so the refusal comes from the closed host and not from its limit of
    // 64.
    EXPECT_FALSE(host.acceptLink(QStringLiteral("tarvo://x")));
    EXPECT_THROW(call(QStringLiteral("com.tarvo.app/uri_scheme"), QStringLiteral("uriHandlerReady")), MissingPluginException);
}

} // namespace
