#pragma once

#include "bridge/native_bridge_failure.h"
#include "core/navigation/uri_scheme_handler.h"
#include "core/providers/provider_container.h"
#include "startup/app_launch_intent.h"
#include "startup/download_queue_startup.h"
#include "startup/startup_subsystems.h"
#include "startup/tarvo_app.h"

#include <QCoroTask>
#include <QFuture>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

namespace tarvo {

class PreferencesStore;
class StartupProfiler;

// The main window's start: brings the process up in its fixed order, recording a profiler mark at
// each milestone, builds the root container (the composition root), shows the root view, and
// after the first frame starts the deferred and background work. Lives as long as the process.
class ApplicationStartup : public QObject {
    Q_OBJECT
public:
    struct Options {
        QStringList arguments;
        // Empty: the library file beside the executable.
        QString nativeLibraryPath;
        std::shared_ptr<StartupSubsystems> subsystems;
        // Told of each secondary window once it exists (the runner attaches its plug-ins).
        std::function<void(QWidget* window, qint64 windowId)> secondaryWindowAttached;
    };

    explicit ApplicationStartup(Options options, QObject* parent = nullptr);
    ~ApplicationStartup() override;

    // Steps from the launch intent to the root view; completes once the root view is handed over.
    QCoro::Task<> run();

    ProviderContainer& container() { return *m_container; }
    QMainWindow* window() const { return m_window; }
    TarvoApp* rootView() const { return m_rootView; }
    const NativeBridgeFailure& nativeBridgeFailure() const { return m_bridgeFailure; }
    UriSchemeHandler* uriSchemeHandler() const { return m_uriHandler.get(); }
    const AppLaunchIntent& intent() const { return m_intent; }
    // The running download queue; none before the first frame or when the database failed.
    DownloadQueueStartup* downloadQueue() const { return m_downloadQueue.get(); }

Q_SIGNALS:
    // The phased background start has recorded its last mark.
    void backgroundStartFinished();
    void desktopIntegrationsReady();
    // The main window exists and has its opening geometry; it shows once start-up has laid it out.
    void mainWindowCreated(QMainWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> runMigrations(std::shared_ptr<PreferencesStore> preferences);
    QCoro::Task<> prepareWindow();
    QCoro::Task<> startNativeBridge(bool telemetryEnabled);
    QCoro::Task<> watchDatabaseOpen();
    void onFirstFrame();
    void runPostFrameStartupWork();
    void startDownloadQueue();
    QCoro::Task<> handleLaunchArguments();
    QCoro::Task<> runPhasedBackgroundStartup();
    QCoro::Task<> initializeDesktopIntegrations();
    QCoro::Task<> bootFloatingCapture();

    Options m_options;
    AppLaunchIntent m_intent;
    std::unique_ptr<ProviderContainer> m_container;
    NativeBridgeFailure m_bridgeFailure;
    std::unique_ptr<UriSchemeHandler> m_uriHandler;
    std::unique_ptr<DownloadQueueStartup> m_downloadQueue;
    QPointer<QMainWindow> m_window;
    QPointer<TarvoApp> m_rootView;
    QString m_databaseFailure;
    QFuture<void> m_launchHandled;
    bool m_firstFrameSeen = false;
};

// A secondary window's start (floating capture, picture-in-picture) from its launch JSON; the
// secondary-window facility calls it for each window it creates. Answers whether an entry took the
// window. Never fails: problems are printed to the console.
QCoro::Task<bool> openSecondaryWindow(QString launchJson, std::shared_ptr<StartupSubsystems> subsystems,
                                      SecondaryWindowContext context);

} // namespace tarvo
