#pragma once

#include "core/errors/app_exception.h"
#include "features/vault/data/vault_path_resolver.h"
#include "features/vault/data/vault_reconciliation_service.h"
#include "features/vault/domain/vault_key_service.h"
#include "features/vault/domain/repositories/vault_move.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace tarvo {

namespace db {
class AppDatabase;
}

// The failure code of one reset step.
class VaultResetException : public Exception {
public:
    explicit VaultResetException(QString code) : Exception(std::move(code)) {}
    const QString& code() const { return message(); }
    QString toString() const override { return QStringLiteral("VaultResetException: ") + message(); }
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<VaultResetException>(*this); }
    [[noreturn]] void raise() const override { throw *this; }
};

// Wipes the vault. The reset-pending marker is written first and removed last, so a reset that
// stops half-way runs again from the start at the next launch; every step is safe to repeat.
class VaultResetCoordinator {
public:
    struct Functions {
        // Stops one download; true when the download repository cancelled it (or it had stopped).
        std::function<QCoro::Task<bool>(qint64 downloadId)> stopDownload;
        // Deletes the stored request details of a download; true when they are gone.
        std::function<QCoro::Task<bool>(qint64 downloadId)> deleteDirectRequestSecrets;
        // Deletes a browser intent's stored cookies and headers; true when they are gone.
        std::function<QCoro::Task<bool>(QString intentId)> deleteIntentSecrets;
    };

    VaultResetCoordinator(db::AppDatabase& database, std::shared_ptr<VaultPathResolver> paths,
                          std::shared_ptr<VaultKeyService> keys, std::shared_ptr<VaultMoveService> moves,
                          std::shared_ptr<VaultReconciliationService> reconciliation, QString engineTempRoot,
                          Functions functions);

    QCoro::Task<void> reset();

private:
    QCoro::Task<void> wipe();

    db::AppDatabase& m_database;
    std::shared_ptr<VaultPathResolver> m_paths;
    std::shared_ptr<VaultKeyService> m_keys;
    std::shared_ptr<VaultMoveService> m_moves;
    std::shared_ptr<VaultReconciliationService> m_reconciliation;
    QString m_engineTempRoot;
    Functions m_functions;
};

} // namespace tarvo
