#pragma once

#include "startup/startup_subsystems.h"

#include <QStringList>

#include <functional>

namespace tarvo {

// The program's own start-up subsystems: the one implementation point the entry point hands to the
// main window's start and to every secondary window alike. Each subsystem that joins the program
// fills its step here (media engine, picture-in-picture window, vault maintenance, browser inbox
// clean-up, library recovery, floating capture, followed-channel poll); until then a step does
// what the base does. Every step that runs is recorded, in the order start-up asked for it, so
// that the order stays visible from outside the process. (The deep-link hand-offs are no steps of
// start-up; the browser's subsystem fills them here too.)
class ProgramStartupSubsystems : public StartupSubsystems {
public:
    // The windows' entries, which live beside the program's entry point.
    using SecondaryWindowEntry = std::function<QCoro::Task<>(QJsonObject arguments, SecondaryWindowContext context)>;
    struct SecondaryWindowEntries {
        SecondaryWindowEntry floatingCapture;
        SecondaryWindowEntry pictureInPicture;
    };
    explicit ProgramStartupSubsystems(SecondaryWindowEntries entries = {});

    // The names of the steps this process has run, in order.
    static QStringList recordedSteps();

    QCoro::Task<> purgeExpiredBrowserVaults() override;
    QString initializeMediaEngine() override;
    void kickExtractionHistory(ProviderContainer& container) override;
    void kickClipboardRadar(ProviderContainer& container) override;
    QCoro::Task<> vaultStartupMaintenance(ProviderContainer& container) override;
    QCoro::Task<> cleanupStaleInbox(ProviderContainer& container) override;
    QCoro::Task<> handleDownloadInbox(ProviderContainer& container, QUrl uri) override;
    QCoro::Task<> handleBrowserUpdateInbox(ProviderContainer& container, QUrl uri) override;
    void holdLibraryUntilRecovered(ProviderContainer& container) override;
    QCoro::Task<LibraryRecoveryReport> libraryRecovery(ProviderContainer& container) override;
    QCoro::Task<> bootFloatingCapture(ProviderContainer& container) override;
    std::shared_ptr<FollowedSources> followedSources(ProviderContainer& container) override;
    QCoro::Task<bool> runFloatingWindow(QJsonObject args, SecondaryWindowContext context) override;
    QCoro::Task<bool> runPictureInPictureWindow(QJsonObject args, SecondaryWindowContext context) override;

private:
    static void record(const QString& step);
    SecondaryWindowEntries m_entries;
};

} // namespace tarvo
