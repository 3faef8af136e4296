#pragma once

// Companion-browser releases made the way the maker makes them: a tree whose program is
// tests/programs/print_args padded to 1 MiB, every ELF file signed beside itself, a signed
// inventory of every file, packed into a stored ZIP of at least 10 MiB, and its signed manifest.

#include "features/browser/data/companion/tarvo_browser_artifact_source.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

namespace tarvo::test {

struct Ed25519Pair {
    QByteArray publicKey;
    QByteArray secretKey;
    static Ed25519Pair generate();
};

QByteArray ed25519Sign(const QByteArray& bytes, const QByteArray& secretKey);
QJsonObject signedEnvelope(const QByteArray& payload, const QString& keyId, const QByteArray& secretKey);

struct CompanionZipEntry {
    QString name;
    QByteArray content;
    enum class Kind { file, directory, symlink } kind = Kind::file;
    QString linkTarget;
};

struct CompanionReleaseArchive {
    QString path;
    QString sha256;
    qint64 sizeBytes = 0;
};

class CompanionReleaseFactory {
public:
    explicit CompanionReleaseFactory(QString workDirectory);

    Ed25519Pair manifestKey = Ed25519Pair::generate();
    Ed25519Pair artifactKey = Ed25519Pair::generate();
    QString keyId = QStringLiteral("test-release-1");
    QString publisher = QStringLiteral("Brackwell Labs");

    // A complete, signed release tree in <work>/trees/<version>-r<sequence>.
    QString buildTree(const QString& version, qint64 sequence);
    // Re-signs the ELF files and rewrites the inventory and attestation after the tree changed.
    void signTree(const QString& directory, const QString& version, qint64 sequence) const;
    // Writes the inventory over the given files only (no signatures renewed) and its attestation.
    void attest(const QString& directory, const QByteArray& inventory) const;
    QByteArray inventoryOf(const QString& directory, const QString& version, qint64 sequence) const;

    CompanionReleaseArchive zipTree(const QString& directory, const QString& zipPath) const;
    static CompanionReleaseArchive zipEntries(const QList<CompanionZipEntry>& entries, const QString& zipPath);

    // The served manifest document for an archive at url.
    QByteArray manifestDocument(const QString& version, qint64 sequence, const QString& url,
                                const CompanionReleaseArchive& archive) const;
    QByteArray manifestDocumentOf(const QJsonObject& payload) const;

    TarvoBrowserReleaseSettings settings(const QString& manifestUrl, const QString& allowedHosts = {}) const;

    const QString& workDirectory() const { return m_work; }

private:
    QString m_work;
};

} // namespace tarvo::test
