/*
 * Builds the program's root view in its different start states and checks which screen stands and
 * what it does to the rest of the program. A provider container supplies the preferences, the
 * error reporter, a bridge failure or the database, and the view reads them, so overrides are made
 * before the view is constructed. The tests cover the splash, the failure screens, the locale and
 * the caption area. The last one drives the whole recovery from a damaged database file, from the
 * first failed query to the return to the splash.
 */
#include "bridge/native_bridge_failure.h"
#include "core/database/app_database.h"
#include "core/errors/instrumentation.h"
#include "core/services/error_reporter_service.h"
#include "core/widgets/custom_error_widget.h"
#include "core/l10n/localization.h"
#include "core/providers/provider_container.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"
#include "startup/database_failure_view.h"
#include "core/navigation/full_page_navigator.h"
#include "shell/native_caption_surface_observer.h"
#include "startup/tarvo_app.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Gives each test a container with the stored preferences and English texts.
class RootView : public tarvo::test::TempEnvTest {
protected:
    RootView()
    {
        // The localization object is shared by the whole process, so the language is set for each
        // test instead of relying on what the previous one left.
        Localization::instance().load(QStringLiteral("en"));
        container.overrideWithValue(sharedPreferencesProvider, PreferencesStore::instance());
    }
    // A derived destructor runs before its base is destroyed, so the container is disposed while
    // the temporary environment still exists.
    ~RootView() override { container.dispose(); }
    ProviderContainer container;
};

} // namespace

namespace {

// What reaches the process's reporter.
class ListeningReporter : public InertErrorReporter {
public:
    // QCoro tasks start running when called, so the capture is already recorded when the call
    // returns, and the test can look at it without waiting.
    QCoro::Task<void> captureExceptionWithScope(std::shared_ptr<const Exception> error, ReportScope scope,
                                                QVariantMap metadata, QString) override
    {
        // The context is recorded from both places it travels in, the scope's tags and the
        // metadata, because the test expects it in each.
        captures.push_back({error->message(), scope.tags.value(QStringLiteral("context")).toString(),
                            metadata.value(QStringLiteral("context")).toString()});
        co_return;
    }
    struct Capture {
        QString message, tag, metadata;
    };
    std::vector<Capture> captures;
};

} // namespace

// A shell that cannot be built leaves the error view with the failure's details, and the failure
// reaches the error reporter as a failure the toolkit caught.
TEST_F(RootView, AShellThatCannotBeBuiltShowsTheErrorViewAndIsReported)
{
    // This state is static and outlasts a single test; the check for exactly one capture needs the
    // failure to be seen as a first occurrence.
    CrashDeduper::reset();
    auto reporter = std::make_shared<ListeningReporter>();
    container.overrideWithValue(errorReporterServiceProvider, std::shared_ptr<ErrorReporterService>(reporter));
    QWidget host;
    QWidget* view = shellFailureView(container, QStringLiteral("the shell needs a window"), &host);
    auto* error = dynamic_cast<CustomErrorWidget*>(view);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->details().exception, QStringLiteral("the shell needs a window"));
    // Also guards the indexing below, which would read past the end of an empty list.
    ASSERT_EQ(reporter->captures.size(), 1u);
    EXPECT_EQ(reporter->captures[0].message, QStringLiteral("the shell needs a window"));
    EXPECT_EQ(reporter->captures[0].tag, QStringLiteral("framework.onError"));
    EXPECT_EQ(reporter->captures[0].metadata, QStringLiteral("framework.onError"));
}

TEST_F(RootView, TheSplashShowsTheMarkAndTheRingWhileTheToolsAreChecked)
{
    TarvoApp app(container);
    // With no bridge failure in the container, the splash is the screen the view starts on.
    ASSERT_EQ(app.screen(), TarvoApp::Screen::splash);
    QWidget* splash = app.currentContent();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->objectName(), QStringLiteral("app-startup-splash"));
    // The parts are looked up by object name, so renaming one in the splash breaks this test.
    auto* logo = splash->findChild<QLabel*>(QStringLiteral("app-startup-splash-logo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->size(), QSize(72, 72));
    EXPECT_FALSE(logo->pixmap().isNull());
    // The picture has no name of its own; the status widget around it speaks for both the mark and
    // the ring.
    EXPECT_TRUE(logo->accessibleName().isEmpty());
    auto* loader = splash->findChild<QWidget*>(QStringLiteral("app-startup-splash-loader"));
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->size(), QSize(22, 22));
    // The mark and the ring are announced together as what is happening.
    auto* status = splash->findChild<QWidget*>(QStringLiteral("app-startup-splash-status"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->accessibleName(), Localization::instance().tr(QStringLiteral("firstRunSetup.preparing")));
    EXPECT_TRUE(status->isAncestorOf(logo) && status->isAncestorOf(loader));
}

TEST_F(RootView, DatesAndNumbersFollowTheChosenLanguage)
{
    // A default-constructed QLocale is a copy of the current default, kept so it can be put back
    // at the end.
    const QLocale before;
    {
        TarvoApp app(container);
        EXPECT_EQ(QLocale().language(), QLocale::English);
        // The user picks another language while the window is open.
        Localization::instance().setLanguage(QStringLiteral("vi"), nullptr);
        EXPECT_EQ(QLocale().language(), QLocale::Vietnamese);
        Localization::instance().setLanguage(QStringLiteral("de"), nullptr);
        // German groups thousands with a dot and uses a decimal comma, so 1234.5 becomes
        // "1.234,5"; a locale that had not followed the change would give other separators.
        EXPECT_EQ(QLocale().toString(1234.5, 'f', 1), QStringLiteral("1.234,5"));
    }
    // Language and default locale belong to the process, so both are restored for later tests,
    // after the app that reacts to language changes has been destroyed.
    Localization::instance().load(QStringLiteral("en"));
    QLocale::setDefault(before);
}

TEST_F(RootView, ANativeBridgeFailureStandsInsteadOfEverythingElse)
{
    // Must come before the view is built, which picks its screen during construction.
    container.overrideWithValue(nativeBridgeFailureProvider,
                                std::make_shared<NativeBridgeFailure>(NativeBridgeFailure{
                                    std::make_shared<Exception>(QStringLiteral("libnative.so is missing beside the executable"))}));
    TarvoApp app(container);
    EXPECT_EQ(app.screen(), TarvoApp::Screen::nativeBridgeFailure);
    auto* text = app.findChild<QLabel*>(QStringLiteral("native-bridge-failure-text"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains(QStringLiteral("libnative.so is missing beside the executable")));
    // The splash must not exist at all, not even hidden behind the failure screen.
    EXPECT_EQ(app.findChild<QWidget*>(QStringLiteral("app-startup-splash")), nullptr);
    // The tool check does not leave the failure screen.
    app.checkBinaries();
    EXPECT_EQ(app.screen(), TarvoApp::Screen::nativeBridgeFailure);
}

// The window's caption area is live only while the root view shows a page of its own with nothing
// pushed over it: never over the splash (nor the set-up screen), and over the failure screen only
// until a page covers it.
TEST_F(RootView, TheCaptionAreaIsLiveOnlyOverAnUncoveredShellOrFailureScreen)
{
    {
        TarvoApp app(container);
        ASSERT_EQ(app.screen(), TarvoApp::Screen::splash);
        // Comparing with a filled optional tells an explicit request for "off" from no request
        // having been made.
        EXPECT_EQ(app.captionObserver().lastRequested(), std::optional<bool>(false));
    }
    container.overrideWithValue(nativeBridgeFailureProvider,
                                std::make_shared<NativeBridgeFailure>(NativeBridgeFailure{
                                    std::make_shared<Exception>(QStringLiteral("libnative.so is missing"))}));
    TarvoApp app(container);
    ASSERT_EQ(app.screen(), TarvoApp::Screen::nativeBridgeFailure);
    EXPECT_EQ(app.captionObserver().lastRequested(), std::optional<bool>(true));
    auto* page = new QWidget();
    container.read(fullPageNavigatorProvider).push(page);
    EXPECT_EQ(app.captionObserver().lastRequested(), std::optional<bool>(false)) << "a page lies over it";
    // The page is simply destroyed, without being popped from the navigator, and the caption area
    // still has to come back.
    delete page;
    EXPECT_EQ(app.captionObserver().lastRequested(), std::optional<bool>(true)) << "the page closed";
}

// A database that cannot be opened fails every start until it is out of the way: its failure
// screen sets it aside, kept whole, says where, and lets the program go on with an empty one.
TEST_F(RootView, ADamagedDatabaseIsSetAsideFromItsFailureScreenAndTheProgramGoesOn)
{
    // The marker for an unreadable file keeps it from comparing equal to an empty one.
    const auto contents = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
    };
    // Does two jobs: the query makes the database open its file, which brings out the failure of a
    // damaged one, and the number shows that a working schema is in place.
    const auto userVersion = [](db::AppDatabase& database) {
        return test::awaitFuture(database.run<int>([](db::SqliteConnection& c) { return c.userVersion(); }));
    };
    const QString real = env.path(QStringLiteral("real/tarvo.db"));
    QDir().mkpath(QFileInfo(real).path());
    {
        // Lives in its own block so that the database object is destroyed before the file's bytes
        // are read for the truncated case.
        db::AppDatabase made({.path = real});
        ASSERT_EQ(userVersion(made), 46);
    }
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"garbage", QByteArray(8192, 'x')},
        {"truncated", contents(real).left(4096)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = env.writeFile(QStringLiteral("documents/%1/tarvo.db").arg(QString::fromLatin1(c.name)), c.bytes);
        // Each case has its own database, so it gets its own container instead of the fixture's.
        ProviderContainer root;
        root.overrideWithValue(sharedPreferencesProvider, PreferencesStore::instance());
        auto database = std::make_shared<db::AppDatabase>(db::AppDatabaseOptions{.path = path});
        root.overrideWithValue(db::databaseProvider, database);
        QString error;
        // Creating the database object reported nothing; the damage shows at the first query, and
        // its message is what the failure screen is given.
        try {
            userVersion(*database);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        ASSERT_FALSE(error.isEmpty());

        TarvoApp app(root);
        QSignalSpy replaced(&app, &TarvoApp::databaseReplaced);
        app.showDatabaseFailure(error);
        ASSERT_EQ(app.screen(), TarvoApp::Screen::databaseFailure);
        auto* view = qobject_cast<DatabaseFailureView*>(app.currentContent());
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->message().contains(path)) << view->message().toStdString();
        // The window is never shown, so isVisible would be false for every widget. isVisibleTo
        // asks whether the button would appear if the view were shown.
        ASSERT_TRUE(view->startAfreshButton()->isVisibleTo(view));

        view->startAfreshButton()->click();
        // Setting the file aside finishes through the event loop, so events are processed until
        // the continue button appears, for at most 30 seconds.
        QDeadlineTimer deadline(std::chrono::seconds(30));
        while (!view->continueButton()->isVisibleTo(view) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(view->continueButton()->isVisibleTo(view)) << view->message().toStdString();
        // The damaged file stays in the same folder under a new name; exactly one match shows that
        // it was moved once.
        const QStringList kept = QFileInfo(path).dir().entryList({QStringLiteral("tarvo.damaged-*.db")}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        const QString keptPath = QFileInfo(path).dir().filePath(kept.first());
        EXPECT_EQ(contents(keptPath), c.bytes) << "the damaged file is kept whole";
        EXPECT_TRUE(view->message().contains(keptPath)) << view->message().toStdString();
        // This is the same object whose query failed earlier, so holders of the shared pointer can
        // go on using it without fetching a new one.
        EXPECT_EQ(userVersion(*database), 46) << "the empty database is in use";

        view->continueButton()->click();
        // Continuing leads back to the splash, and the replacement is announced exactly once.
        EXPECT_EQ(app.screen(), TarvoApp::Screen::splash);
        EXPECT_EQ(replaced.size(), 1);
        root.dispose();
    }
}
