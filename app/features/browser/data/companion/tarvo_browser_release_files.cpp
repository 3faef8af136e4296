/*
 * Proves an unpacked release against its signed inventory, finds its ELF programs, unpacks a ZIP
 * into a staging folder and compares two trees. The proof runs as a chain: authenticateInventory
 * ties the inventory to a signed payload and yields its digest, and verifyExtractedInventory
 * accepts just the inventory with that digest before it holds the tree to the list. Tree checks go
 * through walk, which also hands back links and special files so that its callers can refuse or
 * skip them. A failed release or archive check throws FormatException, while directoryInventory
 * answers with none instead.
 */
#include "features/browser/data/companion/tarvo_browser_release_files.h"

#include "core/binaries/tool_signature.h"
#include "core/errors/general_errors.h"
#include "core/platform/archive_library.h"
#include "features/browser/data/companion/tarvo_browser_artifact_source.h"
#include "features/browser/domain/companion/tarvo_browser_release.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tarvo::tarvo_browser {

namespace {

[[noreturn]] void failInventory() { throw FormatException(QStringLiteral("browser_inventory_invalid")); }

// Resolves links and dot segments when the path exists. canonicalFilePath is empty for one that
// does not, so such a path falls back to its absolute, cleaned form with links left unresolved.
QString canonicalOrClean(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

// Reads a small file whole, or throws missingCode whatever the obstacle: absent, a link, not a
// regular file, too large or not openable. isFile follows links, hence the separate isSymLink
// test.
QByteArray readBounded(const QString& path, qint64 limit, const QString& missingCode)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isSymLink() || !info.isFile() || info.size() > limit)
        throw FormatException(missingCode);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FormatException(missingCode);
    // One byte past the limit is asked for, so a file that grew after the size check still shows:
    // with a limit of 100, a read of 101 bytes is refused.
    const QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit)
        throw FormatException(missingCode);
    return bytes;
}

// JSON numbers arrive as doubles, so 2.0 counts as whole while 2.5 fails the floor test. Both
// bounds are included.
bool isWholeNumberIn(const QJsonValue& value, double low, double high)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return std::floor(number) == number && number >= low && number <= high;
}

// Every entry of the tree, links included and never followed, as (relative path, info).
QList<QFileInfo> walk(const QString& directory)
{
    QList<QFileInfo> entries;
    // Hidden brings in dot files, and System brings in sockets, pipes and broken links; without
    // them such entries would escape the callers' checks. Subdirectories without FollowSymlinks
    // lists a linked folder but does not enter it.
    QDirIterator it(directory, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        entries << it.fileInfo();
    }
    // QDirIterator promises no order, so sorting by path is what makes the program list
    // repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.filePath() < b.filePath(); });
    return entries;
}

} // namespace

// The slash added to the root keeps siblings out: for root /a/rel, /a/rel/x lies inside and
// /a/rel2 does not.
bool liesInside(const QString& path, const QString& root)
{
    const QString canonicalRoot = canonicalOrClean(root);
    const QString canonicalPath = canonicalOrClean(path);
    return canonicalPath == canonicalRoot || canonicalPath.startsWith(canonicalRoot + QLatin1Char('/'));
}

// Returns the digest that verifyExtractedInventory expects, so it has to run first. It proves the
// inventory file alone and says nothing yet about the files the inventory lists.
QString authenticateInventory(const QString& releaseDirectory, const Ed25519TarvoBrowserManifestVerifier& verifier)
{
    const QDir dir(releaseDirectory);
    const QByteArray attestationBytes = readBounded(dir.filePath(kAttestationName), kMaxAttestationBytes,
                                                    QStringLiteral("browser_inventory_attestation_missing"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(attestationBytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw FormatException(QStringLiteral("browser_inventory_attestation_invalid"));
    const QJsonObject envelope = document.object();
    // The signature is checked before the payload is decoded, so no content of the envelope is
    // used ahead of it.
    verifier.verify(envelope);
    const QByteArray attested =
        decodeBase64Url(envelope.value(QStringLiteral("payload")), QStringLiteral("browser_inventory_attestation_invalid"));
    const QString inventoryPath = dir.filePath(kInventoryName);
    if (!QFileInfo(inventoryPath).isFile())
        throw FormatException(QStringLiteral("browser_inventory_attestation_mismatch"));
    const QString digest = sha256OfFile(inventoryPath);
    if (QString::fromLatin1(QCryptographicHash::hash(attested, QCryptographicHash::Sha256).toHex()) != digest)
        throw FormatException(QStringLiteral("browser_inventory_attestation_mismatch"));
    return digest;
}

// Works from cheap to costly: the inventory's own digest, its shape, the set of names, and only
// then the size and hash of each listed file.
void verifyExtractedInventory(const QString& releaseDirectory, const QString& version,
                              std::optional<qint64> releaseSequence, const QString& inventoryDigest)
{
    const QDir dir(releaseDirectory);
    const QString inventoryPath = dir.filePath(kInventoryName);
    const QByteArray bytes = readBounded(inventoryPath, kMaxInventoryBytes, QStringLiteral("browser_inventory_missing"));
    // The hash is taken over the very bytes parsed below, so an inventory replaced since
    // authenticateInventory read it is refused here.
    if (QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) != inventoryDigest)
        throw FormatException(QStringLiteral("browser_inventory_attestation_mismatch"));

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        failInventory();
    const QJsonObject inventory = document.object();
    const QStringList keys = inventory.keys();
    static const QSet<QString> names{QStringLiteral("schemaVersion"), QStringLiteral("version"),
                                     QStringLiteral("releaseSequence"), QStringLiteral("files")};
    // The key set must match exactly; an unknown extra field fails just as a missing one does.
    if (keys.size() != 4 || QSet<QString>(keys.begin(), keys.end()) != names)
        failInventory();
    // The range 2 to 2 admits schema version 2 alone. toString turns a non-string into an empty
    // string, so the isString test matters when the expected version is empty too.
    if (!isWholeNumberIn(inventory.value(QStringLiteral("schemaVersion")), 2, 2) ||
        inventory.value(QStringLiteral("version")).toString() != version ||
        !inventory.value(QStringLiteral("version")).isString() ||
        !isReleaseSequence(inventory.value(QStringLiteral("releaseSequence"))))
        failInventory();
    // A caller without an expected sequence accepts whichever valid one the inventory names.
    if (releaseSequence &&
        static_cast<qint64>(inventory.value(QStringLiteral("releaseSequence")).toDouble()) != *releaseSequence)
        failInventory();
    const QJsonValue filesValue = inventory.value(QStringLiteral("files"));
    if (!filesValue.isArray())
        failInventory();
    const QJsonArray files = filesValue.toArray();
    if (files.isEmpty() || files.size() > kMaxInventoryEntries)
        failInventory();

    static const QRegularExpression digestPattern(QStringLiteral("^[a-f0-9]{64}$"));
    static const QSet<QString> entryNames{QStringLiteral("path"), QStringLiteral("sizeBytes"), QStringLiteral("sha256")};
    struct Listed {
        QString path;
        qint64 size;
        QString sha256;
    };
    QList<Listed> listed;
    QSet<QString> listedKeys;
    for (const QJsonValue& value : files) {
        if (!value.isObject())
            failInventory();
        const QJsonObject entry = value.toObject();
        const QStringList entryKeys = entry.keys();
        if (entryKeys.size() != 3 || QSet<QString>(entryKeys.begin(), entryKeys.end()) != entryNames)
            failInventory();
        const QJsonValue path = entry.value(QStringLiteral("path"));
        const QJsonValue size = entry.value(QStringLiteral("sizeBytes"));
        const QJsonValue sha = entry.value(QStringLiteral("sha256"));
        // Listed paths use forward slashes, the form the names found on disk are brought to below;
        // a backslash would make the two sets differ.
        if (!path.isString() || path.toString().contains(QLatin1Char('\\')) || !isSafeWindowsArchiveEntry(path.toString()))
            failInventory();
        if (!isWholeNumberIn(size, 0, static_cast<double>(kMaxArchiveBytes)) || !sha.isString() ||
            !digestPattern.match(sha.toString()).hasMatch())
            failInventory();
        // Names are compared in lower case, so Lib/a.so and lib/a.so count as a duplicate and are
        // refused.
        const QString key = path.toString().toLower();
        // The inventory and its attestation may not be listed: the walk below leaves both out, so
        // a listed one could never be matched.
        if (key == kInventoryName || key == kAttestationName || listedKeys.contains(key))
            failInventory();
        listedKeys.insert(key);
        listed.append({path.toString(), static_cast<qint64>(size.toDouble()), sha.toString()});
    }
    if (!listedKeys.contains(kExecutableName.toLower()) || !listedKeys.contains(kExtensionPackageName.toLower()))
        throw FormatException(QStringLiteral("browser_required_runtime_missing"));

    const QString canonicalInventory = canonicalOrClean(inventoryPath);
    QSet<QString> onDisk;
    for (const QFileInfo& info : walk(releaseDirectory)) {
        if (info.isSymLink())
            failInventory();
        // Folders are not part of the inventory, so an empty one changes nothing.
        if (info.isDir())
            continue;
        if (!info.isFile())
            failInventory();
        if (info.fileName() == kAttestationName || canonicalOrClean(info.filePath()) == canonicalInventory)
            continue;
        QString relative = dir.relativeFilePath(info.filePath());
        relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
        onDisk.insert(relative.toLower());
    }
    // Set equality catches both directions, a listed file that is absent and a file on disk that
    // is not listed, before any file is hashed.
    if (onDisk != listedKeys)
        throw FormatException(QStringLiteral("browser_inventory_file_set_mismatch"));
    for (const Listed& entry : listed) {
        const QString path = dir.filePath(entry.path);
        // The size is compared first, so a file of the wrong length is refused without being
        // hashed.
        if (QFileInfo(path).size() != entry.size || sha256OfFile(path) != entry.sha256)
            throw FormatException(QStringLiteral("browser_inventory_file_mismatch"));
    }
}

bool startsWithElfMagic(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A file shorter than four bytes gives a shorter array and compares unequal. The literal is
    // split because E is a hex digit: in one piece, \x7fE would be read as a single escape.
    return file.read(4) == QByteArray("\x7f" "ELF", 4);
}

QStringList programFilesOf(const QString& releaseDirectory)
{
    QStringList programs;
    for (const QFileInfo& info : walk(releaseDirectory)) {
        if (info.isSymLink() || !info.isFile() || !startsWithElfMagic(info.filePath()))
            continue;
        // Tested before the append, so exactly kMaxSignedPrograms programs pass and the next one
        // throws.
        if (programs.size() >= kMaxSignedPrograms)
            throw FormatException(QStringLiteral("browser_pe_inventory_too_large"));
        programs << info.filePath();
    }
    return programs;
}

namespace {

using ArchiveHandle = std::unique_ptr<struct archive, int (*)(struct archive*)>;

// Enables the ZIP format alone. The handle frees the reader on every way out, and the error text
// is copied into a QString before that happens.
ArchiveHandle openZip(const ArchiveLibrary& la, const QString& archivePath)
{
    ArchiveHandle reader(la.read_new(), la.read_free);
    la.read_support_format_zip(reader.get());
    if (la.read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 65536) != ARCHIVE_OK)
        throw FormatException(QStringLiteral("browser_archive_path_invalid: ") +
                              QString::fromUtf8(la.error_string(reader.get())));
    return reader;
}

// Both passes of extractValidatedZip take names from here, so the name that was checked is also
// the name that is written. Names that cannot be given as UTF-8 are read in the local encoding.
QString entryName(const ArchiveLibrary& la, struct archive_entry* entry)
{
    const char* utf8 = la.entry_pathname_utf8(entry);
    QString name = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(la.entry_pathname(entry));
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}

[[noreturn]] void failPath() { throw FormatException(QStringLiteral("browser_archive_path_invalid")); }

} // namespace

void extractValidatedZip(const QString& archivePath, const QString& stagingDirectory)
{
    const ArchiveLibrary& la = requireArchiveLibrary();
    // Links in the staging path are resolved up front, because the secure-symlinks option used for
    // writing refuses a target reached through a link.
    const QString stagingRoot = canonicalOrClean(stagingDirectory);
    {
        // The first pass reads headers and writes nothing, so an entry refused here leaves the
        // staging folder untouched. libarchive reads forward only, which is why the archive is
        // opened again for the second pass.
        ArchiveHandle reader = openZip(la, archivePath);
        struct archive_entry* entry = nullptr;
        int count = 0;
        qint64 expanded = 0;
        QSet<QString> targets;
        int status = ARCHIVE_OK;
        while ((status = la.read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
            if (++count > kMaxInventoryEntries)
                throw FormatException(QStringLiteral("browser_archive_entry_limit"));
            // A negative size counts as 0, so it cannot lower the running total and make room for
            // other entries.
            expanded += std::max<qint64>(0, la.entry_size(entry));
            if (expanded > kMaxExpandedBytes)
                throw FormatException(QStringLiteral("browser_archive_expanded_too_large"));
            const mode_t type = la.entry_filetype(entry);
            // A hard link can carry the type of a regular file, so the link fields are tested
            // besides the type.
            if ((type != AE_IFREG && type != AE_IFDIR) || la.entry_hardlink(entry) || la.entry_symlink(entry))
                failPath();
            const QString name = entryName(la, entry);
            if (!isSafeWindowsArchiveEntry(name))
                failPath();
            const QString target = QDir::cleanPath(stagingRoot + QLatin1Char('/') + name);
            // The trailing slash also refuses an entry that cleans down to the staging root
            // itself.
            if (!target.startsWith(stagingRoot + QLatin1Char('/')))
                failPath();
            // Targets differing only in case count as the same file, the rule the inventory check
            // applies as well.
            const QString key = target.toLower();
            if (targets.contains(key))
                failPath();
            targets.insert(key);
            la.read_data_skip(reader.get());
        }
        // The loop ends on any status but ARCHIVE_OK, warnings included; only ARCHIVE_EOF means
        // that the whole archive was read.
        if (status != ARCHIVE_EOF)
            throw FormatException(QStringLiteral("archive unreadable: ") +
                                  QString::fromUtf8(la.error_string(reader.get())));
    }

    ArchiveHandle reader = openZip(la, archivePath);
    ArchiveHandle writer(la.write_disk_new(), la.write_free);
    // ARCHIVE_EXTRACT_PERM applies the modes set below without the umask.
    // ARCHIVE_EXTRACT_NO_OVERWRITE keeps files that already exist, so the staging folder should
    // start out empty.
    la.write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
    struct archive_entry* entry = nullptr;
    QStringList written;
    int status = ARCHIVE_OK;
    while ((status = la.read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        // The names passed every check above; the target is always the staging folder's own.
        const QString target = QDir::cleanPath(stagingRoot + QLatin1Char('/') + entryName(la, entry));
        const bool isDirectory = la.entry_filetype(entry) == AE_IFDIR;
        la.entry_set_pathname_utf8(entry, target.toUtf8().constData());
        // Fixed modes replace the archive's own, which drops set-id bits and leaves no file
        // executable until the ELF pass at the end.
        la.entry_set_perm(entry, isDirectory ? 0755 : 0644);
        la.entry_unset_mtime(entry);
        if (la.write_header(writer.get(), entry) != ARCHIVE_OK)
            throw FormatException(QStringLiteral("archive entry not written: ") +
                                  QString::fromUtf8(la.error_string(writer.get())));
        if (!isDirectory) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int read = ARCHIVE_OK;
            while ((read = la.read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK)
                if (la.write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                    throw FormatException(QStringLiteral("archive entry not written: ") +
                                          QString::fromUtf8(la.error_string(writer.get())));
            // Any end other than ARCHIVE_EOF, such as damaged data, fails the extraction instead
            // of leaving a shortened file behind as if complete.
            if (read != ARCHIVE_EOF)
                throw FormatException(QStringLiteral("archive unreadable: ") +
                                      QString::fromUtf8(la.error_string(reader.get())));
            written << target;
        }
        if (la.write_finish_entry(writer.get()) != ARCHIVE_OK)
            throw FormatException(QStringLiteral("archive entry not finished: ") +
                                  QString::fromUtf8(la.error_string(writer.get())));
    }
    if (status != ARCHIVE_EOF)
        throw FormatException(QStringLiteral("archive unreadable: ") + QString::fromUtf8(la.error_string(reader.get())));
    la.write_close(writer.get());
    // Programs are recognised by their content, so this waits until the files are written and
    // closed. The flags add up to 0755.
    for (const QString& path : written)
        if (startsWithElfMagic(path))
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

// Keys keep their case, unlike those of the inventory check. A missing or empty folder gives an
// empty map rather than none.
std::optional<QHash<QString, QString>> directoryInventory(const QString& directory)
{
    QHash<QString, QString> inventory;
    qint64 total = 0;
    const QDir dir(directory);
    for (const QFileInfo& info : walk(directory)) {
        // isDir follows links, so a link to a folder has to be told apart here; it then falls to
        // the refusal below.
        if (info.isDir() && !info.isSymLink())
            continue;
        if (info.isSymLink() || !info.isFile())
            return std::nullopt;
        total += info.size();
        if (inventory.size() >= kMaxInventoryEntries || total > kMaxExpandedBytes)
            return std::nullopt;
        inventory.insert(dir.relativeFilePath(info.filePath()),
                         QString::number(info.size()) + QLatin1Char(':') + sha256OfFile(info.filePath()));
    }
    return inventory;
}

// None on either side counts as different, so two identical trees beyond the limits do not match,
// whereas two empty ones do.
bool directoriesMatch(const QString& first, const QString& second)
{
    const auto a = directoryInventory(first);
    const auto b = directoryInventory(second);
    return a && b && *a == *b;
}

} // namespace tarvo::tarvo_browser
