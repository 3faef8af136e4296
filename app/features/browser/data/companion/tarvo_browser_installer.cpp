/*
 * Installs, checks and starts the browser from a per-user folder in which a small JSON pointer
 * names the release in use. An install fetches the manifest, downloads the archive, unpacks it
 * into a staging folder, verifies it there, renames it into place and only then rewrites the
 * pointer, so a run that fails earlier leaves the old release selected. Releases already on disk
 * go through one shared verification, and inspect can fall back to the previous one. Steps report
 * failure by throwing, which install turns into a final state. A cancel sets a shared flag that
 * the steps look at between waits.
 */
#include "features/browser/data/companion/tarvo_browser_installer.h"

#include "core/binaries/reply_waits.h"
#include "core/binaries/tool_signature.h"
#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"
#include "core/utils/concurrent_run.h"
#include "features/browser/data/companion/tarvo_browser_release_files.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace tarvo {

namespace {

namespace tb = tarvo_browser;

const QString kPointerName = QStringLiteral("current.json");

// The one failure that ends a run the user stopped.
class InstallCancelled : public Exception {
public:
    InstallCancelled() : Exception(QStringLiteral("browser install cancelled")) {}
};

QString processId() { return QString::number(QCoreApplication::applicationPid()); }

QString versionsOf(const QString& root) { return QDir(root).filePath(QStringLiteral("versions")); }

// Root /data and directory d give /data/versions/d/ followed by the executable's name.
QString executableOf(const QString& root, const QString& directory)
{
    return QDir(versionsOf(root)).filePath(directory + QLatin1Char('/') + tb::kExecutableName);
}

// A worker's failure crosses back as its text, which carries the code.
struct WorkerOutcome {
    bool ok = true;
    QString failure;
};

template <class Work> QCoro::Task<> onWorker(Work work)
{
    // Exceptions are caught inside the worker and thrown again after the await. Their type is lost
    // on the way: a FormatException from the work arrives as a plain Exception, so callers must
    // tell failures apart by text, not by class.
    QFuture<WorkerOutcome> future = runConcurrently([work]() -> WorkerOutcome {
        try {
            work();
            return {};
        } catch (const Exception& failure) {
            return {false, failure.toString()};
        } catch (const std::exception& failure) {
            return {false, QString::fromUtf8(failure.what())};
        }
    });
    const WorkerOutcome outcome = co_await future;
    if (!outcome.ok)
        throw Exception(outcome.failure);
}

bool makePrivateFolders(const QString& path)
{
    // Folders that exist keep their mode; those made here are open to the user alone. Parents are
    // made first, and the recursion ends at a path that is its own parent.
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).path();
    if (parent != path && !makePrivateFolders(parent))
        return false;
    // mkdir also fails when another process made the folder in the meantime, so a folder that
    // exists now counts as success.
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || QFileInfo(path).isDir();
}

void removeTree(const QString& path)
{
    // The link test comes first because isDir follows links: a link to a folder is removed itself
    // and its target stays. A path that does not exist is passed over without an error.
    const QFileInfo info(path);
    if (info.isSymLink() || info.isFile())
        QFile::remove(path);
    else if (info.isDir())
        QDir(path).removeRecursively();
}

// Accepts a number only when it is whole: 7.0 gives 7, while for 7.5 toInteger() falls back to 0,
// the two differ and the result is empty. Text, null and an absent member give an empty result
// too.
std::optional<qint64> optionalInteger(const QJsonValue& value)
{
    if (value.isDouble() && value.toDouble() == static_cast<double>(value.toInteger()))
        return value.toInteger();
    return std::nullopt;
}

// Leaves quoting and escaping to Qt: the text a is wrapped as ["a"], then both brackets are cut
// off, which leaves "a" with its quotes.
QByteArray jsonText(const QString& text)
{
    return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

TarvoBrowserInstallState readyOf(const TarvoBrowserInstallation& release)
{
    return TarvoBrowserInstallState::ready(release.version, release.releaseSequence, release.executable);
}

} // namespace

// What one install has to report or undo. installSteps fills it in as it goes, and install uses it
// after a failure, so partialPath and stagingPath are set before the file or folder they name is
// created.
struct TarvoBrowserInstaller::Run {
    StateSink sink;
    bool listening = true;
    std::optional<QString> root;
    std::optional<TarvoBrowserInstallation> current;
    std::optional<QString> partialPath;
    std::optional<QString> stagingPath;
    std::unique_ptr<QFile> partialFile;

    // A sink that returns false stops the run one call later: this call still returns and the next
    // one throws. During a download, one more chunk may therefore be written.
    void emitState(const TarvoBrowserInstallState& state)
    {
        if (!listening)
            throw InstallCancelled();
        if (!sink(state))
            listening = false;
    }
    // Closes the file before deleting it and empties each field, so a second call does nothing.
    void cleanUp()
    {
        if (partialFile)
            partialFile->close();
        partialFile.reset();
        if (partialPath)
            QFile::remove(*partialPath);
        partialPath.reset();
        if (stagingPath)
            removeTree(*stagingPath);
        stagingPath.reset();
    }
};

// The root, the development build and the process start are held as callables. By default the root
// is worked out from the environment on each call, no development build is offered, and the
// browser starts detached, so it can outlive this process.
TarvoBrowserInstaller::TarvoBrowserInstaller(TarvoBrowserReleaseSettings settings)
    : m_settings(settings), m_source(std::make_unique<HttpTarvoBrowserArtifactSource>(settings)),
      m_verifier(settings.expectedPublisher), m_root(&TarvoBrowserInstaller::defaultInstallRoot),
      m_development([] { return std::optional<QString>(); }),
      m_start([](const QString& program, const QStringList& arguments, const QString& workingDirectory) {
          if (!QProcess::startDetached(program, arguments, workingDirectory))
              throw Exception(QStringLiteral("could not start ") + program);
      })
{
}

TarvoBrowserInstaller::~TarvoBrowserInstaller() = default;

QString TarvoBrowserInstaller::defaultInstallRoot()
{
    // The per-user data folder: XDG_DATA_HOME, or its default under the home folder when unset
    // (many desktops leave it so).
    QString base = qEnvironmentVariable("XDG_DATA_HOME").trimmed();
    // With HOME=/home/u and no XDG_DATA_HOME the base is /home/u/.local/share. Values are trimmed,
    // so one made of blanks counts as unset.
    if (base.isEmpty()) {
        const QString home = qEnvironmentVariable("HOME").trimmed();
        if (!home.isEmpty())
            base = QDir(home).filePath(QStringLiteral(".local/share"));
    }
    if (base.isEmpty())
        throw StateError(QStringLiteral("browser_install_root_unavailable"));
    return QDir(base).filePath(QStringLiteral("halvern/Tarvo Browser/Application"));
}

// Gives a release only if the pointer's fields for it hold together and its executable exists. A
// missing file, broken JSON or a bad field all look the same to the caller: nothing is installed.
// Signatures are left to verifyInstallation.
std::optional<TarvoBrowserInstallation> TarvoBrowserInstaller::readCurrentInstallation(const QString& root)
{
    QFile file(QDir(root).filePath(kPointerName));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A JSON object longer than this limit is cut off, fails to parse and counts as no
    // installation.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(65536));
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject pointer = document.object();
    const QJsonValue version = pointer.value(QStringLiteral("version"));
    const QJsonValue sequence = pointer.value(QStringLiteral("releaseSequence"));
    if (!version.isString() || !tb::isSemanticVersion(version.toString()))
        return std::nullopt;
    // The sequence may be absent or null, but one that is present has to be valid.
    if (!sequence.isUndefined() && !sequence.isNull() && !tb::isReleaseSequence(sequence))
        return std::nullopt;
    const std::optional<qint64> schema = optionalInteger(pointer.value(QStringLiteral("schemaVersion")));
    // An empty optional differs from both numbers, so a missing or fractional schema version is
    // refused here too and *schema can be read below.
    if (schema != 2 && schema != 3)
        return std::nullopt;

    TarvoBrowserInstallation release;
    release.version = version.toString();
    if (tb::isReleaseSequence(sequence))
        release.releaseSequence = sequence.toInteger();
    // Schema 2 names the folder after the version. Schema 3 states the folder, which then has to
    // equal the name derived from version and sequence, so a pointer whose parts disagree is
    // refused.
    const QJsonValue directory = pointer.value(*schema == 3 ? QStringLiteral("directory") : QStringLiteral("version"));
    if (!directory.isString())
        return std::nullopt;
    release.directory = directory.toString();
    if (*schema == 3 && release.directory != tb::releaseDirectoryName(release.version, release.releaseSequence))
        return std::nullopt;
    release.executable = executableOf(root, release.directory);
    if (!QFileInfo::exists(release.executable) || !tb::liesInside(release.executable, root))
        return std::nullopt;

    // The previous release is only copied here. resolvePreviousInstallation judges it once a
    // fallback is needed, so bad values in these fields do not spoil the current release.
    const QJsonValue previousVersion = pointer.value(QStringLiteral("previousVersion"));
    if (previousVersion.isString())
        release.previousVersion = previousVersion.toString();
    release.previousReleaseSequence = optionalInteger(pointer.value(QStringLiteral("previousReleaseSequence")));
    const QJsonValue previousDirectory =
        pointer.value(*schema == 3 ? QStringLiteral("previousDirectory") : QStringLiteral("previousVersion"));
    if (previousDirectory.isString())
        release.previousDirectory = previousDirectory.toString();
    return release;
}

std::optional<TarvoBrowserInstallation> TarvoBrowserInstaller::resolvePreviousInstallation(
    const QString& root, const TarvoBrowserInstallation& current)
{
    if (!current.previousVersion || !current.previousDirectory || !tb::isSemanticVersion(*current.previousVersion))
        return std::nullopt;
    // A folder named after the plain version is the schema 2 layout; any other has to carry the
    // name derived from version and sequence.
    if (*current.previousDirectory != *current.previousVersion &&
        *current.previousDirectory != tb::releaseDirectoryName(*current.previousVersion, current.previousReleaseSequence))
        return std::nullopt;
    TarvoBrowserInstallation previous;
    previous.version = *current.previousVersion;
    previous.releaseSequence = current.previousReleaseSequence;
    previous.directory = *current.previousDirectory;
    previous.executable = executableOf(root, previous.directory);
    if (!QFileInfo::exists(previous.executable) || !tb::liesInside(previous.executable, root))
        return std::nullopt;
    return previous;
}

void TarvoBrowserInstaller::writeCurrentPointer(const QString& root, const TarvoBrowserInstallation& release,
                                                const std::optional<TarvoBrowserInstallation>& previous)
{
    // Members in their fixed order: QJsonObject sorts keys, so the text is put together by hand.
    QByteArray text = "{\"schemaVersion\":3,\"version\":" + jsonText(release.version);
    // A missing sequence is written as null for the current release and left out for the previous
    // one; readCurrentInstallation takes both as empty. Version 1.2.0 with sequence 7 begins
    // {"schemaVersion":3,"version":"1.2.0","releaseSequence":7.
    text += ",\"releaseSequence\":" + (release.releaseSequence ? QByteArray::number(*release.releaseSequence) : QByteArray("null"));
    text += ",\"directory\":" + jsonText(release.directory);
    if (previous) {
        text += ",\"previousVersion\":" + jsonText(previous->version);
        if (previous->releaseSequence)
            text += ",\"previousReleaseSequence\":" + QByteArray::number(*previous->releaseSequence);
        text += ",\"previousDirectory\":" + jsonText(previous->directory);
    }
    text += "}";

    // The text goes to a temporary file beside the pointer and is then renamed over it, so a
    // reader sees the old pointer or the new one, not half of one. The process id keeps two
    // running programs off the same temporary file.
    const QString temporary = QDir(root).filePath(kPointerName + QLatin1Char('.') + processId() + QStringLiteral(".tmp"));
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Exception(QStringLiteral("cannot write the release pointer"));
    // The sync comes before the rename; otherwise a power loss could leave the pointer's name on
    // an empty file. A short write counts as a failure, and the old pointer stays.
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporaryName.constData(), QFile::encodeName(QDir(root).filePath(kPointerName)).constData()) != 0) {
        ::unlink(temporaryName.constData());
        throw Exception(QStringLiteral("cannot replace the release pointer"));
    }
    // Syncing the folder brings the rename itself to disk. The pointer is already replaced by now,
    // so a folder that cannot be opened is not treated as an error.
    const int dirFd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

void TarvoBrowserInstaller::removeObsoleteVersions(const QString& root, const QStringList& keep)
{
    const QString versions = versionsOf(root);
    const QDir dir(versions);
    if (!dir.exists())
        return;
    // Hidden entries are included so that staging folders left behind by a killed run, whose names
    // begin with a dot, are cleared as well.
    for (const QFileInfo& info : dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (info.isSymLink() || keep.contains(info.fileName()) || !tb::liesInside(info.filePath(), versions))
            continue;
        QDir(info.filePath()).removeRecursively();
    }
}

QStringList TarvoBrowserInstaller::developmentLaunchArguments(const QString& executable)
{
    // The extension is found relative to the build folder: an executable in /src/out/Dev leads to
    // /src/chrome/browser/resources/tarvo_media_tools. The profile folder beside the executable
    // keeps such runs apart from the user's normal profile.
    const QDir folder = QFileInfo(executable).dir();
    const QString extension = QDir::cleanPath(folder.filePath(QStringLiteral("../../chrome/browser/resources/tarvo_media_tools")));
    return {QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
            QStringLiteral("--user-data-dir=") + folder.filePath(QStringLiteral("tarvo-youtube-extension-dev-profile")),
            QStringLiteral("--disable-extensions-except=") + extension, QStringLiteral("--load-extension=") + extension};
}

void TarvoBrowserInstaller::throwIfCancelled() const
{
    if (*m_cancelled)
        throw InstallCancelled();
}

// The flag is set before the requests are dropped, so a step woken by an aborted request already
// finds it set.
void TarvoBrowserInstaller::cancel()
{
    *m_cancelled = true;
    m_source->cancel();
}

QCoro::Task<> TarvoBrowserInstaller::verifyProgramFiles(QString directory)
{
    const QStringList programs = tb::programFilesOf(directory);
    for (const QString& program : programs) {
        QCoro::Task<> check = m_verifier.verify(program);
        co_await check;
        throwIfCancelled();
    }
    // An empty list passes the loop without a single check, so a folder with no program files has
    // to be an error of its own.
    if (programs.isEmpty())
        throw FormatException(QStringLiteral("browser_executable_missing"));
}

// The one test for a release on disk: first the inventory's signature, then the files against the
// inventory, then the signature of each program file. The digest from the first step is handed to
// the second and ties the two together. Success returns nothing; a failure throws.
QCoro::Task<> TarvoBrowserInstaller::verifyInstallation(const TarvoBrowserInstallation& release)
{
    const QString directory = QFileInfo(release.executable).path();
    const QString digest = tb::authenticateInventory(directory, m_source->manifestVerifier());
    const QString version = release.version;
    const std::optional<qint64> sequence = release.releaseSequence;
    QCoro::Task<> listed = onWorker([directory, version, sequence, digest] {
        tb::verifyExtractedInventory(directory, version, sequence, digest);
    });
    co_await listed;
    QCoro::Task<> signedPrograms = verifyProgramFiles(directory);
    co_await signedPrograms;
}

QCoro::Task<TarvoBrowserInstallState> TarvoBrowserInstaller::inspect()
{
    *m_cancelled = false;
    // Called outside the try blocks, so a missing data folder reaches the caller as an exception
    // and not as a failed state.
    const QString root = m_root();
    const std::optional<TarvoBrowserInstallation> current = readCurrentInstallation(root);
    if (!current) {
        if (const std::optional<QString> development = m_development())
            co_return TarvoBrowserInstallState::ready(QStringLiteral("development"), std::nullopt, *development);
        co_return TarvoBrowserInstallState::of(TarvoBrowserInstallPhase::notInstalled);
    }
    // Kept for the case that the fallback fails too: what gets reported is the trouble with the
    // current release, not with the previous one.
    QString firstFailure;
    try {
        QCoro::Task<> check = verifyInstallation(*current);
        co_await check;
        co_return readyOf(*current);
    } catch (const std::exception& failure) {
        firstFailure = tb::errorCodeOf(failure);
    }
    const std::optional<TarvoBrowserInstallation> previous = resolvePreviousInstallation(root, *current);
    if (!previous)
        co_return TarvoBrowserInstallState::failed(firstFailure);
    try {
        QCoro::Task<> check = verifyInstallation(*previous);
        co_await check;
        // From here on the pointer names the verified previous release and has no fallback of its
        // own, so the next call does not try the broken one again. If this write throws, the first
        // failure is reported.
        writeCurrentPointer(root, *previous, std::nullopt);
        co_return readyOf(*previous);
    } catch (const std::exception&) {
        co_return TarvoBrowserInstallState::failed(firstFailure);
    }
}

QCoro::Task<TarvoBrowserInstallState> TarvoBrowserInstaller::checkForUpdate(TarvoBrowserInstallState state)
{
    // A development build has no release version to compare, so it comes back unchanged, as does
    // any state other than ready.
    if (state.phase != TarvoBrowserInstallPhase::ready || !state.version || !state.executablePath ||
        *state.version == QLatin1String("development"))
        co_return state;
    *m_cancelled = false;
    try {
        QCoro::Task<TarvoBrowserArtifactManifest> fetch = m_source->fetchManifest();
        const TarvoBrowserArtifactManifest manifest = co_await fetch;
        if (tb::compareReleases(manifest.version, manifest.releaseSequence, *state.version, state.releaseSequence) <= 0)
            co_return state;
        TarvoBrowserInstallState offered = TarvoBrowserInstallState::ready(*state.version, state.releaseSequence, *state.executablePath);
        offered.phase = TarvoBrowserInstallPhase::updateAvailable;
        offered.availableVersion = manifest.version;
        offered.availableReleaseSequence = manifest.releaseSequence;
        co_return offered;
    } catch (const std::exception& failure) {
        // A failed check does not take away a working browser: the state is still ready, and
        // updateErrorCode alone tells of the failure.
        TarvoBrowserInstallState kept = TarvoBrowserInstallState::ready(*state.version, state.releaseSequence, *state.executablePath);
        kept.updateErrorCode = tb::errorCodeOf(failure);
        co_return kept;
    }
}

// Throws at the first failure and leaves the clearing up to install, which does it through run.
// throwIfCancelled follows the long waits because the flag may have been set while this coroutine
// was suspended.
QCoro::Task<TarvoBrowserInstallState> TarvoBrowserInstaller::installSteps(Run& run)
{
    QCoro::Task<TarvoBrowserArtifactManifest> fetch = m_source->fetchManifest();
    const TarvoBrowserArtifactManifest manifest = co_await fetch;
    throwIfCancelled();

    const QString root = m_root();
    run.root = root;
    run.current = readCurrentInstallation(root);
    if (run.current) {
        // Below zero the manifest is older than what is installed and is refused. At zero nothing
        // is downloaded: the release on disk is verified and reported as ready.
        const int order = tb::compareReleases(manifest.version, manifest.releaseSequence, run.current->version,
                                              run.current->releaseSequence);
        if (order < 0)
            throw StateError(QStringLiteral("browser_release_rollback_rejected"));
        if (order == 0) {
            QCoro::Task<> check = verifyInstallation(*run.current);
            co_await check;
            co_return readyOf(*run.current);
        }
    }

    const QString downloads = QDir(root).filePath(QStringLiteral("downloads"));
    const QString versions = versionsOf(root);
    if (!makePrivateFolders(downloads) || !makePrivateFolders(versions))
        throw Exception(QStringLiteral("cannot create the install folders under ") + root);
    const QString partial = QDir(downloads).filePath(manifest.version + QStringLiteral(".zip.partial"));
    // Downloads are not resumed, so what an earlier run left under this name is dropped.
    QFile::remove(partial);

    QCoro::Task<std::shared_ptr<TarvoBrowserDownload>> opening = m_source->openDownload(manifest.downloadUrl);
    const std::shared_ptr<TarvoBrowserDownload> download = co_await opening;
    QNetworkReply* reply = download->reply;
    if (!reply)
        throw Exception(QStringLiteral("archive request dropped"));
    if (download->status != 200) {
        // Reads and discards the error body until the reply ends, goes idle or is dropped, then
        // reports the status: 404 becomes browser_archive_http_404.
        while (reply && !reply->isFinished()) {
            const bool more = co_await awaitReply(reply, ReplyWait::data, kChunkIdleLimit);
            if (!more || !download->reply)
                break;
            reply->readAll();
        }
        throw Exception(QStringLiteral("browser_archive_http_") + QString::number(download->status));
    }
    // The length is optional. When the server states it, a wrong size is found before a byte is
    // stored; otherwise the counting below finds it.
    if (download->contentLength && *download->contentLength != manifest.sizeBytes)
        throw FormatException(QStringLiteral("browser_archive_length_mismatch"));

    run.partialPath = partial;
    run.partialFile = std::make_unique<QFile>(partial);
    if (!run.partialFile->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("cannot write ") + partial);
    qint64 received = 0;
    TarvoBrowserInstallState progress = TarvoBrowserInstallState::of(TarvoBrowserInstallPhase::downloading);
    progress.totalBytes = manifest.sizeBytes;
    progress.version = manifest.version;
    for (;;) {
        // The end of the reply is looked at only when no bytes are waiting, so data that arrived
        // together with the end is still read.
        if (reply->bytesAvailable() == 0) {
            if (reply->isFinished())
                break;
            const bool more = co_await awaitReply(reply, ReplyWait::data, kChunkIdleLimit);
            // The reply may have been deleted during the wait, which leaves the raw pointer
            // dangling. The guarded download->reply is null in that case, so it is tested before
            // reply is used again.
            if (!download->reply)
                throw Exception(QStringLiteral("archive request dropped"));
            throwIfCancelled();
            if (!more)
                throw TimeoutException(QStringLiteral("archive body"), kChunkIdleLimit);
            continue;
        }
        throwIfCancelled();
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        // Tested before the write, so the file never grows past the stated size: with 1000 bytes
        // expected and 900 stored, a chunk of 200 makes 1100 and throws.
        if (received > manifest.sizeBytes)
            throw FormatException(QStringLiteral("browser_archive_too_large"));
        if (run.partialFile->write(chunk) != chunk.size())
            throw Exception(QStringLiteral("cannot write ") + partial);
        progress.receivedBytes = received;
        run.emitState(progress);
    }
    if (reply->error() != QNetworkReply::NoError)
        throw Exception(QStringLiteral("network failure: ") + reply->errorString());
    // Closed before hashing, because sha256OfFile goes by the path and would miss bytes still held
    // in this object's buffer.
    run.partialFile->flush();
    run.partialFile->close();
    run.partialFile.reset();
    if (received != manifest.sizeBytes)
        throw FormatException(QStringLiteral("browser_archive_incomplete"));
    if (sha256OfFile(partial) != manifest.sha256)
        throw FormatException(QStringLiteral("browser_archive_sha256_mismatch"));
    progress.phase = TarvoBrowserInstallPhase::installing;
    run.emitState(progress);

    const QString directoryName = tb::releaseDirectoryName(manifest.version, manifest.releaseSequence);
    // Staging lies inside the versions folder so that the later rename stays on one file system
    // and is a single step. The leading dot and the process id keep the name apart from finished
    // releases and from other running programs.
    const QString staging =
        QDir(versions).filePath(QLatin1Char('.') + directoryName + QLatin1Char('.') + processId() + QStringLiteral(".staging"));
    removeTree(staging);
    run.stagingPath = staging;
    // mkdir fails on a path that exists, so unpacking starts in a new, empty folder.
    if (::mkdir(QFile::encodeName(staging).constData(), 0700) != 0)
        throw Exception(QStringLiteral("cannot create ") + staging);

    QCoro::Task<> unpacking = onWorker([partial, staging] { tb::extractValidatedZip(partial, staging); });
    co_await unpacking;
    throwIfCancelled();
    // These are the checks of verifyInstallation, made before the folder gets its final name and
    // with the version and sequence taken from the manifest instead of the pointer.
    const QString digest = tb::authenticateInventory(staging, m_source->manifestVerifier());
    const QString version = manifest.version;
    const qint64 sequence = manifest.releaseSequence;
    QCoro::Task<> listed = onWorker([staging, version, sequence, digest] {
        tb::verifyExtractedInventory(staging, version, sequence, digest);
    });
    co_await listed;
    throwIfCancelled();
    const QFileInfo executable(QDir(staging).filePath(tb::kExecutableName));
    if (!executable.isFile() || executable.size() < tb::kMinExecutableBytes)
        throw FormatException(QStringLiteral("browser_executable_missing"));
    QCoro::Task<> signedPrograms = verifyProgramFiles(staging);
    co_await signedPrograms;
    throwIfCancelled();

    const QString target = QDir(versions).filePath(directoryName);
    // The folder can be there already, for instance when an earlier run moved it but could not
    // write the pointer. It is reused only if it matches the verified staging copy; otherwise the
    // run stops and leaves it alone. exists() is false for a dangling link, hence the second test.
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) {
        if (!tb::directoriesMatch(staging, target))
            throw StateError(QStringLiteral("browser_version_directory_conflict"));
        removeTree(staging);
        run.stagingPath.reset();
    } else {
        if (::rename(QFile::encodeName(staging).constData(), QFile::encodeName(target).constData()) != 0)
            throw Exception(QStringLiteral("cannot move the release into place"));
        run.stagingPath.reset();
    }

    TarvoBrowserInstallation installed;
    installed.version = manifest.version;
    installed.releaseSequence = manifest.releaseSequence;
    installed.directory = directoryName;
    installed.executable = executableOf(root, directoryName);
    // Written only once the folder is in place, so the pointer does not name a release that is
    // still missing. The release used until now is recorded as the fallback for inspect.
    writeCurrentPointer(root, installed, run.current);
    // Keeps the new folder and the fallback just recorded. Other versions go only after the
    // pointer was replaced, so a failed write costs no release.
    QStringList keep{directoryName};
    if (run.current)
        keep << run.current->directory;
    removeObsoleteVersions(root, keep);
    QFile::remove(partial);
    run.partialPath.reset();

    TarvoBrowserInstallState done = readyOf(installed);
    done.receivedBytes = received;
    done.totalBytes = manifest.sizeBytes;
    co_return done;
}

// Finds out what can still be used after a failed install. The release read during the run is
// preferred; if the run ended before reading it, the pointer is read now. A release that fails its
// checks counts as none.
QCoro::Task<std::optional<TarvoBrowserInstallation>> TarvoBrowserInstaller::survivingRelease(Run& run)
{
    std::optional<TarvoBrowserInstallation> release = run.current;
    if (!release) {
        try {
            release = readCurrentInstallation(run.root ? *run.root : m_root());
        } catch (const std::exception&) {
            release.reset();
        }
    }
    if (!release)
        co_return std::nullopt;
    try {
        // The flag is lowered for this check: after a cancel, verifyProgramFiles would otherwise
        // throw at its first file, and a working release would be reported as missing.
        const bool wasCancelled = *m_cancelled;
        *m_cancelled = false;
        QCoro::Task<> check = verifyInstallation(*release);
        co_await check;
        *m_cancelled = wasCancelled;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    co_return release;
}

// A failure in the steps ends in a final state, not in an exception. The caller gets that state
// twice, through the sink and as the result.
QCoro::Task<TarvoBrowserInstallState> TarvoBrowserInstaller::install(StateSink sink)
{
    *m_cancelled = false;
    Run run;
    run.sink = std::move(sink);
    const std::shared_ptr<bool> cancelled = m_cancelled;
    TarvoBrowserInstallState final;
    bool failed = false;
    QString failureCode;
    try {
        run.emitState(TarvoBrowserInstallState::of(TarvoBrowserInstallPhase::checking));
        QCoro::Task<TarvoBrowserInstallState> steps = installSteps(run);
        final = co_await steps;
    } catch (const std::exception& failure) {
        failed = true;
        failureCode = tb::errorCodeOf(failure);
        const auto* known = dynamic_cast<const Exception*>(&failure);
        appLogger().warning(QStringLiteral("Tarvo Browser install ended in ") + failureCode,
                            known ? known->toString() : QString::fromUtf8(failure.what()));
    }
    // Needed on both paths but finds nothing to do after a success, since installSteps has emptied
    // the fields by then.
    run.cleanUp();
    if (failed) {
        // Read before survivingRelease runs, because that method lowers the same flag.
        const bool wasCancelled = *cancelled;
        QCoro::Task<std::optional<TarvoBrowserInstallation>> surviving = survivingRelease(run);
        const std::optional<TarvoBrowserInstallation> release = co_await surviving;
        // A cancel is not shown as an error: the state goes back to ready or not installed. A real
        // failure keeps its code and also carries the installed release if that still passes its
        // checks, so the caller knows what can be started.
        if (wasCancelled) {
            final = release ? readyOf(*release) : TarvoBrowserInstallState::of(TarvoBrowserInstallPhase::notInstalled);
        } else {
            final = TarvoBrowserInstallState::failed(failureCode);
            if (release) {
                final.version = release->version;
                final.releaseSequence = release->releaseSequence;
                final.executablePath = release->executable;
            }
        }
    }
    // A sink that has returned false is not called again; the result below still reports the
    // outcome.
    if (run.listening)
        run.sink(final);
    co_return final;
}

QCoro::Task<> TarvoBrowserInstaller::open(std::optional<QString> url)
{
    *m_cancelled = false;
    std::optional<QString> address;
    // Blank text counts as no address, and the browser starts without one.
    if (url && !url->trimmed().isEmpty()) {
        const QUrl parsed(url->trimmed(), QUrl::StrictMode);
        const QString scheme = parsed.scheme().toLower();
        // An address that passes begins with http or https, so the browser cannot take the
        // argument for a command-line switch.
        if (!parsed.isValid() || parsed.authority().isEmpty() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            throw ArgumentError(QStringLiteral("url"), QStringLiteral("Expected an HTTP(S) URL"), *url);
        address = parsed.toString();
    }
    const std::optional<TarvoBrowserInstallation> release = readCurrentInstallation(m_root());
    QString program;
    QStringList arguments;
    if (!release) {
        const std::optional<QString> development = m_development();
        if (!development)
            throw StateError(QStringLiteral("browser_not_installed"));
        program = *development;
        arguments = developmentLaunchArguments(program);
    } else {
        // Verified again at each start, since files can change after the last inspect. A failure
        // goes to the caller; there is no fallback to the previous release here.
        QCoro::Task<> check = verifyInstallation(*release);
        co_await check;
        program = release->executable;
    }
    if (address)
        arguments << *address;
    m_start(program, arguments, QFileInfo(program).path());
}

} // namespace tarvo
