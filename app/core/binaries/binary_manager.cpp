/*
 * Finds, checks, installs, updates and repairs the external command-line tools and hands their
 * paths to the rest of the program. Initialisation looks for each tool in the managed folder, then
 * the legacy folder, then the system's folders, and fills the in-memory cache that the queries
 * answer from. Downloads, repairs and updates of a tool wait for each other at that tool's gate;
 * the methods ending in Unlocked expect their caller to hold it. An installation leaves a digest
 * record beside the executable, and the next start accepts a managed copy only while its bytes
 * still match that record.
 */
#include "core/binaries/binary_manager.h"

#include "core/errors/general_errors.h"
#include "core/network/shared_http_client.h"
#include "core/binaries/binary_log.h"
#include "core/binaries/reply_waits.h"
#include "core/binaries/tool_signature.h"
#include "core/process/process_helper.h"
#include "core/storage/app_paths.h"
#include "core/storage/preferences_store.h"
#include "core/utils/clock.h"
#include "core/utils/concurrent_run.h"
#include "core/utils/file_system_exception.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <csignal>

#include <sys/stat.h>

namespace tarvo {

namespace {

// Ends the name of the marker that holds the manifest version of the last finished installation.
// managedYtDlpUpdateDue compares this text with the manifest, not the version the tool prints
// about itself.
const QString kManagedVersionSuffix = QStringLiteral(".managed-version");
// Beside every managed executable: its SHA-256 and the maker's signature as installed.
const QString kTrustRecordSuffix = QStringLiteral(".managed-digest");

// For log lines only: units of 1024 * 1024 bytes with one decimal, so 1572864 bytes become "1.5".
QString megabytes(qint64 bytes)
{
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1);
}

// The app's own exceptions are recognised by the cast and give their full toString() text;
// anything else falls back to what(), read as UTF-8.
QString errorText(const std::exception& error)
{
    if (const auto* e = dynamic_cast<const Exception*>(&error))
        return e->toString();
    return QString::fromUtf8(error.what());
}

// minimumSize: none for the distribution's copies, which are not checked for truncation.
bool companionHealthy(const QString& executablePath, std::optional<qint64> minimumSize)
{
    // FFprobe counts only in the same folder as the given executable, so the two halves of the
    // pair cannot come from different places. A file of exactly the minimum size passes.
    const QFileInfo ffprobe(QFileInfo(executablePath).dir().filePath(ffprobeExecutableName()));
    return ffprobe.isFile() && (!minimumSize || ffprobe.size() >= *minimumSize);
}

// FFmpeg and FFprobe take the switch with a single dash, the other tools with two. The flag is
// needed because FFprobe has no type of its own and travels under the type of FFmpeg.
QString versionSwitch(BinaryType type, bool ffprobe)
{
    return ffprobe || type == BinaryType::ffmpeg ? QStringLiteral("-version") : QStringLiteral("--version");
}

// Runs the tool once with its version switch, within the probe's time limit, and collects its
// output. Started through the process helper (own process group, no shell); the wait resumes
// from the event loop, never from inside the process's own signal.
QCoro::Task<ProcessResult> runVersionSwitch(QString path, QStringList arguments)
{
    // The shared pointer stays in the coroutine's frame for the whole wait, which keeps the raw
    // pointer used in the callback below valid.
    std::shared_ptr<QProcess> process = co_await ProcessHelper::start(path, arguments);
    QProcess* raw = process.get();
    // Awaited temporaries are named: g++ 12 destroys a temporary operand of co_await twice.
    const std::function<void(QObject&, std::function<void(bool)>)> connectFinished =
        [raw](QObject& guard, std::function<void(bool)> settle) {
            // Connect first, look at the state second: a tool that ended before the connection was
            // made sends no further finished signal, and without the second look the wait would
            // run to its time limit.
            QObject::connect(raw, &QProcess::finished, &guard, [settle] { settle(true); });
            if (raw->state() == QProcess::NotRunning)
                settle(true);
        };
    const bool exited = co_await awaitSettled(connectFinished, BinaryManager::kProbeTimeLimit);
    // No exit within the limit. The tool is killed before the exception leaves, so that a hanging
    // process does not stay behind.
    if (!exited) {
        // A negative id addresses the whole process group, so helpers started by the tool go with
        // it. The test for a positive id matters: processId() is 0 once the process has ended, and
        // kill with 0 would hit the app's own group.
        if (const qint64 pid = process->processId(); pid > 0)
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
        process->kill();
        throw TimeoutException(QStringLiteral("Process timed out after %1ms").arg(BinaryManager::kProbeTimeLimit.count()),
                               BinaryManager::kProbeTimeLimit);
    }
    ProcessResult result;
    result.pid = process->processId();
    // The exit code means nothing after a crash; -1 makes the callers' tests for zero treat a
    // crash as a failure.
    result.exitCode = process->exitStatus() == QProcess::CrashExit ? -1 : process->exitCode();
    result.stdoutText = QString::fromUtf8(process->readAllStandardOutput());
    result.stderrText = QString::fromUtf8(process->readAllStandardError());
    co_return result;
}

} // namespace

// Outcome of one initialisation, shared by the caller that runs it and those that wait for it. The
// future only tells that the run is over; whether it failed stands in error, which each waiting
// caller throws again for itself.
struct BinaryManager::InitState {
    QFuture<void> future;
    std::exception_ptr error;
    bool done = false;
};

// The repair under way for one tool. Callers that ask for the same repair meanwhile wait on this
// future and get its result instead of starting a second one.
struct BinaryManager::RepairState {
    QFuture<bool> future;
};

// One sink for the whole process, not one per manager. While it is empty, emitTelemetry does
// nothing.
BinaryManager::TelemetrySink BinaryManager::telemetrySink;

// Options left empty fall back to the process-wide HTTP client and the system clock. The
// manifest's address is the one origin pinned for the downloader, so a tool and its redirects must
// be served from there. The managed folder is settled later, in initializeInternal.
BinaryManager::BinaryManager(BinaryManagerOptions options)
    : m_options(std::move(options)),
      m_http(m_options.http ? m_options.http : &SharedHttpClient::instance()),
      m_downloader(m_http, {m_options.manifestUrl}),
      m_manifest(m_http, m_options.manifestUrl, m_options.minimumSizes),
      m_clock(m_options.clock ? m_options.clock : systemClock())
{
}

BinaryManager::~BinaryManager() = default;

BinaryManager& BinaryManager::instance()
{
    // Lives until the process ends: never destroyed after the application object is gone.
    static BinaryManager* manager = new BinaryManager();
    return *manager;
}

PreferencesStore& BinaryManager::preferences() const
{
    // The process-wide manager is made before any container exists and reads the process's store.
    return m_options.preferences ? *m_options.preferences : *PreferencesStore::instance();
}

void BinaryManager::emitTelemetry(const QString& event, const QMap<QString, QString>& properties) const
{
    if (!telemetrySink)
        return;
    // An exception from the sink ends here: callers are in the middle of an installation or a
    // repair, and a failed report must not change how that ends.
    try {
        telemetrySink(event, properties);
    } catch (...) {
    }
}

// Depends on m_binDir, which initializeInternal sets, so the path is meaningful only after
// initialize() has got that far.
QString BinaryManager::managedPath(BinaryType type) const
{
    return QDir(m_binDir).filePath(binaryExecutableName(type));
}

// Looks the type up without operator[], which would insert an entry for an unknown tool. The empty
// result compares unequal to any location, so callers can test it directly.
std::optional<BinaryLocation> BinaryManager::cachedLocation(BinaryType type) const
{
    const auto it = m_cachedLocations.find(type);
    return it == m_cachedLocations.end() ? std::nullopt : std::optional(it->second);
}

// ---- initialisation ----

QCoro::Task<> BinaryManager::initialize()
{
    // The queries and changes start by awaiting this method, so it has to be cheap when repeated.
    // The local copy of the pointer keeps the state alive for a waiting caller even after a failed
    // run has emptied m_init.
    if (auto state = m_init) {
        if (state->done) {
            binaryLog(QStringLiteral("✅ [BinaryManager] Already initialized"));
            co_return;
        }
        co_await state->future;
        if (state->error)
            std::rethrow_exception(state->error);
        co_return;
    }
    auto state = std::make_shared<InitState>();
    QPromise<void> promise;
    promise.start();
    state->future = promise.future();
    // Stored before the first suspension: a second caller that arrives while the search is running
    // finds this state and waits, rather than searching again.
    m_init = state;
    try {
        co_await initializeInternal();
    } catch (...) {
        state->error = std::current_exception();
    }
    // Everything a waiting caller reads is in place before finish() lets it go on. After a failure
    // m_init is emptied, so the next call makes a fresh attempt instead of repeating the old
    // error.
    state->done = true;
    if (state->error && m_init == state)
        m_init.reset();
    promise.finish();
    if (state->error)
        std::rethrow_exception(state->error);
}

// Prepares the managed folder and fills the cache. A folder that cannot be created fails the
// initialisation with an exception; a tool that is not found does not, it merely stays out of the
// cache.
QCoro::Task<> BinaryManager::initializeInternal()
{
    binaryLog(QStringLiteral("🔧 [BinaryManager] Initializing..."));
    m_binDir = m_options.binDir.isEmpty() ? QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("bin"))
                                          : m_options.binDir;
    if (!QDir().mkpath(m_binDir))
        throw FileSystemException(QStringLiteral("Cannot create directory"), m_binDir);
    binaryLog(QStringLiteral("📁 [BinaryManager] Bin directory: %1").arg(m_binDir));

    // Partial bodies from downloads that were cut short. They can go here because this manager's
    // own downloads await initialize() first, so none of them is writing yet. A file that cannot
    // be deleted is logged and start-up goes on.
    const QFileInfoList leftovers = QDir(m_binDir).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : leftovers) {
        if (!file.fileName().endsWith(QLatin1String(".download")))
            continue;
        QFile leftover(file.absoluteFilePath());
        if (leftover.remove())
            binaryLog(QStringLiteral("🧹 [BinaryManager] Cleaned leftover temp file: %1 (%2MB)")
                          .arg(file.fileName(), megabytes(file.size())));
        else
            binaryLog(QStringLiteral("⚠️ [BinaryManager] Cannot delete temp file %1: %2")
                          .arg(file.fileName(), leftover.errorString()));
    }

    // Digests are computed off the event loop; the four tools are located side by side.
    QList<QFuture<Located>> tasks;
    // locate() runs outside the event loop and therefore only returns what it found. The cache and
    // the telemetry are touched in the next loop, once the result is back in this coroutine.
    for (BinaryType type : kAllBinaryTypes)
        tasks << runConcurrently([this, type] { return locate(type); });
    // The futures were added in the order of kAllBinaryTypes, so the same index gives the matching
    // type, whichever search ends first.
    for (int i = 0; i < tasks.size(); ++i) {
        const BinaryType type = kAllBinaryTypes[i];
        const Located found = co_await tasks[i];
        if (found.adoptedBackup)
            emitTelemetry(QStringLiteral("binary_bak_adopted"), {{QStringLiteral("binary"), binaryTypeId(type)}});
        if (found.path)
            cacheBinary(type, *found.path, found.location);
    }
}

// Picks one copy of a tool: the managed one if it can be trusted, else the legacy one, else the
// system's. An empty path means there is none. It changes nothing in the manager, only the disk,
// when a backup is adopted.
BinaryManager::Located BinaryManager::locate(BinaryType type) const
{
    Located result;
    const QString name = binaryDisplayName(type);
    const QString path = managedPath(type);
    const QString backup = path + QStringLiteral(".bak");
    // A safe update renames the live file to ".bak" before it downloads. If the process ended in
    // between, only the backup is left, and it gets its old name back here. The digest record
    // beside that name was not moved, so the adopted file must still pass the checks below. A
    // backup next to a live file is left alone.
    if (!QFileInfo::exists(path) && QFileInfo::exists(backup)) {
        if (std::rename(QFile::encodeName(backup).constData(), QFile::encodeName(path).constData()) == 0) {
            binaryLog(QStringLiteral("♻️ [BinaryManager] Adopted orphaned %1.bak as the live binary")
                          .arg(binaryExecutableName(type)));
            result.adoptedBackup = true;
        } else {
            binaryLog(QStringLiteral("⚠️ [BinaryManager] Could not adopt %1.bak: %2")
                          .arg(binaryExecutableName(type), QString::fromLocal8Bit(std::strerror(errno))));
        }
    }
    if (QFileInfo::exists(path)) {
        // A managed copy is trusted on the digest recorded when it was installed, not on its size.
        bool trusted = validateBinary(type, path) && matchesTrustRecord(path);
        // An FFprobe that is present must match its own record, or the pair is refused. One that
        // is absent does not count here; verifyCachedOnDisk notices it at the next query and drops
        // FFmpeg from the cache.
        if (trusted && type == BinaryType::ffmpeg) {
            const QString ffprobe = QDir(m_binDir).filePath(ffprobeExecutableName());
            trusted = !QFileInfo::exists(ffprobe) || matchesTrustRecord(ffprobe);
        }
        if (trusted) {
            result.path = path;
            result.location = BinaryLocation::managed;
            return result;
        }
        binaryLog(QStringLiteral("⚠️ [BinaryManager] %1 failed validation — will re-download").arg(name));
    }
    // Reached when there is no managed copy or it was refused. A refused file stays on the disk;
    // it is just not cached.
    if (auto legacy = healthyLegacyBundledPath(type)) {
        binaryLog(QStringLiteral("📦 [BinaryManager] Using legacy bundled %1 until the managed copy is ready").arg(name));
        result.path = legacy;
        result.location = BinaryLocation::legacyBundled;
        return result;
    }
    if (auto system = systemPath(type)) {
        binaryLog(QStringLiteral("📦 [BinaryManager] Using the system's %1 at %2 (not managed)").arg(name, *system));
        result.path = system;
        result.location = BinaryLocation::system;
        return result;
    }
    binaryLog(QStringLiteral("❌ [BinaryManager] %1 not found").arg(name));
    return result;
}

// Older tools folder, accepted by size alone: no digest record is asked for here. FFmpeg also
// needs an FFprobe of sufficient size beside it, otherwise the whole pair is passed over.
std::optional<QString> BinaryManager::healthyLegacyBundledPath(BinaryType type) const
{
    const QString dir =
        m_options.legacyToolsDir.isEmpty() ? BundledBinaryLocator::currentToolsDirectory() : m_options.legacyToolsDir;
    const QString path = QDir(dir).filePath(binaryExecutableName(type));
    if (!QFileInfo::exists(path) || !validateBinary(type, path))
        return std::nullopt;
    if (type == BinaryType::ffmpeg && !companionHealthy(path, m_options.minimumSizes.ofFfprobe()))
        return std::nullopt;
    return path;
}

// The first suitable folder wins, as in a shell's search. Nothing is run or measured against the
// size minimums at this point.
std::optional<QString> BinaryManager::systemPath(BinaryType type) const
{
    // A list given in the options replaces PATH even when it is empty; an empty list therefore
    // means that no system copy is ever found.
    const QStringList folders = m_options.systemSearchPaths
        ? *m_options.systemSearchPaths
        : qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        // An entry such as "." or "bin" would point to another place whenever the working
        // directory changes.
        if (QDir::isRelativePath(folder))
            continue;
        const QFileInfo candidate(QDir(folder).filePath(binaryExecutableName(type)));
        if (!candidate.isFile() || !candidate.isExecutable())
            continue;
        // The search goes on after an FFmpeg without its companion. If the first folder has only
        // FFmpeg and the second has both programs, the second folder is taken.
        if (type == BinaryType::ffmpeg && !companionHealthy(candidate.filePath(), std::nullopt))
            continue;
        return candidate.filePath();
    }
    return std::nullopt;
}

// Hashes the whole executable, which is why it is used from locate() and not from the quick check
// before each query. A missing or empty record, or a file that cannot be read, counts as no match;
// the caller then turns to another copy.
bool BinaryManager::matchesTrustRecord(const QString& executablePath) const
{
    QFile record(executablePath + kTrustRecordSuffix);
    if (!record.open(QIODevice::ReadOnly))
        return false;
    const QString recorded = QString::fromLatin1(record.readLine()).trimmed();
    try {
        // The test for an empty line comes first and spares the hashing when there is nothing to
        // compare with.
        return !recorded.isEmpty() && recorded == sha256OfFile(executablePath);
    } catch (const std::exception&) {
        return false;
    }
}

// Skips the digest on the first line and decodes the second. Without a record the result is
// nullopt; a record without a second line gives an empty signature. runRepairUnlocked treats both
// as an empty signature.
std::optional<QByteArray> BinaryManager::recordedSignature(const QString& executablePath) const
{
    QFile record(executablePath + kTrustRecordSuffix);
    if (!record.open(QIODevice::ReadOnly))
        return std::nullopt;
    record.readLine();
    return QByteArray::fromBase64(record.readLine().trimmed());
}

// Digests the file as it stands on the disk now, so it belongs after the file has its final name
// and has passed its checks; otherwise the record would vouch for the wrong bytes. QSaveFile puts
// the record in place only on commit(), so a failed write leaves the previous one intact.
void BinaryManager::writeTrustRecord(const QString& executablePath, const QByteArray& signature) const
{
    QSaveFile record(executablePath + kTrustRecordSuffix);
    if (!record.open(QIODevice::WriteOnly))
        throw FileSystemException(QStringLiteral("Cannot write file"), record.fileName(), record.errorString());
    // Digest first, signature second, one per line: matchesTrustRecord and recordedSignature rely
    // on this order. Base64 keeps line breaks in the raw signature from splitting it.
    record.write(sha256OfFile(executablePath).toLatin1() + '\n' + signature.toBase64() + '\n');
    if (!record.commit())
        throw FileSystemException(QStringLiteral("Cannot write file"), record.fileName(), record.errorString());
}

// ---- validation ----

bool BinaryManager::validateBinary(BinaryType type, const QString& path) const
{
    // Looks at presence, kind and size only; nothing is hashed or run, so a pass does not say that
    // the tool works. With a minimum of 1000 bytes, a file of 999 is refused and one of 1000 is
    // accepted.
    const QString name = binaryDisplayName(type);
    const QFileInfo info(path);
    if (!info.exists()) {
        binaryLog(QStringLiteral("⚠️ [BinaryManager] %1 missing at %2").arg(name, path));
        return false;
    }
    if (!info.isFile()) {
        binaryLog(QStringLiteral("⚠️ [BinaryManager] %1 validation failed: not a file").arg(name));
        return false;
    }
    if (info.size() < m_options.minimumSizes.of(type)) {
        binaryLog(QStringLiteral("⚠️ [BinaryManager] %1 too small (%2B, need ≥%3B) — likely truncated download")
                      .arg(name)
                      .arg(info.size())
                      .arg(m_options.minimumSizes.of(type)));
        return false;
    }
    binaryLog(QStringLiteral("✅ [BinaryManager] %1 validated (%2MB)").arg(name, megabytes(info.size())));
    return true;
}

// Mind the sense of the result: nullopt means the tool ran, a text is the reason to show the user.
// For FFprobe the type stays that of FFmpeg and the flag selects the name and the switch.
QCoro::Task<std::optional<QString>> BinaryManager::probeBinaryExecution(BinaryType type, QString path, bool ffprobe)
{
    const QString name = ffprobe ? QStringLiteral("FFprobe") : binaryDisplayName(type);
    QStringList arguments{versionSwitch(type, ffprobe)};
    std::optional<QString> startFailure;
    try {
        const ProcessResult result = co_await runVersionSwitch(path, arguments);
        if (result.exitCode == 0) {
            binaryLog(QStringLiteral("✅ [BinaryManager] %1 execution verified").arg(name));
            co_return std::nullopt;
        }
        // The tool or its loader did start but reported a refusal. Lower case makes the search
        // independent of how the message is written.
        const QString stderrText = result.stderrText.toLower();
        if (stderrText.contains(QLatin1String("access is denied")) || stderrText.contains(QLatin1String("access denied"))
            || stderrText.contains(QLatin1String("permission denied")))
            co_return QStringLiteral("%1 was denied permission to run. Check that its file is executable and that no "
                                     "security policy (such as AppArmor) blocks it, or reinstall the app package.")
                .arg(name);
        co_return QStringLiteral("%1 failed to run (exit code %2). Reinstall the official app package or contact "
                                 "support.")
            .arg(name)
            .arg(result.exitCode);
    } catch (const TimeoutException&) {
        // Handled apart from the general case below, so that a slow or blocked start gets advice
        // to try again rather than the message for a tool that cannot start.
        binaryLog(QStringLiteral("⚠️ [BinaryManager] %1 version check timed out — binary may be blocked").arg(name));
        co_return QStringLiteral("%1 timed out during verification. The computer may be busy or a security tool "
                                 "may be holding the file; try again, or reinstall the app package.")
            .arg(name);
    } catch (const std::exception& e) {
        startFailure = errorText(e);
    }
    // The tool could not be started. Known phrases select a fixed sentence; any other failure goes
    // to the log with its text, and the user gets a general one.
    const QString lower = startFailure->toLower();
    if (lower.contains(QLatin1String("access is denied")) || lower.contains(QLatin1String("cannot find"))
        || lower.contains(QLatin1String("is not recognized")) || lower.contains(QLatin1String("permission denied")))
        co_return QStringLiteral("%1 cannot execute. Reinstall the official app package or contact support.").arg(name);
    binaryLog(QStringLiteral("⚠️ [BinaryManager] %1 validation error: %2").arg(name, *startFailure));
    co_return QStringLiteral("%1 could not be verified. Reinstall the official app package or contact support.")
        .arg(name);
}

// Full check of a tool under its final name: signature, then one run, and for FFmpeg the same for
// the FFprobe beside it. The first objection is returned and ends the check. The signature comes
// first so that a file refused by it is not started.
QCoro::Task<std::optional<QString>> BinaryManager::validateBinaryFull(BinaryType type, QString path,
                                                                      BinaryLocation location, Signatures signatures)
{
    // The distribution's copies come from its package manager and carry no signature of ours.
    const bool signedTool = location != BinaryLocation::system;
    if (signedTool) {
        if (auto verdict = co_await verifySignature(path, signatures.executable))
            co_return verdict;
    }
    if (auto verdict = co_await probeBinaryExecution(type, path))
        co_return verdict;
    if (type != BinaryType::ffmpeg)
        co_return std::nullopt;
    const QString ffprobe = QFileInfo(path).dir().filePath(ffprobeExecutableName());
    // Tested before the signature, so that a missing companion is reported as such. The size
    // minimum applies to our own copies only.
    if (!companionHealthy(path, signedTool ? std::optional(m_options.minimumSizes.ofFfprobe()) : std::nullopt))
        co_return QStringLiteral("The managed FFprobe companion is missing or truncated.");
    if (signedTool) {
        // The prefix tells which half of the pair was refused, since the verdict itself may not
        // name the file.
        if (auto verdict = co_await verifySignature(ffprobe, signatures.ffprobe))
            co_return QStringLiteral("FFprobe: ") + *verdict;
    }
    if (auto verdict = co_await probeBinaryExecution(type, ffprobe, true))
        co_return QStringLiteral("FFprobe: ") + *verdict;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> BinaryManager::verifySignature(QString path, QByteArray signature) const
{
    // The check reads the whole file: off the event loop.
    QFuture<std::optional<QString>> checking =
        runConcurrently([path, signature, key = m_options.toolSigningPublicKey] {
            return verifyToolSignature(path, signature, key);
        });
    co_return co_await checking;
}

// Binds the type and the manifest's signatures into the one-argument check the downloader calls
// for an executable. The function keeps a pointer to this manager, which must outlive the
// download.
SignatureCheck BinaryManager::releaseCheck(BinaryType type, Signatures signatures)
{
    // The lambda is not a coroutine itself: it passes the captured values to checkRelease as
    // arguments, so they live in that coroutine's frame and not in a lambda that may be gone by
    // the time it resumes.
    return [this, type, signatures](QString path) { return checkRelease(type, signatures, std::move(path)); };
}

// The path may be either half of the FFmpeg pair. The temporary name only adds an ending to the
// executable's name, so the start of the name decides which signature applies.
QCoro::Task<std::optional<QString>> BinaryManager::checkRelease(BinaryType type, Signatures signatures, QString path)
{
    // Every executable is checked, signature first and then one run, while it still has its
    // temporary name: a release that fails never replaces the working tool.
    const bool ffprobe = QFileInfo(path).fileName().startsWith(ffprobeExecutableName());
    if (auto verdict = co_await verifySignature(path, ffprobe ? signatures.ffprobe : signatures.executable))
        co_return verdict;
    // The permission to execute is given only after the signature was accepted, and the run below
    // needs it. A later rename keeps the mode, so the live file needs no second change.
    if (::chmod(QFile::encodeName(path).constData(), 0755) != 0)
        co_return QStringLiteral("%1 cannot execute. Reinstall the official app package or contact support.")
            .arg(binaryDisplayName(type));
    co_return co_await probeBinaryExecution(type, path, ffprobe);
}

// Looks at the disk again before a query is answered, because a file can vanish after start-up. It
// is quick, as nothing is hashed or run. A bad entry is removed from the cache, so its loss is
// reported once: the next call finds no entry and returns at the top.
bool BinaryManager::verifyCachedOnDisk(BinaryType type)
{
    const auto it = m_cachedPaths.find(type);
    if (it == m_cachedPaths.end())
        return false;
    const QString path = it->second;
    const BinaryLocation location = m_cachedLocations.count(type) ? m_cachedLocations[type] : BinaryLocation::managed;
    const QFileInfo file(path);
    if (file.exists()) {
        bool healthy = true;
        // The tool's own size is tested for the bundled location only; elsewhere its presence is
        // enough. FFmpeg's companion is tested for each location, without a size minimum for the
        // system's copy.
        if (location == BinaryLocation::bundled && file.size() < m_options.minimumSizes.of(type))
            healthy = false;
        if (healthy && type == BinaryType::ffmpeg && !companionHealthy(path, location != BinaryLocation::system
                                                                        ? std::optional(m_options.minimumSizes.ofFfprobe())
                                                                        : std::nullopt)) {
            binaryLog(QStringLiteral("🚨 [BinaryManager] Managed FFprobe companion vanished or became truncated after "
                                     "initialization"));
            healthy = false;
        }
        if (healthy)
            return true;
    }
    // No other copy is looked for here. The tool counts as missing until getMissingBinaries takes
    // up a system copy or an installation puts a new one in the cache.
    uncache(type);
    binaryLog(QStringLiteral("🚨 [BinaryManager] %1 is no longer healthy (was: %2) — cache invalidated")
                  .arg(binaryDisplayName(type), path));
    emitTelemetry(QStringLiteral("binary_missing_detected"), {{QStringLiteral("binary"), binaryTypeId(type)}});
    return false;
}

// Path and location are set together, as readers combine them. A remembered version is left alone,
// so a caller that puts different bytes in place must drop it itself.
void BinaryManager::cacheBinary(BinaryType type, const QString& path, BinaryLocation location)
{
    m_cachedPaths[type] = path;
    m_cachedLocations[type] = location;
}

// The version goes too; otherwise getVersion would go on answering for a tool that is no longer
// there.
void BinaryManager::uncache(BinaryType type)
{
    m_cachedPaths.erase(type);
    m_cachedVersions.erase(type);
    m_cachedLocations.erase(type);
}

// ---- queries ----

QCoro::Task<std::optional<QString>> BinaryManager::getBinaryPath(BinaryType type)
{
    // The first call waits for the search. Later ones find it finished and pay only for the look
    // at the disk.
    co_await initialize();
    if (verifyCachedOnDisk(type))
        co_return std::optional<QString>(m_cachedPaths[type]);  // a copy: QCoro moves from lvalues
    co_return std::nullopt;
}

QCoro::Task<bool> BinaryManager::isAvailable(BinaryType type)
{
    co_await initialize();
    co_return verifyCachedOnDisk(type);
}

QCoro::Task<bool> BinaryManager::isManaged(BinaryType type)
{
    co_await initialize();
    // The disk check has to come first: when it fails it also erases the location read after it.
    co_return verifyCachedOnDisk(type) && cachedLocation(type) == BinaryLocation::managed;
}

// yt-dlp alone stands for the whole set here. The location is tested first, so a copy from
// elsewhere is not looked up on the disk.
QCoro::Task<bool> BinaryManager::isBundled()
{
    co_await initialize();
    co_return cachedLocation(BinaryType::ytDlp) == BinaryLocation::bundled && verifyCachedOnDisk(BinaryType::ytDlp);
}

// Asks the tool once and remembers the answer until the copy is replaced or dropped. A failed or
// empty answer is not stored, so the next call runs the tool again.
QCoro::Task<std::optional<QString>> BinaryManager::getVersion(BinaryType type)
{
    co_await initialize();
    if (m_cachedVersions.count(type))
        co_return std::optional<QString>(m_cachedVersions[type]);  // a copy: QCoro moves from lvalues
    if (!m_cachedPaths.count(type))
        co_return std::nullopt;
    const auto version = co_await probeVersion(type, m_cachedPaths[type]);
    if (version && !version->isEmpty()) {
        m_cachedVersions[type] = *version;
        binaryLog(QStringLiteral("📦 [BinaryManager] %1 version: %2").arg(binaryDisplayName(type), *version));
    }
    co_return version;
}

// The version is information, not a condition: a failure, a time-out or a non-zero exit code gives
// nullopt and the caller carries on. Only the tool itself is asked, not FFprobe.
QCoro::Task<std::optional<QString>> BinaryManager::probeVersion(BinaryType type, QString path)
{
    QStringList arguments{versionSwitch(type, false)};
    try {
        const ProcessResult result = co_await runVersionSwitch(path, arguments);
        if (result.exitCode != 0)
            co_return std::nullopt;
        co_return formatVersionOutput(type, result.stdoutText);
    } catch (const TimeoutException&) {
        binaryLog(QStringLiteral("⚠️ [BinaryManager] %1 version check timed out").arg(binaryDisplayName(type)));
    } catch (const std::exception& e) {
        binaryLog(QStringLiteral("⚠️ [BinaryManager] Failed to get %1 version: %2")
                      .arg(binaryDisplayName(type), errorText(e)));
    }
    co_return std::nullopt;
}

std::optional<QString> BinaryManager::formatVersionOutput(BinaryType type, const QString& output)
{
    const QString line = output.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
    if (line.isEmpty())
        return std::nullopt;
    if (type == BinaryType::ffmpeg) {
        static const QRegularExpression kFfmpeg(QStringLiteral("^ffmpeg version\\s+([^\\s]+)"));
        static const QRegularExpression kLinkTail(QStringLiteral("-https?://.*$"));
        const auto match = kFfmpeg.match(line);
        if (match.hasMatch())
            return match.captured(1).remove(kLinkTail);
    }
    // Other tools land here, and so does an FFmpeg line that does not fit the pattern. A line of
    // 60 characters is cut to its first 50.
    return line.size() > 50 ? line.left(50) : line;
}

// Without a usable signing key no download could pass its signature check, so
// downloadBinaryUnlocked asks this before it fetches anything.
bool BinaryManager::canInstallManagedTools() const
{
    return isToolSigningKey(m_options.toolSigningPublicKey);
}

// More than a query: a system copy found here goes into the cache, and verifyCachedOnDisk may drop
// entries. Tools are listed in the order of kAllBinaryTypes, which is also the order in which
// downloadAllMissing installs them.
QCoro::Task<QList<BinaryType>> BinaryManager::getMissingBinaries()
{
    co_await initialize();
    QList<BinaryType> missing;
    for (BinaryType type : kAllBinaryTypes) {
        if (verifyCachedOnDisk(type))
            continue;
        // A system package installed since start-up (as setup asks of a build that cannot install
        // tools) is taken up rather than fetched. Only the system's folders are looked at again: the
        // managed folder may be in the middle of a change under the tool's gate.
        if (auto system = systemPath(type)) {
            binaryLog(QStringLiteral("📦 [BinaryManager] Using the system's %1 at %2 (not managed)")
                          .arg(binaryDisplayName(type), *system));
            cacheBinary(type, *system, BinaryLocation::system);
            continue;
        }
        // An optional tool that failed recently is left out, so the user is not sent back to setup
        // for it each time. With the seven days named in the log text of downloadAllMissing, a
        // failure three days old hides the tool and one eight days old lists it again. Required
        // tools are listed regardless.
        if (binaryIsOptional(type)) {
            const auto skipped = readOptionalSkipTimestamp(type);
            if (skipped && skipped->msecsTo(m_clock->now())
                               < std::chrono::duration_cast<std::chrono::milliseconds>(kOptionalSkipSuppression).count())
                continue;
        }
        missing << type;
    }
    co_return missing;
}

// An optional tool that is being suppressed does not count as missing, so the answer can be true
// without it.
QCoro::Task<bool> BinaryManager::allBinariesAvailable()
{
    const QList<BinaryType> missing = co_await getMissingBinaries();
    co_return missing.isEmpty();
}

// No entry, an empty or unreadable time and a failing store all mean "not skipped": in doubt the
// tool is offered again.
std::optional<QDateTime> BinaryManager::readOptionalSkipTimestamp(BinaryType type) const
{
    try {
        const auto value = preferences().getString(QStringLiteral("binary_optional_skipped_") + binaryTypeId(type));
        if (!value || value->isEmpty())
            return std::nullopt;
        const QDateTime time = QDateTime::fromString(*value, Qt::ISODateWithMs);
        return time.isValid() ? std::optional(time) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

// Uses the same key, format and clock as the code that reads it back. If the store fails, the only
// effect is that the tool is listed as missing again next time.
void BinaryManager::markOptionalSkipped(BinaryType type) const
{
    try {
        preferences().setString(QStringLiteral("binary_optional_skipped_") + binaryTypeId(type),
                                m_clock->now().toString(Qt::ISODateWithMs));
    } catch (...) {
    }
}

QCoro::Task<BinaryInfo> BinaryManager::resolveInfo(BinaryType type)
{
    co_return co_await m_manifest.resolve(type);
}

// ---- changes ----

void BinaryManager::writeManagedManifestVersion(BinaryType type, const QString& version) const
{
    // Written under a second name and then renamed over the marker, so a reader finds the old
    // version or the new one, not half a line.
    const QString marker = managedPath(type) + kManagedVersionSuffix;
    const QString pending = marker + QStringLiteral(".pending");
    QFile file(pending);
    // The flush brings out write errors, such as a full disk, while the old marker is still in
    // place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write((version + QLatin1Char('\n')).toUtf8()) < 0
        || !file.flush())
        throw FileSystemException(QStringLiteral("Cannot write file"), pending, file.errorString());
    file.close();
    // std::rename replaces an existing marker in one step; QFile::rename would refuse because the
    // target exists.
    if (std::rename(QFile::encodeName(pending).constData(), QFile::encodeName(marker).constData()) != 0)
        throw FileSystemException(QStringLiteral("Cannot rename file to '%1'").arg(marker), pending,
                                  QString::fromLocal8Bit(std::strerror(errno)), errno);
}

// Reads the marker of yt-dlp only, although one is written for each installed tool. A marker that
// is missing or cannot be opened gives nullopt, which managedYtDlpUpdateDue takes as a reason to
// update.
std::optional<QString> BinaryManager::readManagedManifestVersion() const
{
    QFile file(managedPath(BinaryType::ytDlp) + kManagedVersionSuffix);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll()).trimmed();
}

// One whole installation; the caller holds the tool's gate. A missing key, a manifest failure, a
// refused download and a failed check end in an error event that is also the result. A record or
// marker that cannot be written throws instead, and callers that need to recover catch it.
QCoro::Task<BinaryDownloadProgress> BinaryManager::downloadBinaryUnlocked(BinaryType type, BinaryProgressSink sink,
                                                                         BinaryDownloadCancelled cancelled)
{
    const auto emitEvent = [&](const BinaryDownloadProgress& event) {
        if (sink)
            sink(event);
        return event;
    };
    co_await initialize();
    const QString name = binaryDisplayName(type);
    if (!canInstallManagedTools()) {
        binaryLog(QStringLiteral("⚠️ [BinaryManager] %1 not downloaded: %2").arg(name, kToolSigningKeyMissing));
        co_return emitEvent(BinaryDownloadProgress::failed(kToolSigningKeyMissing));
    }
    binaryLog(QStringLiteral("📥 [BinaryManager] Downloading %1...").arg(name));
    BinaryInfo info;
    std::optional<QString> manifestError;
    try {
        info = co_await resolveInfo(type);
    } catch (const std::exception& e) {
        manifestError = errorText(e);
    }
    if (manifestError)
        co_return emitEvent(BinaryDownloadProgress::failed(
            QStringLiteral("Could not load the managed %1 manifest: %2").arg(name, *manifestError)));

    const Signatures signatures{info.signature, info.ffprobeSignature};
    // The downloader's completed event is held back because the final check and the records are
    // still to come; the sink gets its completed event at the very end. Errors do pass through.
    const BinaryProgressSink passOn = [&](const BinaryDownloadProgress& event) {
        if (event.status != BinaryDownloadStatus::completed)
            emitEvent(event);
    };
    const BinaryDownloadProgress last =
        co_await m_downloader.download(info, m_binDir, releaseCheck(type, signatures), passOn, cancelled);
    // The sink has already received this event through passOn, so it is returned without being
    // sent again.
    if (last.status != BinaryDownloadStatus::completed)
        co_return last;

    const QString path = managedPath(type);
    // Checks the files once more in their final place, this time as a pair for FFmpeg. The cache
    // is not pointed at them before this has passed.
    if (auto message = co_await validateBinaryFull(type, path, BinaryLocation::managed, signatures))
        co_return emitEvent(BinaryDownloadProgress::failed(*message));

    // Without these records locate() would refuse the new files at the next start. Each half of
    // the FFmpeg pair has its own.
    writeTrustRecord(path, info.signature);
    if (type == BinaryType::ffmpeg)
        writeTrustRecord(QDir(m_binDir).filePath(ffprobeExecutableName()), info.ffprobeSignature);
    cacheBinary(type, path, BinaryLocation::managed);
    // Tells callers queued in acquireMutation that the tool has just been installed and their own
    // turn is not needed.
    m_installGenerations[type] += 1;
    // The remembered version belongs to the executable that was just replaced. If the new one
    // gives no version, the entry stays empty and getVersion asks again later.
    m_cachedVersions.erase(type);
    const auto version = co_await probeVersion(type, path);
    if (version && !version->isEmpty())
        m_cachedVersions[type] = *version;
    // Written last, after the steps that can still fail. If the installation stops earlier, the
    // old marker stays and managedYtDlpUpdateDue goes on reporting an update.
    writeManagedManifestVersion(type, info.version);
    binaryLog(QStringLiteral("✅ [BinaryManager] %1 downloaded: %2").arg(name, path));
    if (version)
        binaryLog(QStringLiteral("📦 [BinaryManager] Version: %1").arg(*version));
    co_return emitEvent(BinaryDownloadProgress::completed());
}

// Waits for the tool's turn. nullopt means the work was done meanwhile. Example: two callers
// arrive at generation 4; the first installs and raises it to 5, so the second sees 5 instead of 4
// and gets nullopt. If the first fails, the number stays 4 and the second receives the lease and
// tries for itself.
QCoro::Task<std::optional<BinaryMutationLease>> BinaryManager::acquireMutation(BinaryType type)
{
    // Has to be read before the wait; read afterwards, it would already include the other caller's
    // installation.
    const int generation = m_installGenerations[type];
    auto& gate = m_mutationGates[type];
    if (!gate)
        gate = std::make_unique<BinaryMutationGate>();
    BinaryMutationLease lease = co_await gate->acquire();
    // Another installation of the tool finished while this caller waited: nothing to repeat.
    if (lease.waited() && m_installGenerations[type] != generation)
        co_return std::nullopt;
    co_return std::optional<BinaryMutationLease>(std::move(lease));
}

QCoro::Task<BinaryDownloadProgress> BinaryManager::downloadBinary(BinaryType type, BinaryProgressSink sink,
                                                                 BinaryDownloadCancelled cancelled)
{
    // The lease stays in this frame until the installation below has ended, which keeps other
    // changes to the same tool waiting.
    const auto lease = co_await acquireMutation(type);
    // The tool was installed while this caller waited. The listener still gets a completed event,
    // so it is not left waiting for an end.
    if (!lease) {
        if (sink)
            sink(BinaryDownloadProgress::completed());
        co_return BinaryDownloadProgress::completed();
    }
    co_return co_await downloadBinaryUnlocked(type, sink, cancelled);
}

// Installs the missing tools one after the other. A required tool that fails ends the run; an
// optional one is noted as skipped and the run goes on.
QCoro::Task<BinaryManagerProgress> BinaryManager::downloadAllMissing(BinaryManagerProgressSink sink,
                                                                     BinaryDownloadCancelled cancelled)
{
    const auto emitEvent = [&](const BinaryManagerProgress& event) {
        if (sink)
            sink(event);
        return event;
    };
    const int total = static_cast<int>(kAllBinaryTypes.size());
    const QList<BinaryType> missing = co_await getMissingBinaries();
    if (missing.isEmpty())
        co_return emitEvent({std::nullopt, total, total, BinaryManagerStatus::completed, std::nullopt});

    // Tools already present count as done: with four tools and one missing, the progress starts at
    // 3 of 4.
    int completed = total - static_cast<int>(missing.size());
    int skipped = 0;
    const auto stopped = [&] { return cancelled && cancelled(); };
    for (BinaryType type : missing) {
        // Cancelled: nothing more is started and nobody is told (the listener is gone).
        if (stopped())
            co_return BinaryManagerProgress{std::nullopt, completed, total, BinaryManagerStatus::error,
                                            QStringLiteral("Download cancelled")};
        const bool optional = binaryIsOptional(type);
        emitEvent({BinaryDownloadProgress::starting(), completed, total, BinaryManagerStatus::downloading, std::nullopt});
        std::optional<QString> failure;
        // Translates one tool's events into events of the whole run, and notes the error text and
        // the count on the way. The event is sent before the count goes up, so a tool's own
        // completed event still carries the old number.
        const BinaryProgressSink passOn = [&](const BinaryDownloadProgress& event) {
            const bool isError = event.status == BinaryDownloadStatus::error;
            if (isError)
                failure = event.error.value_or(QString());
            // The failure of an optional tool is shown as still downloading, since the run
            // continues after it.
            const bool fatal = isError && !optional;
            emitEvent({event, completed, total, fatal ? BinaryManagerStatus::error : BinaryManagerStatus::downloading,
                       fatal ? event.error : std::nullopt});
            if (event.status == BinaryDownloadStatus::completed)
                ++completed;
        };
        co_await downloadBinary(type, passOn, cancelled);
        // Asked again because a cancelled download also ends on an error. Without this test the
        // user's own cancelling would mark an optional tool as failed and suppress it for days.
        if (stopped())
            co_return BinaryManagerProgress{std::nullopt, completed, total, BinaryManagerStatus::error,
                                            QStringLiteral("Download cancelled")};
        if (!failure)
            continue;
        // The sink has had this error through passOn, so the result is only returned here.
        if (!optional)
            co_return BinaryManagerProgress{BinaryDownloadProgress::failed(*failure), completed, total,
                                            BinaryManagerStatus::error, failure};
        ++skipped;
        markOptionalSkipped(type);
        binaryLog(QStringLiteral("⚠️ [BinaryManager] Optional binary %1 failed (%2); continuing without it. Suppressed "
                                 "from setup for 7 days.")
                      .arg(binaryDisplayName(type), *failure));
    }
    // Skipped tools leave the total, so the run can end complete: four tools, three present and
    // one optional failure give 3 of 3.
    co_return emitEvent({std::nullopt, completed, total - skipped, BinaryManagerStatus::completed, std::nullopt});
}

// Lets one repair per tool run at a time and has later callers join it. They receive the real
// outcome, true or false, when it ends.
QCoro::Task<bool> BinaryManager::triggerRepair(BinaryType type)
{
    // The copied pointer keeps the state alive while this caller waits, since the entry in the map
    // is erased before the result is handed out.
    if (auto it = m_repairInFlight.find(type); it != m_repairInFlight.end()) {
        const auto state = it->second;
        const bool joined = co_await state->future;
        co_return joined;
    }
    auto state = std::make_shared<RepairState>();
    QPromise<bool> promise;
    promise.start();
    state->future = promise.future();
    // Entered before the first suspension, so a caller that arrives during the repair finds it.
    m_repairInFlight[type] = state;
    bool result = false;
    std::exception_ptr error;
    try {
        result = co_await runRepair(type);
    } catch (...) {
        error = std::current_exception();
    }
    // Erased before the promise finishes: a caller that goes on with the result and asks again
    // starts a new repair instead of joining the finished one.
    if (m_repairInFlight[type] == state)
        m_repairInFlight.erase(type);
    // After an exception the joined callers get false; only the caller that started the repair
    // gets the exception itself.
    promise.addResult(result);
    promise.finish();
    if (error)
        std::rethrow_exception(error);
    co_return result;
}

// Without a lease another installation of the tool has just succeeded, which counts as repaired.
QCoro::Task<bool> BinaryManager::runRepair(BinaryType type)
{
    const auto lease = co_await acquireMutation(type);
    if (!lease)
        co_return true;
    co_return co_await runRepairUnlocked(type);
}

// Works in three stages: a cached copy that passes the full check is kept, too many failures in a
// row end the attempt, and otherwise the tool is installed anew. The caller holds the tool's gate.
QCoro::Task<bool> BinaryManager::runRepairUnlocked(BinaryType type)
{
    co_await initialize();
    const QString name = binaryDisplayName(type);
    const QString id = binaryTypeId(type);
    if (m_cachedPaths.count(type)) {
        const QString path = m_cachedPaths[type];
        const BinaryLocation location = m_cachedLocations[type];
        // A system copy is exempt from the size minimum here too; whether it works is decided by
        // the run in the full check.
        bool healthy = QFileInfo::exists(path)
            && (location == BinaryLocation::system || validateBinary(type, path));
        if (healthy) {
            // The signatures come from the record written at installation, so a copy can be judged
            // without fetching the manifest. A missing record leaves the signature empty for the
            // check to judge.
            Signatures signatures;
            signatures.executable = recordedSignature(path).value_or(QByteArray());
            if (type == BinaryType::ffmpeg)
                signatures.ffprobe =
                    recordedSignature(QFileInfo(path).dir().filePath(ffprobeExecutableName())).value_or(QByteArray());
            // The full check returns a reason when something is wrong, so an empty result means
            // healthy.
            healthy = !(co_await validateBinaryFull(type, path, location, signatures));
        }
        if (healthy) {
            binaryLog(QStringLiteral("🔧 [BinaryManager] %1 already healthy — repair skipped").arg(name));
            // Success clears the count, because only failures in a row use up the attempts.
            m_repairFailureStreak[type] = 0;
            emitTelemetry(QStringLiteral("binary_repair_outcome"),
                          {{QStringLiteral("binary"), id}, {QStringLiteral("outcome"), QStringLiteral("already_healthy")}});
            co_return true;
        }
    }
    // From here on queries report the tool as missing until an installation succeeds. The file
    // itself is not deleted.
    uncache(type);
    // A tool without an entry starts at 0. With a limit of 3, streaks 0, 1 and 2 still lead to an
    // attempt and 3 stops. This exit does not raise the count; a working copy installed by another
    // route resets it at the next repair, through the healthy case above.
    const int streak = m_repairFailureStreak[type];
    if (streak >= kRepairExhaustedAfter) {
        binaryLog(QStringLiteral("🛑 [BinaryManager] Repair for %1 exhausted (%2 consecutive failures) — surfacing "
                                 "terminal guidance")
                      .arg(name)
                      .arg(streak));
        emitTelemetry(QStringLiteral("binary_repair_outcome"), {{QStringLiteral("binary"), id},
                                                                {QStringLiteral("outcome"), QStringLiteral("exhausted")},
                                                                {QStringLiteral("streak"), QString::number(streak)}});
        co_return false;
    }
    binaryLog(QStringLiteral("🔧 [BinaryManager] Repairing %1 in background...").arg(name));
    // Stands for failures that arrive as an error event; the two other ways to fail replace it
    // below.
    QString reason = QStringLiteral("download_error");
    try {
        const BinaryProgressSink noProgress;
        const BinaryDownloadProgress last = co_await downloadBinaryUnlocked(type, noProgress);
        if (last.status == BinaryDownloadStatus::error) {
            binaryLog(QStringLiteral("❌ [BinaryManager] Repair failed for %1: %2").arg(name, last.error.value_or(QString())));
        } else if (last.status == BinaryDownloadStatus::completed) {
            // A completed download is not taken on trust: another program may remove the file
            // right after it was installed. The check also takes the entry out of the cache in
            // that case.
            if (verifyCachedOnDisk(type)) {
                binaryLog(QStringLiteral("✅ [BinaryManager] Repair completed for %1").arg(name));
                m_repairFailureStreak[type] = 0;
                emitTelemetry(QStringLiteral("binary_repair_outcome"),
                              {{QStringLiteral("binary"), id}, {QStringLiteral("outcome"), QStringLiteral("repaired")}});
                co_return true;
            }
            binaryLog(QStringLiteral("🚨 [BinaryManager] Repair downloaded %1 but the file vanished immediately — likely "
                                     "AV quarantine")
                          .arg(name));
            reason = QStringLiteral("vanished_after_download");
        }
    } catch (const std::exception& e) {
        binaryLog(QStringLiteral("❌ [BinaryManager] Repair crashed for %1: %2").arg(name, errorText(e)));
        reason = QStringLiteral("crashed");
    }
    // The failure paths of this attempt meet here, so each attempt raises the streak by one,
    // whatever went wrong.
    const int next = streak + 1;
    m_repairFailureStreak[type] = next;
    emitTelemetry(QStringLiteral("binary_repair_outcome"),
                  {{QStringLiteral("binary"), id},
                   {QStringLiteral("outcome"), QStringLiteral("failed")},
                   {QStringLiteral("reason"), reason},
                   {QStringLiteral("streak"), QString::number(next)}});
    co_return false;
}

// Takes the gate of yt-dlp first, so that moving the live file aside cannot cross a download or a
// repair of the same tool.
QCoro::Task<BinaryDownloadProgress> BinaryManager::updateBinarySafely(BinaryProgressSink sink)
{
    const BinaryType type = BinaryType::ytDlp;
    const auto lease = co_await acquireMutation(type);
    if (!lease) {
        if (sink)
            sink(BinaryDownloadProgress::completed());
        co_return BinaryDownloadProgress::completed();
    }
    co_return co_await updateBinarySafelyUnlocked(sink);
}

// Renames the live managed copy to ".bak", installs the new one and then deletes the backup or
// renames it back. The cache points to the backup meanwhile, so yt-dlp stays usable during the
// download. If the process ends in between, locate() adopts the backup at the next start.
QCoro::Task<BinaryDownloadProgress> BinaryManager::updateBinarySafelyUnlocked(BinaryProgressSink sink)
{
    const auto emitEvent = [&](const BinaryDownloadProgress& event) {
        if (sink)
            sink(event);
        return event;
    };
    co_await initialize();
    const BinaryType type = BinaryType::ytDlp;
    // The path and the location are noted before anything changes; the steps below overwrite the
    // cache, and a failed update needs the old values to restore it.
    const std::optional<QString> live =
        m_cachedPaths.count(type) ? std::optional(m_cachedPaths[type]) : std::nullopt;
    const std::optional<BinaryLocation> location = cachedLocation(type);
    // Only a managed copy is moved aside: a legacy or system copy is never touched.
    const bool backupPlanned = live && location == BinaryLocation::managed;
    const QString managed = managedPath(type);
    const QString backup = managed + QStringLiteral(".bak");

    if (backupPlanned && QFileInfo::exists(*live)) {
        std::optional<QString> backupError;
        // A backup left by an earlier update goes first. If it cannot be deleted, the update stops
        // while the live file is still untouched.
        if (QFileInfo::exists(backup)) {
            if (!QFile::remove(backup))
                backupError = QStringLiteral("Cannot delete %1").arg(backup);
            else
                binaryLog(QStringLiteral("🗑️ [BinaryManager] Removed stale backup for yt-dlp"));
        }
        if (!backupError) {
            if (std::rename(QFile::encodeName(*live).constData(), QFile::encodeName(backup).constData()) != 0)
                backupError = QString::fromLocal8Bit(std::strerror(errno));
            else
                binaryLog(QStringLiteral("📦 [BinaryManager] Backed up yt-dlp to .bak"));
        }
        // The live file has not moved at this point, so the update just ends and no rollback is
        // needed.
        if (backupError) {
            binaryLog(QStringLiteral("⚠️ [BinaryManager] Backup failed: %1").arg(*backupError));
            co_return emitEvent(BinaryDownloadProgress::failed(QStringLiteral("Backup failed: ") + *backupError));
        }
    }
    // Queries made during the download get the backup's path. This also covers a live file that
    // had vanished while a backup was still there.
    if (backupPlanned && QFileInfo::exists(backup))
        cacheBinary(type, backup, BinaryLocation::managed);

    bool completed = false;
    QString failureText;
    try {
        // Errors are held back, because the rollback comes first and the sink then gets a single
        // error with the final wording. The completed event does pass, so the success branch below
        // returns without sending one.
        const BinaryProgressSink passOn = [&](const BinaryDownloadProgress& event) {
            if (event.status != BinaryDownloadStatus::error)
                emitEvent(event);
        };
        const BinaryDownloadProgress last = co_await downloadBinaryUnlocked(type, passOn);
        if (last.status == BinaryDownloadStatus::completed)
            completed = true;
        else if (last.status == BinaryDownloadStatus::error)
            failureText = last.error.value_or(QString());
    } catch (const std::exception& e) {
        // Also reached when the files were installed but a record or the marker could not be
        // written; that too leads to the rollback.
        failureText = errorText(e);
        binaryLog(QStringLiteral("⚠️ [BinaryManager] Download failed during safe update: %1").arg(failureText));
    }

    if (completed) {
        if (QFileInfo::exists(backup)) {
            // Failing to delete the backup does not spoil the update: the new copy is live, and
            // the next update removes the old backup before it makes its own.
            if (QFile::remove(backup)) {
                binaryLog(QStringLiteral("🗑️ [BinaryManager] Deleted backup for yt-dlp"));
            } else {
                binaryLog(QStringLiteral("⚠️ [BinaryManager] Failed to delete backup: %1").arg(backup));
            }
        }
        co_return BinaryDownloadProgress::completed();
    }

    if (backupPlanned && QFileInfo::exists(backup)) {
        // Clears whatever the failed attempt left under the live name. The result is not looked
        // at, because the file may well be absent and the rename decides the outcome.
        QFile::remove(managed);
        if (std::rename(QFile::encodeName(backup).constData(), QFile::encodeName(managed).constData()) == 0) {
            // The digest record was left in place: it still describes the restored bytes.
            cacheBinary(type, managed, BinaryLocation::managed);
            binaryLog(QStringLiteral("♻️ [BinaryManager] Rolled back yt-dlp from backup"));
            // The failed attempt may have stored the version of the copy that was just taken away,
            // so the restored one is asked again.
            m_cachedVersions.erase(type);
            if (auto version = co_await probeVersion(type, managed); version && !version->isEmpty())
                m_cachedVersions[type] = *version;
        } else {
            binaryLog(QStringLiteral("⚠️ [BinaryManager] Rollback failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
            emitTelemetry(QStringLiteral("binary_rollback_failed"), {{QStringLiteral("binary"), binaryTypeId(type)}});
        }
    }
    // These copies were not moved, but the failed attempt may have pointed the cache at the
    // managed path. The old entry is put back so that the tool stays usable.
    if (live && (location == BinaryLocation::legacyBundled || location == BinaryLocation::system)
        && QFileInfo::exists(*live)) {
        cacheBinary(type, *live, *location);
        binaryLog(location == BinaryLocation::legacyBundled
                      ? QStringLiteral("♻️ [BinaryManager] Retained legacy bundled yt-dlp after managed update failure")
                      : QStringLiteral("♻️ [BinaryManager] Retained the system's yt-dlp after managed update failure"));
    }
    QString message = backupPlanned ? QStringLiteral("Update failed, rolled back to previous version")
                                    : QStringLiteral("Update failed");
    if (!failureText.isEmpty())
        message += QStringLiteral(": ") + failureText;
    co_return emitEvent(BinaryDownloadProgress::failed(message));
}

// Compares text, not order: any difference between the marker and the manifest counts, so a marker
// of "2.0" against a manifest of "1.9" is due as well. A legacy or system copy is due without a
// look at the manifest, and so is a copy without a marker.
QCoro::Task<bool> BinaryManager::managedYtDlpUpdateDue()
{
    co_await initialize();
    const auto location = cachedLocation(BinaryType::ytDlp);
    if (location == BinaryLocation::legacyBundled || location == BinaryLocation::system)
        co_return true;
    const auto marker = readManagedManifestVersion();
    if (!marker || marker->isEmpty())
        co_return true;
    // Asked last, since the earlier answers need no manifest. A failure to load it leaves this
    // method as an exception, not as a "no".
    const BinaryInfo info = co_await resolveInfo(BinaryType::ytDlp);
    co_return marker->trimmed() != info.version.trimmed();
}

} // namespace tarvo
