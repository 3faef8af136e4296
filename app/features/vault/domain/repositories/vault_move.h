#pragma once

// Moving a finished download into the vault, and the release of a direct download's reservation
// once it has stopped for good. The download queue and the vault's state holder reach both
// through these interfaces only.

#include "features/vault/domain/entities/secure_bytes.h"
#include "features/vault/domain/entities/vault_enums.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace tarvo {

struct VaultCandidateFile {
    QString path;
    VaultObjectRole role = VaultObjectRole::primary;
    bool operator==(const VaultCandidateFile&) const = default;
};

// primaryFileIsLink: the download's file is a symbolic link; sealing it would seal what it points
// to and delete only the link, leaving the content readable where it lies.
enum class VaultBlockerReason {
    primaryFileMissing,
    galleryMultiOutput,
    conversionHistory,
    unrecognizedCompanion,
    daemonOwned,
    primaryFileIsLink
};

QString name(VaultBlockerReason reason);
// Why a blocker keeps a download out of the vault, in plain words for the log.
QString reasonText(VaultBlockerReason reason);

struct VaultBlocker {
    VaultBlockerReason reason = VaultBlockerReason::primaryFileMissing;
    bool operator==(const VaultBlocker&) const = default;
};

// What would enter the vault (the primary file first), and what forbids it; a move may start
// only without blockers.
struct VaultResolution {
    QList<VaultCandidateFile> candidates;
    QList<VaultBlocker> blockers;
    bool operator==(const VaultResolution&) const = default;
};

struct VaultMoveSuccess {
    bool operator==(const VaultMoveSuccess&) const = default;
};
struct VaultMoveBlocked {
    QList<VaultBlocker> blockers;
    bool operator==(const VaultMoveBlocked&) const = default;
};
struct VaultMoveFailed {
    QString code;
    bool operator==(const VaultMoveFailed&) const = default;
};
// The download's capacity reservation is gone: nothing holds the vault's room for it any more.
struct VaultMoveCapacityExceeded {
    bool operator==(const VaultMoveCapacityExceeded&) const = default;
};
using VaultMoveOutcome = std::variant<VaultMoveSuccess, VaultMoveBlocked, VaultMoveFailed, VaultMoveCapacityExceeded>;

// The blockers' names joined with ",", as the queue logs a blocked move.
QString blockerNames(const QList<VaultBlocker>& blockers);
// The blockers' reasons, one sentence each.
QString blockerReasons(const QList<VaultBlocker>& blockers);

// After a move: the download's former folder goes when it is still there and now empty.
void removeFolderLeftEmpty(const QString& folder);

// What the queue and the unlock's drain do with a finished inbox download's move: its emptied folder
// goes after a success; a blocked or failed move is logged and the file stays in the inbox.
void settleInboxMove(const VaultMoveOutcome& outcome, const QString& savePath);

// Decides which files belong to a download and what keeps them out of the vault.
class VaultRelatedFileResolver {
public:
    virtual ~VaultRelatedFileResolver() = default;
    virtual QCoro::Task<VaultResolution> resolve(qint64 downloadId, QString downloadMethod, QString filename,
                                                 QString directory) = 0;
};

class VaultMoveService {
public:
    using Progress = std::function<void(int done, int total)>;

    virtual ~VaultMoveService() = default;
    // Without allowSelfReservation a download no reservation covers ends as capacity exceeded.
    // A second call for a download whose move runs shares it.
    // The key is copied before the call first waits: the caller's may be wiped meanwhile.
    virtual QCoro::Task<VaultMoveOutcome> moveToVault(qint64 downloadId, const SecureBytes& masterKey, Progress onProgress,
                                                      bool allowSelfReservation = false) = 0;
    virtual QCoro::Task<VaultResolution> resolveForConfirmation(qint64 downloadId) = 0;
    // Refuses new moves and waits for the running ones.
    virtual QCoro::Task<void> quiesceForReset() = 0;
    virtual void resumeAfterReset() = 0;
    // The names of the temporary object files moves are writing now: a lock's sweep spares them,
    // or a file that takes longer to seal than the idle lock allows could never enter.
    virtual QSet<QString> temporaryFilesInUse() const = 0;
};

// The checks the download repository runs before it creates, dispatches or moves a download whose
// folder may be a reservation's inbox. Each refusal is a ValidationException whose message is its
// code ("vault_reservation_required", "vault_reservation_invalid", "vault_reservation_path_invalid",
// "vault_reservation_destination_mismatch").
class VaultDirectDownloadAdmission {
public:
    virtual ~VaultDirectDownloadAdmission() = default;
    virtual QCoro::Task<void> validate(std::optional<QString> reservationId, QString destination) = 0;
    virtual QCoro::Task<void> validateBound(qint64 downloadId, QString destination) = 0;
    virtual QCoro::Task<bool> hasDirectBinding(qint64 downloadId) = 0;
};

class VaultDirectDownloadCleanupService {
public:
    virtual ~VaultDirectDownloadCleanupService() = default;
    // True when nothing of the download's direct reservation is left to clean up.
    virtual QCoro::Task<bool> releaseAfterFinalStop(qint64 downloadId) = 0;
};

} // namespace tarvo
