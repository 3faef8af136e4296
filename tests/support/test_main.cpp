// Test entry point shared by every test executable: one QApplication for the process (offscreen
// unless a display is chosen), a private HOME and XDG folders so that no test touches the user's
// files, and the test-run marker "TARVO_TEST" (no shipped code reads it any more; tests show that
// nothing depends on it).
#include "support/program_end_folders.h"
#include "support/temp_environment.h"

#include <QApplication>
#include <QFile>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkProxyFactory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// No test reaches outside this machine: a request that names another host and sets no proxy of its
// own goes to a port of this machine where nothing listens, so it fails at once without the name
// ever being looked up (a screen that shows a remote picture would otherwise ask the resolver).
class ThisMachineOnly : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        const QString host = query.peerHostName();
        if (host.isEmpty() || host == QLatin1String("localhost") || QHostAddress(host).isLoopback())
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9)};
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TARVO_TEST", "true");
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tarvo-test-home-XXXXXX"));
    tarvo::test::isolateProcessHome(home.path());
    // No test reaches the desktop's own services (its keyring above all): the session bus points
    // nowhere, so that a shipped build's code asks and finds nothing. A test that needs D-Bus
    // starts a private bus of its own; a test run again inside such a bus (for the accessibility
    // bus of its own widgets) hands its address over under another name.
    const QByteArray privateBus = qgetenv("TARVO_TEST_PRIVATE_BUS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", !privateBus.isEmpty() ? privateBus
                                                             : QByteArray("unix:path=") + QFile::encodeName(home.path()) +
                                                                   "/no-session-bus");

    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("tarvo-tests"));
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.*=false"));
        // The web engine takes Qt's proxy over its own flag: a test that routes the engine through a
        // proxy of its own keeps it.
        if (!qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--proxy-server"))
            QNetworkProxyFactory::setApplicationProxyFactory(new ThisMachineOnly);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    tarvo::test::removeFoldersKeptForProgramEnd();
    return result;
}
