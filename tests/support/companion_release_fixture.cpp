/*
 * Builds signed release trees on disk, packs them into ZIP archives and signs the manifest that
 * describes an archive. buildTree writes the files and ends in signTree, which signs the ELF
 * files, has inventoryOf hash the tree and lets attest write the inventory with its signed
 * envelope. zipTree packs what the directory then holds, and its result feeds manifestDocument.
 * artifactKey signs program bytes, while manifestKey signs inventories and manifests. After a
 * change to a tree, signTree must run again before packing, or the inventory no longer matches the
 * files.
 */
#include "support/companion_release_fixture.h"

#include "core/binaries/tool_signature.h"
#include "features/browser/domain/companion/tarvo_browser_release.h"
#include "support/test_paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace tarvo::test {

namespace {

// Creates missing parent folders and replaces old content. A short write throws too, so a
// truncated file cannot pass for a finished one.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a release file");
}

// Throws when the file cannot be opened, so a missing file is not mistaken for an empty one.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read a release file");
    return file.readAll();
}

// The fixed seed gives the same bytes on each run, so hashes can be repeated. size must be a
// multiple of 4: only size / 4 whole words are filled, and a remainder would stay uninitialized.
// buildTree asks for 9441280 bytes, which is 2360320 words.
QByteArray noise(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

} // namespace

Ed25519Pair Ed25519Pair::generate()
{
    // sodium_init answers 1 when the library is already running, so only a negative result is a
    // failure; each factory comes here twice, once per key pair.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium did not start");
    Ed25519Pair pair;
    pair.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    pair.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(pair.publicKey.data()),
                        reinterpret_cast<unsigned char*>(pair.secretKey.data()));
    return pair;
}

// Makes a detached signature, which has a fixed length, so the length output is passed as null.
// secretKey must be a full crypto_sign_SECRETKEYBYTES long, because libsodium gets only a pointer.
QByteArray ed25519Sign(const QByteArray& bytes, const QByteArray& secretKey)
{
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return signature;
}

// The signature covers the raw payload bytes, not their base64url text, so a verifier has to
// decode the payload first.
QJsonObject signedEnvelope(const QByteArray& payload, const QString& keyId, const QByteArray& secretKey)
{
    return QJsonObject{{QStringLiteral("payload"), tarvo_browser::encodeBase64Url(payload)},
                       {QStringLiteral("keyId"), keyId},
                       {QStringLiteral("signature"), tarvo_browser::encodeBase64Url(ed25519Sign(payload, secretKey))}};
}

CompanionReleaseFactory::CompanionReleaseFactory(QString workDirectory) : m_work(std::move(workDirectory)) {}

QString CompanionReleaseFactory::buildTree(const QString& version, qint64 sequence)
{
    const QString directory = QDir(m_work).filePath(QStringLiteral("trees/") + version + QStringLiteral("-r") +
                                                    QString::number(sequence));
    // A tree left by an earlier call with the same version and sequence goes first, since
    // inventoryOf would list its stray files. Version 1.2.0 with sequence 5 lives in
    // trees/1.2.0-r5.
    QDir(directory).removeRecursively();
    QByteArray program = readBytes(QDir(programsDir()).filePath(QStringLiteral("print_args")));
    // Bytes after the ELF's last segment are never loaded: the program runs as it is.
    program.append(QByteArray(std::max<qint64>(0, tarvo_browser::kMinExecutableBytes - program.size()), '\0'));
    // The version comes after the padding, so two versions differ in program bytes, and with them
    // in hash and signature, even though they run the same program.
    program.append(version.toUtf8());
    writeBytes(QDir(directory).filePath(tarvo_browser::kExecutableName), program);
    QFile::setPermissions(QDir(directory).filePath(tarvo_browser::kExecutableName),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeBytes(QDir(directory).filePath(tarvo_browser::kExtensionPackageName), "Cr24 media tools " + version.toUtf8());
    // Noise that does not compress keeps the archive above its 10 MiB floor.
    writeBytes(QDir(directory).filePath(QStringLiteral("resources/browser.pak")), noise(10 * 1048576 - 1048576 + 4096));
    writeBytes(QDir(directory).filePath(QStringLiteral("locales/en-US.pak")), "locale " + version.toUtf8());
    signTree(directory, version, sequence);
    return directory;
}

// Lists the files as they are on disk now, .sig files included, so signatures have to be written
// before this is called.
QByteArray CompanionReleaseFactory::inventoryOf(const QString& directory, const QString& version, qint64 sequence) const
{
    QJsonArray files;
    QStringList paths;
    QDirIterator it(directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(directory).relativeFilePath(it.next());
    // QDirIterator promises no order; sorting makes the same tree give the same inventory bytes.
    std::sort(paths.begin(), paths.end());
    for (const QString& path : paths) {
        // Neither file can be listed, as the inventory cannot hold its own hash and the
        // attestation is made from the finished inventory. The inventory is skipped only at the
        // root, by its whole relative path, the attestation in whatever folder it lies.
        if (path == tarvo_browser::kInventoryName || QFileInfo(path).fileName() == tarvo_browser::kAttestationName)
            continue;
        const QString full = QDir(directory).filePath(path);
        files.append(QJsonObject{{QStringLiteral("path"), path},
                                 {QStringLiteral("sizeBytes"), QFileInfo(full).size()},
                                 {QStringLiteral("sha256"), sha256OfFile(full)}});
    }
    const QJsonObject inventory{{QStringLiteral("schemaVersion"), 2},
                                {QStringLiteral("version"), version},
                                {QStringLiteral("releaseSequence"), sequence},
                                {QStringLiteral("files"), files}};
    return QJsonDocument(inventory).toJson(QJsonDocument::Compact);
}

// Signs the inventory as given, without comparing it to the tree, so an altered inventory still
// gets a valid signature.
void CompanionReleaseFactory::attest(const QString& directory, const QByteArray& inventory) const
{
    writeBytes(QDir(directory).filePath(tarvo_browser::kInventoryName), inventory);
    writeBytes(QDir(directory).filePath(tarvo_browser::kAttestationName),
               QJsonDocument(signedEnvelope(inventory, keyId, manifestKey.secretKey)).toJson(QJsonDocument::Compact));
}

void CompanionReleaseFactory::signTree(const QString& directory, const QString& version, qint64 sequence) const
{
    QDirIterator it(directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // Paths are collected before a signature is written, so the iterator does not walk a directory
    // that is gaining .sig files.
    QStringList programs;
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // Programs are known by their first four bytes, not by name or permissions. The literal is
        // split because E is a hex digit and would otherwise be read as part of the \x7f escape.
        if (file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray("\x7f" "ELF", 4))
            programs << path;
    }
    for (const QString& path : programs)
        writeBytes(path + QStringLiteral(".sig"), ed25519Sign(readBytes(path), artifactKey.secretKey));
    QFile::remove(QDir(directory).filePath(tarvo_browser::kInventoryName));
    QFile::remove(QDir(directory).filePath(tarvo_browser::kAttestationName));
    attest(directory, inventoryOf(directory, version, sequence));
}

// Writes the entries in the given order and under the given names, with no check for duplicates or
// odd paths. content counts only for files and linkTarget only for symlinks.
CompanionReleaseArchive CompanionReleaseFactory::zipEntries(const QList<CompanionZipEntry>& entries, const QString& zipPath)
{
    QDir().mkpath(QFileInfo(zipPath).path());
    struct archive* zip = archive_write_new();
    archive_write_set_format_zip(zip);
    // Stored entries keep their full size, so the archive is larger than the sum of its contents.
    archive_write_set_options(zip, "zip:compression=store");
    if (archive_write_open_filename(zip, QFile::encodeName(zipPath).constData()) != ARCHIVE_OK)
        throw std::runtime_error("cannot write the archive");
    for (const CompanionZipEntry& item : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, item.name.toUtf8().constData());
        switch (item.kind) {
        case CompanionZipEntry::Kind::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            // The size belongs to the header, so it is set before archive_write_header.
            archive_entry_set_size(entry, item.content.size());
            break;
        case CompanionZipEntry::Kind::directory:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case CompanionZipEntry::Kind::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink_utf8(entry, item.linkTarget.toUtf8().constData());
            break;
        }
        archive_write_header(zip, entry);
        if (item.kind == CompanionZipEntry::Kind::file && !item.content.isEmpty())
            archive_write_data(zip, item.content.constData(), size_t(item.content.size()));
        archive_entry_free(entry);
    }
    // Closing writes the ZIP's central directory; the hash and size below are right only after it.
    archive_write_close(zip);
    archive_write_free(zip);
    return {zipPath, sha256OfFile(zipPath), QFileInfo(zipPath).size()};
}

// Packs files only: folders show up as parts of paths, and empty ones are left out. Keep zipPath
// outside directory, or an archive from an earlier call would be packed as well.
CompanionReleaseArchive CompanionReleaseFactory::zipTree(const QString& directory, const QString& zipPath) const
{
    QList<CompanionZipEntry> entries;
    QStringList paths;
    QDirIterator it(directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(directory).relativeFilePath(it.next());
    std::sort(paths.begin(), paths.end());
    for (const QString& path : paths)
        entries.append({path, readBytes(QDir(directory).filePath(path))});
    return zipEntries(entries, zipPath);
}

// Serializes the payload once, so the bytes that are signed are the bytes that are embedded. The
// fields are not checked, which lets a caller sign an incomplete payload.
QByteArray CompanionReleaseFactory::manifestDocumentOf(const QJsonObject& payload) const
{
    return QJsonDocument(signedEnvelope(QJsonDocument(payload).toJson(QJsonDocument::Compact), keyId, manifestKey.secretKey))
        .toJson(QJsonDocument::Compact);
}

// The hash and size are copied from archive, so the file must not change after it was packed.
QByteArray CompanionReleaseFactory::manifestDocument(const QString& version, qint64 sequence, const QString& url,
                                                     const CompanionReleaseArchive& archive) const
{
    return manifestDocumentOf(QJsonObject{{QStringLiteral("version"), version},
                                          {QStringLiteral("releaseSequence"), sequence},
                                          {QStringLiteral("downloadUrl"), url},
                                          {QStringLiteral("sha256"), archive.sha256},
                                          {QStringLiteral("sizeBytes"), archive.sizeBytes}});
}

// Hands over only the public half of manifestKey; artifactKey is not among the values set here.
TarvoBrowserReleaseSettings CompanionReleaseFactory::settings(const QString& manifestUrl, const QString& allowedHosts) const
{
    TarvoBrowserReleaseSettings settings;
    settings.manifestUrl = manifestUrl;
    settings.allowedDownloadHosts = allowedHosts;
    settings.keyId = keyId;
    settings.publicKey = manifestKey.publicKey;
    settings.expectedPublisher = publisher;
    return settings;
}

} // namespace tarvo::test
