#pragma once

// The one application-wide install state of the companion browser. It drives the installer and
// publishes every state the installer produces; the launcher watches it, the open coordinator
// starts the browser through it and the update hand-off refreshes it.

#include "features/browser/data/companion/tarvo_browser_installer.h"
#include "features/browser/domain/companion/tarvo_browser_install_state.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace tarvo {

class TarvoBrowserInstallController : public QObject {
    Q_OBJECT
public:
    explicit TarvoBrowserInstallController(std::shared_ptr<TarvoBrowserInstaller> installer);
    ~TarvoBrowserInstallController() override;

    const TarvoBrowserInstallState& state() const { return m_state; }

    QCoro::Task<> refresh();
    // Starts a refresh without waiting; a failure keeps the checking state.
    void refreshLater();
    // Starts an install unless a check, download or install runs; completes once it has started.
    QCoro::Task<> install();
    QCoro::Task<> update() { return install(); }
    // Completes after the install stopped and the state on disk is published.
    QCoro::Task<> cancel();
    QCoro::Task<> open(std::optional<QString> url);
    // False when nothing is installed; any other failure reaches the caller.
    QCoro::Task<bool> openIfInstalled(std::optional<QString> url);
    void dispose();

    bool installRunning() const { return m_running != nullptr; }

Q_SIGNALS:
    void stateChanged(const TarvoBrowserInstallState& state);

protected:
    void publish(const TarvoBrowserInstallState& state);

private:
    struct RunningInstall;
    QCoro::Task<> stopRunning();

    std::shared_ptr<TarvoBrowserInstaller> m_installer;
    TarvoBrowserInstallState m_state;
    std::shared_ptr<RunningInstall> m_running;
};

} // namespace tarvo
