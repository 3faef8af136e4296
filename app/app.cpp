#include "app.h"

#include "floating_window_main.h"
#include "picture_in_picture_window_main.h"
#include "core/config/brand_config.h"
#include "core/logging/app_logger.h"
#include "core/logging/startup_profiler.h"
#include "core/network/environment_trust.h"
#include "core/platform/heap_at_rest.h"
#include "core/services/error_reporter_service.h"
#include "core/widgets/modal_dialog_shell.h"
#include "core/errors/instrumentation.h"
#include "startup/app_launch_intent.h"
#include "startup/application_startup.h"
#include "startup/heap_at_rest_startup.h"
#include "startup/program_startup_subsystems.h"
#include "startup/startup_providers.h"
#include "startup/timed_open_startup.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvo {

namespace {

// Errors that escape an event handler are reported and the program goes on, as the UI toolkit's
// own error hook would.
class TarvoApplication : public QApplication {
public:
    using QApplication::QApplication;

    std::function<std::shared_ptr<ErrorReporterService>()> reporter;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            report(std::make_shared<Exception>(QString::fromUtf8(e.what())));
        } catch (...) {
            report(std::make_shared<Exception>(QStringLiteral("unknown exception in an event handler")));
        }
        return false;
    }

private:
    void report(std::shared_ptr<const Exception> error)
    {
        if (!reporter)
            return;
        auto r = reporter();
        if (!r)
            return;
        const QString context = QStringLiteral("framework.onError");
        ReportScope scope;
        scope.tags.insert(QStringLiteral("context"), context);
        safeCaptureException(r, std::move(error), QString(), scope, {{QStringLiteral("context"), context}});
    }
};

// SIGTERM and SIGINT become a normal quit through the event loop.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void installQuitOnSignals(QApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace

void prepareProcessBeforeApplication()
{
    // Before any thread starts; the contexts the web engine shares are made when it is first opened.
    limitHeapArenas();
    // Regular expressions are matched without compiling them to machine code: the compiled
    // patterns and the compiler kept half a megabyte resident in writable, executable pages, for
    // lines and names a few hundred characters long. Read once, at the first match; a value the
    // user set is kept.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT"))
        qputenv("QT_ENABLE_REGEXP_JIT", "0");
}

void prepareProcessAfterApplication()
{
    std::setlocale(LC_NUMERIC, "C");
    trustCertificateFileOfEnvironment();
}

int runApplication(int argc, char** argv, const RunnerHooks& hooks)
{
    // The profiler times the start-up from before the application object and the root container exist.
    StartupProfiler::instance().reset(QStringLiteral("cold_start"));
    prepareProcessBeforeApplication();
    TarvoApplication app(argc, argv);
    prepareProcessAfterApplication();
    StartupProfiler::instance().mark(QStringLiteral("binding_ready"));

    const BrandConfig& brand = BrandConfig::init();
    QApplication::setApplicationName(brand.displayName());
    QApplication::setOrganizationDomain(brand.applicationId());
    StartupProfiler::instance().mark(QStringLiteral("brand_ready"));
    installQuitOnSignals(app);
    ModalDialogShell::install(app);
    if (hooks.applicationReady)
        hooks.applicationReady();

    // One implementation point for both kinds of process: the main window's start and a secondary
    // window's entry run their steps through the same subsystems.
    ProgramStartupSubsystems::SecondaryWindowEntries entries;
    entries.floatingCapture = &runFloatingWindow;
    entries.pictureInPicture = &runPictureInPictureWindow;
    auto subsystems = std::make_shared<ProgramStartupSubsystems>(std::move(entries));
    const QStringList arguments = QApplication::arguments().mid(1);
    if (isDesktopMultiWindowEngine(arguments)) {
        // A secondary window started as a program of its own: its window entry and nothing else.
        SecondaryWindowContext context;
        context.windowId = arguments.at(1).toLongLong();
        context.attachWindow = [&hooks, id = context.windowId](QWidget* window) {
            if (hooks.secondaryWindowReady)
                hooks.secondaryWindowReady(window, id);
        };
        QCoro::Task<bool> open = openSecondaryWindow(arguments.at(2), subsystems, std::move(context));
        Q_UNUSED(open);
        // Its window starts hidden and only a main window shows it: a process of its own without
        // a shown window has nothing to do.
        const QWidgetList windows = QApplication::topLevelWidgets();
        const bool shown = std::any_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); });
        if (!shown) {
            // Deleting one window can delete another it owns: each is deleted only while it lives.
            QList<QPointer<QWidget>> owned;
            for (QWidget* window : windows)
                if (!window->parentWidget())
                    owned << window;
            for (const QPointer<QWidget>& window : owned)
                delete window.data();
            return 0;
        }
        return app.exec();
    }

    ApplicationStartup startup({arguments, QString(), subsystems, hooks.secondaryWindowReady});
    QPointer<ApplicationStartup> guard(&startup);
    app.reporter = [guard]() -> std::shared_ptr<ErrorReporterService> {
        return guard ? guard->container().readShared(errorReporterServiceProvider) : nullptr;
    };
    if (hooks.mainWindowReady)
        QObject::connect(&startup, &ApplicationStartup::mainWindowCreated, &app,
                         [&hooks](QMainWindow* window) { hooks.mainWindowReady(window); });
    releaseHeapAtRest(startup);
    openDownloadForTimingWhenAsked(startup);
    QCoro::Task<> run = startup.run();
    Q_UNUSED(run);

    // A smoke run starts, shows its window and quits on its own once start-up has settled.
    if (qEnvironmentVariable("TARVO_SMOKE_QUIT") == QLatin1String("1"))
        QObject::connect(&startup, &ApplicationStartup::backgroundStartFinished, &app,
                         [] { QTimer::singleShot(200, qApp, &QApplication::quit); });
    const int status = app.exec();
    if (hooks.eventLoopFinished)
        hooks.eventLoopFinished();
    app.reporter = {};
    return status;
}

} // namespace tarvo
