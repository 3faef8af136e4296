#include "features/vault/data/vault_path_resolver.h"

#include "core/storage/app_paths.h"
#include "core/utils/file_system_exception.h"
#include "features/vault/data/vault_private_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace tarvo {

VaultPathResolver::VaultPathResolver(QString root) : m_root(QDir::cleanPath(std::move(root))) {}

std::shared_ptr<VaultPathResolver> VaultPathResolver::forAppSupport()
{
    return std::make_shared<VaultPathResolver>(QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("Vault")));
}

QString VaultPathResolver::objectsDir() const { return m_root + QStringLiteral("/objects"); }
QString VaultPathResolver::tmpDir() const { return m_root + QStringLiteral("/tmp"); }
QString VaultPathResolver::inboxDir() const { return m_root + QStringLiteral("/inbox"); }
QString VaultPathResolver::keystoreFile() const { return m_root + QStringLiteral("/keystore.json"); }
QString VaultPathResolver::resetPendingMarker() const { return m_root + QStringLiteral("/.reset_pending"); }

void VaultPathResolver::ensureLayout() const
{
    ensureVaultPrivateDir(m_root);
    for (const QString& dir : {objectsDir(), tmpDir(), inboxDir()})
        ensureVaultPrivateDir(dir);
}

int VaultPathResolver::sweepTmp() const
{
    const QDir tmp(tmpDir());
    if (!tmp.exists())
        return 0;
    int removed = 0;
    const QFileInfoList entries = tmp.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const bool gone = entry.isDir() && !entry.isSymLink() ? QDir(entry.absoluteFilePath()).removeRecursively()
                                                              : QFile::remove(entry.absoluteFilePath());
        if (gone)
            ++removed;
    }
    return removed;
}

void VaultPathResolver::markResetPending() const
{
    ensureVaultPrivateDir(m_root);
    writeVaultFileAtomically(resetPendingMarker(), QByteArrayLiteral("v1"));
    if (!QFileInfo::exists(resetPendingMarker()))
        throw FileSystemException(QStringLiteral("vault_reset_marker_unavailable"), QString());
}

bool VaultPathResolver::isResetPending() const { return QFileInfo::exists(resetPendingMarker()); }

void VaultPathResolver::clearResetPending() const
{
    if (QFileInfo::exists(resetPendingMarker()))
        QFile::remove(resetPendingMarker());
    if (QFileInfo::exists(resetPendingMarker()))
        throw FileSystemException(QStringLiteral("vault_reset_marker_cleanup_failed"), QString());
}

} // namespace tarvo
