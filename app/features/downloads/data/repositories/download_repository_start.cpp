// Starting an existing record on its engine: native direct jobs with the follower that writes
// their outcome, and gallery-dl runs with the monitor that turns their files into records.

#include "features/downloads/data/repositories/download_repository_impl.h"
#include "features/downloads/domain/entities/playlist_group_ids.h"

#include "core/logging/app_logger.h"
#include "core/logging/redacted_log.h"
#include "core/utils/file_utils.h"
#include "features/downloads/data/datasources/direct_download_workspace.h"
#include "features/downloads/domain/entities/download_mapper.h"
#include "features/downloads/domain/entities/gallery_download_plan.h"
#include "features/downloads/domain/services/download_control_rules.h"
#include "features/downloads/domain/services/downloaded_content_kind.h"
#include "features/vault/domain/rules/vault_error_code.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <algorithm>

namespace tarvo {

namespace dc = download_control;

namespace {

// The attribute tells the compiler that control does not come back, so callers use this as a guard
// and go on to dereference what they have just tested, as startGalleryDownload does with its plan.
[[noreturn]] void downloadFailure(const QString& message) { AppException::download(message).raise(); }

// "<title> (n/of)", joined: a title may hold "%1" of its own.
QString galleryItemTitle(const QString& title, qint64 n, qint64 of)
{
    // A title "50%1 off" with n = 3 and of = 12 gives "50%1 off (3/12)". Filled in through arg(),
    // the "%1" inside the title would itself be taken for a placeholder.
    return title + QStringLiteral(" (") + QString::number(n) + QLatin1Char('/') + QString::number(of) + QLatin1Char(')');
}

// The item numbers a browser selection names: "all", or "browser-items:" with ascending numbers
// inside the expected count; none for anything else.
std::optional<QList<int>> browserSelection(const GalleryDownloadPlan& plan)
{
    // A selection exists only for collections of 2 to 96 items. For a plan outside that range the
    // result is empty, so galleryItemMapHolds turns down any item map that comes with it.
    if (plan.expectedItemCount < 2 || plan.expectedItemCount > 96)
        return std::nullopt;
    const QString range = plan.range.value_or(QString());
    if (range == QLatin1String("all")) {
        QList<int> all;
        for (int i = 1; i <= plan.expectedItemCount; ++i)
            all << i;
        return all;
    }
    static const QString prefix = QStringLiteral("browser-items:");
    if (!range.startsWith(prefix))
        return std::nullopt;
    QList<int> numbers;
    // With 8 expected items, "browser-items:2,5,7" gives {2, 5, 7}. A bare "browser-items:" splits
    // into one empty part, which is not a number, so the whole range is refused.
    for (const QString& part : range.mid(prefix.size()).split(QLatin1Char(','))) {
        bool ok = false;
        const int n = part.toInt(&ok);
        // The first number is compared with 0 and each later one with its predecessor, so numbers
        // start at 1 and cannot repeat: "5,2" and "5,5" are both refused. One bad part rejects the
        // whole range rather than being skipped. keepGalleryRemainder has to write its ranges in
        // this form for a retry to be accepted.
        if (!ok || n <= (numbers.isEmpty() ? 0 : numbers.last()) || n > plan.expectedItemCount)
            return std::nullopt;
        numbers << n;
    }
    if (numbers.isEmpty())
        return std::nullopt;
    return numbers;
}

// A browser collection reports which of the selected items it delivered and which failed: each
// selected number exactly once, and one delivered number per file.
bool galleryItemMapHolds(const GalleryDlDownloadComplete& complete, const GalleryDownloadPlan& plan)
{
    const std::optional<QList<int>> selection = browserSelection(plan);
    // The optionals are tested before they are dereferenced, so the order of these conditions
    // matters. The last one, as many delivered numbers as files, is what lets
    // harvestGalleryOutputs pair file i with number i.
    bool valid = complete.completedItemIndices && complete.failedItemIndices && complete.expectedItemCount
                 && *complete.expectedItemCount == plan.expectedItemCount && selection
                 && complete.completedItemIndices->size() == complete.files.size();
    if (!valid)
        return false;
    const QList<int>& delivered = *complete.completedItemIndices;
    const QList<int>& failed = *complete.failedItemIndices;
    QSet<int> seen;
    // The comma expression records the number only when every earlier test held, and then yields
    // true. After the first mismatch valid stays false and the short circuit stops further
    // inserts.
    for (int n : delivered)
        valid = valid && !seen.contains(n) && selection->contains(n) && (seen.insert(n), true);
    QSet<int> failedSeen;
    for (int n : failed)
        valid = valid && !failedSeen.contains(n) && !seen.contains(n) && selection->contains(n)
                && (failedSeen.insert(n), true);
    // No number was counted twice and each one belongs to the selection, so equal sizes mean full
    // coverage. For {2, 5, 7} with 2 and 7 delivered and 5 failed, 2 + 1 = 3 holds; if 5 appeared
    // in neither list, 2 + 0 would not match 3.
    return valid && seen.size() + failedSeen.size() == selection->size();
}

} // namespace

// One usable file of a gallery run, with its absolute path and its size when it was checked.
struct DownloadRepositoryImpl::GalleryOutput {
    // The 1-based number within the browser collection; empty when the run reported no item map.
    std::optional<int> item;
    QString path;
    qint64 size = 0;
};

// The files a gallery run left that are media, and the item numbers still to fetch.
struct DownloadRepositoryImpl::GalleryHarvest {
    QList<GalleryOutput> outputs;
    // Starts as the numbers the run reported as failed and grows by those whose file turned out
    // missing, empty or no media. Without an item map it stays empty.
    QList<int> remaining;
    // Why the first file that was no media was turned down.
    std::optional<QString> rejection;
};

DownloadRepositoryImpl::GalleryHarvest DownloadRepositoryImpl::harvestGalleryOutputs(const GalleryDlDownloadComplete& complete,
                                                                                     qint64 downloadId)
{
    GalleryHarvest harvest;
    harvest.remaining = complete.failedItemIndices.value_or(QList<int>{});
    // A server may answer a media link with a page or an error object that the run saves as
    // if it were the file: such a file is no result, and is not left behind as one.
    for (qsizetype i = 0; i < complete.files.size(); ++i) {
        // Indexing with i is valid because completeGalleryDownload has already put any item map
        // through galleryItemMapHolds, which demands as many numbers as files.
        const std::optional<int> item =
            complete.completedItemIndices ? std::optional<int>(complete.completedItemIndices->at(i)) : std::nullopt;
        const QFileInfo info(complete.files[i]);
        std::optional<QString> notMedia;
        // Missing and empty files are not inspected for their kind; they leave notMedia unset and
        // fall to the size test below. They therefore never set the rejection reason, and the
        // caller reports them as missing or empty instead.
        if (info.exists() && info.size() > 0)
            notMedia = DownloadedContent::rejectionReason(info.absoluteFilePath());
        if (notMedia) {
            appLogger().warning(
                QStringLiteral("[gallery-dl] Download %1 output is no media (%2); removed").arg(downloadId).arg(*notMedia));
            if (!QFile::remove(info.absoluteFilePath()))
                appLogger().warning(
                    QStringLiteral("[gallery-dl] Could not remove the rejected output of download %1").arg(downloadId));
            if (!harvest.rejection)
                harvest.rejection = notMedia;
        }
        // The test on notMedia is needed besides the other two: QFileInfo caches what it has read,
        // so after the removal above it may still report the file as present and non-empty. A
        // turned-down file with an item number is queued for another fetch; one without a number
        // is just dropped.
        if (info.exists() && info.size() > 0 && !notMedia)
            harvest.outputs.append({item, info.absoluteFilePath(), info.size()});
        else if (item)
            harvest.remaining << *item;
    }
    return harvest;
}

// ---- native samples --------------------------------------------------------------------------

void NativeSampleQueue::push(NativeDownloadProgress sample)
{
    // The sample is stored before the waiter is woken, so the resumed next() finds it. If nobody
    // is waiting, it stays queued until the next call.
    m_samples.push_back(std::move(sample));
    wake();
}

void NativeSampleQueue::end()
{
    // Ending does not discard queued samples; next() still hands those out before it reports the
    // end.
    m_ended = true;
    wake();
}

void NativeSampleQueue::wake()
{
    if (!m_waiting)
        return;
    // The waiting follower resumes from the event loop, never inside the poll's own callback.
    std::shared_ptr<QPromise<void>> waiting = std::move(m_waiting);
    // The member is cleared before the timer fires. A second push() in between then finds no
    // waiter and returns, instead of finishing the same promise twice.
    m_waiting.reset();
    QTimer::singleShot(0, [waiting] { waiting->finish(); });
}

// Returns samples in arrival order, then nullopt once the queue has ended and is drained. It is
// made for a single consumer: each wait stores its own promise in m_waiting, so a second
// simultaneous wait would replace the first one's promise and leave that caller suspended.
QCoro::Task<std::optional<NativeDownloadProgress>> NativeSampleQueue::next()
{
    // The condition is tested again after every wake-up, since waking only says that something
    // changed and not what.
    while (m_samples.empty() && !m_ended) {
        m_waiting = std::make_shared<QPromise<void>>();
        m_waiting->start();
        QFuture<void> arrival = m_waiting->future();
        co_await arrival;
    }
    if (m_samples.empty())
        co_return std::nullopt;
    NativeDownloadProgress sample = std::move(m_samples.front());
    m_samples.pop_front();
    co_return sample;
}

// ---- start -----------------------------------------------------------------------------------

QCoro::Task<Result<void>> DownloadRepositoryImpl::startDownload(qint64 downloadId, DownloadStartOptions options)
{
    // The lease lives in this coroutine's frame, so it is held across every step of the start and
    // let go when the start returns.
    std::shared_ptr<void> lease;
    if (m_deps.workAdmission) {
        // An empty lease means that admission is closed. The caller gets a failed Result and the
        // record is not touched, so the same start can be asked for again later.
        lease = m_deps.workAdmission->tryAcquireForNewDownload();
        if (!lease)
            co_return Result<void>::failure(
                DownloadException(AppException::download(QStringLiteral("process_work_admission_closed_for_update"))));
    }
    // startAdmitted reports refusals by throwing, while callers of startDownload expect a Result;
    // runCatching sits between the two. The arguments are captured by value because the body is a
    // coroutine that suspends.
    std::function<QCoro::Task<void>()> body = [this, downloadId, options] { return startAdmitted(downloadId, options); };
    QCoro::Task<Result<void>> run = runCatching<void>(std::move(body));
    co_return co_await run;
}

QCoro::Task<void> DownloadRepositoryImpl::guardVaultDispatch(const DownloadEntity& download)
{
    // Without a vault admission service no check is made. Otherwise a refusal arrives as an
    // exception from the awaited call and stops startAdmitted before it has looked at any engine.
    if (!m_deps.vaultAdmission)
        co_return;
    QCoro::Task<void> admitting = m_deps.vaultAdmission->validateBound(download.id, download.savePath);
    co_await admitting;
}

// Picks the engine for a record. An existing daemon link is looked at first and decides alone;
// after that the download method chooses between the gallery run, a refusal and the native path.
// No status has been changed when an engine branch is entered: each branch claims the record
// itself.
QCoro::Task<void> DownloadRepositoryImpl::startAdmitted(qint64 downloadId, DownloadStartOptions options)
{
    const DownloadEntity download = co_await requireDownload(downloadId);
    const bool vault = dc::looksLikeVaultInboxPath(download.savePath);
    co_await guardVaultDispatch(download);
    QFuture<std::optional<db::DownloadEngineLink>> linkRead = m_local.getDaemonOwnership(downloadId);
    const std::optional<db::DownloadEngineLink> link = co_await linkRead;
    // Every path through this block returns or throws. A record linked to the daemon must not fall
    // through to the engines below, or two of them could fetch the same download.
    if (link) {
        if (vault)
            downloadFailure(QStringLiteral("Vault downloads cannot be started by the daemon."));
        if (!link->engineJobId) {
            // The create command was prepared but its job never confirmed: create it under the
            // same command, which the daemon recognises.
            if (!m_deps.daemon)
                downloadFailure(QStringLiteral("TR Download Manager service is unavailable"));
            const std::optional<NativeDownloadDaemonCreateOutcome> created =
                co_await createDaemonJob(download, link->commandId);
            // Empty means that the claim was lost or a cancellation won. createDaemonJob has
            // logged either case, and neither is an error for the caller.
            if (!created)
                co_return;
        }
        appLogger().info(QStringLiteral("[TDM] Download %1 remains daemon-owned").arg(downloadId));
        co_return;
    }
    const QString& method = download.downloadMethod;
    if (method == download_method::gallerydl) {
        co_await startGalleryDownload(download, options.galleryCookiesFile, options.galleryCookiesFromBrowser,
                                      options.proxyUrl, options.galleryCookiesFileLease);
        co_return;
    }
    // This refusal leaves the record's status alone, because the caller took the wrong route and
    // the download itself has not failed. An unknown method, in contrast, is written to the record
    // as a failure before the exception is raised.
    if (dc::isYtDlpMethod(method)) {
        appLogger().warning(QStringLiteral("⚠️ Download %1 uses yt-dlp but startDownload() was called.").arg(downloadId));
        downloadFailure(QStringLiteral("yt-dlp downloads are handled by usecase, not repository"));
    }
    if (!dc::isNativeMethod(method)) {
        const QString message = QStringLiteral("Unsupported download method: ") + method;
        appLogger().error(QStringLiteral("❌ ") + message);
        co_await failBody(downloadId, message, std::nullopt, std::nullopt);
        downloadFailure(message);
    }
    co_await startNative(download, options, vault);
}

// Moves the record to downloading only if its status is still a startable one at that moment. The
// status read earlier may be outdated after the awaits in between, so the returned bool decides;
// on false, callers log and leave without an error.
QCoro::Task<bool> DownloadRepositoryImpl::claimDirectStart(qint64 downloadId)
{
    const QList<DownloadStatus> startable = statusesIn(DownloadStatusSet::startable);
    co_return co_await m_local.transitionDownloadStatusIfCurrent(startable, downloadId, DownloadStatus::downloading);
}

// Tells whether the daemon can take a plain download without losing anything the record or the
// options ask for. Every doubt answers false, which sends the download to the engine in this
// process.
bool DownloadRepositoryImpl::canClaimDaemonDirectDownload(const DownloadEntity& download,
                                                          const DownloadStartOptions& options) const
{
    if (!m_deps.daemonDirectEngineEnabled || !m_deps.daemon)
        return false;
    // startNative stores this folder when it opens a workspace. A record that has one may hold
    // partial data from an earlier start, which is resumed in this process.
    if (download.tempDirPath && !download.tempDirPath->isEmpty())
        return false;
    if (dc::looksLikeVaultInboxPath(download.savePath))
        return false;
    if (download.downloadMethod != download_method::native || download.browserIntentId || download.sectionStartMs ||
        download.sectionEndMs)
        return false;
    // claimAndCreateDirectJob has no parameter for a speed limit or a proxy, so a download that
    // needs either stays here. A limit below 1 counts as no limit and a blank proxy as no proxy.
    if ((options.maxSpeedBytes && *options.maxSpeedBytes >= 1) || (options.proxyUrl && !options.proxyUrl->trimmed().isEmpty()))
        return false;
    // Strict parsing refuses a malformed address instead of repairing it. Addresses with a user
    // name or password, or with a fragment, also stay with this process.
    const QUrl url(download.url, QUrl::StrictMode);
    if (!url.isValid() || url.authority().isEmpty() || !url.userInfo().isEmpty() || url.hasFragment())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QCoro::Task<std::optional<NativeDownloadDaemonCreateOutcome>>
DownloadRepositoryImpl::createDaemonJob(DownloadEntity download, QString commandId)
{
    const qint64 downloadId = download.id;
    // The claim comes before the daemon call, so a record that stopped being startable gets no
    // job. From here on, every way out has to leave the record in a state that matches what is
    // running.
    if (!co_await claimDirectStart(downloadId)) {
        appLogger().info(QStringLiteral("[TDM] Start skipped because download %1 is no longer startable.").arg(downloadId));
        co_return std::nullopt;
    }
    std::optional<NativeDownloadDaemonCreateOutcome> created;
    std::optional<QString> createFailure;
    std::exception_ptr thrown;
    try {
        const QString outputPath = QDir(download.savePath).filePath(download.filename);
        created = co_await m_deps.daemon->claimAndCreateDirectJob(commandId, downloadId, download.browserIntentId,
                                                                  outputPath, download.url);
    } catch (const std::exception& e) {
        // C++ does not allow co_await inside a catch handler. The message and the exception are
        // kept so that the failure can be written after the block and the original exception
        // thrown on from there.
        createFailure = readableMessage(e);
        thrown = std::current_exception();
    }
    if (createFailure) {
        // Claimed but not handed over: fail the record rather than leave it downloading with
        // nothing running. The prepared link stays, so a later start creates the job under the
        // same command.
        co_await failBody(downloadId, *createFailure, std::nullopt, std::nullopt);
        std::rethrow_exception(thrown);
    }
    // A cancellation may have arrived while the job was being created, when there was no confirmed
    // job to stop. The status is therefore read once more and the new job is cancelled here; the
    // empty result tells the caller to do nothing further.
    const std::optional<DownloadEntity> now = co_await findDownload(downloadId);
    if (now && now->status == DownloadStatus::cancelled) {
        co_await m_deps.daemon->cancel(downloadId);
        appLogger().info(QStringLiteral("[TDM] Cancel won while download %1 was starting.").arg(downloadId));
        co_return std::nullopt;
    }
    co_return created;
}

// Settles the request context first, then offers the download to the daemon, and otherwise runs it
// on the engine in this process. The in-process path claims the record, opens a workspace, starts
// the engine, looks again for a cancellation and finally leaves a follower running that writes the
// outcome.
QCoro::Task<void> DownloadRepositoryImpl::startNative(DownloadEntity download, DownloadStartOptions options, bool vault)
{
    const qint64 downloadId = download.id;
    const bool oneShot = download.downloadMethod == download_method::nativePostOnce;
    // A download with a browser request context stays with this process: the daemon would fetch
    // it without the headers and cookies it needs.
    std::optional<BrowserDirectRequestContext> context;
    if (m_deps.directRequestVault) {
        QCoro::Task<std::optional<BrowserDirectRequestContext>> taking =
            oneShot ? m_deps.directRequestVault->consumeOneShotPost(downloadId, download.url)
                    : m_deps.directRequestVault->read(downloadId, download.url);
        context = co_await taking;
    }
    // Raised before any claim, so the record keeps its status. It also guarantees that context is
    // set wherever oneShot is true, which the request setup below relies on.
    if (oneShot && !context)
        downloadFailure(QStringLiteral("The one-shot browser POST request is no longer available."));
    if (!context && canClaimDaemonDirectDownload(download, options)) {
        // The command id is made once per new job and handed to the daemon. When a start finds a
        // link without a job id, startAdmitted passes the stored id to createDaemonJob instead of
        // making another.
        const QString commandId = QStringLiteral("tdm-create-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const std::optional<NativeDownloadDaemonCreateOutcome> created = co_await createDaemonJob(download, commandId);
        if (!created)
            co_return;
        // The priority may have changed while the job was being created, so it is read again; the
        // earlier value serves only if the record can no longer be found.
        const std::optional<DownloadEntity> now = co_await findDownload(downloadId);
        const int priority = now ? now->priority : download.priority;
        // Only the sign counts: -3 sends 10, 5 sends 90, and 0 sends nothing, which leaves the job
        // at the priority it was created with.
        if (priority != 0)
            co_await m_deps.daemon->setPriority(downloadId, priority < 0 ? 10 : 90);
        appLogger().info(QStringLiteral("[TDM] Download %1 claimed by daemon (job: %2, revision: %3)")
                             .arg(downloadId)
                             .arg(created->job.jobId)
                             .arg(created->job.revision));
        co_return;
    }
    std::optional<QString> cookieHeader;
    std::optional<QString> headersJson;
    if (context) {
        QJsonObject headers;
        // The cookie travels in its own field of the request and is kept out of the JSON headers,
        // so it is not passed twice. The comparison is case-sensitive and matches the lower-case
        // name.
        for (const auto& [name, value] : context->headersForUrl(download.url)) {
            if (name == QLatin1String("cookie"))
                cookieHeader = value;
            else
                headers.insert(name, value);
        }
        // A cookie among the headers wins, then the cookies stored in the context, and last the
        // header the context derives for this address.
        if (!cookieHeader)
            cookieHeader = context->cookies ? context->cookies : context->cookieHeaderForUrl(download.url);
        if (!headers.isEmpty())
            headersJson = QString::fromUtf8(QJsonDocument(headers).toJson(QJsonDocument::Compact));
    }
    const QString nativeId = DownloadNativeDataSource::generateNativeId(download.url, download.filename);
    // The last point at which the start can be dropped without a trace: up to here neither a
    // workspace nor an engine job exists for it.
    if (!co_await claimDirectStart(downloadId)) {
        appLogger().info(QStringLiteral("Start skipped because download %1 is no longer startable.").arg(downloadId));
        co_return;
    }
    // Once claimed, a start that cannot go on fails the record (its workspace kept for a later
    // start) instead of leaving it downloading with nothing running.
    std::optional<QString> workspaceFolder;
    QString transferFile;
    std::optional<qint64> resumeOffset;
    std::optional<QString> startFailure;
    std::exception_ptr thrown;
    try {
        const DirectDownloadWorkspace workspace = DirectDownloadWorkspace::open(
            !oneShot && download.downloadedBytes > 0, downloadId, download.filename, download.tempDirPath, download.savePath);
        workspaceFolder = workspace.folder();
        transferFile = workspace.transferFile();
        // The folder is stored before the engine starts. If the transfer breaks off, the next
        // start gets it back through tempDirPath and can find the partial file.
        co_await m_local.updateTempDirPath(downloadId, workspace.folder());
        // The offset comes from the file on disk and not from the recorded count, which is written
        // at most about once a second and can lag. If the record says 4000000 bytes and the file
        // holds 4300000, the transfer resumes at 4300000. A one-shot request has no offset, as it
        // cannot be continued.
        if (!oneShot && download.downloadedBytes >= 1 && QFileInfo::exists(transferFile))
            resumeOffset = QFileInfo(transferFile).size();
        NativeDirectDownloadRequest request;
        request.cookieHeader = cookieHeader;
        request.headersJson = headersJson;
        // The stored method and body go out as one request, so the transfer must not be split into
        // segments that would each send it. The context is certain to be set here because a
        // one-shot start without one has already been refused.
        if (oneShot) {
            request.segments = 1;
            request.requestMethod = context->method;
            request.requestBodyBase64 = context->bodyBase64;
        }
        request.nativeId = nativeId;
        request.outputPath = transferFile;
        request.proxyUrl = options.proxyUrl;
        request.url = download.url;
        if (m_deps.userAgents)
            request.userAgent = m_deps.userAgents->getRandomUserAgent();
        request.resumeOffset = resumeOffset;
        if (options.maxSpeedBytes && *options.maxSpeedBytes >= 1)
            request.maxSpeedBytes = options.maxSpeedBytes;
        co_await m_deps.native->startDownload(request);
    } catch (const std::exception& e) {
        startFailure = readableMessage(e);
        thrown = std::current_exception();
    }
    // Recording happens outside the handler because co_await is not allowed in it. The exception
    // is rethrown afterwards, so the caller learns of the failure as well as the record.
    if (startFailure) {
        // A conditional's temporary inside a co_await expression is destroyed twice by g++ 12.
        const QString stored = RedactedLog(vault).text(*startFailure, QStringLiteral("vault_download_failed"));
        co_await failBody(downloadId, stored, std::nullopt, std::nullopt);
        std::rethrow_exception(thrown);
    }

    // Covers a cancellation that came between the claim and the engine's start. Since no follower
    // exists yet, the engine job has to be stopped and cleaned up here.
    const std::optional<DownloadEntity> now = co_await findDownload(downloadId);
    if (now && now->status == DownloadStatus::cancelled) {
        try {
            co_await m_deps.native->cancelDownload(nativeId);
        } catch (const Exception& e) {
            // The engine may no longer know the job by the time it is cancelled. That is the
            // wanted end state, so this one message is accepted and anything else is passed on.
            if (!e.toString().toLower().contains(QLatin1String("download not found")))
                throw;
        }
        co_await m_deps.native->cleanupDownload(nativeId);
        appLogger().info(QStringLiteral("Cancel won while download %1 was starting.").arg(downloadId));
        co_return;
    }
    RedactedLog(vault).info(
        QStringLiteral("Download %1 started on the native engine (job %2)%3")
            .arg(downloadId)
            .arg(nativeId)
            .arg(resumeOffset ? QStringLiteral(" (resuming from %1 bytes)").arg(*resumeOffset) : QString()),
        QStringLiteral("Download %1 started on the native engine").arg(downloadId));
    // A QCoro task starts at once and keeps running when its handle is dropped, so the start
    // returns while the follower goes on. The follower takes its arguments by value because it
    // outlives this frame. workspaceFolder is set here, since a failed open would have left
    // through the rethrow above.
    QCoro::Task<void> follower = followNativeProgress(downloadId, nativeId, vault, *workspaceFolder, transferFile);
    Q_UNUSED(follower);
}

// Consumes the engine's samples one at a time and turns the terminal one into the record's final
// state. Nobody awaits it, so it has to deal with its own exceptions. The two coroutines and the
// listener share the queue through a shared_ptr, which keeps it alive until the last of them is
// done.
QCoro::Task<void> DownloadRepositoryImpl::followNativeProgress(qint64 downloadId, QString nativeId, bool vault,
                                                               QString workspaceFolder, QString transferFile)
{
    // The listener only queues samples; each one is handled, writes awaited, in arrival order.
    auto samples = std::make_shared<NativeSampleQueue>();
    // False on a terminal sample tells the watcher that no more are wanted.
    DownloadNativeDataSource::ProgressListener listener = [samples](const NativeDownloadProgress& p) {
        samples->push(p);
        return !p.isTerminal();
    };
    // Runs beside the loop below and feeds it through the queue. The loop learns of the watcher's
    // end from the queue, not from this handle.
    QCoro::Task<void> watching = watchNative(nativeId, listener, samples);
    Q_UNUSED(watching);
    // Starting at the epoch makes the first downloading sample due for writing at once.
    QDateTime lastWrite = QDateTime::fromMSecsSinceEpoch(0);
    std::optional<QString> error;
    QString vaultCode;
    try {
        while (true) {
            const std::optional<NativeDownloadProgress> sample = co_await samples->next();
            if (!sample)
                break;
            // Terminal statuses leave the loop after their handling. A status that none of the
            // branches names is passed over and the next sample awaited.
            const QString& status = sample->status;
            if (status == QLatin1String("downloading")) {
                if (m_deps.progressRegistry)
                    m_deps.progressRegistry->recordLiveProgress(downloadId, sample->downloadedBytes, sample->totalBytes, 0);
                const QDateTime now = m_deps.clock->now();
                // The live registry gets every downloading sample, the database at most one per
                // second. Samples at 0, 400, 900 and 1100 ms lead to writes at 0 and 1100 ms.
                if (lastWrite.msecsTo(now) >= 1000) {
                    lastWrite = now;
                    QFuture<void> write =
                        m_local.updateDownloadProgressWithTotal(downloadId, sample->downloadedBytes, 0, sample->totalBytes);
                    co_await write;
                }
            } else if (status == QLatin1String("completed")) {
                co_await completeNative(downloadId, nativeId, vault, workspaceFolder, transferFile, *sample);
                break;
            } else if (status == QLatin1String("failed")) {
                QString message = sample->errorMessage.value_or(QString()).trimmed();
                if (message.isEmpty())
                    message = QStringLiteral("Download failed");
                // The job ended either way: it is let go even when its failure could not be written.
                std::optional<QString> unrecorded;
                try {
                    co_await failBody(downloadId, message, std::nullopt, std::nullopt);
                } catch (const std::exception& e) {
                    unrecorded = readableMessage(e);
                }
                if (unrecorded)
                    RedactedLog(vault).warning(
                        QStringLiteral("Could not record the failure of download %1").arg(downloadId),
                        QStringLiteral("Could not record the failure of a Vault download"), *unrecorded);
                co_await m_deps.native->cleanupDownload(nativeId);
                break;
            } else if (status == QLatin1String("cancelled")) {
                co_await m_local.updateDownloadStatus(downloadId, DownloadStatus::cancelled);
                // The record is read for the intent id and address under which its browser secrets
                // are kept. If it is gone, the deletion goes ahead with the download id alone.
                const std::optional<DownloadEntity> cancelled = co_await findDownload(downloadId);
                const std::optional<QString> intentId = cancelled ? cancelled->browserIntentId : std::nullopt;
                const std::optional<QString> url = cancelled ? std::optional<QString>(cancelled->url) : std::nullopt;
                QCoro::Task<void> forgetting = deleteBrowserSecrets(intentId, downloadId, url);
                co_await forgetting;
                co_await m_deps.native->cleanupDownload(nativeId);
                break;
            }
        }
    } catch (const std::exception& e) {
        // The code is taken inside the handler, where std::current_exception() still refers to
        // this exception. The writing waits until after the block because it needs co_await.
        error = readableMessage(e);
        vaultCode = vaultErrorCode(std::current_exception());
    }
    if (error) {
        RedactedLog(vault).error(QStringLiteral("Native progress monitoring failed for download %1").arg(downloadId),
                                 QStringLiteral("Native progress monitoring failed for a Vault download: ") + vaultCode,
                                 *error);
        try {
            const QString stored = RedactedLog(vault).text(QStringLiteral("Progress monitoring failed: ") + *error,
                                                           QStringLiteral("vault_progress_failed_") + vaultCode);
            co_await failBody(downloadId, stored, std::nullopt, std::nullopt);
        } catch (...) {
            // Recording the failure failed too; the record stays as it was.
        }
    }
}

// Runs the engine's poll and reports its end to the queue. An exception becomes an ordinary
// "failed" sample, so the follower has one path for a failed transfer and a failed poll.
QCoro::Task<void> DownloadRepositoryImpl::watchNative(QString nativeId, DownloadNativeDataSource::ProgressListener listener,
                                                      std::shared_ptr<NativeSampleQueue> samples)
{
    try {
        co_await m_deps.native->watchProgress(nativeId, listener);
    } catch (const std::exception& e) {
        NativeDownloadProgress failed;
        failed.status = QStringLiteral("failed");
        failed.errorMessage = QStringLiteral("Progress poll error: ") + readableMessage(e);
        samples->push(failed);
    }
    // Comes after the push, and next() drains the queue before reporting the end, so a poll error
    // still reaches the follower. Without this call a follower waiting on an empty queue would
    // never resume.
    samples->end();
}

// Takes a finished transfer from its workspace to the save folder and completes the record. The
// order is: check the file, move it, store its location, commit the status, then clear what only
// an unfinished download needs. Each return also has the engine clean up its job.
QCoro::Task<void> DownloadRepositoryImpl::completeNative(qint64 downloadId, QString nativeId, bool vault,
                                                         QString workspaceFolder, QString transferFile,
                                                         NativeDownloadProgress sample)
{
    const std::optional<DownloadEntity> record = co_await findDownload(downloadId);
    if (!record) {
        co_await commitCompletionIfActive(downloadId, sample.downloadedBytes, sample.totalBytes);
        co_await m_deps.native->cleanupDownload(nativeId);
        co_return;
    }
    const QFileInfo transfer(transferFile);
    if (!transfer.exists() || transfer.size() <= 0) {
        RedactedLog(vault).error(QStringLiteral("Native download output is missing or empty: ") + transferFile,
                                 QStringLiteral("Native download output is missing or empty"));
        const DownloadErrorCode code = transfer.exists() ? DownloadErrorCode::ffmpegError : DownloadErrorCode::pathNotFound;
        co_await m_local.failDownload(downloadId,
                                      storedDownloadFailure(vault, code,
                                                            QStringLiteral("Download completed but output file is missing "
                                                                           "or empty")));
        co_await m_deps.native->cleanupDownload(nativeId);
        co_return;
    }
    // A cancellation that came in before this read wins over the finished transfer: the file is
    // not promoted and the status stays.
    if (record->status == DownloadStatus::cancelled) {
        co_await m_deps.native->cleanupDownload(nativeId);
        co_return;
    }
    const DirectDownloadWorkspace workspace =
        DirectDownloadWorkspace::open(false, downloadId, record->filename, workspaceFolder, record->savePath);
    const QString promoted = workspace.promote(record->savePath, record->filename);
    const QFileInfo output(promoted);
    // Name and folder are taken from the path that promote() returned, which need not be the name
    // asked for. They are stored before the commit, so that the record read next already carries
    // the final location.
    co_await m_local.updateLocation(downloadId, output.fileName(), output.absolutePath());
    const std::optional<DownloadEntity> moved = co_await findDownload(downloadId);
    // False means that the record was no longer active when the commit was tried. The workspace
    // path and the browser secrets are then left as they are.
    if (!co_await commitCompletionIfActive(downloadId, output.size(), output.size(), std::nullopt, moved)) {
        co_await m_deps.native->cleanupDownload(nativeId);
        co_return;
    }
    // rmdir() removes a directory only if it is empty. If something is left in it, the call fails
    // and the record keeps the path, so the folder can still be found.
    if (QDir().rmdir(workspaceFolder))
        co_await m_local.updateTempDirPath(downloadId, std::nullopt);
    QCoro::Task<void> forgetting = deleteBrowserSecrets(record->browserIntentId, downloadId, record->url);
    co_await forgetting;
    co_await m_deps.native->cleanupDownload(nativeId);
    appLogger().info(QStringLiteral("Native download %1 completed").arg(downloadId));
}

// ---- gallery run -----------------------------------------------------------------------------

QCoro::Task<void> DownloadRepositoryImpl::startGalleryDownload(DownloadEntity download,
                                                               std::optional<QString> cookiesFile,
                                                               std::optional<QString> cookiesFromBrowser,
                                                               std::optional<QString> proxyUrl,
                                                               std::shared_ptr<const CookieFileLease> cookiesLease)
{
    const qint64 downloadId = download.id;
    const std::optional<GalleryDownloadPlan> plan = GalleryDownloadPlan::tryFromJsonString(download.executionPlanJson);
    // Without a readable plan there is nothing to tell the run what to fetch. The record is marked
    // failed and the caller gets the same message.
    if (!plan) {
        const QString message = galleryReplayUnavailableMessage(download.errorMessage);
        co_await m_local.updateDownloadStatus(downloadId, DownloadStatus::failed, message);
        downloadFailure(message);
    }
    // A proxy stored in the plan replaces the one given with this start, so a retry goes out the
    // same way as the run it repeats.
    if (plan->hasProxySnapshot)
        proxyUrl = plan->proxyUrl;
    if (m_gallery->activeMonitors.contains(downloadId)) {
        appLogger().info(QStringLiteral("[gallery-dl] Download %1 already has an active monitor.").arg(downloadId));
        co_return;
    }
    // Entered before the first co_await, so a second start that comes in while the claim is
    // suspended finds it and leaves. Every way out that starts no monitor has to remove it again,
    // or later starts would be turned away as already monitored.
    m_gallery->activeMonitors.insert(downloadId);
    bool claimed = false;
    try {
        // The claim keeps the record's message: a retry's first failure stays on it.
        const QList<DownloadStatus> startable = statusesIn(DownloadStatusSet::startable);
        claimed = co_await m_local.transitionDownloadStatusIfCurrent(startable, downloadId, DownloadStatus::downloading,
                                                                     download.errorMessage);
    } catch (...) {
        m_gallery->activeMonitors.remove(downloadId);
        throw;
    }
    if (!claimed) {
        m_gallery->activeMonitors.remove(downloadId);
        appLogger().info(QStringLiteral("[gallery-dl] Start skipped because download %1 is no longer startable.").arg(downloadId));
        co_return;
    }
    // Set after the claim succeeded, unlike activeMonitors, which already covers the attempt.
    // isGalleryRunning answers from this set.
    m_gallery->running.insert(downloadId);
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // All entries must be in place before the monitor is called. It begins to run inside that call
    // and clears them when it ends; an entry added afterwards could outlive the run. The future is
    // what pauseGalleryDownload waits on.
    m_gallery->monitors.insert(downloadId, done->future());
    QCoro::Task<void> monitor =
        runGalleryMonitor(download, *plan, cookiesFile, cookiesFromBrowser, proxyUrl, done, std::move(cookiesLease));
    Q_UNUSED(monitor);
}

QCoro::Task<void> DownloadRepositoryImpl::runGalleryMonitor(DownloadEntity download, GalleryDownloadPlan plan,
                                                            std::optional<QString> cookiesFile,
                                                            std::optional<QString> cookiesFromBrowser,
                                                            std::optional<QString> proxyUrl,
                                                            std::shared_ptr<QPromise<void>> done,
                                                            std::shared_ptr<const CookieFileLease> cookiesLease)
{
    // A local reference keeps the shared run state alive until the cleanup below is done, however
    // long the run takes.
    const std::shared_ptr<GalleryRunState> state = m_gallery;
    const qint64 downloadId = download.id;
    try {
        co_await monitorGalleryDownload(download, plan, cookiesFile, cookiesFromBrowser, proxyUrl);
    } catch (...) {
        // The monitor records its own failures.
    }
    // The run has ended: its cookie file goes now.
    cookiesLease.reset();
    // The entries go before the promise is finished, so whoever waits on the future finds the
    // download no longer listed. This is reached on failure too, because the handler above
    // swallows everything; otherwise a pause would wait without end.
    state->monitors.remove(downloadId);
    state->activeMonitors.remove(downloadId);
    state->running.remove(downloadId);
    done->finish();
}

// Stopped means being paused, cancelled or deleted. The pausing mark is tested first because the
// record does not show a pause until the run has wound down.
QCoro::Task<bool> DownloadRepositoryImpl::isGalleryDownloadStopped(qint64 downloadId)
{
    if (m_gallery->pausing.contains(downloadId))
        co_return true;
    const std::optional<DownloadEntity> now = co_await findDownload(downloadId);
    co_return !now || now->status == DownloadStatus::cancelled;
}

// Records a failure unless the download was stopped meanwhile, so an error caused by cancelling or
// pausing a run does not overwrite the state the user asked for. The stored message is built from
// the record's earlier error and the latest one, and the latest is passed on separately as well.
QCoro::Task<void> DownloadRepositoryImpl::failGallery(DownloadEntity download, QString latest,
                                                      std::optional<DownloadErrorCode> code)
{
    QCoro::Task<bool> checking = isGalleryDownloadStopped(download.id);
    if (co_await checking)
        co_return;
    const QString message = galleryFailureMessage(download.errorMessage, latest);
    QCoro::Task<void> failing = failBody(download.id, message, latest, code);
    co_await failing;
}

GalleryDlDownloadRequest DownloadRepositoryImpl::galleryRequest(const DownloadEntity& download,
                                                                const GalleryDownloadPlan& plan,
                                                                const std::optional<QString>& cookiesFile,
                                                                const std::optional<QString>& cookiesFromBrowser,
                                                                const std::optional<QString>& proxyUrl) const
{
    GalleryDlDownloadRequest request;
    request.url = download.url;
    request.outputDir = download.savePath;
    // pauseGalleryDownload derives the same name from the plan and the id to find the run it has
    // to cancel. Both places must go on using the same derivation.
    request.outputFilename = plan.outputFilenameForDownload(download.id);
    request.range = plan.range;
    request.expectedItemCount = plan.expectedItemCount;
    request.imageOnly = plan.imageOnly;
    request.videoOnly = plan.videoOnly;
    request.cookiesFile = cookiesFile;
    request.cookiesFromBrowser = cookiesFromBrowser;
    request.proxyUrl = proxyUrl;
    request.ffmpegPath = m_deps.ytDlp->ffmpegPath();
    request.audioFormat = plan.audioFormat;
    request.audioBitrateKbps = plan.audioBitrateKbps;
    return request;
}

// Awaits one gallery run and sorts its final event: pausing, stopped, error or complete, in that
// order. The order matters, because a run that is being stopped may well end in an error or even
// complete.
QCoro::Task<void> DownloadRepositoryImpl::monitorGalleryDownload(DownloadEntity download, GalleryDownloadPlan plan,
                                                                 std::optional<QString> cookiesFile,
                                                                 std::optional<QString> cookiesFromBrowser,
                                                                 std::optional<QString> proxyUrl)
{
    const qint64 downloadId = download.id;
    std::optional<QString> monitorError;
    try {
        const GalleryDlDownloadRequest request = galleryRequest(download, plan, cookiesFile, cookiesFromBrowser, proxyUrl);
        // Progress is only logged, not stored. It arrives as a fraction, so 0.42 is shown as 42%.
        // Returning true lets the run go on; stopping goes through the cancel call instead.
        GalleryDlProgressSink sink = [downloadId](const GalleryDlProgressUpdate& p) {
            appLogger().debug(QStringLiteral("[gallery-dl] Download %1: %2% %3")
                                  .arg(downloadId)
                                  .arg(qRound(p.progress * 100))
                                  .arg(p.currentFile));
            return true;
        };
        QCoro::Task<GalleryDlFinalEvent> run = m_deps.galleryDl->downloadWithProgress(request, sink);
        const GalleryDlFinalEvent event = co_await run;
        // During a pause the result is dropped and no status is written. pauseGalleryDownload
        // waits for this monitor to end and then sets the status itself.
        if (m_gallery->pausing.contains(downloadId))
            co_return;
        // Awaited on its own line: g++ 12 destroys the task of a co_await inside "||" once too often.
        bool stopped = std::holds_alternative<GalleryDlDownloadCancelled>(event);
        if (!stopped)
            stopped = co_await isGalleryDownloadStopped(downloadId);
        if (stopped) {
            co_await m_local.updateDownloadStatus(downloadId, DownloadStatus::cancelled);
            co_return;
        }
        if (const auto* error = std::get_if<GalleryDlDownloadError>(&event)) {
            // Named first: a conditional's temporary inside a co_await expression is destroyed twice by g++ 12.
            const QString latest = error->message.isEmpty() ? QStringLiteral("No files downloaded") : error->message;
            QCoro::Task<void> failing = failGallery(download, latest);
            co_await failing;
            co_return;
        }
        QCoro::Task<void> completing = completeGalleryDownload(download, plan, std::get<GalleryDlDownloadComplete>(event));
        co_await completing;
    } catch (const std::exception& e) {
        monitorError = readableMessage(e);
    }
    // Exceptions from the run and from completing its files both end here, outside the handler so
    // that the failure can be awaited.
    if (monitorError) {
        appLogger().error(QStringLiteral("[gallery-dl] Download %1 monitor failed").arg(downloadId), *monitorError);
        QCoro::Task<void> failing = failGallery(download, QStringLiteral("Gallery download failed: ") + *monitorError);
        co_await failing;
    }
}

QCoro::Task<void> DownloadRepositoryImpl::completeGalleryDownload(const DownloadEntity& download,
                                                                  const GalleryDownloadPlan& plan,
                                                                  const GalleryDlDownloadComplete& complete)
{
    const qint64 downloadId = download.id;
    if (complete.files.isEmpty()) {
        QCoro::Task<void> failing = failGallery(download, QStringLiteral("No files downloaded"));
        co_await failing;
        co_return;
    }
    // A single part of the item map is enough to require all of it. A partly filled map would
    // otherwise leave files without numbers, or failed items that no retry fetches.
    const bool carriesMap = complete.completedItemIndices || complete.failedItemIndices || complete.expectedItemCount;
    if (carriesMap && !galleryItemMapHolds(complete, plan)) {
        QCoro::Task<void> failing = failGallery(download, QStringLiteral("Browser collection returned an invalid item map"));
        co_await failing;
        co_return;
    }
    GalleryHarvest harvest = harvestGalleryOutputs(complete, downloadId);
    // The reason for a rejection is given only when nothing usable is left. If other files are
    // good, the rejected item counts among the remaining ones, provided the run reported numbers.
    if (harvest.outputs.isEmpty() && harvest.rejection) {
        QCoro::Task<void> failing = failGallery(download, *harvest.rejection, DownloadErrorCode::contentUnavailable);
        co_await failing;
        co_return;
    }
    if (harvest.outputs.isEmpty()) {
        QCoro::Task<void> failing = failGallery(download, QStringLiteral("Downloaded files missing or empty"));
        co_await failing;
        co_return;
    }
    qint64 total = 0;
    for (const GalleryOutput& o : harvest.outputs)
        total += o.size;
    std::sort(harvest.remaining.begin(), harvest.remaining.end());
    appLogger().info(QStringLiteral("[gallery-dl] Download %1 completed %2 file(s) (%3)")
                         .arg(downloadId)
                         .arg(harvest.outputs.size())
                         .arg(FileUtils::formatBytes(total)));
    const QString titleBase = download.title.value_or(QString()).isEmpty()
                                  ? QFileInfo(download.filename).completeBaseName()
                                  : *download.title;
    const std::optional<int> expected = complete.expectedItemCount;
    // This test has to precede the one for a single file. With 3 items expected, one delivered and
    // two remaining, there is also just one output, and completing the record for it would lose
    // the other two. Without a remainder, one output completes the record itself and several
    // replace it with a record each.
    if (expected && *expected == plan.expectedItemCount && !harvest.remaining.isEmpty()) {
        QCoro::Task<void> keeping =
            keepGalleryRemainder(download, plan, harvest.outputs, harvest.remaining, titleBase, *expected);
        co_await keeping;
        co_return;
    }
    if (harvest.outputs.size() == 1) {
        QCoro::Task<void> completing = completeSingleGalleryOutput(download, harvest.outputs.first(), titleBase, expected);
        co_await completing;
        co_return;
    }
    QCoro::Task<void> replacing = replaceWithGalleryItems(download, complete, harvest.outputs, total, titleBase);
    co_await replacing;
}

QCoro::Task<bool> DownloadRepositoryImpl::createGalleryItem(const DownloadEntity& download, const GalleryOutput& o,
                                                            QString title, QString label, QString failureName)
{
    // The new record gets no execution plan, as its file already exists and it is completed right
    // after creation. False means that either step failed; the file stays on disk in both cases.
    CreateDownloadRequest item;
    item.url = download.url;
    item.title = title;
    item.filename = QFileInfo(o.path).fileName();
    item.savePath = download.savePath;
    item.platform = download.platform;
    item.downloadMethod = download_method::gallerydl;
    item.thumbnail = download.thumbnail;
    item.uploader = download.uploader;
    item.qualityLabel = label;
    const Result<DownloadEntity> created = co_await createDownload(item);
    if (created.isFailure()) {
        appLogger().error(QStringLiteral("[gallery-dl] Could not create record for %1.").arg(failureName),
                          created.exceptionOrNull()->toString());
        co_return false;
    }
    // The size stands for both the downloaded and the total bytes, so the record shows as fully
    // fetched.
    const Result<void> completed = co_await completeDownload(created.dataOrNull()->id, o.size, o.size);
    co_return completed.isSuccess();
}

QCoro::Task<void> DownloadRepositoryImpl::keepGalleryRemainder(const DownloadEntity& download,
                                                               const GalleryDownloadPlan& plan,
                                                               const QList<GalleryOutput>& outputs,
                                                               QList<int> remaining, const QString& titleBase,
                                                               int expected)
{
    const qint64 downloadId = download.id;
    for (const GalleryOutput& o : outputs) {
        const int n = o.item.value_or(0);
        QCoro::Task<bool> made =
            createGalleryItem(download, o, galleryItemTitle(titleBase, n, expected), QStringLiteral("%1/%2").arg(n).arg(expected),
                              QStringLiteral("browser item %1").arg(n));
        // An item whose record could not be made counts as not delivered, so a retry fetches it
        // again instead of leaving a file that the list does not show.
        if (!co_await made)
            remaining << n;
    }
    // browserSelection accepts strictly ascending numbers only. Sorting and removing duplicates
    // keeps the new range readable for the retry: {7, 2, 7} becomes {2, 7} and then
    // "browser-items:2,7".
    std::sort(remaining.begin(), remaining.end());
    remaining.erase(std::unique(remaining.begin(), remaining.end()), remaining.end());
    QStringList numbers;
    for (int n : remaining)
        numbers << QString::number(n);
    const GalleryDownloadPlan narrowed = plan.withRange(QStringLiteral("browser-items:") + numbers.join(QLatin1Char(',')));
    // The narrowed plan is stored before the status turns to failed. A retry started on seeing
    // that status then reads the new range and does not fetch the delivered items again.
    co_await m_local.updateExecutionPlanJson(downloadId, narrowed.toJsonString());
    // With 8 expected and {2, 7} remaining, the text reads "Downloaded 6/8 files" and names 2
    // remaining. The numbers keep referring to the whole collection, also after several retries.
    co_await m_local.updateDownloadStatus(downloadId, DownloadStatus::failed,
                                          QStringLiteral("Downloaded %1/%2 files. Retry downloads only the %3 remaining file(s).")
                                              .arg(expected - remaining.size())
                                              .arg(expected)
                                              .arg(remaining.size()));
}

QCoro::Task<void> DownloadRepositoryImpl::completeSingleGalleryOutput(const DownloadEntity& download,
                                                                      const GalleryOutput& only, const QString& titleBase,
                                                                      std::optional<int> expected)
{
    const qint64 downloadId = download.id;
    if (co_await isGalleryDownloadStopped(downloadId))
        co_return;
    // A single file with an item number belongs to a collection, for instance the last item of a
    // retry, so its title says which one it is: item 5 of 8 gets "(5/8)". A plain single download
    // keeps its title.
    if (only.item && expected) {
        DownloadMetadataUpdate update;
        update.title = galleryItemTitle(titleBase, *only.item, *expected);
        co_await updateDownloadMetadata(downloadId, update);
    }
    const Result<void> completed = co_await completeDownload(downloadId, only.size, only.size, QFileInfo(only.path).fileName());
    if (completed.isFailure()) {
        QCoro::Task<void> failing = failGallery(download, QStringLiteral("Could not finalize gallery download record"));
        co_await failing;
    }
}

QCoro::Task<void> DownloadRepositoryImpl::replaceWithGalleryItems(const DownloadEntity& download,
                                                                  const GalleryDlDownloadComplete& complete,
                                                                  const QList<GalleryOutput>& outputs, qint64 total,
                                                                  const QString& titleBase)
{
    const qint64 downloadId = download.id;
    const std::optional<int> expected = complete.expectedItemCount;
    if (co_await isGalleryDownloadStopped(downloadId))
        co_return;
    // The parent is completed before it is deleted, which settles the race with a cancellation in
    // one conditional step. If that fails because the record was cancelled, the fetched files are
    // discarded; if it is inactive for another reason, they stay.
    QFuture<bool> completeAll = m_local.completeDownloadIfActive(downloadId, total, total, std::nullopt);
    if (!co_await completeAll) {
        const std::optional<DownloadEntity> now = co_await findDownload(downloadId);
        if (now && now->status == DownloadStatus::cancelled)
            for (const GalleryOutput& o : outputs)
                deleteCancelledOperationOutput(download, o.path);
        co_return;
    }
    const Result<void> replaced = co_await deleteDownload(downloadId, false, false);
    if (replaced.isFailure()) {
        QCoro::Task<void> failing = failGallery(download, QStringLiteral("Could not replace the gallery download record"));
        co_await failing;
        co_return;
    }
    // The files of one Instagram post or collection stay together as one group in the list.
    std::optional<QString> group;
    if (expected && download.platform.trimmed().toLower() == QLatin1String("instagram") && m_deps.playlistContext)
        group = batchDownloadGroupId(QStringLiteral("instagram_%1").arg(downloadId));
    int n = 0;
    for (const GalleryOutput& o : outputs) {
        ++n;
        // All items share one address, so the group is stamped again before each record is
        // created. The position is zero-based: item 5 gets 4, and without an item number the
        // running count n is used in its place.
        if (group)
            m_deps.playlistContext->stampBatch({download.url}, *group, {{download.url, o.item.value_or(n) - 1}},
                                               titleBase);
        // With an item map, title and label show the place in the collection, such as 5/8. Without
        // one they count the files at hand, so three outputs become 1/3, 2/3 and 3/3.
        const bool itemized = complete.completedItemIndices.has_value() && expected;
        const QString title = itemized ? galleryItemTitle(titleBase, o.item.value_or(n), *expected)
                                       : galleryItemTitle(titleBase, n, outputs.size());
        const QString label = itemized ? QStringLiteral("%1/%2").arg(o.item.value_or(n)).arg(*expected)
                                       : QStringLiteral("%1/%2").arg(n).arg(outputs.size());
        QCoro::Task<bool> made = createGalleryItem(download, o, title, label, QStringLiteral("output %1").arg(n));
        const bool created = co_await made;
        // A creation that failed may leave its stamp waiting under the shared address. It is
        // cleared so that the next record with that address does not take it over.
        if (!created && group && m_deps.playlistContext->hasPendingUrl(download.url))
            m_deps.playlistContext->clearForUrls({download.url}, *group);
    }
}

// Stops the run, waits until its monitor has finished, and only then records the pause. Waiting
// first makes sure that the monitor has no writes left that could follow the pause.
QCoro::Task<void> DownloadRepositoryImpl::pauseGalleryDownload(DownloadEntity download)
{
    const qint64 downloadId = download.id;
    // A second pause of the same download joins the first and ends with the same outcome,
    // including its exception. The shared_ptr is copied because the first caller removes the map
    // entry before it finishes the promise.
    if (const auto running = m_gallery->pauses.find(downloadId); running != m_gallery->pauses.end()) {
        const std::shared_ptr<GalleryRunState::Pause> shared = *running;
        QFuture<void> joined = shared->done.future();
        co_await joined;
        if (shared->failure)
            std::rethrow_exception(shared->failure);
        co_return;
    }
    const std::optional<GalleryDownloadPlan> plan = GalleryDownloadPlan::tryFromJsonString(download.executionPlanJson);
    if (!plan)
        downloadFailure(galleryReplayUnavailableMessage(download.errorMessage));
    auto pause = std::make_shared<GalleryRunState::Pause>();
    pause->done.start();
    m_gallery->pauses.insert(downloadId, pause);
    // Set before the cancel call, since the run may end while that call is still pending. The
    // monitor has to see the mark by then, or it would record the ending as a cancellation or
    // failure.
    m_gallery->pausing.insert(downloadId);
    const std::shared_ptr<GalleryRunState> state = m_gallery;
    std::exception_ptr failure;
    try {
        co_await m_deps.galleryDl->cancelDownloadForPlan(plan->outputFilenameForDownload(downloadId), plan->range, download.url);
        // The future is copied out of the map because runGalleryMonitor removes the entry while
        // this coroutine waits. No entry means that the run has already ended.
        if (const auto monitor = state->monitors.find(downloadId); monitor != state->monitors.end()) {
            QFuture<void> finished = *monitor;
            co_await finished;
        }
        co_await commitPauseUnlessCompleted(downloadId);
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached on success and failure alike. A mark left behind would make isGalleryDownloadStopped
    // report this download as stopped in every later run.
    state->pausing.remove(downloadId);
    if (state->pauses.value(downloadId) == pause)
        state->pauses.remove(downloadId);
    // Stored before the promise is finished, because joined callers read it as soon as they
    // resume.
    pause->failure = failure;
    pause->done.finish();
    if (failure)
        std::rethrow_exception(failure);
}

// True from a successful claim until the monitor has ended, which includes the time a pause spends
// waiting for the run to wind down.
bool DownloadRepositoryImpl::isGalleryRunning(qint64 downloadId) const { return m_gallery->running.contains(downloadId); }

} // namespace tarvo
