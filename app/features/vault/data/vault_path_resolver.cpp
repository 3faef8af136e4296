/*
 * Derives the vault's paths from one root and creates, checks, empties and removes what lies below
 * it. Ids are checked against a strict pattern before they become part of a path, so a bad id
 * throws or gives false before the disk is touched. Removals and folder creation go through
 * VaultFolder, which opens each folder from its parent's descriptor, while the path methods only
 * build strings. The inbox test comes in two strengths: one compares text, the other starts with
 * that and then resolves links on the disk. The root is the object's only state, so what a method
 * finds depends on the disk at that moment.
 */
#include "features/vault/data/vault_path_resolver.h"

#include "core/errors/general_errors.h"
#include "core/storage/app_paths.h"
#include "core/utils/file_system_exception.h"
#include "features/vault/data/vault_private_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace tarvo {

namespace {

// "\z", not "$": "$" also matches before a final line break, and an id never holds one.
const QRegularExpression& vaultObjectIdPattern()
{
    // Neither a slash nor a dot can match, so an id pasted into a file name stays one name inside
    // its folder. One leading character plus up to 127 more gives the limit of 128.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]{0,127}\\z"));
    return pattern;
}

// A matching id holds only hexadecimal digits and hyphens, so it is a single folder name and
// cannot climb out of the inbox.
const QRegularExpression& vaultReservationIdPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\z"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Equal to the folder or strictly below it; both normalised absolute paths.
bool vaultPathWithin(const QString& path, const QString& folder)
{
    // The slash is added before comparing so that a sibling with the same beginning does not
    // count: "/v/inbox/ab" is not within "/v/inbox/a", but "/v/inbox/a/b" is.
    return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

// Works on the text alone: a relative path is taken from the current folder and ".." parts are
// folded away, so "/v/inbox/a/../b" is compared as "/v/inbox/b". Links are not resolved here.
QString vaultNormalised(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// Whether anything (a file, a folder, or a link even when it dangles) is at the path.
bool vaultEntryExists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

// Cleaning drops a trailing slash, so "/v/" becomes "/v" and the joined paths hold no double
// slash.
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
    // The root comes first because the three folders below it are created from its open
    // descriptor.
    ensureVaultPrivateDir(m_root);
    const VaultFolder root = VaultFolder::at(m_root);
    for (const char* name : {"objects", "tmp", "inbox"})
        root.ensureChild(QString::fromLatin1(name));
}

int VaultPathResolver::sweepTmp(const QSet<QString>& keep) const
{
    // A missing or damaged tmp yields no entry names, so the loop does nothing.
    const VaultFolder tmp = VaultFolder::at(m_root).child(QStringLiteral("tmp"));
    int removed = 0;
    for (const QString& name : tmp.entryNames())
        if (!keep.contains(name) && tmp.removeEntry(name))
            ++removed;
    return removed;
}

bool VaultPathResolver::isValidReservationId(const QString& reservationId)
{
    return vaultReservationIdPattern().match(reservationId).hasMatch();
}

void VaultPathResolver::validateObjectId(const QString& objectId)
{
    if (!vaultObjectIdPattern().match(objectId).hasMatch())
        throw FormatException(QStringLiteral("invalid_vault_object_id"));
}

QString VaultPathResolver::objectFile(const QString& objectId) const
{
    validateObjectId(objectId);
    return objectsDir() + QLatin1Char('/') + objectId + QStringLiteral(".vlt");
}

QString VaultPathResolver::objectTmpFile(const QString& objectId) const
{
    validateObjectId(objectId);
    return tmpDir() + QLatin1Char('/') + objectId + QStringLiteral(".vlt.tmp");
}

QString VaultPathResolver::reservationInboxDir(const QString& reservationId) const
{
    if (!isValidReservationId(reservationId))
        throw FormatException(QStringLiteral("invalid_vault_reservation_id"));
    return inboxDir() + QLatin1Char('/') + reservationId;
}

QString VaultPathResolver::createReservationInbox(const QString& reservationId) const
{
    // Built first because it also checks the id: a malformed one throws before any folder is made.
    const QString dir = reservationInboxDir(reservationId);
    ensureLayout();
    VaultFolder::at(m_root).child(QStringLiteral("inbox")).ensureChild(reservationId);
    return dir;
}

bool VaultPathResolver::deleteReservationInbox(const QString& reservationId) const
{
    const QString dir = reservationInboxDir(reservationId);
    return VaultFolder::at(m_root).child(QStringLiteral("inbox")).removeEntry(QFileInfo(dir).fileName());
}

bool VaultPathResolver::discardObjectFiles(const QString& objectId) const
{
    const QString tmpName = QFileInfo(objectTmpFile(objectId)).fileName();
    const QString objectName = QFileInfo(objectFile(objectId)).fileName();
    const VaultFolder root = VaultFolder::at(m_root);
    // Both removals run before the results are combined, so a failure on the temporary file does
    // not leave the stored one untried.
    const bool tmpGone = root.child(QStringLiteral("tmp")).removeEntry(tmpName, true);
    const bool objectGone = root.child(QStringLiteral("objects")).removeEntry(objectName, true);
    return tmpGone && objectGone;
}

bool VaultPathResolver::isReservationInboxPath(const QString& path, const QString& reservationId) const
{
    if (!isValidReservationId(reservationId) || path.trimmed().isEmpty())
        return false;
    return vaultPathWithin(vaultNormalised(path), vaultNormalised(reservationInboxDir(reservationId)));
}

bool VaultPathResolver::isSecureReservationInboxPath(const QString& path, const QString& reservationId) const
{
    if (!isReservationInboxPath(path, reservationId))
        return false;
    // The link checks below compare with the real inbox, which therefore has to exist first; this
    // question can thus create folders.
    try {
        ensureLayout();
    } catch (const FileSystemException&) {
        // A damaged layout holds no safe inbox.
        return false;
    }
    const QString realInbox = vaultNormalised(QFileInfo(inboxDir()).canonicalFilePath());
    if (realInbox.isEmpty())
        return false;
    const QString candidate = vaultNormalised(path);
    const QString reservationDir = vaultNormalised(reservationInboxDir(reservationId));

    // The nearest part of the path that exists decides where the rest would be created.
    QString existing = candidate;
    // Climbs until something exists. For "<id>/a/b.mp4" with no folder "a" yet, it stops at
    // "<id>". The test does not follow links, so a dangling link ends the climb instead of being
    // passed over as missing. At the file system's root the parent equals the path, which ends the
    // loop.
    while (!vaultEntryExists(existing)) {
        const QString parent = QFileInfo(existing).dir().absolutePath();
        if (parent == existing)
            return false;
        existing = parent;
    }
    const QString resolved = QFileInfo(existing).canonicalFilePath();
    // A dangling link resolves to nothing: it leads nowhere safe.
    if (resolved.isEmpty() || !vaultPathWithin(vaultNormalised(resolved), realInbox))
        return false;
    if (QFileInfo(reservationDir).isDir()) {
        const QString realReservation = vaultNormalised(QFileInfo(reservationDir).canonicalFilePath());
        // A link standing in the reservation folder's place is refused when it leads out of the
        // inbox.
        if (!vaultPathWithin(realReservation, realInbox))
            return false;
        // A folder that already exists must resolve into this reservation, not merely somewhere in
        // the inbox, where other reservations lie too.
        if (QFileInfo(candidate).isDir())
            return vaultPathWithin(vaultNormalised(QFileInfo(candidate).canonicalFilePath()), realReservation);
    }
    return true;
}

void VaultPathResolver::deletePayloadForReset() const
{
    // Failures are collected rather than thrown at once, so one stubborn entry does not keep the
    // rest from being removed.
    QStringList failed;
    const VaultFolder root = VaultFolder::at(m_root);
    for (const char* name : {"inbox", "tmp", "objects"}) {
        const VaultFolder folder = root.child(QString::fromLatin1(name));
        // A link in a folder's place leads to files that are not the vault's: they stay, and the
        // reset cannot say it is complete.
        if (folder.state() == VaultFolder::State::damaged)
            failed << folder.path();
        for (const QString& entry : folder.entryNames())
            if (!folder.removeEntry(entry))
                failed << folder.path() + QLatin1Char('/') + entry;
    }
    if (!failed.isEmpty())
        throw FileSystemException(QStringLiteral("vault_reset_cleanup_incomplete"), QString());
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
    // The file's absence decides, not the result of the removal, so a marker that was never there
    // counts as cleared.
    if (QFileInfo::exists(resetPendingMarker()))
        throw FileSystemException(QStringLiteral("vault_reset_marker_cleanup_failed"), QString());
}

} // namespace tarvo
