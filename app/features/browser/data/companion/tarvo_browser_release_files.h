#pragma once

// The checks of an unpacked companion-browser release on disk and the archive it comes from.
// These run on background workers: they take paths and expected values only, hash by streaming
// and throw FormatException or StateError whose text carries the failure code.

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

class Ed25519TarvoBrowserManifestVerifier;

namespace tarvo_browser {

// The attestation's signed payload must be the inventory byte for byte; gives the inventory's
// lower-case SHA-256.
QString authenticateInventory(const QString& releaseDirectory, const Ed25519TarvoBrowserManifestVerifier& verifier);

// Every regular file of the tree listed with its size and digest, nothing more, nothing less.
void verifyExtractedInventory(const QString& releaseDirectory, const QString& version,
                              std::optional<qint64> releaseSequence, const QString& inventoryDigest);

// The program files of a release: every regular file that starts with the ELF magic, in a stable
// order; throws "browser_pe_inventory_too_large" past 1,000 of them.
QStringList programFilesOf(const QString& releaseDirectory);
bool startsWithElfMagic(const QString& path);

// Checks every ZIP entry's name, type and size first, then unpacks the whole archive into the
// staging folder: no links, no set-id bits, program files 0755 and the others 0644.
void extractValidatedZip(const QString& archivePath, const QString& stagingDirectory);

// path -> "<length>:<sha256>", or none when the tree holds anything but folders and files or is
// too large to compare.
std::optional<QHash<QString, QString>> directoryInventory(const QString& directory);
bool directoriesMatch(const QString& first, const QString& second);

// True when the canonical form of path lies inside the canonical root (or is the root).
bool liesInside(const QString& path, const QString& root);

} // namespace tarvo_browser

} // namespace tarvo
