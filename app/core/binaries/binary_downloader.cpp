/*
 * Downloads a tool from a list of mirror URLs and swaps it into the tools directory once its size,
 * digest and signature have passed. download() tries the candidates in order; downloadCandidate()
 * resolves the redirects, streams the body to a ".download" file, verifies it and installs it
 * directly or out of an archive. Inside a candidate, errors travel as exceptions or as verdict
 * texts and become one error event, which download() holds back while another mirror remains. New
 * files wait under temporary names in the same directory, and the live ones are kept as backups
 * until the swap is done. The rename hook is shared by the whole process.
 */
#include "core/binaries/binary_downloader.h"

#include "core/utils/off_event_loop.h"
#include "core/network/shared_http_client.h"

#include "core/errors/general_errors.h"
#include "core/binaries/binary_archive.h"
#include "core/binaries/binary_log.h"
#include "core/binaries/managed_tools_manifest.h"
#include "core/binaries/reply_waits.h"
#include "core/binaries/tool_signature.h"
#include "core/config/brand_config.h"
#include "core/network/bounded_reply_reader.h"
#include "core/utils/file_system_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QtConcurrent>

#include <QCoroFuture>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include <sys/stat.h>

namespace tarvo {

namespace {

using ReplyPtr = std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)>;

// Ties a reply to a scope. Leaving early aborts a transfer that still runs, and deleteLater leaves
// the deletion to the event loop, since the reply may be in the middle of emitting a signal. A
// null reply is fine, as unique_ptr doesn't call its deleter for one.
ReplyPtr own(QNetworkReply* reply)
{
    return ReplyPtr(reply, [](QNetworkReply* r) {
        if (!r->isFinished())
            r->abort();
        r->deleteLater();
    });
}

// A function-local static, returned by reference so that setRenameHook can replace it. There is
// one hook for all downloaders, not one for each.
std::function<void(const QString&, const QString&)>& renameHook()
{
    static std::function<void(const QString&, const QString&)> hook;
    return hook;
}

// All swaps go through here, so the hook sees each rename before it happens and can make it fail
// by throwing. On POSIX a rename replaces an existing target in one step, but it can't cross file
// systems.
void renamePath(const QString& from, const QString& to)
{
    if (renameHook())
        renameHook()(from, to);
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        // errno is copied at once, because the string work below may change it.
        const int error = errno;
        throw FileSystemException(QStringLiteral("Cannot rename file to '%1'").arg(to), from,
                                  QString::fromLocal8Bit(std::strerror(error)), error);
    }
}

// An absent file counts as success; a file that is there and won't go is an error, so callers can
// rely on the name being free afterwards.
void deleteIfPresent(const QString& path)
{
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw FileSystemException(QStringLiteral("Cannot delete file"), path);
}

// Executables go live runnable: the mode is set while the file still has its temporary name.
void makeExecutable(const QString& path)
{
    if (::chmod(QFile::encodeName(path).constData(), 0755) != 0) {
        const int error = errno;
        throw FileSystemException(QStringLiteral("Cannot make file executable"), path,
                                  QString::fromLocal8Bit(std::strerror(error)), error);
    }
}

QString userAgent()
{
    return BrandConfig::current().displayName() + QLatin1Char('/') + AppConstants::appVersion();
}

// The application's own exceptions give their toString() text, others what() read as UTF-8.
QString errorText(const std::exception& error)
{
    if (const auto* e = dynamic_cast<const Exception*>(&error))
        return e->toString();
    return QString::fromUtf8(error.what());
}

// Turns an error text into advice for the user by looking for known fragments. The groups are
// tried in order and the first hit wins: "TlsException: handshake timed out" gives the certificate
// message, not the timeout one. Text without a known fragment comes back unchanged.
QString classifyFailure(const QString& displayName, const QString& text)
{
    const QString lower = text.toLower();
    // The text has been lower-cased, so a needle with a capital letter would never match.
    const auto any = [&](std::initializer_list<const char*> needles) {
        for (const char* n : needles)
            if (lower.contains(QLatin1String(n)))
                return true;
        return false;
    };
    if (any({"certificate_verify_failed", "handshakeexception", "bad certificate", "tlsexception"}))
        return QStringLiteral("SSL certificate verification failed for %1. This is often caused by antivirus SSL "
                              "scanning or corporate proxy.")
            .arg(displayName);
    if (any({"socketexception", "failed host lookup", "network is unreachable"}))
        return QStringLiteral("Network error downloading %1. Check your internet connection.").arg(displayName);
    if (any({"timeout", "timed out"}))
        return QStringLiteral("Download timed out for %1. Server may be slow — try again.").arg(displayName);
    return text;
}

// A refused address or a failed reply. It has its own type so that downloadCandidate can report
// the bare message, and its handler must stand before the one for std::exception.
class RequestFailure : public Exception {
public:
    using Exception::Exception;
};

// A verdict on the body's size, reported as it is.
class SizeRefused : public Exception {
public:
    using Exception::Exception;
};

} // namespace

BinaryDownloader::BinaryDownloader(SharedHttpClient* http, QList<QUrl> pinnedOrigins)
    : m_http(http), m_pinnedOrigins(std::move(pinnedOrigins))
{
}

// Replaces the hook for the whole process; an empty function switches it off.
void BinaryDownloader::setRenameHook(std::function<void(const QString&, const QString&)> hook)
{
    renameHook() = std::move(hook);
}

// Makes a reason fit into the one-line summary of all mirrors: line breaks become spaces and the
// length stays within 220 characters. A text of 300 characters is cut to 217 plus three dots, one
// of exactly 220 is kept whole. Missing or blank text becomes "unknown error".
QString BinaryDownloader::boundedReason(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return QStringLiteral("unknown error");
    static const QRegularExpression kLineBreaks(QStringLiteral("[\\r\\n]+"));
    QString reason = QString(*text).replace(kLineBreaks, QStringLiteral(" ")).trimmed();
    if (reason.size() > 220)
        reason = reason.left(217) + QStringLiteral("...");
    return reason;
}

// With pinned origins, a match with one of them is enough and the candidate plays no part. Without
// them, the address is measured against the candidate the download began with.
bool BinaryDownloader::isAllowed(const QUrl& url, const QUrl& candidate) const
{
    if (m_pinnedOrigins.isEmpty())
        return isPinnedHttpsUrl(url, candidate);
    for (const QUrl& origin : std::as_const(m_pinnedOrigins))
        if (isPinnedHttpsUrl(url, origin))
            return true;
    return false;
}

// Walks the redirects by hand with HEAD requests, so that each new address is checked before
// anything is sent to it. An answer that is no redirect ends the walk, even an error status,
// because the GET that follows judges the status itself. When the hops run out, the last accepted
// address is returned without an error; if it still redirects, the GET reports that as, say, "HTTP
// 302".
QCoro::Task<QUrl> BinaryDownloader::resolveRedirects(QUrl url)
{
    // Kept apart because url moves on with each hop. Comparing with the start, not with the
    // previous hop, stops a chain from drifting to another host step by step.
    const QUrl candidate = url;
    for (int hop = 0; hop < kMaxRedirects; ++hop) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setRawHeader("User-Agent", userAgent().toUtf8());
        auto reply = own(m_http->head(request));
        if (!co_await awaitReply(reply.get(), ReplyWait::finished, redirectTimeout))
            throw TimeoutException(QStringLiteral("Redirect check timed out"), redirectTimeout);
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status means that no HTTP answer came at all, so the reply's own error text is the
        // reason.
        if (!status.isValid())
            throw RequestFailure(reply->errorString());
        const int code = status.toInt();
        const QByteArray location = reply->rawHeader("Location");
        if (code < 300 || code >= 400 || location.isEmpty())
            break;
        // Relative locations keep the current origin, port included.
        const QUrl next = url.resolved(QUrl::fromEncoded(location));
        // Tested before the origin, so a downgrade to plain http gets its own message. User info
        // is cut from the address because the text ends up in events and logs.
        if (next.scheme() != QLatin1String("https"))
            throw RequestFailure(QStringLiteral("Redirect to %1 refused: only https is allowed")
                                     .arg(next.toString(QUrl::RemoveUserInfo)));
        if (!isAllowed(next, candidate))
            throw RequestFailure(QStringLiteral("Redirect to %1 refused: host is not pinned")
                                     .arg(next.toString(QUrl::RemoveUserInfo)));
        url = next;
    }
    co_return url;
}

// Tries the mirrors one after another and stops at the first that completes. The caller sees one
// starting event and one closing event however many mirrors fail, and the closing event is also
// the result. The parameters are taken by value because the coroutine outlives the call that
// started it.
QCoro::Task<BinaryDownloadProgress> BinaryDownloader::download(BinaryInfo info, QString binDir,
                                                               SignatureCheck check, BinaryProgressSink sink,
                                                               BinaryDownloadCancelled cancelled)
{
    // Hands the event back so that a closing event can be sent and returned in one expression. The
    // sink may be empty.
    const auto emitEvent = [&](const BinaryDownloadProgress& event) {
        if (sink)
            sink(event);
        return event;
    };
    emitEvent(BinaryDownloadProgress::starting());
    const QStringList candidates = info.allUrls();
    const QString name = binaryDisplayName(info.type);
    QStringList records;
    std::optional<QString> lastError;
    for (int i = 0; i < candidates.size(); ++i) {
        lastError.reset();
        bool completed = false;
        // Filters what a candidate reports. Its starting event is dropped, as one has been sent
        // already; its error is kept in lastError, since the next mirror may still succeed; the
        // rest goes through. The lambda refers to locals of this loop turn, which live until the
        // await below is over.
        const BinaryProgressSink forward = [&](const BinaryDownloadProgress& event) {
            switch (event.status) {
            case BinaryDownloadStatus::starting: return;
            case BinaryDownloadStatus::error: lastError = event.error.value_or(QStringLiteral("unknown error")); return;
            case BinaryDownloadStatus::completed: completed = true; [[fallthrough]];
            default: emitEvent(event);
            }
        };
        co_await downloadCandidate(QUrl(candidates[i]), info, binDir, check, forward, cancelled);
        if (completed)
            co_return BinaryDownloadProgress::completed();
        // Runs before the cancel test, so a cancelled download has its partial files removed as
        // well.
        cleanupFailedCandidate(info, binDir, candidates[i]);
        if (cancelled && cancelled()) {
            binaryLog(QStringLiteral("⚠️ [BinaryDownloader] %1: download cancelled").arg(name));
            co_return emitEvent(BinaryDownloadProgress::failed(QStringLiteral("Download of %1 was cancelled.").arg(name)));
        }
        // A lone candidate's error is passed on in full, without the numbering and shortening used
        // for several mirrors.
        if (candidates.size() == 1)
            co_return emitEvent(BinaryDownloadProgress::failed(lastError.value_or(
                QStringLiteral("Unknown binary download error."))));
        const QString host = QUrl(candidates[i]).host();
        // Gives entries such as "2) host.example: HTTP 404"; an address without a host is shown as
        // "mirror 2".
        records << QStringLiteral("%1) %2: %3")
                       .arg(i + 1)
                       .arg(host.isEmpty() ? QStringLiteral("mirror %1").arg(i + 1) : host, boundedReason(lastError));
        if (i + 1 < candidates.size())
            binaryLog(QStringLiteral("⚠️ [BinaryDownloader] %1: candidate %2/%3 failed; trying next mirror")
                          .arg(name)
                          .arg(i + 1)
                          .arg(candidates.size()));
    }
    // Reached when the last of several mirrors has failed, and also when the list was empty, as
    // the loop then never runs.
    co_return emitEvent(BinaryDownloadProgress::failed(
        QStringLiteral("All %1 mirror(s) failed for %2: %3. Check your connection or retry when the providers are "
                       "reachable.")
            .arg(candidates.size())
            .arg(name, records.join(QStringLiteral("; ")))));
}

namespace {

// The files one candidate's download goes through: the body as it arrives, the executables taken
// out of an archive, and the live ones they replace.
struct CandidateFiles {
    // The candidate's own address, not the one its redirects led to. The archive kind is read from
    // it.
    QString url;
    // The body as received. It keeps the archive extension before ".download".
    QString download;
    QString target;
    // An executable taken out of an archive waits here until it has been checked; a direct
    // download doesn't use it.
    QString pending;
    // The two FFprobe paths are filled in for each tool but used for FFmpeg alone.
    QString ffprobeTarget;
    QString ffprobePending;
};

// Everything lies in binDir, so the swaps are renames within one directory. With an executable
// name of "tool" and a URL ending in ".tar.xz", the body goes to "tool.tar.xz.download" and the
// extracted file to "tool.pending". cleanupFailedCandidate builds the same names again, so a
// change here has to be made there too.
CandidateFiles candidateFiles(const BinaryInfo& info, const QString& binDir, const QUrl& url)
{
    const QDir dir(binDir);
    CandidateFiles files;
    files.url = url.toString(QUrl::FullyEncoded);
    files.download =
        dir.filePath(binaryExecutableName(info.type) + archiveExtensionOf(files.url) + QStringLiteral(".download"));
    files.target = dir.filePath(binaryExecutableName(info.type));
    files.pending = files.target + QStringLiteral(".pending");
    files.ffprobeTarget = dir.filePath(ffprobeExecutableName());
    files.ffprobePending = files.ffprobeTarget + QStringLiteral(".pending");
    return files;
}

// Streams the body to the download file. A body longer than the manifest's size is refused before
// it is taken: as announced, or as soon as more bytes arrive than the manifest allows. Throws on a
// refusal, a stall, a file that cannot be written and a failed reply.
QCoro::Task<> receiveBody(QNetworkReply* reply, BinaryInfo info, QString name, QString downloadPath, qint64 total,
                          std::chrono::milliseconds stallTimeout,
                          std::function<void(qint64 written, qint64 declared)> progress)
{
    BoundedReadRules rules;
    // Without a size in the manifest the limit is one below the largest qint64, in practice none.
    rules.maxBytes = info.size ? *info.size : std::numeric_limits<qint64>::max() - 1;
    rules.idleLimit = stallTimeout;
    rules.file = BoundedFileSink{};
    rules.file->path = downloadPath;
    rules.file->progress = std::move(progress);
    QCoro::Task<BoundedRead> reading = readBoundedReply(reply, std::move(rules));
    const BoundedRead read = co_await reading;
    // Two wordings for one refusal. With a manifest size of 1000, an announced length of 1200
    // names both numbers; with no announced length total is 0, so the second message is used.
    if (read.ending == BoundedRead::Ending::tooLarge && info.size && total > *info.size)
        throw SizeRefused(QStringLiteral("Size verification failed for %1. Manifest expected %2 bytes, the server "
                                         "announced %3 bytes.")
                              .arg(name)
                              .arg(*info.size)
                              .arg(total));
    if (read.ending == BoundedRead::Ending::tooLarge && info.size)
        throw SizeRefused(QStringLiteral("Size verification failed for %1. Manifest expected %2 bytes, "
                                         "the server sent more.")
                              .arg(name)
                              .arg(*info.size));
    if (read.ending == BoundedRead::Ending::timedOut)
        throw TimeoutException(QStringLiteral("Binary download stalled for %1 seconds.")
                                   .arg(std::chrono::duration_cast<std::chrono::seconds>(stallTimeout).count()),
                               stallTimeout);
    // File faults are tested before the reply's error, so a disk problem is reported as one even
    // if the reply carries an error too.
    if (read.fileFault == BoundedRead::FileFault::open)
        throw FileSystemException(QStringLiteral("Cannot open file"), downloadPath, read.fileError);
    if (read.fileFault != BoundedRead::FileFault::none)
        throw FileSystemException(QStringLiteral("Cannot write file"), downloadPath, read.fileError);
    if (read.error != QNetworkReply::NoError)
        throw RequestFailure(read.errorText);
}

// The size and the SHA-256 the manifest pins: the verdict when either differs, the download then
// gone; none when both match.
QCoro::Task<std::optional<QString>> verifyDownload(QString downloadPath, BinaryInfo info, QString name)
{
    // The size comes first because it is cheap and spares hashing a file that is already known to
    // be wrong. Without a size in the manifest, the digest alone decides.
    const qint64 length = QFileInfo(downloadPath).size();
    if (info.size && length != *info.size) {
        QFile::remove(downloadPath);
        co_return QStringLiteral("Size verification failed for %1. Manifest expected %2 bytes, downloaded %3 bytes.")
            .arg(name)
            .arg(*info.size)
            .arg(length);
    }
    // Hashing a large file would hold up the event loop. The path is captured by value, so the
    // work doesn't lean on this coroutine's variables.
    std::function<QString()> hashing = [downloadPath] { return sha256OfFile(downloadPath); };
    const QString actual = co_await runOffEventLoop(std::move(hashing));
    // The pin is lower-cased here, so the manifest may write it in either case.
    if (actual != info.sha256AfterSigning.toLower()) {
        QFile::remove(downloadPath);
        co_return QStringLiteral("Integrity verification failed for %1. Pinned SHA-256 expected %2, downloaded "
                                 "file hashed to %3. This indicates either CDN compromise or that the pinned "
                                 "hash is out of date — refuse the binary and report.")
            .arg(name, info.sha256AfterSigning, actual);
    }
    binaryLog(QStringLiteral("🔐 [BinaryDownloader] %1 SHA-256 verified against pinned manifest").arg(name));
    co_return std::nullopt;
}

// A download that is the executable itself: its signature checked, then swapped in. The verdict
// when the check refuses it.
QCoro::Task<std::optional<QString>> installDirect(CandidateFiles files, SignatureCheck check)
{
    // The check sees the file under its download name, so a refused executable never gets the live
    // one. Without a check this step is left out.
    if (check) {
        if (auto verdict = co_await check(files.download)) {
            QFile::remove(files.download);
            co_return *verdict;
        }
    }
    makeExecutable(files.download);
    BinaryDownloader::installDirectBinaryAtomically(files.download, files.target);
    co_return std::nullopt;
}

// FFprobe out of FFmpeg's archive, checked, and both installed as a pair. Throws when FFprobe
// cannot be had, leaving neither taken out.
QCoro::Task<> installFfmpegPair(CandidateFiles files, BinaryInfo info, SignatureCheck check)
{
    // Clears what an earlier attempt may have left, and throws if it can't.
    deleteIfPresent(files.ffprobePending);
    // A failed extraction and a refused signature both end up here, so they share one clean-up
    // below.
    std::optional<QString> ffprobeFailure;
    try {
        if (!info.archiveEntryPath)
            throw StateError(QStringLiteral("FFprobe archive path is missing for %1.").arg(info.version));
        static const QRegularExpression kFfmpegTail(QStringLiteral("ffmpeg(\\.exe)?$"));
        QString entry = *info.archiveEntryPath;
        // Just the end of the path is replaced: in "ffmpeg-7/bin/ffmpeg" the directory keeps its
        // name and the last part becomes FFprobe's file name.
        entry.replace(kFfmpegTail, ffprobeExecutableName());
        std::function<bool()> extractingFfprobe = [downloadPath = files.download, ffprobePending = files.ffprobePending,
                                                   entry, candidateUrl = files.url] {
            extractBinaryFromArchive(downloadPath, ffprobePending, entry, candidateUrl);
            return true;
        };
        co_await runOffEventLoop(std::move(extractingFfprobe));
    } catch (const std::exception& e) {
        ffprobeFailure = errorText(e);
    }
    if (!ffprobeFailure && check) {
        if (auto verdict = co_await check(files.ffprobePending))
            ffprobeFailure = *verdict;
    }
    if (ffprobeFailure) {
        // FFmpeg's own file goes too, although it has passed its check, because the two are
        // installed together or not at all.
        QFile::remove(files.ffprobePending);
        QFile::remove(files.pending);
        throw StateError(*ffprobeFailure);
    }
    // Both get their mode before the first swap, so a chmod that fails leaves the live pair
    // untouched.
    makeExecutable(files.pending);
    makeExecutable(files.ffprobePending);
    BinaryDownloader::installFfmpegPairAtomically(files.pending, files.ffprobePending, files.target, files.ffprobeTarget);
}

// An archive: the tool taken out (FFmpeg with FFprobe), its signature checked, then swapped in and
// the archive removed. The verdict when the check refuses it; throws when taking out fails.
QCoro::Task<std::optional<QString>> installFromArchive(CandidateFiles files, BinaryInfo info, SignatureCheck check)
{
    // A leftover from an earlier run must not be taken for this archive's executable.
    deleteIfPresent(files.pending);
    // Captures copies, as the extraction runs outside the event loop's thread of control. The
    // archive kind is judged by the candidate's address, then by the file's first bytes.
    std::function<bool()> extracting = [downloadPath = files.download, pending = files.pending,
                                        entry = info.archiveEntryPath, candidateUrl = files.url] {
        extractBinaryFromArchive(downloadPath, pending, entry, candidateUrl);
        return true;
    };
    co_await runOffEventLoop(std::move(extracting));
    if (check) {
        if (auto verdict = co_await check(files.pending)) {
            // Both files are removed here because the caller just reports a verdict and deletes
            // nothing for it.
            QFile::remove(files.pending);
            QFile::remove(files.download);
            co_return *verdict;
        }
    }
    if (info.type == BinaryType::ffmpeg) {
        co_await installFfmpegPair(files, info, check);
    } else {
        makeExecutable(files.pending);
        BinaryDownloader::installDirectBinaryAtomically(files.pending, files.target);
    }
    // Done after the swap. If a step above throws, downloadCandidate removes the archive instead.
    QFile::remove(files.download);
    co_return std::nullopt;
}

} // namespace

// Returns once the response head is in, with the body still to come. The raw pointer carries
// ownership: the caller must wrap it with own() at once, or the reply is neither aborted nor
// deleted.
QCoro::Task<QNetworkReply*> BinaryDownloader::requestCandidate(QUrl url)
{
    // The first address meets the same two rules as each redirect, before a request is sent.
    if (url.scheme() != QLatin1String("https"))
        throw RequestFailure(QStringLiteral("Address %1 refused: only https is allowed")
                                 .arg(url.toString(QUrl::RemoveUserInfo)));
    if (!isAllowed(url, url))
        throw RequestFailure(QStringLiteral("Address %1 refused: host is not pinned")
                                 .arg(url.toString(QUrl::RemoveUserInfo)));
    const QUrl finalUrl = co_await resolveRedirects(url);
    QNetworkRequest request(finalUrl);
    // The redirects are already resolved. One that turns up now isn't followed and shows as a
    // status other than 200, so it can't lead past the address checks.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("User-Agent", userAgent().toUtf8());
    ReplyPtr reply = own(m_http->get(request));
    if (!co_await awaitReply(reply.get(), ReplyWait::head, responseTimeout))
        throw TimeoutException(QStringLiteral("Binary CDN did not respond within 30 seconds."), responseTimeout);
    // Up to here the owner aborts the reply on a throw; from here on the caller does.
    co_return reply.release();
}

// Runs one mirror from request to installed file. Failures of the request are worded as "Request
// failed for ...", later errors go through classifyFailure, and verdicts on size, digest or
// signature are passed on word for word. A failure becomes an error event here, which lets
// download() go on to the next mirror.
QCoro::Task<BinaryDownloadProgress> BinaryDownloader::downloadCandidate(QUrl url, BinaryInfo info, QString binDir,
                                                                        SignatureCheck check, BinaryProgressSink sink,
                                                                        BinaryDownloadCancelled cancelled)
{
    // Unlike in download(), the sink is called without a test and must not be empty; download()
    // passes its filter.
    const auto emitEvent = [&](const BinaryDownloadProgress& event) {
        sink(event);
        return event;
    };
    const QString name = binaryDisplayName(info.type);
    emitEvent(BinaryDownloadProgress::starting());
    // mkpath also succeeds when the directory is already there.
    if (!QDir().mkpath(binDir))
        co_return emitEvent(BinaryDownloadProgress::failed(classifyFailure(
            name, FileSystemException(QStringLiteral("Cannot create directory"), binDir).toString())));

    // Request phase.
    std::optional<QString> requestFailure;
    // Starts empty but with the deleter in place, since a unique_ptr with a function pointer as
    // deleter can't be default-constructed.
    ReplyPtr reply = own(nullptr);
    try {
        reply = own(co_await requestCandidate(url));
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            throw RequestFailure(reply->errorString());
        // Nothing but 200 will do: a 206 would bring part of a file and a 302 no file.
        if (status.toInt() != 200)
            requestFailure = QStringLiteral("HTTP %1").arg(status.toInt());
    } catch (const TimeoutException&) {
        requestFailure = QStringLiteral("timeout");
    } catch (const Exception& e) {
        requestFailure = e.message();
    } catch (const std::exception& e) {
        requestFailure = QString::fromUtf8(e.what());
    }
    if (requestFailure)
        co_return emitEvent(
            BinaryDownloadProgress::failed(QStringLiteral("Request failed for %1: %2.").arg(name, *requestFailure)));

    // Built from the candidate's address, not the final one, so that cleanupFailedCandidate can
    // find the same files again.
    const CandidateFiles files = candidateFiles(info, binDir, url);
    std::optional<QString> failure;  // an emitted verdict (size, digest, signature)
    std::optional<QString> crash;    // an error's text, classified below
    try {
        // A missing length header reads as 0, which then stands for "unknown" in the events and in
        // receiveBody's messages.
        const qint64 total = qMax<qint64>(0, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
        // This is where a running transfer asks whether it was cancelled, so the question comes as
        // bytes arrive. Once the body is complete, the checks and the swap run through without
        // asking again.
        const auto progress = [&emitEvent, &reply, &cancelled, total](qint64 written, qint64) {
            // Abandoned: the reply ends as aborted, and the partial file goes with the candidate.
            // Queued: the reader is inside the reply's own signal here.
            if (cancelled && cancelled()) {
                if (reply && !reply->isFinished())
                    QMetaObject::invokeMethod(reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
                return;
            }
            emitEvent(BinaryDownloadProgress::downloading(written, total));
        };
        co_await receiveBody(reply.get(), info, name, files.download, total, stallTimeout, progress);
        // The network side is finished, so the reply is let go before the slow hashing and
        // extraction.
        reply.reset();

        failure = co_await verifyDownload(files.download, info, name);
        // Each step runs only if the one before gave no verdict, so nothing is extracted or
        // installed before size and digest have matched.
        if (!failure && !info.isArchive) {
            failure = co_await installDirect(files, check);
        } else if (!failure) {
            emitEvent(BinaryDownloadProgress::extracting());
            failure = co_await installFromArchive(files, info, check);
        }
    } catch (const SizeRefused& e) {
        // A size verdict travels as an exception because it ends the transfer in the middle. It
        // goes to failure, not crash, and so keeps its wording.
        failure = e.message();
        reply.reset();
        QFile::remove(files.download);
    } catch (const StateError& e) {
        crash = e.message();
    } catch (const RequestFailure& e) {
        crash = e.message();
    } catch (const std::exception& e) {
        crash = errorText(e);
    }
    if (crash) {
        // The reply is dropped before the file is removed, so a transfer that still runs is
        // stopped first.
        reply.reset();
        QFile::remove(files.download);
        co_return emitEvent(BinaryDownloadProgress::failed(classifyFailure(name, *crash)));
    }
    // Verdicts skip classifyFailure, which would otherwise replace one that happened to contain a
    // word such as "timeout".
    if (failure)
        co_return emitEvent(BinaryDownloadProgress::failed(*failure));
    co_return emitEvent(BinaryDownloadProgress::completed());
}

// Removes the temporary files a failed mirror may have left; live executables aren't touched. It
// logs what can't be removed and doesn't throw, so that a stubborn leftover doesn't keep the next
// mirror from being tried.
void BinaryDownloader::cleanupFailedCandidate(const BinaryInfo& info, const QString& binDir, const QString& url) const
{
    const QDir dir(binDir);
    QStringList paths{
        dir.filePath(binaryExecutableName(info.type) + archiveExtensionOf(url) + QStringLiteral(".download")),
        dir.filePath(binaryExecutableName(info.type) + QStringLiteral(".pending"))};
    if (info.type == BinaryType::ffmpeg)
        paths << dir.filePath(ffprobeExecutableName() + QStringLiteral(".pending"));
    for (const QString& path : paths) {
        QFile file(path);
        if (file.exists() && !file.remove())
            binaryLog(QStringLiteral("⚠️ [BinaryDownloader] Could not clean failed candidate artifact %1: %2")
                          .arg(path, file.errorString()));
    }
}

// Moves the old file aside, puts the new one in its place and, if that fails, moves the old one
// back before passing the error on. Source and target must lie on the same file system.
void BinaryDownloader::installDirectBinaryAtomically(const QString& source, const QString& target)
{
    const QString backup = target + QStringLiteral(".replace-backup");
    // A backup from an earlier run would stand in the way. If it can't be deleted, this throws
    // while the target is still in place.
    deleteIfPresent(backup);
    bool backedUp = false;
    // On a first install there is nothing to keep, and backedUp stays false so that no restore is
    // tried.
    if (QFileInfo::exists(target)) {
        renamePath(target, backup);
        backedUp = true;
    }
    try {
        renamePath(source, target);
    } catch (...) {
        if (backedUp && !QFileInfo::exists(target))
            renamePath(backup, target);
        throw;
    }
    // The result is ignored because the new file is already live; a backup that stays behind is
    // deleted by the next install.
    if (backedUp)
        QFile::remove(backup);
}

// Swaps two files so that they change together. Both old files are set aside before the first new
// one moves in, and the two arrays record how far each got, so that the undo reverses just what
// was done.
void BinaryDownloader::installFfmpegPairAtomically(const QString& ffmpegSource, const QString& ffprobeSource,
                                                   const QString& ffmpegTarget, const QString& ffprobeTarget)
{
    const QString targets[2] = {ffmpegTarget, ffprobeTarget};
    const QString sources[2] = {ffmpegSource, ffprobeSource};
    bool backedUp[2] = {false, false};
    bool installed[2] = {false, false};
    try {
        for (int i = 0; i < 2; ++i) {
            const QString backup = targets[i] + QStringLiteral(".replace-backup");
            deleteIfPresent(backup);
            if (QFileInfo::exists(targets[i])) {
                renamePath(targets[i], backup);
                backedUp[i] = true;
            }
        }
        for (int i = 0; i < 2; ++i) {
            renamePath(sources[i], targets[i]);
            installed[i] = true;
        }
    } catch (...) {
        // If the second new file can't be moved in, the first is removed and its backup restored,
        // and the second gets its backup back. If setting aside the second old file failed, that
        // one was never moved and is skipped.
        for (int i = 0; i < 2; ++i) {
            if (!backedUp[i] && !installed[i])
                continue;
            // Also applies when there was no older file: the new one goes, so that half a pair
            // isn't left behind.
            if (QFileInfo::exists(targets[i]))
                QFile::remove(targets[i]);
            if (backedUp[i]) {
                // A failed restore is logged, not thrown, so that the other file still gets its
                // turn and the caller receives the error that started the undo.
                try {
                    renamePath(targets[i] + QStringLiteral(".replace-backup"), targets[i]);
                } catch (const std::exception& e) {
                    binaryLog(QStringLiteral("⚠️ [BinaryDownloader] Could not restore %1: %2")
                                  .arg(targets[i], QString::fromUtf8(e.what())));
                }
            }
        }
        throw;
    }
    // The backups go once both new files are live; until then the undo needs them.
    for (const QString& target : targets)
        QFile::remove(target + QStringLiteral(".replace-backup"));
}

} // namespace tarvo
