/*
 * Answers other features' questions about the vault by passing them to the notifier, the capacity
 * repository, the path resolver and the move and cleanup services of one container. State
 * questions read the notifier at the moment of the call. The asynchronous methods hold the
 * services they use as shared pointers, so these outlive each wait. A download's inbox and its
 * capacity reservation belong together: the reservation is taken first, the folder is made under
 * its id, and the folder is deleted only after the reservation has been released.
 */
#include "features/vault/presentation/vault_gate_impl.h"

#include "features/vault/presentation/ensure_vault_unlocked.h"
#include "features/vault/presentation/vault_providers.h"

#include "core/logging/app_logger.h"
#include "features/vault/data/vault_path_resolver.h"
#include "features/vault/domain/entities/vault_download_destination.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <QWidget>

namespace tarvo {

namespace {

// The owner-only folder a reservation's download writes into; none when it cannot be made.
std::optional<QString> makeReservationInbox(VaultPathResolver& paths, const QString& reservationId)
{
    // A throw becomes an empty answer, so both callers can treat a missing folder as an ordinary
    // outcome.
    try {
        return paths.createReservationInbox(reservationId);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

} // namespace

bool VaultGateImpl::isConfigured() const
{
    // False while the notifier is still checking, so an existing vault is not reported until the
    // start-up check has ended. A vault being unlocked already counts.
    const VaultUiState& state = m_container.read(vaultNotifierProvider).state();
    return std::holds_alternative<VaultLocked>(state) || std::holds_alternative<VaultUnlocking>(state)
           || std::holds_alternative<VaultUnlocked>(state);
}

bool VaultGateImpl::isUnlocked() const
{
    return std::holds_alternative<VaultUnlocked>(m_container.read(vaultNotifierProvider).state());
}

void VaultGateImpl::touch() { m_container.read(vaultNotifierProvider).touch(); }

QCoro::Task<bool> VaultGateImpl::ensureUnlocked(QObject* context)
{
    // Keeps the notifier alive while a dialog waits for the user. A context that is not a widget
    // is cast to null, and the dialog then opens without a parent.
    std::shared_ptr<VaultNotifier> notifier = m_container.readShared(vaultNotifierProvider);
    QCoro::Task<std::optional<VaultUnlocked>> asking = ensureVaultUnlocked(qobject_cast<QWidget*>(context), *notifier);
    const std::optional<VaultUnlocked> open = co_await asking;
    co_return open.has_value();
}

QCoro::Task<bool> VaultGateImpl::ensureSetUp(QObject* context)
{
    std::shared_ptr<VaultNotifier> notifier = m_container.readShared(vaultNotifierProvider);
    QCoro::Task<bool> asking = ensureVaultSetUp(qobject_cast<QWidget*>(context), *notifier);
    co_return co_await asking;
}

QCoro::Task<std::optional<VaultInboxReservation>> VaultGateImpl::reserveDownloadInbox()
{
    std::shared_ptr<VaultCapacityRepository> capacity = m_container.readShared(vaultCapacityRepositoryProvider);
    std::shared_ptr<VaultPathResolver> paths = m_container.readShared(vaultPathsProvider);
    // Each start asks once: its own command key and lease.
    const QString command = QStringLiteral("home-start:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // One request, with the same unique text in both places, for example home-start: followed by a
    // UUID.
    QList<VaultCapacityReservationRequest> requests{{command, command}};
    QCoro::Task<VaultCapacityResult> reserving = capacity->tryReserveDirect(std::move(requests));
    const VaultCapacityResult result = co_await reserving;
    const QList<VaultCapacityToken>* tokens = grantedTokens(result);
    // A grant without a token is handled like a refusal, since the inbox needs the token's id.
    if (!tokens || tokens->isEmpty()) {
        appLogger().warning(QStringLiteral("[Vault] Inbox reservation refused: ") + capacityResultCode(result));
        co_return std::nullopt;
    }
    const QString reservationId = tokens->front().id;
    if (std::optional<QString> inbox = makeReservationInbox(*paths, reservationId))
        co_return VaultInboxReservation{reservationId, *inbox};
    appLogger().warning(QStringLiteral("[Vault] Inbox folder could not be made"));
    // Without this the reservation would go on holding capacity for a download that never gets a
    // folder.
    QCoro::Task<void> releasing = releaseDownloadInbox(reservationId);
    co_await releasing;
    co_return std::nullopt;
}

// The id is taken by value: it is needed again after the wait, when a caller's string behind a
// reference might be gone.
QCoro::Task<void> VaultGateImpl::releaseDownloadInbox(QString reservationId)
{
    std::shared_ptr<VaultCapacityRepository> capacity = m_container.readShared(vaultCapacityRepositoryProvider);
    std::shared_ptr<VaultPathResolver> paths = m_container.readShared(vaultPathsProvider);
    QCoro::Task<bool> releasing = capacity->releaseUnboundDirectReservation(reservationId);
    // A reservation a download took keeps its inbox: that download still writes there.
    if (co_await releasing)
        paths->deleteReservationInbox(reservationId);
}

bool VaultGateImpl::isInboxPath(const QString& path) const
{
    return VaultDownloadDestination::isInboxPath(path, m_container.read(vaultPathsProvider).inboxDir());
}

// An empty answer means that no move was tried because the vault is not open; once a move starts,
// its own outcome is returned.
QCoro::Task<std::optional<VaultMoveOutcome>> VaultGateImpl::moveCompletedDownload(qint64 downloadId)
{
    std::shared_ptr<VaultNotifier> notifier = m_container.readShared(vaultNotifierProvider);
    const auto* open = std::get_if<VaultUnlocked>(&notifier->state());
    if (!open || !open->masterKey)
        co_return std::nullopt;
    // Each progress report restarts the idle wait, so a long move that keeps reporting does not
    // run into the idle lock. The weak pointer lets the callback be kept without keeping the
    // notifier alive, and a report that arrives after a lock changes nothing, because touch acts
    // only on an open vault.
    std::weak_ptr<VaultNotifier> weak = notifier;
    VaultMoveService::Progress touch = [weak](int, int) {
        if (auto holder = weak.lock())
            holder->touch();
    };
    std::shared_ptr<VaultMoveService> moves = m_container.readShared(vaultMoveServiceProvider);
    // The move takes its own copy of the key before it first waits, so an idle lock meanwhile
    // cannot wipe it from under the move.
    QCoro::Task<VaultMoveOutcome> moving = moves->moveToVault(downloadId, *open->masterKey, touch);
    co_return co_await moving;
}

QCoro::Task<bool> VaultGateImpl::releaseAfterFinalStop(qint64 downloadId)
{
    // Held until the cleanup has finished; its answer is passed on unchanged.
    std::shared_ptr<VaultDirectDownloadCleanupService> cleanup = m_container.readShared(vaultDirectDownloadCleanupProvider);
    QCoro::Task<bool> releasing = cleanup->releaseAfterFinalStop(downloadId);
    co_return co_await releasing;
}

// An empty optional lets the retry go ahead, while a text is the code of what stopped it.
QCoro::Task<std::optional<QString>> VaultGateImpl::reacquireForRetry(qint64 downloadId, bool manual)
{
    std::shared_ptr<VaultCapacityRepository> capacity = m_container.readShared(vaultCapacityRepositoryProvider);
    QCoro::Task<std::optional<VaultCapacityToken>> reading = capacity->tokenForDownload(downloadId);
    const std::optional<VaultCapacityToken> token = co_await reading;
    // Nothing has to be taken again when the download has no reservation, has one of another kind,
    // or still holds its own.
    if (!token || token->kind != VaultReservationKind::directDownload || token->phase == VaultReservationPhase::reserved)
        co_return std::nullopt;
    // Only a retry the user asked for takes released capacity again. An automatic retry of the
    // same download ends in vault_reservation_not_retryable below, as does a reservation in any
    // remaining phase.
    if (token->phase == VaultReservationPhase::released && manual) {
        QCoro::Task<VaultCapacityResult> taking = capacity->reacquireDirectDownload(downloadId);
        const VaultCapacityResult result = co_await taking;
        const QList<VaultCapacityToken>* granted = grantedTokens(result);
        // No grant: the capacity result's own code tells the caller why.
        if (!granted)
            co_return capacityResultCode(result);
        if (granted->isEmpty())
            co_return QString();
        // Its release took the inbox away: the retry writes into a fresh owner-only one.
        std::shared_ptr<VaultPathResolver> paths = m_container.readShared(vaultPathsProvider);
        // Made only after the grant, under the id of the token read at the start.
        if (!makeReservationInbox(*paths, token->id))
            co_return QStringLiteral("vault_reservation_path_invalid");
        co_return std::nullopt;
    }
    co_return QStringLiteral("vault_reservation_not_retryable");
}

} // namespace tarvo
