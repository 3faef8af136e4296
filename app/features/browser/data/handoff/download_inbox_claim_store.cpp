/*
 * Passes requests and answers through an inbox folder, using file names as the state. A request
 * starts as id.json, becomes id.claimed when claim renames it, is parsed by read and disappears
 * with complete. Answers go the other way: acknowledge writes a private temporary file and renames
 * it into place. File operations go through a descriptor of the opened folder, so one call keeps
 * to the same folder even if its path changes meanwhile. cleanupStale removes what has been left
 * lying too long.
 */
#include "features/browser/data/handoff/download_inbox_claim_store.h"

#include "core/config/brand_config.h"
#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"

#include <QCoroTimer>
#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>

namespace tarvo {

namespace {

// Closes a descriptor when it goes out of scope.
class InboxFd {
public:
    explicit InboxFd(int fd = -1) : m_fd(fd) {}
    ~InboxFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Not copyable, because two owners would close the same descriptor twice, and the number could
    // by then belong to another file.
    InboxFd(const InboxFd&) = delete;
    InboxFd& operator=(const InboxFd&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

[[noreturn]] void inboxFault(const char* code) { throw FormatException(QString::fromLatin1(code)); }

[[noreturn]] void inboxSystemFault(const QString& what)
{
    // errno is read here, so a caller must not make another system call that could change it
    // before reporting.
    throw StateError(what + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno)));
}

QByteArray nameBytes(const QString& name) { return QFile::encodeName(name); }

// The folder itself, never through a link; created 0700 when missing.
int openInboxFolder(const QString& directory, bool create)
{
    if (create && !QDir().mkpath(directory))
        return -1;
    // mkpath leaves the mode to the umask, and an existing folder keeps the one it had, so the
    // mode is set in both cases.
    if (create)
        ::chmod(QFile::encodeName(directory).constData(), 0700);
    // O_NOFOLLOW covers the last part of the path only; links further up are still followed.
    return ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool isRegularEntry(int dirFd, const QString& name)
{
    // The entry itself is examined, so a link to a regular file does not count as one.
    struct stat st {};
    return ::fstatat(dirFd, nameBytes(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

bool entryExists(int dirFd, const QString& name)
{
    struct stat st {};
    return ::fstatat(dirFd, nameBytes(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The .json ending takes in unclaimed requests and finished answers alike, so answers nobody
// collected age out as well.
bool isStaleCandidate(const QString& name)
{
    return name.endsWith(QLatin1String(".json")) || name.endsWith(QLatin1String(".claimed"))
           || (name.startsWith(QLatin1String("ck_")) && name.endsWith(QLatin1String(".txt")))
           || name.endsWith(QLatin1String(".json.tmp"));
}

} // namespace

DownloadInboxClaimStore::DownloadInboxClaimStore(QString inboxDirectory) : m_directory(std::move(inboxDirectory)) {}

QString DownloadInboxClaimStore::inboxDirectoryOf(const QString& applicationSupportDir)
{
    return QDir(applicationSupportDir).filePath(QStringLiteral("inbox"));
}

QStringList DownloadInboxClaimStore::candidateDirectories(const QString& applicationSupportDir)
{
    return {inboxDirectoryOf(applicationSupportDir)};
}

bool rememberHandoffId(QStringList& remembered, const QString& id)
{
    // A repeated id keeps its place and is not moved to the end, so ids leave in the order they
    // first came.
    if (remembered.contains(id))
        return false;
    // With 128 ids held, the next new one pushes out the first; that id would then be accepted
    // again.
    while (remembered.size() >= 128)
        remembered.removeFirst();
    remembered.append(id);
    return true;
}

// The first folder that yields a claim wins. The store travels with the claim because the claim
// holds only a file name, which means nothing without its folder.
std::optional<CandidateInboxClaim> claimInCandidateInboxes(const QString& applicationSupportDir, const QString& id)
{
    for (const QString& candidate : DownloadInboxClaimStore::candidateDirectories(applicationSupportDir)) {
        DownloadInboxClaimStore store(candidate);
        if (std::optional<DownloadInboxClaim> claim = store.claim(id))
            return CandidateInboxClaim{std::move(store), std::move(*claim)};
    }
    return std::nullopt;
}

bool DownloadInboxClaimStore::isValidHandoffId(const QString& id)
{
    // The id becomes part of file names, so it can hold no slash or dot and cannot begin with a
    // dash. The shortest is eight characters: "abcd1234" passes, "abc1234" does not.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]{7,127}$"));
    return pattern.match(id).hasMatch();
}

bool DownloadInboxClaimStore::isValidAcknowledgementStatus(const QString& status)
{
    return status == QLatin1String("accepted") || status == QLatin1String("processing")
           || status == QLatin1String("rejected");
}

// Takes ownership by renaming, which succeeds for only one of two competing callers because the
// source name is gone for the other. Every refusal looks the same to the caller: a bad id, no
// folder, no file or a failed rename all give none.
std::optional<DownloadInboxClaim> DownloadInboxClaimStore::claim(const QString& id) const
{
    if (!isValidHandoffId(id))
        return std::nullopt;
    const InboxFd dir(openInboxFolder(m_directory, false));
    if (!dir.valid())
        return std::nullopt;
    const QString request = id + QStringLiteral(".json");
    const QString claimed = id + QStringLiteral(".claimed");
    const bool hasRequest = entryExists(dir.get(), request);
    const bool hasClaimed = entryExists(dir.get(), claimed);
    // When both names exist, neither branch applies: renaming would replace the earlier claim, so
    // both files are left as they are.
    if (hasRequest && !hasClaimed) {
        if (::renameat(dir.get(), nameBytes(request).constData(), dir.get(), nameBytes(claimed).constData()) != 0)
            return std::nullopt;
        // Checked after the rename, when the entry no longer has the name under which requests are
        // delivered.
        if (!isRegularEntry(dir.get(), claimed)) {
            // Not ours to read, but renamed by us: out of the way. unlinkat removes a link, never
            // its target; a folder is left alone.
            ::unlinkat(dir.get(), nameBytes(claimed).constData(), 0);
            return std::nullopt;
        }
        return DownloadInboxClaim{id, claimed};
    }
    // A claim that was never completed, for instance because the program ended in between, is
    // handed out again.
    if (!hasRequest && hasClaimed && isRegularEntry(dir.get(), claimed))
        return DownloadInboxClaim{id, claimed};
    return std::nullopt;
}

QJsonObject DownloadInboxClaimStore::read(const DownloadInboxClaim& claim) const
{
    const InboxFd dir(openInboxFolder(m_directory, false));
    if (!dir.valid())
        inboxFault("inbox_payload_type_invalid");
    // O_NONBLOCK: a FIFO put in the file's place must not hang the interface thread on open.
    const InboxFd file(::openat(dir.get(), nameBytes(claim.claimedName).constData(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.valid())
        inboxFault("inbox_payload_type_invalid");
    struct stat st {};
    // The checks use the open descriptor and not the name, so they describe the very file that is
    // read below. It must belong to the effective user and have no second hard link.
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1)
        inboxFault("inbox_payload_type_invalid");
    // Tested before the buffer is allocated, so the file's size cannot ask for more memory than
    // the limit.
    if (st.st_size < 1 || st.st_size > kMaxPayloadBytes)
        inboxFault("inbox_payload_size_invalid");
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    // A read may return fewer bytes than asked for or be interrupted by a signal, so it repeats
    // until the buffer is full or the file ends.
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    char extra = 0;
    // If the size was 100, both 99 bytes and a 101st byte mean the file changed after it was
    // measured, and it is refused.
    if (got != bytes.size() || ::read(file.get(), &extra, 1) > 0)
        inboxFault("inbox_payload_changed_during_read");
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    // Decoding is checked before parsing, so damaged text is reported as an encoding fault and not
    // as bad JSON.
    if (decoder.hasError())
        inboxFault("inbox_payload_encoding_invalid");
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Valid JSON is not enough: an array at the top level is refused, since callers look up keys.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        inboxFault("inbox_payload_shape_invalid");
    return document.object();
}

void DownloadInboxClaimStore::complete(const DownloadInboxClaim& claim) const { removeFile(claim.claimedName); }

void DownloadInboxClaimStore::removeFile(const QString& name) const
{
    const InboxFd dir(openInboxFolder(m_directory, false));
    if (!dir.valid())
        return;
    // A file that is already gone counts as removed, so completing a claim twice does no harm.
    if (::unlinkat(dir.get(), nameBytes(name).constData(), 0) != 0 && errno != ENOENT)
        inboxSystemFault(QStringLiteral("inbox file not removed"));
}

// Creates a new file readable by its owner only and answers its full path. O_EXCL makes an
// existing name an error, so nothing is ever overwritten; after a failed write or flush the
// partial file is unlinked.
QString DownloadInboxClaimStore::writePrivateFile(const QString& name, const QByteArray& content) const
{
    const InboxFd dir(openInboxFolder(m_directory, true));
    if (!dir.valid())
        inboxSystemFault(QStringLiteral("inbox folder unavailable"));
    const InboxFd file(::openat(dir.get(), nameBytes(name).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid())
        inboxSystemFault(QStringLiteral("inbox file not created"));
    qsizetype written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(file.get(), content.constData() + written, size_t(content.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::unlinkat(dir.get(), nameBytes(name).constData(), 0);
            inboxSystemFault(QStringLiteral("inbox file not written"));
        }
        written += n;
    }
    // Flushed before the caller can rename it, so the final name is not given to content that has
    // yet to reach the disk.
    if (::fsync(file.get()) != 0) {
        ::unlinkat(dir.get(), nameBytes(name).constData(), 0);
        inboxSystemFault(QStringLiteral("inbox file not flushed"));
    }
    return QDir(m_directory).filePath(name);
}

void DownloadInboxClaimStore::acknowledge(const QString& id, const QString& status, const QString& code) const
{
    static const QRegularExpression codePattern(QStringLiteral("^[a-z0-9_]{1,80}$"));
    // The three values are put into the JSON without escaping, so none of them may contain a quote
    // or a backslash.
    if (!isValidHandoffId(id) || !isValidAcknowledgementStatus(status) || !codePattern.match(code).hasMatch())
        inboxFault("inbox_acknowledgement_invalid");
    // For id abcd1234 and process 42 this is .abcd1234.ack.42.tmp, later renamed to
    // abcd1234.ack.json. The process number keeps two running programs from sharing a temporary
    // file.
    const QString temporary = QStringLiteral(".%1.ack.%2.tmp").arg(id).arg(qint64(::getpid()));
    const QString final = id + QStringLiteral(".ack.json");
    const QByteArray body = QByteArrayLiteral("{\"v\":1,\"id\":\"") + id.toLatin1() + QByteArrayLiteral("\",\"status\":\"")
                            + status.toLatin1() + QByteArrayLiteral("\",\"code\":\"") + code.toLatin1()
                            + QByteArrayLiteral("\"}");
    // A leftover from an interrupted answer would make the exclusive create below fail.
    removeFile(temporary);
    writePrivateFile(temporary, body);
    const InboxFd dir(openInboxFolder(m_directory, false));
    // One rename replaces the old answer: a reader sees the old one or the new one, never none.
    if (!dir.valid()
        || ::renameat(dir.get(), nameBytes(temporary).constData(), dir.get(), nameBytes(final).constData()) != 0) {
        // Closing up with unlinkat may change errno, so the rename's own error is kept for the
        // message.
        const int saved = errno;
        if (dir.valid())
            ::unlinkat(dir.get(), nameBytes(temporary).constData(), 0);
        errno = saved;
        inboxSystemFault(QStringLiteral("inbox answer not written"));
    }
}

QCoro::Task<> DownloadInboxClaimStore::cleanupStale(TimeSource now) const
{
    const QByteArray folder = QFile::encodeName(m_directory);
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        co_return;
    // On success the listing owns the descriptor and closes it, so it is closed by hand only when
    // this fails.
    DIR* listing = ::fdopendir(dirFd);
    if (!listing) {
        ::close(dirFd);
        co_return;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, ::closedir);
    const qint64 cutoff = now().toSecsSinceEpoch() - kStaleSeconds;
    int seen = 0;
    errno = 0;
    while (struct dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        struct stat st {};
        // The deletion is the last operand, so a removed file makes the condition false and the
        // body runs only when unlinkat failed. A file changed exactly at the cutoff stays.
        if (name != QLatin1String(".") && name != QLatin1String("..") && isStaleCandidate(name)
            && ::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && st.st_mtime < cutoff && ::unlinkat(dirFd, entry->d_name, 0) != 0) {
            appLogger().debug(QStringLiteral("[") + BrandConfig::current().brandWord()
                              + QStringLiteral("-dl] stale inbox cleanup skipped"));
            // One failed deletion ends the whole sweep quietly; files not yet visited wait for
            // another run.
            co_return;
        }
        // All entries count, not just deleted ones: 64 entries give two pauses. Each pause returns
        // to the event loop, so a large folder does not hold up the thread.
        if (++seen % 32 == 0) {
            QTimer tick;
            tick.setSingleShot(true);
            tick.start(0);
            co_await tick;
        }
        errno = 0;
    }
}

} // namespace tarvo
