/*
 * Turns the installer's results into one current state with a change signal. A refresh publishes
 * the checking state, then what inspect finds on disk and, if that is ready, the outcome of the
 * update check. An install runs on by itself and feeds its states back through a sink, with
 * m_running tying that run to this object. Both cancel and a new install go through stopRunning,
 * which silences the old run and waits for its end.
 */
#include "features/browser/data/companion/tarvo_browser_install_controller.h"

#include "core/errors/general_errors.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPointer>
#include <QPromise>

namespace tarvo {

// One subscription to an install run: it stops listening when told, and says when the run ended.
struct TarvoBrowserInstallController::RunningInstall {
    // Once this is cleared, the sink publishes nothing more and returns false, which the installer
    // takes as a request to stop.
    bool listening = true;
    QPromise<void> ended;
};

TarvoBrowserInstallController::TarvoBrowserInstallController(std::shared_ptr<TarvoBrowserInstaller> installer)
    : m_installer(std::move(installer))
{
}

TarvoBrowserInstallController::~TarvoBrowserInstallController() { dispose(); }

void TarvoBrowserInstallController::publish(const TarvoBrowserInstallState& state)
{
    m_state = state;
    Q_EMIT stateChanged(m_state);
}

QCoro::Task<> TarvoBrowserInstallController::refresh()
{
    // The object may be destroyed while a step is awaited, so the guarded pointer is tested before
    // members are touched again. The local shared_ptr keeps the installer alive meanwhile.
    QPointer<TarvoBrowserInstallController> self(this);
    publish(TarvoBrowserInstallState::of(TarvoBrowserInstallPhase::checking));
    const std::shared_ptr<TarvoBrowserInstaller> installer = m_installer;
    QCoro::Task<TarvoBrowserInstallState> inspecting = installer->inspect();
    const TarvoBrowserInstallState inspected = co_await inspecting;
    if (!self)
        co_return;
    publish(inspected);
    if (inspected.phase != TarvoBrowserInstallPhase::ready)
        co_return;
    QCoro::Task<TarvoBrowserInstallState> checking = installer->checkForUpdate(inspected);
    const TarvoBrowserInstallState checked = co_await checking;
    if (self)
        publish(checked);
}

void TarvoBrowserInstallController::refreshLater()
{
    [](TarvoBrowserInstallController* target) -> QCoro::Task<> {
        try {
            QCoro::Task<> refreshing = target->refresh();
            co_await refreshing;
        } catch (const std::exception&) {
            // An unusable install root: nothing can be installed, the state stays checking.
        }
    }(this);
}

QCoro::Task<> TarvoBrowserInstallController::stopRunning()
{
    // Taken out of m_running before the wait, so a second caller finds nothing to stop and returns
    // at once.
    const std::shared_ptr<RunningInstall> running = std::exchange(m_running, nullptr);
    if (!running)
        co_return;
    running->listening = false;
    QFuture<void> ended = running->ended.future();
    co_await ended;
}

QCoro::Task<> TarvoBrowserInstallController::install()
{
    const TarvoBrowserInstallPhase phase = m_state.phase;
    if (phase == TarvoBrowserInstallPhase::checking || phase == TarvoBrowserInstallPhase::downloading ||
        phase == TarvoBrowserInstallPhase::installing)
        co_return;
    // The last state is published before the run finishes, so a listener that installs again
    // straight from the signal still finds the old run and waits for it.
    QCoro::Task<> stopping = stopRunning();
    co_await stopping;
    auto running = std::make_shared<RunningInstall>();
    running->ended.start();
    m_running = running;
    QPointer<TarvoBrowserInstallController> self(this);
    const std::shared_ptr<TarvoBrowserInstaller> installer = m_installer;
    // Everything comes in as a parameter because parameters are copied into the coroutine frame,
    // while captures would go with the temporary lambda when this statement ends.
    [](std::shared_ptr<TarvoBrowserInstaller> target, std::shared_ptr<RunningInstall> run,
       QPointer<TarvoBrowserInstallController> owner) -> QCoro::Task<> {
        QCoro::Task<TarvoBrowserInstallState> stream = target->install([run, owner](const TarvoBrowserInstallState& state) {
            if (!run->listening || !owner)
                return false;
            owner->publish(state);
            return true;
        });
        co_await stream;
        run->ended.finish();
        // stopRunning or a later install may have changed m_running by now; the run clears the
        // field only if it still holds this run.
        if (owner && owner->m_running == run)
            owner->m_running.reset();
    }(installer, running, self);
}

QCoro::Task<> TarvoBrowserInstallController::cancel()
{
    // Comes before the wait, which a slow download would otherwise keep open until more data
    // arrives.
    m_installer->cancel();
    QCoro::Task<> stopping = stopRunning();
    co_await stopping;
    QPointer<TarvoBrowserInstallController> self(this);
    const std::shared_ptr<TarvoBrowserInstaller> installer = m_installer;
    QCoro::Task<TarvoBrowserInstallState> inspecting = installer->inspect();
    const TarvoBrowserInstallState inspected = co_await inspecting;
    if (self)
        publish(inspected);
}

QCoro::Task<> TarvoBrowserInstallController::open(std::optional<QString> url)
{
    const std::shared_ptr<TarvoBrowserInstaller> installer = m_installer;
    QCoro::Task<> opening = installer->open(std::move(url));
    co_await opening;
}

QCoro::Task<bool> TarvoBrowserInstallController::openIfInstalled(std::optional<QString> url)
{
    try {
        QCoro::Task<> opening = open(std::move(url));
        co_await opening;
    } catch (const StateError& failure) {
        // The message alone marks a missing installation, so this text and the one the installer
        // throws must stay the same.
        if (failure.message() == QLatin1String("browser_not_installed"))
            co_return false;
        throw;
    }
    co_return true;
}

void TarvoBrowserInstallController::dispose()
{
    // Nothing is awaited here, since the destructor calls this. The run holds its own shared
    // pointers and ends by itself.
    if (m_installer)
        m_installer->cancel();
    if (m_running)
        m_running->listening = false;
    m_running.reset();
}

} // namespace tarvo
