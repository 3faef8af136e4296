/*
 * Wraps one YouTube download run so that its partial bytes can be reused, checked and put back.
 * begin checks whose bytes the folder holds, copies the partials and records a running attempt.
 * Afterwards failed or succeeded closes that same attempt, which is the last one in the receipt.
 * The receipt lives in the workspace, while the sidecar and partials are looked up in the run
 * folder, a subfolder for an HLS fallback. failed also returns the error with added details that
 * describe what recovery is possible.
 */
#include "features/downloads/data/datasources/youtube_workspace_recovery.h"

#include "core/logging/app_logger.h"
#include "core/utils/platform_detector.h"
#include "features/downloads/data/datasources/yt_dlp_identity_sidecar.h"
#include "features/downloads/data/datasources/yt_dlp_workspace.h"
#include "features/downloads/domain/recovery/youtube_recovery_details.h"
#include "features/downloads/domain/recovery/youtube_url.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace tarvo {

namespace {

using Details = YouTubeRecoveryDetails;

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Narrower than hasWorkingMediaPartial: "v.mp4.part-Frag7" counts as a partial there but gets no
// checkpoint here, as it does not end in ".part".
bool isWorkingPartialName(const QString& name)
{
    return !name.contains(QLatin1String(YouTubeRecoveryCheckpoint::kSuffix)) && name.endsWith(QLatin1String(".part"));
}

// Whether a sidecar describes bytes of this download and this video.
bool sidecarMatches(const YtDlpIdentitySidecar& sidecar, const YtDlpDownloadRequest& request)
{
    if (sidecar.downloadId != request.downloadId)
        return false;
    const auto theirs = PlatformDetector::extractYouTubeVideoId(sidecar.url);
    const auto ours = PlatformDetector::extractYouTubeVideoId(request.url);
    // Comparing ids lets two address forms of one video match. When only one side has an id, the
    // two differ; the plain address comparison is left for when neither has one.
    if (theirs || ours)
        return theirs == ours;
    return sidecar.url == request.url;
}

// A format id as yt-dlp names formats; anything that could read as selector syntax is not pinned.
bool isPlainFormatId(const QString& id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.=-]{1,64}$"));
    return pattern.match(id).hasMatch();
}

YtDlpException identityGuard(const QString& message, YtDlpException::Details details)
{
    details.insert(QLatin1String(Details::kSource), QLatin1String(Details::kIdentityGuardSource));
    return YtDlpException(YtDlpErrorType::unknown, message, details);
}

} // namespace

// begin reads youtubeAttempt without checking it, so this must have returned true for the request
// first.
bool YouTubeWorkspaceRecovery::appliesTo(const YtDlpDownloadRequest& request)
{
    return request.youtubeAttempt && !request.skipDownload && YouTubeUrl::isYouTube(request.url);
}

YouTubeWorkspaceRecovery YouTubeWorkspaceRecovery::begin(const YtDlpDownloadRequest& request, const QString& workspace,
                                                         bool reused)
{
    YouTubeWorkspaceRecovery recovery;
    recovery.m_request = request;
    recovery.m_workspace = workspace;
    const bool hlsFallback = request.youtubeHlsFallback;
    const YouTubeAttempt attempt = *request.youtubeAttempt;
    recovery.m_runDir = workspace;
    if (hlsFallback) {
        recovery.m_runDir = QDir(workspace).filePath(QLatin1String(kHlsFallbackFolder));
        // mkpath also succeeds when the path is a link to an existing folder, so the link check
        // has to follow it.
        if (!QDir().mkpath(recovery.m_runDir) || QFileInfo(recovery.m_runDir).isSymLink())
            throw YtDlpException(YtDlpErrorType::unknown, QStringLiteral("The HLS fallback folder could not be made"));
    }

    // The bytes already here must be this download's and this video's; another video's bytes are
    // left as they are and the run does not start.
    std::optional<YtDlpIdentitySidecar> sidecar;
    if (reused) {
        sidecar = YtDlpIdentitySidecar::read(recovery.m_runDir);
        const qint64 partial = YtDlpWorkspace::partialBytesInDirectory(recovery.m_runDir);
        // Only a sidecar that contradicts the request stops the run. With none at all the run goes
        // on, but no formats are pinned.
        if (sidecar && !sidecarMatches(*sidecar, request)) {
            YtDlpException::Details details{{QLatin1String(Details::kPartialBytes), QString::number(partial)},
                                            {QLatin1String(Details::kHttpRecoveryHandled), flag(false)},
                                            {QLatin1String(Details::kIdentitySidecarValid), flag(false)}};
            throw identityGuard(QStringLiteral("The download folder holds partial bytes of another video; they were kept "
                                               "and this run did not start."),
                                details);
        }
        // HLS formats are chosen afresh by the fallback; direct partials fix their formats.
        if (sidecar && !hlsFallback && attempt.transport == YouTubeTransport::direct && !sidecar->declaresHls() &&
            std::all_of(sidecar->formatIds.begin(), sidecar->formatIds.end(), isPlainFormatId))
            recovery.m_pinned = sidecar->formatIds;
    }

    std::optional<YouTubeRecoveryReceipt> existing = reused ? YouTubeRecoveryReceipt::read(workspace) : std::nullopt;
    // A receipt of another download is dropped whole, so its chain id, indexes and cycle do not
    // carry over.
    if (existing && existing->operationId != request.downloadId)
        existing.reset();
    YouTubeRecoveryReceipt& receipt = recovery.m_receipt;
    if (existing)
        receipt = *existing;
    receipt.operationId = request.downloadId;
    receipt.tempDir = workspace;
    // The request's chain id wins, then the one already in the receipt, and only then is a new one
    // made. A UUID without braces has 36 hex digits and hyphens, which isValidChainId accepts.
    if (request.youtubeRecoveryChainId && YouTubeRecoveryReceipt::isValidChainId(*request.youtubeRecoveryChainId))
        receipt.recoveryChainId = *request.youtubeRecoveryChainId;
    else if (!existing)
        receipt.recoveryChainId = QUuid::createUuid().toString(QUuid::WithoutBraces);

    const YouTubeRecoveryAttemptReceipt* last = receipt.lastAttempt();
    // The index must exceed the last recorded one or read would refuse the receipt. A request
    // index of 1 after a last index of 4 gives 5; a negative one with no history gives 0.
    recovery.m_index = std::max(request.youtubeProcessAttemptIndex, 0);
    if (last)
        recovery.m_index = std::max(recovery.m_index, last->processAttemptIndex + 1);

    YouTubeRecoveryAttemptReceipt entry;
    entry.processAttemptIndex = recovery.m_index;
    entry.authMode = attempt.authMode;
    entry.transport = hlsFallback ? YouTubeTransport::hls : attempt.transport;
    // The cycle carries over from the last attempt and rises by one only when the request asks for
    // it, so it never falls within a receipt.
    entry.cycle = last ? last->cycle + (request.newHttpRecoveryCycle ? 1 : 0) : 0;

    const bool reusesPartials = reused && YouTubeRecoveryCheckpoint::hasWorkingMediaPartial(recovery.m_runDir);
    const bool followsCheckpointedFailure =
        last && last->outcome == YouTubeRecoveryAttemptOutcome::failed && !last->checkpoints.isEmpty();
    // Reusing direct partials counts as a refresh only when the caller is past its first attempt
    // or the last recorded one failed with checkpoints. Partials found by a first attempt with no
    // such failure are simply continued.
    const bool refresh = !hlsFallback && entry.transport == YouTubeTransport::direct && reusesPartials &&
                         (request.youtubeProcessAttemptIndex > 0 || followsCheckpointedFailure);
    // The order decides when several cases hold: a refresh with attempt index 1 is recorded as
    // "locator_refresh", so it counts towards the limit. When no case holds, the default "initial"
    // stays.
    if (hlsFallback)
        entry.reason = QStringLiteral("hls_fallback");
    else if (refresh)
        entry.reason = QStringLiteral("locator_refresh");
    else if (attempt.index == 1)
        entry.reason = QStringLiteral("auth_switch");

    if (reusesPartials && entry.transport == YouTubeTransport::direct) {
        // Bytes a crashed or spoiled run left short of the last checkpoints are put back first.
        if (followsCheckpointedFailure && !passedCheckpoints(workspace, last->checkpoints) &&
            YouTubeRecoveryCheckpoint::restore(last->checkpoints, workspace))
            appLogger().warning(QStringLiteral("[yt-dlp] Partial bytes behind their checkpoint were restored"));
        // Must come after the restore. The copies use the same file names each time, so copying
        // first would overwrite a good checkpoint with the shorter bytes.
        entry.checkpoints = checkpointWorkingPartials(workspace, recovery.m_runDir);
        recovery.m_startCheckpoints = entry.checkpoints;
    }
    // Appending can move or drop list elements, so last must not be used from here on.
    receipt.append(entry);
    // Counted after the append, so this run is included and the first refresh of a cycle has
    // number 1.
    if (refresh)
        recovery.m_refreshNumber = receipt.locatorRefreshesUsedForAuthMode(attempt.authMode);
    // Written before the run, while the outcome is still running, so an interrupted run leaves its
    // attempt and checkpoints on record. A failed write is logged and does not stop the run.
    recovery.writeReceipt();
    return recovery;
}

// Joins the pinned ids in sidecar order, so "137" and "140" become "137+140". isPlainFormatId
// admits no "+", so an id can't bring in a join of its own.
std::optional<QString> YouTubeWorkspaceRecovery::pinnedFormat() const
{
    if (m_pinned.isEmpty())
        return std::nullopt;
    return m_pinned.join(QLatin1Char('+'));
}

// begin has appended an attempt, so the list is not empty here.
YouTubeRecoveryAttemptReceipt& YouTubeWorkspaceRecovery::current()
{
    return m_receipt.attempts.last();
}

bool YouTubeWorkspaceRecovery::writeReceipt()
{
    if (!m_receipt.write(m_workspace)) {
        appLogger().warning(QStringLiteral("[yt-dlp] Could not write the recovery receipt"));
        return false;
    }
    return true;
}

QList<YouTubeRecoveryCheckpointEntry> YouTubeWorkspaceRecovery::checkpointWorkingPartials(const QString& workspace,
                                                                                         const QString& folder)
{
    QList<YouTubeRecoveryCheckpointEntry> entries;
    const QString root = QFileInfo(workspace).canonicalFilePath();
    const QString base = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || base.isEmpty())
        return entries;
    const QString hlsFolder = QDir(root).filePath(QLatin1String(kHlsFallbackFolder));
    QDirIterator it(base, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    QStringList working;
    while (it.hasNext()) {
        const QString path = it.next();
        // A run in the workspace itself must not copy the HLS folder's partials, which belong to
        // another run. When that folder is the one asked for, nothing is skipped.
        if (base != hlsFolder && path.startsWith(hlsFolder + QLatin1Char('/')))
            continue;
        if (isWorkingPartialName(it.fileName()) && it.fileInfo().size() > 0)
            working << QDir(root).relativeFilePath(path);
    }
    // The directory walk promises no order; sorting makes the entries come out the same for the
    // same files.
    working.sort();
    for (const QString& relative : working) {
        const auto path = YouTubeRecoveryCheckpoint::resolveInside(root, relative);
        if (!path)
            continue;
        const QFileInfo saved(*path + QLatin1String(YouTubeRecoveryCheckpoint::kSuffix));
        // A copy of equal size is taken as current and reused, which saves copying the file again.
        // Any other size leads to a new copy.
        if (saved.isFile() && !saved.isSymLink() && saved.size() == QFileInfo(*path).size()) {
            entries.append({relative, relative + QLatin1String(YouTubeRecoveryCheckpoint::kSuffix), saved.size()});
            continue;
        }
        // A partial that can't be copied is left out of the list, so the result may cover fewer
        // files than the folder holds.
        if (const auto entry = YouTubeRecoveryCheckpoint::create(root, relative))
            entries.append(*entry);
    }
    return entries;
}

// Compares totals, not single files. Checkpoints of 100 and 50 bytes need more than 150 now: 100
// and 50 give false, 100 and 51 give true. An empty list gives false, as 0 is not above 0.
bool YouTubeWorkspaceRecovery::passedCheckpoints(const QString& workspace,
                                                 const QList<YouTubeRecoveryCheckpointEntry>& entries)
{
    qint64 saved = 0;
    qint64 now = 0;
    for (const auto& entry : entries) {
        saved += entry.checkpointBytes;
        qint64 size = 0;
        if (const auto working = YouTubeRecoveryCheckpoint::resolveInside(workspace, entry.workingRelativePath))
            size = QFileInfo(*working).size();
        // A part that finished was renamed to its final name: all of its bytes arrived.
        const QString finished = entry.workingRelativePath.chopped(qMin<qsizetype>(5, entry.workingRelativePath.size()));
        // The five characters cut off above are ".part", so "v.mp4.part" is looked up as "v.mp4".
        // Other names are cut as well, but the result is used only under this test.
        if (entry.workingRelativePath.endsWith(QLatin1String(".part")))
            if (const auto done = YouTubeRecoveryCheckpoint::resolveInside(workspace, finished);
                done && QFileInfo(*done).isFile())
                size = std::max(size, QFileInfo(*done).size());
        now += size;
    }
    return now > saved;
}

YtDlpException::Details YouTubeWorkspaceRecovery::recoveryDetails(bool sidecarValid, bool receiptValid, bool looksLike403,
                                                                  qint64 partialBytes,
                                                                  const std::optional<QString>& source) const
{
    const YouTubeRecoveryAttemptReceipt& attempt = m_receipt.attempts.last();
    // An attempt without checkpoints counts as not valid, and one bad entry makes the whole set
    // invalid. A missing copy has size 0, which differs from the recorded size of at least 1.
    bool checkpointValid = !attempt.checkpoints.isEmpty();
    for (const auto& entry : attempt.checkpoints) {
        const auto path = YouTubeRecoveryCheckpoint::resolveInside(m_workspace, entry.checkpointRelativePath);
        checkpointValid = checkpointValid && path && QFileInfo(*path).size() == entry.checkpointBytes;
    }
    const YouTubeAuthMode mode = m_request.youtubeAttempt->authMode;
    const int used = m_receipt.locatorRefreshesUsedForAuthMode(mode);
    // Another refresh is offered only for a direct attempt with bytes to keep, no guard's
    // objection, and room left under the limit. This attempt is already in the count, so the third
    // refresh of a cycle is not followed by a fourth.
    const bool eligible = looksLike403 && partialBytes > 0 && !source && !m_request.youtubeHlsFallback &&
                          attempt.transport == YouTubeTransport::direct && m_receipt.canRefreshLocatorForAuthMode(mode);
    YtDlpException::Details details{
        {QLatin1String(Details::kHttpRecoveryHandled), flag(false)},
        {QLatin1String(Details::kIdentitySidecarValid), flag(sidecarValid)},
        {QLatin1String(Details::kRecoveryCheckpointValid), flag(checkpointValid)},
        {QLatin1String(Details::kRecoveryReceiptValid), flag(receiptValid)},
        {QLatin1String(Details::kLocatorRefreshesUsed), QString::number(used)},
        {QLatin1String(Details::kLocatorRefreshEligible), flag(eligible)},
    };
    if (source)
        details.insert(QLatin1String(Details::kSource), *source);
    return details;
}

YtDlpException YouTubeWorkspaceRecovery::failed(const YtDlpException& error, const QStringList& chosenFormatIds)
{
    // Measured before a restore can change the files, so eligibility rests on what the run itself
    // left.
    const qint64 partial = YtDlpWorkspace::partialBytesInDirectory(m_runDir);
    std::optional<QString> source;
    // Only the presence of a drift matters here; its message and details are not used, and the
    // original error's type and text are kept.
    if (const auto drift = formatDrift(chosenFormatIds))
        source = QLatin1String(Details::kIdentityGuardSource);
    else if (!m_pinned.isEmpty() && error.message().contains(QLatin1String("Requested format is not available")))
        source = QLatin1String(Details::kIdentityGuardSource);
    // A refresh has to end with more bytes than it started with, or it counts as no progress.
    // Format trouble found above takes precedence and skips this check.
    if (m_refreshNumber && !source && !passedCheckpoints(m_workspace, m_startCheckpoints)) {
        source = QLatin1String(Details::kProgressGuardSource);
        // Bytes the refreshed address overwrote with less are put back.
        bool spoiled = false;
        // One file below its checkpoint is enough to restore the set. If the sizes merely stayed
        // equal, nothing is put back.
        for (const auto& entry : std::as_const(m_startCheckpoints))
            if (const auto working = YouTubeRecoveryCheckpoint::resolveInside(m_workspace, entry.workingRelativePath))
                spoiled = spoiled || QFileInfo(*working).size() < entry.checkpointBytes;
        if (spoiled && !YouTubeRecoveryCheckpoint::restore(m_startCheckpoints, m_workspace))
            appLogger().warning(QStringLiteral("[yt-dlp] Could not restore the partial bytes of a failed locator refresh"));
    }

    YouTubeRecoveryAttemptReceipt& attempt = current();
    attempt.outcome = YouTubeRecoveryAttemptOutcome::failed;
    // Measured again because the restore may have changed the files; the receipt must describe
    // what is there now.
    attempt.partialBytes = YtDlpWorkspace::partialBytesInDirectory(m_runDir);
    // Otherwise the checkpoints recorded by begin stay in the attempt, so the next run can still
    // restore from them.
    if (attempt.transport == YouTubeTransport::direct && attempt.partialBytes > 0)
        attempt.checkpoints = checkpointWorkingPartials(m_workspace, m_runDir);
    bool receiptValid = writeReceipt();
    // Reading the receipt back shows whether the next run could use it. It must also list a
    // checkpoint, so an HLS attempt, which records none, is reported as not valid.
    if (receiptValid) {
        const auto reread = YouTubeRecoveryReceipt::read(m_workspace);
        receiptValid = reread && reread->operationId == m_request.downloadId && reread->lastAttempt() &&
                       !reread->lastAttempt()->checkpoints.isEmpty();
    }
    const auto sidecar = YtDlpIdentitySidecar::read(m_runDir);
    const bool sidecarValid = sidecar && sidecarMatches(*sidecar, m_request) && !sidecar->formatIds.isEmpty();

    YtDlpException::Details details = error.details();
    const bool looksLike403 = details.value(QLatin1String(Details::kLooksLikeHttp403)) == QLatin1String("true");
    const YtDlpException::Details facts = recoveryDetails(sidecarValid, receiptValid, looksLike403, partial, source);
    // These facts replace entries of the same key in the error. A source the error already carried
    // survives when no guard set one here.
    for (auto it = facts.begin(); it != facts.end(); ++it)
        details.insert(it.key(), it.value());
    return YtDlpException(error.type(), error.message(), details);
}

std::optional<YtDlpException> YouTubeWorkspaceRecovery::formatDrift(const QStringList& chosenFormatIds) const
{
    // Without pinned formats or without a known choice there is nothing to compare. The lists are
    // compared in order, so "140", "137" against pinned "137", "140" counts as a drift.
    if (m_pinned.isEmpty() || chosenFormatIds.isEmpty() || chosenFormatIds == m_pinned)
        return std::nullopt;
    YtDlpException::Details details{
        {QLatin1String(Details::kPartialBytes), QString::number(YtDlpWorkspace::partialBytesInDirectory(m_runDir))},
        {QLatin1String(Details::kHttpRecoveryHandled), flag(false)},
        {QLatin1String(Details::kSelectedFormatIdentity), chosenFormatIds.join(QLatin1Char('+'))}};
    return identityGuard(QStringLiteral("yt-dlp chose other formats than the partial bytes were made of"), details);
}

void YouTubeWorkspaceRecovery::succeeded(qint64 bytes)
{
    YouTubeRecoveryAttemptReceipt& attempt = current();
    attempt.outcome = YouTubeRecoveryAttemptOutcome::succeeded;
    // A negative count is stored as 0, because the reader refuses an attempt with negative bytes
    // and the whole receipt with it.
    attempt.partialBytes = std::max<qint64>(bytes, 0);
    writeReceipt();
}

} // namespace tarvo
