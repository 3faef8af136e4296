#pragma once

#include <QString>

#include <memory>

namespace tarvo {

// Where the vault keeps its files, all below one root (the owner's only):
//   objects/        one encrypted object file per stored file, "<objectId>.vlt"
//   tmp/            object files being written, "<objectId>.vlt.tmp"
//   inbox/          one folder per direct-download reservation
//   keystore.json   the wrapped master key and the unlock state
//   .reset_pending  present only while a reset is under way ("v1")
// Every path is derived from the root when asked for; nothing is cached.
class VaultPathResolver {
public:
    explicit VaultPathResolver(QString root);
    // Rooted in the application-support folder's "Vault"; creates nothing.
    static std::shared_ptr<VaultPathResolver> forAppSupport();

    const QString& root() const { return m_root; }
    QString objectsDir() const;
    QString tmpDir() const;
    QString inboxDir() const;
    QString keystoreFile() const;
    QString resetPendingMarker() const;

    // Creates the root, objects, tmp and inbox (0700); existing folders stay as they are.
    void ensureLayout() const;
    // Empties tmp; the count of entries removed (one that cannot be removed is skipped).
    int sweepTmp() const;

    void markResetPending() const;
    bool isResetPending() const;
    void clearResetPending() const;

private:
    QString m_root;
};

} // namespace tarvo
