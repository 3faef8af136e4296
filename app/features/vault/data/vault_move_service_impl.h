#pragma once

#include "features/vault/data/vault_path_resolver.h"
#include "features/vault/domain/vault_capacity.h"
#include "features/vault/domain/vault_crypto_service.h"
#include "features/vault/domain/repositories/vault_move.h"
#include "features/vault/domain/vault_repository.h"

#include <QFuture>
#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>

namespace tarvo {

namespace db {
class AppDatabase;
}

class VaultRelatedFileResolverImpl : public VaultRelatedFileResolver {
public:
    struct Functions {
        // Conversion jobs of the download, or whose input or output is the path.
        std::function<QCoro::Task<qint64>(qint64 downloadId, QString path)> countLinkedConversionJobs;
        std::function<bool(const QString& path)> fileExists;
        // Whether the path itself is a symbolic link (dangling or not).
        std::function<bool(const QString& path)> isLink;
        // The regular files directly inside, as full paths; none for a folder that is not there.
        std::function<QStringList(const QString& directory)> listRegularFiles;
    };

    explicit VaultRelatedFileResolverImpl(Functions functions);
    // Over the program's database and the real disk.
    static std::shared_ptr<VaultRelatedFileResolverImpl> overDatabase(db::AppDatabase& database);

    QCoro::Task<VaultResolution> resolve(qint64 downloadId, QString downloadMethod, QString filename,
                                         QString directory) override;

private:
    Functions m_functions;
};

// A download's folder: its save path, or the save path's parent when that ends in the file's name.
QString vaultDownloadDirectory(const QString& savePath, const QString& filename);

// Removes whatever is at the path (file, folder, link) without following links; true when
// nothing is left there. A pipe or a socket is left and counts as a failure.
bool discardVaultEntry(const QString& path);

class VaultMoveServiceImpl : public VaultMoveService {
public:
    struct Dependencies {
        std::shared_ptr<VaultCapacityRepository> capacity;
        std::shared_ptr<VaultPathResolver> paths;
        std::shared_ptr<VaultRepository> items;
        std::shared_ptr<VaultRelatedFileResolver> files;
        std::shared_ptr<VaultCryptoService> crypto;
        std::function<QString()> uuid;
        // Deletes one plain file once the item is committed; true when it is gone.
        std::function<bool(const QString& path)> deletePlainFile;
        // Drops a network image address from the program's image cache (memory and disk), so that
        // a moved item's picture does not stay behind in the clear; none in a program without one.
        std::function<void(const QString& address)> evictCachedImage;
    };

    VaultMoveServiceImpl(db::AppDatabase& database, Dependencies dependencies);

    QCoro::Task<VaultMoveOutcome> moveToVault(qint64 downloadId, const SecureBytes& masterKey, Progress onProgress,
                                              bool allowSelfReservation = false) override;
    QCoro::Task<VaultResolution> resolveForConfirmation(qint64 downloadId) override;
    QCoro::Task<void> quiesceForReset() override;
    void resumeAfterReset() override { m_accepting = true; }
    QSet<QString> temporaryFilesInUse() const override { return m_tmpInUse; }

private:
    QCoro::Task<VaultMoveOutcome> runMove(qint64 downloadId, std::shared_ptr<SecureBytes> key, Progress onProgress,
                                          bool allowSelfReservation);
    QCoro::Task<void> releaseAfterFailure(const VaultCapacityToken& reservation);
    bool discardObjects(const QStringList& objectIds) const;

    db::AppDatabase& m_database;
    Dependencies m_deps;
    bool m_accepting = true;
    QHash<qint64, QFuture<VaultMoveOutcome>> m_inFlight;
    QSet<QString> m_tmpInUse;
};

} // namespace tarvo
