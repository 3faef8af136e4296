#pragma once

#include "core/platform/secondary_windows.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QUrl>

#include <memory>

namespace tarvo {

class ProviderContainer;
class FollowedSources;

// What start-up asks of subsystems that are built elsewhere (media engine, browser hand-off,
// vault, library, floating capture, picture-in-picture, extraction history, clipboard radar). Each
// call is a step of start-up; a subsystem that is not part of this build does nothing.
class StartupSubsystems {
public:
    virtual ~StartupSubsystems() = default;

    // Before the preferences open: the browser vaults drop expired entries.
    virtual QCoro::Task<> purgeExpiredBrowserVaults() { co_return; }
    // Synchronous media player library start; the name goes into the log line.
    virtual QString initializeMediaEngine() { return QStringLiteral("media engine (none in this build)"); }

    // Post-frame reads that start loading.
    // Builds the extraction history, which loads the cache in the background.
    virtual void kickExtractionHistory(ProviderContainer& container);
    // Builds the clipboard radar, which follows the clipboard setting from then on.
    virtual void kickClipboardRadar(ProviderContainer& container);

    // Phased background start.
    virtual QCoro::Task<> vaultStartupMaintenance(ProviderContainer&) { co_return; }
    virtual QCoro::Task<> cleanupStaleInbox(ProviderContainer&) { co_return; }
    struct LibraryRecoveryReport {
        int recovered = 0;
        int discarded = 0;
        int unresolved = 0;
    };
    // Before the first screen is built: what reads the library waits for libraryRecovery, which
    // the background start runs later (after its network calls).
    virtual void holdLibraryUntilRecovered(ProviderContainer&) {}
    virtual QCoro::Task<LibraryRecoveryReport> libraryRecovery(ProviderContainer&) { co_return LibraryRecoveryReport{}; }
    virtual QCoro::Task<> bootFloatingCapture(ProviderContainer&) { co_return; }

    // Deep-link hand-offs of the companion browser.
    virtual QCoro::Task<> handleDownloadInbox(ProviderContainer&, QUrl) { co_return; }
    virtual QCoro::Task<> handleBrowserUpdateInbox(ProviderContainer&, QUrl) { co_return; }

    // The followed-channels feature the background poll works through; none when not built.
    virtual std::shared_ptr<FollowedSources> followedSources(ProviderContainer&) { return nullptr; }

    // Secondary windows; false when the window type is not built. The entry builds its window
    // hidden and hands it over through the context before it sets it up.
    virtual QCoro::Task<bool> runFloatingWindow(QJsonObject, SecondaryWindowContext) { co_return false; }
    virtual QCoro::Task<bool> runPictureInPictureWindow(QJsonObject, SecondaryWindowContext) { co_return false; }
};

} // namespace tarvo
