#pragma once

#include <QSet>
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

    // Creates the root, objects, tmp and inbox (0700); existing folders stay as they are. Every
    // walk, removal and change of mode below the root opens each folder from its parent without
    // following a link: a link (or a file) where one of these folders should be is damage, logged
    // and left alone, and here FileSystemException "vault_folder_damaged".
    void ensureLayout() const;
    // Empties tmp but for the files named in `keep`; the count of entries removed (one that
    // cannot be removed is skipped; a damaged tmp is left alone and gives 0).
    int sweepTmp(const QSet<QString>& keep = {}) const;

    // One reservation's inbox; FormatException "invalid_vault_reservation_id" for an id that is no
    // UUID (versions 1 to 5, RFC 4122 variant, either case; kept as written).
    QString reservationInboxDir(const QString& reservationId) const;
    // FormatException "invalid_vault_object_id" unless the id is 1 to 128 ASCII letters, digits,
    // "_" or "-", the first a letter or digit.
    static void validateObjectId(const QString& objectId);
    static bool isValidReservationId(const QString& reservationId);
    QString objectFile(const QString& objectId) const;
    QString objectTmpFile(const QString& objectId) const;
    // Creates one reservation's inbox (0700), the layout first; its path. Throws FileSystemException.
    QString createReservationInbox(const QString& reservationId) const;
    // Removes one reservation's inbox with its contents; true when it is gone.
    bool deleteReservationInbox(const QString& reservationId) const;
    // Removes an object's temporary and stored file (whatever stands under their names, a pipe or
    // a socket excepted); true when neither is left.
    bool discardObjectFiles(const QString& objectId) const;
    // The path is that reservation's inbox or lies inside it, compared as written (no links
    // resolved); false for a malformed id.
    bool isReservationInboxPath(const QString& path, const QString& reservationId) const;
    // The same, and no symbolic link on the way leads out of the real inbox.
    bool isSecureReservationInboxPath(const QString& path, const QString& reservationId) const;

    void markResetPending() const;
    bool isResetPending() const;
    void clearResetPending() const;
    // Empties inbox, tmp and objects (the folders, keystore.json and the marker stay);
    // FileSystemException "vault_reset_cleanup_incomplete" when an entry could not be removed or
    // one of the folders is damaged (left alone).
    void deletePayloadForReset() const;

private:
    QString m_root;
};

} // namespace tarvo
