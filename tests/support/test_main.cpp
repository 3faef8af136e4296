// Test entry point shared by every test executable: one QApplication for the process (offscreen
// unless a display is chosen), a private HOME and XDG folders so that no test touches the user's
// files, and the test-run marker "TARVO_TEST" (no shipped code reads it any more; tests show that
// nothing depends on it).
#include "support/program_end_folders.h"
#include "support/temp_environment.h"

#include "core/l10n/localization.h"
#include "core/theme/desktop_appearance.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QPalette>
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

// Each group of tests finds the application as a fresh process has it: a group that switches the
// language, the reading direction, the application's font, palette or style sheet, or the desktop's
// appearance, leaves no trace on the next one, so an executable run whole gives what each group
// gives alone.
class FreshApplicationForEachSuite : public ::testing::EmptyTestEventListener {
public:
    FreshApplicationForEachSuite()
        : m_language(tarvo::Localization::instance().isLoaded() ? tarvo::Localization::instance().language() : QString()),
          m_direction(QGuiApplication::layoutDirection()), m_font(QApplication::font()),
          m_palette(QApplication::palette()), m_styleSheet(qApp->styleSheet())
    {
    }

    void OnTestSuiteEnd(const ::testing::TestSuite&) override
    {
        auto& localization = tarvo::Localization::instance();
        if (m_language.isEmpty()) {
            if (localization.isLoaded())
                localization.unload();
        } else if (!localization.isLoaded() || localization.language() != m_language) {
            localization.load(m_language);
        }
        auto& appearance = tarvo::DesktopAppearance::instance();
        appearance.setDarkOverride(std::nullopt);
        appearance.setHighContrastOverride(std::nullopt);
        appearance.setAnimationsDisabledOverride(std::nullopt);
        if (QGuiApplication::layoutDirection() != m_direction)
            QGuiApplication::setLayoutDirection(m_direction);
        if (qApp->styleSheet() != m_styleSheet)
            qApp->setStyleSheet(m_styleSheet);
        if (QApplication::font() != m_font)
            QApplication::setFont(m_font);
        if (QApplication::palette() != m_palette)
            QApplication::setPalette(m_palette);
    }

private:
    QString m_language;
    Qt::LayoutDirection m_direction;
    QFont m_font;
    QPalette m_palette;
    QString m_styleSheet;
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
        ::testing::UnitTest::GetInstance()->listeners().Append(new FreshApplicationForEachSuite);
        result = RUN_ALL_TESTS();
    }
    tarvo::test::removeFoldersKeptForProgramEnd();
    return result;
}
